#pragma once

// Texts shown as they stand. Names, descriptions, units, file names and values come from
// instruments, files, the settings and the user; Qt takes any text whose first line looks like
// markup ("<b>Site</b>") for rich text, in labels, message boxes and tooltips, and a window title's
// "[*]" for the place of its modified mark. A label that shows such a text is set to
// Qt::PlainText; a tooltip and a window title, which have no text format of their own, go through
// LiteralTip and LiteralTitle.

#include <QString>

namespace widgets {

// Text as a tooltip shows it character for character: unchanged when Qt would show it as plain
// text anyway, else as rich text that draws those characters (spaces and line breaks kept).
QString LiteralTip(const QString& text);

// Text for a window title that shows it character for character: "[*]" doubled, which a title
// shows as "[*]".
QString LiteralTitle(const QString& text);

// What the frame of a window not marked modified shows of its title: in each run of "[*]" an odd
// one is dropped and every pair shows as one.
QString ShownTitle(const QString& title);

}  // namespace widgets
