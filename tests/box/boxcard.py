"""The device box's cards: the test's own pictures (quadrants of known colours, drawn once and
cached), a FAT32 card image with the package, pictures and settings, and the pictures of a
card nobody here made, told apart on the screen by how the show would place them."""
import hashlib
import os
import re
import shutil
import struct
import subprocess

# The cards' sizes in MiB: one of a size owners have, and a small one to hold its START to the
# first picture against (Linux's FAT driver counts every free cluster of a card at the first
# statfs after its mount). qemu's card reader takes only power-of-two sizes, as SDHC above
# 1 GiB; the images are sparse, so the big one costs the host only what is written on it.
CARD_MB = 8192
SMALL_CARD_MB = 256
# The names the show takes for pictures, matched in any letter case.
EXTENSIONS = (".jpg", ".pjpg", ".jpeg", ".pjpeg", ".gif", ".png", ".bmp", ".xpm", ".tga", ".pcx", ".ppm")

# Quadrant colours (top left, top right, bottom left, bottom right) as the upright picture has
# them; each channel is well above or below the middle under the texture laid over them.
COLOURS = {"r": "#ff0000", "g": "#00ff00", "b": "#0000ff", "y": "#ffff00", "c": "#00ffff",
           "m": "#ff00ff", "w": "#ffffff"}
CODES = {v: k for k, v in {"r": (1, 0, 0), "g": (0, 1, 0), "b": (0, 0, 1), "y": (1, 1, 0),
                           "c": (0, 1, 1), "m": (1, 0, 1), "w": (1, 1, 1), "k": (0, 0, 0)}.items()}
# name, stored size, quadrants, how it is written; in the show's (alphabetical) order.
PICTURES = [
    ("01-phone.jpg", (4000, 3000), "rgby", "jpeg"),
    ("02-portrait.jpg", (4000, 3000), "cmwr", "tag6"),
    ("03-broken.jpg", None, None, "broken"),
    ("04-screen.png", (4000, 3000), "bymc", "png"),
    ("05-small.jpg", (640, 480), "grwb", "jpeg"),
    ("06-drawing.gif", (800, 600), "ybgm", "gif"),
    ("07-progressive.jpg", (2592, 1944), "mcrg", "progressive"),
    ("08-progressive12.jpg", (4000, 3000), "rbcw", "progressive"),
    ("09-big.gif", (4000, 3000), "gycr", "gif"),
    ("10-interlaced.png", (4000, 3000), "mwyb", "interlaced"),
]
SHOWN = [p for p in PICTURES if p[2]]
# The two small ones, between which every transition plays once.
SMALL = [p for p in PICTURES if p[0] in ("05-small.jpg", "06-drawing.gif")]


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def exif_orientation_segment(value):
    """An APP1 Exif segment whose one entry is the orientation tag."""
    tiff = b"MM\x00\x2a\x00\x00\x00\x08" + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(">I", 0)
    body = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


# A photo's texture over the quadrants, so the decoders work as on a photo; at 15% each
# channel stays clear of the middle.
DRAWING = ("-seed", "7", "plasma:", "-compose", "blend", "-define", "compose:args=15")


def draw_quadrants(size, quadrants, out, extra=()):
    w, h = size
    hw, hh = w // 2, h // 2
    q = [COLOURS[c] for c in quadrants]
    convert("(", "-size", f"{hw}x{hh}", "xc:" + q[0], "xc:" + q[1], "+append", ")",
            "(", "-size", f"{hw}x{hh}", "xc:" + q[2], "xc:" + q[3], "+append", ")", "-append",
            "(", "-size", f"{w}x{h}", *DRAWING[:3], ")", *DRAWING[3:], "-composite", *extra, out)


def make_picture(folder, name, size, quadrants, kind):
    out = os.path.join(folder, name)
    if kind == "broken":
        with open(out, "wb") as f:
            f.write(b"\xff\xd8\xff\xe0" + bytes((i * 97 + 13) & 0xff for i in range(4000)))
    elif kind == "tag6":
        # Held on its side: stored turned a quarter to the left, the tag says turn it back.
        upright = os.path.join(folder, "upright.jpg")
        draw_quadrants((size[1], size[0]), quadrants, upright, ("-rotate", "-90", "-quality", "90"))
        data = open(upright, "rb").read()
        os.remove(upright)
        open(out, "wb").write(data[:2] + exif_orientation_segment(6) + data[2:])
    elif kind == "png":
        draw_quadrants(size, quadrants, "PNG24:" + out)
    elif kind == "interlaced":
        draw_quadrants(size, quadrants, "PNG24:" + out, ("-interlace", "PNG"))
    elif kind == "progressive":
        draw_quadrants(size, quadrants, out, ("-interlace", "JPEG", "-quality", "90"))
    else:
        draw_quadrants(size, quadrants, out, ("-quality", "90") if kind == "jpeg" else ())


def make_pictures(cache):
    """The card's pictures, kept beside the box by their table: drawing them takes minutes."""
    key = hashlib.sha256(repr((PICTURES, DRAWING)).encode()).hexdigest()[:16]
    folder = os.path.join(cache, "pictures-" + key)
    if not os.path.exists(folder):
        work = folder + ".new"
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        for picture in PICTURES:
            make_picture(work, *picture)
        os.rename(work, folder)
    return folder


def settings_file():
    # Folder, delay 0 (steps only on a key: the box's idle time passes in no time), horizontal,
    # alphabetical, no caption, the first plug-in (cross-fade), 2 s.
    return "/mnt/sd/pictures\n0\n0\n1\n0\n2\n2000\n"


def is_picture(name):
    return name.lower().endswith(EXTENSIONS)


def card_pictures(folder):
    """The pictures below folder as the show takes them: relative paths, in its alphabetical
    order (byte order of the paths), other files left out."""
    found = []
    for top, dirs, files in os.walk(folder, followlinks=True):
        rel = os.path.relpath(top, folder)
        found += [name if rel == "." else rel + "/" + name for name in files if is_picture(name)]
    return sorted(found, key=lambda p: p.encode())


def card_name(mb):
    return "%d GB" % (mb >> 10) if mb >= 1024 else "%d MB" % mb


def make_card(image, package, folder, pictures, mb=CARD_MB):
    """A card of mb MiB with one FAT32 partition from 1 MiB on, as mkfs.fat lays it out for that
    size: dova/ as packaged, the pictures (paths relative to folder) under pictures/ in their
    sub-folders, and the settings. Returns the file system's clusters and their size in bytes."""
    with open(image, "wb") as f:
        f.truncate(mb << 20)
        sectors = (mb << 20) // 512 - 2048
        entry = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0x0c, b"\xff\xff\xff", 2048, sectors)
        f.seek(446)
        f.write(entry + bytes(48) + b"\x55\xaa")
    mkfs = subprocess.run(["mkfs.vfat", "-v", "-F", "32", "-n", "DOVA", "--offset", "2048", image, str(sectors // 2)],
                          check=True, capture_output=True, text=True).stdout
    layout = (int(re.search(r"provides (\d+) clusters", mkfs).group(1)),
              512 * int(re.search(r"(\d+) sectors? per cluster", mkfs).group(1)))
    target = image + "@@1M"
    mcopy = ["mcopy", "-s", "-Q", "-i", target]
    subprocess.run(mcopy + [package, "::/dova"], check=True)
    by_folder, made = {}, set()
    for rel in pictures:
        by_folder.setdefault(os.path.dirname(rel), []).append(os.path.join(folder, rel))
    for sub in sorted(by_folder):
        parts = ["pictures"] + (sub.split("/") if sub else [])
        for i in range(1, len(parts) + 1):
            if "/".join(parts[:i]) not in made:
                subprocess.run(["mmd", "-i", target, "::/" + "/".join(parts[:i])], check=True)
                made.add("/".join(parts[:i]))
        subprocess.run(mcopy + by_folder[sub] + ["::/" + "/".join(parts) + "/"], check=True)
    settings = os.path.join(os.path.dirname(image), "dova.cfg")
    open(settings, "w").write(settings_file())
    subprocess.run(mcopy + ["-o", settings, "::/dova/dova.cfg"], check=True)
    return layout


def card_file(image, path):
    """A file's bytes from the card, or None when it is not there."""
    done = subprocess.run(["mtype", "-i", image + "@@1M", "::" + path], capture_output=True)
    return done.stdout if done.returncode == 0 else None


# ---- telling pictures apart on the screen -------------------------------------------------

GRID = (8, 6)  # a thumbnail's cells, each 40x40 screen pixels
NEAR = 6  # mean channel difference within which two thumbnails count as equally near


def ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    # One whitespace byte ends the header: the pixels may begin with more.
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
    return int(header.group(1)), int(header.group(2)), data[header.end():]


def thumbnail(width, height, pixels, left=0):
    """Mean RGB of each cell of a 320x240 screen on which the picture (width x height) stands
    with its left edge at `left`; black elsewhere."""
    cw, ch = 320 // GRID[0], 240 // GRID[1]
    cells = []
    for gy in range(GRID[1]):
        for gx in range(GRID[0]):
            total = [0, 0, 0]
            for y in range(gy * ch, min((gy + 1) * ch, height)):
                x0, x1 = max(gx * cw - left, 0), min((gx + 1) * cw - left, width)
                row = pixels[(y * width + x0) * 3:(y * width + max(x0, x1)) * 3]
                for c in range(3):
                    total[c] += sum(row[c::3])
            cells += [t / (cw * ch) for t in total]
    return cells


def placed_thumbnail(path):
    """The thumbnail of a picture as the show places it: upright by its orientation tag, 240
    rows high, centred when narrower than the screen, else from its left edge; None for a file
    that does not read as a picture here either."""
    done = subprocess.run(["convert", path + "[0]", "-auto-orient", "-resize", "x240", "-depth", "8", "ppm:-"],
                          capture_output=True)
    if done.returncode != 0 or not done.stdout.startswith(b"P6"):
        return None
    w, h, pixels = ppm(done.stdout)
    return thumbnail(w, h, pixels, (320 - w) // 2 if w <= 319 else 0)


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def identify(seen, thumbnails, start):
    """Which picture a screen thumbnail shows: the first from start on, in the show's order,
    that is about as near as the nearest of all (so near twins keep their order)."""
    d = [distance(seen, t) if t else float("inf") for t in thumbnails]
    best = min(d)
    n = len(thumbnails)
    return next(i % n for i in range(start, start + n) if d[i % n] <= best + NEAR)
