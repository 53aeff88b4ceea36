// CSensor: the sensor data file (".tvd") of both layouts: the signature and header checks, the
// records into the record table with the time-stamp repair, and the old-layout configuration
// image of a KP44 object.
//
// A data file is what the user takes home, and it arrives from anywhere: every size and offset
// it gives (configuration size, channel count, block addresses and sizes) is checked against
// the file's length and the buffers before it is used, and a file that fails is refused with
// its message.
//
// Layout (offsets in bytes; every instrument word high byte first):
//   new layout   0     128-byte text head "VQK:TVQ+" CR LF ... (13 lines)
//                128   the configuration block, T = TotalConfigSize words; MAGIC in its words 2-3
//                128 + 2T   the 128-byte session header
//                256 + 2T   the records, RecordSize words each
//   old layout   0     the 256-byte fixed configuration block; MAGIC in its words 126-127
//                256   the session header
//                384   the records

#include "sensor/CSensor.h"
#include "sensor/PartialFile.h"
#include "sensor/CSensorStatisticsPass.h"

#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/SensorComm.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "platform/Platform.h"
#include "sensor/PackedDate.h"
#include "sensor/Range.h"
#include "sensor/RegisterMap.h"
#include "platform/FileKind.h"
#include "sensor/SensorTexts.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <new>

namespace RM = RegisterMap;

namespace {

constexpr qint64 kMinimumFileBytes = 384;
constexpr qint64 kTextHeadBytes = 128;
constexpr int kTextHeadLines = 13;
constexpr qint64 kSessionHeaderBytes = 128;
constexpr int kOldImageWords = 128;
constexpr int kOldDescriptionByte = 192;
constexpr int kOldDescriptionChars = 24;
constexpr int kOldSerialWord = 120;
constexpr int kOldMagicWord = 126;
constexpr int kOldRangeWord = 80;
constexpr int kOldAdvancedWord = 32;
constexpr int kOldFieldWord = 108;
constexpr int kNewMagicWord = 66;  // words 2-3 of the configuration block behind the text head
constexpr int kWordBufferWords = 2049;
constexpr double kOldMinimumInterval = 100;
constexpr int kProgressEvery = 100;
// Records are read in blocks of about this many bytes, never one read per record.
constexpr qint64 kReadBlockBytes = 1 << 20;

const QByteArray kSignature = QByteArrayLiteral("VQK:TVQ+\r\n");
// How model 4's name was spelled in files of older program versions.
const QString kOldModel4Name = QStringLiteral("MV-Q");

const char kEmptyFile[] = "Selected File is Empty or is not a Quorvex Data File";
const char kUnreadable[] = "File header is unreadable.";
const char kOldInterface[] = "File is from an earlier interface version!";
const char kReadAnyway[] = "Attempt to read anyway? (May crash!)";
const char kOpenTitle[] = "Open Data File";

// The number a text line starts with, as the head writes numbers (" 123 ", "-5 "): blanks, an
// optional sign, digits; anything after them is ignored; no digits reads as 0.
qint64 numberOf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (int digits = 0; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i, ++digits) {
        if (digits >= 18)
            return 0;  // beyond any number the head holds
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

// The text lines of the head: up to 13, each ended by CR LF (a lone CR or LF also ends one),
// none reaching beyond the head's 128 bytes.
QStringList headLines(const QByteArray& head)
{
    QStringList lines;
    qsizetype pos = 0;
    while (lines.size() < kTextHeadLines && pos < head.size()) {
        qsizetype end = pos;
        while (end < head.size() && head.at(end) != '\r' && head.at(end) != '\n')
            ++end;
        lines << QString::fromLatin1(head.constData() + pos, end - pos);
        if (end < head.size() && head.at(end) == '\r')
            ++end;
        if (end < head.size() && head.at(end) == '\n')
            ++end;
        pos = end;
    }
    while (lines.size() < kTextHeadLines)
        lines << QString();
    return lines;
}

quint32 registerLongAt(const RegisterWords& words, int index)
{
    return static_cast<quint32>(words[static_cast<std::size_t>(index)] & 0xFFFF) |
           static_cast<quint32>(words[static_cast<std::size_t>(index) + 1] & 0xFFFF) << 16;
}

// The words of bytes, high byte first.
RegisterWords wordsOf(const QByteArray& bytes)
{
    RegisterWords words(static_cast<std::size_t>(bytes.size() / 2), 0);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = data[2 * i] << 8 | data[2 * i + 1];
    return words;
}

// Where a block of a new-layout configuration lies: its byte offset from the block's start, from
// the absolute register the header gives (registers count from 0x8000); false for a place before
// the block or a negative size.
bool blockOffset(qint64 absoluteRegister, qint64 sizeWords, qint64& offsetBytes)
{
    const qint64 relative = absoluteRegister - RM::MemoryMap::Base;
    if (relative < 0 || sizeWords < 0)
        return false;
    offsetBytes = 2 * relative;
    return true;
}

// 1 April 3000, the sentinel after the last record.
double endSentinel() { return DateTime::FromParts(3000, 4, 1); }

// What is told of a file that holds fewer whole records than its head says its session held when
// the upload began (an upload that stopped early: a failed read, a lost line, a cancel), at a
// record boundary or inside a record (a crash during a write, a copy cut short); an append
// completes it, as its head is kept.
QString partialText(qint64 whole, qint64 partBytes, qint64 promised)
{
    return PartialFile::Text(QStringLiteral("Selected File"), {whole, promised, partBytes}, PartialFile::Next::Append);
}

// Whether the bytes from Start begin a data file of either layout: the new layout's first line
// whole, or the old layout's signature at the end of its 256-byte block.
bool beginsAsDataFile(QIODevice& file, qint64 start)
{
    if (start < 0 || !file.seek(start))
        return false;
    const QByteArray bytes = file.read(2 * kOldImageWords);
    if (bytes.startsWith(kSignature))
        return true;
    if (bytes.size() < 2 * kOldImageWords)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2 * kOldMagicWord;
    const quint32 magic = quint32(b[0] << 8 | b[1]) | quint32(b[2] << 8 | b[3]) << 16;
    return magic == RM::MemoryMap::MagicValue;
}

// A data file cut short before its first record (a copy or an upload that stopped early).
QString cutText(qint64 bytes)
{
    return QStringLiteral("Selected File is a Quorvex Data File cut short: it ends after %1 bytes, inside its "
                          "headers, and holds no record. The upload or copy that made it stopped early; upload the "
                          "session again.")
        .arg(PartialFile::Grouped(bytes));
}

}  // namespace

// ---- Reading a file ---------------------------------------------------------------------------------

bool CSensor::ReadFile(const QString& Filename, bool NoErrorMsg)
{
    QFile file(Filename);
    // A pipe or a device under a data file's name would block the open (or the reads) for ever.
    QString refused;
    if (!platform::IsRegularOrMissing(Filename))
        refused = QLatin1String(platform::kNotRegularFile);
    else if (!file.open(QIODevice::ReadOnly))
        refused = file.errorString();
    if (!refused.isEmpty()) {
        image_.fileName = Filename;
        image_.isTVB = false;
        if (!NoErrorMsg)
            platform::prompts().critical(QStringLiteral("Cannot open the file ") + Utils::FileNameOf(Filename) +
                                             QStringLiteral(":\n") + refused,
                                         platform::appTitle());
        return false;
    }
    const bool ok = ReadFile(file, Filename, NoErrorMsg);
    file.close();
    return ok;
}

bool CSensor::ReadFile(QIODevice& Source, const QString& Filename, bool NoErrorMsg)
{
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    image_.fileName = Filename;
    image_.isTVB = false;
    bool ok = false;
    const QString kind = Filename.right(4).toUpper();
    if (!Source.isOpen() || !Source.isReadable() || Source.isSequential()) {
        platform::desktop().setPointer(platform::Pointer::Default);
        if (!NoErrorMsg)
            platform::prompts().critical(QStringLiteral("Cannot read the file ") + Utils::FileNameOf(Filename),
                                         platform::appTitle());
        return false;
    }
    try {
        if (kind == QLatin1String(".TVD")) {
            ok = ReadDataFile(Source, NoErrorMsg);
        } else if (kind == QLatin1String(".TVB")) {
            ok = ReadBaroFile(Source);
        } else {
            platform::desktop().setPointer(platform::Pointer::Default);
            if (!NoErrorMsg)
                platform::prompts().critical(QStringLiteral("Not a valid Quorvex data file: ") + u'\n' +
                                                 Utils::FileNameOf(Filename),
                                             platform::appTitle());
        }
    } catch (const std::bad_alloc&) {
        // More records than the memory holds: the table is given up, nothing half-read is kept.
        AllocateRecordTable(0, true);
        platform::desktop().setPointer(platform::Pointer::Default);
        if (!NoErrorMsg)
            platform::prompts().critical(QStringLiteral("Not enough memory to read the file ") +
                                             Utils::FileNameOf(Filename),
                                         platform::appTitle());
        ok = false;
    }
    if (ok) {
        image_.timeStamp.front() = 0;
        image_.timeStamp.back() = endSentinel();
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    return ok;
}

bool CSensor::ReadAt(QIODevice& File, qint64 Offset, qint64 Count, QByteArray& Bytes)
{
    Bytes.clear();
    if (Offset < 0 || Count < 0 || Offset > File.size() || Count > File.size() - Offset)
        return false;
    if (!File.seek(Offset))
        return false;
    Bytes = File.read(Count);
    return Bytes.size() == Count;
}

bool CSensor::ReadRecordAsWords(qint32 RecordSizeWord, QIODevice& Fileno)
{
    if (RecordSizeWord < 0 || RecordSizeWord > kWordBufferWords)
        return false;
    const qint64 bytes = 2 * qint64(RecordSizeWord);
    if (Fileno.size() - Fileno.pos() < bytes)
        return false;
    QByteArray read = Fileno.read(bytes);
    if (read.size() != bytes)
        return false;
    recordBytes_ = read;
    if (wordBuffer_.size() != static_cast<std::size_t>(kWordBufferWords))
        wordBuffer_.assign(static_cast<std::size_t>(kWordBufferWords), 0);
    const auto* data = reinterpret_cast<const unsigned char*>(recordBytes_.constData());
    for (qint32 i = 0; i < RecordSizeWord; ++i)
        wordBuffer_[static_cast<std::size_t>(i)] = data[2 * i] << 8 | data[2 * i + 1];
    recordWordsRead_ = RecordSizeWord;
    return true;
}

RegisterWords CSensor::RecordWords() const
{
    return RegisterWords(wordBuffer_.begin(), wordBuffer_.begin() + recordWordsRead_);
}

bool CSensor::HeaderRefused(const QString& Message, bool NoErrorMsg, bool Warning)
{
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!NoErrorMsg) {
        if (Warning)
            platform::prompts().warning(Message, QLatin1String(kOpenTitle));
        else
            platform::prompts().critical(Message, QLatin1String(kOpenTitle));
    }
    return false;
}

// ---- The header --------------------------------------------------------------------------------------

bool CSensor::ReadHeader(QIODevice& File, qint64 Start, bool NoErrorMsg)
{
    if (Start < 0 || File.size() - Start < kMinimumFileBytes)
        return HeaderRefused(Start == 0 && beginsAsDataFile(File, Start) ? cutText(File.size()) : QLatin1String(kEmptyFile),
                             NoErrorMsg, true);
    if (!File.seek(Start) || !ReadRecordAsWords(kOldImageWords, File))
        return HeaderRefused(QLatin1String(kEmptyFile), NoErrorMsg, true);
    image_.headerString = recordBytes_;
    const RegisterWords words = RecordWords();

    if (registerLongAt(words, kOldMagicWord) == RM::MemoryMap::MagicValue)
        return ReadHeaderOld(File, Start, words, NoErrorMsg);
    if (recordBytes_.startsWith(kSignature) && registerLongAt(words, kNewMagicWord) == RM::MemoryMap::MagicValue)
        return ReadHeaderNew(File, Start, NoErrorMsg);
    return HeaderRefused(QLatin1String(SensorTexts::kNotDataFile), NoErrorMsg, true);
}

bool CSensor::ReadHeaderOld(QIODevice& File, qint64 Start, const RegisterWords& Words, bool NoErrorMsg)
{
    image_.newInterface = false;
    image_.sensorCode = 1;
    image_.description = SensorTexts::TrimTrailingBlanks(QString::fromLatin1(image_.headerString.mid(kOldDescriptionByte, kOldDescriptionChars)));
    const quint32 serial = static_cast<quint32>(Words[kOldSerialWord] & 0xFFFF) << 16 |
                           static_cast<quint32>(Words[kOldSerialWord + 1] & 0xFFFF);
    image_.serialNo = static_cast<qint32>(serial);
    ApplyOldLayoutDefaults();
    if (image_.channelCount > 0) {
        // The table ends at its first type 0, after at most 32 channels: every index below stays
        // inside the 128 words, and the calibration decoders read 0 past their end.
        DecodeChannelInfoOld(Words, 0);
        for (int n = 0; n < image_.channelCount; ++n) {
            const std::size_t c = static_cast<std::size_t>(n);
            image_.channelRangeCode[c] = Words[static_cast<std::size_t>(kOldRangeWord + n)] & 0xFFFF;
            image_.channelRangeText[c] = Range::RangeText(image_.sensorCode, image_.channelCode[c], image_.channelRangeCode[c]);
        }
        SizeAdvancedCal();
        DecodeAdvancedCal(Words, kOldAdvancedWord);
        SizeFieldCal();
        int start = kOldFieldWord;
        DecodeFieldCal(Words, start);
        // The session header follows the block; the file holds it (it is at least 384 bytes
        // from Start).
        QByteArray session;
        if (!ReadAt(File, Start + 2 * kOldImageWords, kSessionHeaderBytes, session))
            return HeaderRefused(QLatin1String(kEmptyFile), NoErrorMsg, true);
        image_.sessionHeaderString = session;
    }
    const double interval = AdvancedCal(1, 7);
    image_.continuousInterval = interval >= kOldMinimumInterval ? interval : kOldMinimumInterval;
    SizeReadingArrays();
    return true;
}

bool CSensor::ReadHeaderNew(QIODevice& File, qint64 Start, bool NoErrorMsg)
{
    namespace CI = RM::ChannelInfo;
    image_.newInterface = true;
    const auto unreadable = [NoErrorMsg] { return HeaderRefused(QLatin1String(kUnreadable), NoErrorMsg, false); };

    // The text head.
    QByteArray head;
    if (!ReadAt(File, Start, kTextHeadBytes, head))
        return unreadable();
    QStringList lines = headLines(head);
    if (lines[1].toUpper() == kOldModel4Name)
        lines[1] = SensorComm::SensorModelName(Models::Code(Model::MVQ));

    // The configuration block: at least its header, no more than the word buffer, and the
    // session header behind it inside the file.
    const qint64 blockStart = Start + kTextHeadBytes;
    if (!File.seek(blockStart) || !ReadRecordAsWords(1, File))
        return unreadable();
    const qint32 total = wordBuffer_[0] & 0xFFFF;
    if (total < RM::MemoryMap::HeaderWords || total > kWordBufferWords)
        return unreadable();
    // The block and the session header behind it do not fit: a data file was cut short.
    if (File.size() - blockStart < 2 * qint64(total) + kSessionHeaderBytes)
        return Start == 0 ? HeaderRefused(cutText(File.size()), NoErrorMsg, true) : unreadable();
    if (!File.seek(blockStart) || !ReadRecordAsWords(total, File))
        return unreadable();
    image_.headerString = recordBytes_;
    const RegisterWords config = RecordWords();
    if (!DecodeMemoryMap(config) || image_.channelCount < 1 || image_.channelCount > CI::MaxChannels)
        return unreadable();
    const int count = image_.channelCount;

    if (!HeadAgreesWithBlock(lines, total) && !NoErrorMsg)
        return unreadable();

    // What only the head holds.
    image_.description = SensorTexts::TrimBlanks(lines[2]);
    const qint64 address = numberOf(lines[9]);
    image_.modbusAddress = address >= std::numeric_limits<qint16>::min() && address <= std::numeric_limits<qint16>::max()
                         ? static_cast<qint16>(address)
                         : qint16(0);
    image_.softwareUploadVersion = SensorTexts::TrimBlanks(lines[11]);

    // The channel table, inside the block.
    qint64 infoOffset = 0;
    if (!blockOffset(image_.channelInfoAddr, qint64(CI::EntryWords) * count, infoOffset) ||
        infoOffset / 2 + qint64(CI::EntryWords) * count > total)
        return unreadable();
    DecodeChannelInfo(config, static_cast<int>(infoOffset / 2));

    if (!ReadHeaderBlocks(File, blockStart))
        return unreadable();

    // The session header; the records follow it.
    QByteArray session;
    if (!ReadAt(File, blockStart + 2 * qint64(total), kSessionHeaderBytes, session))
        return unreadable();
    image_.sessionHeaderString = session;

    // The record table sized for the records that follow.
    SizeReadingArrays();
    return true;
}

bool CSensor::HeadAgreesWithBlock(const QStringList& lines, qint32 total) const
{
    // The text head must agree with the configuration, test after test.
    QString nameArea;
    qint64 nameOffset = 0;
    const bool nameInBlock = image_.descriptionSize == 0 || (blockOffset(image_.descriptionAddr, image_.descriptionSize, nameOffset) &&
                                                       nameOffset / 2 + image_.descriptionSize <= total);
    if (nameInBlock)
        nameArea = QString::fromLatin1(image_.headerString.mid(nameOffset, 2 * qint64(image_.descriptionSize)));
    bool agrees = lines[1] == SensorComm::SensorModelName(image_.sensorCode);
    // The head holds the name with its control characters as blanks.
    agrees = agrees && nameInBlock &&
             SensorTexts::TrimBlanks(lines[2]) == SensorTexts::TrimBlanks(SensorTexts::BlankControls(nameArea));
    agrees = agrees && numberOf(lines[3]) == qint64(image_.serialNo);
    agrees = agrees &&
             SensorTexts::TrimBlanks(lines[7]) == QString::number(static_cast<quint32>(image_.channelsUsedMask), 16).toUpper();
    return agrees;
}

bool CSensor::ReadHeaderBlocks(QIODevice& File, qint64 blockStart)
{
    const int count = image_.channelCount;
    // A block that the header places: its bytes, when they lie inside the file. An empty block
    // (an instrument without that area) needs no bytes, so where its address points is of no
    // matter.
    const auto blockBytes = [&File, blockStart](qint64 absoluteRegister, qint64 sizeWords, QByteArray& bytes) {
        qint64 offset = 0;
        if (sizeWords == 0) {
            bytes.clear();
            return true;
        }
        return blockOffset(absoluteRegister, sizeWords, offset) &&
               ReadAt(File, blockStart + offset, 2 * sizeWords, bytes);
    };
    // A share of a text area in characters: size / channels x 2, halves to even.
    const auto shareChars = [count](qint64 sizeWords) {
        return static_cast<int>(Numeric::RoundEvenInt(double(sizeWords) / count * 2));
    };

    // The calibration blocks, each read through the word buffer.
    QByteArray bytes;
    if (image_.advancedCalSize > kWordBufferWords || image_.fieldCalSize > kWordBufferWords)
        return false;
    if (!blockBytes(image_.advancedCalAddr, image_.advancedCalSize, bytes))
        return false;
    SizeAdvancedCal();
    DecodeAdvancedCal(wordsOf(bytes), 0);
    if (!blockBytes(image_.fieldCalAddr, image_.fieldCalSize, bytes))
        return false;
    SizeFieldCal();
    int fieldStart = 0;
    DecodeFieldCal(wordsOf(bytes), fieldStart);

    // Channel descriptions and comments.
    for (int n = 0; n < count; ++n) {
        image_.channelDescription[static_cast<std::size_t>(n)].clear();
        image_.channelComment[static_cast<std::size_t>(n)].clear();
    }
    if (!blockBytes(image_.chDescAddr, image_.chDescSize, bytes))
        return false;
    SplitTextArea(bytes, shareChars(image_.chDescSize), image_.channelDescription);
    if (!blockBytes(image_.chCommentAddr, image_.chCommentSize, bytes))
        return false;
    SplitTextArea(bytes, shareChars(image_.chCommentSize), image_.channelComment);

    // Data loggers: user units, shown where the type's chosen unit is a user unit.
    if (Models::IsLogger(image_.sensorCode)) {
        for (int n = 0; n < count; ++n)
            image_.channelUserUnits[static_cast<std::size_t>(n)].clear();
        if (!blockBytes(image_.chUUnitsAddr, image_.chUUnitsSize, bytes))
            return false;
        SplitTextArea(bytes, shareChars(image_.chUUnitsSize), image_.channelUserUnits);
        SetUserUnitsTexts();
    }
    return true;
}

// ---- The records ---------------------------------------------------------------------------------

bool CSensor::ReadDataFile(QIODevice& File, bool NoErrorMsg)
{
    if (!ReadHeader(File, 0, NoErrorMsg))
        return false;

    // An older interface version than the model's minimum (the old layout counts as 103).
    const int minimum = Models::MinInterfaceVersion(image_.sensorCode);
    if (minimum >= 0 && image_.interfaceVersion < minimum) {
        platform::desktop().setPointer(platform::Pointer::Default);
        if (NoErrorMsg)
            return false;
        if (!gMode.gbFactoryMode) {
            platform::prompts().critical(QLatin1String(kOldInterface), platform::appTitle());
            return false;
        }
        const platform::Answer answer =
            platform::prompts().message(QLatin1String(kOldInterface) + u'\n' + QLatin1String(kReadAnyway),
                                        platform::Icon::Critical, platform::Buttons::OKCancel, platform::appTitle(),
                                        platform::Answer::OK);
        if (answer != platform::Answer::OK)
            return false;
        platform::desktop().setPointer(platform::Pointer::Hourglass);
    }

    // The minimum, maximum and mean are summed up as the records are decoded; the standard
    // deviation, which needs the mean, takes a pass of its own.
    bool cancel = false;
    StatisticsPass statistics;
    // Bytes after the last whole record: the file ends inside a record.
    const qint64 recordBytes = 2 * qint64(image_.recordSize);
    const qint64 partBytes = recordBytes > 0 ? std::max<qint64>(File.size() - File.pos(), 0) % recordBytes : 0;
    if (!ReadRecords(File, NoErrorMsg, cancel, statistics))
        return false;
    if (!cancel) {
        emit ProgressBlock(StatisticsColumns(), QStringLiteral("Computing Statistics"), cancel);
        StoreStatistics(statistics, cancel);
    }
    if (!cancel)
        ComputeDataStdDev(cancel);
    if (!cancel && !NoErrorMsg) {
        // A file that ends inside a record, or holds fewer records than its session held when the
        // upload began (the new layout's head, line 6, which an append leaves as it is), is told
        // as a head that cannot be read is; the whole records stay read.
        QByteArray head;
        const qint64 promised =
            image_.newInterface && ReadAt(File, 0, kTextHeadBytes, head) ? numberOf(headLines(head).at(5)) : 0;
        QString text;
        if (partBytes > 0 || promised > image_.recordCount)
            text = partialText(image_.recordCount, partBytes, promised);
        if (!text.isEmpty()) {
            platform::desktop().setPointer(platform::Pointer::Default);
            platform::prompts().warning(text, QLatin1String(kOpenTitle));
        }
    }
    return !cancel;
}

bool CSensor::ReadRecords(QIODevice& File, bool NoErrorMsg, bool& Cancel, StatisticsPass& Statistics)
{
    // Whole records from here to the end; a trailing piece shorter than a record is not read.
    const qint64 recordBytes = 2 * qint64(image_.recordSize);
    const qint64 available = File.size() - File.pos();
    qint64 count = recordBytes > 0 && available > 0 ? available / recordBytes : 0;
    count = std::min<qint64>(count, std::numeric_limits<qint32>::max() - 2);
    AllocateRecords(static_cast<qint32>(count));
    Statistics.Start(*this);

    Cancel = false;
    emit ProgressBlock(image_.recordCount, QStringLiteral("Reading Data"), Cancel);
    emit Progress(0, Cancel);

    // The time repair. Instruments stamp to the second, so in continuous mode several records
    // share a stamp: a group of equal stamps is spread forward one interval apart from its first
    // record, and when the next later stamp arrives the group is moved back so that its last
    // record lies one interval before that stamp. A group that starts at the record which closed
    // a moved-back group keeps its forward spacing, and so does every further group until the
    // stamp rises at two consecutive records. A stamp earlier than the one before marks the
    // file as corrupt there (CorruptAt) and is kept.
    image_.interpolatedTime = false;
    const double delta = image_.continuousInterval / 1000 / 24 / 60 / 60;
    double previous = 0;
    bool runOpen = false;
    qint32 runFirst = 0;
    bool movedBack = false;

    const std::size_t words = static_cast<std::size_t>(image_.recordSize);
    RegisterWords raw(words, 0);
    PackedDateDecoder packedDate;
    RecordDecoder decoder(*this);
    // The rows the table stores (all of them once it is allocated).
    const std::size_t width = static_cast<std::size_t>(std::max(image_.dataColumns, 0));
    const std::size_t rows = width ? image_.data.size() / width : 0;
    const qint64 perBlock = std::max<qint64>(1, kReadBlockBytes / std::max<qint64>(recordBytes, 1));
    QByteArray block;
    qint32 r = 1;
    while (r <= image_.recordCount) {
        const qint64 inBlock = std::min<qint64>(perBlock, qint64(image_.recordCount) - r + 1);
        block = File.read(inBlock * recordBytes);
        if (block.size() != inBlock * recordBytes) {
            platform::desktop().setPointer(platform::Pointer::Default);
            if (!NoErrorMsg)
                platform::prompts().critical(QStringLiteral("Error reading the file ") + Utils::FileNameOf(image_.fileName),
                                             platform::appTitle());
            return false;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        for (qint64 k = 0; k < inBlock; ++k, ++r) {
            const unsigned char* record = bytes + k * recordBytes;
            for (std::size_t w = 0; w < words; ++w)
                raw[w] = record[2 * w] << 8 | record[2 * w + 1];
            const double t = packedDate(static_cast<std::uint16_t>(raw[0]), static_cast<std::uint16_t>(raw[1]));
            decoder.Decode(r, raw);
            if (rows > static_cast<std::size_t>(r))
                Statistics.Add(image_.data.data() + static_cast<std::size_t>(r) * width);
            image_.timeStamp[static_cast<std::size_t>(r)] = t;

            if (t < previous) {
                previous = t;
                if (image_.corruptAt == 0)
                    image_.corruptAt = r;
            } else if (t > previous) {
                if (!runOpen) {
                    movedBack = false;
                } else if (!movedBack) {
                    for (qint32 i = r - 1; i >= runFirst; --i)
                        image_.timeStamp[static_cast<std::size_t>(i)] = image_.timeStamp[static_cast<std::size_t>(i) + 1] - delta;
                    movedBack = true;
                }
                runOpen = false;
                previous = t;
            } else {
                image_.timeStamp[static_cast<std::size_t>(r)] = image_.timeStamp[static_cast<std::size_t>(r) - 1] + delta;
                image_.interpolatedTime = true;
                if (!runOpen) {
                    runOpen = true;
                    runFirst = r - 1;
                }
            }

            if (r % kProgressEvery == 0) {
                emit Progress(r, Cancel);
                if (Cancel) {
                    emit Progress(image_.recordCount, Cancel);
                    return false;
                }
            }
        }
    }
    emit Progress(image_.recordCount, Cancel);
    return true;
}

// ---- The old-layout image of a KP44 object --------------------------------------------------------

QByteArray SensorData::CreateHeaderOld() const
{
    RegisterWords words(kOldImageWords, 0);
    const auto put = [&words](int index, qint64 value) {
        words[static_cast<std::size_t>(index)] = static_cast<qint32>(value & 0xFFFF);
    };
    const auto putFloat = [&words](int index, double value) { Utils::EncodeSensorFloat(words, index, value); };

    // The channel table (element code in the high byte, channel type in the low one): pressure
    // of element 1 with the pressure channel's slope, then thermistor temperature of element 1 at
    // 256 counts a unit.
    put(0, 0x0100 | ChannelTypes::Code(ChannelType::Pressure));
    put(1, ChannelSlope(1));
    put(3, 0x0100 | ChannelTypes::Code(ChannelType::Thermistor));
    put(4, 256);
    // The advanced block: channel 0's date (day 0), items 1 to 3, the block date (none), items
    // 5 to 7, taken from the pressure channel's items 1 to 6.
    putFloat(32, 0);
    putFloat(34, AdvancedCal(1, 1));
    putFloat(36, AdvancedCal(1, 2));
    putFloat(38, AdvancedCal(1, 3));
    putFloat(40, 0);
    putFloat(42, AdvancedCal(1, 4));
    putFloat(44, AdvancedCal(1, 5));
    putFloat(46, AdvancedCal(1, 6));
    // Range codes, pressure first.
    put(kOldRangeWord, ChannelRangeCode(1));
    put(kOldRangeWord + 1, ChannelRangeCode(0));
    // The name, 24 characters, two a word, the first in the high byte.
    QByteArray name = image_.description.toLatin1().left(kOldDescriptionChars);
    name.append(QByteArray(kOldDescriptionChars - name.size(), ' '));
    for (int i = 0; i < kOldDescriptionChars / 2; ++i)
        put(kOldDescriptionByte / 2 + i, static_cast<unsigned char>(name.at(2 * i)) << 8 |
                                             static_cast<unsigned char>(name.at(2 * i + 1)));
    // The field block: items 1 and 2 of pressure, then of temperature.
    putFloat(kOldFieldWord, FieldCal(1, 1));
    putFloat(kOldFieldWord + 2, FieldCal(1, 2));
    putFloat(kOldFieldWord + 4, FieldCal(0, 1));
    putFloat(kOldFieldWord + 6, FieldCal(0, 2));
    // Serial number high word first, then the signature low word first.
    const auto serial = static_cast<quint32>(image_.serialNo);
    put(kOldSerialWord, serial >> 16);
    put(kOldSerialWord + 1, serial & 0xFFFF);
    put(kOldMagicWord, RM::MemoryMap::MagicLow);
    put(kOldMagicWord + 1, RM::MemoryMap::MagicHigh);
    return Modbus::WordsToBytes(kOldImageWords, words);
}
