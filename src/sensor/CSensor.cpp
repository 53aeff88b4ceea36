// CSensor: construction, Clear, the identity getters and the common start of the dialogs.

#include "sensor/CSensor.h"

#include "link/SensorComm.h"
#include "sensor/SensorUtils.h"

CSensor::CSensor(QObject* parent) : QObject(parent) {}

CSensor::~CSensor() = default;

void CSensor::Clear(bool RaiseUpdate)
{
    modbusAddress_ = 0;
    description_ = QStringLiteral("Uninitialized");
    sensorCode_ = 0;
    serialNo_ = 0;
    newInterface_ = true;
    initialized_ = false;
    channelCount_ = 0;
    headerString_.clear();
    ClearSessionFields();
    ClearHeaderFields();
    ClearStatusFields();
    if (RaiseUpdate)
        emit StatusUpdated();
}

void CSensor::ClearHeaderFields()
{
    totalConfigSize_ = -1;
    oneWireTableKnown_ = false;
    memoryMap_.fill(0);
    fwDataSize_ = 0;
    flashSize_ = 0;
    firmwareVersion_ = 0;
    interfaceVersion_ = 0;
    sessionMapAddr_ = 0;
    channelInfoAddr_ = 0;
    descriptionSize_ = 0;
    descriptionAddr_ = 0;
    advancedCalSize_ = 0;
    advancedCalAddr_ = 0;
    fieldCalSize_ = 0;
    fieldCalAddr_ = 0;
    chDescSize_ = 0;
    chDescAddr_ = 0;
    chCommentSize_ = 0;
    chCommentAddr_ = 0;
    chUUnitsSize_ = 0;
    chUUnitsAddr_ = 0;
    continuousInterval_ = 0;
    advancedCalItemCount_ = 0;
    fieldCalItemCount_ = 0;
    advancedCalDate_ = 0;
    fieldCalDate_ = 0;
    // The calibration arrays exist only once this instrument's blocks are read: one without
    // channels, or not initialised, has none (and never the previous instrument's).
    advancedCal_.resize(0, 0);
    fieldCal_.resize(0, 0);
    // The channel map and record size are derived from the header and the channel codes; a code
    // left from the previous instrument would count a conductivity word it does not have. The
    // other per-channel arrays stay and are only meaningful below ChannelCount.
    channelsUsedMask_ = 0;
    channelsUsedCount_ = 0;
    recordSize_ = 0;
    channelCode_.fill(0);
    channelEnabled_.fill(false);
}

void CSensor::ClearStatusFields()
{
    status_ = SessionState::Idle;
    batteryActive_ = false;
    batteryLevel_ = 0;
    batteryVoltage_ = 0;
    powerSwitch_.fill(false);
    digitalOut_ = false;
    hasDigitalOut_ = false;
    currentSessionInterval_ = 0;
    currentSessionRecord_ = 0;
    freePointer_ = 0;
    freeSpace_ = 0;
    auxVoltage_ = 0;
    delay_.fill(0);
    radioWakeupDelay_ = 0;
}

QString CSensor::SensorTypeText() const
{
    return QString::fromLatin1(Models::ShownName(sensorCode_ & 0xFF));
}

qint32 CSensor::MemoryMapWord(int Index) const
{
    if (Index < 0 || Index >= static_cast<int>(memoryMap_.size()))
        return 0;
    return memoryMap_[static_cast<std::size_t>(Index)];
}

CSensor::DialogStart CSensor::StandardDialogState() const
{
    DialogStart start;
    start.title = SensorTypeText() + QStringLiteral(": ") + description_;
    start.refuse = !initialized_;
    start.okVisible = sessions_.isEmpty();
    start.bannerVisible = !sessions_.isEmpty();
    return start;
}

QString CSensor::NoSessionsText()
{
    return QStringLiteral("Can only be changed when there are no sessions on the sensor!");
}
