// CSensor: the status block and the instrument state it carries, free space, and the
// measurement power of the data loggers.

#include "sensor/CSensor.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Numeric.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace RM = RegisterMap;

namespace {
// Battery charge in percent from the raw reading and the two raw end points, computed in single
// precision, held between 0 and 100, halves to even. Equal end points give no scale: 0.
qint16 batteryPercent(qint32 raw, qint32 max, qint32 min)
{
    if (max == min)
        return 0;
    float level = static_cast<float>(raw - min) / static_cast<float>(max - min) * 100.0f;
    level = std::clamp(level, 0.0f, 100.0f);
    return static_cast<qint16>(Numeric::RoundEvenInt(level));
}
}  // namespace

StatusCode CSensor::QuerySensorStatus()
{
    namespace S = RM::Status;
    RegisterWords block(S::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, S::Start, S::Words, block, Op(S::OpRead));
    if (rc != stsOK) {
        // The values stay as they were, but are no longer known to be the instrument's.
        image_.markRead(SensorImage::Part::Status, false);
        return rc;
    }
    const auto word = [&block](int i) { return static_cast<qint32>(block[static_cast<std::size_t>(i)] & 0xFFFF); };
    // The free pointer and the record count come HIGH word first.
    const auto highFirst = [&word](int i) { return qint64(word(i)) * 65536 + word(i + 1); };
    const qint32 bits = word(S::StatusBits);
    image_.markRead(SensorImage::Part::Status);

    image_.batteryActive = bits & S::BitOnBattery;
    if (!(bits & S::BitRunning))
        image_.status = SessionState::Idle;
    else if (bits & S::BitPending)
        image_.status = SessionState::Pending;
    else if (bits & S::BitPaused)
        image_.status = SessionState::Paused;
    else
        image_.status = SessionState::Active;
    if (Models::IsRadioUnit(image_.sensorCode))
        gRadioState.gbHasSwitches = !(bits & S::BitNoSwitches);
    image_.powerSwitch[0] = bits & S::BitSwitch1;
    image_.powerSwitch[1] = bits & S::BitSwitch2;
    image_.batteryLevel = batteryPercent(word(S::Battery), word(S::BatteryMax), word(S::BatteryMin));
    image_.batteryVoltage = word(S::Battery) * S::BatteryVoltsPerCount;
    image_.firmwareVersion = word(S::FWVersion);
    image_.currentSessionInterval = word(S::CurPhase);
    image_.currentSessionRecord = highFirst(S::NumRecs);
    image_.digitalOut = false;
    image_.hasDigitalOut = false;

    switch (Models::Of(image_.sensorCode).value_or(Model::None)) {
    case Model::KP40: {
        image_.freeSpace = highFirst(S::FreePointer) - 1;
        qint64 memory = S::Model1Firmware23Memory;
        if (!Firmware::KP40BigMemory(image_.firmwareVersion)) {
            memory = qint64(bits & S::Model1MemoryMask) * S::Model1MemoryUnit;
            if (memory == 0)
                memory = S::Model1DefaultMemory;
        }
        image_.freePointer = memory - image_.freeSpace;
        break;
    }
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: {
        image_.freeSpace = highFirst(S::FreePointer) - 1;
        // Five single registers; a read that fails leaves its value as it was and is not
        // reported (the value keeps the read it came from: a part never read is shown as such).
        RegisterWords one(1, 0);
        const int address = image_.modbusAddress;
        const auto readOne = [&](qint32 reg, const char* op, SensorImage::Part part) {
            const bool read = Modbus::ReadRegisters(address, reg, 1, one, Op(op)) == stsOK;
            image_.markRead(part, read);
            return read;
        };
        if (readOne(RM::AuxVolts::Register, RM::AuxVolts::OpName, SensorImage::Part::AuxVoltage))
            image_.auxVoltage = one[0] * RM::AuxVolts::VoltsPerCount;
        if (readOne(RM::Switch::RadioTimeout, RM::Switch::OpRadioTimeout, SensorImage::Part::RadioTimeout))
            image_.delay[0] = one[0];
        if (readOne(RM::Switch::Timeout1, RM::Switch::OpSwitchTimeout, SensorImage::Part::Switch1Timeout))
            image_.delay[1] = one[0];
        if (readOne(RM::Switch::Timeout2, RM::Switch::OpSwitchTimeout, SensorImage::Part::Switch2Timeout))
            image_.delay[2] = one[0];
        if (Firmware::RadioWakeInterval(image_.firmwareVersion)) {
            if (Modbus::ReadRegisters(address, RM::Switch::RadioWakeInterval, 1, one, Op(RM::Switch::OpRadioTimeout)) ==
                stsOK)
                image_.radioWakeupDelay = one[0];
        } else {
            image_.radioWakeupDelay = RM::Switch::DefaultRadioWakeInterval;
        }
        break;
    }
    case Model::Pelagix:
        image_.digitalOut = bits & S::BitDigitalOut;
        image_.hasDigitalOut = Firmware::PelagixDigitalOutput(image_.firmwareVersion);
        [[fallthrough]];
    case Model::MVQ:
    case Model::KXR:
    case Model::KC40:
    case Model::ZKXR:
    case Model::KC44:
    case Model::MVQE:
    case Model::KP44:
        image_.freePointer = highFirst(S::FreePointer);
        image_.freeSpace = qint64(image_.flashSize) * 1024 - image_.freePointer;
        break;
    case Model::None:
        break;
    }
    emit StatusUpdated();
    return stsOK;
}

bool SensorData::PowerSwitch(int Channel) const
{
    return Channel >= 1 && Channel <= 2 && image_.powerSwitch[static_cast<std::size_t>(Channel - 1)];
}

void SensorData::SetPowerSwitch(int Channel, bool On)
{
    if (Channel >= 1 && Channel <= 2)
        image_.powerSwitch[static_cast<std::size_t>(Channel - 1)] = On;
}

qint32 SensorData::Delay(int Channel) const
{
    return Channel >= 0 && Channel <= 2 ? image_.delay[static_cast<std::size_t>(Channel)] : 0;
}

void SensorData::SetDelay(int Channel, qint32 Seconds)
{
    if (Channel >= 0 && Channel <= 2)
        image_.delay[static_cast<std::size_t>(Channel)] = Seconds;
}

QString SensorData::FirmwareVersionText() const
{
    // Each number as it prints with its sign position: a blank for a non-negative number.
    return QStringLiteral(" %1. %2").arg(image_.firmwareVersion / 256).arg(image_.firmwareVersion % 256);
}

qint64 SensorData::FreeRecords() const
{
    if (image_.recordSize <= 0)
        return 0;
    const qint64 room = image_.freeSpace - RM::Status::FreeRecordsReserve;
    if (room <= 0)
        return 0;
    // Whole records only: a record that does not fit is not promised.
    return room / image_.recordSize;
}

// ---- Measurement power of the data loggers -------------------------------------------------------

StatusCode CSensor::PowerUp(const Modbus::WritePermit& Permit)
{
    if (!Models::IsLogger(image_.sensorCode))
        return stsOK;
    hooks::mainWindow().ShowPowerOn(true);
    StatusCode rc = Modbus::WriteRegisters(Permit, RM::Switch::Register, Op(RM::Switch::OpPowerUp),
                                           {double(RM::Switch::LoggerPowerUp)});
    if (rc == stsNotConfirmed) {
        // Another instrument answers: it takes no power switch, and the user is told so.
        hooks::mainWindow().ShowPowerOn(false);
        STS::ShowStatusError(Op(RM::Switch::OpPowerUp), rc);
    }
    if (rc != stsOK)
        return rc;
    RegisterWords delay(1, 0);
    rc = Modbus::ReadRegisters(image_.modbusAddress, RM::MeasurementDelay::Register, 1, delay, Op(RM::MeasurementDelay::OpRead));
    if (rc != stsOK)
        return rc;
    if (delay[0] > 0) {
        platform::Desktop& desktop = platform::desktop();
        hooks::MainWindow& main = hooks::mainWindow();
        desktop.setPointer(platform::Pointer::Hourglass);
        // One step a second, without letting window events run.
        for (qint64 n = Numeric::RoundEvenInt(delay[0] / 1000.0); n >= 1; --n) {
            main.StatusBar(QStringLiteral("Powering up..."), QString::number(n) + QStringLiteral(" sec"));
            platform::clock().sleep(1000);
        }
        main.StatusBar(QString(), QString());
        desktop.setPointer(platform::Pointer::Default);
    }
    return stsOK;
}

StatusCode CSensor::PowerDown(const Modbus::WritePermit& Permit)
{
    StatusCode rc = stsOK;
    if (Models::IsLogger(image_.sensorCode))
        rc = Modbus::WriteRegisters(Permit, RM::Switch::Register, Op(RM::Switch::OpPowerOff),
                                    {double(RM::Switch::LoggerPowerOff)});
    hooks::mainWindow().ShowPowerOn(false);
    return rc;
}
