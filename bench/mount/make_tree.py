#!/usr/bin/env python3
"""Writes to standard output a tar of large, compressible files generated on the fly.

Arguments: NAME=SIZE_MIB pairs. Each file repeats a 1 MiB block of text made from /dev/urandom,
each copy stamped with its own number: it compresses well but does not decode as plain zeros.
"""
import io
import os
import sys
import tarfile

block = bytearray(os.urandom(3 << 18).hex().encode()[: 1 << 20])


class Generated(io.RawIOBase):
    def __init__(self, size):
        self.left = size
        self.copy = 0

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(len(buffer), len(block), self.left)
        if n == 0:
            return 0
        block[:16] = b"%016d" % self.copy
        self.copy += 1
        buffer[:n] = block[:n]
        self.left -= n
        return n


with tarfile.open(fileobj=sys.stdout.buffer, mode="w|", format=tarfile.PAX_FORMAT) as out:
    for arg in sys.argv[1:]:
        name, mib = arg.split("=")
        info = tarfile.TarInfo(name)
        info.size = int(float(mib) * (1 << 20))
        info.mode = 0o644
        out.addfile(info, io.BufferedReader(Generated(info.size), 1 << 20))
