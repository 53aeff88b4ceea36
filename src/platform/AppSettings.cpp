#include "platform/AppSettings.h"

#include "platform/Platform.h"

#include <QSettings>
#include <QStringList>

namespace AppSettings {

namespace {
QString path(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }
}  // namespace

bool Contains(const QString& section, const QString& key)
{
    return platform::places().settings()->contains(path(section, key));
}

QString GetText(const QString& section, const QString& key, const QString& defaultValue)
{
    const auto settings = platform::places().settings();
    const QVariant value = settings->value(path(section, key));
    if (!value.isValid())
        return defaultValue;
    // A value written by hand without quotes around its commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void SaveText(const QString& section, const QString& key, const QString& value)
{
    const auto settings = platform::places().settings();
    settings->setValue(path(section, key), value);
    settings->sync();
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

void SaveBool(const QString& section, const QString& key, bool value) { SaveText(section, key, BoolText(value)); }

int GetInt16(const QString& section, const QString& key, int defaultValue)
{
    bool ok = false;
    const int value = GetText(section, key, QString::number(defaultValue)).trimmed().toInt(&ok);
    if (!ok || value < -32768 || value > 32767)
        return defaultValue;
    return value;
}

}  // namespace AppSettings
