#!/usr/bin/env python3
"""Replaces the include of "link/Utils.h" by the topic headers each file uses.

Run from the checkout's top folder. For every C++ file under src, tests, tools, bench and fuzz it
finds the names of the former link/Utils.h that the file uses (as Utils::Name, or bare inside a
"namespace Utils {" block), removes any #include "link/Utils.h" and adds the include of each
topic header it needs and lacks, in sorted place within the block of quoted includes. Running it
again changes nothing.
"""
import pathlib
import re
import sys

TOPICS = {
    "link/UtilsLog.h": ["LogTimeStamp", "LogToWindow", "LogErrorLine", "CloseErrorLog",
                        "ErrorLogPath", "ErrorLogFailureText", "ErrorLogOpen", "DiscardErrorLog"],
    "link/UtilsGuard.h": ["BeginCommand", "EndCommand"],
    "link/UtilsFormats.h": ["EncodeSensorFloat", "DecodeSensorFloat", "FormatDateTime",
                            "FormatDateTimeShort", "FormatDateTimeFraction", "NowText"],
    "link/UtilsHelpers.h": ["FileNameOf", "Hex2", "WrapTick", "ToSigned16", "ReadFileWords",
                            "ChannelLabel", "LeadingNumber", "IsNumericText", "ValidateNumeric"],
    "link/PasswordHash.h": ["kPasswordIterations", "PasswordHash", "VerifyPassword"],
    "link/UtilsPositions.h": ["FormPosition", "ReadFormPosition", "WriteFormPosition",
                              "TwipsToPixels", "PixelsToTwips", "kMinVisiblePixels",
                              "PlaceOnScreens"],
}
UMBRELLA = '#include "link/Utils.h"'
INCLUDE = re.compile(r'^#include "([^"]+)"')


def strip_comments_and_strings(text):
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: " " if m.group(0)[0] in "/" else '""', text)


def needed_headers(path, text):
    code = strip_comments_and_strings(text)
    code = re.sub(r'^\s*#include[^\n]*', "", code, flags=re.M)
    inside_utils = re.search(r'\bnamespace\s+Utils\s*\{', code) is not None
    wanted = set()
    for header, names in TOPICS.items():
        if header == f"link/{path.stem}.h" and path.suffix == ".h":
            continue  # the topic header itself
        for name in names:
            qualified = re.search(r'(?<![A-Za-z0-9_])Utils::' + name + r'\b', code)
            bare = inside_utils and re.search(r'(?<![A-Za-z0-9_:.>])' + name + r'\b', code)
            if qualified or bare:
                wanted.add(header)
                break
    return wanted


def insert_include(lines, header):
    new = f'#include "{header}"'
    quoted = [i for i, line in enumerate(lines) if INCLUDE.match(line)]
    if not quoted:
        pragma = next((i for i, l in enumerate(lines) if l.startswith("#pragma once")), -1)
        lines[pragma + 1:pragma + 1] = ["", new] if pragma >= 0 else [new, ""]
        return
    # The block: the run of quoted includes (no blank line) holding the most link/ includes, else
    # the last block.
    blocks, start = [], quoted[0]
    for a, b in zip(quoted, quoted[1:] + [None]):
        if b != a + 1:
            blocks.append((start, a))
            start = b
    def score(block):
        return sum(INCLUDE.match(lines[i]).group(1).startswith(("link/", "platform/", "sensor/"))
                   for i in range(block[0], block[1] + 1))
    # Never the file's own header (first include of a .cpp standing alone).
    candidates = [b for b in blocks if not (b[0] == b[1] == quoted[0] and len(blocks) > 1)]
    block = max(candidates, key=score) if any(score(b) for b in candidates) else candidates[-1]
    for i in range(block[0], block[1] + 1):
        if INCLUDE.match(lines[i]).group(1) > header:
            lines.insert(i, new)
            return
    lines.insert(block[1] + 1, new)


def rewrite(path):
    text = path.read_text()
    wanted = needed_headers(path, text)
    lines = text.split("\n")
    had = [i for i, line in enumerate(lines) if line.strip() == UMBRELLA]
    present = {INCLUDE.match(l).group(1) for l in lines if INCLUDE.match(l)}
    missing = sorted(wanted - present)
    if not had and not missing:
        return False
    if had:
        first = had[0]
        for i in reversed(had):
            del lines[i]
        # In place of the umbrella when it stood alone (a .cpp's own-header slot) or in its block.
        alone = (first == 0 or not INCLUDE.match(lines[first - 1])) and \
                (first >= len(lines) or not INCLUDE.match(lines[first]))
        if alone and missing:
            lines.insert(first, f'#include "{missing.pop(0)}"')
        elif alone and first < len(lines) and lines[first] == "" and (first == 0 or lines[first - 1] == ""):
            del lines[first]
    for header in missing:
        insert_include(lines, header)
    path.write_text("\n".join(lines))
    return True


def main():
    roots = [pathlib.Path(p) for p in ("src", "tests", "tools", "bench", "fuzz")]
    changed = []
    for root in roots:
        for path in sorted(root.rglob("*")):
            if path.as_posix() == "src/link/Utils.h":
                continue  # the umbrella itself, removed by hand
            if path.suffix in (".cpp", ".h") and path.is_file() and rewrite(path):
                changed.append(str(path))
    print("\n".join(changed))
    print(f"{len(changed)} files", file=sys.stderr)


if __name__ == "__main__":
    main()
