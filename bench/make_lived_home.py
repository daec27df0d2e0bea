#!/usr/bin/env python3
"""Adds to a home what a Linux desktop leaves in one after a few months of use, in the places the
desktop keeps them (the XDG folders inside the home):

- ~/.local/share/icons/hicolor with the icons of every program installed in the home, in the sizes
  installers put there (and, as in a user's, no icon-theme.cache: the theme's folders are read);
- 60 programs' settings, caches and state (~/.config, ~/.cache, ~/.local/state): many small
  hidden folders;
- 25 home programs under ~/opt, each with its menu entry and icon;
- Flatpak data under ~/.var/app, a node_modules tree in a project;
- a photo library of dated folders (JPEG through cjpeg when it is installed, else PNG), each
  photo a picture of its own.

    make_lived_home.py HOME [--photos N] [--seed S]
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import zlib

SIZES = ["16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"]
KINDS = ["sync", "notes", "chat", "player", "editor", "mail", "paint", "term"]


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    os.chmod(path, mode)


def png(width, height, rows):
    """A PNG of 8-bit RGB rows (bytes, each width * 3 long)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def picture(rng, width, height, block):
    """Rows of a picture of coloured blocks, different for every seed of `rng`."""
    cells_x, cells_y = width // block, height // block
    base = [rng.randrange(40, 200) for _ in range(3)]
    rows = []
    for _ in range(cells_y):
        cells = b"".join(bytes(max(0, min(255, c + rng.randrange(-60, 60))) for c in base) * block
                         for _ in range(cells_x))
        rows.extend([cells] * block)
    return rows


def icon(rng, side):
    return png(side, side, picture(rng, side, side, max(1, side // 4)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("--photos", type=int, default=306)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    home = os.path.abspath(args.home)
    icons = os.path.join(home, ".local/share/icons/hicolor")

    for i in range(60):
        app = f"app{i}-{KINDS[i % len(KINDS)]}"
        write(f"{home}/.config/{app}/settings.conf", f"[main]\nwindow={i}\n")
        write(f"{home}/.cache/{app}/blob", os.urandom(rng.randint(100, 5000)))
        write(f"{home}/.local/state/{app}/log", "started\n")
        for size in rng.sample(SIZES, 2):
            side = int(size.split("x")[0])
            write(f"{icons}/{size}/apps/{app}.png", icon(rng, side))

    true = open("/bin/true", "rb").read()
    for i in range(25):
        name = f"tool{i:02d}"
        program = f"{home}/opt/{name}-1.{i}/{name}"
        write(program, true, 0o755)
        write(f"{home}/opt/{name}-1.{i}/resources/app.pak", os.urandom(4000))
        write(f"{home}/.local/share/applications/{name}.desktop",
              f"[Desktop Entry]\nType=Application\nName=Tool {i}\nExec={program} %F\nIcon={name}\n")
        for size in ("32x32", "48x48", "128x128"):
            write(f"{icons}/{size}/apps/{name}.png", icon(rng, int(size.split("x")[0])))

    for i in range(6):
        app = f"org.example.Flat{i}"
        for part in ("config", "cache", "data"):
            write(f"{home}/.var/app/{app}/{part}/state-{part}", os.urandom(rng.randint(200, 3000)))

    modules = f"{home}/code/webapp/node_modules"
    for i in range(150):
        package = f"{modules}/pkg-{i:03d}"
        write(f"{package}/package.json", f'{{"name": "pkg-{i:03d}", "version": "1.0.{i}"}}\n')
        write(f"{package}/index.js", "module.exports = {};\n" * rng.randint(1, 40))
        write(f"{package}/lib/util.js", "exports.x = 1;\n" * rng.randint(1, 40))

    cjpeg = shutil.which("cjpeg")
    day = 0
    for i in range(args.photos):
        if i % 6 == 0:
            day += rng.randint(1, 9)
        folder = f"{home}/Pictures/2025/2025-{1 + (day // 28) % 12:02d}-{1 + day % 28:02d}"
        rows = picture(rng, 480, 360, 24)
        if cjpeg:
            ppm = b"P6\n480 360\n255\n" + b"".join(rows)
            os.makedirs(folder, exist_ok=True)
            with open(f"{folder}/IMG_{i:04d}.jpg", "wb") as out:
                subprocess.run([cjpeg, "-quality", "85"], input=ppm, stdout=out, check=True)
        else:
            write(f"{folder}/IMG_{i:04d}.png", png(480, 360, rows))


if __name__ == "__main__":
    main()
