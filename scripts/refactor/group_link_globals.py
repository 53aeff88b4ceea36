#!/usr/bin/env python3
"""Rewrites the uses of the link's shared variables to reach them through their groups.

Run from the checkout's top folder. In every C++ file under src, tests, tools, bench and fuzz
(except link/Globals.h and link/Globals.cpp, which declare and reset the groups) each use of a
variable below, in code (not in comments or string literals), becomes Group.Name: giRetries
becomes gComm.giRetries. A name already reached through a member access (after ".", "->" or
"::") is left alone, so running it again changes nothing.
"""
import pathlib
import re
import sys

GROUPS = {
    "gComm": ["giRetries", "giTimeout", "giMinAddress", "giMaxAddress", "giMaxPacket",
              "gbWakeEnable", "gbRFWakeEnable", "gbRepeater", "gbCellNet", "gbMappedScan"],
    "gMode": ["gbFactoryMode", "gbTestMode"],
    "gAccess": ["gbConnected", "gbAdvancedUnlocked"],
    "gBusy": ["gbCommandBusy", "gsBusyCommand", "gbModbusOpActive", "gsModbusOpName",
              "gbReadingsDeferred"],
    "gAddress": ["glSensorCodes", "gtModbusStats", "glRadioReach"],
    "gQuery": ["glLastReplyMs", "giQueryTries", "glLastQueryTime", "gbQueriedYet"],
    "gRadioState": ["gbRadioWakeOnFailure", "gbHasSwitches", "gbSwitchControllerSelected"],
    "gLogging": ["gbLogToWindow", "gbLogErrors"],
    "gPrefs": ["gsDefaultPath", "gsCompanyName", "gsPasswordHash"],
    "gTicks": ["glTicks", "glRadioAwakeCountdown", "glRadioTimeout"],
}
GROUP_OF = {name: group for group, names in GROUPS.items() for name in names}
SKIP = {"src/link/Globals.h", "src/link/Globals.cpp"}

TOKEN = re.compile(
    r'//[^\n]*'                               # line comment
    r'|/\*.*?\*/'                             # block comment
    r'|R"(?P<d>[^(\s"]*)\(.*?\)(?P=d)"'       # raw string literal
    r'|"(?:\\.|[^"\\\n])*"'                   # string literal
    r"|'(?:\\.|[^'\\\n])*'"                   # character literal
    r'|(?P<pre>\.|->|::)?\s*(?P<id>[A-Za-z_][A-Za-z0-9_]*)',
    re.S)


def rewrite_text(text):
    def replace(m):
        name = m.group("id")
        if name is None or name not in GROUP_OF or m.group("pre"):
            return m.group(0)
        return m.group(0)[: m.start("id") - m.start()] + GROUP_OF[name] + "." + name
    return TOKEN.sub(replace, text)


def main():
    changed = []
    for root in ("src", "tests", "tools", "bench", "fuzz"):
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file() or path.as_posix() in SKIP:
                continue
            text = path.read_text()
            new = rewrite_text(text)
            if new != text:
                path.write_text(new)
                changed.append(path.as_posix())
    print("\n".join(changed))
    print(f"{len(changed)} files", file=sys.stderr)


if __name__ == "__main__":
    main()
