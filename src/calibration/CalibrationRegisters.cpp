#include "calibration/CalibrationRegisters.h"

#include "calibration/CalPages.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/ChannelTypes.h"
#include "sensor/WriteOutcome.h"

#include <cmath>

namespace {

// A calibration item as a whole number, halves to even.
int cint(double v) { return static_cast<int>(std::nearbyint(v)); }

StatusCode noteStep(CSensor::CalWriteSteps& done, StatusCode rc, const QString& what, const WriteOutcome::Watch& watch,
                    bool last = false)
{
    return WriteOutcome::NoteStep(done, what, rc, watch, last);
}

// A write that a run still came to after its failed step, which is not sent: the failed step was
// not the run's last.
void stepAfterFailure(CSensor::CalWriteSteps& done) { done.failedWasLast = false; }

}  // namespace

namespace FieldCalibration {

StatusCode Read(CSensor& sensor)
{
    StatusCode rc = sensor.QueryAdvancedCal();
    if (rc != stsOK)
        return rc;
    rc = sensor.QueryFieldCal();
    if (rc != stsOK)
        return rc;
    // Comments shown blank where they were not read would be written back blank with the next
    // change of one of them.
    rc = sensor.QueryChannelComments();
    if (rc != stsOK)
        STS::ShowStatusError(QString::fromLatin1(kOperation), rc,
                             CSensor::NotOpenedText(SensorImage::Part::ChannelComments, QString::fromLatin1(kOperation),
                                                    true));
    return rc;
}

StatusCode Write(CSensor& sensor, const Modbus::WritePermit& permit, const CSensor::CalArray& cal, const Texts& texts,
                 Texts* held, CSensor::CalWriteSteps* steps, std::optional<double> now)
{
    CSensor::CalWriteSteps own;
    CSensor::CalWriteSteps& done = steps ? *steps : own;
    done = {};
    const CSensor::FailuresToldByCaller quiet(sensor);
    Modbus::ModbusOp op(QString::fromLatin1(kOperation));
    // The block goes from a copy: a failed write leaves the caller's copy as it is.
    CSensor::CalArray block = cal;
    StatusCode rc = sensor.QueryFieldCalWrite(permit, block, &done, now);
    if (rc != stsOK && done.failed.isEmpty())
        done.failed = QStringLiteral("the calibration block");
    // Each text that differs from the instrument's, by kind and channel. The first failure ends
    // the writes: the texts after it are only looked at, to tell whether it was the last step. A
    // text written is the instrument's from then on.
    const auto writeTexts = [&](const QStringList& wanted, QStringList* heldTexts, const QString& what, auto current,
                                auto write) {
        for (int c = 0; c < sensor.ChannelCount() && c < wanted.size(); ++c) {
            const bool known = heldTexts && c < heldTexts->size();
            const QString step = what.arg(c + 1);
            const bool unknown = held && held->unknown.contains(step);
            if (!unknown && (known ? heldTexts->at(c) : (sensor.*current)(c)) == wanted[c])
                continue;
            if (rc != stsOK) {
                stepAfterFailure(done);
                return;
            }
            const WriteOutcome::Watch watch;
            rc = noteStep(done, (sensor.*write)(permit, c, wanted[c]), step, watch, true);
            if (rc != stsOK) {
                // The instrument may hold this text or the one before: neither is known now.
                if (held)
                    held->unknown.insert(step);
                continue;
            }
            if (known)
                (*heldTexts)[c] = wanted[c];
            if (held)
                held->unknown.remove(step);
        }
    };
    writeTexts(texts.userUnits, held ? &held->userUnits : nullptr, QStringLiteral("the user units of channel %1"),
               &CSensor::ChannelUserUnits, &CSensor::QueryChannelUserUnitsWrite);
    writeTexts(texts.descriptions, held ? &held->descriptions : nullptr, QStringLiteral("the description of channel %1"),
               &CSensor::ChannelDescription, &CSensor::QueryChannelDescriptionWrite);
    if (texts.withComments)
        writeTexts(texts.comments, held ? &held->comments : nullptr, QStringLiteral("the comment of channel %1"),
                   &CSensor::ChannelComment, &CSensor::QueryChannelCommentWrite);
    return rc;
}

StatusCode ReadBack(CSensor& sensor)
{
    const CSensor::FailuresToldByCaller quiet(sensor);
    const StatusCode tables = sensor.QueryChannelInfoBlock();
    const StatusCode field = sensor.QueryFieldCal();
    return tables != stsOK ? tables : field;
}

}  // namespace FieldCalibration

namespace AdvancedCalibration {

namespace {

// What Held knows of channel Ch after a write of its code word (and, for an electrode, its
// description) that ended with Rc: the code and element sent once written; unknown after a
// failure, whether or not the request went out, until a later write goes through.
void noteKind(ChannelKinds& held, int ch, StatusCode rc, bool known, int code, int element)
{
    if (rc != stsOK) {
        held.unknown.insert(ch);
        return;
    }
    held.unknown.remove(ch);
    if (known) {
        held.codes[ch] = code;
        held.elements[ch] = element;
    }
}

}  // namespace

std::optional<int> ThermistorElementToWrite(const CSensor& sensor, int channel, int elementHeld, double item3,
                                            const QVector<SensorElement>& elements, bool heldKnown)
{
    const int code = sensor.ChannelCode(channel);
    if (!ChannelTypes::IsThermistor(code) || !sensor.NewInterface())
        return std::nullopt;
    Calibration::AdvancedPageInput page;
    page.code = code;
    page.model = sensor.SensorCode();
    page.channel = channel;
    page.elementCode = elementHeld;
    // An element code is a whole number that fits the code word's high byte.
    if (!Calibration::AdvancedPageFor(page).thermistor || !(item3 >= 0 && item3 <= 255) || item3 != std::floor(item3))
        return std::nullopt;
    const int element = static_cast<int>(item3);
    if (heldKnown && element == elementHeld)
        return std::nullopt;
    for (const SensorElement& e : elements)
        if (e.ParamName == QLatin1String("Temperature") && e.RangeCode == sensor.ChannelRangeCode(channel) &&
            e.ElementCode == element)
            return element;
    return std::nullopt;
}

StatusCode Write(CSensor& sensor, const Modbus::WritePermit& permit, const CSensor::CalArray& cal,
                 const WriteRequest& request, CSensor::CalWriteSteps* steps)
{
    CSensor::CalWriteSteps own;
    CSensor::CalWriteSteps& done = steps ? *steps : own;
    done = {};
    const CSensor::FailuresToldByCaller quiet(sensor);
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(QString::fromLatin1(kOperation));
        // The block goes from a copy: the write keeps the model's linked items in step in it.
        CSensor::CalArray block = cal;
        rc = sensor.QueryAdvancedCalWrite(permit, block, &done, request.now);
        if (rc != stsOK && done.failed.isEmpty())
            done.failed = QStringLiteral("the calibration block");
    }
    // After a failure the writes still to come are only looked at, to tell whether it was the
    // last step.
    if (request.newMask && rc != stsOK) {
        stepAfterFailure(done);
    } else if (request.newMask) {
        const WriteOutcome::Watch mask;
        rc = noteStep(done, sensor.QueryEnableMaskWrite(permit, static_cast<qint32>(*request.newMask)), kMaskStep, mask);
        if (rc == stsOK) {
            WriteOutcome::Watch erase;
            rc = noteStep(done, sensor.QuerySessionEraseWrite(permit, false, &erase), kEraseStep, erase, true);
        }
    }
    std::optional<Modbus::ModbusOp> op;
    if (rc == stsOK)
        op.emplace(QString::fromLatin1(kChannelsOperation));
    const auto sending = [&rc, &done] {
        if (rc != stsOK)
            stepAfterFailure(done);
        return rc == stsOK;
    };
    ChannelKinds* held = request.held;
    for (int ch = 0; ch < sensor.ChannelCount(); ++ch) {
        const bool known = held && ch < held->codes.size() && ch < held->elements.size();
        const int code = known ? held->codes.at(ch) : sensor.ChannelCode(ch);
        const int elementHeld = known ? held->elements.at(ch) : sensor.ChannelElementCode(ch);
        // A channel whose last write failed holds either what was sent or what it held before.
        const bool unknown = held && held->unknown.contains(ch);
        const std::optional<ChannelType> type = ChannelTypes::Of(code);
        const QString n = QString::number(ch + 1);
        if (ChannelTypes::IsThermistor(code)) {
            const std::optional<int> element =
                ThermistorElementToWrite(sensor, ch, elementHeld, cal.value(ch, 3), request.elements, !unknown);
            if (!element)
                continue;
            if (!sending())
                break;
            const WriteOutcome::Watch watch;
            rc = noteStep(done, sensor.QueryChannelCodeWrite(permit, ch, code, *element),
                          QStringLiteral("the thermistor element of channel ") + n, watch, true);
            if (held)
                noteKind(*held, ch, rc, known, code, *element);
        } else if (ChannelTypes::IsElectrode(code)) {
            const int kind = cint(cal.value(ch, 5));
            const int element = cint(cal.value(ch, 6));
            if (!unknown && kind == code && (type != ChannelType::ISE || element == elementHeld))
                continue;
            if (!sending())
                break;
            const int elementSent = type == ChannelType::Nitrate ? 0 : element;
            const WriteOutcome::Watch codeWatch;
            rc = noteStep(done, sensor.QueryChannelCodeWrite(permit, ch, kind, elementSent),
                          QStringLiteral("the electrode of channel ") + n, codeWatch);
            if (rc == stsOK) {
                const WriteOutcome::Watch descWatch;
                rc = noteStep(done, sensor.QueryChannelDescriptionWrite(permit, ch, request.descriptions.value(ch)),
                              QStringLiteral("the description of channel ") + n, descWatch, true);
            }
            // The electrode and its name go in together.
            if (held)
                noteKind(*held, ch, rc, known, kind, elementSent);
        }
    }
    // Every write went through; only the header is still to be read again.
    if (rc == stsOK)
        rc = sensor.QuerySensorMap();
    return rc;
}

StatusCode ReadBack(CSensor& sensor)
{
    const CSensor::FailuresToldByCaller quiet(sensor);
    return sensor.QueryAdvancedCal();
}

}  // namespace AdvancedCalibration

namespace Calibration {

void TellReadBackFailed(StatusCode rc, bool lineLost)
{
    const QString failure = lineLost ? Modbus::LineLostText() : Modbus::FailureText(rc);
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(
        WriteOutcome::ReadBackFailedText(QStringLiteral("the calibration"), WriteOutcome::Outcome::Taken, failure),
        platform::appTitle());
    if (lineLost)
        Modbus::LineLossTold();
}

MeasurementPower::MeasurementPower(CSensor& sensor)
    : sensor_(&sensor), gate_(std::make_unique<InstrumentGate>(sensor))
{
    refused_ = sensor.PowerUp(gate_->Permit()) == stsNotConfirmed;
}

MeasurementPower::~MeasurementPower()
{
    if (sensor_ && !refused_)
        sensor_->PowerDown(gate_->Permit());
}

}  // namespace Calibration
