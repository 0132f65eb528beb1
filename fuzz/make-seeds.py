#!/usr/bin/python3
"""Writes the seed corpus both fuzzers start from.

Tiny synthetic SWF files, one per shape the run distinguishes.
"""
import pathlib
import struct
import zlib

def header(letter, length, version=10):
    return letter + b"WS" + bytes([version]) + struct.pack("<I", length)

def movie_like(count):
    words = b"DefineShape PlaceObject2 ShowFrame DoAction frame_label sprite "
    return bytes(words[(i * 7 + i // 13) % len(words)] for i in range(count))

def deflate(data, level=9, zdict=None):
    if zdict is None:
        packer = zlib.compressobj(level)
    else:
        packer = zlib.compressobj(level, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, zdict)
    return packer.compress(data) + packer.flush()

body = movie_like(200)
seeds = {
    "empty": b"",
    "two-bytes": b"FW",
    "cws-3-bytes": b"CWS",
    "fws-5-bytes": b"FWS\x0a\x10",
    "fws-header-only": header(b"F", 8),
    "cws-header-only": header(b"C", 8),
    "not-swf": b"XWS\x0a" + bytes(12),
    "lower-case": b"fws\x0a" + bytes(12),
    "fws-small": header(b"F", 8 + len(body)) + body,
    "cws-level9": header(b"C", 8 + len(body)) + deflate(body),
    "cws-level1": header(b"C", 8 + len(body)) + deflate(body, 1),
    "cws-stored": header(b"C", 8 + len(body)) + deflate(body, 0),
    "cws-trailing-bytes": header(b"C", 8 + len(body)) + deflate(body) + b"trailing",
    "cws-claims-4gib": header(b"C", 0xFFFFFFFF) + deflate(b"tiny"),
    "cws-preset-dictionary": header(b"C", 8 + len(body)) + deflate(body, 9, b"PlaceObject2 ShowFrame"),
    "cws-truncated": header(b"C", 8 + len(body)) + deflate(body)[:40],
    "cws-zeros-64kib": header(b"C", 8 + 65536) + deflate(bytes(65536)),
    "cws-empty-stream": header(b"C", 8) + deflate(b""),
}

# One corpus for both fuzzers: each reads every shape.
folder = pathlib.Path(__file__).resolve().parent / "corpus"
folder.mkdir(exist_ok=True)
for name, data in seeds.items():
    (folder / name).write_bytes(data)
