#pragma once

// The firmware download: a new program for the selected instrument from an Intel HEX file.
//
// Newer instruments take the image through Modbus: it is written into flash from word address
// 4096 through the page register and window, and only once all of it has been written without
// error does a write of no registers to the reload register make the instrument load it. Older
// ones go into their serial boot loader on that write and take the image in 64-byte pages under
// a one-letter handshake on the same line. Whatever goes wrong is shown as a failure: the
// download reports success only when the instrument confirmed the whole image.
//
// A boot loader numbers no page on the line: it writes each page it takes at the next place,
// counting from its start, and only starting it again (power-cycling the instrument) brings it
// back to the first page. An instrument whose download did not finish stays in its boot loader,
// where it answers no Modbus request and no scan: the download keeps its model, firmware version
// and image size, and the next download at its address goes straight to the boot loader with
// them, from the first page. A boot loader that was not started again and takes the pages from
// the middle runs out of room before the image ends: its early "f" is a failure too.

#include "link/STS.h"
#include "link/WritePermit.h"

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
// "f" before the last page: %1 the pages taken, %2 the image's pages.
inline constexpr auto kEndedEarly = "The sensor ended the transfer after page %1 of %2: the firmware was not loaded in full.";
inline constexpr auto kNotFinished =
    "The firmware download did not finish. The sensor may be waiting in its boot loader, where it answers no "
    "rescan: switch it off and on again, then choose Download Firmware again without a rescan. The download then "
    "starts again from the first page.";
// The same after the port was lost: no rescan can reach the sensor, so choosing the command
// again opens the port itself.
inline constexpr auto kNotFinishedLost =
    "The firmware download did not finish. The sensor may be waiting in its boot loader, where it answers no "
    "rescan: once the port is connected again, switch the sensor off and on, then choose Download Firmware again "
    "without a rescan. It opens the port again itself and starts again from the first page.";
// The boot-loader way when no reload request went out: the instrument runs its program as before.
inline constexpr auto kReloadNotSent =
    "Nothing was sent to the sensor: it keeps its present firmware. Once the port works again, Rescan Sensors (F5) "
    "and download again.";
inline constexpr auto kKeptPresent =
    "The sensor keeps its present firmware: once the port works again, Rescan Sensors (F5) and download again.";
inline constexpr auto kResume =
    "The sensor is waiting in its boot loader after a download that did not finish. The download starts again "
    "from the first page only after the sensor was switched off and on again: if it was not, cancel, switch it "
    "off and on, then choose Download Firmware again.";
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
    // True when the port goes straight to the instruments: no modem and no radio network between.
    virtual bool DirectLine() const { return true; }
};
DownloadView& downloadView();
// nullptr puts the default back. The caller keeps ownership.
void setDownloadView(DownloadView* view);

// The whole command on the instrument: file, confirmation, transfer, and every message. A way
// out before anything was sent (a cancel) leaves CommandTexts::FirmwareCancelled in the status
// bar; the other ends tell themselves in a box and leave the status bar empty (a download that
// completed says so in the status bar as well while its box is up).
void DownloadFirmware(CSensor& sensor);

// Waits until a piece of input that occurs in Expected (letter case ignored) arrives, for at most
// Wait ticks of Modbus::ModbusTick, letting window events run. Reply receives the last piece
// read. Pieces not found in Expected are dropped and the wait goes on.
bool WaitForReply(const QString& expected, QString& reply, qint16 wait);

// The transfers themselves, for an image already read; each returns the failure's description,
// empty on success. Neither shows a message of its own; WriteStatus receives the status of a
// failed image write on the Modbus way (stsOK otherwise).
// Every write goes under Permit, the instrument's. BytesWritten (when given): the bytes of the
// image whose writes were answered.
QString LoadByModbus(CSensor& sensor, const Modbus::WritePermit& permit, const QByteArray& image,
                     StatusCode* writeStatus = nullptr, qint32* bytesWritten = nullptr);
// The one box of a download on the Modbus way whose image write stopped (Written its status,
// not a lost line): how much of the image went into the flash, that the reload was not sent and
// the instrument keeps its present firmware, and what to do.
QString ModbusWriteStoppedText(qint32 bytesWritten, qint32 imageBytes, StatusCode written);
// The boot-loader way at the permit's address. Resume: the instrument already waits in its boot
// loader, so no reload request goes first (it would land in the boot loader as bytes of a page);
// when its boot loader does not answer the first "P" after all, the instrument may be running its
// program and is asked once to start it (the permit asks first who answers). ReloadSent (when
// given) tells whether a reload request went out on the line: only then may the instrument have
// left its program for the boot loader.
QString LoadByBootLoader(const Modbus::WritePermit& permit, const QByteArray& image, bool resume = false,
                         bool* reloadSent = nullptr);
// The request that makes the instrument load its new image (Modbus way) or start its boot loader:
// a write of no registers to the reload register, sent once, without the link's retries (a
// repeated frame would reach a boot loader that started meanwhile as the bytes of a page).
// Sent (when given): whether it went out on the line.
StatusCode SendReload(const Modbus::WritePermit& permit, bool* sent = nullptr);

// An instrument a download left waiting in its boot loader, as the Sensor window had read it.
struct WaitingInstrument {
    int address = 0;
    qint32 code = 0;
    qint32 version = 0;
    QString description;
    int imageBytes = 0;
    // Its serial number and the opening of the port it was read on: a download that finds it
    // running its program after all writes only into it.
    quint32 serial = 0;
    quint64 line = 0;
};
// The instrument waiting at Address, or nullptr.
const WaitingInstrument* WaitingAt(int address);
// Forgets every waiting instrument (a new run of the program knows none).
void ForgetWaiting();

// The confirmation asked before anything is sent: the file, the model (Model's name), the
// description and address, the sizes.
QString ConfirmText(const QString& fileName, qint32 model, const QString& description, int address, int imageBytes,
                    int dataBytes);

}  // namespace Special
