#!/usr/bin/env python3
"""Writes the demo's 3D model, its animation and their textures from tools/demo-model.json.

The model and animation files use the engine's binary layout: little-endian, unpadded; strings
are an int32 length and the bytes, vectors an int32 count and the floats, matrices twelve floats
(four rows of three, the translation last). Points are row vectors (p' = p x M).
Run from the repository root: python3 tools/make-demo-model.py
"""
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Writer:
    def __init__(self):
        self.parts = []

    def i32(self, v):
        self.parts.append(struct.pack("<i", v))

    def f32(self, v):
        self.parts.append(struct.pack("<f", v))

    def u16(self, v):
        self.parts.append(struct.pack("<H", v))

    def string(self, s):
        data = s.encode("utf-8")
        self.i32(len(data))
        self.parts.append(data)

    def vec(self, v):
        self.i32(3)
        for c in v:
            self.f32(c)

    def matrix(self, m):
        for row in range(4):
            for col in range(3):
                self.f32(m[row][col])

    def bytes(self):
        return b"".join(self.parts)


def identity():
    return [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def multiply(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translation(x, y, z):
    m = identity()
    m[3][0], m[3][1], m[3][2] = x, y, z
    return m


def rotation_z(degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    m = identity()
    m[0][0], m[0][1], m[1][0], m[1][1] = c, s, -s, c
    return m


def arm_mesh(arm):
    """A square column of the given width and height, cut into segments along y: four vertices a
    ring (each side has its own texture column), every vertex weighted between the two bones
    around its height."""
    half = arm["width"] / 2.0
    bones = arm["bones"]
    corners = [(-half, -half), (half, -half), (half, half), (-half, half), (-half, -half)]
    rings = arm["segments"] + 1
    vertices = []
    for ring in range(rings):
        y = arm["height"] * ring / arm["segments"]
        influences = weights_at(bones, y)
        for k, (x, z) in enumerate(corners):
            vertices.append(((x, y, z), (k / 4.0, 1.0 - y / arm["height"]), influences))
    indices = []
    per_ring = len(corners)
    for ring in range(rings - 1):
        for k in range(4):
            a = ring * per_ring + k
            b = a + 1
            c = a + per_ring
            d = b + per_ring
            # Wound outwards seen from outside the column.
            indices += [a, d, b, a, c, d]
    # Caps: a centre vertex at each end.
    for ring, y, flip in ((0, 0.0, True), (rings - 1, arm["height"], False)):
        centre = len(vertices)
        vertices.append(((0.0, y, 0.0), (0.5, 0.5), weights_at(bones, y)))
        for k in range(4):
            a = ring * per_ring + k
            b = a + 1
            indices += [centre, a, b] if flip else [centre, b, a]
    return vertices, indices


def weights_at(bones, y):
    """Linear blend between the bone at or below y and the next one above it."""
    below = [b for b in bones if b["y"] <= y]
    lower = max(below, key=lambda b: b["y"]) if below else bones[0]
    above = [b for b in bones if b["y"] > y]
    if not above:
        return [(lower["id"], 1.0)]
    upper = min(above, key=lambda b: b["y"])
    t = (y - lower["y"]) / (upper["y"] - lower["y"])
    return [(lower["id"], 1.0 - t), (upper["id"], t)]


def local_offset(bones, bone):
    parent = next((b for b in bones if b["id"] == bone["parent"]), None)
    return bone["y"] - (parent["y"] if parent else 0.0)


def write_model(description, path):
    arm = description["arm"]
    vertices, indices = arm_mesh(arm)
    w = Writer()
    for header in ("QOR demo model", "written by tools/make-demo-model.py", ""):
        w.string(header)
    w.i32(1)
    w.string("[NEW_MESH]")
    w.string(arm["name"])
    w.string("-none-")
    w.vec((0.0, 0.0, 0.0))
    w.vec((0.0, 0.0, 0.0))
    w.vec((1.0, 1.0, 1.0))
    w.vec(arm["color"])
    w.f32(1.0)
    w.string("[TEXTURES]")
    w.i32(1)
    w.string(arm["texture"])
    w.string("[VERTEXES]")
    w.i32(len(vertices))
    for (x, y, z), (u, v), influences in vertices:
        for value in (x, y, z, 0.0, 0.0, 1.0, u, v, 0.0, 0.0):
            w.f32(value)
        w.i32(len(influences))
        for bone_id, weight in influences:
            w.i32(bone_id)
            w.f32(weight)
    w.string("[INDICES]")
    w.i32(len(indices))
    for index in indices:
        w.u16(index)
    w.string("[END_MESH]")
    w.string("[SKELETON]")
    bones = arm["bones"]
    w.i32(len(bones))
    for bone in bones:
        w.string(bone["name"])
        w.i32(bone["id"])
        w.i32(bone["parent"])
        w.vec((0.0, local_offset(bones, bone), 0.0))
        w.vec((0.0, 0.0, 0.0))
        w.vec((1.0, 1.0, 1.0))
        # The bind matrix takes a point from the model's space into the bone's rest space.
        w.matrix(translation(0.0, -bone["y"], 0.0))
    w.string("[CameraSegment]")
    w.i32(0)
    save(path, w.bytes())


def write_animation(description, path):
    bones = description["arm"]["bones"]
    frames = description["frames"]
    w = Writer()
    w.string("[ANIMATION]")
    w.i32(len(bones))
    for index, bone in enumerate(bones):
        w.string("[ANIMATION_TRACK]")
        w.string(bone["name"])
        w.i32(frames)
        for f in range(frames):
            phase = 2.0 * math.pi * f / frames - index * 0.6
            angle = bone["swing"] * math.sin(phase)
            # Turned about its own origin, then placed on its parent.
            w.matrix(multiply(rotation_z(angle), translation(0.0, local_offset(bones, bone), 0.0)))
    save(path, w.bytes())


def write_png(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(pixel(x, y)) + b"\xff"
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    save(path, b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_textures(description):
    for path, spec in description["textures"].items():
        a, b = spec["colors"]
        size = spec["size"]
        if "stripes" in spec:
            step = size // spec["stripes"]
            write_png(path, size, lambda x, y: a if (y // step) % 2 == 0 else b)
        else:
            step = size // spec["checker"]
            write_png(path, size, lambda x, y: a if ((x // step) + (y // step)) % 2 == 0 else b)


def save(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)
    print("wrote", path, len(data), "bytes")


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tools", "demo-model.json")
    with open(source) as f:
        description = json.load(f)
    write_model(description, description["model"])
    write_animation(description, description["animation"])
    write_textures(description)


if __name__ == "__main__":
    main()
