#!/usr/bin/env python3
"""Compares what libXcursor gives programs from two cursor themes, name by name and size by size.

Usage: compare_themes.py ORIGINAL APPLIED FOLDER
ORIGINAL is the theme's name, APPLIED the name of the theme an apply generated from its import,
FOLDER the icons folder that holds ORIGINAL (and the themes it inherits). XCURSOR_PATH must name
both themes' folders before this starts: libXcursor reads it once.
Every name of ORIGINAL's cursors folders (its own and those of the themes it inherits) is loaded
from both themes at every nominal size its file holds and at 24, 32, 48, 64 and 96. Prints
"NAMES LOADS" when every load agrees (sizes, hotspots, delays, pixels); else the first
difference, and exits with 1.
"""
import ctypes
import os
import sys

class Image(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint32), ("size", ctypes.c_uint32), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("xhot", ctypes.c_uint32), ("yhot", ctypes.c_uint32), ("delay", ctypes.c_uint32), ("pixels", ctypes.POINTER(ctypes.c_uint32))]

class Images(ctypes.Structure):
    _fields_ = [("nimage", ctypes.c_int), ("images", ctypes.POINTER(ctypes.POINTER(Image))), ("name", ctypes.c_char_p)]

xcursor = ctypes.CDLL("libXcursor.so.1")
xcursor.XcursorLibraryLoadImages.restype = ctypes.POINTER(Images)
xcursor.XcursorLibraryLoadImages.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
xcursor.XcursorFilenameLoadAllImages.restype = ctypes.POINTER(Images)
xcursor.XcursorFilenameLoadAllImages.argtypes = [ctypes.c_char_p]
xcursor.XcursorImagesDestroy.argtypes = [ctypes.POINTER(Images)]


def load(name, theme, size):
    images = xcursor.XcursorLibraryLoadImages(name.encode(), theme.encode(), size)
    if not images:
        return None
    result = []
    for i in range(images.contents.nimage):
        image = images.contents.images[i].contents
        count = image.width * image.height
        result.append((image.size, image.width, image.height, image.xhot, image.yhot, image.delay, bytes(ctypes.string_at(image.pixels, count * 4))))
    xcursor.XcursorImagesDestroy(images)
    return result


def nominal_sizes(path):
    images = xcursor.XcursorFilenameLoadAllImages(path.encode())
    if not images:
        return set()
    sizes = {images.contents.images[i].contents.size for i in range(images.contents.nimage)}
    xcursor.XcursorImagesDestroy(images)
    return sizes


def chain(folder, theme, seen, depth=0):
    """The theme and the themes it inherits, depth first, each once."""
    if theme in seen or depth > 16 or not os.path.isdir(os.path.join(folder, theme)):
        return []
    seen.add(theme)
    themes = [theme]
    try:
        with open(os.path.join(folder, theme, "index.theme"), encoding="utf-8", errors="replace") as index:
            for line in index:
                if line.strip().startswith("Inherits="):
                    for name in line.split("=", 1)[1].replace(";", ",").split(","):
                        if name.strip():
                            themes += chain(folder, name.strip(), seen, depth + 1)
                    break
    except OSError:
        pass
    return themes


def main():
    original, applied, folder = sys.argv[1:4]
    names = {}
    for theme in chain(folder, original, set()):
        cursors = os.path.join(folder, theme, "cursors")
        if os.path.isdir(cursors):
            for name in sorted(os.listdir(cursors)):
                names.setdefault(name, os.path.join(cursors, name))
    loads = 0
    compared = 0
    for name, path in sorted(names.items()):
        sizes = nominal_sizes(path)
        if not sizes:
            continue  # Not a cursor file: libXcursor loads nothing for it either.
        compared += 1
        for size in sorted(sizes | {24, 32, 48, 64, 96}):
            want = load(name, original, size)
            got = load(name, applied, size)
            if want != got:
                print(f"{original}: {name} at size {size} differs: "
                      f"{None if want is None else [(i[0], i[1], i[3], i[4], i[5]) for i in want][:4]} != "
                      f"{None if got is None else [(i[0], i[1], i[3], i[4], i[5]) for i in got][:4]}")
                return 1
            loads += 1
    print(compared, loads)
    return 0


sys.exit(main())
