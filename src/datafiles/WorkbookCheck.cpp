/*
 * Judges a zip member by walking from the archive's end record to the central directory, on to the
 * member's local header, and then streaming its data once. Each block of sheet text passes through
 * the checksum, the byte count and a RowFollower together, so a single pass settles size, checksum
 * and row sequence. The device's position is shared: header reads seek for themselves, while the
 * data loop reads on from the last seek before it. A mismatch or short read gives false, and true
 * can come only from the test after the stream.
 */
#include "datafiles/WorkbookCheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace datafiles {

namespace {

// Going through uint8_t keeps a byte of 0x80 or more from spreading its sign into the upper bits;
// bytes 34 12 (hex) give 0x1234. The caller must have checked that both bytes exist.
std::uint32_t le16(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

std::uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }

// A negative argument or failed seek gives an empty array, and a read near the end may come back
// short, so callers compare the size they got.
QByteArray readAt(QIODevice& file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || !file.seek(offset))
        return {};
    return file.read(length);
}

// Follows the inflated sheet: the row numbers it opens, in order, and its last bytes.
class RowFollower {
public:
    RowFollower(qint64 firstRecordRow, qint64 lastRow) : first_(firstRecordRow), last_(lastRow) {}

    // The matching state outlives the call, so a row opening split between two blocks is still
    // seen: a block ending in <row r="1 and one starting with 2" give row 12.
    void take(const char* data, std::size_t size)
    {
        static constexpr char kOpen[] = "<row r=\"";
        static constexpr std::size_t kOpenLength = sizeof(kOpen) - 1;
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (inNumber_) {
                // The cap keeps the multiplication far from overflow; a digit beyond it ends the
                // number as a wrong character would.
                if (c >= '0' && c <= '9' && number_ < (qint64(1) << 40)) {
                    number_ = number_ * 10 + (c - '0');
                    continue;
                }
                inNumber_ = false;
                // The -1 for a number not closed by a quote can never exceed previous_, so row()
                // marks the sheet as out of order.
                row(c == '"' ? number_ : -1);
            }
            // The opening has no repeated start, so a mismatch starts over (at this byte when it is
            // the opening's first).
            matched_ = c == kOpen[matched_] ? matched_ + 1 : (c == kOpen[0] ? 1 : 0);
            if (matched_ == kOpenLength) {
                matched_ = 0;
                inNumber_ = true;
                number_ = 0;
            }
        }
        // The newest bytes stand at the right end of tail_: a block of 10 moves 54 older bytes
        // forward, one of 64 or more replaces them all.
        const std::size_t keep = std::min(size, sizeof(tail_));
        tailLength_ = std::min(sizeof(tail_), tailLength_ + keep);
        std::memmove(tail_, tail_ + keep, sizeof(tail_) - keep);
        std::memcpy(tail_ + sizeof(tail_) - keep, data + size - keep, keep);
    }

    bool whole() const
    {
        if (!ordered_ || inNumber_)
            return false;
        // Rows 11 to 20 make 10 expected. Strictly rising numbers from first_ on, the right count
        // and the right last row together leave no room for a gap or a duplicate.
        const qint64 expected = std::max<qint64>(0, last_ - first_ + 1);
        if (records_ != expected || (expected > 0 && previous_ != last_))
            return false;
        QByteArray end(tail_ + sizeof(tail_) - tailLength_, qsizetype(tailLength_));
        return end.trimmed().endsWith("</worksheet>");
    }

private:
    // Rows before first_ must rise too but are not counted, so gaps among them are accepted.
    void row(qint64 number)
    {
        if (number <= previous_)
            ordered_ = false;
        previous_ = number;
        if (number >= first_)
            ++records_;
    }

    qint64 first_;
    qint64 last_;
    std::size_t matched_ = 0;
    bool inNumber_ = false;
    qint64 number_ = 0;
    qint64 previous_ = 0;
    qint64 records_ = 0;
    bool ordered_ = true;
    char tail_[64] = {};
    std::size_t tailLength_ = 0;
};

}  // namespace

bool SheetIsWhole(QIODevice& zip, const QByteArray& member, qint64 firstRecordRow, qint64 lastRow)
{
    const qint64 size = zip.size();
    // The end of the central directory: 22 bytes and a comment of at most 65535, the last thing in
    // the file, naming where the directory stands; the directory ends where that record begins.
    const qint64 searched = std::min<qint64>(size, 22 + 65535);
    const QByteArray end = readAt(zip, size - searched, searched);
    const qsizetype eocd = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end.size() != searched || eocd < 0 || end.size() - eocd < 22)
        return false;
    const qint64 eocdAt = size - searched + eocd;
    const std::uint32_t directorySize = le32(end, eocd + 12);
    const std::uint32_t directoryAt = le32(end, eocd + 16);
    // With no comment, an end record at 1000 needs a file of 1022 bytes, and a directory of 100
    // bytes must start at 900.
    if (eocdAt + 22 + le16(end, eocd + 20) != size || qint64(directoryAt) + directorySize != eocdAt)
        return false;
    const QByteArray directory = readAt(zip, directoryAt, directorySize);
    if (directory.size() != qsizetype(directorySize))
        return false;

    for (qsizetype at = 0; at + 46 <= directory.size();) {
        if (le32(directory, at) != 0x02014b50u)
            return false;
        const std::uint32_t nameLength = le16(directory, at + 28);
        // An entry is 46 fixed bytes followed by name, extra field and comment, each of its own
        // length.
        const qsizetype next = at + 46 + nameLength + le16(directory, at + 30) + le16(directory, at + 32);
        if (next > directory.size())
            return false;
        if (directory.mid(at + 46, nameLength) != member) {
            at = next;
            continue;
        }
        const std::uint32_t method = le16(directory, at + 10);
        const std::uint32_t crc = le32(directory, at + 16);
        const qint64 packed = le32(directory, at + 20);
        const qint64 unpacked = le32(directory, at + 24);
        const qint64 local = le32(directory, at + 42);
        const QByteArray header = readAt(zip, local, 30);
        if (header.size() != 30 || le32(header, 0) != 0x04034b50u || (method != 0 && method != Z_DEFLATED))
            return false;
        // The local header's own lengths are used, since its extra field may differ from the
        // directory's; a 24-byte name and no extra field put the data at local + 54.
        qint64 dataAt = local + 30 + le16(header, 26) + le16(header, 28);
        if (dataAt + packed > directoryAt || !zip.seek(dataAt))
            return false;

        RowFollower rows(firstRecordRow, lastRow);
        uLong sum = crc32(0L, Z_NULL, 0);
        qint64 produced = 0;
        std::vector<char> in(64 * 1024), out(256 * 1024);
        z_stream z{};
        // Negative window bits select raw deflate, since zip members carry no zlib header.
        if (method == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        // Stored data has no end mark, so only a deflated member still has to reach one.
        bool ended = method != Z_DEFLATED;
        bool failed = false;
        for (qint64 left = packed; left > 0 && !failed;) {
            const qint64 got = zip.read(in.data(), std::min<qint64>(left, qint64(in.size())));
            if (got <= 0) {
                failed = true;
                break;
            }
            left -= got;
            if (method != Z_DEFLATED) {
                sum = crc32(sum, reinterpret_cast<const Bytef*>(in.data()), uInt(got));
                rows.take(in.data(), std::size_t(got));
                produced += got;
                continue;
            }
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(got);
            // One input block may inflate to more than the output buffer holds, so it is drained
            // in rounds.
            while (z.avail_in > 0 && !ended) {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_STREAM_END) {
                    failed = true;
                    break;
                }
                const std::size_t n = out.size() - z.avail_out;
                sum = crc32(sum, reinterpret_cast<const Bytef*>(out.data()), uInt(n));
                rows.take(out.data(), n);
                produced += qint64(n);
                ended = r == Z_STREAM_END;
            }
            // Data left after the stream's end: the member is not what its sizes say.
            failed = failed || (ended && (z.avail_in > 0 || left > 0) && method == Z_DEFLATED);
        }
        // A stream whose input ran out may still hold output.
        while (!failed && !ended && method == Z_DEFLATED) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            const std::size_t n = out.size() - z.avail_out;
            // With no input left, a round that yields nothing and does not end the stream means
            // the data was cut short.
            if ((r != Z_OK && r != Z_STREAM_END) || (r == Z_OK && n == 0)) {
                failed = true;
                break;
            }
            sum = crc32(sum, reinterpret_cast<const Bytef*>(out.data()), uInt(n));
            rows.take(out.data(), n);
            produced += qint64(n);
            ended = r == Z_STREAM_END;
        }
        // Failures after inflateInit2 set a flag instead of returning, so the inflate state is
        // released on those paths too.
        if (method == Z_DEFLATED)
            inflateEnd(&z);
        return !failed && ended && produced == unpacked && sum == crc && rows.whole();
    }
    return false;
}

}  // namespace datafiles
