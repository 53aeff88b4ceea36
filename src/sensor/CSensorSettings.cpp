// CSensor: the single settings an instrument keeps in fixed registers or single header words:
// clock, serial number, channel enable mask, name, Modbus address, warm-up time, continuous
// interval, 1-Wire identifiers, and the data loggers' SDI-12 descriptors and accumulator. The
// requests are its register client's (SensorRegisters); what is raised around them is here.

#include "sensor/CSensor.h"

#include "link/UtilsFormats.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorRegisters.h"
#include "sensor/WriteOutcome.h"

SensorRegisters CSensor::Registers() { return SensorRegisters(image_); }

// ---- Clock ----------------------------------------------------------------------------------------

double CSensor::ReadingsClockToDate(qint32 DateWord, qint32 TimeWord)
{
    return SensorRegisters::ReadingsClockToDate(DateWord, TimeWord);
}

StatusCode CSensor::QueryClock(double& TimeStamp) { return Registers().QueryClock(TimeStamp); }

StatusCode CSensor::QueryClockWrite(const Modbus::WritePermit& Permit, double DateStamp, double TimeStamp) { return Registers().QueryClockWrite(Permit, DateStamp, TimeStamp); }

// ---- Serial number, mask, name, address ---------------------------------------------------------

StatusCode CSensor::QuerySerialNumberWrite(const Modbus::WritePermit& Permit, qint32 NewSerialNumber)
{
    const StatusCode rc = Registers().QuerySerialNumberWrite(Permit, NewSerialNumber);
    if (rc == stsOK)
        emit StatusUpdated();
    return rc;
}

StatusCode CSensor::QueryEnableMaskWrite(const Modbus::WritePermit& Permit, qint32 NewMask)
{
    const StatusCode rc = Registers().QueryEnableMaskWrite(Permit, NewMask);
    // The object takes the new mask whatever the outcome.
    BuildChannelMap();
    return rc;
}

StatusCode CSensor::QueryDescription()
{
    // After a failure the name holds what came before it: no name of the instrument's.
    const StatusCode rc = Registers().QueryDescription();
    image_.markRead(SensorImage::Part::Name, rc == stsOK);
    return rc;
}

StatusCode CSensor::QueryDescriptionWrite(const Modbus::WritePermit& Permit, const QString& NewDescription)
{
    // The name kept for the instrument follows the write once it went out, whatever its reply
    // (the instrument may hold it). A write that certainly did not reach the instrument (the port
    // was closed, the instrument refused it, there is no name area) leaves the name it holds, and
    // the windows showing it are not told of a change.
    const QString before = image_.description;
    const WriteOutcome::Watch watch;
    const StatusCode rc = Registers().QueryDescriptionWrite(Permit, NewDescription);
    if (rc != stsOK && !watch.mayHaveTaken(rc)) {
        image_.description = before;
        return rc;
    }
    if (rc == stsOK)
        image_.markRead(SensorImage::Part::Name);  // the instrument holds what was written
    emit DescriptionChanged();
    return rc;
}

StatusCode CSensor::QueryAddressWrite(const Modbus::WritePermit& Permit, qint16 NewAddress) { return Registers().QueryAddressWrite(Permit, NewAddress); }

// ---- Warm-up time and continuous interval ----------------------------------------------------------

StatusCode CSensor::QueryWarmUptime(RegisterWords& Data) { return Registers().QueryWarmUptime(Data); }

StatusCode CSensor::QueryWarmUptimeWrite(const Modbus::WritePermit& Permit, qint32 NewWarmup) { return Registers().QueryWarmUptimeWrite(Permit, NewWarmup); }

StatusCode CSensor::QueryContinuousInterval() { return Registers().QueryContinuousInterval(); }

StatusCode CSensor::QueryContinousIntervalWrite(const Modbus::WritePermit& Permit, double NewInterval)
{
    const StatusCode rc = Registers().QueryContinousIntervalWrite(Permit, NewInterval);
    if (!image_.newInterface && Models::Is(image_.sensorCode, Model::KP40)) {
        RegisterWords value;
        Utils::EncodeSensorFloat(value, 0, NewInterval);
        if (rc == stsOK)
            NoteItemWritten(RegisterMap::Legacy::ContinuousIntervalItem, value);
        else
            NoteItemUnknown(RegisterMap::Legacy::ContinuousIntervalItem, static_cast<qint32>(value.size()));
    }
    return rc;
}

// ---- 1-Wire identifiers -----------------------------------------------------------------------------

StatusCode CSensor::List1WSensorID(RegisterWords& Data) { return Registers().List1WSensorID(Data); }

StatusCode CSensor::Save1WSensorID(const Modbus::WritePermit& Permit, const RegisterWords& Data) { return Registers().Save1WSensorID(Permit, Data); }

StatusCode CSensor::Query1WSensorID(const Modbus::WritePermit& Permit, qint32 idx) { return Registers().Query1WSensorID(Permit, idx); }

// ---- Data-logger settings -----------------------------------------------------------------------------

StatusCode CSensor::QueryKXR_SDI_Descriptors(std::vector<qint16>& Descriptors)
{
    return Registers().QueryKXR_SDI_Descriptors(Descriptors);
}

StatusCode CSensor::QueryKXR_SDI_DescriptorsWrite(const Modbus::WritePermit& Permit, const std::vector<qint16>& Descriptors)
{
    return Registers().QueryKXR_SDI_DescriptorsWrite(Permit, Descriptors);
}

StatusCode CSensor::QueryKXR_Digital_AutoClear(RegisterWords& Flag) { return Registers().QueryKXR_Digital_AutoClear(Flag); }

StatusCode CSensor::QueryKXR_Digital_AutoClearWrite(const Modbus::WritePermit& Permit, const RegisterWords& Flag)
{
    return Registers().QueryKXR_Digital_AutoClearWrite(Permit, Flag);
}

StatusCode CSensor::QueryKXR_Digital_FlowConfig(RegisterWords& FlowConfig)
{
    return Registers().QueryKXR_Digital_FlowConfig(FlowConfig);
}

StatusCode CSensor::QueryKXR_Digital_FlowConfigWrite(const Modbus::WritePermit& Permit, const RegisterWords& FlowConfig)
{
    return Registers().QueryKXR_Digital_FlowConfigWrite(Permit, FlowConfig);
}

StatusCode CSensor::KXR_ResetDigital(const Modbus::WritePermit& Permit) { return Registers().KXR_ResetDigital(Permit); }
