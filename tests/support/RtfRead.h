#pragma once

// A reader of the rich text (RTF) the program writes, for checking files by reading them back:
// the plain text (paragraphs ended by "\n") and the colour of every stretch of text.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

struct RtfRun {
    QString text;
    std::optional<std::uint32_t> colour;  // red + 256 x green + 65536 x blue; none for default
    bool operator==(const RtfRun&) const = default;
};

struct RtfDocument {
    bool valid = false;          // starts with {\rtf1 and its groups balance
    QString fontName;            // of font 0
    int halfPoints = 0;          // the last \fs
    std::vector<std::uint32_t> colourTable;  // entries 1 and up (entry 0 is the default)
    std::vector<RtfRun> runs;    // neighbouring text of one colour joined, paragraph ends included
    std::vector<QByteArray> pictures;  // the data of each embedded picture, in order
    std::vector<int> tabStops;         // every \tx position, in order
    QString underlinedText;            // the text written while underline was on
    QString text() const;
};

RtfDocument ReadRtf(const QByteArray& rtf);

}  // namespace testsupport
