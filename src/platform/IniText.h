#pragma once

// The text of an INI settings file as Qt's settings object (QSettings::IniFormat) reads and writes
// it: a section a group, values escaped and quoted by the same rules and types other than text in
// the same "@Type(...)" forms. A text made or changed here reads back through QSettings as the
// values it was given, so the settings file can be put together in memory and written as every
// other file is.

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace platform {

// A whole new text holding Values, byte for byte as QSettings writes it: sections and keys in
// order of their names, a blank line between sections. Keys are QSettings keys ("Section/Key"; a
// key without a section goes to [General]).
QByteArray IniText(const QVariantMap& values);

// Text with Values set, every other byte kept: a byte-order mark, the line ends, comments of
// either kind (';' and '#'), lines that are no setting, blank lines and the order of the keys stay
// as they are. A key the text holds (under any spelling the reader takes for it, every time it
// appears) gets the new value in place of the old one, the blanks around it kept; a new key goes
// after the last line of the last block of its section, a new section (in order of their names)
// at the end after a blank line, each line ended as the text's own lines are. Empty when the
// result would not read back as Values over what Text held: a text whose last value is left open
// (a quote never closed, a '\' at its very end) runs on into whatever is added after it.
std::optional<QByteArray> EditedIniText(const QByteArray& text, const QVariantMap& values);

}  // namespace platform
