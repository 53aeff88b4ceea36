/*
 * Turns the instrument's register words into ID text and back, keeps the sorted list file of known
 * IDs, and runs the reads, writes and queries of the probe table. File bytes become lines in
 * readLines and ParseList, InsertIds changes the lines, and ComposeList and writeLines put them
 * back. SensorTable keeps one copy of the words, which only a successful Load replaces. Assign and
 * Query load again after their command, so the texts for a lost reply, which look at that copy,
 * belong directly after the call they describe.
 */
#include "settings/OneWireTable.h"

#include "link/Modbus.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "platform/FileWrite.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace OneWire {

namespace {

// Upper and lower case both count. -1 marks a character that is no digit, so pairValue can tell it
// from the digit 0.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The hexadecimal number at the start of a pair of characters (one digit alone counts too); 0
// when the pair does not begin with a digit or is missing.
int pairValue(const QString& id, qsizetype at)
{
    if (at >= id.size())
        return 0;
    const int hi = hexValue(id.at(at));
    if (hi < 0)
        return 0;
    // A second character that is missing or no digit leaves the first digit alone: "A5" gives 10 *
    // 16 + 5 = 165, while "7" and "7G" both give 7.
    const int lo = at + 1 < id.size() ? hexValue(id.at(at + 1)) : -1;
    return lo < 0 ? hi : hi * 16 + lo;
}

// The lines of the list file without their line ends.
bool readLines(const QString& path, QStringList& lines, QString* error)
{
    QByteArray content;
    platform::FileReadError refused;
    if (!platform::ReadWholeFile(path, kMaxListBytes, content, &refused)) {
        if (error)
            *error = refused.reason;
        return false;
    }
    // The caller's lines are replaced only here, after a complete read; a refused read leaves them
    // untouched.
    lines = ParseList(content);
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error)
{
    const QByteArray content = ComposeList(lines);
    // The limit is the one readLines applies, so a list is never written that could not be read
    // back afterwards.
    if (content.size() > kMaxListBytes) {
        if (error)
            *error = QStringLiteral("The list would grow beyond %1 bytes.").arg(kMaxListBytes);
        return false;
    }
    QString reason;
    if (!platform::SaveWholeFile(path, content, reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

}  // namespace

// The low byte comes first in the text: the word 0x0128 gives "28" and then "01", so "2801".
// IdTextToWords is the inverse.
QString WordsToIdText(const RegisterWords& table, int first, int count)
{
    QString text;
    for (int i = first; i < first + count; ++i) {
        // An index outside the table counts as 0 instead of being read, so the text still covers
        // Count words.
        const qint32 w = i >= 0 && static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)] : 0;
        text += Utils::Hex2(w & 0xFF) + Utils::Hex2((w >> 8) & 0xFF);
    }
    return text;
}

void IdTextToWords(RegisterWords& table, int channelIndex, const QString& id)
{
    if (channelIndex < 0 || channelIndex >= kChannels)
        return;
    const std::size_t first = static_cast<std::size_t>(channelIndex * kWordsPerChannel);
    // A table too short for this channel is filled up with zeros first, which keeps the writes
    // below inside it. A longer table keeps its size and its other channels.
    if (table.size() < first + kWordsPerChannel)
        table.resize(first + kWordsPerChannel, 0);
    for (int k = 0; k < kWordsPerChannel; ++k) {
        // Word k takes the characters 4k to 4k + 3. For "2801" at k = 0, low is 0x28 = 40 and high
        // is 1, so the word is 1 * 256 + 40 = 296, or 0x0128.
        const int low = pairValue(id, 4 * k);
        const int high = pairValue(id, 4 * k + 2);
        table[first + static_cast<std::size_t>(k)] = high * 256 + low;
    }
}

QString ListFolder()
{
    // Trimming makes a setting of blanks alone count as empty, which selects the program's folder.
    const QString folder = AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("SIDPath")).trimmed();
    return folder.isEmpty() ? platform::places().programDir() : folder;
}

// ---- The list file ------------------------------------------------------------------------------

QStringList ParseList(const QByteArray& content)
{
    QStringList lines;
    // Splitting empty content would give one empty line, and InsertIds would then take the list
    // for one that already has its header.
    if (content.isEmpty())
        return lines;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Latin-1 maps each byte to one character, so ComposeList gives back the same bytes for
        // lines nobody changed.
        lines << QString::fromLatin1(line);
    }
    // The last line's end makes no line of its own.
    if (content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// The last line gets its line end too, and a file that came with LF alone is written back with CR
// LF.
QByteArray ComposeList(const QStringList& lines)
{
    QByteArray content;
    for (const QString& line : lines)
        content += line.toLatin1() + "\r\n";
    return content;
}

// The scan stops at the first greater line, so it relies on the lines after the header being in
// ascending order. With "01", "10", "30" in the list, "20" stops at index 2 and goes in before
// "30". An ID greater than all others keeps the start value of at and is appended. The header
// given back to an empty list does not count as a change in the result.
bool InsertIds(QStringList& lines, const QStringList& ids)
{
    // A file emptied by hand gets its header back, so the first ID is not taken for it.
    if (lines.isEmpty())
        lines << QLatin1String(kListHeader);
    bool changed = false;
    for (const QString& id : ids) {
        // Line 1 is never compared: an ID that sorts before it still goes after it.
        qsizetype at = lines.size();
        bool listed = false;
        // The lines are searched anew for each ID, including those just inserted, so an ID that
        // occurs twice in Ids is found as listed the second time.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines.at(i) == id) {
                listed = true;
                break;
            }
            if (id < lines.at(i)) {
                at = i;
                break;
            }
        }
        if (listed)
            continue;
        lines.insert(at, id);
        changed = true;
    }
    return changed;
}

bool IdList::Ensure(QString* error) const
{
    // Only a list that is not there is created: one that is there but cannot be read (no rights,
    // no regular file, too large) is the user's and stays as it is.
    if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink()) {
        // exists() follows a link and is false when its target is gone; the isSymLink test brings
        // such a link here too, so it is not replaced by a new file. The lines are dropped: the
        // read only tells whether the list is usable.
        QStringList lines;
        return readLines(path_, lines, error);
    }
    return writeLines(path_, {QLatin1String(kListHeader), QLatin1String(kNoId)}, error);
}

bool IdList::Entries(QStringList& entries, QString* error) const
{
    QStringList lines;
    if (!readLines(path_, lines, error))
        return false;
    // A list with no line, or with the header alone, gives no entries and still counts as success.
    entries = lines.mid(1);
    return true;
}

IdList::Outcome IdList::Insert(const QStringList& ids, QString* error) const
{
    // The file is read again for each insertion, so entries added to it since the window last
    // showed it are kept.
    QStringList lines;
    if (!readLines(path_, lines, error))
        return Outcome::Failed;
    const bool changed = InsertIds(lines, ids);
    if (!changed)
        return Outcome::Unchanged;
    return writeLines(path_, lines, error) ? Outcome::Added : Outcome::Failed;
}

// ---- The instrument's table ---------------------------------------------------------------------

StatusCode SensorTable::Load()
{
    // The read goes into words of its own, so a failure halfway cannot leave words_ mixed from old
    // and new values.
    RegisterWords words(kChannels * kWordsPerChannel, 0);
    const StatusCode rc = sensor_.List1WSensorID(words);
    lastRead_ = rc;
    valid_ = rc == stsOK;
    if (valid_)
        words_ = words;
    return rc;
}

QString SensorTable::IdText(int channel) const
{
    // Channels count from 1 and words from 0: channel 1 is words 0 to 3, channel 32 is words 124
    // to 127.
    return WordsToIdText(words_, (channel - 1) * kWordsPerChannel, kWordsPerChannel);
}

SensorTable::Result SensorTable::Assign(const Modbus::WritePermit& permit, int channel, const QString& id)
{
    if (channel < 1 || channel > kChannels)
        return {stsUnrecognizedParameter, QLatin1String(kSaveOperation)};
    // The other channels go back as the instrument holds them now, never as a stale or failed read.
    if (const StatusCode rc = Load(); rc != stsOK)
        return {rc, QLatin1String(kReadOperation)};
    // The change is made in a second copy, so words_ holds only what the instrument has answered,
    // even when the write fails.
    RegisterWords words = words_;
    IdTextToWords(words, channel - 1, id);
    const WriteOutcome::Watch watch;
    StatusCode written = stsOK;
    {
        // The block ends the life of change right after the write, before the table is read again;
        // its note speaks of a port lost under the write.
        const Modbus::ChangeUnderWay change(id, AssignLineLostNote(channel, id));
        written = sensor_.Save1WSensorID(permit, words);
    }
    // Settled before the table is read again, so the answer concerns the write alone.
    const bool noReply = written != stsOK && watch.noReply(written);
    const StatusCode reread = Load();
    // A failed write is reported ahead of a failed reread, which the caller can still learn from
    // LastRead.
    if (written != stsOK)
        return {written, QLatin1String(kSaveOperation), noReply};
    if (reread != stsOK)
        return {reread, QLatin1String(kReadOperation)};
    return {};
}

SensorTable::Result SensorTable::Query(const Modbus::WritePermit& permit, int channel)
{
    Result result;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Modbus::ChangeUnderWay change(QStringLiteral("the query"), QueryLineLostNote(channel));
        // The call takes the channel counted from 0, unlike this method.
        rc = sensor_.Query1WSensorID(permit, channel - 1);
    }
    // A failed query does not end the method: the wait and the read still follow, so the copy and
    // LastRead are up to date whatever the result says.
    if (rc != stsOK)
        result = {rc, QLatin1String(kQueryOperation), watch.noReply(rc)};
    // The instrument needs a moment to talk to the probe; the windows stay alive meanwhile.
    platform::Clock& clock = platform::clock();
    const qint64 end = clock.ms() + kQueryWaitMs;
    while (clock.ms() < end) {
        clock.processEvents();
        // Short sleeps of at most 20 ms let events be handled in between.
        clock.sleep(static_cast<int>(std::min<qint64>(20, end - clock.ms())));
    }
    Load();
    return result;
}

QString SensorTable::AssignLostText(int channel, const QString& id) const
{
    const QString sent = QStringLiteral("No reply came after %1 was sent for channel %2").arg(id).arg(channel);
    // A table that could not be read again greys << Assign (it writes the whole table): the window
    // reads it when it opens.
    if (!valid_)
        return sent + QStringLiteral(", and the table could not be read again: the sensor may or may not hold it now."
                                     "\r\n\r\nClose this window and open 1-Wire Table... again once the sensor "
                                     "answers; << Assign then sends it again.");
    // Holds for a call after Assign, whose last Load has put the instrument's present ID into the
    // copy.
    if (IdText(channel) == id)
        return sent + QStringLiteral(", but the table read back holds it: the sensor took it.");
    return sent + QStringLiteral(", and the table read back does not hold it: the sensor did not take it.\r\n\r\n<< "
                                 "Assign sends it again.");
}

// Static, and worded without an outcome, because the text is handed over before the write is sent.
QString SensorTable::AssignLineLostNote(int channel, const QString& id)
{
    return QStringLiteral("The sensor may or may not hold %1 for channel %2 now. Close this window, then Rescan "
                          "Sensors (F5) opens the port again, and 1-Wire Table... shows what the sensor holds.")
        .arg(id)
        .arg(channel);
}

QString SensorTable::QueryLineLostNote(int channel)
{
    return QStringLiteral("The sensor may or may not have read the probe's ID into channel %1. Close this window, "
                          "then Rescan Sensors (F5) opens the port again, and 1-Wire Table... shows what the sensor "
                          "holds.")
        .arg(channel);
}

QString SensorTable::QueryLostText(int channel) const
{
    // Unlike an assignment, a query has no expected ID to compare with the table, so the text
    // leaves the outcome open even after a good read.
    const QString sent = QStringLiteral("No reply came after the query for channel %1 was sent: the sensor may or may "
                                        "not have read the probe's ID into it.")
                             .arg(channel);
    if (!valid_)
        return sent + QStringLiteral(" The table could not be read again.\r\n\r\nQuery asks again.");
    return sent + QStringLiteral(" The table, read again after it, shows what the sensor holds.");
}

}  // namespace OneWire
