#!/usr/bin/env python3
"""Writes the demo's animation assets: the fire particle system record
(game/Data/Particles/Fire.psi, the 128-byte little-endian layout the particle entity reads) and
the images the key-framed intro, the composition and the fire use (a soft spark, a star and a
framed panel) under game/Data/Textures/Demo/. Run it again after changing it:
    python3 tools/generate-demo-effects.py
"""
import importlib.util
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "game", "Data")
TEXTURES = os.path.join(DATA, "Textures", "Demo")
PARTICLES = os.path.join(DATA, "Particles")

# The PNG writer of the demo art generator.
_spec = importlib.util.spec_from_file_location("demo_art", os.path.join(HERE, "generate-demo-art.py"))
_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_art)
write_png, clamp, smooth_alpha = _art.write_png, _art.clamp, _art.smooth_alpha

# A campfire: sparks rising from a flat base, yellow turning to a fading red.
FIRE = {
    "emission": 120,          # particles per second
    "lifetime": -1.0,         # endless
    "life": (0.6, 1.3),
    "direction": 0.0,         # up the screen
    "spread": 0.7,            # radians
    "relative": 0,
    "speed": (50.0, 110.0),
    "gravity": (-70.0, -20.0),  # negative: drawn upwards
    "radial": (-8.0, 8.0),
    "tangential": (-25.0, 25.0),
    "size": (1.6, 0.4, 0.4),  # start, end, variation
    "spin": (0.0, 120.0, 0.5),
    "colour_start": (1.0, 0.5, 0.12, 0.55),
    "colour_end": (0.7, 0.08, 0.0, 0.0),
    "colour_variation": 0.25,
    "alpha_variation": 0.1,
}


def particle_record(p):
    """The 128 bytes: a sprite field (unused), then each field little-endian at its offset."""
    record = struct.pack("<I", 0)
    record += struct.pack("<i", p["emission"])
    record += struct.pack("<5f", p["lifetime"], p["life"][0], p["life"][1], p["direction"], p["spread"])
    record += struct.pack("<B3x", p["relative"])
    record += struct.pack("<8f", *p["speed"], *p["gravity"], *p["radial"], *p["tangential"])
    record += struct.pack("<6f", *p["size"], *p["spin"])
    record += struct.pack("<8f", *p["colour_start"], *p["colour_end"])
    record += struct.pack("<2f", p["colour_variation"], p["alpha_variation"])
    assert len(record) == 128, len(record)
    return record


def spark(x, y):
    d = math.hypot(x - 15.5, y - 15.5) / 15.5
    a = max(0.0, 1.0 - d) ** 2
    return (255, 255, 255, clamp(255 * a))


def star(x, y):
    # A five-pointed star: the radius of the outline swings between 13 and 30 with the angle.
    dx, dy = x - 31.5, y - 31.5
    angle = math.atan2(dy, dx) + math.pi / 2
    wave = abs(((angle / (2 * math.pi / 5)) % 1.0) - 0.5) * 2  # 1 at a point, 0 between
    radius = 13 + 17 * wave
    a = smooth_alpha(math.hypot(dx, dy), radius) / 255.0
    shade = 1.0 - math.hypot(dx + 8, dy + 8) / 80
    return (clamp(255 * shade + 20), clamp(215 * shade + 20), clamp(60 * shade), clamp(255 * a))


def panel(x, y):
    w, h, r = 320, 160, 18
    cx, cy = min(max(x, r), w - 1 - r), min(max(y, r), h - 1 - r)
    d = math.hypot(x - cx, y - cy)
    a = smooth_alpha(d, r) / 255.0
    border = 1.0 if d > r - 5 or (r <= x <= w - 1 - r and (y < 5 or y > h - 6)) or (
        r <= y <= h - 1 - r and (x < 5 or x > w - 6)) else 0.0
    t = y / h
    rr, gg, bb = 30 + 20 * t, 40 + 30 * t, 90 + 60 * t
    if border:
        rr, gg, bb = 230, 190, 80
    return (clamp(rr), clamp(gg), clamp(bb), clamp(230 * a))


def main():
    os.makedirs(PARTICLES, exist_ok=True)
    with open(os.path.join(PARTICLES, "Fire.psi"), "wb") as f:
        f.write(particle_record(FIRE))
    os.makedirs(TEXTURES, exist_ok=True)
    write_png(os.path.join(TEXTURES, "spark.png"), 32, 32, spark)
    write_png(os.path.join(TEXTURES, "star.png"), 64, 64, star)
    write_png(os.path.join(TEXTURES, "panel.png"), 320, 160, panel)


if __name__ == "__main__":
    main()
