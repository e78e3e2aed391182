#!/usr/bin/env python3
"""Builds src/gui/widgets/filter_presets.cpp (gFilterPresets) from recipe.txt.

Run from the repository root: tools/filter_presets/make_filter_presets.py
"""
import math
import os
import re
import sys

BANDS = 128
ROWS = 16


def raised_cosine(c, w, i):
    d = abs(i - c)
    return 0.5 + 0.5 * math.cos(math.pi * d / (w + 1)) if d <= w else 0.0


def highlow():
    start = [127, 126, 123, 119, 116, 113]
    row = [0.0] * BANDS
    for k in range(BANDS // 2):
        v = start[k] if k < len(start) else start[-1] - 2 * (k - len(start) + 1)
        row[2 * k + 1] = max(0, v)
    return row


def build(steps, where):
    row = [0.0] * BANDS
    for step in steps:
        words = step.split()
        if not words:
            continue
        op, a = words[0], [float(x) for x in words[1:]]
        if op == "set":
            row = [a[0] + (a[1] - a[0]) * i / (BANDS - 1) for i in range(BANDS)]
        elif op == "fall":
            lo = max(a[1], 0.5)
            row = [max(row[i], a[0] * (lo / a[0]) ** (i / (BANDS - 1)) if a[1] > 0 or i < BANDS - 1 else 0.0)
                   for i in range(BANDS)]
            if a[1] == 0:
                row[-1] = 0.0
        elif op == "peak":
            row = [max(row[i], a[2] * raised_cosine(a[0], a[1], i)) for i in range(BANDS)]
        elif op == "comb":
            row = [max(row[i], a[1]) if i % int(a[0]) == 0 else row[i] for i in range(BANDS)]
        elif op == "octaves":
            for c in (1, 2, 4, 8, 16, 32, 64):
                row = [max(row[i], a[0] * raised_cosine(c, a[1], i)) for i in range(BANDS)]
        elif op == "oddonly":
            row = [0.0 if i % 2 == 0 else row[i] for i in range(BANDS)]
        elif op == "notch":
            row = [row[i] * (1.0 - raised_cosine(a[0], a[1], i)) for i in range(BANDS)]
        elif op == "scale":
            row = [row[i] * a[0] for i in range(BANDS)]
        elif op == "highlow":
            row = highlow()
        else:
            sys.exit(f"{where}: unknown step '{op}'")
    return [min(127, max(0, round(v))) for v in row]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = [[0] * BANDS for _ in range(ROWS)]
    names = [""] * ROWS
    with open(os.path.join(here, "recipe.txt")) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r'(\d+)\s+"([^"]+)":\s*(.*)$', line)
            if not m or not 1 <= int(m.group(1)) < ROWS:
                sys.exit(f"recipe.txt:{number}: expected: ROW \"Name\": steps")
            row = int(m.group(1))
            names[row] = m.group(2)
            rows[row] = build(m.group(3).split(";"), f"recipe.txt:{number}")
    out = ["// Made by tools/filter_presets/make_filter_presets.py from its recipe.txt: do not edit.",
           '#include "gui/widgets/ui_wave_editor.h"', "",
           "const float gFilterPresets[kFilterPresetRows][kFilterBands] = {"]
    for r in range(ROWS):
        out.append(f"    // {r} {names[r] or '(none)'}")
        out.append("    {")
        for k in range(0, BANDS, 16):
            out.append("        " + " ".join(f"{v}," for v in rows[r][k:k + 16]))
        out.append("    },")
    out.append("};")
    target = os.path.join(here, "..", "..", "src", "gui", "widgets", "filter_presets.cpp")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
