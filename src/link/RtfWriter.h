#pragma once

// A small writer of rich text (RTF 1.x) for coloured text: one font, a colour table built from
// the colours met, paragraphs, and every character beyond ASCII as \uN? (UTF-16 units, so
// characters outside the basic plane go as their surrogate pair). Readers from WordPad to word
// processors open it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class RtfWriter {
public:
    // The document's font and its size in points.
    RtfWriter(const QString& fontName, double pointSize);

    // Appends Text in Colour (red + 256 x green + 65536 x blue; none for the reader's default
    // colour). Line ends ("\r\n", "\n" or "\r") end paragraphs.
    void Add(QStringView text, std::optional<std::uint32_t> colour = std::nullopt);
    // Ends the current paragraph.
    void EndParagraph();

    // Text that follows is set in this font and size (the document's font when FontName is
    // empty); fonts are added to the font table as they are met.
    void SetFont(const QString& fontName, double pointSize);
    // Bold, italic and underline of the text that follows.
    void SetStyle(bool bold, bool italic, bool underline);
    // Starts a new paragraph format whose tab stops stand at these positions (twips from the
    // left margin); an empty list goes back to the reader's default stops.
    void SetTabStops(const std::vector<int>& twips);
    // Embeds a PNG picture of WidthPx x HeightPx pixels shown WidthTwips x HeightTwips large.
    void AddPicture(const QByteArray& png, int widthPx, int heightPx, int widthTwips, int heightTwips);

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
    QList<QString> extraFonts_;  // fonts 1 and up of the table
    int currentFont_ = 0;
    int currentHalfPoints_ = 0;  // 0 until SetFont: the document's size
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    bool pendingCr_ = false;
};

// Escapes Text for the body of an RTF document (\\, \{, \}, \tab, \uN?).
QByteArray RtfEscape(QStringView text);
