/*
 * Builds the message texts of the main window's commands and tests the names of dropped files. The
 * functions keep no state and open no window; each result depends on the arguments alone. For a
 * firmware download, FirmwareWarning picks the sentence and FirmwareWarningBox wraps it for
 * display.
 */
#include "shell/CommandTexts.h"

#include "sensor/DomainCodes.h"

#include <QStringList>

namespace CommandTexts {

QString FirmwareWarning(qint32 sensorCode, qint32 firmwareVersion)
{
    // A code that Models::Of does not know becomes Model::None and so gets the empty text.
    switch (Models::Of(sensorCode).value_or(Model::None)) {
    case Model::KP40:
    case Model::Pelagix:
    case Model::KXR:
    case Model::ZKXR:
    case Model::KC44:
    case Model::KP44:
        if (Firmware::Generation(firmwareVersion) == 2)
            return QStringLiteral("Be sure to download only firmware revision 2.0 or higher.");
        if (Firmware::Generation(firmwareVersion) == 1)
            return QStringLiteral("Be sure to download only firmware revision 1.0 to 1.x.");
        // Reached by every generation other than 1 and 2, not by 0 alone.
        return QStringLiteral("Be sure to download only firmware revision 0.x.");
    case Model::KC40:
        return QStringLiteral("Be sure to download only firmware < 1.0.");
    // Listed by name without a default, so that a compiler that checks switches can point out a
    // model added later.
    case Model::None:
    case Model::KORO:
    case Model::MVQ:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
        break;
    }
    return {};
}

QString FirmwareWarningBox(const QString& warning)
{
    // An empty warning still yields the contact line, so whether there is anything to warn of has
    // to be tested on FirmwareWarning's result.
    return warning + QStringLiteral("\n\nContact VQK if you have questions.");
}

QString HiddenCommandsText()
{
    const QStringList lines = {
        QStringLiteral("Turn on logging window: Alt + Sensor Icon on Toolbar"),
        QStringLiteral("Offer to abort scan: Ctrl + Alt during a scan"),
        QStringLiteral("Abort a radio wakeup: Ctrl + Alt during a radio wakeup"),
        QStringLiteral("Rescan and report extra info on sensor map: Alt + Refresh button"),
        QStringLiteral("Start session w/o closing session setup window: Alt + Start button"),
        QStringLiteral("Add raw counts to file display: Alt + File Open button"),
        QStringLiteral("Display debug math window: Alt-RightClick on sensor"),
        QStringLiteral("Show RealTime raw counts: Ctrl + Alt during reading"),
    };
    return lines.join(QStringLiteral("\n\n"));
}

bool IsDroppableDataFile(const QString& fileName)
{
    // "run1.tvd" gives ".TVD" and is taken; "run1.tvdx" gives "TVDX" and is not. Only the name is
    // looked at, not whether the file exists.
    const QString ending = fileName.right(4).toUpper();
    return ending == QLatin1String(".TVD") || ending == QLatin1String(".TVB");
}

QString EraseRefusedText()
{
    return QStringLiteral("Another operation is still in progress with the sensors. "
                          "Wait until it has finished, then erase the sessions again.");
}

QString NoViewerText(const QString& guidePath)
{
    return QStringLiteral("The user guide could not be opened: no program for opening documents is set up on this "
                          "computer.\r\n\r\nThe guide is the file %1.")
        .arg(guidePath);
}

QString NoBrowserText(const QString& webPage)
{
    return QStringLiteral("The web page could not be opened: no web browser is set up on this computer.\r\n\r\n"
                          "Its address is %1")
        .arg(webPage);
}

}  // namespace CommandTexts
