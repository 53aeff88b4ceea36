#include "link/Connections.h"

#include "link/Numeric.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "platform/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>

const ConnectionEntry& ConnectionTable::operator[](int index) const
{
    Q_ASSERT(Has(index));
    if (!Has(index)) {
        static const ConnectionEntry none;
        return none;
    }
    return entries_[static_cast<std::size_t>(index - 1)];
}

namespace Connections {

namespace {
const QString kFileName = QStringLiteral("connections.inf");
const QString kBackupName = QStringLiteral("connections.bak");

// A number of bytes with the thousands grouped, as the user reads it.
QString byteCount(qint64 bytes) { return QLocale().toString(bytes); }

// Reads the table file; false with the reason when it exists but cannot be read (Missing tells a
// file that is not there).
bool readTable(const QString& path, QByteArray& bytes, QString& reason, bool& missing)
{
    missing = false;
    platform::FileReadError error;
    // A table of a few hundred connections is a few dozen KB; MaxTableBytes is far above it.
    if (platform::ReadWholeFile(path, MaxTableBytes, bytes, &error))
        return true;
    if (!QFileInfo::exists(path)) {
        missing = true;
        return false;
    }
    switch (error.refusal) {
    case platform::ReadRefusal::TooLarge:
        reason = QStringLiteral("It holds %1 bytes, more than the %2 bytes a connection table may hold.")
                     .arg(byteCount(QFileInfo(path).size()), byteCount(MaxTableBytes));
        break;
    default:
        if (!platform::IsRegularOrMissing(path)) {
            reason = QStringLiteral("It is %1, not a file.").arg(platform::NotRegularKind(path));
        } else {
            reason = error.reason;
            if (!reason.endsWith(QLatin1Char('.')))
                reason += QLatin1Char('.');
        }
        break;
    }
    return false;
}

// A folder is writable when a file can really be made in it (permissions alone can mislead).
bool folderWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quorvex-write-XXXXXX")));
    return probe.open();
}

QString userFolder()
{
    return platform::places().userDataDir();
}
}  // namespace

qint16 LeadingNumber16(const QString& column)
{
    // Blanks, then an optional sign, digits with an optional fraction, and an optional exponent.
    qsizetype i = 0;
    const qsizetype n = column.size();
    while (i < n && column[i] == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    if (i < n && (column[i] == QLatin1Char('+') || column[i] == QLatin1Char('-')))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && column[i].isDigit() && column[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < n && column[i] == QLatin1Char('.')) {
        ++i;
        const qsizetype fractionStart = i;
        while (i < n && column[i].isDigit() && column[i].unicode() < 128)
            ++i;
        digits += i - fractionStart;
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (column[i] == QLatin1Char('e') || column[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (column[j] == QLatin1Char('+') || column[j] == QLatin1Char('-')))
            ++j;
        const qsizetype expStart = j;
        while (j < n && column[j].isDigit() && column[j].unicode() < 128)
            ++j;
        if (j > expStart)
            end = j;
    }
    bool ok = false;
    const double value = column.mid(start, end - start).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    const double rounded = Numeric::RoundEven(value);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return 0;
    return static_cast<qint16>(rounded);
}

namespace {
// A character as a message names it: a visible one in quotes, any other by its code.
QString characterText(QChar c)
{
    const ushort code = c.unicode();
    const QString codeText = QStringLiteral("code %1 (hex %2)")
                                 .arg(code)
                                 .arg(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
    if (c.category() == QChar::Other_Control)
        return QStringLiteral("the control character of ") + codeText;
    if (c.isPrint() && !c.isSpace())
        return QLatin1Char('"') + c + QLatin1Char('"');
    return QStringLiteral("the character of ") + codeText;
}
}  // namespace

QString DialRefusal(const ConnectionEntry& entry)
{
    static const QString alphabet = QStringLiteral("0123456789 *#+ABCDabcd,WwPpTt!@-()");
    QStringList reasons;
    const auto refused = std::find_if(entry.Dial.begin(), entry.Dial.end(),
                                      [](QChar c) { return !alphabet.contains(c); });
    if (refused != entry.Dial.end())
        reasons << QStringLiteral("The dial-out connection \"%1\" was not dialled: its dial string holds %2, which "
                                  "the modem could take as a command. A dial string may hold only digits, blanks, "
                                  "* # + A B C D, the dialling characters , W P T ! @ and - ( ). Correct it in "
                                  "Options > Connections.")
                       .arg(entry.Name, characterText(*refused));
    // The initialisation string is a modem command by design; what it may not hold are the bytes
    // that no one types or sees in the editor (and that a modem reading 7-bit commands may take
    // as control characters all the same).
    const auto control = std::find_if(entry.ModemInit.begin(), entry.ModemInit.end(), IsControlCharacter);
    if (control != entry.ModemInit.end())
        reasons << QStringLiteral("The dial-out connection \"%1\" was not dialled: its modem initialisation string "
                                  "holds %2, which can be neither typed nor seen in the connection editor. Correct "
                                  "it in Options > Connections.")
                       .arg(entry.Name, characterText(*control));
    return reasons.join(QStringLiteral("\r\n\r\n"));
}

QByteArray FileEncoding(const QString& text) { return text.toLatin1(); }

bool FitsFileEncoding(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

bool IsControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

bool HasControlCharacter(const QString& text) { return std::any_of(text.begin(), text.end(), IsControlCharacter); }

std::vector<FileLine> SplitLines(const QByteArray& content)
{
    std::vector<FileLine> lines;
    // 8-bit text, read as it is written: every byte one character.
    const QString text = QString::fromLatin1(content);
    // Lines end with carriage return and line feed, or with either alone (a table edited
    // elsewhere); no line end stays inside a field.
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        qsizetype next = std::min(end + 1, text.size());
        if (end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++next;
        lines.push_back({text.mid(pos, end - pos), text.mid(end, next - end)});
        pos = next;
    }
    return lines;
}

bool IsConnectionLine(const QString& line) { return line.count(QLatin1Char('\t')) >= 3; }

ConnectionEntry EntryOf(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    ConnectionEntry entry;
    entry.Name = fields.value(0);
    entry.Dial = fields.value(1);
    entry.MaxAddress = LeadingNumber16(fields.value(2));
    entry.Timeout = LeadingNumber16(fields.value(3));
    entry.Retries = LeadingNumber16(fields.value(4));
    entry.ModemInit = fields.value(5);
    return entry;
}

ConnectionTable ParseConnections(const QByteArray& content)
{
    ConnectionTable table;
    for (const FileLine& line : SplitLines(content))
        if (IsConnectionLine(line.text))
            table.Append(EntryOf(line.text));
    return table;
}

ReadResult ReadConnections()
{
    ReadResult result;
    result.path = ReadPath();
    QByteArray bytes;
    bool missing = false;
    if (readTable(result.path, bytes, result.reason, missing)) {
        gtConnections = ParseConnections(bytes);
        result.content = bytes;
    } else if (missing) {
        result.state = ReadResult::State::Missing;
        gtConnections.Clear();
    } else {
        result.state = ReadResult::State::Unreadable;
    }
    return result;
}

QString UnreadableText(const ReadResult& result)
{
    return QStringLiteral("The dial-out connection table \"%1\" could not be read. %2")
        .arg(QDir::toNativeSeparators(result.path), result.reason);
}

QString ContentRefusal(const QByteArray& content)
{
    if (content.size() <= MaxTableBytes)
        return {};
    return QStringLiteral("The table would take %1 bytes, more than the %2 bytes a connection table may hold, "
                          "and could not be read back.")
        .arg(byteCount(content.size()), byteCount(MaxTableBytes));
}

QString ReadPath()
{
    const QString program = QDir(platform::places().programDir()).filePath(kFileName);
    if (folderWritable(platform::places().programDir()))
        return program;
    const QString user = QDir(userFolder()).filePath(kFileName);
    if (QFileInfo::exists(user))
        return user;
    return program;
}

QString WritePath()
{
    const QString programDir = platform::places().programDir();
    if (folderWritable(programDir))
        return QDir(programDir).filePath(kFileName);
    return QDir(userFolder()).filePath(kFileName);
}

QString BackupPath()
{
    return QFileInfo(WritePath()).dir().filePath(kBackupName);
}

bool Exists()
{
    return QFileInfo::exists(ReadPath());
}

bool WriteConnectionsFile(const QByteArray& content, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (const QString refusal = ContentRefusal(content); !refusal.isEmpty())
        return fail(refusal);
    const QString previous = ReadPath();
    const QString target = WritePath();
    const QString backup = BackupPath();
    // The table in place becomes the backup; one that cannot be read is no table to replace,
    // and the backup beside it may be the only good copy left.
    QByteArray kept;
    QString readReason;
    bool missing = false;
    const bool hasPrevious = readTable(previous, kept, readReason, missing);
    if (!hasPrevious && !missing)
        return fail(QStringLiteral("The table \"%1\" could not be read. %2")
                        .arg(QDir::toNativeSeparators(previous), readReason));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("The folder \"%1\" could not be made.")
                        .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    QString error;
    // The backup is written whole before it replaces the older one, and the table stays in place
    // until the new one replaces it.
    if (hasPrevious && !platform::SaveWholeFile(backup, kept, error))
        return fail(QStringLiteral("The backup \"%1\" could not be written: %2")
                        .arg(QDir::toNativeSeparators(backup), error));
    if (!platform::SaveWholeFile(target, content, error))
        return fail(QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(target), error));
    return true;
}

}  // namespace Connections
