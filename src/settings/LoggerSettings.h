#pragma once

// The data loggers' SDI-12 report masks and accumulator settings.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace SdiReports {

inline constexpr auto kCaption = "KXR SDI-12 Report Descriptors";
inline constexpr auto kReadOperation = "QuerySDI12";
inline constexpr auto kWriteOperation = "Write SDI-12 Descriptors";
inline constexpr auto kWarning = "SDI-12 Supports a Maximum of 9 Parameters per Report";
inline constexpr int kReports = 4;
inline constexpr int kBoxes = 15;
inline constexpr int kMaxParameters = 9;

// What Save changes, and the box of a write whose reply was lost after it went out: the logger
// may or may not report as the dialog shows now, and Save sends the reports again.
inline constexpr auto kChange = "the new SDI-12 reports";
QString MayBeHeldText();

QStringList TabTexts();
QStringList BoxTexts();

// The boxes of channels 0 to n - 1 (n at most 15) from a mask: box i is checked when bit i is
// set.
std::vector<bool> ChecksFromMask(quint16 mask, int channels);
// The mask of checked boxes 0 to n - 1. Bits of channels the logger does not have are dropped;
// bits beyond the dialog's 15 boxes (a logger with more channels) are kept from Previous.
quint16 MaskFromChecks(const std::vector<bool>& checks, int channels, quint16 previous);
// Set bits among channels 0 to n - 1.
int Count(quint16 mask, int channels);
// The count is shown in red, with the warning, from this many parameters on.
bool TooMany(int count);

}  // namespace SdiReports

namespace Accumulator {

inline constexpr auto kCaption = "Accumulator Settings";
inline constexpr auto kResetCaption = "Reset Accumulator";
inline constexpr auto kResetQuestion = "Reset accumulator for rain bucket?";
inline constexpr auto kNotNumeric = "Values must be numeric";
inline constexpr auto kOutOfRange = "Values must be between 1 and 65535.";
inline constexpr auto kFlowFailed = "*** Flow Configuration Programming Failed ***";
inline constexpr auto kFlowFailedTitle = "Set Flow Configuration";
inline constexpr auto kClearFailed = "*** AutoClear Configuration Programming Failed ***";
inline constexpr auto kClearFailedTitle = "Set AutoClear Configuration";
inline constexpr auto kReadFlowOperation = "Query FlowConfig";
inline constexpr auto kReadClearOperation = "Query AutoClear";
inline constexpr auto kResetOperation = "ResetDigital";
// The steps of OK, as its failure box names them.
inline constexpr auto kFlowStep = "the flow configuration";
inline constexpr auto kClearStep = "the auto-reset setting";
inline constexpr auto kResetChange = "the reset of the accumulator";
// A reset whose reply was lost after it went out: the logger may or may not have reset the
// accumulator, and OK sends it again.
QString ResetMayBeDoneText();

// A box's value, a whole number from 1 to 65535; nothing with the message that refuses it
// otherwise: "Values must be numeric" for a text that is no number, "Values must be between 1
// and 65535." out of range, and for a number with a fraction or two readings the box's caption
// (Box, without its colon) and what it takes. A fraction is never rounded into a count.
std::optional<int> Value(const QString& box, const QString& text, QString* message);
// The text a box shows for a value.
QString Text(int value);

}  // namespace Accumulator
