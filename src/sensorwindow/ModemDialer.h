#pragma once

// Dialling out through a telephone modem: the AT dialogue from "AT" to "ATDT" and the wait for
// the modem's answer. The Sensor window shows the dialogue in its log box and lends its Stop
// button, the main window its status bar and progress bar; the dialogue itself runs here, on
// the serial line and the clock seams, so it is tested headless against the simulated modem.

#include "link/Colors.h"

#include <QString>

#include <algorithm>
#include <cstdint>

class CommControl;
struct ConnectionEntry;

// What the dialogue needs of the windows around it.
class ModemView {
public:
    virtual ~ModemView() = default;
    // The Sensor window is still loaded (closing it ends the dialogue).
    virtual bool WindowLoaded() = 0;
    // Appends Text in Color at the end of the dialogue's log.
    virtual void AppendModemLog(std::uint32_t color, const QString& text) = 0;
    // The Stop button is still enabled: the user has not pressed it.
    virtual bool StopEnabled() = 0;
    // The Stop button for the dial: "Stop modem connection", enabled and visible.
    virtual void StopForDial() = 0;
    // The frame's caption "Modem communications" and the log shown in place of the readings.
    virtual void ShowModemLog() = 0;
    // The call progress bar: value and maximum, and whether it shows with its tool tip.
    virtual void Progress(int value, int maximum) = 0;
    virtual void ProgressVisible(bool visible, const QString& toolTip) = 0;
    // The main window's banner that a dial-out connection is up.
    virtual void ShowDialoutBanner() = 0;
    // The live readings' timer stops.
    virtual void StopReadingsTimer() = 0;
    // The Stop button back to its readings role: "Stop Continuous Sensor Readings".
    virtual void StopForReadings() = 0;
};

class ModemDialer {
public:
    // The log's colours: commands sent red, the modem's replies to them black, the markers of
    // the initialisation string and of the connection green, the lines of the call blue.
    static constexpr std::uint32_t CommandColor = Colors::RGB(255, 0, 0);
    static constexpr std::uint32_t ReplyColor = Colors::RGB(0, 0, 0);
    static constexpr std::uint32_t MarkerColor = Colors::RGB(0, 255, 0);
    static constexpr std::uint32_t CallColor = Colors::RGB(0, 0, 255);
    // Seconds the modem is given to answer the dial.
    static constexpr int AnswerSeconds = 45;

    enum class Outcome {
        Connected,     // the modem answered CONNECT
        NotConnected,  // no connection chosen, a dial string refused (with its message), or the
                       // call failed or timed out
        Stopped,       // the user pressed Stop (a message says the call was stopped)
        LineLost,      // the modem's port failed during the dialogue (an adapter pulled out): it
                       // is closed and the user told as for every lost line, at once
        PortFailed,    // the modem's port could not be opened (PortError() says why)
    };

    ModemDialer(ModemView& view, CommControl& port);

    // Dials connection Index (from 1) of gtConnections; 0 or less dials nothing, and so does a
    // connection whose dial or initialisation string Connections::DialRefusal refuses (a warning
    // says why, and the port is not touched). The modem's port, speed and volume come from the settings
    // (COM/ModemPort, ModemSettings, ModemVolume). The port stays open after the dial, whatever
    // its outcome.
    Outcome DialConnection(int index);
    QString PortError() const { return portError_; }
    // How far the call progress bar had come when the dial ended (value of maximum), for a
    // scan that goes on with the same bar.
    int ProgressReached() const { return std::min(progress_, progressMax_); }
    int ProgressMaximum() const { return progressMax_; }

    // Sends one command followed by CR and logs it with the modem's reply (its echo dropped).
    // False when the dialogue cannot go on: the window has closed, or the port failed (told).
    bool SendModemCommand(const QString& text);
    // Waits Seconds on the wall clock read in whole seconds (so between Seconds - 1 and Seconds),
    // letting window events run; a port that fails meanwhile ends the wait at once.
    void WaitSeconds(int seconds);

    // What the user is told after Stop.
    static QString StoppedText(const QString& connection, const QString& dial);

    // The shape of a reply line that ends the call: 1 connected, -1 failed, 0 neither. Only the
    // start counts, in any letter case ("CONNECT 14400", "connect", "NO CARRIER", "BUSY",
    // "ERROR").
    static int AnswerOf(const QString& line);

    // Why a dial-out connection cannot be dialled while no modem port is stored (an editor that
    // found its port unavailable stores none): the connection named, and where its port is set.
    static QString ModemPortNotSetText(const QString& connection);
    // Why the modem's port could not be opened (an adapter unplugged, a port taken): the
    // connection, the port as the user knows it (with its device when one is known), the
    // system's reason, and what to do.
    static QString ModemPortFailedText(const QString& connection, int port, const QString& device,
                                       const QString& reason);

private:
    void progressStep();
    Outcome dial(const ConnectionEntry& entry);
    // The port failed (its reason in the line's errorString): the line is lost, told once, and
    // true. False while the port is sound.
    bool portLost();
    // How a dialogue ended that SendModemCommand said cannot go on.
    Outcome cutShort() const { return lost_ ? Outcome::LineLost : Outcome::NotConnected; }

    ModemView& view_;
    CommControl& port_;
    QString portError_;
    bool lost_ = false;
    int progress_ = 0;
    int progressMax_ = 60;
};
