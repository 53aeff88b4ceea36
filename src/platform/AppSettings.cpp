#include "platform/AppSettings.h"

#include "platform/FileWrite.h"
#include "platform/IniText.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace AppSettings {

namespace {

using Entries = QList<std::pair<QString, QString>>;  // "Section/Key" and value

QString path(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The values whose save failed, held for the rest of the run, and whether the user has been told;
// both belong to one settings file and start afresh when the store moves to another.
struct Held {
    QString file;
    QMap<QString, QString> values;
    bool told = false;
};

Held& held(const QString& file)
{
    static Held state;
    if (state.file != file) {
        state = Held{};
        state.file = file;
    }
    return state;
}

// A settings file that was set aside and written anew: its name, the name of the copy of what it
// held, and why its text could not take the change.
struct SetAside {
    QString file;
    QString copy;
    QString why;
};

QString SetAsideText(const SetAside& setAside)
{
    return QStringLiteral("The settings file\r\n") + QDir::toNativeSeparators(setAside.file) +
           QStringLiteral("\r\ncould not be changed in place: ") + setAside.why +
           QStringLiteral(".\r\n\r\nWhat it held is kept, unchanged, in\r\n") + QDir::toNativeSeparators(setAside.copy) +
           QStringLiteral("\r\nand the file was written anew with the settings Quorvex holds now.");
}

// Holds the settings folder locked against the saves of other copies of the program, from the
// read of the settings file to the moment its new content is in place, so two saves at the same
// moment never work from the same old content (the later would drop what the earlier added). The
// lock is the system's lock on the folder itself: it goes with the process, so a copy that is
// killed while saving neither leaves a file behind nor keeps the others waiting. A folder that
// cannot be locked (a network file system may refuse it) is saved to without the lock.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : descriptor_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);  // and the lock with it
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor_;
};

// A settings file its owner made read-only (no write bit for the owner) is not replaced, also by
// the superuser, whom the system lets write anything; nor one the system does not let this user
// write. Empty when it may be replaced; otherwise the system's reason.
QString readOnlyReason(const QString& file)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(file);
    if (::stat(name.constData(), &st) != 0)
        return platform::SystemErrorText(errno);
    if ((st.st_mode & S_IWUSR) == 0)
        return platform::SystemErrorText(EACCES);
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return platform::SystemErrorText(errno);
    return {};
}

// A free name beside File for its old content: "<name>.damaged", else with a number after it.
// Empty when every name tried is taken.
QString setAsideName(const QString& file)
{
    for (int n = 1; n <= 1000; ++n) {
        const QString name = file + QStringLiteral(".damaged") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        struct stat st {};
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

// Keeps Bytes, the old content of File, in a new file beside it, as private as File itself (it
// may hold the password's hash). The copy's name, or empty with the reason.
QString keepBeside(const QString& file, const QByteArray& bytes, QString* reason)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        *reason = platform::SystemErrorText(errno);
        return {};
    }
    const QString name = setAsideName(file);
    if (name.isEmpty()) {
        *reason = platform::SystemErrorText(EEXIST);
        return {};
    }
    QSaveFile copy(name);
    if (!platform::OpenSaveFile(copy, *reason))
        return {};
    if (::fchmod(copy.handle(), st.st_mode & 0777) != 0) {
        *reason = platform::SystemErrorText(errno);
        platform::DropWrite(copy);
        return {};
    }
    if (!platform::WriteAll(copy, bytes, *reason)) {
        platform::DropWrite(copy);
        return {};
    }
    return platform::CommitFile(copy, *reason) ? name : QString();
}

// Writes the settings file File with Entries set, under the folder's lock: the file is read and
// Entries are written into its text, every other line kept as it is (comments, lines that are no
// setting, a byte-order mark, the line ends), and the new content takes the file's place as every
// other file the program writes does (a working file with no name in the folder, taken to the
// disk before it is put in place). A file whose text cannot take the change (bytes that are no
// text, a value left open at its end) is set aside beside it, unchanged, and written anew with
// what the settings reader read from it and Entries; SetAside then tells where and why. False
// with the system's reason; the file is then as it was.
bool writeFile(const QString& file, const Entries& entries, QString* reason, SetAside* setAsideAs)
{
    if (const QString refusal = platform::WriteTargetRefusal(file); !refusal.isEmpty()) {
        *reason = refusal;
        return false;
    }
    // A link to a file: the file it leads to gets the new content and the link stays a link.
    const QFileInfo info(file);
    const QString target =
        info.exists() ? info.canonicalFilePath() : (info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);  // a first save makes the folder; a failure shows in the save below

    const FolderLock lock(folder);
    QByteArray old;
    if (QFileInfo::exists(target)) {
        if (const QString why = readOnlyReason(target); !why.isEmpty()) {
            *reason = why;
            return false;
        }
        // A file that cannot be read whole is not written over: what was not read would be lost.
        QFile readable(target);
        if (!readable.open(QIODevice::ReadOnly)) {
            *reason = readable.errorString();
            return false;
        }
        old = readable.readAll();
        if (readable.error() != QFileDevice::NoError) {
            *reason = readable.errorString();
            return false;
        }
    }
    QVariantMap values;
    for (const auto& [key, value] : entries)
        values.insert(key, value);
    QByteArray content;
    QString damage;
    if (old.contains('\0')) {
        damage = QStringLiteral("it is no text but holds bytes of value zero, as a crash or a power cut can leave a file");
    } else if (std::optional<QByteArray> edited = platform::EditedIniText(old, values)) {
        content = std::move(*edited);
    } else {
        damage = QStringLiteral("a value in it is left open (a quotation mark not closed, or a \"\\\" at its "
                                "end), so a change written into it would not read back");
    }
    QString copy;
    if (!damage.isEmpty()) {
        QVariantMap all;
        QSettings current(target, QSettings::IniFormat);
        for (const QString& key : current.allKeys())
            all.insert(key, current.value(key));
        all.insert(values);
        content = platform::IniText(all);
        copy = keepBeside(target, old, reason);
        if (copy.isEmpty())
            return false;
    }
    // The content is checked as it is written and taken to the disk (a write cut short, or one the
    // disk failed later, is told): nothing is read back.
    if (!platform::SaveWholeFile(target, content, *reason, platform::Stamp::LaterThanReplaced)) {
        if (!copy.isEmpty())
            QFile::remove(copy);  // the file keeps what it held: nothing needs keeping beside it
        return false;
    }
    if (!copy.isEmpty())
        *setAsideAs = {target, copy, damage};
    return true;
}

// Writes Entries together with the values held from failed saves; a save that succeeds takes the
// held values along.
bool save(const Entries& entries, Failure* failure)
{
    const QString file = platform::places().settings()->fileName();
    Held& state = held(file);
    Entries all;
    for (auto it = state.values.cbegin(); it != state.values.cend(); ++it) {
        const bool replaced = std::any_of(entries.begin(), entries.end(),
                                          [&](const auto& entry) { return entry.first == it.key(); });
        if (!replaced)
            all.append({it.key(), it.value()});
    }
    all += entries;
    QString reason;
    SetAside setAside;
    const bool written = writeFile(file, all, &reason, &setAside);
    if (!setAside.copy.isEmpty())
        platform::prompts().warning(SetAsideText(setAside), platform::appTitle());
    if (written) {
        state.values.clear();
        state.told = false;
        return true;
    }
    *failure = {file, reason};
    return false;
}

}  // namespace

bool Contains(const QString& section, const QString& key)
{
    const auto settings = platform::places().settings();
    return held(settings->fileName()).values.contains(path(section, key)) || settings->contains(path(section, key));
}

QString GetText(const QString& section, const QString& key, const QString& defaultValue)
{
    const auto settings = platform::places().settings();
    const Held& state = held(settings->fileName());
    if (const auto it = state.values.constFind(path(section, key)); it != state.values.cend())
        return it.value();
    const QVariant value = settings->value(path(section, key));
    if (!value.isValid())
        return defaultValue;
    // A value written by hand without quotes around its commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString SaveFailureText(const Failure& failure)
{
    return QStringLiteral("The settings could not be saved to the file\r\n") + QDir::toNativeSeparators(failure.file) +
           QStringLiteral(":\r\n") + failure.reason +
           QStringLiteral("\r\n\r\nChanged settings hold until Quorvex ends; saving them is tried again with the "
                          "next change.");
}

bool SaveTexts(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    Entries entries;
    for (const auto& [key, value] : values)
        entries.append({path(section, key), value});
    Failure failure;
    if (save(entries, &failure))
        return true;
    Held& state = held(failure.file);
    for (const auto& [key, value] : entries)
        state.values.insert(key, value);
    if (!state.told) {
        state.told = true;
        platform::prompts().warning(SaveFailureText(failure), platform::appTitle());
    }
    return false;
}

bool SaveText(const QString& section, const QString& key, const QString& value)
{
    return SaveTexts(section, {{key, value}});
}

bool TrySaveText(const QString& section, const QString& key, const QString& value, Failure* failure)
{
    Failure local;
    return save({{path(section, key), value}}, failure ? failure : &local);
}

QString Excerpt(const QString& text)
{
    constexpr qsizetype kShown = 60;
    if (text.size() <= kShown)
        return text;
    qsizetype cut = kShown;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;  // not half a character
    return text.left(cut) + QChar(0x2026);
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool GetBool(const QString& section, const QString& key, bool defaultValue)
{
    const QString text = GetText(section, key, BoolText(defaultValue)).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

bool SaveBool(const QString& section, const QString& key, bool value) { return SaveText(section, key, BoolText(value)); }

int GetInt16(const QString& section, const QString& key, int defaultValue)
{
    bool ok = false;
    const int value = GetText(section, key, QString::number(defaultValue)).trimmed().toInt(&ok);
    if (!ok || value < -32768 || value > 32767)
        return defaultValue;
    return value;
}

}  // namespace AppSettings
