// The Intel HEX reader of firmware images: a table of good and bad files.

#include "settings/FirmwareImage.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace {

// One record with its checksum made good: ":" count offset type data checksum.
QByteArray rec(int type, int offset, const std::vector<int>& data)
{
    // Builds the record as raw bytes first, because the checksum is worked out over bytes and not
    // over hex digits. The count takes one byte, so a list of at most 255 values fits.
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(offset >> 8));
    bytes.append(static_cast<char>(offset & 0xFF));
    bytes.append(static_cast<char>(type));
    for (const int d : data)
        bytes.append(static_cast<char>(d));
    int sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    // The low byte of the negated sum makes the whole record add up to 0 modulo 256. For DE AD at
    // offset 0x0010 the sum is 0x19D, which gives 63, the checksum typed by hand in the lower-case
    // case below.
    bytes.append(static_cast<char>((-sum) & 0xFF));
    // The CR LF ending matters to callers: the trailing-blanks case and badSum both search for it.
    return ":" + bytes.toHex().toUpper() + "\r\n";
}
const QByteArray kEnd = ":00000001FF\r\n";

using FirmwareImage::kBadData;
using FirmwareImage::kNoEndRecord;
using FirmwareImage::kOutOfRange;

TEST(FirmwareImage, GoodFilesPlaceTheirBytes)
{
    struct Case {
        const char* what;
        QByteArray file;
        int size;
        // Only the listed positions are compared; a listed value of 0 checks that a gap beside the
        // data is zero-filled.
        std::vector<std::pair<int, int>> bytes;  // index, value
        // Counts what data records carry, not distinct positions: an overwritten byte counts twice
        // (3 + 1 = 4), and address records add nothing.
        int dataBytes;
    };
    // A segment value is multiplied by 16 before the offset is added: 0x0100 gives 0x1000, so
    // offset 0x20 lands at 0x1020.
    const std::vector<Case> cases = {
        {"data and end", rec(0, 0x0010, {0xDE, 0xAD}) + kEnd, 8192, {{0x10, 0xDE}, {0x11, 0xAD}, {0x0F, 0}, {0x12, 0}}, 2},
        {"lower-case digits and LF only", QByteArray(":02001000dead63\n:00000001ff\n"), 8192, {{0x10, 0xDE}, {0x11, 0xAD}}, 2},
        {"later record wins", rec(0, 0, {1, 2, 3}) + rec(0, 1, {9}) + kEnd, 8192, {{0, 1}, {1, 9}, {2, 3}}, 4},
        {"ends exactly at the image end", rec(0, 8190, {0x55, 0xAA}) + kEnd, 8192, {{8190, 0x55}, {8191, 0xAA}}, 2},
        {"lines after the end are never read", rec(0, 0, {5}) + kEnd + "garbage\r\n", 8192, {{0, 5}}, 1},
        {"extended linear address 0 and start address", rec(4, 0, {0, 0}) + rec(5, 0, {0, 0, 1, 0}) + rec(0, 2, {8}) + kEnd,
         8192, {{2, 8}}, 1},
        {"extended segment address moves the base", rec(2, 0, {0x01, 0x00}) + rec(0, 0x20, {6}) + kEnd, 8192,
         {{0x1020, 6}}, 1},
        {"trailing blanks", rec(0, 0, {3}).replace("\r\n", "  \r\n") + kEnd, 8192, {{0, 3}}, 1},
    };
    for (const Case& c : cases) {
        const FirmwareImage::Result r = FirmwareImage::Read(c.file, c.size);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error.toStdString() << " line " << r.line;
        // Must stop the test on a mismatch, since the indexes below are read with at().
        ASSERT_EQ(r.image.size(), c.size) << c.what;
        EXPECT_EQ(r.dataBytes, c.dataBytes) << c.what;
        for (const auto& [index, value] : c.bytes)
            EXPECT_EQ(static_cast<unsigned char>(r.image.at(index)), value) << c.what << " at " << index;
    }
}

TEST(FirmwareImage, BadFilesAreRefusedWhole)
{
    struct Case {
        const char* what;
        QByteArray file;
        int size;
        const char* error;
        // Counted from 1; 0 for an empty file, and the last line present when the end record is
        // missing.
        int line;
    };
    QByteArray badSum = rec(0, 0, {1, 2});
    // Changes the last checksum digit, just before the CR, to one that surely differs: FB becomes
    // F0, and a 0 would become 1.
    badSum[badSum.indexOf('\r') - 1] = badSum[badSum.indexOf('\r') - 1] == '0' ? '1' : '0';
    // Each row aims at one fault. The short record's F6 is right for its bytes, so only its count
    // of 4 against three data bytes is wrong. Segment 0x01FF plus 0x10 gives 0x2000, or 8192, the
    // first index past the image; the data line is blamed there, while a linear address of 0x10000
    // is blamed on its own line.
    const std::vector<Case> cases = {
        {"empty first line", "\r\n" + rec(0, 0, {1}) + kEnd, 8192, kBadData, 1},
        {"no colon", "00000001FF\r\n", 8192, kBadData, 1},
        {"empty file", "", 8192, kBadData, 0},
        {"only the end record", kEnd, 8192, kBadData, 1},
        {"wrong checksum", rec(0, 0, {1}) + badSum + kEnd, 8192, kBadData, 2},
        {"shorter than its count", rec(0, 0, {1}) + ":04000000010203F6\r\n" + kEnd, 8192, kBadData, 2},
        {"not hexadecimal", ":0100000G01FE\r\n" + kEnd, 8192, kBadData, 1},
        {"odd digit count", ":010000000100F\r\n" + kEnd, 8192, kBadData, 1},
        {"unknown record type", rec(6, 0, {1}) + kEnd, 8192, kBadData, 1},
        {"extended address of the wrong length", rec(4, 0, {0}) + kEnd, 8192, kBadData, 1},
        {"one byte beyond the image", rec(0, 8191, {1, 2}) + kEnd, 8192, kOutOfRange, 1},
        {"offset 0x8000 beyond the largest image", rec(0, 0x8000, {1}) + kEnd, 32768, kOutOfRange, 1},
        {"extended linear address beyond the image", rec(4, 0, {0, 1}) + rec(0, 0, {1}) + kEnd, 32768, kOutOfRange, 1},
        {"extended segment base plus offset beyond", rec(2, 0, {0x01, 0xFF}) + rec(0, 0x10, {1}) + kEnd, 8192, kOutOfRange, 2},
        {"bad line after good data", rec(0, 0, {1}) + "x\r\n" + kEnd, 8192, kBadData, 2},
        // A file cut short: what it would leave of the image is made up.
        {"no end record", rec(0, 4, {7}), 8192, kNoEndRecord, 1},
        {"cut after its data", rec(0, 0, {1, 2}) + rec(0, 2, {3}), 8192, kNoEndRecord, 2},
    };
    for (const Case& c : cases) {
        const FirmwareImage::Result r = FirmwareImage::Read(c.file, c.size);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
        // Holds even when good records came before the bad line, so no partly filled image gets
        // out.
        EXPECT_TRUE(r.image.isEmpty()) << c.what;
    }
}

}  // namespace
