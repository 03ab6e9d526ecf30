#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into a folder outside the repository:
   tools/fuzz-seeds.py <seed folder>
One subfolder per target, filled with a few small real files that Debian packages install, the
project's own fixtures and demo data, and small files generated here (WAV, ZIP, string tables).
Seeds that only the engine can write (JPEG pictures, player files with their checksums) are made
by those targets themselves (tools/fuzz.sh runs them with QOR_FUZZ_MAKE_SEEDS)."""
import glob
import io
import math
import os
import shutil
import struct
import sys
import wave
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "game", "Data")


def folder(out, target):
    path = os.path.join(out, target)
    os.makedirs(path, exist_ok=True)
    return path


def copy_small(paths, dest, limit, count):
    """Copies up to count files of at most limit bytes (the smallest first, names kept distinct)."""
    files = []
    for p in paths:
        real = os.path.realpath(p)
        if os.path.isfile(real) and 0 < os.path.getsize(real) <= limit and real not in [f[1] for f in files]:
            files.append((os.path.getsize(real), real, p))
    files.sort()
    for i, (_, real, p) in enumerate(files[:count]):
        shutil.copyfile(real, os.path.join(dest, "%02d-%s" % (i, os.path.basename(p))))


def write(dest, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(dest, name), mode) as f:
        f.write(data)


def wav_bytes(channels, width, rate, frames, fmt_extra=None):
    buf = io.BytesIO()
    w = wave.open(buf, "wb")
    w.setnchannels(channels)
    w.setsampwidth(width)
    w.setframerate(rate)
    samples = bytearray()
    for i in range(frames):
        v = math.sin(i * 0.3)
        for c in range(channels):
            if width == 1:
                samples += struct.pack("<B", int(128 + 100 * v))
            elif width == 2:
                samples += struct.pack("<h", int(20000 * v))
            elif width == 3:
                samples += struct.pack("<i", int(4000000 * v))[:3]
            else:
                samples += struct.pack("<i", int(1000000000 * v))
    w.writeframes(bytes(samples))
    w.close()
    return buf.getvalue()


def float_wav(frames):
    data = b"".join(struct.pack("<f", math.sin(i * 0.2) * 0.5) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 3, 1, 22050, 22050 * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    # Images: Debian's small PNGs (icons, documentation) and the demo's own.
    d = folder(out, "fuzz_png")
    copy_small(glob.glob("/usr/share/icons/**/*.png", recursive=True) +
               glob.glob("/usr/share/doc/**/*.png", recursive=True), d, 3000, 6)
    copy_small(glob.glob(os.path.join(DATA, "**/*.png"), recursive=True), d, 2000, 6)
    d = folder(out, "fuzz_jpeg")
    copy_small(glob.glob("/usr/share/doc/**/*.jp*g", recursive=True) +
               glob.glob("/usr/share/**/*.jp*g", recursive=True), d, 20000, 4)

    # XML: small documents from /usr/share, the demo's font descriptions cut short.
    d = folder(out, "fuzz_xml_document")
    copy_small(glob.glob("/usr/share/xml/**/*.xml", recursive=True) +
               glob.glob("/usr/share/doc/**/*.xml", recursive=True) +
               glob.glob("/usr/share/dbus-1/**/*.conf", recursive=True), d, 4000, 10)
    write(d, "entities.xml", '<?xml version="1.0"?>\n<!-- c -->\n<Root a="&amp;&lt;&gt;&quot;&apos;&#65;&#x42;">'
          ' text <Child Name="x"  Value="  y  "/><Child/><![CDATA[raw]]></Root>')

    d = folder(out, "fuzz_bitmap_font")
    title = open(os.path.join(DATA, "Fonts", "Title.fnt"), encoding="utf-8", errors="replace").read()
    write(d, "title.fnt", title)
    head = title.split("<char ")
    write(d, "title-few.fnt", "<char ".join(head[:6]) + "</chars></font>")
    write(d, "two-pages.fnt", '<font><common lineHeight="10" base="8" scaleW="64" scaleH="30"/><pages>'
          '<page id="0" file="a.png"/><page id="1" file="b.png"/></pages><chars>'
          '<char id="65" x="0" y="0" width="5" height="10" xoffset="0" yoffset="0" xadvance="6" page="1"/>'
          '<char id="32" x="5" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="4" page="0"/>'
          '<char id="19968" x="10" y="0" width="9" height="10" xoffset="1" yoffset="-1" xadvance="10" page="0"/>'
          '</chars></font>')

    # Fonts: the smallest TrueType files of the Debian font packages.
    d = folder(out, "fuzz_truetype")
    copy_small(glob.glob("/usr/share/fonts/truetype/dejavu/*.ttf"), d, 400000, 2)

    d = folder(out, "fuzz_string_table")
    for name in ("Strings.txt", "Credits.txt"):
        shutil.copyfile(os.path.join(DATA, "Text", name), os.path.join(d, name))
    write(d, "escapes.txt", '\ufeff; comment\nA = "one\\n two \\"q\\" \\\\"  B="x"\nLONG_KEY_0123456789 = "line\n   break"\n')

    d = folder(out, "fuzz_particle_record")
    shutil.copyfile(os.path.join(DATA, "Particles", "Fire.psi"), os.path.join(d, "Fire.psi"))

    d = folder(out, "fuzz_model_3d")
    copy_small(glob.glob(os.path.join(DATA, "**/*.qor"), recursive=True), d, 100000, 4)
    d = folder(out, "fuzz_animation_3d")
    copy_small(glob.glob(os.path.join(DATA, "**/*.anim"), recursive=True), d, 100000, 4)

    # Audio: generated PCM WAV of every sample width, the demo's WAVs, the freedesktop sound theme.
    d = folder(out, "fuzz_audio_wav")
    for channels in (1, 2):
        for width in (1, 2, 3, 4):
            write(d, "pcm-%dch-%dbit.wav" % (channels, width * 8), wav_bytes(channels, width, 11025, 40))
    write(d, "float.wav", float_wav(30))
    copy_small(glob.glob(os.path.join(DATA, "**/*.wav"), recursive=True), d, 60000, 2)
    d = folder(out, "fuzz_audio_ogg")
    copy_small(glob.glob("/usr/share/sounds/freedesktop/stereo/*.oga"), d, 12000, 4)
    copy_small(glob.glob(os.path.join(DATA, "**/*.ogg"), recursive=True), d, 30000, 2)

    # The data package: stored, deflated, bzip2 and xz entries holding demo files, and folders.
    d = folder(out, "fuzz_zip_package")
    small = [p for p in glob.glob(os.path.join(DATA, "**/*"), recursive=True)
             if os.path.isfile(p) and os.path.getsize(p) < 1500][:4]
    for name, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED),
                         ("bzip2", zipfile.ZIP_BZIP2), ("xz", zipfile.ZIP_LZMA)):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", compression=method) as z:
            z.writestr("Scripts/", b"")
            z.writestr("Text/Hello.txt", b'HELLO = "Hello"\n' * 8)
            for p in small[:2]:
                z.write(p, os.path.relpath(p, DATA))
        write(d, name + ".zip", buf.getvalue())

    # Video: the project's own test clips (made by tools/generate-test-videos.sh).
    clips = os.path.join(ROOT, "tests", "video", "clips")
    d = folder(out, "fuzz_video_webm")
    copy_small(glob.glob(os.path.join(clips, "*.webm")), d, 20000, 8)
    d = folder(out, "fuzz_video_theora")
    copy_small(glob.glob(os.path.join(clips, "*.ogv")), d, 20000, 4)

    # Text layout: three setting bytes (alignment, box width / 4, box height / 2), then the text.
    d = folder(out, "fuzz_text_layout")
    for i, (settings, text) in enumerate([
            (b"\x00\x00\x00", "Hello, world!"),
            (b"\x01\x32\x00", "The quick brown fox jumps over the lazy dog.\nSecond line\n"),
            (b"\x03\x19\x10", "Justified text that wraps over several lines of a narrow box."),
            (b"\x02\x20\x00", "\u4e00\u4e8c\u4e09\u3002\u300c\u56db\u300d\u4e94\u516d\u4e03\u516b\u4e5d\u5341"),
            (b"\x00\x10\x08", "Mixed \u00c4\u00d6\u00dc \u0416 \u4e00\u4e8c end"),
    ]):
        write(d, "text-%d" % i, settings + text.encode("utf-8"))
    write(d, "bad-utf8", b"\x00\x40\x00ab\xff\xfe\xc3(\xe4\xb8cd\xf0\x9f\x98\x80")


if __name__ == "__main__":
    main()
