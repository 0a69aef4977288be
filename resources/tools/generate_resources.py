#!/usr/bin/env python3
"""Generates the program's sounds and pictures.

Every sound is synthesised here and every picture is drawn here, using only
the Python standard library, so the resources can be made again at any time:

    python3 resources/tools/generate_resources.py

writes resources/sounds/*.wav, resources/images/* and resources/mzt.qrc.
The output is deterministic (fixed noise seeds), so re-running it changes
nothing unless this script changed.
"""

import math
import os
import random
import struct
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOUND_DIR = os.path.join(ROOT, "sounds")
IMAGE_DIR = os.path.join(ROOT, "images")
RATE = 11025

# --------------------------------------------------------------------------
# Sounds
# --------------------------------------------------------------------------

SOUND_NAMES = [
    "SND_ALRIGHT", "SND_ARCADE", "SND_BLRP", "SND_DOI", "SND_EEEP", "SND_FIDL",
    "SND_GLUCK", "SND_GUITAR4", "SND_KEY", "SND_KNISTER", "SND_PITY", "SND_POPP",
    "SND_START", "SND_STOP", "SND_TICK", "SND_WOING", "SND_FDL", "SND_BLZZ",
    "SND_DADI", "SND_DIDA", "SND_BLUBB", "SND_DUCK", "SND_SYNTH", "SND_CROW",
    "SND_KLING", "SND_PENALTY", "SND_MEEPMEEP", "SND_CLICK", "SND_DOINK", "SND_SONAR",
    "SND_STICKS", "SND_NEIN", "SND_EXOTIC", "SND_YEEHAA", "SND_WIIP", "SND_HOE",
    "SND_MEOW", "SND_DONKEY",
]


def osc(kind, phase):
    """One sample of a waveform at the given phase (in cycles)."""
    p = phase % 1.0
    if kind == "sine":
        return math.sin(2 * math.pi * p)
    if kind == "square":
        return 1.0 if p < 0.5 else -1.0
    if kind == "saw":
        return 2.0 * p - 1.0
    if kind == "tri":
        return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p
    raise ValueError(kind)


def tone(f0, f1, ms, kind="sine", vol=0.8, attack=5, release=30, vibrato=0.0, curve=1.0):
    """A tone gliding from f0 to f1 Hz (curve > 1 bends the glide)."""
    n = int(RATE * ms / 1000)
    out = []
    phase = 0.0
    a = max(1, int(RATE * attack / 1000))
    r = max(1, int(RATE * release / 1000))
    for i in range(n):
        t = i / max(1, n - 1)
        f = f0 + (f1 - f0) * (t ** curve)
        if vibrato:
            f *= 1.0 + 0.03 * math.sin(2 * math.pi * vibrato * i / RATE)
        phase += f / RATE
        env = min(1.0, i / a, (n - i) / r)
        out.append(vol * env * osc(kind, phase))
    return out


def decay(f, ms, kind="sine", vol=0.9, tau=0.3, partials=(1.0,)):
    """A struck tone that dies away; `partials` are frequency ratios."""
    n = int(RATE * ms / 1000)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / (tau * ms / 1000)) * min(1.0, i / 20)
        s = sum(osc(kind, f * k * t) / (j + 1) for j, k in enumerate(partials))
        out.append(vol * env * s / len(partials))
    return out


def noise(ms, seed, vol=0.6, crackle=0.0, lowpass=0.0):
    """White noise, or sparse crackles when `crackle` (probability) is set."""
    rnd = random.Random(seed)
    n = int(RATE * ms / 1000)
    out = []
    last = 0.0
    for i in range(n):
        if crackle:
            v = rnd.uniform(-1, 1) if rnd.random() < crackle else 0.0
        else:
            v = rnd.uniform(-1, 1)
        last = lowpass * last + (1 - lowpass) * v
        env = min(1.0, (n - i) / max(1, n // 5))
        out.append(vol * env * last)
    return out


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def seq(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def am(samples, rate_hz, depth=1.0):
    return [s * (1 - depth + depth * 0.5 * (1 + math.sin(2 * math.pi * rate_hz * i / RATE)))
            for i, s in enumerate(samples)]


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]] + (1 if "#" in name else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


SOUNDS = {
    "SND_ALRIGHT": lambda: seq(tone(note("C5"), note("C5"), 90, "tri"), silence(20),
                               tone(note("E5"), note("E5"), 90, "tri"), silence(20),
                               tone(note("G5"), note("G5"), 180, "tri")),
    "SND_ARCADE": lambda: seq(*[tone(f, f, 45, "square", 0.5, 2, 10)
                                for f in (523, 659, 784, 1047, 784, 1047)]),
    "SND_BLRP": lambda: am(tone(180, 90, 220, "saw", 0.7), 35),
    "SND_DOI": lambda: tone(300, 900, 200, "sine", 0.9, 3, 60, curve=0.5),
    "SND_EEEP": lambda: tone(2200, 2300, 260, "sine", 0.6, 10, 40),
    "SND_FIDL": lambda: tone(note("A5"), note("A5"), 300, "saw", 0.5, 30, 80, vibrato=7),
    "SND_GLUCK": lambda: seq(tone(520, 160, 110, "sine", 0.9, 2, 20, curve=0.6),
                             tone(240, 110, 140, "sine", 0.9, 2, 60, curve=0.6)),
    "SND_GUITAR4": lambda: seq(*[decay(note(n), 110, "saw", 0.7, 0.4, (1, 2, 3))
                                 for n in ("E3", "A3", "D4", "G4")]),
    "SND_KEY": lambda: seq(tone(1800, 1700, 18, "square", 0.5, 1, 6),
                           tone(900, 900, 30, "sine", 0.5, 1, 20)),
    "SND_KNISTER": lambda: noise(350, 9, 0.9, crackle=0.04),
    "SND_PITY": lambda: seq(tone(note("G4"), note("G4"), 150, "tri"),
                            tone(note("F#4"), note("F#4"), 150, "tri"),
                            tone(note("F4"), note("F4"), 150, "tri"),
                            tone(note("E4"), note("D#4"), 300, "tri", vibrato=5)),
    "SND_POPP": lambda: mix(tone(900, 120, 60, "sine", 0.9, 1, 30, curve=0.3),
                            noise(25, 11, 0.4)),
    "SND_START": lambda: seq(*[tone(note(n), note(n), 80, "tri", 0.7, 3, 20)
                               for n in ("C5", "E5", "G5")],
                             tone(note("C6"), note("C6"), 200, "tri", 0.7, 3, 100)),
    "SND_STOP": lambda: seq(*[tone(note(n), note(n), 80, "tri", 0.7, 3, 20)
                              for n in ("C6", "G5", "E5")],
                            tone(note("C5"), note("C5"), 200, "tri", 0.7, 3, 100)),
    "SND_TICK": lambda: decay(3000, 25, "square", 0.5, 0.2),
    "SND_WOING": lambda: tone(200, 600, 350, "sine", 0.8, 5, 100, vibrato=12),
    "SND_FDL": lambda: tone(note("E5"), note("E5"), 200, "saw", 0.4, 20, 60, vibrato=9),
    "SND_BLZZ": lambda: am(noise(250, 17, 0.7, lowpass=0.3), 60, 0.8),
    "SND_DADI": lambda: seq(tone(note("A5"), note("A5"), 110, "sine"), silence(15),
                            tone(note("E5"), note("E5"), 150, "sine")),
    "SND_DIDA": lambda: seq(tone(note("E5"), note("E5"), 110, "sine"), silence(15),
                            tone(note("A5"), note("A5"), 170, "sine")),
    "SND_BLUBB": lambda: seq(*[tone(f, f * 1.8, 60, "sine", 0.8, 2, 20) for f in (250, 320, 280)]),
    "SND_DUCK": lambda: seq(am(tone(600, 450, 120, "saw", 0.6), 80, 0.5), silence(40),
                            am(tone(620, 430, 140, "saw", 0.6), 80, 0.5)),
    "SND_SYNTH": lambda: mix(tone(note("C4"), note("C4"), 350, "saw", 0.35, 10, 100),
                             tone(note("C4") * 1.01, note("C4") * 1.01, 350, "saw", 0.35, 10, 100),
                             tone(note("G4"), note("G4"), 350, "square", 0.2, 10, 100)),
    "SND_CROW": lambda: am(mix(tone(700, 500, 300, "saw", 0.6, 10, 80),
                               noise(300, 23, 0.25, lowpass=0.5)), 25, 0.6),
    "SND_KLING": lambda: decay(2637, 400, "sine", 0.8, 0.35, (1.0, 2.76, 5.4)),
    "SND_PENALTY": lambda: seq(tone(150, 150, 180, "square", 0.6), silence(40),
                               tone(110, 110, 260, "square", 0.6)),
    "SND_MEEPMEEP": lambda: seq(tone(1400, 1600, 90, "square", 0.5, 3, 15), silence(50),
                                tone(1400, 1600, 90, "square", 0.5, 3, 15)),
    "SND_CLICK": lambda: mix(decay(1200, 45, "square", 0.6, 0.15), noise(8, 29, 0.5)),
    "SND_DOINK": lambda: decay(420, 280, "sine", 0.9, 0.5, (1.0, 1.5)),
    "SND_SONAR": lambda: mix(decay(1250, 600, "sine", 0.9, 0.4),
                             seq(silence(300), decay(1250, 300, "sine", 0.3, 0.4))),
    "SND_STICKS": lambda: seq(noise(30, 31, 0.8, lowpass=0.2), silence(90),
                              noise(30, 37, 0.8, lowpass=0.2)),
    "SND_NEIN": lambda: seq(tone(note("A4"), note("A4"), 130, "square", 0.5, 3, 20), silence(30),
                            tone(note("D4"), note("D4"), 220, "square", 0.5, 3, 60)),
    "SND_EXOTIC": lambda: seq(*[decay(note(n), 100, "tri", 0.8, 0.5, (1, 3))
                                for n in ("D5", "D#5", "F#5", "G5", "A5")]),
    "SND_YEEHAA": lambda: seq(tone(500, 1400, 150, "saw", 0.5, 5, 10),
                              tone(1400, 600, 250, "saw", 0.5, 5, 80, vibrato=8)),
    "SND_WIIP": lambda: tone(400, 2400, 160, "sine", 0.7, 3, 30, curve=2.0),
    "SND_HOE": lambda: tone(350, 250, 300, "tri", 0.8, 20, 100, vibrato=4),
    "SND_MEOW": lambda: tone(500, 800, 350, "saw", 0.4, 30, 120, curve=0.4, vibrato=6),
    "SND_DONKEY": lambda: seq(tone(900, 700, 180, "saw", 0.5, 10, 30),
                              tone(300, 250, 260, "saw", 0.5, 10, 80),
                              tone(880, 700, 160, "saw", 0.5, 10, 30)),
}


def write_wave(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.95 / peak)
    data = bytes(max(0, min(255, int(round(128 + 127 * s * scale)))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(RATE)
        w.writeframes(data)


# --------------------------------------------------------------------------
# Pictures
# --------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t - 1, c)
        self.rect(x0, y1 - t + 1, x1, y1, c)
        self.rect(x0, y0, x0 + t - 1, y1, c)
        self.rect(x1 - t + 1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c, t=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            r = (t - 1) / 2
            self.rect(int(round(x - r)), int(round(y - r)), int(round(x + r)),
                      int(round(y + r)), c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if (ya <= y < yb) or (yb <= y < ya):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i])), int(math.floor(xs[i + 1])) + 1):
                    self.set(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            rows = FONT.get(ch, FONT[" "])
            for j, row in enumerate(rows):
                for i, bit in enumerate(row):
                    if bit == "#":
                        self.rect(x + i * scale, y + j * scale, x + i * scale + scale - 1,
                                  y + j * scale + scale - 1, c)
            x += 6 * scale

    @staticmethod
    def text_width(s, scale=1):
        return (6 * len(s) - 1) * scale


FONT = {
    " ": ["     "] * 7,
    "!": ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (212, 208, 200)
DARK = (64, 64, 64)


def key_image(index):
    """Front keys: 0 ESC, 1 INC, 2 ENTER, 3 DEC, 4 OK."""
    c = Canvas(28, 28, (200, 200, 200))
    c.rect(1, 1, 26, 26, (230, 230, 230))
    c.frame(0, 0, 27, 27, DARK)
    c.frame(1, 1, 26, 26, WHITE)
    ink = (20, 20, 90)
    if index == 0:
        c.text(14 - Canvas.text_width("ESC") // 2, 10, "ESC", ink)
    elif index == 1:
        c.polygon([(14, 6), (22, 19), (6, 19)], ink)
    elif index == 2:
        c.line(20, 7, 20, 17, ink, 2)
        c.line(8, 17, 20, 17, ink, 2)
        c.polygon([(5, 17), (11, 12), (11, 22)], ink)
    elif index == 3:
        c.polygon([(6, 8), (22, 8), (14, 21)], ink)
    else:
        c.text(14 - Canvas.text_width("OK") // 2, 10, "OK", ink)
    return c


def lamp_image(number, on):
    """Relay state of a limit value: a lit (red) or dark lamp with its number."""
    c = Canvas(32, 32, (240, 240, 240))
    c.disc(15.5, 15.5, 14, DARK)
    c.disc(15.5, 15.5, 12.5, (230, 30, 30) if on else (110, 110, 110))
    if on:
        c.disc(11, 10, 3.5, (255, 170, 170))
    label = str(number)
    c.text(16 - Canvas.text_width(label) // 2, 12, label, WHITE if on else (200, 200, 200))
    return c


def limit_type_image(kind):
    """Function diagram: the input over time, the limit line(s) in red and the
    relay state below (1 Overrange, 2 Underrange, 3 Band, 4 Notch)."""
    w, h = 96, 64
    c = Canvas(w, h, WHITE)
    c.line(6, 4, 6, 44, BLACK)
    c.line(6, 44, 92, 44, BLACK)
    c.line(6, 50, 6, 60, BLACK)
    c.line(6, 60, 92, 60, BLACK)
    upper, lower = 16, 32
    limits = {1: [upper], 2: [lower], 3: [upper, lower], 4: [upper, lower]}[kind]
    for y in limits:
        for x in range(7, 92, 4):
            c.line(x, y, x + 1, y, (220, 0, 0))
    prev = None
    states = []
    for x in range(7, 92):
        y = 24 - 16 * math.sin((x - 7) / 85 * 2 * math.pi)
        if prev is not None:
            c.line(prev[0], prev[1], x, int(round(y)), (0, 0, 200))
        prev = (x, int(round(y)))
        above, below = y < upper, y > lower
        active = {1: above, 2: below, 3: not above and not below, 4: above or below}[kind]
        states.append((x, active))
    for x, active in states:
        c.set(x, 52 if active else 59, (0, 140, 0))
        c.set(x, 53 if active else 58, (0, 140, 0))
    for (xa, a), (xb, b) in zip(states, states[1:]):
        if a != b:
            c.line(xb, 52, xb, 59, (0, 140, 0))
    return c


def sd_logo(kind):
    """SD card outline with its capacity class: SC, HC or XC."""
    c = Canvas(64, 48, WHITE)
    body = (30, 60, 150) if kind == "SC" else (20, 20, 20) if kind == "XC" else (150, 20, 20)
    c.polygon([(6, 2), (46, 2), (58, 14), (58, 46), (6, 46)], body)
    for i in range(5):
        c.rect(12 + i * 7, 5, 15 + i * 7, 12, (230, 190, 60))
    c.text(32 - Canvas.text_width("SD", 2) // 2, 17, "SD", WHITE, 2)
    c.text(32 - Canvas.text_width(kind) // 2, 36, kind, WHITE)
    return c


def maker_logo():
    c = Canvas(200, 80, WHITE)
    c.polygon([(10, 10), (40, 10), (60, 70), (30, 70)], (0, 90, 160))
    c.polygon([(45, 10), (75, 10), (55, 50), (40, 35)], (0, 150, 200))
    c.text(82, 22, "VARNIK", (0, 60, 120), 3)
    c.rect(82, 50, 190, 53, (0, 150, 200))
    return c


def attention_sign():
    c = Canvas(48, 48, WHITE)
    c.polygon([(24, 2), (46, 44), (2, 44)], BLACK)
    c.polygon([(24, 8), (41, 40), (7, 40)], (255, 210, 0))
    c.rect(22, 16, 26, 31, BLACK)
    c.rect(22, 34, 26, 37, BLACK)
    return c


def write_bmp(path, canvas):
    w, h = canvas.w, canvas.h
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for r, g, b in canvas.px[y]:
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# A small baseline JPEG encoder: 4:4:4 YCbCr, one flat quantisation table,
# fixed-length Huffman codes (all AC symbols 8 bits, all DC categories 4 bits).

def _zigzag():
    order = []
    for s in range(15):
        rows = range(min(s, 7), max(0, s - 7) - 1, -1) if s % 2 == 0 else \
            range(max(0, s - 7), min(s, 7) + 1)
        for r in rows:
            order.append((r, s - r))
    return order


ZIGZAG = _zigzag()
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
QUANT = 4
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)


def _category(v):
    v = abs(v)
    n = 0
    while v:
        n += 1
        v >>= 1
    return n


def _amplitude(v, size):
    return v if v >= 0 else v + (1 << size) - 1


def write_jpeg(path, canvas):
    w, h = canvas.w, canvas.h
    planes = [[[0.0] * w for _ in range(h)] for _ in range(3)]
    for y in range(h):
        for x in range(w):
            r, g, b = canvas.px[y][x]
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b
            planes[1][y][x] = -0.1687 * r - 0.3313 * g + 0.5 * b + 128
            planes[2][y][x] = 0.5 * r - 0.4187 * g - 0.0813 * b + 128
    dc_code = {s: i for i, s in enumerate(DC_SYMBOLS)}
    ac_code = {s: i for i, s in enumerate(AC_SYMBOLS)}
    bits = BitWriter()
    last_dc = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            for comp in range(3):
                block = [[planes[comp][min(h - 1, by + y)][min(w - 1, bx + x)] - 128
                          for x in range(8)] for y in range(8)]
                coef = {}
                for v in range(8):
                    for u in range(8):
                        s = 0.0
                        for y in range(8):
                            for x in range(8):
                                s += block[y][x] * COS[u][x] * COS[v][y]
                        cu = 1 / math.sqrt(2) if u == 0 else 1.0
                        cv = 1 / math.sqrt(2) if v == 0 else 1.0
                        coef[(v, u)] = int(round(0.25 * cu * cv * s / QUANT))
                zz = [coef[p] for p in ZIGZAG]
                diff = zz[0] - last_dc[comp]
                last_dc[comp] = zz[0]
                size = _category(diff)
                bits.put(dc_code[size], 4)
                if size:
                    bits.put(_amplitude(diff, size), size)
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(ac_code[0xF0], 8)
                        run -= 16
                    size = _category(zz[k])
                    bits.put(ac_code[(run << 4) | size], 8)
                    bits.put(_amplitude(zz[k], size), size)
                    run = 0
                if run:
                    bits.put(ac_code[0x00], 8)
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    out = bytearray(b"\xFF\xD8")
    out += segment(0xE0, b"JFIF\x00" + struct.pack(">BBBHHBB", 1, 1, 0, 1, 1, 0, 0))
    out += segment(0xDB, bytes([0]) + bytes([QUANT] * 64))
    out += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) +
                   b"".join(bytes([i + 1, 0x11, 0]) for i in range(3)))
    dc_bits = [0] * 16
    dc_bits[3] = len(DC_SYMBOLS)
    ac_bits = [0] * 16
    ac_bits[7] = len(AC_SYMBOLS)
    out += segment(0xC4, bytes([0x00]) + bytes(dc_bits) + bytes(DC_SYMBOLS) +
                   bytes([0x10]) + bytes(ac_bits) + bytes(AC_SYMBOLS))
    out += segment(0xDA, bytes([3]) + b"".join(bytes([i + 1, 0x00]) for i in range(3)) +
                   bytes([0, 63, 0]))
    out += bits.out + b"\xFF\xD9"
    with open(path, "wb") as f:
        f.write(out)


def images():
    """Name -> (file name, canvas, writer)."""
    result = {}
    for i in range(5):
        result["IMG_KEY%d" % i] = ("bmp", key_image(i))
    for n in range(1, 5):
        result["IMG_GW%d_ON" % n] = ("bmp", lamp_image(n, True))
        result["IMG_GW%d_OFF" % n] = ("bmp", lamp_image(n, False))
    for k in range(1, 5):
        result["IMG_LMTSTYPE%d" % k] = ("bmp", limit_type_image(k))
    result["IMG_ATTN"] = ("jpg", attention_sign())
    for kind in ("SC", "HC", "XC"):
        result["IMG_LOGO_SD" + kind] = ("bmp", sd_logo(kind))
    result["IMG_VARNIK_LOGO"] = ("bmp", maker_logo())
    return result


def main():
    os.makedirs(SOUND_DIR, exist_ok=True)
    os.makedirs(IMAGE_DIR, exist_ok=True)
    assert len(SOUND_NAMES) == 38 and set(SOUND_NAMES) == set(SOUNDS)
    entries = []
    for name in SOUND_NAMES:
        write_wave(os.path.join(SOUND_DIR, name + ".wav"), SOUNDS[name]())
        entries.append('        <file alias="sounds/%s">sounds/%s.wav</file>' % (name, name))
    for name, (ext, canvas) in images().items():
        path = os.path.join(IMAGE_DIR, name + "." + ext)
        (write_jpeg if ext == "jpg" else write_bmp)(path, canvas)
        entries.append('        <file alias="images/%s">images/%s.%s</file>' % (name, name, ext))
    with open(os.path.join(ROOT, "mzt.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<!-- Generated by tools/generate_resources.py -->\n"
                "<RCC version=\"1.0\">\n    <qresource prefix=\"/\">\n")
        f.write("\n".join(entries) + "\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
