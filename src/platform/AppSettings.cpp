#include "platform/AppSettings.h"

#include "platform/FileWrite.h"
#include "platform/IniText.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// Writes the settings file File with Entries set, under the folder's lock: what the file holds is
// read, Entries go over it, and the whole new content takes the file's place as every other file
// the program writes does (a working file with no name in the folder, taken to the disk before
// it is put in place). False with the system's reason; the file is then as it was.
bool writeFile(const QString& file, const Entries& entries, QString* reason)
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
    QVariantMap values;
    if (QFileInfo::exists(target)) {
        if (const QString why = readOnlyReason(target); !why.isEmpty()) {
            *reason = why;
            return false;
        }
        // A file that cannot be read reads as empty: it would be replaced by the new values alone.
        QFile readable(target);
        if (!readable.open(QIODevice::ReadOnly)) {
            *reason = readable.errorString();
            return false;
        }
        // Nor is a file replaced that holds a line the settings reader passes over (a file edited
        // by hand): the new content, made of what the reader read, would drop it.
        if (const QString stray = platform::StrayIniLine(readable.readAll()); !stray.isEmpty()) {
            *reason = QStringLiteral("It holds a line that is not a setting: \"%1\". The file is left as it is, so "
                                     "that the line is not lost; mend or remove it to save settings again.")
                          .arg(stray);
            return false;
        }
        readable.close();
        QSettings current(target, QSettings::IniFormat);
        for (const QString& key : current.allKeys())
            values.insert(key, current.value(key));
    }
    for (const auto& [key, value] : entries)
        values.insert(key, value);
    // The content is checked as it is written and taken to the disk (a write cut short, or one the
    // disk failed later, is told): nothing is read back.
    return platform::SaveWholeFile(target, platform::IniText(values), *reason, platform::Stamp::LaterThanReplaced);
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
    if (writeFile(file, all, &reason)) {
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
