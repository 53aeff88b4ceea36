#pragma once

// The text of an INI settings file in the form of Qt's settings object (QSettings::IniFormat): a
// section a group, values escaped and quoted by the same rules and types other than text in the
// same "@Type(...)" forms. The program reads the file here (ReadIniText) and writes it here, so
// the settings file can be put together in memory and written as every other file is; a text
// made or changed here reads back through QSettings, reading it whole, as the values it was given
// too.

#include <QByteArray>
#include <QHash>
#include <QVariantMap>

#include <optional>

namespace platform {

// A whole new text holding Values, byte for byte as QSettings writes it: sections and keys in
// order of their names, a blank line between sections. Keys are QSettings keys ("Section/Key"; a
// key without a section goes to [General]).
QByteArray IniText(const QVariantMap& values);

// What a settings file's text holds, as the program reads it. The whole text is read in one pass
// by the same reading that EditedIniText (below) finds its lines with, so a value saved is the
// value read. Lines, sections, keys and escapes are QSettings', and so are the "@Type(...)"
// forms, so a file QSettings wrote reads the same; but a text is taken as written: a ',' outside
// quotes is no list and stays with the blanks around it, and a '\' before a character that has
// no escape of that name stays.
struct IniContent {
    // By key ("Section/Key"; a key before any heading or under [General] has no section); the
    // last line of a key counts. A text is a QString; "@Invalid()" gives an invalid QVariant.
    QHash<QString, QVariant> values;
    // A value whose quotation mark is never closed: it ends at the end of its line, and the
    // reading ends there (QSettings would take the rest of the text into it).
    struct Open {
        QString section;  // the last heading before it as the text spells it, empty before any
        QString name;     // the key as the text spells it; the line itself when it has no '='
        bool isKey;
        bool linesAfter;  // whether lines follow it (which are not read)
    };
    std::optional<Open> open;

    // The value of a key as QSettings looks it up ('/' doubled, first or last taken as one or none).
    const QVariant* find(const QString& key) const;
};
IniContent ReadIniText(QByteArrayView text);

// Text saved as UTF-16 with its byte-order mark (either byte order), as UTF-8 text with the UTF-8
// mark; nothing for any other text.
std::optional<QByteArray> Utf8FromUtf16(QByteArrayView bytes);

// Text with Values set, every other byte kept: a byte-order mark, the line ends, comments of
// either kind (';' and '#'), lines that are no setting, blank lines and the order of the keys stay
// as they are. A key the text holds (under any spelling the reader takes for it, every time it
// appears) gets the new value in place of the old one, the blanks around it kept; a new key goes
// after the last line of the last block of its section, a new section (in order of their names)
// at the end after a blank line, each line ended as the text's own lines are (and after a line
// end of its own where the text's last line has none, or one a '\' at its end takes along).
// Empty when the text holds a value left open (IniContent::open), whose quote would take in what
// is added after it, or when the result would not read back (ReadIniText) as Values over what
// Text held.
std::optional<QByteArray> EditedIniText(const QByteArray& text, const QVariantMap& values);

}  // namespace platform
