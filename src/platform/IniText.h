#pragma once

// The text of an INI settings file, byte for byte as Qt's settings object (QSettings::IniFormat)
// writes it: a section a group, sections and keys in order of their names, values escaped and
// quoted by the same rules and types other than text in the same "@Type(...)" forms. A file
// written from here reads back through QSettings as the values it was made from, so the settings
// file can be put together in memory and written as every other file is.

#include <QByteArray>
#include <QVariantMap>

namespace platform {

// Keys are QSettings keys ("Section/Key"; a key without a section goes to [General]).
QByteArray IniText(const QVariantMap& values);

// The first line of an INI text that the settings reader passes over as no setting (a line of
// text without "=", a section heading without its "]"), trimmed; empty when every line is a
// setting, a section heading, a comment (";") or blank. A file written anew from what the reader
// read would lose such a line.
QString StrayIniLine(const QByteArray& text);

}  // namespace platform
