#pragma once

// A small writer of rich text (RTF 1.x) for coloured text: one font, a colour table built from
// the colours met, paragraphs, and every character beyond ASCII as \uN? (UTF-16 units, so
// characters outside the basic plane go as their surrogate pair). Readers from WordPad to word
// processors open it.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

class RtfWriter {
public:
    // The document's font and its size in points.
    RtfWriter(const QString& fontName, double pointSize);

    // Appends Text in Colour (red + 256 x green + 65536 x blue; none for the reader's default
    // colour). Line ends ("\r\n", "\n" or "\r") end paragraphs.
    void Add(QStringView text, std::optional<std::uint32_t> colour = std::nullopt);
    // Ends the current paragraph.
    void EndParagraph();

    // The whole document.
    QByteArray Finish() const;

private:
    void setColour(std::optional<std::uint32_t> colour);

    QString fontName_;
    int halfPoints_;
    QByteArray body_;
    QHash<std::uint32_t, int> colourIndex_;  // colour -> its entry in the table, from 1
    QByteArray colourTable_;
    int currentColour_ = 0;  // 0 is the reader's default colour
    bool pendingCr_ = false;
};

// Escapes Text for the body of an RTF document (\\, \{, \}, \tab, \uN?).
QByteArray RtfEscape(QStringView text);
