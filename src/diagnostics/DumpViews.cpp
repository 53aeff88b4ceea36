/*
 * Turns the register words read from a sensor into tables that a dump window can show or copy. The
 * plain views print eight words to a row with their characters, while the two decoded views name
 * the fields of the newer and the older configuration layout. A decoded view sets up the columns
 * first, then reads through a bounds-checked wrapper around the words and appends rows in the
 * order they are to be shown. Addresses in the tables are word offsets, and the text that comes
 * with the words holds two characters a word, so text positions are twice the word address. A live
 * status block, read separately, can be appended below the newer layout.
 */
#include "diagnostics/DumpViews.h"

#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "sensor/RegisterMap.h"

#include <QChar>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace diagnostics {

namespace {

// Marks a value whose words were not loaded. It differs from "n/a", which stands for a figure that
// cannot be worked out or a status that was not read.
const QString kNone = QStringLiteral("-");

// Goes through an unsigned 64-bit value, so a negative argument would print sixteen digits; Hex0x
// narrows to 32 bits first for that reason. Row addresses use this form without a prefix.
QString Hex(qint64 value) { return QString::number(static_cast<quint64>(value), 16).toUpper(); }

// "0x" and a 32-bit value in hexadecimal: a negative value shows its eight digits.
QString Hex0x(qint64 value) { return QStringLiteral("0x") + Hex(static_cast<quint32>(value)); }

// A figure such as 8, 3.5 or 0.333333333333333: as many digits as it needs.
QString Figure(double value) { return QString::number(value, 'g', 15); }

// The width of the date column: the longest short date and one blank.
QString DateSample()
{
    // 31 December 2006 00:00 as a date number.
    return Utils::FormatDateTimeShort(39082.0) + QLatin1Char(' ');
}

// Splits each column text into three parallel lists. An optional first character <, > or ^ is the
// alignment, the rest with its trailing blanks is the width sample, and the trimmed rest is the
// heading: ">Addr " gives the heading "Addr", alignment > and a sample five characters wide.
// Entries are appended, so the table must still be without columns.
void SetFormat(DumpTable& table, const QStringList& format)
{
    for (const QString& column : format) {
        const QChar align = column.isEmpty() ? QLatin1Char('<') : column.at(0);
        const bool hasAlign = align == QLatin1Char('<') || align == QLatin1Char('>') || align == QLatin1Char('^');
        const QString text = hasAlign ? column.mid(1) : column;
        table.headings << text.trimmed();
        table.alignments += hasAlign ? align : QLatin1Char('<');
        table.widthSamples << text;
    }
}

// The loaded words of a decoded view, with reads that know where the words end.
class Words {
public:
    // Keeps references only, so both the words and the text must outlive this object.
    Words(const RegisterWords& words, const QByteArray& text) : words_(words), text_(text) {}

    qint64 size() const { return static_cast<qint64>(words_.size()); }
    // Every guarded read rests on this test. The sum is formed in 64 bits, so a large address
    // cannot wrap round and pass, and a negative one is refused.
    bool has(qint64 k, int count = 1) const { return k >= 0 && count >= 0 && k + count <= size(); }
    // A missing word reads as 0, which lets address arithmetic go on; callers that must tell a
    // missing word from a real 0 ask has() first.
    qint32 w(qint64 k) const { return has(k) ? (words_[static_cast<std::size_t>(k)] & 0xFFFF) : 0; }
    // The three two-word reads do no range check here and narrow the index to int. The text cells
    // below call has(k, 2) before using them, and new callers need the same guard.
    qint32 L(qint64 k) const { return Modbus::RegistersToLong(words_, static_cast<int>(k)); }
    double D(qint64 k) const { return Modbus::RegistersToDate(words_, static_cast<int>(k)); }
    double F(qint64 k) const { return Utils::DecodeSensorFloat(words_, static_cast<qint32>(k)); }

    // Text cells of one word, or of a pair, or "-" where the words are missing.
    QString dec(qint64 k) const { return has(k) ? QString::number(w(k)) : kNone; }
    QString hex0x(qint64 k) const { return has(k) ? Hex0x(w(k)) : kNone; }
    QString hexLong(qint64 k) const { return has(k, 2) ? Hex0x(L(k)) : kNone; }
    QString longDec(qint64 k) const { return has(k, 2) ? QString::number(L(k)) : kNone; }
    QString date(qint64 k) const { return has(k, 2) ? Utils::FormatDateTime(D(k)) : kNone; }
    QString dateShort(qint64 k) const { return has(k, 2) ? Utils::FormatDateTimeShort(D(k)) : kNone; }
    QString single(qint64 k) const { return has(k, 2) ? ShortestSingle(F(k)) : kNone; }

    // Characters From (0-based) to From + Count - 1 of the text, as far as the text reaches.
    QString chars(qint64 from, qint64 count) const
    {
        // A start beyond the text gives an empty string, and a count that runs past the end is cut
        // in the next step, so damaged addresses or sizes cannot read outside the text.
        if (from < 0 || count <= 0 || from >= text_.size())
            return {};
        const qint64 n = std::min<qint64>(count, text_.size() - from);
        return QString::fromLatin1(text_.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(n)));
    }

    const RegisterWords& words() const { return words_; }

private:
    const RegisterWords& words_;
    const QByteArray& text_;
};

// Whole part of a non-negative value that may be huge or not finite: clamped into 0 .. Limit.
qint64 Clamp(double value, qint64 limit)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(value > 0))
        return 0;
    // Must come before the cast, because converting an infinite or too large double to an integer
    // is undefined.
    if (value >= double(limit))
        return limit;
    return static_cast<qint64>(value);
}

// Appends decoded rows to a table it does not own. The table and the Words object are held by
// reference and must both live as long as the builder.
class FunctionBuilder {
public:
    FunctionBuilder(DumpTable& table, const Words& w) : table_(table), w_(w) {}

    void row(qint64 addr, const QString& label, const QStringList& values)
    {
        DumpRow r;
        r.cells << Hex(addr) << label << values;
        table_.rows.push_back(std::move(r));
    }
    void separator()
    {
        DumpRow r;
        r.separator = true;
        table_.rows.push_back(std::move(r));
    }

    // Spare rows for the words First to Last - 1, four to a row; only words that were loaded.
    void spare(qint64 first, qint64 last)
    {
        // Cutting the end to the loaded words also covers gaps that do not exist: when last is not
        // above first, the loop makes no row. For first 60 and last 66 it makes a row at 60 with
        // four words and one at 64 with two.
        last = std::min(last, w_.size());
        for (qint64 a = first; a < last; a += 4) {
            QStringList values;
            for (qint64 k = a; k < std::min(a + 4, last); ++k)
                values << QString::number(w_.w(k));
            row(a, QStringLiteral("Spare"), values);
        }
    }

    // A calibration block: per channel a date and N further items, four to a row. Returns the
    // address after the block.
    qint64 calibration(qint64 addr, qint32 size, int channels, const QString& label)
    {
        // Without channels there is no share to compute, so the block counts as empty and the
        // address comes back unchanged; this also avoids a division by zero.
        if (channels <= 0)
            return addr;
        // Kept as a double because the block size need not divide evenly among the channels.
        const double share = double(size) / channels;
        // Items are two words each, and the date takes the first pair. A share of 20 words holds
        // 10 pairs, so 9 items remain. A share too small for one item gives 0, and only the date
        // is shown.
        const qint64 items = Clamp(Numeric::RoundEven(share / 2 - 1), 1 << 20);
        double b = double(addr);
        for (int j = 0; j < channels; ++j) {
            // The date sits at the channel's base and item k at base + 2 * k, so the date counts
            // as item 0 when rows are filled.
            const qint64 base = static_cast<qint64>(b);
            QStringList values;
            values << w_.dateShort(base);
            qint64 rowAddr = base;
            for (qint64 k = 1; k <= items; ++k) {
                // A full row is written before the next item is added. With 9 items the rows start
                // at base (date and items 1 to 3), base + 8 (items 4 to 7) and base + 16 (items 8
                // and 9); the last is written after the loop.
                if (k % 4 == 0) {
                    // Stops once a row would start past the loaded words, which keeps a bogus size
                    // from producing endless rows of dashes. The test after the loop then fails
                    // for the same address, so nothing partial is added.
                    if (!w_.has(rowAddr))
                        break;
                    row(rowAddr, label + QString::number(j), values);
                    values.clear();
                    rowAddr = base + 2 * k;
                }
                values << w_.single(base + 2 * k);
            }
            if (w_.has(rowAddr))
                row(rowAddr, label + QString::number(j), values);
            // The running address is rounded after each channel, so each base is a whole word:
            // size 10 over 3 channels gives a share of 3.33 and bases at 0, 3 and 6 from the
            // block's start.
            b = Numeric::RoundEven(b + share);
        }
        // Computed from the full size instead of the running address, so neither the rounding per
        // channel nor an early stop shifts the start of what follows.
        return addr + static_cast<qint64>(std::llround(channels * share));
    }

    // A text area: each channel's share of the characters, four channels to a row. Returns the
    // address after the last channel.
    qint64 texts(qint64 addr, qint32 size, int channels, const QString& label)
    {
        // As in calibration(), no channels means no rows and an unchanged address.
        if (channels <= 0)
            return addr;
        const double share = double(size) / channels;
        double c = double(addr);
        qint64 rowAddr = addr;
        QStringList values;
        for (int j = 0; j < channels; ++j) {
            const qint64 at = static_cast<qint64>(c);
            // Each fourth channel starts a new row, after the previous one has been written. Six
            // channels give one row for 0 to 3 and one for 4 and 5, the second written after the
            // loop.
            if (j % 4 == 0) {
                if (j > 0 && w_.has(rowAddr))
                    row(rowAddr, label, values);
                values.clear();
                rowAddr = at;
            }
            // The word address is doubled to reach the characters, and the share is doubled for
            // the same reason: 8 words a channel are 16 characters. Padding is trimmed off for
            // display.
            values << (w_.has(at) ? w_.chars(2 * at, std::llround(2 * share)).trimmed() : kNone);
            c = Numeric::RoundEven(c + share);
        }
        if (w_.has(rowAddr))
            row(rowAddr, label, values);
        // Unlike calibration(), this returns the running address with its rounding, so it is where
        // a further channel's text would begin.
        return static_cast<qint64>(c);
    }

private:
    DumpTable& table_;
    const Words& w_;
};

// Size is in words and factor converts words to what is counted. With 24 words and 4 channels, a
// factor of 0.5 (two words an item) gives "3 ea", and a factor of 2 (two characters a word) gives
// "12 chr ea". Without channels the share is undefined and "n/a" is returned.
QString PerChannel(qint32 size, int channels, double factor, const char* suffix)
{
    if (channels <= 0)
        return QStringLiteral("n/a");
    return Figure(double(size) / channels * factor) + QLatin1String(suffix);
}

// Appends the status rows below a decoded view. The same rows appear whether or not the read
// succeeded; after a failure each holds "n/a" in place of its values.
void StatusPart(DumpTable& table, const StatusWords& status)
{
    using namespace RegisterMap;
    DumpRow gap;
    gap.separator = true;
    table.rows.push_back(gap);
    table.rows.push_back(gap);
    DumpRow heading;
    heading.cells << QString() << QStringLiteral("SENSOR STATUS");
    table.rows.push_back(heading);

    const RegisterWords& s = status.words;
    // Both conditions are needed: the word lambda indexes without a check, so it may only be used
    // when the full block is there.
    const bool ok = status.ok && s.size() >= std::size_t(Status::Words);
    auto word = [&](int k) { return s[static_cast<std::size_t>(k)] & 0xFFFF; };
    auto add = [&](int addr, const char* label, const QStringList& cells) {
        DumpRow r;
        r.cells << Hex(addr) << QLatin1String(label);
        if (ok)
            r.cells << cells;
        else
            r.cells << QStringLiteral("n/a");
        table.rows.push_back(std::move(r));
    };
    // Evaluated before add() looks at ok, so it has to test ok itself before touching the words.
    auto plain = [&](int k) { return ok ? QStringList{Hex0x(word(k)), QString::number(word(k))} : QStringList{}; };
    // Joins two words with the high one first and signed. 0x0001 and 0x0002 give 65538, shown as
    // 0x10002; 0xFFFF and 0xFFFE give -65536 + 65534 = -2, shown as 0xFFFFFFFE. It has no guard of
    // its own, so call it only when ok is set.
    auto highFirst = [&](int k) {
        const qint64 v = qint64(Utils::ToSigned16(word(k))) * 65536 + word(k + 1);
        return QStringList{Hex0x(v), QString::number(v)};
    };

    add(Status::FreePointer, "ulFreePointer ", ok ? highFirst(Status::FreePointer) : QStringList{});
    if (ok) {
        const int bits = word(Status::StatusBits);
        const QString power = (bits & Status::BitOnBattery) ? QStringLiteral("Battery") : QStringLiteral("Aux Pwr");
        QString state;
        // The order decides the state: the pending and paused bits count only while the running
        // bit is set, and pending wins when both are set.
        if (!(bits & Status::BitRunning))
            state = QStringLiteral("Inactive");
        else if (bits & Status::BitPending)
            state = QStringLiteral("Pending");
        else if (bits & Status::BitPaused)
            state = QStringLiteral("Paused");
        else
            state = QStringLiteral("Active");
        add(Status::StatusBits, "uwmStatus ", plain(Status::StatusBits) << power << state);

        const int battery = word(Status::Battery), high = word(Status::BatteryMax), low = word(Status::BatteryMin);
        QString percent = QStringLiteral("n/a");
        // Equal limits would divide by zero, so the percentage stays "n/a".
        if (high != low) {
            // The position between the lowest and highest reading, held to 0 to 100 and then cut
            // to a whole number: 250 between 200 and 280 is 62.5 and shows as 62%, while 300 shows
            // as 100%.
            const double p = std::clamp(double(battery - low) / double(high - low) * 100.0, 0.0, 100.0);
            percent = QString::number(static_cast<int>(p)) + QLatin1Char('%');
        }
        add(Status::Battery, "uwBattery", plain(Status::Battery) << percent);
    } else {
        add(Status::StatusBits, "uwmStatus ", {});
        add(Status::Battery, "uwBattery", {});
    }
    add(Status::BatteryMax, "uwBatteryMax", plain(Status::BatteryMax));
    add(Status::BatteryMin, "uwBatteryMin", plain(Status::BatteryMin));
    add(Status::FWVersion, "uwFWVersion", plain(Status::FWVersion));
    add(Status::CurPhase, "uwCurPhase", plain(Status::CurPhase));
    add(Status::NumRecs, "ulNumRecs ", ok ? highFirst(Status::NumRecs) : QStringList{});
}

}  // namespace

// Writes a single-precision value with as few digits as it needs, so that 0.1 appears as "0.1" and
// not as the longer decimal expansion of its binary value. The digits are found first, then the
// notation is chosen by magnitude.
QString ShortestSingle(double value)
{
    const float f = static_cast<float>(value);
    // Infinity and NaN leave here, since the digit search and the logarithm below have no meaning
    // for them.
    if (!std::isfinite(f))
        return QString::number(double(f));
    // Zero has no logarithm, so it must return before the exponent is computed. Negative zero
    // compares equal and also becomes "0".
    if (f == 0)
        return QStringLiteral("0");
    // The fewest significant digits, up to seven, that read back as the same number.
    int digits = 7;
    // Only 1 to 6 digits are tried; 7 is taken without a test. A single can need up to nine digits
    // to be exact, so a seven-digit text may read back as a neighbouring value.
    for (int p = 1; p < 7; ++p) {
        if (static_cast<float>(QString::number(double(f), 'g', p).toDouble()) == f) {
            digits = p;
            break;
        }
    }
    const double rounded = QString::number(double(f), 'g', digits).toDouble();
    const double magnitude = std::fabs(rounded);
    if (magnitude >= 1e-5 && magnitude < 1e7) {
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        // The decimals are the significant digits left after the whole part. 1234.5 has 5 digits
        // and exponent 3, so 1 decimal; 0.0025 has 2 digits and exponent -3, so 4; 1200 has 2
        // digits and exponent 3, which is negative and is raised to 0.
        QString text = QString::number(rounded, 'f', std::max(0, digits - 1 - exponent));
        // Zeros are stripped only behind a decimal point; without this test 1200 would shrink to
        // 12.
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text;
    }
    // One digit stands before the point, so digits - 1 follow it: 15000000000 needs two digits and
    // becomes "1.5E+10".
    return QString::number(rounded, 'E', digits - 1);
}

// Takes the high byte first, so 0x4142 gives "AB". Bytes below 32 become "-", which keeps two
// characters for every word and stops tabs or line breaks from upsetting the column; higher bytes
// are taken as Latin-1 codes.
QString WordToAscii(qint32 word)
{
    QString out;
    for (const int b : {(word >> 8) & 0xFF, word & 0xFF})
        out += b < 32 ? QChar(u'-') : QChar(static_cast<char16_t>(b));
    return out;
}

namespace {

// Lays the words out eight to a row between an address column and a text column. Both number bases
// share the loop; only the cell text and the column widths differ.
DumpTable WordsView(const RegisterWords& words, bool hex)
{
    DumpTable table;
    // The decimal word columns are one character wider, because a word takes up to four
    // hexadecimal digits (FFFF) but five decimal ones (65535).
    if (hex)
        SetFormat(table, {QStringLiteral(">Addr "), QStringLiteral(">0   "), QStringLiteral(">1   "),
                          QStringLiteral(">2   "), QStringLiteral(">3   "), QStringLiteral(">4   "),
                          QStringLiteral(">5   "), QStringLiteral(">6   "), QStringLiteral(">7   "),
                          QStringLiteral("<Ascii           ")});
    else
        SetFormat(table, {QStringLiteral(">Addr "), QStringLiteral(">0    "), QStringLiteral(">1    "),
                          QStringLiteral(">2    "), QStringLiteral(">3    "), QStringLiteral(">4    "),
                          QStringLiteral(">5    "), QStringLiteral(">6    "), QStringLiteral(">7    "),
                          QStringLiteral("<Ascii           ")});
    const qsizetype count = static_cast<qsizetype>(words.size());
    table.rows.reserve(static_cast<std::size_t>(count / 8 + 1));
    // Creates all ten cells at once, so a short last row still has its text cell at index 9 and
    // the indexed writes below stay in range.
    auto emptyRow = [] {
        DumpRow r;
        for (int c = 0; c < 10; ++c)
            r.cells << QString();
        return r;
    };
    DumpRow current = emptyRow();
    QString ascii;
    for (qsizetype k = 0; k < count; ++k) {
        if (k % 8 == 0) {
            // A row is finished when the first word of the next one arrives, so there is nothing
            // to store at word 0. The row must be made anew after the move, and the collected
            // characters cleared with it.
            if (k > 0) {
                current.cells[9] = ascii;
                table.rows.push_back(std::move(current));
                current = emptyRow();
                ascii.clear();
            }
            current.cells[0] = Hex(k);
        }
        const qint32 word = words[static_cast<std::size_t>(k)] & 0xFFFF;
        current.cells[1 + int(k % 8)] = hex ? Hex(word) : QString::number(word);
        ascii += WordToAscii(word);
    }
    // Stores the row still being filled. Ten words give a row at 0 with eight and a row at 8 with
    // two; no words at all give one blank row.
    current.cells[9] = ascii;
    table.rows.push_back(std::move(current));
    return table;
}

}  // namespace

DumpTable HexView(const RegisterWords& words) { return WordsView(words, true); }
DumpTable DecimalView(const RegisterWords& words) { return WordsView(words, false); }

// One row as a tab-separated line. A tab follows each cell, the last one included, so address 18
// with label X and values 1 and 2 gives "12", "X", "1" and "2", each with a tab after it.
QString FormatRow(qint64 addr, const QString& label, const QStringList& values)
{
    QString out = Hex(addr) + QLatin1Char('\t') + label + QLatin1Char('\t');
    for (const QString& v : values)
        out += v + QLatin1Char('\t');
    return out;
}

// Shows two neighbouring words as raw digits, for example 0x1A and 0xFF00 as "001A-FF00". An empty
// string is returned unless both are present.
QString FormatWordPair(const RegisterWords& words, int index)
{
    // Adding 2 to the index, instead of subtracting it from the size, keeps the unsigned
    // arithmetic from wrapping when fewer than two words are loaded.
    if (index < 0 || static_cast<std::size_t>(index) + 2 > words.size())
        return {};
    auto four = [](qint32 w) { return QStringLiteral("%1").arg(w & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); };
    return four(words[static_cast<std::size_t>(index)]) + QLatin1Char('-') + four(words[static_cast<std::size_t>(index) + 1]);
}

// Decodes the newer layout: a header at fixed offsets, then the blocks whose addresses and sizes
// that header gives, with the unused words between them as spare rows. The channel count comes
// from the caller, not from the header's own word, and sets how each block is divided.
DumpTable FunctionView(const RegisterWords& words, const QByteArray& text, int channelCount, const StatusWords* status)
{
    DumpTable table;
    SetFormat(table, {QStringLiteral(">Addr  "), QStringLiteral("<Description        "), QStringLiteral(">Data     ")});
    // Three more value columns join the one from the format, making six in all: address, label and
    // up to four values. Headings, alignments and width samples must be extended together to stay
    // the same length.
    table.headings << QString() << QString() << QString();
    table.alignments += QStringLiteral(">>>");
    const QString blanks(14, QLatin1Char(' '));
    // The first value column also holds the calibration dates, so it is sized for a date and not
    // for its heading.
    table.widthSamples[2] = DateSample();
    table.widthSamples << blanks << blanks << blanks;
    table.fixedColumns = 2;
    table.mergeLabels = true;

    const Words w(words, text);
    FunctionBuilder b(table, w);
    const int n = channelCount;
    namespace M = RegisterMap::MemoryMap;
    // A size word with its share of each channel: Factor characters or items a word.
    auto perChannel = [&](int k, double factor, const char* suffix) {
        // A missing size word shows "-", while a size that is present but has no channels to share
        // it shows "n/a".
        return w.has(k) ? PerChannel(w.w(k), n, factor, suffix) : kNone;
    };

    b.row(M::TotalConfigSize, QStringLiteral("TotalConfigSize"), {w.dec(M::TotalConfigSize), w.hex0x(M::TotalConfigSize)});
    b.row(M::FWData_Size, QStringLiteral("FWData_Size"), {w.dec(M::FWData_Size)});
    b.row(M::Magic, QStringLiteral("MAGIC"), {w.hexLong(M::Magic)});
    b.row(M::SerialNumber, QStringLiteral("Serial Number"), {w.longDec(M::SerialNumber)});
    b.row(M::SensorCode, QStringLiteral("Sensor Code"), {w.dec(M::SensorCode)});
    // The stored word counts units of 2 kb, so 64 is shown as "128 kb".
    b.row(M::Flashsize, QStringLiteral("Flashsize "),
          {w.dec(M::Flashsize), w.has(M::Flashsize) ? QString::number(w.w(M::Flashsize) * 2) + QStringLiteral(" kb") : kNone});
    b.row(M::FirmwareRev, QStringLiteral("FirmwareRev "), {w.dec(M::FirmwareRev)});
    b.row(M::ChannelCount, QStringLiteral("ChannelCount "), {w.dec(M::ChannelCount)});
    b.row(M::ChannelsUsedMask, QStringLiteral("ChannelsUsedMask "), {w.hexLong(M::ChannelsUsedMask)});
    b.row(M::SessionMapAddr, QStringLiteral("SessionMapAddr "), {w.hexLong(M::SessionMapAddr)});
    b.row(M::StartOfData, QStringLiteral("StartOfData "), {w.hexLong(M::StartOfData)});
    b.row(M::ChannelInfoAddr, QStringLiteral("ChannelInfoAddr "), {w.hexLong(M::ChannelInfoAddr)});
    b.row(M::ContinuousInterval, QStringLiteral("ContinuousInterval "), {w.dec(M::ContinuousInterval)});
    b.row(M::InterfaceVersion, QStringLiteral("Interface Version "), {w.dec(M::InterfaceVersion)});
    b.row(M::DescriptionSize, QStringLiteral("Description Size "), {w.dec(M::DescriptionSize)});
    b.row(M::DescriptionAddr, QStringLiteral("Description Addr "), {w.hex0x(M::DescriptionAddr)});
    b.row(M::AdvancedCalSize, QStringLiteral("AdvancedCal Size "),
          {w.dec(M::AdvancedCalSize), perChannel(M::AdvancedCalSize, 0.5, " ea")});
    b.row(M::AdvancedCalAddr, QStringLiteral("AdvancedCal Addr "), {w.hex0x(M::AdvancedCalAddr)});
    b.row(M::AdvancedCalDate, QStringLiteral("AdvancedCal Date "), {w.date(M::AdvancedCalDate), w.hexLong(M::AdvancedCalDate)});
    b.row(M::FieldCalSize, QStringLiteral("FieldCal Size "), {w.dec(M::FieldCalSize), perChannel(M::FieldCalSize, 0.5, " ea")});
    b.row(M::FieldCalAddr, QStringLiteral("FieldCal Addr "), {w.hex0x(M::FieldCalAddr)});
    b.row(M::FieldCalDate, QStringLiteral("FieldCal Date "), {w.date(M::FieldCalDate), w.hexLong(M::FieldCalDate)});
    b.row(M::ChDescSize, QStringLiteral("Ch Desc Size "), {w.dec(M::ChDescSize), perChannel(M::ChDescSize, 2, " chr ea")});
    b.row(M::ChDescAddr, QStringLiteral("Ch Desc Addr "), {w.hex0x(M::ChDescAddr)});
    b.row(M::ChCommentSize, QStringLiteral("Ch Comment Size "),
          {w.dec(M::ChCommentSize), perChannel(M::ChCommentSize, 2, " chr ea")});
    b.row(M::ChCommentAddr, QStringLiteral("Ch Comment Addr "), {w.hex0x(M::ChCommentAddr)});
    b.row(M::ChUUnitsSize, QStringLiteral("Ch UUnits Size "), {w.dec(M::ChUUnitsSize), perChannel(M::ChUUnitsSize, 2, " chr ea")});
    b.row(M::ChUUnitsAddr, QStringLiteral("Ch UUnits Addr "), {w.hex0x(M::ChUUnitsAddr)});
    // The first word packs two numbers, high byte and low byte, and the revision word adds the
    // third: 0x0203 with revision 5 reads "2.3.5".
    b.row(M::InitVersion, QStringLiteral("Init Version "),
          {w.has(M::InitVersion, 2) ? QStringLiteral("%1.%2.%3")
                                          .arg(w.w(M::InitVersion) / 256)
                                          .arg(w.w(M::InitVersion) % 256)
                                          .arg(w.w(M::InitRevision))
                                    : kNone});
    b.row(M::InitDate, QStringLiteral("Init Date "), {w.date(M::InitDate), w.hexLong(M::InitDate)});

    // The header rows above cope with missing words one by one, but the block addresses below
    // would read as 0. The view therefore ends here, still with its end mark and the status rows.
    if (!w.has(0, M::DecodedWords)) {
        // Without the whole header the blocks cannot be located.
        b.separator();
        b.row(w.w(M::TotalConfigSize), QStringLiteral("EOD"), {});
        if (status)
            StatusPart(table, *status);
        return table;
    }
    const qint64 da = w.w(M::DescriptionAddr), ds = w.w(M::DescriptionSize), ci = w.w(M::ChannelInfoAddr);
    b.spare(M::DecodedWords, da - 1);
    b.separator();
    if (w.has(da)) {
        // Address and size are in words and are doubled to characters. The length shown beside the
        // text is counted after trimming.
        const QString desc = w.chars(2 * da, 2 * ds).trimmed();
        b.row(da, QStringLiteral("Description"), {desc, QStringLiteral("len=") + QString::number(desc.size())});
    } else {
        b.row(da, QStringLiteral("Description"), {kNone});
    }
    b.spare(da + ds, ci);
    constexpr qint64 entry = RegisterMap::ChannelInfo::EntryWords;
    // A negative channel count is treated as none, here and in the address after the table, so
    // that address cannot fall before the table's start.
    for (int j = 0; j < std::max(n, 0); ++j) {
        const qint64 a = ci + entry * qint64(j);
        // Entries follow one another, so once one starts past the loaded words the later ones do
        // too.
        if (!w.has(a))
            break;
        b.row(a, QStringLiteral("PIB ") + QString::number(j), {w.hex0x(a), w.hex0x(a + 1), w.dec(a + 2), w.dec(a + 3)});
    }
    b.spare(ci + entry * qint64(std::max(n, 0)), w.w(M::AdvancedCalAddr));
    // From here each block returns its end, and the spare rows run from there towards the next
    // block's address. This expects the blocks in this order in memory; where the next address is
    // lower, the gap just yields no rows.
    qint64 end = b.calibration(w.w(M::AdvancedCalAddr), w.w(M::AdvancedCalSize), n, QStringLiteral("Adv Cal "));
    b.spare(end + 1, w.w(M::FieldCalAddr));
    end = b.calibration(w.w(M::FieldCalAddr), w.w(M::FieldCalSize), n, QStringLiteral("Field Cal "));
    b.spare(end + 1, w.w(M::ChDescAddr));
    end = b.texts(w.w(M::ChDescAddr), w.w(M::ChDescSize), n, QStringLiteral("Channel Desc"));
    b.spare(end + 1, w.w(M::ChCommentAddr));
    end = b.texts(w.w(M::ChCommentAddr), w.w(M::ChCommentSize), n, QStringLiteral("Channel Comment"));
    b.spare(end + 1, w.w(M::ChUUnitsAddr));
    // Address 0 means there is no such block here; without the test the header's own words would
    // be shown as unit texts.
    if (w.w(M::ChUUnitsAddr) > 0)
        b.texts(w.w(M::ChUUnitsAddr), w.w(M::ChUUnitsSize), n, QStringLiteral("User Units"));
    b.separator();
    b.row(w.w(M::TotalConfigSize), QStringLiteral("EOD"), {});

    if (status)
        StatusPart(table, *status);
    return table;
}

// Decodes the older layout, where each field has a fixed place and no header has to be read first.
// Raw word pairs and the numbers decoded from them stand in two rows with the same address and
// label.
DumpTable LegacyFunctionView(const RegisterWords& words, const QByteArray& text)
{
    DumpTable table;
    SetFormat(table, {QStringLiteral(">Addr  "), QStringLiteral("<Description  "), QStringLiteral(">Data     ")});
    table.headings << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("3");
    // The format's "Data" heading is replaced so that the four value columns are numbered 0 to 3.
    table.headings[2] = QStringLiteral("0");
    table.alignments += QStringLiteral(">>>");
    const QString wide = QStringLiteral("  FFFF FFFF ");
    table.widthSamples[2] = DateSample();
    table.widthSamples << DateSample() << wide << wide;
    table.fixedColumns = 2;
    table.mergeLabels = true;

    const Words w(words, text);
    auto add = [&](qint64 addr, const QString& label, const QStringList& values) {
        DumpRow r;
        r.cells << Hex(addr) << label << values;
        table.rows.push_back(std::move(r));
    };
    // Missing words give empty cells in this view.
    auto hex = [&](qint64 k) { return w.has(k) ? Hex(w.w(k)) : QString(); };
    auto single = [&](qint64 k) { return w.has(k, 2) ? ShortestSingle(w.F(k)) : QString(); };
    auto pair = [&](qint64 k) { return FormatWordPair(words, static_cast<int>(k)); };
    auto date = [&](qint64 k) { return w.has(k, 2) ? Utils::FormatDateTimeShort(w.D(k)) : QString(); };

    // Word offsets in the image from the fixed registers of the old layout.
    namespace L = RegisterMap::Legacy;
    // The layout's constants are register numbers, whereas the words start at the configuration
    // block; subtracting its start gives the index into them.
    auto at = [](std::uint16_t reg) { return qint64(reg) - L::ConfigBlock; };
    const qint64 advanced = at(L::AdvancedCal), ranges = at(L::RangeCodes), name = at(L::Name);
    const qint64 field = at(L::FieldCal), serial = at(L::SerialNumber);

    constexpr int entry = L::ChannelEntryWords;
    for (int j = 0; j < 10; ++j)
        add(entry * j, QStringLiteral("PIB (%1)").arg(j), {hex(entry * j), hex(entry * j + 1), hex(entry * j + 2)});
    add(advanced - 2, QStringLiteral("n/a"), {hex(advanced - 2), hex(advanced - 1)});
    // Six groups of eight words, each four two-word numbers. Even groups are labelled m and odd
    // ones b, in pairs: j = 3 starts at advanced + 24 and is labelled "A Cal-b(1)".
    for (int j = 0; j < 6; ++j) {
        const qint64 a = advanced + 8 * j;
        const QString label = QStringLiteral("A Cal-%1(%2)").arg(j % 2 == 0 ? QLatin1Char('m') : QLatin1Char('b')).arg(j / 2);
        add(a, label, {pair(a), pair(a + 2), pair(a + 4), pair(a + 6)});
        add(a, label, {single(a), single(a + 2), single(a + 4), single(a + 6)});
    }
    add(ranges, QStringLiteral("Ranges"), {hex(ranges), hex(ranges + 1)});
    add(ranges + 2, QStringLiteral("??"), {hex(ranges + 2), hex(ranges + 3), hex(ranges + 4), hex(ranges + 5)});
    add(ranges + 6, QStringLiteral("??"), {hex(ranges + 6), hex(ranges + 7), hex(ranges + 8), hex(ranges + 9)});
    // The name's 24 characters, shown as two halves.
    const qint64 nameChars = 2 * L::NameWords;
    const QString first = w.chars(2 * name, nameChars / 2).trimmed();
    const QString second = w.chars(2 * name + nameChars / 2, nameChars / 2).trimmed();
    // The length is taken from the whole name, because trimming the halves separately may drop
    // blanks where they meet.
    add(name, QStringLiteral("Description"),
        {first, second, QStringLiteral("len=") + QString::number(w.chars(2 * name, nameChars).trimmed().size())});
    // Each of the three entries takes four words, that is two numbers, again shown raw and then
    // decoded.
    for (int j = 0; j < 3; ++j) {
        const qint64 a = field + 4 * j;
        const QString label = QStringLiteral("F Cal(%1)").arg(j);
        add(a, label, {pair(a), pair(a + 2)});
        add(a, label, {single(a), single(a + 2)});
    }
    // The dates are located relative to the field calibration block, two words each.
    const qint64 fieldDates = field + RegisterMap::LegacyCal::FieldDates;
    add(serial, QStringLiteral("F Cal Date"), {date(fieldDates), date(fieldDates + 2)});
    // High word first; shown unsigned so that a high word of 0x8000 or more is not negative.
    add(serial, QStringLiteral("Serial number"),
        {w.has(serial, 2) ? QString::number((quint32(w.w(serial)) << 16) | quint32(w.w(serial + 1))) : QString()});
    add(serial + 2, QStringLiteral("Sensor"), {pair(serial + 2), pair(serial + 4), pair(serial + 6)});
    DumpRow gap;
    gap.separator = true;
    table.rows.push_back(gap);
    // The end mark uses the layout's fixed length, so it shows the same address however many words
    // were loaded.
    add(L::ConfigWords, QStringLiteral("EOD"), {});
    return table;
}

// Writes the headings and then each row as lines for the clipboard, every line starting with CR
// LF. Numbers are left bare so that they can be pasted as numbers; other cells are quoted.
QString CopyText(const DumpTable& table)
{
    QString out;
    const int columns = table.columnCount();
    auto addRow = [&](const QStringList& cells) {
        out += QStringLiteral("\r\n\"") + cells.value(0) + QLatin1Char('"');
        for (int c = 1; c < columns; ++c) {
            // value() returns an empty string past the end of the list, so short rows and
            // separators, which have no cells, still give a line with the full number of columns.
            const QString cell = cells.value(c);
            out += QLatin1Char('\t');
            if (Utils::IsNumericText(cell))
                out += cell;
            else
                out += QLatin1Char('"') + cell + QLatin1Char('"');
        }
    };
    addRow(table.headings);
    for (const DumpRow& row : table.rows)
        addRow(row.cells);
    return out;
}

// Fetches the status block for the decoded view. Failure is reported through ok and not by an
// empty result, so the caller can pass the value on either way.
StatusWords ReadStatusWords(int address)
{
    using namespace RegisterMap;
    StatusWords status;
    // Sized and zeroed before the read, so the buffer has its full length on entry whatever the
    // outcome.
    status.words.assign(Status::Words, 0);
    status.ok = Modbus::ReadRegisters(address, Status::Start, Status::Words, status.words, QLatin1String(Status::OpRead)) == stsOK;
    return status;
}

}  // namespace diagnostics
