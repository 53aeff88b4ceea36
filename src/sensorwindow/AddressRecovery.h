#pragma once

// The address recovery command: the recovery word written to the recovery register, sent three
// times about a second apart to one address or as a broadcast to all (address 0), after which
// the instruments that hear it return to their default addresses.

#include <QByteArray>
#include <QString>

namespace AddressRecovery {

inline constexpr char Title[] = "Address Recovery Utility";
inline constexpr char HelpFile[] = "AddressRecovery.html";
// The operation that holds the link while the frames go out.
inline constexpr char OpName[] = "Address Recovery";
constexpr int Sends = 3;

// The function-16 request after the function code: register, count 1, byte count 2, the word.
QByteArray RequestData();
// The question before the command, and the label shown while it runs. ListText is the text of
// the chosen entry ("ALL" or the number).
QString ConfirmText(int address);
QString RunningText(int address, const QString& listText);

// Sends the command three times inside the operation "Address Recovery": before each send the
// status bar shows "Re-addressing" and the count (3, 2, 1) and the command waits, without letting
// window events run, until the wall clock's second has changed (at most a second); after each,
// "DONE". Nothing is retried and no reply is checked. The caller stops live readings first.
// Returns how many of the three frames reached the line (0 when the port is closed).
int Send(int address);

// The message after the sends.
QString OutcomeText(int framesSent);

}  // namespace AddressRecovery
