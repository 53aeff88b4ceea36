#include "platform/AppSettings.h"

#include "platform/FileKind.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace AppSettings {

namespace {

using Entries = QList<std::pair<QString, QString>>;  // "Section/Key" and value

// No settings file comes near this; a larger one is not read into memory to be written anew.
constexpr qint64 kMaxSettingsBytes = 64 * 1024 * 1024;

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

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The system's words for a write of Bytes bytes into a new file in Folder, made the way the
// settings file is made (a new file beside it); empty when the write went through.
QString probeWrite(const QString& folder, qint64 bytes)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quorvex-settings-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    QString error;
    if (!platform::WriteAll(probe, QByteArray(bytes, ' '), error))
        return error;
    if (!probe.flush())
        return platform::WriteFailureText(probe);
    return {};
}

QVariantMap contents(QSettings& settings)
{
    QVariantMap map;
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

// The name of a new, empty file in Folder that nothing else uses; empty with the reason when none
// can be made.
QString newFileName(const QString& folder, const QString& stem, QString* reason)
{
    QTemporaryFile file(QDir(folder).filePath(stem + QStringLiteral("-XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open()) {
        *reason = file.errorString();
        return {};
    }
    return file.fileName();
}

// Writes the settings file File with Entries set: the file's content is copied beside it, the
// settings are written into the copy, the copy is read back under a name the settings reader has
// not met (it keeps what it read of every name), and only a copy that holds exactly what was meant
// takes the file's place. False with the system's reason; the file is then as it was.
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
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    QDir().mkpath(folder);  // a first save makes the folder; a failure shows in the writes below

    QByteArray before;
    if (targetInfo.exists()) {
        // A settings file its owner made read-only is not replaced.
        QFile current(target);
        if (!current.open(QIODevice::ReadWrite)) {
            *reason = current.errorString();
            return false;
        }
        current.close();
        platform::FileReadError error;
        if (!platform::ReadWholeFile(target, kMaxSettingsBytes, before, &error)) {
            *reason = error.reason;
            return false;
        }
    }
    qint64 growth = 4096;
    for (const auto& [key, value] : entries)
        growth += 4 * (key.size() + value.size());  // room for encoding and quoting
    const auto failed = [&](const QString& why) {
        *reason = why.isEmpty() ? probeWrite(folder, before.size() + growth) : why;
        if (reason->isEmpty())
            *reason = QStringLiteral("The system did not say why.");
        return false;
    };

    const QString stem = QLatin1Char('.') + targetInfo.fileName();
    QString why;
    const QString work = newFileName(folder, stem + QStringLiteral(".save"), &why);
    if (work.isEmpty())
        return failed(why);
    QString check;
    struct Cleanup {
        const QString& work;
        const QString& check;
        ~Cleanup()
        {
            QFile::remove(work);
            QFile::remove(work + QStringLiteral(".lock"));
            if (!check.isEmpty())
                QFile::remove(check);
        }
    } cleanup{work, check};

    {
        QFile copy(work);
        if (!copy.open(QIODevice::WriteOnly))
            return failed(copy.errorString());
        if (!platform::WriteAll(copy, before, why))
            return failed(why);
        if (!copy.flush())
            return failed(platform::WriteFailureText(copy));
    }
    QVariantMap meant;
    {
        QSettings settings(work, QSettings::IniFormat);
        for (const auto& [key, value] : entries)
            settings.setValue(key, value);
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            return failed({});
        meant = contents(settings);
    }
    check = newFileName(folder, stem + QStringLiteral(".check"), &why);
    if (check.isEmpty())
        return failed(why);
    if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(check).constData()) != 0)
        return failed(systemError());
    {
        QSettings written(check, QSettings::IniFormat);
        if (contents(written) != meant)
            return failed({});  // the write was cut short
    }

    QFile::setPermissions(check, targetInfo.exists()
                                     ? targetInfo.permissions()
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                           QFile::ReadGroup | QFile::ReadOther);
    // Readers of the settings file read it again only when its size or time changed: a new content
    // of the same size always gets a later time, also within the same millisecond (and on a file
    // system that keeps times to the second or to two seconds).
    if (targetInfo.exists()) {
        const QDateTime earlier = targetInfo.lastModified();
        QFile stamped(check);
        for (const qint64 step : {1, 1000, 2000}) {
            if (QFileInfo(check).lastModified() > earlier || !stamped.open(QIODevice::ReadWrite))
                break;
            stamped.setFileTime(earlier.addMSecs(step), QFileDevice::FileModificationTime);
            stamped.close();
        }
    }
    if (std::rename(QFile::encodeName(check).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(systemError());
    check.clear();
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
