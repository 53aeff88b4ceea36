/*
 * Asks the device at an address who it is, remembers the answer by address, and judges whether it
 * is the instrument an action expects. At() makes the requests and passes the result to NoteFound,
 * which keeps only a whole finding, tied to its stretch of the line. StillFound gives it back
 * without a request while that stretch goes on. Compare turns a finding into a Verdict, which the
 * text functions put into words. The findings are shared by all callers, so a question asked for
 * one action can serve the next.
 */
#include "sensor/InstrumentIdentity.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/Models.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <array>
#include <optional>

namespace RM = RegisterMap;

namespace InstrumentIdentity {

std::optional<quint32> SerialAt(int address, bool newLayout)
{
    RegisterWords words(2, 0);
    const StatusCode rc = Modbus::ReadRegisters(
        address, newLayout ? RM::MemoryMap::SerialNumberRegister : RM::Legacy::SerialNumber, 2, words,
        QLatin1String(RM::Legacy::OpSerialNumber));
    if (rc != stsOK)
        return std::nullopt;
    // New layout words 0x2713, 0x0000 and old layout words 0x0000, 0x2713 both give 0x00002713,
    // serial number 10003. The masks keep a negative word from setting bits above its own 16.
    const auto low = static_cast<quint32>(words[newLayout ? 0 : 1]) & 0xFFFF;
    const auto high = static_cast<quint32>(words[newLayout ? 1 : 0]) & 0xFFFF;
    return high << 16 | low;
}

namespace {

// A stretch of 0 marks an entry that holds nothing.
struct FoundThere {
    Found found;
    quint64 stretch = 0;
};
std::array<FoundThere, 256> gFound{};

}  // namespace

void NoteFound(int address, const Found& found, quint64 stretch)
{
    if (address < 0 || address > 255)
        return;
    FoundThere& there = gFound[static_cast<std::size_t>(address)];
    const bool whole = found.answered && found.family && found.serial;
    // If the stretch has ended, the device may have changed since the identification, so the older
    // finding goes too.
    if (!whole || stretch == 0 || Modbus::Stretch(address) != stretch) {
        there = {};
        return;
    }
    // Another instrument than the one found before in the same stretch: the line did not show the
    // change (a switch), but the answer does.
    if (there.stretch == stretch && (there.found.model != found.model || there.found.serial != found.serial))
        stretch = Modbus::RenewStretch(address);
    there = {found, stretch};
}

std::optional<Found> StillFound(int address, quint64* stretch)
{
    if (address < 0 || address > 255)
        return std::nullopt;
    const FoundThere& there = gFound[static_cast<std::size_t>(address)];
    // Entries are not cleared when a stretch ends; the number kept simply stops matching, so it
    // must be compared at each call.
    if (there.stretch == 0 || Modbus::Stretch(address) != there.stretch)
        return std::nullopt;
    if (stretch)
        *stretch = there.stretch;
    return there.found;
}

Found At(int address)
{
    Found found;
    const int losses = Modbus::LineLosses();
    // Its own operation, unless it is a step of one.
    std::optional<Modbus::ModbusOp> op;
    if (!gBusy.gbModbusOpActive)
        op.emplace(QStringLiteral("Identifying Sensor"));
    Modbus::SlaveId id;
    const StatusCode rc =
        Modbus::ReportSlaveId(address, id, gComm.giRetries, QLatin1String(RM::OpQuerySensorID), false);
    // The model and the serial number are one instrument's when both came in one stretch.
    const quint64 identified = Modbus::Stretch(address);
    // An exception reply is a device that does not take the request: not an instrument of the
    // family, which answers it.
    found.answered = (rc == stsOK && id.complete) || rc == stsErrorResponse;
    found.family = rc == stsOK && id.complete && RM::IsFamilyIdentity(id.word0, id.word1);
    if (found.family) {
        // The layout as CSensor takes it from the same code (an unknown code: the old one).
        found.model = id.model;
        // After a loss the serial number is not asked for and stays empty.
        if (Modbus::LineLosses() == losses) {
            const quint64 before = Modbus::QueriesMade();
            found.serial = SerialAt(address, Models::IsNewLayout(found.model));
            const Modbus::QueryReply& read = Modbus::LastQuery();
            // A refusal counts only when its query is newer than the count taken before the read;
            // otherwise a read that made no query would inherit the refusal of an earlier one.
            found.serialRefused = !found.serial && read.serial > before && read.refusal;
        }
    }
    NoteFound(address, found, identified);
    return found;
}

bool Identifies(quint32 serial) { return serial != 0 && serial != 0xFFFFFFFFu; }

Expected Of(const CSensor& sensor)
{
    return {sensor.ModbusAddress(), sensor.SensorCode(), static_cast<quint32>(sensor.SerialNo()),
            sensor.IdentifiedOnLine()};
}

Verdict Compare(const Expected& expected, const Found& found, const std::vector<quint32>& mayHold)
{
    if (!found.answered)
        return Verdict::NoReply;
    if (!found.family || found.model != expected.model)
        return Verdict::Another;
    // Comes before the serial number is looked at, so a failed read of it does not matter here.
    if (expected.anySerial)
        return Verdict::Same;
    if (!found.serial && !found.serialRefused)
        return Verdict::NoReply;
    // Identifies keeps 0 against 0 from passing here; unless mayHold lists 0, such a pair is left
    // to the last line.
    if (found.serial && *found.serial == expected.serial && Identifies(expected.serial))
        return Verdict::Same;
    if (found.serial && std::find(mayHold.begin(), mayHold.end(), *found.serial) != mayHold.end())
        return Verdict::Same;
    // The expected instrument has a number, and the one found gave another or refused to give any.
    if (Identifies(expected.serial))
        return Verdict::Another;
    // Nothing to tell the instrument read from the one that answers: the same as far as can be
    // told only while the port stayed open since it was read.
    const bool neither = !found.serial || !Identifies(*found.serial);
    // Expected 0 and found 0xFFFFFFFF on the same opening give Same; on a later opening, or with
    // 10003 found, CannotTell.
    return neither && expected.line == platform::LineGeneration() ? Verdict::Same : Verdict::CannotTell;
}

QString Described(qint32 model, std::optional<quint32> serial, qint32 other, bool an)
{
    // Two models that share a shown name would read alike in one sentence, hence the model's own
    // name.
    const bool sameShown = model != other && ModelText(model) == ModelText(other);
    QString text = (an ? QStringLiteral("a ") : QStringLiteral("the ")) +
                   (sameShown ? QString::fromLatin1(Models::Name(model)) : ModelText(model));
    if (serial && Identifies(*serial))
        text += QStringLiteral(" with serial number ") + SerialText(*serial);
    return text;
}

QString AnswersText(const Expected& expected, const Found& found, Verdict verdict)
{
    switch (verdict) {
    case Verdict::Another:
        if (!found.family)
            return QStringLiteral(", and a device that is not a sensor answers there now.");
        return QStringLiteral(", and another sensor answers there now: %1.")
            .arg(Described(found.model, found.serial, expected.model, true));
    case Verdict::CannotTell:
        return QStringLiteral(", which has no serial number: the %1 that answers there now cannot be told from it.")
            .arg(ModelText(found.model));
    case Verdict::NoReply:
        return QStringLiteral(", and no reply came when the sensor there was asked which it is.");
    case Verdict::LineLost:
    case Verdict::Closed:
        return QStringLiteral(", and the communications port is closed: nothing could be asked.");
    case Verdict::Same:
        break;
    }
    return QStringLiteral(".");
}

QString NodeText(const Found& found, Verdict verdict)
{
    // NoReply and CannotTell give no text either: only Another shows that a different device
    // answers.
    if (verdict != Verdict::Another)
        return {};
    if (!found.family)
        return QStringLiteral("Unknown: not read");
    QString text = ModelText(found.model) + QStringLiteral(": ");
    if (found.serial && Identifies(*found.serial))
        text += QStringLiteral("serial number ") + SerialText(*found.serial) + QStringLiteral(", ");
    return text + QStringLiteral("not read");
}

QString ModelText(qint32 model) { return QString::fromLatin1(Models::ShownName(model)); }

// The largest quint32, 4294967295, has ten digits, so the width pads and is never exceeded.
QString SerialText(quint32 serial) { return QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')); }

}  // namespace InstrumentIdentity
