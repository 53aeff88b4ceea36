#pragma once

// A settings file in each encoding an editor saves it in, cut short at a byte of its last lines as
// a crash or a power cut leaves it, and what a reading of it keeps: of a file whose end cuts a
// character in two, its whole lines; of one cut between two characters, everything before the cut
// (a last line without its end is whole: editors save files so).

#include "FileBytes.h"

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <iterator>
#include <optional>

namespace platformtest {

// The last two lines hold characters of two, three and four bytes in UTF-8, and one of two units in
// UTF-16; the first line makes the file UTF-8 before them.
inline QString cutFileText()
{
    return QString::fromUtf8("; Einstellungen f\xc3\xbcr das Labor\r\n[COM]\r\nDevice3=/dev/simport3\r\n[Defaults]\r\n"
                             "CompanyName=M\xc3\xbcller \xe2\x82\xac\xf0\x9f\x98\x80 \xe9\x99\x88\r\n"
                             "DefaultPath=/srv/Me\xc3\x9f" "daten\r\n");
}

struct CutEncoding {
    const char* name;
    QByteArray mark;
    bool utf16;
    bool bigEndian;
};

inline const CutEncoding kCutEncodings[] = {
    {"UTF-8", {}, false, false},
    {"UTF-8 with its mark", "\xEF\xBB\xBF", false, false},
    {"UTF-16, little-endian, with its mark", "\xFF\xFE", true, false},
    {"UTF-16, big-endian, with its mark", "\xFE\xFF", true, true},
    {"UTF-16, little-endian", {}, true, false},
    {"UTF-16, big-endian", {}, true, true},
};

struct CutFile {
    QByteArray bytes;
    bool inCharacter = false;  // the cut falls inside a character
    QString read;              // the text a reading keeps
};

// The file in one encoding, and where each of its characters starts.
class CutSettingsFile {
public:
    explicit CutSettingsFile(const CutEncoding& encoding) : encoding_(encoding)
    {
        const QString text = cutFileText();
        whole_ = encoded(text);
        starts_.insert(whole_.size(), text);
        for (qsizetype i = 0; i < text.size(); i += text.at(i).isHighSurrogate() ? 2 : 1)
            starts_.insert(encoded(text.left(i)).size(), text.left(i));
    }

    qsizetype size() const { return whole_.size(); }
    // Where the character at Index of the text starts.
    qsizetype offsetOf(qsizetype index) const { return encoded(cutFileText().left(index)).size(); }
    // Where the last two lines start.
    qsizetype lastLines() const { return offsetOf(cutFileText().indexOf(QLatin1String("CompanyName"))); }
    // The offsets inside the characters past the 7-bit range of the last two lines.
    QList<qsizetype> insideWideCharacters() const
    {
        QList<qsizetype> out;
        for (auto it = starts_.lowerBound(lastLines()); std::next(it) != starts_.end(); ++it) {
            const QChar character = std::next(it).value().at(it.value().size());
            for (qsizetype at = it.key() + 1; character.unicode() >= 0x80 && at < std::next(it).key(); ++at)
                out << at;
        }
        return out;
    }

    CutFile cutAt(qsizetype offset) const
    {
        CutFile cut{whole_.left(offset), !starts_.contains(offset), std::prev(starts_.upperBound(offset)).value()};
        if (cut.inCharacter) {
            qsizetype end = cut.read.size();
            while (end > 0 && cut.read.at(end - 1) != QLatin1Char('\n') && cut.read.at(end - 1) != QLatin1Char('\r'))
                --end;
            cut.read.truncate(end);
        }
        return cut;
    }

private:
    QByteArray encoded(const QString& text) const
    {
        return encoding_.mark +
               (encoding_.utf16 ? testsupport::utf16(text, encoding_.bigEndian, false) : text.toUtf8());
    }

    CutEncoding encoding_;
    QByteArray whole_;
    QMap<qsizetype, QString> starts_;  // by offset, the text before it
};

// The value of Key in Text as the settings reader reads it, as far as its line goes and without
// the blanks after it; none where no line holds the key and '='.
inline std::optional<QString> valueIn(const QString& text, const QString& key)
{
    const qsizetype at = text.indexOf(QLatin1Char('\n') + key + QLatin1Char('='));
    if (at < 0)
        return std::nullopt;
    return text.mid(at + key.size() + 2).split(QRegularExpression(QStringLiteral("[\r\n]"))).first().trimmed();
}

}  // namespace platformtest
