#!/usr/bin/env python3
"""Prints the table of src/core/files/WholeCharacters.cpp: the code points that belong to the
character before them, as runs of code points. These are the marks (general category M: accents
and vowel signs, variation selectors among them), the zero-width joiner and non-joiner, the emoji
skin tones, the tag characters of the flags of regions, and the two halfwidth kana voicing marks.
Uses the Unicode tables of the Python that runs it."""

import unicodedata

EXTRA = [(0x200C, 0x200D), (0x1F3FB, 0x1F3FF), (0xE0020, 0xE007F), (0xFF9E, 0xFF9F)]


def joins(c):
    return unicodedata.category(chr(c)).startswith("M") or any(first <= c <= last for first, last in EXTRA)


def main():
    runs = []
    for c in range(0x110000):
        if joins(c):
            if runs and runs[-1][1] == c - 1:
                runs[-1][1] = c
            else:
                runs.append([c, c])

    print(f"    // Made by scripts/make-mark-tables.py from Unicode {unicodedata.unidata_version}.")
    print("    const MarkRange markRanges[] = {")
    for first, last in runs:
        print(f"        {{ 0x{first:05x}, 0x{last:05x} }},")
    print("    };")


if __name__ == "__main__":
    main()
