#pragma once

// Texts as the instruments keep them: two characters a register word, padded with blanks.

#include <QString>

#include <algorithm>

namespace SensorTexts {

// Removes leading and trailing blanks, and only blanks: other characters are part of the text.
inline QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Removes trailing blanks only.
inline QString TrimTrailingBlanks(const QString& text)
{
    qsizetype last = text.size();
    while (last > 0 && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.left(last);
}

// A text as one line of a data file's text head: every control character (a CR or LF that would
// end the line early among them) becomes a blank.
inline QString BlankControls(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = QLatin1Char(' ');
    return out;
}

// What a window shows for a text it cannot read all of (an instrument area that was never
// written, such as the channel descriptions of a map whose initialisation was cut): its
// printable characters followed by kUnreadableMark, or the mark alone; a printable text as it
// is. Characters that cannot be printed would show as boxes of junk.
inline constexpr char kUnreadableMark[] = "(unreadable)";
inline QString Readable(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return text;
    QString printable;
    for (const QChar c : text)
        if (c.isPrint())
            printable += c;
    printable = TrimBlanks(printable);
    return printable.isEmpty() ? QLatin1String(kUnreadableMark) : printable + QLatin1Char(' ') + QLatin1String(kUnreadableMark);
}

// The refusal of a file that is not one of the program's data files (both data-file readers).
inline constexpr char kNotDataFile[] = "Selected File is not a Quorvex Data File";

}  // namespace SensorTexts
