#pragma once

// The firmware download: a new program for the selected instrument from an Intel HEX file.
//
// Newer instruments take the image through Modbus: it is written into flash from word address
// 4096 through the page register and window, and only once all of it has been written without
// error does a write of no registers to the reload register make the instrument load it. Older
// ones go into their serial boot loader on that write and take the image in 64-byte pages under
// a one-letter handshake on the same line. Whatever goes wrong is shown as a failure: the
// download reports success only when the instrument confirmed the whole image.

#include "link/STS.h"

#include <QByteArray>
#include <QString>

class CSensor;

namespace Special {

inline constexpr auto kDirectOnly = "Firmware downloads cannot be done via radio or modem.";
inline constexpr auto kDirectOnly2 = "Unit must be directly connected to the computer.";
inline constexpr auto kFileTitle = "Load Firmware";
inline constexpr auto kFileFilter = "Borvane Firmware Files (*.hex)";
inline constexpr auto kProposedFile = "*.Hex";
inline constexpr auto kReadingFile = "Reading Firmware File";
inline constexpr auto kLoading = "Loading Firmware to Sensor";
inline constexpr auto kOperation = "Load Firmware";
inline constexpr auto kReloadDescription = "Firmware";
inline constexpr auto kBadFileTitle = "Firmware Download";
inline constexpr auto kFailedTitle = "Firmware Download Failed";
inline constexpr auto kDoneTitle = "Download Firmware";
inline constexpr auto kComplete = "Firmware Download Complete";
inline constexpr auto kWriteFailed = "Failed Writing Firmware to Sensor";
inline constexpr auto kReloadFailed = "Failed Firmware Reload";
inline constexpr auto kTimeout = "Sensor Timeout";
inline constexpr auto kNoEnd = "Sensor did not end the transfer after the last page of the image";
inline constexpr auto kCancelled = "Cancel was selected.";
inline constexpr int kPageBytes = 64;
inline constexpr int kReplyTicks = 200;      // ticks of Modbus::ModbusTick (a quarter of the time-out)
inline constexpr int kReloadPauseMs = 2000;  // after the reload on the Modbus way
inline constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// What the download shows outside the link: the main window's progress bar and the Sensor
// window's live readings. The main window installs its own; the default shows nothing.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    // The progress bar (0 to 100) shown with Value, or hidden.
    virtual void ShowProgress(bool visible, double value) { (void)visible, (void)value; }
    // Stops the Sensor window's live readings (they are not started again by the download).
    virtual void StopLiveReadings() {}
};
DownloadView& downloadView();
// nullptr puts the default back. The caller keeps ownership.
void setDownloadView(DownloadView* view);

// The whole command on the instrument: file, confirmation, transfer, and every message.
void DownloadFirmware(CSensor& sensor);

// Waits until a piece of input that occurs in Expected (letter case ignored) arrives, for at most
// Wait ticks of Modbus::ModbusTick, letting window events run. Reply receives the last piece
// read. Pieces not found in Expected are dropped and the wait goes on.
bool WaitForReply(const QString& expected, QString& reply, qint16 wait);

// The transfers themselves, for an image already read; each returns the failure's description,
// empty on success. Neither shows a message of its own; WriteStatus receives the status of a
// failed image write on the Modbus way (stsOK otherwise).
QString LoadByModbus(CSensor& sensor, const QByteArray& image, StatusCode* writeStatus = nullptr);
QString LoadByBootLoader(CSensor& sensor, const QByteArray& image);

// The confirmation asked before anything is sent.
QString ConfirmText(const QString& fileName, const CSensor& sensor, int imageBytes, int dataBytes);

}  // namespace Special
