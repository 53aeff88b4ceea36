#include "link/STS.h"

#include "link/Modbus.h"
#include "platform/Platform.h"

namespace STS {

QString StatusText(StatusCode code)
{
    switch (code) {
    case stsCommFailure: return QStringLiteral("** Communications Failure **");
    case stsUnmatchedResponse: return QStringLiteral("** Modbus Unmatched Address Response **");
    case stsErrorResponse: return QStringLiteral("** Modbus Error Response **");
    case stsTooFewBytes: return QStringLiteral("** Modbus returned too few bytes ** ");
    case stsCRCError: return QStringLiteral("** Modbus CRC Error **");
    case stsNoSensorsFound:
        return QStringLiteral("** No Sensors Found **\r\n"
                              "Please check cables, Com port, radio, and/or modem settings.");
    case stsUnrecognizedParameter: return QStringLiteral("Unrecognized Parameter Type");
    case stsRequestTooLarge: return QStringLiteral("Modbus Request Too Large");
    case stsTooManyBytes: return QStringLiteral("** Modbus returned too many bytes ** ");
    case stsException: return QStringLiteral("** Serial Port or Run-time Error **");
    case stsNotConfirmed: return QStringLiteral("** Not Written: Another Sensor May Answer **");
    case stsUserAbort: return QStringLiteral("** Cancelled by the user **");
    case stsUnknownError: return QStringLiteral("** Unknown Error **");
    case stsIllegalFilename: return QStringLiteral("Illegal Filename");
    default: return QStringLiteral("** Unknown Error Code %1 **").arg(code);
    }
}

void ShowStatusError(const QString& operation, StatusCode code) { ShowStatusError(operation, code, QString()); }

void ShowStatusError(const QString& operation, StatusCode code, const QString& lead)
{
    // A port error that follows from a lost line just told says nothing new.
    if ((code == stsException || code == stsNotConfirmed) && Modbus::LineLossJustTold())
        return;
    // The last request's reply may say more than its code; an instrument that answers later than
    // its time-out is named with where the time-out is set.
    QString text = Modbus::FailureText(code);
    bool tellLater = false;
    if (code == stsCommFailure || code == stsNoSensorsFound) {
        // What came meanwhile is taken in; a late reply of the operation that comes only after
        // this is told in a box of its own when it comes, once this box is closed (nothing waits
        // for it here).
        Modbus::TakeWaitingReplies();
        const QString late = Modbus::LateReplyAdvice();
        tellLater = late.isEmpty();
        if (tellLater) {
            Modbus::TellLateReplyLater(operation);
            Modbus::HoldLateReplyAdvice(true);
        } else {
            text += QStringLiteral("\r\n\r\n") + late;
        }
    }
    if (!lead.isEmpty())
        text = lead + QStringLiteral("\r\n\r\n") + text;
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK,
                                platform::appTitle() + QStringLiteral(" - ") + operation,
                                platform::Answer::OK);
    if (tellLater)
        Modbus::HoldLateReplyAdvice(false);
}

void ShowOutcomeUnknown(const QString& operation, const QString& text)
{
    if (Modbus::LineLossJustTold())
        return;
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK,
                                platform::appTitle() + QStringLiteral(" - ") + operation, platform::Answer::OK);
}

}  // namespace STS
