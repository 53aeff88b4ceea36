#pragma once

// The one gate for every write into an instrument. An action (a dialog's OK, a session command,
// an initialisation, a firmware download, ...) is opened for one instrument: the one the Sensor
// window read at an address. The port may never close while the lead moves to another instrument
// at that address, so before the action's first write the gate asks what answers there who it is
// (function 17, then its serial number: two requests) and hands out leave to write
// (Modbus::WritePermit) only for the same instrument. A confirmation lasts while the line shows
// that the instrument cannot have changed (link/LineContinuity.h): every request to the address
// since was answered, and it was never quiet longer than a lead takes to move. So the writes of
// one OK, and an action begun at once after the instrument was read or confirmed, go out on it at
// no cost; after a try that got no reply, or a quiet spell (the user filling in a dialog), the
// gate asks again before the next request of a write, retries included.
//
// When what answers is not the instrument, nothing is written: the Sensor window shows that
// instrument as not read (and what answers instead), and one box (ConfirmOrTell, or the failure
// box of a write the permit held back, Modbus::FailureText(stsNotConfirmed)) says what answers,
// or that nothing does, and what to do next.

#include "link/WritePermit.h"
#include "sensor/InstrumentIdentity.h"

#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class CSensor;

class InstrumentGate : private Modbus::WriteConfirmation {
public:
    // The words of the box that tells a refusal: what the action was opened as ("This dialog was
    // opened for", "Session > Pause was chosen for"), what to do when another instrument answers,
    // and what when none answered the question.
    struct Purpose {
        QString opened = QStringLiteral("The Sensor window read");
        QString another = QStringLiteral("Rescan Sensors (F5) shows the sensor on the line.");
        QString noReply = QStringLiteral("Rescan Sensors (F5) shows what is on the line.");
        // A dialog's: Button asks again, Cancel closes it.
        static Purpose Dialog(const QString& button = QStringLiteral("OK"), const QString& cancel = QStringLiteral("Cancel"));
        // A command chosen for the instrument selected in the Sensor window ("Pause").
        static Purpose Command(const QString& name);
    };

    explicit InstrumentGate(const InstrumentIdentity::Expected& instrument);
    InstrumentGate(const InstrumentIdentity::Expected& instrument, Purpose purpose);
    // The instrument Sensor holds as read; a confirmation on a port opened again since it was
    // read tells Sensor that it is known on this opening too.
    explicit InstrumentGate(CSensor& sensor);
    InstrumentGate(CSensor& sensor, Purpose purpose);
    // The instrument of a list's row: Address and Model as the Sensor window's tree shows them,
    // and the serial number it read there (any of the model when it was not read whole), on the
    // port as it is open now.
    static InstrumentIdentity::Expected Listed(int address, qint32 model, std::optional<quint32> serial);
    ~InstrumentGate();
    InstrumentGate(const InstrumentGate&) = delete;
    InstrumentGate& operator=(const InstrumentGate&) = delete;

    const InstrumentIdentity::Expected& Instrument() const { return expected_; }
    int Address() const { return expected_.address; }
    void SetPurpose(const Purpose& purpose) { purpose_ = purpose; }

    // Same at no cost while a confirmation of the instrument lasts (Confirmed); otherwise asks now
    // (the two requests) and compares. Same: the permit's writes may go out. Otherwise the Sensor
    // window shows the instrument as not read and the refusal is noted for the failure box of a
    // write the permit holds back.
    InstrumentIdentity::Verdict Confirm();
    // The instrument was found at the address in the stretch of the line that goes on now.
    bool Confirmed() const;
    // Confirm, and for anything but Same one warning box that says nothing was written, what
    // answers and what to do (a line lost under the question: that loss, in the same box).
    // True for Same.
    bool ConfirmOrTell();

    InstrumentIdentity::Verdict LastVerdict() const { return verdict_; }
    const InstrumentIdentity::Found& LastFound() const { return found_; }
    // The box's text for the last verdict (other than Same).
    QString RefusalText() const;
    // The same without its first line (that nothing was written): what answers and what to do,
    // for a box of an action that wrote part of what it had to before it asked.
    QString AnswersNowText() const;
    // The same in a few words, for a row of a list of instruments ("Not written: another sensor
    // answers (KP40, serial number 0000020003)").
    QString RowText() const;

    // A write of this action may have left Serial in the instrument (the serial number it writes
    // went out): an instrument of the model that holds it counts as the same from now on.
    void MayHoldSerial(quint32 serial);
    // The next write of this action carries Serial: an instrument of the model that holds it
    // counts as the same once a try of a write went out on the line and was not refused (it may
    // have been taken), and not before: one found holding it before anything was sent, or after
    // every try was refused, is another instrument.
    void MayHoldSerialOnceSent(quint32 serial);

    // Leave to write into the instrument, for as long as the gate lives.
    const Modbus::WritePermit& Permit() const { return permit_; }

private:
    bool StillConfirmed(bool afterSilentTry) override;
    InstrumentIdentity::Verdict ask(bool afterSilentTry);
    // The bookkeeping of a confirmation: the instrument is known on this opening of the port.
    void foundAgain();
    QString Head() const;
    // The box of a retry held back: what answers, and what the write that got no reply may have
    // done.
    QString SilentTryText() const;
    // The serial numbers the instrument may hold from this action's writes by now.
    std::vector<quint32> mayHoldNow() const;

    InstrumentIdentity::Expected expected_;
    Purpose purpose_;
    QPointer<CSensor> sensor_;
    std::vector<quint32> mayHold_;
    // Serial numbers that count once a write try went out and was not refused, after the count
    // given (Modbus::WriteRequestsSent less WriteRequestsRefused).
    std::vector<std::pair<quint32, quint64>> mayHoldOnceSent_;
    InstrumentIdentity::Found found_;
    InstrumentIdentity::Verdict verdict_ = InstrumentIdentity::Verdict::NoReply;
    int writes_ = 0;  // write requests let go under the permit
    Modbus::WritePermit permit_;
};
