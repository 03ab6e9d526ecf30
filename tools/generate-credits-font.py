#!/usr/bin/env python3
"""Writes the credits' bitmap font, game/Data/Fonts/Options.fnt with its page Options_0.png, from
the engine's built-in system font (engine/ResourceManager/SystemFontData.cpp, itself generated
from DejaVu Sans). Run it again after the system font changes:
    python3 tools/generate-credits-font.py
"""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(ROOT, "engine", "ResourceManager", "SystemFontData.cpp")
OUT = os.path.join(ROOT, "game", "Data", "Fonts")


def array(text, name):
    body = re.search(name + r"\[\] = \{(.*?)\};", text, re.S).group(1)
    return bytes(int(v) for v in re.findall(r"\d+", body))


def main():
    text = open(SOURCE).read()
    description = array(text, "kSystemFontDescription").rstrip(b"\0").decode("utf-8")
    description = re.sub(r'file="[^"]*"', 'file="Options_0.png"', description)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "Options.fnt"), "w") as out:
        out.write(description)
    with open(os.path.join(OUT, "Options_0.png"), "wb") as out:
        out.write(array(text, "kSystemFontPage"))


if __name__ == "__main__":
    main()
