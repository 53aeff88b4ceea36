#include "shell/CommPorts.h"

#include "platform/AppSettings.h"
#include "platform/Platform.h"

namespace CommPorts {

QString EntryText(int n) { return QStringLiteral("COM ") + QString::number(n); }

QString DeviceForPort(int n)
{
    if (n < 1)
        return {};
    const QString named = AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("Device") + QString::number(n)).trimmed();
    if (!named.isEmpty())
        return named;
    const QStringList system = platform::serialPorts().systemPorts();
    return n <= system.size() ? system.at(n - 1) : QString();
}

int NumberOfEntry(const QString& text) { return LeadingNumber(text.right(2)); }

int LeadingNumber(const QString& tail)
{
    qsizetype i = 0;
    while (i < tail.size() && tail[i] == QLatin1Char(' '))
        ++i;
    int value = 0;
    bool negative = false;
    if (i < tail.size() && (tail[i] == QLatin1Char('-') || tail[i] == QLatin1Char('+'))) {
        negative = tail[i] == QLatin1Char('-');
        ++i;
    }
    while (i < tail.size() && tail[i].unicode() >= '0' && tail[i].unicode() <= '9' && value < 100000000) {
        value = value * 10 + (tail[i].unicode() - '0');
        ++i;
    }
    return negative ? -value : value;
}

int ProbeLimit()
{
    const QString m = QStringLiteral("Modbus");
    const QString key = QStringLiteral("MaxCOM");
    bool ok = false;
    const int stored = AppSettings::GetText(m, key, QStringLiteral("8")).trimmed().toInt(&ok);
    if (!ok || stored > 15)
        AppSettings::SaveText(m, key, QStringLiteral("15"));
    return AppSettings::GetInt16(m, key, 8);
}

}  // namespace CommPorts

bool CommControl::PortOpen() const { return platform::serial().isOpen(); }

bool CommControl::Open()
{
    error_.clear();
    const QString path = device();
    if (path.isEmpty()) {
        error_ = QStringLiteral("No serial device for port %1").arg(commPort_);
        return false;
    }
    const QString text = settings_.isEmpty()
        ? AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1"))
        : settings_;
    const auto parsed = platform::SerialSettings::parse(text);
    if (!parsed) {
        error_ = QStringLiteral("Invalid port settings \"%1\"").arg(text);
        return false;
    }
    if (!platform::serial().open(path, *parsed, Handshaking)) {
        error_ = platform::serial().errorString();
        return false;
    }
    return true;
}

void CommControl::Close()
{
    Handshaking = platform::Handshake::None;
    if (platform::serial().isOpen())
        platform::serial().close();
}
