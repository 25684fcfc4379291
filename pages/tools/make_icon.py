#!/usr/bin/env python3
"""Draws the product icon: pages/icon.png (256 x 256 RGBA) and pages/icon-64.rgba (the 64 x 64
window icon as raw straight-alpha RGBA, rows top to bottom).

The emblem is a "K" on a dark space tile, crossed by a tilted orbit whose back half passes
behind the letter, with a bright star at the tip of the upper arm and a planet rim along the
bottom. Shapes are signed distance fields, so every edge is anti-aliased analytically.
Standard library only:  python3 pages/tools/make_icon.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib

SIZE = 256


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


INK = hex_rgb("#ffffff")
LAVENDER = hex_rgb("#c9ccff")
INDIGO = hex_rgb("#8c96ff")
VIOLET = hex_rgb("#c084fc")
CYAN = hex_rgb("#22d3ee")
TILE_DEEP = hex_rgb("#04040a")
TILE_LIGHT = hex_rgb("#1b1b36")
PLANET = hex_rgb("#07070f")


def coverage(distance, softness=0.75):
    """Fraction of a pixel inside a shape whose signed distance at its centre is `distance`."""
    return min(1.0, max(0.0, 0.5 - distance / (2.0 * softness)))


def sd_round_box(x, y, cx, cy, half, radius):
    qx = abs(x - cx) - half + radius
    qy = abs(y - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_segment(x, y, ax, ay, bx, by, radius):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - radius


def sd_circle(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


# The letter: a stem and two arms that meet it at the waist.
STEM = (94, 74, 94, 182)
UPPER_ARM = (100, 136, 162, 76)
LOWER_ARM = (126, 112, 164, 182)
STROKE = 12.0
STAR = (184, 54)

# The orbit: an ellipse round the letter, tilted up to the right.
ORBIT_CENTRE = (128, 134)
ORBIT_AXES = (100.0, 28.0)
ORBIT_TILT = math.radians(-18)
ORBIT_WIDTH = 2.6


def sd_letter(x, y):
    return min(sd_segment(x, y, *STEM, STROKE),
               sd_segment(x, y, *UPPER_ARM, STROKE),
               sd_segment(x, y, *LOWER_ARM, STROKE))


def orbit(x, y):
    """Distance to the orbit line and whether the point lies on its far (upper) half."""
    dx, dy = x - ORBIT_CENTRE[0], y - ORBIT_CENTRE[1]
    c, s = math.cos(-ORBIT_TILT), math.sin(-ORBIT_TILT)
    u, v = dx * c - dy * s, dx * s + dy * c
    a, b = ORBIT_AXES
    k = math.hypot(u / a, v / b)
    # First-order distance to the ellipse: the implicit value over its gradient length.
    grad = math.hypot(u / (a * a), v / (b * b)) / max(k, 1e-6)
    distance = abs(k - 1.0) / max(grad, 1e-6)
    return distance - ORBIT_WIDTH, v < 0


def orbit_colour(x):
    t = min(1.0, max(0.0, (x - 28) / 200.0))
    return mix(INDIGO, VIOLET, t / 0.55) if t < 0.55 else mix(VIOLET, CYAN, (t - 0.55) / 0.45)


STARS = [(52, 62, 1.1), (70, 104, 0.7), (190, 48, 0.9), (206, 120, 1.2), (60, 150, 0.8),
         (176, 206, 0.7), (214, 168, 0.6), (120, 44, 0.6), (148, 214, 0.5), (40, 196, 0.6)]


class Canvas:
    """Straight colour composited with the "over" operator, pixel by pixel."""

    def __init__(self):
        self.rgb = (0.0, 0.0, 0.0)
        self.alpha = 0.0

    def over(self, colour, alpha):
        if alpha <= 0.0:
            return
        alpha = min(alpha, 1.0)
        out = alpha + self.alpha * (1.0 - alpha)
        self.rgb = tuple((c * alpha + d * self.alpha * (1.0 - alpha)) / out
                         for c, d in zip(colour, self.rgb))
        self.alpha = out


def shade(x, y):
    tile = sd_round_box(x, y, 128, 128, 116, 54)
    inside = coverage(tile)
    if inside <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    px = Canvas()

    # Deep space with a soft light from the upper right.
    light = max(0.0, 1.0 - math.hypot(x - 206, y - 40) / 230.0)
    px.over(mix(TILE_DEEP, TILE_LIGHT, light ** 1.6), 1.0)
    for sx, sy, r in STARS:
        d = math.hypot(x - sx, y - sy)
        px.over(INK, 0.85 * coverage(d - r) + 0.25 * math.exp(-d / (2.5 * r)))

    # The planet's top arc along the bottom of the tile, with a glowing rim.
    planet = sd_circle(x, y, 70, 560, 372)
    px.over(PLANET, coverage(planet))
    rim = abs(planet + 1.0)
    fade = max(0.0, min(1.0, (x - 24) / 150.0))
    px.over(mix(INDIGO, CYAN, fade), (0.9 * coverage(rim - 0.9) + 0.35 * math.exp(-rim / 7.0))
            * (0.35 + 0.65 * fade))

    ring, behind = orbit(x, y)
    ring_alpha = coverage(ring)
    ring_glow = 0.22 * math.exp(-max(ring, 0.0) / 5.0)
    if behind:
        px.over(orbit_colour(x), (ring_alpha + ring_glow) * 0.75)

    # The letter with its halo; the orbit's back half disappears behind it.
    letter = sd_letter(x, y)
    px.over(INDIGO, 0.30 * math.exp(-max(letter, 0.0) / 9.0))
    gradient = min(1.0, max(0.0, (y - 70) / 120.0))
    px.over(mix(INK, LAVENDER, gradient), coverage(letter))

    if not behind:
        # A dark gap where the front half crosses the letter keeps the crossing readable.
        on_letter = coverage(letter)
        px.over(TILE_DEEP, 0.85 * coverage(ring - 2.0) * on_letter)
        colour = mix(orbit_colour(x), INK, 0.35 * on_letter)
        px.over(colour, ring_alpha + ring_glow * (1.0 - on_letter))

    star_d = math.hypot(x - STAR[0], y - STAR[1])
    px.over(CYAN, 0.45 * math.exp(-star_d / 6.0))
    px.over(INK, coverage(star_d - 2.6))
    for angle in (0.0, math.pi / 2):
        arm = abs((x - STAR[0]) * math.sin(angle) - (y - STAR[1]) * math.cos(angle))
        px.over(INK, 0.9 * coverage(arm - 0.5) * math.exp(-star_d / 7.0))

    # A hairline of light along the tile's edge.
    px.over(INK, 0.10 * coverage(abs(tile + 1.0) - 0.6))
    return px.rgb + (px.alpha * inside,)


def to_bytes(rgba):
    return bytes(max(0, min(255, round(v * 255.0))) for v in rgba)


def render():
    """The icon as rows of 8-bit RGBA pixels."""
    return [[to_bytes(shade(x + 0.5, y + 0.5)) for x in range(SIZE)] for y in range(SIZE)]


def write_png(path, rows):
    raw = b"".join(b"\x00" + b"".join(row) for row in rows)
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def downscale(rows, factor):
    """Box filter over the 8-bit pixels in premultiplied space, so transparent pixels do not
    darken the edges; the window icon is thus made from exactly the pixels of icon.png."""
    out = []
    n = factor * factor
    for oy in range(len(rows) // factor):
        line = []
        for ox in range(len(rows[0]) // factor):
            acc = [0.0, 0.0, 0.0, 0.0]
            for y in range(oy * factor, oy * factor + factor):
                for x in range(ox * factor, ox * factor + factor):
                    r, g, b, a = rows[y][x]
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            rgb = [c / acc[3] if acc[3] > 0 else 0 for c in acc[:3]]
            line.append(bytes(min(255, round(v)) for v in (rgb[0], rgb[1], rgb[2], acc[3] / n)))
        out.append(line)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    rows = render()
    write_png(os.path.join(folder, "icon.png"), rows)
    small = downscale(rows, SIZE // 64)
    with open(os.path.join(folder, "icon-64.rgba"), "wb") as f:
        f.write(b"".join(b"".join(row) for row in small))


if __name__ == "__main__":
    main()
