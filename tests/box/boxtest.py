#!/usr/bin/env python3
"""The SD-card package on the device box (scripts/device-box), as a user runs it: the settings
menu on the framebuffer, START, every picture of the card upright, R and L with a transition,
SELECT and the hand-over to the device menu; then the box's own figures in device seconds.

Usage: boxtest.py PACKAGE_FOLDER OUT_FOLDER, with DOVA_BOX_DIR naming the box; DOVA_BOX_CARD may
name a folder of extra pictures, each of which is shown and saved as a screendump.
Exit 77 (skipped) where the box or qemu-system-arm cannot run."""
import ctypes
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

SKIP = 77
SHIFT = 2  # -icount: one instruction every 2**SHIFT ns of the box's time
DEVICE_MHZ = 200
# Box seconds to device seconds at one instruction a cycle: 5 ns against the box's 4.
DEVICE_SCALE = (1000.0 / DEVICE_MHZ) / 2 ** SHIFT
HOST_WAIT = 600  # host seconds for any one thing to show: the box runs far slower on a busy machine
SETTLED_US = 300000  # box time without a screen change after which a transition is over
KEY_ENTER, KEY_RIGHT, KEY_LEFT = 28, 106, 105
CARD_MB = 128  # qemu's card reader takes only power-of-two sizes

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
]
SHOWN = [p for p in PICTURES if p[2]]
# Screen points inside every placed picture: quadrant centres of a 320-wide or an upright
# 180-wide picture, and two outside the upright one's bars.
POINTS = [(100, 60), (220, 60), (100, 180), (220, 180)]
BARS = [(20, 120), (300, 120)]


def fail(message, run):
    print("FAIL: " + message)
    print("screendump and serial log kept in " + run.out)
    sys.exit(1)


# ---- the card ----------------------------------------------------------------------------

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


def make_card(image, package, pictures):
    """A card with one FAT32 partition from 1 MiB on: dova/ as packaged, the files or folders
    in pictures under pictures/, and the settings."""
    with open(image, "wb") as f:
        f.truncate(CARD_MB << 20)
        sectors = (CARD_MB << 20) // 512 - 2048
        entry = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0x0c, b"\xff\xff\xff", 2048, sectors)
        f.seek(446)
        f.write(entry + bytes(48) + b"\x55\xaa")
    subprocess.run(["mkfs.vfat", "-F", "32", "-n", "DOVA", "--offset", "2048", image, str(sectors // 2)],
                   check=True, stdout=subprocess.DEVNULL)
    target = image + "@@1M"
    mcopy = ["mcopy", "-s", "-Q", "-i", target]
    subprocess.run(mcopy + [package, "::/dova"], check=True)
    subprocess.run(["mmd", "-i", target, "::/pictures"], check=True)
    subprocess.run(mcopy + pictures + ["::/pictures/"], check=True)
    settings = os.path.join(os.path.dirname(image), "dova.cfg")
    open(settings, "w").write(settings_file())
    subprocess.run(mcopy + ["-o", settings, "::/dova/dova.cfg"], check=True)


# ---- the box -------------------------------------------------------------------------------

class Qmp:
    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.reader = self.sock.makefile("r")
        self.reader.readline()
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.sock.sendall(json.dumps({"execute": name, "arguments": arguments}).encode())
        while True:
            reply = json.loads(self.reader.readline())
            if "return" in reply or "error" in reply:
                return reply

    def keys(self, *names):
        self.command("send-key", keys=[{"type": "qcode", "data": n} for n in names])


class Screen:
    """A screendump: width, height and RGB bytes."""

    def __init__(self, path):
        data = open(path, "rb").read()
        # One whitespace byte ends the header: the pixels may begin with more.
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def colours(self, rows):
        return {self.at(x, y) for y in rows for x in range(self.width)}


def code(rgb):
    """The quadrant colour a pixel shows, or "?" for a blend of two (a transition's frame)."""
    if any(80 <= c <= 175 for c in rgb):
        return "?"
    return CODES[tuple(int(c > 127) for c in rgb)]


def codes(screen):
    return "".join(code(screen.at(x, y)) for x, y in POINTS)


def die_with_parent():
    """The box ends with the test, whatever ends the test."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Box:
    def __init__(self, box, card, out):
        self.out = out
        self.serial = os.path.join(out, "serial.log")
        self.qmp_path = os.path.join(out, "qmp.sock")
        self.shot = os.path.join(out, "screen.ppm")
        for path in (self.serial, self.qmp_path):
            if os.path.exists(path):
                os.remove(path)
        self.qemu = subprocess.Popen([
            "qemu-system-arm", "-M", "versatilepb", "-cpu", "arm926", "-m", "32",
            "-icount", f"shift={SHIFT},sleep=on", "-kernel", os.path.join(box, "zImage"),
            "-dtb", os.path.join(box, "versatile-pb.dtb"), "-initrd", os.path.join(box, "initramfs.cpio.gz"),
            "-append", "console=ttyAMA0 quiet video=320x240M@60 vt.global_cursor_default=0 print-fatal-signals=1",
            "-drive", f"file={card},if=sd,format=raw", "-no-reboot", "-display", "none", "-audiodev", "none,id=snd",
            "-serial", "file:" + self.serial, "-qmp", f"unix:{self.qmp_path},server=on,wait=off"],
            stdout=open(os.path.join(out, "qemu.log"), "w"), stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.qmp = Qmp(self.qmp_path, time.monotonic() + 60)
        self.caught_middle = 0

    def log(self):
        return open(self.serial, errors="replace").read()

    def lines(self, kind):
        """The probe's lines of one kind as lists of numbers (colours stay text)."""
        found = []
        for m in re.finditer(r"^%s ([0-9a-f ]+)$" % kind, self.log(), re.M):
            fields = m.group(1).split()
            found.append([int(fields[0])] + [f if kind == "F" else int(f) for f in fields[1:]])
        return found

    def stamp(self, name):
        m = re.search(r"^T %s (\d+)$" % name, self.log(), re.M)
        return int(m.group(1)) if m else None

    def screen(self):
        self.qmp.command("screendump", filename=self.shot)
        return Screen(self.shot)

    def wait(self, what, test):
        """Polls test() until it gives something; fails after HOST_WAIT or when the box ends."""
        deadline = time.monotonic() + HOST_WAIT
        while time.monotonic() < deadline:
            found = test()
            if found:
                return found
            if self.qemu.poll() is not None:
                raise BoxFailure(f"the box ended while waiting for {what}")
            time.sleep(0.05)
        raise BoxFailure(f"no {what} within {HOST_WAIT} s")

    def wait_picture(self, candidates):
        """Waits for the first of candidates (the next one stands in for a picture that does not
        fit) and the end of its transition; returns the one shown."""
        def shown():
            s = self.screen()
            now = codes(s)
            if "?" in now:
                self.caught_middle += 1
            for picture in candidates:
                if now == picture[2] and all(not any(s.at(x, y)) for x, y in self.bars(picture)):
                    return picture
            return None
        found = self.wait("picture " + candidates[0][0], shown)
        self.wait_settled()
        return found

    def wait_settled(self):
        # A key pressed before the transition's last frame would be dropped by it.
        self.wait("the end of the transition", lambda: (self.lines("S") or [[0]])[-1][0] >
                  self.lines("F")[-1][0] + SETTLED_US)

    def bars(self, picture):
        return BARS if picture[3] == "tag6" else []

    def wait_quiet(self, after):
        """Waits until a whole second of the box's time after `after` was idle (the prefetch done)."""
        def quiet():
            samples = [s for s in self.lines("S") if s[0] > after]
            for a, b in zip(samples, samples[1:]):
                if busy_share(a, b) < 0.1 and b[0] - a[0] > 500000:
                    return b
            return None
        return self.wait("an idle second", quiet)

    def press(self, *keys):
        count = len(self.lines("K"))
        self.qmp.keys(*keys)
        return self.wait("the key press in the box", lambda: self.lines("K")[count:] and self.lines("K")[count])

    def end(self):
        if self.qemu.poll() is None:
            self.qemu.kill()
        self.qemu.wait()


class BoxFailure(Exception):
    pass


def busy_share(a, b):
    """The share of the processor the system used between two S lines, the probe left out."""
    busy, idle, own = b[1] - a[1], b[2] - a[2], b[3] - a[3]
    return max(0, busy - own) / max(1, busy + idle)


# ---- the run ---------------------------------------------------------------------------------

def first_frame_after(box, t, quadrants=None):
    """The box time of the first screen change after t (that shows quadrants, when given)."""
    for f in box.lines("F"):
        if f[0] > t and (quadrants is None or "".join(code(bytes.fromhex(c)) for c in f[1:5]) == quadrants):
            return f[0]
    return None


def step(box, key, candidates, figures, label):
    """Presses key and waits for the next picture; returns the one shown."""
    pressed = box.press(key)[0]
    shown = box.wait_picture(candidates)
    frames = [f[0] for f in box.lines("F") if f[0] > pressed]
    figures.append(("%s to %s, %s" % (key, shown[0], label), frames[0] - pressed,
                    (frames[-1] - frames[0]) / max(1, len(frames) - 1)))
    return shown


def run_show(box, figures, skipped):
    box.wait("the settings menu", lambda: menu_drawn(box.screen()))
    mode = re.search(r"^V (.*)$", box.log(), re.M)
    if not mode or mode.group(1) != "320 240 16 11:5 5:6 0:5":
        raise BoxFailure("the screen is not the device's 320x240 RGB565: " + (mode.group(1) if mode else "no mode"))
    shutil.copy(box.shot, os.path.join(box.out, "menu.ppm"))
    started = box.stamp("start")
    first = box.wait("the probe's first frame", lambda: first_frame_after(box, 0))
    figures.append(("boot to the menu's first frame", first, None))
    figures.append(("start script to the menu's first frame", first - started, None))
    pressed = box.press("ret")[0]
    box.wait_picture(SHOWN[:1])
    shown = box.wait("the probe's first picture", lambda: first_frame_after(box, pressed, SHOWN[0][2]))
    figures.append(("START to the first picture (" + SHOWN[0][0] + ")", shown - pressed, None))
    walk = SHOWN[1:] + SHOWN[:2]
    i = 0
    while i < len(SHOWN):
        ready = i % 2 == 0
        if ready:
            box.wait_quiet(box.lines("F")[-1][0])
        if step(box, "right", walk[i:i + 2], figures, "prefetched" if ready else "pressed at once") is not walk[i]:
            skipped.append(walk[i][0])
            i += 1
        i += 1
    idle_share(box, figures)
    back = [p for p in reversed(SHOWN) if p[0] not in skipped]
    step(box, "left", back[:1], figures, "against the prefetch")
    quit_show(box)
    figures.append(("quit to the hand-over", box.stamp("handover") - box.lines("K")[-1][0], None))


def quit_show(box):
    box.press("ctrl", "c")
    box.wait("the hand-over", lambda: "gp2xmenu: started" in box.log())
    box.qemu.wait(timeout=HOST_WAIT)


def still(box):
    """An idle second of the box's since the screen last changed: decode, transition and prefetch done."""
    samples = [s for s in box.lines("S") if s[0] > box.lines("F")[-1][0]]
    return any(busy_share(a, b) < 0.1 for a, b in zip(samples, samples[1:]))


def play_card(box, count):
    """START, then R through count pictures of a card nobody here made, a screendump of each."""
    box.wait("the settings menu", lambda: menu_drawn(box.screen()))
    for i in range(count):
        pressed = box.press("right" if i else "ret")[0]
        box.wait("a picture", lambda: first_frame_after(box, pressed))
        box.wait("the picture to stand", lambda: still(box))
        box.screen()
        shutil.copy(box.shot, os.path.join(box.out, "card", "%03d.ppm" % (i + 1)))
    quit_show(box)


def idle_share(box, figures):
    """The processor's idle share with a picture shown, over five seconds after the prefetch."""
    quiet = box.wait_quiet(box.lines("F")[-1][0])
    samples = box.wait("five idle seconds",
                       lambda: [s for s in box.lines("S") if s[0] >= quiet[0]][5:] and
                       [s for s in box.lines("S") if s[0] >= quiet[0]])
    a, b = samples[0], samples[5]
    probe = (b[3] - a[3]) / max(1, b[1] - a[1] + b[2] - a[2])
    figures.append(("busy share with a picture shown, the probe's left out", busy_share(a, b) * DEVICE_SCALE,
                    "share"))
    figures.append(("the probe's own share", probe * DEVICE_SCALE, "share"))


def near(colours, rgb):
    # qemu shows 16-bit pixels by shifting alone: full red is 248, full green 252.
    return any(all(abs(a - b) <= 8 for a, b in zip(c, rgb)) for c in colours)


def menu_drawn(screen):
    """The title in cyan on its first rows and the selected line in yellow below."""
    return near(screen.colours(range(0, 14)), (0, 255, 255)) and near(screen.colours(range(14, 120)), (255, 255, 0))


def kernel_complaints(log):
    return [line for line in log.splitlines()
            if re.search(r"Out of memory|oom-kill|Killed process|fatal signal|segfault|unhandled page fault", line)]


def report(box, figures):
    print("On the device box: 32 MB, -icount shift=%d (%d ns a box instruction); device seconds at %d MHz,"
          " one instruction a cycle (box time x %.2f)" % (SHIFT, 2 ** SHIFT, DEVICE_MHZ, DEVICE_SCALE))
    for label, a, b in figures:
        if b == "share":
            print("  %-58s %5.1f %%" % (label, a * 100))
        elif b is None:
            print("  %-58s %6.2f s" % (label, a / 1e6 * DEVICE_SCALE))
        else:
            print("  %-58s %6.2f s  (then a frame every %.0f ms)" % (label, a / 1e6 * DEVICE_SCALE,
                                                                   b / 1e3 * DEVICE_SCALE))
    samples = box.lines("S")
    total = max(s[4] for s in samples)
    least = min(s[5] for s in samples if s[5] > 0)
    print("  %-58s %6.1f MB of %.1f MB" % ("peak memory in use (MemTotal - MemAvailable)",
                                              (total - least) / 1024, total / 1024))
    print("  %-58s %6.1f MB" % ("least MemAvailable", least / 1024))
    print("  transition frames caught between two pictures: %d" % box.caught_middle)


def boot(box_dir, card, out, run):
    """Boots the box on card, runs run(box), and fails on any fault the kernel reported."""
    box = Box(box_dir, card, out)
    try:
        run(box)
    except BoxFailure as e:
        box.end()
        fail(str(e), box)
    finally:
        box.end()
    complaints = kernel_complaints(box.log())
    if complaints:
        fail("the kernel reported: " + "; ".join(complaints), box)
    return box


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    package, out = sys.argv[1], sys.argv[2]
    box_dir = os.environ.get("DOVA_BOX_DIR", "")
    if not shutil.which("qemu-system-arm"):
        print("SKIP: no qemu-system-arm (scripts/box-test installs it)")
        return SKIP
    if not os.path.exists(os.path.join(box_dir, "zImage")):
        print("SKIP: no device box in DOVA_BOX_DIR (scripts/box-test makes it)")
        return SKIP
    os.makedirs(out, exist_ok=True)
    pictures = make_pictures(os.path.dirname(os.path.realpath(box_dir)))
    card = os.path.join(out, "card.img")
    make_card(card, package, [os.path.join(pictures, p[0]) for p in PICTURES])
    figures, skipped = [], []
    box = boot(box_dir, card, out, lambda b: run_show(b, figures, skipped))
    if box.caught_middle == 0:
        fail("no transition frame was caught between two pictures", box)
    report(box, figures)
    for name in skipped:
        print("  skipped, as one that does not fit: " + name)
    extra = os.environ.get("DOVA_BOX_CARD", "")
    if extra:
        folder = os.path.join(out, "card")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        make_card(card, package, [os.path.join(extra, name) for name in sorted(os.listdir(extra))])
        count = sum(len(files) for _, _, files in os.walk(extra))
        boot(box_dir, card, out, lambda b: play_card(b, count))
        print("the card's %d pictures: one screendump each in %s" % (count, folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
