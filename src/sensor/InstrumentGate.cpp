/*
 * Holds back the writes of one action until the device at the address is shown to be the
 * instrument the action was opened for. The permit comes back to the gate through StillConfirmed:
 * a confirmation that still lasts lets the write go, otherwise ask() puts the question on the
 * line. Confirm and ask() leave their result in found_ and verdict_, and the box and row texts are
 * built from these two, so they tell of the last result kept there.
 */
#include "sensor/InstrumentGate.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/Models.h"

#include <algorithm>

using InstrumentIdentity::Verdict;

InstrumentGate::Purpose InstrumentGate::Purpose::Dialog(const QString& button, const QString& cancel)
{
    return {QStringLiteral("This dialog was opened for"),
            QStringLiteral("%1 closes this dialog. Then Rescan Sensors (F5), and open the dialog again for the sensor on "
                           "the line.")
                .arg(cancel),
            QStringLiteral("%1 asks again; %2 closes this dialog, and Rescan Sensors (F5) shows what is on the line.")
                .arg(button, cancel)};
}

InstrumentGate::Purpose InstrumentGate::Purpose::Command(const QString& name)
{
    return {QStringLiteral("%1 was chosen for").arg(name),
            QStringLiteral("Rescan Sensors (F5) shows the sensor on the line; then choose %1 again for it.").arg(name),
            QStringLiteral("%1 asks again; Rescan Sensors (F5) shows what is on the line.").arg(name)};
}

InstrumentGate::InstrumentGate(const InstrumentIdentity::Expected& instrument) : InstrumentGate(instrument, Purpose{}) {}

InstrumentGate::InstrumentGate(CSensor& sensor) : InstrumentGate(sensor, Purpose{}) {}

// permit_ gets this gate as the one to ask, and it is declared last: the members that
// StillConfirmed uses exist before it and outlive it.
InstrumentGate::InstrumentGate(const InstrumentIdentity::Expected& instrument, Purpose purpose)
    : expected_(instrument), purpose_(std::move(purpose)), permit_(instrument.address, this)
{
}

InstrumentGate::InstrumentGate(CSensor& sensor, Purpose purpose)
    : InstrumentGate(InstrumentIdentity::Of(sensor), std::move(purpose))
{
    // expected_ is a copy, so the gate keeps its instrument even if the sensor is deleted; the
    // QPointer then turns null and foundAgain skips it.
    sensor_ = &sensor;
}

InstrumentGate::~InstrumentGate() = default;

void InstrumentGate::MayHoldSerial(quint32 serial)
{
    if (std::find(mayHold_.begin(), mayHold_.end(), serial) == mayHold_.end())
        mayHold_.push_back(serial);
}

namespace {
// The write tries that went out and were not refused: each may have been taken.
quint64 writesNotRefused() { return Modbus::WriteRequestsSent() - Modbus::WriteRequestsRefused(); }
}  // namespace

void InstrumentGate::MayHoldSerialOnceSent(quint32 serial)
{
    // Must come before the write, as the count of now is the mark to pass. With 9 sent and 2
    // refused the mark is 7: a further try makes it 8 and the serial number counts, but if that
    // try is refused the count is 10 - 3 = 7 again and it does not.
    mayHoldOnceSent_.emplace_back(serial, writesNotRefused());
}

std::vector<quint32> InstrumentGate::mayHoldNow() const
{
    // A serial number the action writes counts once a try of its write went out.
    std::vector<quint32> mayHold = mayHold_;
    for (const auto& [serial, before] : mayHoldOnceSent_)
        if (writesNotRefused() > before)
            mayHold.push_back(serial);
    return mayHold;
}

bool InstrumentGate::Confirmed() const
{
    const std::optional<InstrumentIdentity::Found> found = InstrumentIdentity::StillFound(expected_.address);
    return found && InstrumentIdentity::Compare(expected_, *found, mayHoldNow()) == Verdict::Same;
}

bool InstrumentGate::StillConfirmed(bool afterSilentTry)
{
    // A lasting confirmation costs no request; otherwise ask() decides. A refusal leaves writes_
    // as it was, so ask() can still tell an action that has written nothing.
    if (!Confirmed() && ask(afterSilentTry) != Verdict::Same)
        return false;
    ++writes_;
    return true;
}

Verdict InstrumentGate::Confirm()
{
    if (!Confirmed())
        return ask(false);
    found_ = *InstrumentIdentity::StillFound(expected_.address);
    verdict_ = Verdict::Same;
    // The finding may come from a question another gate asked, so the sensor and the expected
    // opening are brought up to date here too.
    foundAgain();
    return verdict_;
}

void InstrumentGate::foundAgain()
{
    // The sensor is told only if it still holds just what expected_ holds. An instrument accepted
    // for a serial number from mayHoldNow() that differs from the expected one fails this test.
    const quint64 now = platform::LineGeneration();
    // The instrument read, found again on a port opened since it was read: known on this opening.
    if (sensor_ && found_.serial == expected_.serial && sensor_->IdentifiedOnLine() == expected_.line &&
        sensor_->ModbusAddress() == expected_.address && sensor_->SensorCode() == expected_.model &&
        static_cast<quint32>(sensor_->SerialNo()) == expected_.serial)
        sensor_->FoundOnLine(now);
    // Only after the test above, which compares the sensor's opening with the old value.
    expected_.line = now;
    hooks::sensorWindow().FoundAsRead(expected_.address);
}

Verdict InstrumentGate::ask(bool afterSilentTry)
{
    // Emptied first, so that with a closed port the texts do not tell of an earlier answer.
    found_ = {};
    hooks::SensorWindow& window = hooks::sensorWindow();
    if (!platform::serial().isOpen()) {
        verdict_ = Verdict::Closed;
    } else {
        const int losses = Modbus::LineLosses();
        // Before the action's first write a port lost under the question took nothing with it.
        std::optional<Modbus::NothingSentYet> nothingSent;
        if (writes_ == 0)
            nothingSent.emplace();
        found_ = InstrumentIdentity::At(expected_.address);
        // A loss goes before the comparison: the missing answers it leaves could otherwise pass
        // for NoReply.
        verdict_ = Modbus::LineLosses() != losses ? Verdict::LineLost
                                                  : InstrumentIdentity::Compare(expected_, found_, mayHoldNow());
    }
    if (verdict_ != Verdict::Same) {
        // A closed or lost port says nothing about who is at the address, so the window is not
        // told of another device.
        if (verdict_ != Verdict::Closed && verdict_ != Verdict::LineLost)
            window.NotAsRead(expected_.address, found_.family ? found_.model : Models::UnknownCode,
                             InstrumentIdentity::NodeText(found_, verdict_));
        // What a write held back by the permit tells: as the box before the first write, or, once
        // writes went out under the gate, that the rest was not sent (and, when the last of them
        // got no reply, who may have taken it).
        const QString next = verdict_ == Verdict::NoReply ? purpose_.noReply : purpose_.another;
        // The order counts: with no write let go the full refusal is told, and after writes a
        // closed port is told as such even when the last try was silent.
        if (writes_ == 0)
            Modbus::NoteNotConfirmed(RefusalText());
        else if (verdict_ == Verdict::Closed || verdict_ == Verdict::LineLost)
            Modbus::NoteNotConfirmed(Modbus::LineClosedText());
        else if (afterSilentTry)
            Modbus::NoteNotConfirmed(SilentTryText() + QLatin1Char(' ') + next);
        else
            Modbus::NoteNotConfirmed(Head() + QStringLiteral("\r\n\r\nWhat was still to be written was not sent. ") + next);
        return verdict_;
    }
    foundAgain();
    return verdict_;
}

QString InstrumentGate::SilentTryText() const
{
    const std::optional<quint32> serial =
        expected_.anySerial ? std::nullopt : std::optional<quint32>(expected_.serial);
    const QString meant = InstrumentIdentity::Described(expected_.model, serial, found_.model);
    const QString there =
        found_.family ? InstrumentIdentity::Described(found_.model, found_.serial, expected_.model) : QStringLiteral("the device");
    // Without an answer only the expected instrument can be named; with one, the device there now
    // may have taken the write as well.
    const QString may = found_.answered
                            ? QStringLiteral("it may have been taken by %1, by %2 that answers there now, or by neither")
                                  .arg(meant, there)
                            : QStringLiteral("%1 may or may not have taken it").arg(meant);
    // Nothing answered the write nor the question: told as the failure of the line it is.
    const QString head =
        verdict_ == Verdict::NoReply ? STS::StatusText(stsCommFailure) + QStringLiteral("\r\n\r\n") : QString();
    return head + Head() + QStringLiteral("\r\n\r\nThe last write sent there got no reply: %1. Nothing was sent after it.")
                               .arg(may);
}

QString InstrumentGate::Head() const
{
    const std::optional<quint32> serial =
        expected_.anySerial ? std::nullopt : std::optional<quint32>(expected_.serial);
    // Gives for example "The Sensor window read the KP40 with serial number 0000020003 at address
    // 3", which AnswersText carries on, comma included.
    return QStringLiteral("%1 %2 at address %3")
               .arg(purpose_.opened, InstrumentIdentity::Described(expected_.model, serial, found_.model))
               .arg(expected_.address) +
           InstrumentIdentity::AnswersText(expected_, found_, verdict_);
}

QString InstrumentGate::RefusalText() const
{
    const QString nothing = QStringLiteral("Nothing was written to the sensor.\r\n\r\n");
    // Closed and LineLost leave Head() out, as there is no answer to describe; Another and
    // CannotTell share the return after the switch.
    switch (verdict_) {
    case Verdict::Same: return {};
    case Verdict::Closed: return nothing + Modbus::LineClosedText();
    case Verdict::LineLost: return nothing + Modbus::LineLostText();
    case Verdict::NoReply: return nothing + Head() + QStringLiteral("\r\n\r\n") + purpose_.noReply;
    case Verdict::Another:
    case Verdict::CannotTell: break;
    }
    return nothing + Head() + QStringLiteral("\r\n\r\n") + purpose_.another;
}

QString InstrumentGate::AnswersNowText() const
{
    QString text = RefusalText();
    // Must stay word for word the opening used in RefusalText, or the line is not taken off.
    const QString nothing = QStringLiteral("Nothing was written to the sensor.\r\n\r\n");
    if (text.startsWith(nothing))
        text.remove(0, nothing.size());
    return text;
}

QString InstrumentGate::RowText() const
{
    switch (verdict_) {
    case Verdict::Same: return {};
    case Verdict::Another:
        if (!found_.family)
            return QStringLiteral("Not written: a device that is not a sensor answers");
        return QStringLiteral("Not written: another sensor answers (%1%2)")
            .arg(InstrumentIdentity::ModelText(found_.model),
                 found_.serial && InstrumentIdentity::Identifies(*found_.serial)
                     ? QStringLiteral(", serial number ") + InstrumentIdentity::SerialText(*found_.serial)
                     : QString());
    case Verdict::CannotTell:
        return QStringLiteral("Not written: a %1 without a serial number answers").arg(InstrumentIdentity::ModelText(found_.model));
    case Verdict::NoReply: return QStringLiteral("Not written: no reply when asked which sensor it is");
    case Verdict::LineLost:
    case Verdict::Closed: break;
    }
    return QStringLiteral("Not written: the communications port is closed");
}

InstrumentIdentity::Expected InstrumentGate::Listed(int address, qint32 model, std::optional<quint32> serial)
{
    InstrumentIdentity::Expected listed;
    listed.address = address;
    listed.model = model;
    // A missing serial number becomes 0 with anySerial set, so Compare stops at the model. A
    // serial number of 0 that was passed in leaves anySerial false, and Compare goes on to the
    // opening of the port.
    listed.serial = serial.value_or(0);
    listed.anySerial = !serial;
    listed.line = platform::LineGeneration();
    return listed;
}

bool InstrumentGate::ConfirmOrTell()
{
    {
        // A loss under the question is told in the one box.
        const Modbus::LineLossHold hold;
        // The hold ends with this block, before the box is shown.
        Confirm();
    }
    if (verdict_ == Verdict::Same)
        return true;
    // A port that failed has just said so, with what to do.
    if (verdict_ == Verdict::Closed && Modbus::LineLossJustTold())
        return false;
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(RefusalText(), platform::appTitle());
    if (verdict_ == Verdict::LineLost)
        Modbus::LineLossTold();
    return false;
}
