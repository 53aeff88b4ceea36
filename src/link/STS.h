#pragma once

#include <QString>
#include <QtGlobal>

// The outcome of every link and instrument operation: 0 for success. Codes travel as return
// values through all layers; nothing is thrown across modules.
using StatusCode = qint32;

constexpr StatusCode stsOK = 0;
constexpr StatusCode stsCommFailure = 1;
constexpr StatusCode stsUnmatchedResponse = 2;
constexpr StatusCode stsErrorResponse = 3;
constexpr StatusCode stsTooFewBytes = 4;
constexpr StatusCode stsCRCError = 5;
constexpr StatusCode stsNoSensorsFound = 6;
constexpr StatusCode stsUnrecognizedParameter = 8;
constexpr StatusCode stsRequestTooLarge = 9;
constexpr StatusCode stsTooManyBytes = 10;
constexpr StatusCode stsException = 11;
// A write was not sent: what answers at its address was not confirmed to be the instrument it
// was meant for (Modbus::WritePermit).
constexpr StatusCode stsNotConfirmed = 12;
constexpr StatusCode stsUserAbort = 90;
constexpr StatusCode stsUnknownError = 99;
constexpr StatusCode stsIllegalFilename = 20477;

namespace STS {

// The message of a status code; codes without a text of their own read
// "** Unknown Error Code <n> **".
QString StatusText(StatusCode code);

// A warning box titled "<application title> - <Operation>" with the code's text, said more closely
// when it is the failure of the last request and its reply showed more (Modbus::FailureText), and
// for a failure without a reply, with the advice on a reply seen later than its time-out
// (Modbus::LateReplyAdvice); none for a port error that follows a lost line just told
// (Modbus::LineLossJustTold), which said it already.
void ShowStatusError(const QString& operation, StatusCode code);
// The same with Lead, the operation's own words, above the code's text.
void ShowStatusError(const QString& operation, StatusCode code, const QString& lead);

// A warning box titled "<application title> - <Operation>" with Text, which tells the user what a
// write whose outcome is unknown may have left; none when the port died under the write, which
// the link has told already (Modbus::LineLossJustTold).
void ShowOutcomeUnknown(const QString& operation, const QString& text);

}  // namespace STS
