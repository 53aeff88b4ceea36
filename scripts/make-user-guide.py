#!/usr/bin/env python3
"""Writes data/QuorvexUG.pdf, the short user guide that the Help menu's Manual opens.

The guide is plain text set in the PDF base font Helvetica (no embedded fonts), so the file
stays small. Run it again after editing the text below; the output is deterministic.
"""
import os
import textwrap

TITLE = "Quorvex - User Guide"

SECTIONS = [
    ("What Quorvex does",
     "Quorvex services field instruments - water-level, pressure, conductivity and pH sensors, "
     "data loggers and radio boxes - over a serial line. It finds the instruments on the bus, "
     "shows their state and live readings, configures them, runs logging sessions on them and "
     "brings the logged data home as data files."),
    ("Connecting",
     "Choose the serial port or a dial-out connection in the list on the toolbar. Options, "
     "Communication sets the time-out, the retries and the address range of a scan; Options, "
     "Baud Rate sets the port speed. Choosing <more ports> opens the communication options."),
    ("Finding instruments",
     "View, Rescan Sensors (F5) opens the Sensor window and scans the configured address range. "
     "Each instrument found appears in the tree with its stored sessions. Select an instrument to "
     "see its status; Rescan Selected Sensor (F8) reads it again."),
    ("Sessions",
     "The Session menu starts a new logging session, examines the profile of a stored session, "
     "uploads a session into a data file (.tvd), and pauses, resumes or terminates the running "
     "session. Erase All Sessions clears the instrument's memory after a confirmation. The batch "
     "operations start, upload or erase sessions on many instruments at once."),
    ("Data files",
     "File, Open shows a data file (.tvd) or a barometrically compensated file (.tvb) in the File "
     "Display window; a file can also be dropped on the main window. From there it can be "
     "printed, exported to CSV or Excel, and plotted in the Graphing window (F7). The Barometric "
     "Compensation Utility writes compensated files."),
    ("Configuring instruments",
     "The Configure menu sets the instrument's clock, name, address, rates, ranges and "
     "calibration. The commands offered depend on the model and firmware of the selected "
     "instrument. The advanced commands ask for a password; the lock stays open until the "
     "program ends or a password dialog is cancelled. Options, Change Password sets a new one."),
    ("Options",
     "Display Units chooses the units in which values are shown. The company name is printed on "
     "data pages; the default data folder is where files are offered and the error log is kept. "
     "The FontSize menu sets the text size of the active window."),
    ("Getting help",
     "Help, About shows the program's version. For questions, visit the web page named there."),
]

PAGE_W, PAGE_H = 612, 792  # US Letter, points
MARGIN = 72
BODY_SIZE, HEAD_SIZE, TITLE_SIZE = 11, 13, 18
LEADING = 15
WRAP = 88


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def layout():
    """Lines of (font, size, text) per page."""
    pages, page = [], []
    y = PAGE_H - MARGIN

    def put(font, size, text, gap):
        nonlocal y, page
        if y - gap < MARGIN:
            pages.append(page)
            page, y = [], PAGE_H - MARGIN
        y -= gap
        page.append((font, size, y, text))

    put("F2", TITLE_SIZE, TITLE, TITLE_SIZE)
    for head, body in SECTIONS:
        put("F2", HEAD_SIZE, head, LEADING * 2)
        for line in textwrap.wrap(body, WRAP):
            put("F1", BODY_SIZE, line, LEADING)
    pages.append(page)
    return pages


def build():
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages_obj = add(None)
    regular = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for lines in layout():
        ops = []
        for font, size, y, text in lines:
            ops.append("BT /%s %d Tf %d %d Td (%s) Tj ET" % (font, size, MARGIN, y, escape(text)))
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                         "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>"
                         % (pages_obj, PAGE_W, PAGE_H, content, regular, bold)).encode()))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages_obj
    objects[pages_obj - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                              % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    info = add(b"<< /Title (Quorvex - User Guide) /Producer (make-user-guide.py) >>")

    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)
    return bytes(out)


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "QuorvexUG.pdf")
    with open(target, "wb") as f:
        f.write(build())
