#!/usr/bin/env python3
"""The SD-card package on the device box (scripts/device-box), as a user runs it: the settings
menu on the framebuffer, START, every picture of the card upright, R and L with a transition,
Ctrl+C and the hand-over to the device menu; then every transition once between two small
pictures, each chosen in the settings menu from the show; then the box's own figures in device
seconds, a transition's frames among them as the show presented them (its SDL_Flip calls).

Usage: boxtest.py PACKAGE_FOLDER OUT_FOLDER, with DOVA_BOX_DIR naming the box; DOVA_BOX_CARD may
name a folder of extra pictures, each of which is shown and saved as a screendump named after it.
Exit 77 (skipped) where the box or qemu-system-arm cannot run."""
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from boxcard import (CODES, PICTURES, SHOWN, SMALL, card_file, card_pictures, identify, make_card,  # noqa: E402
                     make_pictures, placed_thumbnail, ppm, thumbnail)

SKIP = 77
SHIFT = 2  # -icount: one instruction every 2**SHIFT ns of the box's time
DEVICE_MHZ = 200
# Box seconds to device seconds at one instruction a cycle: 5 ns against the box's 4.
DEVICE_SCALE = (1000.0 / DEVICE_MHZ) / 2 ** SHIFT
HOST_WAIT = 600  # host seconds for any one thing to show: the box runs far slower on a busy machine
SETTLED_US = 300000  # box time without a screen change after which a transition is over
POLL_MS = 20  # the probe's look at the screen (box/boxprobe.c)
MENU_FADE_LINE = 5  # FADE PLUGINS, the settings menu's sixth line

# Screen points inside every placed picture: quadrant centres of a 320-wide or an upright
# 180-wide picture, and two outside the upright one's bars.
POINTS = [(100, 60), (220, 60), (100, 180), (220, 180)]
BARS = [(20, 120), (300, 120)]


def fail(message, run):
    print("FAIL: " + message)
    print("screendump and serial log kept in " + run.out)
    sys.exit(1)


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
        self.width, self.height, self.pixels = ppm(open(path, "rb").read())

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

    def flips(self):
        """The probe's P lines: box time, the show's SDL_Flip calls so far, the file that made the last."""
        return [(int(m.group(1)), int(m.group(2)), m.group(3))
                for m in re.finditer(r"^P (\d+) (\d+) (\S+)$", self.log(), re.M)]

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


def transition_frames(box, pressed):
    """The transition after a press: the plug-in, the frames it presented a device second and in
    all (its SDL_Flip calls, from the P lines), and the distinct screens the probe saw (F lines);
    None when no plug-in presented two samples' worth."""
    flips = [p for p in box.flips() if p[0] > pressed]
    mine = [p for p in flips if p[2].endswith(".so")]
    mine = [p for p in mine if p[2] == mine[0][2]] if mine else []
    if len(mine) < 2 or mine[-1][0] == mine[0][0]:
        return None
    before = [p[1] for p in box.flips() if p[0] < mine[0][0]]
    rate = (mine[-1][1] - mine[0][1]) / ((mine[-1][0] - mine[0][0]) / 1e6 * DEVICE_SCALE)
    seen = len([f for f in box.lines("F") if f[0] > pressed])
    return mine[0][2][:-len(".so")], rate, mine[-1][1] - (before[-1] if before else 0), seen


def step(box, key, candidates, figures, frames, label):
    """Presses key and waits for the next picture; returns the one shown."""
    pressed = box.press(key)[0]
    shown = box.wait_picture(candidates)
    title = "%s to %s, %s" % (key, shown[0], label)
    figures.append((title + ": the first frame", first_frame_after(box, pressed) - pressed, None))
    found = transition_frames(box, pressed)
    if found:
        frames.append((title,) + found)
    return shown


def run_show(box, figures, frames, skipped):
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
        label = "prefetched" if ready else "pressed at once"
        if step(box, "right", walk[i:i + 2], figures, frames, label) is not walk[i]:
            skipped.append(walk[i][0])
            i += 1
        i += 1
    idle_share(box, figures)
    back = [p for p in reversed(SHOWN) if p[0] not in skipped]
    step(box, "left", back[:1], figures, frames, "against the prefetch")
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


def next_transition(box):
    """The next plug-in on FADE PLUGINS, through the settings menu as a user opens it from the show."""
    box.press("ret")
    box.wait("the settings menu", lambda: menu_drawn(box.screen()))
    for _ in range(MENU_FADE_LINE):
        box.press("down")
    box.press("right")
    box.press("ret")


def run_transitions(box, count, frames):
    """count transitions, each plug-in in turn, between the two small pictures: START and R, then
    each next one chosen in the menu. Leaving the menu starts the order anew, so R brings the
    first picture and L the last, and each transition goes from one picture to the other."""
    small, drawing = SMALL
    box.wait("the settings menu", lambda: menu_drawn(box.screen()))
    box.press("ret")
    current = box.wait_picture([small])
    for i in range(count):
        if i:
            next_transition(box)
            box.wait_picture([current])
        box.wait_quiet(box.lines("F")[-1][0])
        key, target = ("right" if i == 0 else "left", drawing) if current is small else ("right", small)
        pressed = box.press(key)[0]
        current = box.wait_picture([target])
        found = transition_frames(box, pressed)
        if not found:
            raise BoxFailure("no plug-in presented frames after %s, transition %d" % (key, i + 1))
        frames.append(("plug-in %d of %d, %s to %s" % (i + 1, count, key, target[0]),) + found)
    quit_show(box)


def play_card(box, pictures, thumbnails, folder):
    """START, then R through the pictures of a card nobody here made, a screendump of each once
    it stands, named after the picture it shows; returns the pictures shown."""
    box.wait("the settings menu", lambda: menu_drawn(box.screen()))
    shown, at = [], 0
    for i in range(len(pictures)):
        pressed = box.press("right" if i else "ret")[0]
        box.wait("a picture", lambda: first_frame_after(box, pressed))
        box.wait("the picture to stand", lambda: still(box))
        screen = box.screen()
        k = identify(thumbnail(screen.width, screen.height, screen.pixels), thumbnails, at)
        if pictures[k] in shown:
            break  # round again: the rest did not load
        shown.append(pictures[k])
        at = k + 1
        dump = os.path.join(folder, pictures[k] + ".ppm")
        os.makedirs(os.path.dirname(dump), exist_ok=True)
        shutil.copy(box.shot, dump)
    quit_show(box)
    return shown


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


def report(box, figures, frames):
    print("On the device box: 32 MB, -icount shift=%d (%d ns a box instruction); device seconds at %d MHz,"
          " one instruction a cycle (box time x %.2f)" % (SHIFT, 2 ** SHIFT, DEVICE_MHZ, DEVICE_SCALE))
    for label, a, kind in figures:
        if kind == "share":
            print("  %-64s %5.1f %%" % (label, a * 100))
        else:
            print("  %-64s %6.2f s" % (label, a / 1e6 * DEVICE_SCALE))
    samples = box.lines("S")
    total = max(s[4] for s in samples)
    least = min(s[5] for s in samples if s[5] > 0)
    print("  %-64s %6.1f MB of %.1f MB" % ("peak memory in use (MemTotal - MemAvailable)",
                                              (total - least) / 1024, total / 1024))
    print("  %-64s %6.1f MB" % ("least MemAvailable", least / 1024))
    print("  transition frames caught between two pictures: %d" % box.caught_middle)
    print("Transitions: the frames the show presented (its SDL_Flip calls, counted in the box) a device"
          " second and in all; beside them the distinct screens the probe saw, looking every %d ms" % POLL_MS)
    print("  %-50s %-14s %10s %7s %6s" % ("step", "plug-in", "a device s", "in all", "seen"))
    for label, plugin, rate, presented, seen in frames:
        print("  %-50s %-14s %10.0f %7d %6d" % (label, plugin, rate, presented, seen))


def log_text(log):
    return repr(log.decode(errors="replace")) if log else "empty"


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
    card = os.path.join(out, "card.img")
    play_package(box_dir, package, card, out)
    extra = os.environ.get("DOVA_BOX_CARD", "")
    if extra:
        play_extra_card(box_dir, card, package, extra, out)
    return 0


def play_package(box_dir, package, card, out):
    """The test's own cards: the walk through its pictures, then every plug-in once; the report."""
    pictures = make_pictures(os.path.dirname(os.path.realpath(box_dir)))
    make_card(card, package, pictures, [p[0] for p in PICTURES])
    figures, frames, skipped = [], [], []
    box = boot(box_dir, card, out, lambda b: run_show(b, figures, frames, skipped))
    if box.caught_middle == 0:
        fail("no transition frame was caught between two pictures", box)
    log = card_file(card, "/dova/dova.log")
    if log is None:
        fail("the start script left no dova.log on the card", box)
    plugins = sorted(n[:-len(".so")] for n in os.listdir(os.path.join(package, "plugins")) if n.endswith(".so"))
    make_card(card, package, pictures, [p[0] for p in SMALL])
    turns = boot(box_dir, card, out, lambda b: run_transitions(b, len(plugins), frames))
    played = sorted(f[1] for f in frames[-len(plugins):])
    if played != plugins:
        fail("the transitions played were %s, not the package's %s" % (played, plugins), turns)
    report(box, figures, frames)
    print("  dova.log on the card after the walk: " + log_text(log))
    for name in skipped:
        print("  skipped, as one that does not fit: " + name)


def play_extra_card(box_dir, card, package, extra, out):
    """DOVA_BOX_CARD's pictures on a card of their own, one screendump each under out/card/."""
    folder = os.path.join(out, "card")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pictures = card_pictures(extra)
    others = sum(len(files) for _, _, files in os.walk(extra, followlinks=True)) - len(pictures)
    print("DOVA_BOX_CARD: %d pictures, %d other files left off the card" % (len(pictures), others))
    if not pictures:
        return
    make_card(card, package, extra, pictures)
    thumbnails = [placed_thumbnail(os.path.join(extra, p)) for p in pictures]
    shown = []
    boot(box_dir, card, out, lambda b: shown.extend(play_card(b, pictures, thumbnails, folder)))
    print("  one screendump a picture shown, named after it, in " + folder)
    for name in pictures:
        if name not in shown:
            print("  not shown (it did not load): " + name)


if __name__ == "__main__":
    sys.exit(main())
