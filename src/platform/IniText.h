#pragma once

// The text of an INI settings file in the form of Qt's settings object (QSettings::IniFormat): a
// section a group, values escaped and quoted by the same rules and types other than text in the
// same "@Type(...)" forms. The program reads the file here (ReadIniText) and writes it here, so
// the settings file can be put together in memory and written as every other file is. A text
// made here, or changed here where QSettings read it as the program does (see ContinuesLines),
// reads back through QSettings, reading it whole, as the values it was given too.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

// A whole new text holding Values, byte for byte as QSettings writes it: sections and keys in
// order of their names, a blank line between sections. Keys are QSettings keys ("Section/Key"; a
// key without a section goes to [General]).
QByteArray IniText(const QVariantMap& values);

// What a settings file's text holds, as the program reads it. The whole text is read in one pass
// by the same reading that a change (IniDocument::set) finds its lines with, so a value saved is
// the value read. Lines, sections, keys and escapes are QSettings', and so are the "@Type(...)"
// forms, so a file QSettings wrote reads the same; but a text is taken as written: a ',' outside
// quotes is no list and stays with the blanks around it, a '\' before a character that has no
// escape of that name stays, and every line is read on its own. A '\' at the end of a line is a
// character of the value (a folder "C:\Data\" written by hand), and a quotation mark that is
// not closed on its line is a character of its text (an inch mark: 5" Pipe & Valve Co); the next
// line is read as a line of its own either way.
struct IniContent {
    // By key ("Section/Key"; a key before any heading or under [General] has no section); the
    // last line of a key counts. A text is a QString; "@Invalid()" gives an invalid QVariant.
    QHash<QString, QVariant> values;

    // The value of a key as QSettings looks it up ('/' doubled, first or last taken as one or none).
    const QVariant* find(const QString& key) const;
};
IniContent ReadIniText(QByteArrayView text);

// Whether Text holds a line that a reader continuing lines (QSettings does) reads together with
// the lines after it: a line ending in a '\' that escapes nothing (the text's last line too), or
// one leaving a quotation mark open. The program reads each of them as a line of its own.
bool ContinuesLines(QByteArrayView text);

// How a settings file's bytes are taken for text. UTF-16 (either byte order) with its byte-order
// mark, or without it where it reads as a settings file in one byte order (its lines of keys,
// sections and comments, which are characters of the 7-bit range) and does so better than in the
// other order and than as 8-bit text, however many characters past U+00FF its values hold.
// Otherwise every run of bytes that is well-formed UTF-8 stays as it is, and only a byte that is
// no part of one is read as the 8-bit text that editors on Western desktops save ("ANSI",
// Windows-1252), so a hand's 8-bit line among the program's UTF-8 lines changes nothing on the
// others; a text that is all UTF-8 (with its mark or without) comes out byte for byte. What is no
// text is left out and told. A text whose end cuts a character in two (UTF-16: a byte left over,
// or a first unit of two without its second; UTF-8: a sequence short of its last bytes, after
// UTF-8 text) keeps its whole lines only, and no setting comes from the line cut; a last line that
// merely has no line end is whole, as editors save it. A text holding bytes of value zero (as a
// crash or a power cut leaves a file) keeps only its lines without one, and not the lines after such
// a line up to the next section heading: the line that cannot be read may have been their
// section's heading, and no other section's name is theirs.
enum class TextEncoding { Utf8, Utf16, Windows1252 };
enum class TextDamage { None, ZeroBytes, CutShort };
struct Utf8Text {
    QByteArray text;  // UTF-8; UTF-16 with its mark gets the UTF-8 mark
    TextEncoding from = TextEncoding::Utf8;  // Windows1252: some bytes were read as such
    QList<qsizetype> ansiLines;  // the numbers (from 1) of the lines holding bytes read as Windows-1252
    TextDamage damage = TextDamage::None;
    // The numbers of the lines left out for want of their section's heading (blank lines not named).
    QList<qsizetype> orphanLines;
    // What is left out lies after every line kept (a cut, or zero bytes, at the end only): the text
    // is the file's whole lines as they stand.
    bool damageAtEnd = true;
};
Utf8Text ToUtf8Text(const QByteArray& bytes);

// A settings text read once (ReadIniText), with where each of its lines lies, so that a change is
// written into it without reading it again.
class IniDocument {
public:
    explicit IniDocument(QByteArray text);
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    const QByteArray& text() const { return text_; }
    const IniContent& content() const { return content_; }

    // Sets Values in the text, every other byte kept: a byte-order mark, the line ends, comments of
    // either kind (';' and '#'), lines that are no setting, blank lines and the order of the keys
    // stay as they are. A key the text holds (under any spelling the reader takes for it, every
    // time it appears) gets the new value in place of the old one, the blanks around it kept; a
    // new key goes after the last line of the last block of its section, a new section (in order
    // of their names) at the end after a blank line, each line ended as the text's own lines are
    // (and after a line end of its own where the text's last line has none). Each line changed or
    // added is read again where it stands, and content() then holds the values read from the new
    // text. False, and the text unchanged, when a line changed or added would not read back as
    // its value (a key spelled by hand with a quotation mark of its own may take in the quotes
    // of a new value).
    bool set(const QVariantMap& values);

private:
    struct Lines;
    QByteArray text_;
    IniContent content_;
    std::unique_ptr<Lines> lines_;  // none once the text has changed: read again when needed
};

// The text with Values set (IniDocument::set), or nothing when the change would not read back.
std::optional<QByteArray> EditedIniText(const QByteArray& text, const QVariantMap& values);

}  // namespace platform
