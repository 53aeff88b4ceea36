/*
 * Reads an RTF text in a single pass and gathers what tests compare: coloured text runs,
 * underlined text, font name, colour table, pictures, tab stops and font size. Control words
 * change the reading state, and every character they or the plain text yield goes through one
 * function, put, which files it by the current destination. Braces save and restore that
 * destination.
 */
#include "RtfRead.h"

#include <QChar>

#include <cctype>

namespace testsupport {

QString RtfDocument::text() const
{
    QString out;
    for (const auto& r : runs)
        out += r.text;
    return out;
}

namespace {

enum class Destination { Text, FontTable, ColourTable, Picture, Skip };

// Pushed at an opening brace and restored at the closing one, so a destination lasts no longer
// than the group that chose it.
struct State {
    Destination destination = Destination::Text;
};

}  // namespace

RtfDocument ReadRtf(const QByteArray& rtf)
{
    RtfDocument doc;
    if (!rtf.startsWith("{\\rtf1"))
        return doc;
    std::vector<State> stack;
    State state;
    std::optional<std::uint32_t> colour;
    int red = 0, green = 0, blue = 0;
    bool colourSeen = false;
    bool firstColourEntry = true;
    int skipFallback = 0;
    int depth = 0;
    bool underline = false;
    QByteArray pictureHex;

    auto put = [&](QChar c) {
        if (skipFallback > 0) {
            --skipFallback;
            return;
        }
        switch (state.destination) {
        case Destination::Text:
            // A new run starts only when the colour changes, so neighbouring characters of one
            // colour share a run.
            if (doc.runs.empty() || doc.runs.back().colour != colour)
                doc.runs.push_back({QString(), colour});
            doc.runs.back().text += c;
            if (underline)
                doc.underlinedText += c;
            break;
        case Destination::Picture:
            // Picture data is hex digits; blanks between them are passed over.
            if (std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
                pictureHex += c.toLatin1();
            break;
        case Destination::FontTable:
            if (c == QLatin1Char(';'))
                state.destination = Destination::Skip;
            else
                doc.fontName += c;
            break;
        case Destination::ColourTable:
            if (c == QLatin1Char(';')) {
                // A table that opens with a bare semicolon has an empty automatic colour first,
                // which is not stored. Later entries are packed with red lowest: red 0, green 128,
                // blue 0 gives 0x8000.
                if (!firstColourEntry || colourSeen)
                    doc.colourTable.push_back(static_cast<std::uint32_t>(red | (green << 8) | (blue << 16)));
                firstColourEntry = false;
                colourSeen = false;
                red = green = blue = 0;
            }
            break;
        case Destination::Skip:
            break;
        }
    };

    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(state);
            ++depth;
            continue;
        }
        if (c == '}') {
            if (stack.empty())
                return doc;
            // The picture is complete only when the enclosing group is not part of it, so a group
            // nested inside the picture does not cut its data short.
            if (state.destination == Destination::Picture && stack.back().destination != Destination::Picture) {
                doc.pictures.push_back(QByteArray::fromHex(pictureHex));
                pictureHex.clear();
            }
            state = stack.back();
            stack.pop_back();
            --depth;
            continue;
        }
        // Raw line ends only wrap the source; a line break in the text comes from \par or \line.
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            put(QChar::fromLatin1(c));
            continue;
        }
        if (++i >= n)
            return doc;
        const char d = rtf[i];
        if (d == '\\' || d == '{' || d == '}') {
            put(QChar::fromLatin1(d));
            continue;
        }
        if (d == '\'') {
            if (i + 2 >= n)
                return doc;
            bool ok = false;
            const int byte = rtf.mid(i + 1, 2).toInt(&ok, 16);
            // Leaves i on the second hex digit, and the loop's own step moves past it. For \'e9
            // the byte 0xE9 becomes the character of that code.
            i += 2;
            if (ok)
                put(QChar(byte));
            continue;
        }
        // Of a control symbol such as \* only the symbol is dropped; what follows is read as
        // usual.
        if (!std::isalpha(static_cast<unsigned char>(d)))
            continue;
        qsizetype j = i;
        while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const QByteArray word = rtf.mid(i, j - i);
        qsizetype k = j;
        if (k < n && rtf[k] == '-')
            ++k;
        while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
            ++k;
        // A minus sign without digits is no number. For \fs24 the word is "fs" and the number 24.
        const bool hasNumber = k > j && !(k == j + 1 && rtf[j] == '-');
        const int number = hasNumber ? rtf.mid(j, k - j).toInt() : 0;
        i = k;
        // One blank after the word belongs to it and is swallowed. Otherwise i steps back, so that
        // the loop's increment lands on the next unread character, such as the backslash of \tab
        // in \par\tab.
        if (i < n && rtf[i] == ' ')
            ;  // the delimiter is part of the control word
        else
            --i;

        if (word == "fonttbl")
            state.destination = Destination::FontTable;
        else if (word == "colortbl")
            state.destination = Destination::ColourTable;
        else if (word == "pict")
            state.destination = Destination::Picture;
        else if (word == "tx")
            doc.tabStops.push_back(number);
        else if (word == "ul")
            underline = !hasNumber || number != 0;
        else if (word == "ulnone" || word == "plain")
            underline = false;
        else if (word == "red") {
            red = number;
            colourSeen = true;
        } else if (word == "green") {
            green = number;
            colourSeen = true;
        } else if (word == "blue") {
            blue = number;
            colourSeen = true;
        } else if (word == "cf") {
            // The automatic colour is not in the table, so \cf1 is index 0. Zero or a number
            // beyond the table means no colour, and so the table has to come before the text that
            // uses it.
            if (number <= 0 || number > static_cast<int>(doc.colourTable.size()))
                colour.reset();
            else
                colour = doc.colourTable[static_cast<std::size_t>(number - 1)];
        } else if (word == "fs") {
            doc.halfPoints = number;
        } else if (word == "par") {
            put(QLatin1Char('\n'));
        } else if (word == "tab") {
            put(QLatin1Char('\t'));
        } else if (word == "line") {
            put(QChar(0x2028));
        } else if (word == "u") {
            // The number is a signed 16-bit value: -4051 stands for 61485, or 0xF02D. The
            // character is put before skipFallback is set, or it would be dropped itself.
            put(QChar(static_cast<char16_t>(number < 0 ? number + 65536 : number)));
            skipFallback = 1;
        }
    }
    // Reached only when the input runs to its end; the early returns above never set valid. A
    // group left open makes depth positive and the document not valid.
    doc.valid = depth == 0;
    return doc;
}

}  // namespace testsupport
