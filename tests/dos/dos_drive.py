"""What the DOS tests share about a DOS drive kept on the Linux side."""

import os


def dos_name(directory, name):
    """The entry of `directory` named `name` in any letter case, or None."""
    matches = [entry for entry in os.listdir(directory) if entry.lower() == name.lower()]
    assert len(matches) <= 1, f"{name} stored twice: {matches}"
    return os.path.join(directory, matches[0]) if matches else None
