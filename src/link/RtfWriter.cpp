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
    if (halfPoints_ < 2)
        halfPoints_ = 2;
}

void RtfWriter::setColour(std::optional<std::uint32_t> colour)
{
    int index = 0;
    if (colour) {
        const std::uint32_t rgb = *colour & 0xFFFFFFu;
        auto it = colourIndex_.constFind(rgb);
        if (it == colourIndex_.constEnd()) {
            index = static_cast<int>(colourIndex_.size()) + 1;
            colourIndex_.insert(rgb, index);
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

QByteArray RtfWriter::Finish() const
{
    QByteArray out;
    out.reserve(body_.size() + colourTable_.size() + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    out += "{\\fonttbl{\\f0\\fswiss\\fcharset0 " + RtfEscape(fontName_) + ";}}\r\n";
    out += "{\\colortbl ;" + colourTable_ + "}\r\n";
    out += "\\viewkind4\\pard\\f0\\fs" + QByteArray::number(halfPoints_) + ' ';
    out += body_;
    out += "}\r\n";
    return out;
}
