/*
 * Turns hex text into one flat image in a single pass: a line is cut out, decoded to bytes,
 * verified, and then acted on by its type. Data lands at the running base plus the record's own
 * offset, so the order of the lines matters. A fault leaves at once through refuse, and the image
 * is handed over only after the last checks at the end.
 */
#include "settings/FirmwareImage.h"

#include <QList>

namespace FirmwareImage {

namespace {

enum RecordType {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegment = 0x02,
    StartSegment = 0x03,
    ExtendedLinear = 0x04,
    StartLinear = 0x05,
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of a record line after its colon, or false when they are not whole hex pairs.
bool decode(QByteArrayView hex, QByteArray& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    // The caller's buffer is reused from line to line; after a false return it may be half filled
    // and must not be read.
    bytes.resize(hex.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Leaves ok false and the image empty, so a partly filled buffer never gets out of Read.
Result refuse(const char* error, int line)
{
    Result r;
    r.error = QLatin1String(error);
    r.line = line;
    return r;
}

}  // namespace

Result Read(const QByteArray& text, int imageSize)
{
    if (imageSize <= 0)
        return refuse(kOutOfRange, 0);
    QByteArray image(imageSize, '\0');
    // 64 bits wide, since an extended linear value of 0xFFFF gives 4294901760, beyond an int.
    qint64 base = 0;
    int dataBytes = 0;
    int lineNo = 0;
    QByteArray bytes;
    bool ended = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        // An empty line between records is refused too.
        if (line.isEmpty() || line.front() != ':')
            return refuse(kBadData, lineNo);
        // Count, offset (2), type, data, checksum: at least five bytes.
        if (!decode(line.sliced(1), bytes) || bytes.size() < 5)
            return refuse(kBadData, lineNo);
        // Without the unsigned cast, bytes from 0x80 up would turn negative where char is signed.
        const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
        const int count = byte(0);
        if (bytes.size() != count + 5)
            return refuse(kBadData, lineNo);
        // The checksum byte is included, so a good record adds up to 0 modulo 256: 04 00 00 00 01
        // 02 03 04 F2 gives 0x100.
        unsigned sum = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            sum += byte(i);
        if ((sum & 0xFF) != 0)
            return refuse(kBadData, lineNo);
        const int offset = byte(1) * 256 + byte(2);
        const int type = byte(3);
        switch (type) {
        case Data: {
            const qint64 first = base + offset;
            // Tested before the copy, which has no bounds check of its own. With an image of 32768
            // bytes, 16 bytes at 32752 just fit and 17 are refused.
            if (first + count > imageSize)
                return refuse(kOutOfRange, lineNo);
            for (int j = 0; j < count; ++j)
                image[first + j] = static_cast<char>(byte(4 + j));
            dataBytes += count;
            break;
        }
        case EndOfFile:
            if (count != 0)
                return refuse(kBadData, lineNo);
            ended = true;
            pos = text.size();
            break;
        case ExtendedSegment:
        case ExtendedLinear: {
            if (count != 2)
                return refuse(kBadData, lineNo);
            const qint64 value = byte(4) * 256 + byte(5);
            // Replaces the earlier base instead of adding to it: 0x1000 in a segment record and
            // 0x0001 in a linear one both give 65536.
            base = type == ExtendedSegment ? value * 16 : value * 65536;
            // An image is at most a few tens of kilobytes: a base beyond it can place nothing.
            if (base >= imageSize)
                return refuse(kOutOfRange, lineNo);
            break;
        }
        case StartSegment:
        case StartLinear:
            if (count != 4)
                return refuse(kBadData, lineNo);
            break;
        default:
            return refuse(kBadData, lineNo);
        }
    }
    // Comes before the end-record test, so a file lacking both is reported as bad data; for empty
    // text the line is 0.
    if (dataBytes == 0)
        return refuse(kBadData, lineNo);
    if (!ended)
        return refuse(kNoEndRecord, lineNo);
    Result r;
    r.ok = true;
    r.image = image;
    r.dataBytes = dataBytes;
    return r;
}

}  // namespace FirmwareImage
