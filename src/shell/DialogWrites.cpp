#include "shell/DialogWrites.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentIdentity.h"
#include "sensor/Models.h"
#include "shell/Services.h"

namespace DialogWrites {

namespace {

// The line for a dialog's writes: true when it is open, or the Sensor window opened it again;
// otherwise false, with Port saying how it stays closed.
bool lineOpened(WriteOutcome::PortAfterWrites& port, const QString& button, const QString& cancel)
{
    if (platform::serial().isOpen())
        return true;
    services::SensorWindow& window = services::sensorWindow();
    bool lostNow = false;
    QString error;
    if (window.LineReopens()) {
        // A port that failed while nothing was sent has closed itself, keeping its reason, and
        // the Sensor window does not know it yet: that is the loss of the line, noted now as a
        // loss under a request is (the window takes its line for closed) and told in the
        // dialog's one box.
        if (!window.LineClosed()) {
            const Modbus::LineLossHold hold;
            Modbus::LineLost(platform::serial().errorString());
            lostNow = hold.lost();
        }
        if (window.ReopenLineQuietly(error))
            return true;
    }
    port = PortAfter(lostNow, lostNow ? QString() : error, button, cancel);
    return false;
}

// What answers at the instrument's address, compared with it.
enum class Answer {
    Same,        // its model and its serial number (or the one the dialog writes, SerialWritten)
    Another,     // another model, another serial number, or a device outside the family
    NoReply,     // no whole reply to the identification, or none to the serial number's read
    CannotTell,  // the same model, and the instrument has no serial number to tell it by
};

Answer Compare(const Instrument& instrument, const InstrumentIdentity::Found& found,
               std::optional<quint32> serialWritten)
{
    if (!found.answered)
        return Answer::NoReply;
    if (!found.family || found.model != instrument.model)
        return Answer::Another;
    if (!found.serial)
        return Answer::NoReply;
    if (*found.serial == instrument.serial && InstrumentIdentity::Identifies(instrument.serial))
        return Answer::Same;
    if (serialWritten && *found.serial == *serialWritten)
        return Answer::Same;
    return InstrumentIdentity::Identifies(instrument.serial) ? Answer::Another : Answer::CannotTell;
}

// "the KC40 with serial number 0000010003", "a KP40" (An), as a box names an instrument; the
// model's own name (KC44) where its shown name is the same as Other's.
QString instrumentText(qint32 model, std::optional<quint32> serial, qint32 other, bool an = false)
{
    using namespace InstrumentIdentity;
    const bool sameShown = model != other && ModelText(model) == ModelText(other);
    QString text = (an ? QStringLiteral("a ") : QStringLiteral("the ")) +
                   (sameShown ? QString::fromLatin1(Models::Name(model)) : ModelText(model));
    if (serial && Identifies(*serial))
        text += QStringLiteral(" with serial number ") + SerialText(*serial);
    return text;
}

// The box of a dialog whose instrument is not found at its address (Answer other than Same).
QString notFoundText(const Instrument& instrument, const InstrumentIdentity::Found& found, Answer answer,
                     const QString& button, const QString& cancel)
{
    const QString read = instrumentText(instrument.model, instrument.serial, found.model);
    QString text = QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications port was opened again "
                                  "since this dialog read %1 at address %2")
                       .arg(read)
                       .arg(instrument.address);
    const QString again = QStringLiteral("\r\n\r\n%1 closes this dialog. Then Rescan Sensors (F5), and open the dialog "
                                         "again for the sensor on the line.")
                              .arg(cancel);
    switch (answer) {
    case Answer::Another:
        if (!found.family)
            return text + QStringLiteral(", and a device that is not a sensor answers there now.") + again;
        return text + QStringLiteral(", and another sensor answers there now: %1.")
                          .arg(instrumentText(found.model, found.serial, instrument.model, true)) +
               again;
    case Answer::CannotTell:
        return text + QStringLiteral(", which has no serial number: the %1 that answers there now cannot be told from "
                                     "it.")
                          .arg(InstrumentIdentity::ModelText(found.model)) +
               again;
    case Answer::NoReply:
    case Answer::Same:
        break;
    }
    return text + QStringLiteral(", and no reply came when the sensor there was asked which it is.\r\n\r\n%1 asks "
                                 "again; %2 closes this dialog, and Rescan Sensors (F5) shows what is on the line.")
                      .arg(button, cancel);
}

// What the Sensor window's node shows of what answers instead ("KP40: serial number
// 0000020003, not read"); empty when nothing else is known to answer.
QString foundNodeText(const InstrumentIdentity::Found& found, Answer answer)
{
    if (answer != Answer::Another)
        return {};
    if (!found.family)
        return QStringLiteral("Unknown: not read");
    QString text = InstrumentIdentity::ModelText(found.model) + QStringLiteral(": ");
    if (found.serial && InstrumentIdentity::Identifies(*found.serial))
        text += QStringLiteral("serial number ") + InstrumentIdentity::SerialText(*found.serial) + QStringLiteral(", ");
    return text + QStringLiteral("not read");
}

// After the port was opened again: true when the instrument at the address is the one the
// dialog was opened for (it is then known on this opening); otherwise false, after one box.
bool sameInstrument(Instrument& instrument, const QString& button, const QString& cancel,
                    std::optional<quint32> serialWritten)
{
    InstrumentIdentity::Found found;
    {
        const Modbus::LineLossHold hold;
        found = InstrumentIdentity::At(instrument.address);
        if (hold.lost()) {
            Tell({}, PortAfter(true, {}, button, cancel));
            return false;
        }
    }
    const Answer answer = Compare(instrument, found, serialWritten);
    services::SensorWindow& window = services::sensorWindow();
    if (answer != Answer::Same) {
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().warning(notFoundText(instrument, found, answer, button, cancel), platform::appTitle());
        window.NotAsRead(instrument.address, found.family ? found.model : Models::UnknownCode,
                         foundNodeText(found, answer));
        return false;
    }
    const quint64 now = platform::LineGeneration();
    CSensor* sensor = instrument.sensor;
    if (sensor && found.serial == instrument.serial && sensor->IdentifiedOnLine() == instrument.line &&
        sensor->ModbusAddress() == instrument.address && sensor->SensorCode() == instrument.model &&
        static_cast<quint32>(sensor->SerialNo()) == instrument.serial)
        sensor->FoundOnLine(now);
    instrument.line = now;
    window.FoundAsRead(instrument.address);
    return true;
}

}  // namespace

Instrument OpenedFor(CSensor& sensor)
{
    return {&sensor, sensor.ModbusAddress(), sensor.SensorCode(), static_cast<quint32>(sensor.SerialNo()),
            sensor.IdentifiedOnLine()};
}

bool LineForWriting(Instrument& instrument, const QString& button, const QString& cancel,
                    std::optional<quint32> serialWritten)
{
    WriteOutcome::PortAfterWrites port;
    if (!lineOpened(port, button, cancel)) {
        Tell({}, port);
        return false;
    }
    if (instrument.line == platform::LineGeneration())
        return true;
    return sameInstrument(instrument, button, cancel, serialWritten);
}

WriteOutcome::PortAfterWrites PortAfter(bool lineLost, const QString& openError, const QString& button,
                                        const QString& cancel)
{
    WriteOutcome::PortAfterWrites port;
    port.closed = !platform::serial().isOpen();
    port.reopens = port.closed && services::sensorWindow().LineReopens();
    if (lineLost)
        port.lost = Modbus::LineLostSentence(Modbus::LastLineLossPort());
    port.openError = openError;
    port.button = button;
    port.cancel = cancel;
    return port;
}

void Tell(const WriteOutcome::Steps& steps, const WriteOutcome::PortAfterWrites& port, const QString& title,
          const QString& headline)
{
    platform::desktop().setPointer(platform::Pointer::Default);
    QString text = WriteOutcome::StepsText(steps, port);
    if (!headline.isEmpty())
        text = headline + QStringLiteral("\r\n\r\n") + text;
    platform::prompts().warning(text, title.isEmpty() ? platform::appTitle() : title);
    if (!port.lost.isEmpty())
        Modbus::LineLossTold();
}

QString ChangeNote(const QString& change, const QString& button)
{
    const QString may = QStringLiteral("The sensor may or may not have taken %1. ").arg(change);
    if (services::sensorWindow().LineReopens())
        return may + QStringLiteral("The values are still in this dialog: once the port is back, %1 opens it again "
                                    "and writes them; Cancel closes this dialog without them, and Rescan Sensors (F5) "
                                    "then shows what the sensor holds.")
                         .arg(button);
    return may + QStringLiteral("Nothing more can be written now: Cancel closes this dialog without its values, and "
                                "Rescan Sensors (F5) opens the port again and shows what the sensor holds.");
}

}  // namespace DialogWrites
