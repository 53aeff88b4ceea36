/*
 * Builds an RTF document in one pass. Text, pictures and control words are appended to body_ as
 * the calls come in, while the colours and fonts met collect in tables of their own. Finish then
 * puts the header and those tables in front of the body, since they are complete only at the end;
 * it changes nothing, so more can be added afterwards. The writer remembers the current colour,
 * font, size and style and emits their control words only on a change.
 */
#include "link/RtfWriter.h"

#include "link/Numeric.h"

namespace {

void appendEscaped(QByteArray& out, QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'\\': out += "\\\\"; return;
    case u'{': out += "\\{"; return;
    case u'}': out += "\\}"; return;
    // The blank ends the control word and is not shown; without it a following letter would be
    // read as part of the word.
    case u'\t': out += "\\tab "; return;
    case 0x2028: out += "\\line "; return;
    default: break;
    }
    if (u >= 0x20 && u < 0x7F) {
        out += static_cast<char>(u);
    } else if (u < 0x20 || u == 0x7F) {
        static const char digits[] = "0123456789abcdef";
        out += "\\'";
        out += digits[(u >> 4) & 0xF];
        out += digits[u & 0xF];
    } else {
        // \uN takes a signed 16-bit number; "?" is what readers without Unicode show.
        out += "\\u";
        out += QByteArray::number(static_cast<qint16>(u));
        out += '?';
    }
}

}  // namespace

QByteArray RtfEscape(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        appendEscaped(out, c);
    return out;
}

RtfWriter::RtfWriter(const QString& fontName, double pointSize)
    : fontName_(fontName), halfPoints_(static_cast<int>(Numeric::RoundEven(pointSize * 2)))
{
    // RTF sizes count half points (10.5 points is 21); nothing below 1 point is kept.
    if (halfPoints_ < 2)
        halfPoints_ = 2;
}

void RtfWriter::setColour(std::optional<std::uint32_t> colour)
{
    int index = 0;
    if (colour) {
        // Dropping the top byte keeps one colour from getting two entries.
        const std::uint32_t rgb = *colour & 0xFFFFFFu;
        auto it = colourIndex_.constFind(rgb);
        if (it == colourIndex_.constEnd()) {
            // Entry 0 is the default colour, so the first colour gets 1. The number must follow
            // the order in which colourTable_ grows, because readers find entries by position.
            index = static_cast<int>(colourIndex_.size()) + 1;
            colourIndex_.insert(rgb, index);
            // Red is the low byte: 0x0080FF becomes \red255\green128\blue0.
            colourTable_ += "\\red" + QByteArray::number(rgb & 0xFF) + "\\green" +
                            QByteArray::number((rgb >> 8) & 0xFF) + "\\blue" +
                            QByteArray::number((rgb >> 16) & 0xFF) + ';';
        } else {
            index = it.value();
        }
    }
    if (index != currentColour_) {
        body_ += "\\cf" + QByteArray::number(index) + ' ';
        currentColour_ = index;
    }
}

void RtfWriter::EndParagraph()
{
    body_ += "\\par\r\n";
}

// The colour is set only before the first character that is not a line end, so a text of bare line
// ends writes no colour word. pendingCr_ outlives the call: "a\r" followed by "\nb" in the next
// call still ends just one paragraph.
void RtfWriter::Add(QStringView text, std::optional<std::uint32_t> colour)
{
    if (text.isEmpty())
        return;
    bool coloured = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            // "\r\n" is one line end: its "\r" already ended the paragraph.
            if (!pendingCr_)
                EndParagraph();
            pendingCr_ = false;
            continue;
        }
        pendingCr_ = false;
        if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator) {
            EndParagraph();
            pendingCr_ = c == QLatin1Char('\r');
            continue;
        }
        if (!coloured) {
            setColour(colour);
            coloured = true;
        }
        appendEscaped(body_, c);
    }
}

void RtfWriter::SetFont(const QString& fontName, double pointSize)
{
    int index = 0;
    if (!fontName.isEmpty() && fontName != fontName_) {
        // indexOf gives -1 for a font not met yet, so 0 here means it must be added; the font at
        // list position i is number i + 1, as Finish writes it.
        index = static_cast<int>(extraFonts_.indexOf(fontName)) + 1;
        if (index == 0) {
            extraFonts_.append(fontName);
            index = static_cast<int>(extraFonts_.size());
        }
    }
    // A size that rounds to less than 1 point, such as 0, selects the document's size.
    int halfPoints = static_cast<int>(Numeric::RoundEven(pointSize * 2));
    if (halfPoints < 2)
        halfPoints = halfPoints_;
    if (index != currentFont_) {
        body_ += "\\f" + QByteArray::number(index) + ' ';
        currentFont_ = index;
    }
    if (halfPoints != (currentHalfPoints_ ? currentHalfPoints_ : halfPoints_)) {
        body_ += "\\fs" + QByteArray::number(halfPoints) + ' ';
    }
    currentHalfPoints_ = halfPoints;
}

void RtfWriter::SetStyle(bool bold, bool italic, bool underline)
{
    if (bold != bold_)
        body_ += bold ? "\\b " : "\\b0 ";
    if (italic != italic_)
        body_ += italic ? "\\i " : "\\i0 ";
    if (underline != underline_)
        body_ += underline ? "\\ul " : "\\ulnone ";
    bold_ = bold;
    italic_ = italic;
    underline_ = underline;
}

void RtfWriter::SetTabStops(const std::vector<int>& twips)
{
    // \pard resets paragraph formatting only, so the remembered font, colour and style still hold
    // for the text that follows.
    body_ += "\\pard";
    for (const int stop : twips)
        body_ += "\\tx" + QByteArray::number(stop);
    body_ += ' ';
}

void RtfWriter::AddPicture(const QByteArray& png, int widthPx, int heightPx, int widthTwips, int heightTwips)
{
    body_ += "{\\pict\\pngblip\\picw" + QByteArray::number(widthPx) + "\\pich" + QByteArray::number(heightPx) +
             "\\picwgoal" + QByteArray::number(widthTwips) + "\\pichgoal" + QByteArray::number(heightTwips) + "\r\n";
    const QByteArray hex = png.toHex();
    // Breaks the hex into lines of 128 digits, 64 bytes of the picture each; readers skip line
    // ends inside the data.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        body_ += hex.mid(i, 128);
        body_ += "\r\n";
    }
    body_ += '}';
}

QByteArray RtfWriter::Finish() const
{
    QByteArray out;
    out.reserve(body_.size() + colourTable_.size() + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    out += "{\\fonttbl{\\f0\\fswiss\\fcharset0 " + RtfEscape(fontName_) + ";}";
    for (qsizetype i = 0; i < extraFonts_.size(); ++i)
        out += "{\\f" + QByteArray::number(i + 1) + "\\fnil\\fcharset0 " + RtfEscape(extraFonts_.at(i)) + ";}";
    out += "}\r\n";
    // The empty entry before the first ";" is colour 0, the reader's default.
    out += "{\\colortbl ;" + colourTable_ + "}\r\n";
    // Sets the state the writer assumes at its start: font 0 at the document's size.
    out += "\\viewkind4\\pard\\f0\\fs" + QByteArray::number(halfPoints_) + ' ';
    out += body_;
    out += "}\r\n";
    return out;
}
