#include "link/Connections.h"

#include "link/Numeric.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "platform/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A reason as a sentence of a message: the system's words come without a full stop, and the next
// sentence must not run on from them.
QString asSentence(const QString& reason)
{
    QString text = reason.trimmed();
    if (text.isEmpty())
        return QStringLiteral("The system did not say why.");
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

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
            reason = asSentence(error.reason);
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

namespace {
// The text of UTF-8 bytes, a byte-order mark at their start included (the file's own mark is
// taken off before); false when the bytes are no UTF-8 that comes back as the same bytes.
bool fromUtf8(QByteArrayView bytes, QString& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = utf8(bytes);
    return !utf8.hasError() && text.toUtf8() == bytes;
}

// The coding of Content, and its text.
FileCoding decode(const QByteArray& content, QString* text)
{
    FileCoding coding;
    QString decoded;
    if (content.startsWith(kUtf8Mark)) {
        coding.mark = true;
        // UTF-8 only when it comes back as the same bytes: anything else stays 8-bit text, which
        // keeps every byte.
        const QByteArrayView rest = QByteArrayView(content).sliced(kUtf8Mark.size());
        coding.utf8 = fromUtf8(rest, decoded);
        if (!coding.utf8)
            decoded = QString::fromLatin1(rest);
    } else {
        decoded = QString::fromLatin1(content);
    }
    if (text)
        *text = std::move(decoded);
    return coding;
}
}  // namespace

FileCoding CodingOf(const QByteArray& content) { return decode(content, nullptr); }

QString DecodeFile(const QByteArray& content)
{
    QString text;
    decode(content, &text);
    return text;
}

QByteArray FileEncoding(const QString& text, const FileCoding& coding)
{
    const QByteArray bytes = coding.utf8 ? text.toUtf8() : text.toLatin1();
    return coding.mark ? kUtf8Mark + bytes : bytes;
}

bool FitsFileEncoding(const QString& text, const FileCoding& coding)
{
    if (coding.utf8)
        return true;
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
    // 8-bit text, read as it is written: every byte one character (UTF-8 behind the mark).
    const QString text = DecodeFile(content);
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

namespace {
// The second name of a backup while a save replaces it; the X are made unique.
const QString kKeptName = QStringLiteral(".connections-kept-XXXXXX");

// A second name beside Path for the file it names, so that the name can be given to another
// file and put back; empty, with the system's reason, when none could be made. A hard link keeps
// the file under its own name meanwhile; where the file system has none, the file is renamed.
QString setAside(const QString& path, QString& error)
{
    QTemporaryFile reserve(QFileInfo(path).dir().filePath(kKeptName));
    if (!reserve.open()) {
        error = reserve.errorString();
        return {};
    }
    const QString aside = reserve.fileName();
    reserve.close();
    reserve.remove();
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(aside);
    if (::link(from.constData(), to.constData()) != 0 && ::rename(from.constData(), to.constData()) != 0) {
        error = platform::SystemErrorText(errno);
        return {};
    }
    return aside;
}

// Gives Path back the file set aside (renaming a second name of the same file leaves both names,
// so the extra one goes too); with no file set aside, Path goes. False when that fails.
bool putBack(const QString& path, const QString& aside)
{
    if (aside.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    const QByteArray to = QFile::encodeName(path);
    const QByteArray from = QFile::encodeName(aside);
    if (::rename(from.constData(), to.constData()) != 0)
        return false;
    if (QFileInfo::exists(aside))
        QFile::remove(aside);
    return true;
}

// Removes the second names that saves stopped part-way (the program killed, the machine off)
// left in Folder: each names a backup that a finished save has since replaced.
void removeKeptNames(const QString& folder)
{
    QString pattern = kKeptName;
    pattern.replace(QLatin1Char('X'), QLatin1Char('?'));
    const QFileInfoList left = QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& kept : left)
        QFile::remove(kept.absoluteFilePath());
}
}  // namespace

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
    const auto tableFailed = [&](const QString& why) {
        return fail(QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(target), asSentence(why)));
    };
    const auto backupFailed = [&](const QString& why) {
        return fail(QStringLiteral("The backup \"%1\" could not be written: %2")
                        .arg(QDir::toNativeSeparators(backup), asSentence(why)));
    };

    // 1. The new table, whole, in its working file beside the table: a table the system will not
    //    let be replaced, or a disk without room for it, stops here with nothing touched.
    QString error;
    QSaveFile table(target);
    if (!platform::OpenSaveFile(table, error))
        return tableFailed(error);
    const auto dropTable = [&table] { platform::DropWrite(table); };
    if (!platform::WriteAll(table, content, error) || !table.flush()) {
        if (error.isEmpty())
            error = platform::WriteFailureText(table);
        dropTable();
        return tableFailed(error);
    }
    const QString folder = QFileInfo(backup).absolutePath();
    if (!hasPrevious) {
        if (!platform::CommitFile(table, error))
            return tableFailed(error);
        removeKeptNames(folder);
        return true;
    }

    // 2. The table in place becomes the backup, written whole before it replaces the older one;
    //    the older one keeps a second name until the new table is in place.
    if (const QString refusal = platform::WriteTargetRefusal(backup); !refusal.isEmpty()) {
        dropTable();
        return backupFailed(refusal);
    }
    QString aside;
    if (QFileInfo::exists(backup)) {
        aside = setAside(backup, error);
        if (aside.isEmpty()) {
            dropTable();
            return fail(QStringLiteral("The backup \"%1\" could not be kept aside while the table is saved: %2")
                            .arg(QDir::toNativeSeparators(backup), asSentence(error)));
        }
    }
    if (!platform::SaveWholeFile(backup, kept, error)) {
        dropTable();
        putBack(backup, aside);
        return backupFailed(error);
    }

    // 3. The new table in place; when that fails the older backup comes back.
    if (!platform::CommitFile(table, error)) {
        QString told = QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(target), asSentence(error));
        if (!putBack(backup, aside))
            told += QStringLiteral(" The backup \"%1\" now holds the table in place; the backup it replaced is kept as "
                                   "\"%2\" until the table is next saved.")
                        .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(aside));
        return fail(told);
    }
    if (!aside.isEmpty())
        QFile::remove(aside);
    removeKeptNames(folder);
    return true;
}

}  // namespace Connections
