"""Usage file records and host door list records as bytes, for the tests."""


def record(name, uses, since="1/1/2000"):
    """The 48 bytes of a usage file record built from nothing."""
    return (uses.to_bytes(4, "little", signed=True) + bytes([len(since)]) + since.encode().ljust(10, b"\0")
            + bytes([len(name)]) + name.encode().ljust(32, b"\0"))


def host_record(name, command):
    """A 74-byte record of the host's doors.cfg."""
    return name.encode().ljust(32) + command.encode().ljust(32) + bytes(10)


def records(usage):
    """(name, uses) of every whole record of a usage file, in file order."""
    result = []
    for at in range(0, len(usage) - len(usage) % 48, 48):
        length = min(usage[at + 15], 32)
        result.append((usage[at + 16:at + 16 + length].decode("cp437"),
                       int.from_bytes(usage[at:at + 4], "little", signed=True)))
    return result
