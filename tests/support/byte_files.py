"""Whole files as bytes, for the tests that set up and read back drives."""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)
