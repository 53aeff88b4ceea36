/*
 * Works out the modes, texts and settings the shell starts with, from the argument text, a marker
 * file and the settings store. The parsing and text functions only return values, while
 * ReadDefaults and ReadModbus overwrite the shared structures gPrefs, gComm and gTicks. ReadModbus
 * takes the stored numbers as they are, passes the packet size through MaxPacketRule and bounds
 * the result last.
 */
#include "shell/Startup.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/PasswordHash.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Startup {

CommandLine ParseCommandLine(const QString& argumentText)
{
    CommandLine out;
    // The added blank lets a bare switch match the six-character prefix: "-test" becomes "-test "
    // and gives test mode with an empty file argument, while "-testing" does not match and stays a
    // file argument.
    const QString padded = argumentText.trimmed() + QLatin1Char(' ');
    if (padded.left(6).toUpper() == QLatin1String("-TEST ")) {
        out.testMode = true;
        out.fileArgument = padded.mid(5).trimmed();
    } else {
        out.fileArgument = argumentText.trimmed();
    }
    return out;
}

QString UnquoteFileArgument(const QString& fileArgument)
{
    QString text = fileArgument.trimmed();
    // A text that is a single quote is used up here and leaves nothing for the check at the end.
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1).trimmed();
    if (text.endsWith(QLatin1Char('"')))
        text = text.left(text.size() - 1).trimmed();
    return text;
}

// A closing quote would defeat the comparison, since the last four characters of a.tvd" are tvd",
// so quotes have to come off first. A name shorter than four characters is compared whole and
// fails.
bool IsDataFile(const QString& fileName) { return fileName.right(4).toUpper() == QLatin1String(".TVD"); }

bool FactoryMarkerPresent()
{
    return QFileInfo::exists(QDir(platform::places().programDir()).filePath(QStringLiteral("factory.inf")));
}

QString VersionNumbers()
{
    return QStringLiteral("%1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision);
}

QString VersionText() { return QStringLiteral("Version ") + VersionNumbers(); }

QString ModeText(bool factoryMode, bool testMode)
{
    return QString(factoryMode ? QStringLiteral("Factory ") : QString()) +
           (testMode ? QStringLiteral(" Test") : QString());
}

QString Caption(bool factoryMode, bool testMode)
{
    QString caption = platform::appTitle();
    if (factoryMode)
        caption += QStringLiteral(" (Factory)");
    if (testMode)
        caption += QStringLiteral("(Test) - ") + VersionNumbers();
    return caption;
}

int MaxPacketRule(int stored, bool repeater)
{
    // Values from 20 up pass unchanged, even beyond the largest packet; the upper limit is applied
    // by BoundCommSettings.
    if (stored >= 20)
        return stored;
    return repeater ? 2 * 24 + 9 : 2 * 96 + 9;
}

QString DocumentsFolder()
{
    const QString documents = platform::places().documentsDir();
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void ReadDefaults()
{
    const QString path = AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"));
    // Testing the result for emptiness, instead of passing a default to GetText, also covers a
    // path that was stored as an empty text.
    gPrefs.gsDefaultPath = path.isEmpty() ? DocumentsFolder() : path;
    gPrefs.gsCompanyName = AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"),
                                         QString::fromLatin1(DefaultCompanyName));
    gPrefs.gsPasswordHash = AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("Password"));
    if (gPrefs.gsPasswordHash.isEmpty()) {
        // The default password is known to every user, so a slow hash of it protects nothing; it
        // is hashed with a single round, held in memory and never stored.
        gPrefs.gsPasswordHash = Utils::PasswordHash(QString::fromLatin1(DefaultPassword), 1);
    }
}

void BoundCommSettings()
{
    gComm.giRetries = std::clamp(gComm.giRetries, CommLimits::MinRetries, CommLimits::MaxRetries);
    gComm.giTimeout = std::clamp(gComm.giTimeout, CommLimits::MinTimeoutMs, CommLimits::MaxTimeoutMs);
    gComm.giMaxAddress = std::clamp(gComm.giMaxAddress, CommLimits::MinAddress, CommLimits::MaxAddress);
    gComm.giMinAddress = std::clamp(gComm.giMinAddress, CommLimits::MinAddress, CommLimits::MaxAddress);
    // The comparison uses the clamped values. Stored limits of 200 (lowest) and 100 (highest) give
    // 1 to 100, whereas 300 and 260 both become 255 and stay as a range of one address.
    if (gComm.giMinAddress > gComm.giMaxAddress)
        gComm.giMinAddress = CommLimits::MinAddress;
    // A stored 500 gets through MaxPacketRule and is cut to 201 here.
    gComm.giMaxPacket = std::clamp(gComm.giMaxPacket, CommLimits::MinPacket, CommLimits::MaxPacket);
}

void BoundConnectionSettings()
{
    // Zero retries and a zero time-out survive here, but BoundCommSettings would raise them to 1
    // and 50 ms, so running it on connection values changes their meaning. At the top, 20000 ms
    // becomes 15000.
    gComm.giRetries = std::clamp(gComm.giRetries, CommLimits::MinConnectionRetries, CommLimits::MaxRetries);
    gComm.giTimeout = std::clamp(gComm.giTimeout, CommLimits::MinConnectionTimeoutMs, CommLimits::MaxConnectionTimeoutMs);
    gComm.giMaxAddress = std::clamp(gComm.giMaxAddress, CommLimits::MinAddress, CommLimits::MaxAddress);
}

void ReadModbus()
{
    const QString m = QStringLiteral("Modbus");
    gComm.giRetries = AppSettings::GetInt16(m, QStringLiteral("Retries2"), LinkDefaults::Retries);
    gComm.giTimeout = AppSettings::GetInt16(m, QStringLiteral("Timeout2"), LinkDefaults::TimeoutMs);
    gComm.giMaxAddress = AppSettings::GetInt16(m, QStringLiteral("MaxAddress"), LinkDefaults::MaxAddress);
    gComm.giMinAddress = AppSettings::GetInt16(m, QStringLiteral("MinAddress"), LinkDefaults::MinAddress);
    gComm.gbWakeEnable = AppSettings::GetBool(m, QStringLiteral("WakeEnable"), false);
    gComm.gbRFWakeEnable = AppSettings::GetBool(m, QStringLiteral("RFWakeEnable"), false);
    gComm.gbCellNet = AppSettings::GetBool(m, QStringLiteral("CellNet"), false);
    gComm.gbMappedScan = AppSettings::GetBool(m, QStringLiteral("MappedScan"), false);
    gTicks.glRadioAwakeCountdown = 0;
    gComm.gbRepeater = AppSettings::GetBool(m, QStringLiteral("Repeater"), false);
    // gbRepeater has to be read before this line because the rule depends on it. A missing key
    // reads as 0, which is below 20 and so selects the computed size: 57 with a repeater, 201
    // without.
    gComm.giMaxPacket = MaxPacketRule(AppSettings::GetInt16(m, QStringLiteral("MaxPacket"), 0), gComm.gbRepeater);
    BoundCommSettings();
}

Options ReadOptions()
{
    const QString o = QStringLiteral("Options");
    Options out;
    out.suppressRadioWakeup = AppSettings::GetBool(o, QStringLiteral("SuppressRadioWakeup"), true);
    out.autoscan = AppSettings::GetBool(o, QStringLiteral("Autoscan"), false);
    out.logErrors = AppSettings::GetBool(o, QStringLiteral("LogErrors"), false);
    // Only this mark is copied to a shared variable; the other two reach the caller through the
    // returned struct alone.
    gLogging.gbLogErrors = out.logErrors;
    return out;
}

QString ReadPortSettings()
{
    return AppSettings::Excerpt(
        AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1")));
}

}  // namespace Startup
