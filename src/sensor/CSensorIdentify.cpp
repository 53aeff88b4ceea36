// CSensor: identification, the configuration header of both layouts, and the two composite
// reads (the bus scan's and the selected instrument's).

#include "sensor/CSensor.h"

#include "link/Globals.h"
#include "link/Numeric.h"
#include "sensor/RegisterMap.h"

#include <exception>

namespace RM = RegisterMap;

namespace {
// A register number from an address word of the header, which counts from 0x8000.
qint32 absoluteRegister(qint64 relative)
{
    return static_cast<qint32>(relative + RM::MemoryMap::Base);
}
}  // namespace

// ---- Identification ------------------------------------------------------------------------------

StatusCode CSensor::QuerySensorID(int SensorAddress)
{
    try {
        Clear(true);
        modbusAddress_ = static_cast<qint16>(SensorAddress);
        Modbus::SlaveId id;
        const StatusCode rc = Modbus::ReportSlaveId(SensorAddress, id, gComm.giRetries, Op(RM::OpQuerySensorID), true);
        if (rc != stsOK || !id.complete)
            return rc;
        if (RM::IsFamilyIdentity(id.word0, id.word1)) {
            sensorCode_ = id.model;
            newInterface_ = Models::IsNewLayout(sensorCode_);
        }
        return rc;
    } catch (const std::exception&) {
        return stsUnknownError;
    }
}

// ---- Configuration header ----------------------------------------------------------------------

StatusCode CSensor::QuerySensorMap()
{
    totalConfigSize_ = -1;
    if (newInterface_) {
        RegisterWords words(RM::MemoryMap::DecodedWords, 0);
        const StatusCode rc = Modbus::ReadRegisters(modbusAddress_, RM::MemoryMap::Base, RM::MemoryMap::DecodedWords,
                                                    words, Op(RM::MemoryMap::OpRead));
        if (rc != stsOK)
            return rc;
        DecodeMemoryMap(words);
        // The 1-Wire table lies behind the configuration block: its place is trusted only from
        // this instrument's own header, and never where it would overlap the header itself.
        oneWireTableKnown_ = Models::IsNewLayout(sensorCode_) && totalConfigSize_ >= RM::MemoryMap::HeaderWords;
    } else {
        ApplyOldLayoutDefaults();
        serialNo_ = 0;
        ReadOldSerialNumber();  // a serial number that cannot be read is not an error here
    }
    SizeReadingArrays();
    return stsOK;
}

StatusCode CSensor::ReadOldSerialNumber()
{
    RegisterWords words(2, 0);
    const StatusCode rc =
        Modbus::ReadRegisters(modbusAddress_, RM::Legacy::SerialNumber, 2, words, Op(RM::Legacy::OpSerialNumber));
    if (rc == stsOK) {
        // High word first on the old layout.
        const quint32 value = (static_cast<quint32>(words[0]) & 0xFFFF) << 16 | (static_cast<quint32>(words[1]) & 0xFFFF);
        serialNo_ = static_cast<qint32>(value);
    }
    return rc;
}

bool CSensor::DecodeMemoryMap(const RegisterWords& Words)
{
    namespace M = RM::MemoryMap;
    for (std::size_t i = 0; i < memoryMap_.size(); ++i)
        memoryMap_[i] = i < Words.size() ? (Words[i] & 0xFFFF) : 0;
    const auto word = [this](int i) { return memoryMap_[static_cast<std::size_t>(i)]; };
    const auto fitsSigned = [&word](int i) { return word(i) <= 32767; };
    const auto registerLong = [&word](int i) {
        return static_cast<qint32>(static_cast<quint32>(word(i)) | static_cast<quint32>(word(i + 1)) << 16);
    };
    const auto date = [this](int i) {
        const RegisterWords pair{memoryMap_[static_cast<std::size_t>(i)], memoryMap_[static_cast<std::size_t>(i + 1)]};
        return Modbus::RegistersToDate(pair, 0);
    };

    // Sizes and serial number.
    if (!fitsSigned(M::TotalConfigSize))
        return false;
    totalConfigSize_ = static_cast<qint16>(word(M::TotalConfigSize));
    decodedConfigSize_ = totalConfigSize_;
    if (!fitsSigned(M::FWData_Size))
        return false;
    fwDataSize_ = static_cast<qint16>(word(M::FWData_Size));
    serialNo_ = registerLong(M::SerialNumber);

    // The model code of the header counts only for a data file; the instrument's own reply
    // to the identification rules otherwise.
    if (!fileName_.isEmpty())
        sensorCode_ = word(M::SensorCode);
    if (sensorCode_ > RM::MaxModelCode)
        sensorCode_ = RM::MaxModelCode;

    // Flash, firmware, channels.
    if (!fitsSigned(M::Flashsize))
        return false;
    flashSize_ = static_cast<qint16>(word(M::Flashsize));
    firmwareVersion_ = word(M::FirmwareRev);
    if (!fitsSigned(M::ChannelCount))
        return false;
    channelCount_ = static_cast<qint16>(word(M::ChannelCount));
    channelsUsedMask_ =
        Models::FixedChannelMask(sensorCode_) ? Models::FixedChannelMask(sensorCode_) : registerLong(M::ChannelsUsedMask);

    // Session map, channel information, continuous interval, interface version.
    sessionMapAddr_ = absoluteRegister(registerLong(M::SessionMapAddr));
    channelInfoAddr_ = absoluteRegister(registerLong(M::ChannelInfoAddr));
    continuousInterval_ = word(M::ContinuousInterval);
    interfaceVersion_ = word(M::InterfaceVersion);

    // Name area.
    if (!fitsSigned(M::DescriptionSize))
        return false;
    descriptionSize_ = static_cast<qint16>(word(M::DescriptionSize));
    descriptionAddr_ = absoluteRegister(word(M::DescriptionAddr));

    // Advanced calibration: an equal share of items per channel.
    if (!fitsSigned(M::AdvancedCalSize))
        return false;
    advancedCalSize_ = static_cast<qint16>(word(M::AdvancedCalSize));
    if (channelCount_ == 0)
        return false;
    advancedCalItemCount_ =
        static_cast<qint32>(Numeric::RoundEvenInt(double(advancedCalSize_) / channelCount_ / 2.0));
    advancedCalAddr_ = absoluteRegister(word(M::AdvancedCalAddr));
    advancedCalDate_ = date(M::AdvancedCalDate);

    // Field calibration, likewise.
    if (!fitsSigned(M::FieldCalSize))
        return false;
    fieldCalSize_ = static_cast<qint16>(word(M::FieldCalSize));
    fieldCalItemCount_ = static_cast<qint32>(Numeric::RoundEvenInt(double(fieldCalSize_) / channelCount_ / 2.0));
    fieldCalAddr_ = absoluteRegister(word(M::FieldCalAddr));
    fieldCalDate_ = date(M::FieldCalDate);

    // The three channel text areas.
    if (!fitsSigned(M::ChDescSize))
        return false;
    chDescSize_ = static_cast<qint16>(word(M::ChDescSize));
    chDescAddr_ = absoluteRegister(word(M::ChDescAddr));
    if (!fitsSigned(M::ChCommentSize))
        return false;
    chCommentSize_ = static_cast<qint16>(word(M::ChCommentSize));
    chCommentAddr_ = absoluteRegister(word(M::ChCommentAddr));
    if (!fitsSigned(M::ChUUnitsSize))
        return false;
    chUUnitsSize_ = static_cast<qint16>(word(M::ChUUnitsSize));
    chUUnitsAddr_ = absoluteRegister(word(M::ChUUnitsAddr));

    // Initialised when the layout version reaches the model's minimum.
    const int minimum = Models::MinInterfaceVersion(sensorCode_);
    if (minimum < 0)
        return false;
    initialized_ = interfaceVersion_ >= minimum;

    // The channel map of the mask.
    BuildChannelMap();
    return true;
}

void CSensor::ApplyOldLayoutDefaults()
{
    namespace L = RM::Legacy;
    fwDataSize_ = -1;
    firmwareVersion_ = 0;
    if (Models::Is(sensorCode_, Model::KP40)) {
        totalConfigSize_ = L::Model1ConfigSize;
        channelCount_ = L::Model1Channels;
        channelsUsedMask_ = static_cast<qint32>(L::Model1Mask);
        SetAllChannelsUsed(L::Model1Channels);
    } else {
        // Radio units (and unknown models read at the old fixed addresses) have no channels.
        channelCount_ = 0;
        channelsUsedMask_ = 0;
        channelsUsedCount_ = 0;
        recordSize_ = 0;
    }
    sessionMapAddr_ = L::SessionMap;
    channelInfoAddr_ = L::ChannelTable;
    interfaceVersion_ = L::InterfaceVersion;
    descriptionAddr_ = L::Name;
    descriptionSize_ = L::NameWords;
    advancedCalAddr_ = L::AdvancedCal;
    advancedCalItemCount_ = L::AdvancedCalItems;
    advancedCalSize_ = static_cast<qint16>(channelCount_ * L::AdvancedCalWordsPerChannel);
    fieldCalAddr_ = L::FieldCal;
    fieldCalItemCount_ = L::FieldCalItems;
    fieldCalSize_ = static_cast<qint16>(channelCount_ * L::FieldCalWordsPerChannel);
    // No channel text areas on the old layout.
    chDescSize_ = 0;
    chDescAddr_ = -1;
    chCommentSize_ = 0;
    chCommentAddr_ = -1;
    chUUnitsSize_ = 0;
    chUUnitsAddr_ = -1;
    initialized_ = true;
}

void CSensor::SizeReadingArrays()
{
    if (channelCount_ <= 0)
        return;
    resultStages_.assign(static_cast<std::size_t>(channelCount_), ResultStages{});
    dataColumns_ = 2 * channelsUsedCount_ + 1;
    data_.assign(2 * static_cast<std::size_t>(dataColumns_), 0.0);
    timeStamp_.assign(2, 0.0);
}

// ---- The whole configuration block ----------------------------------------------------------------

QByteArray CSensor::HeaderString()
{
    // A data file brings its block along; only an instrument is asked.
    if (!headerString_.isEmpty() || !fileName_.isEmpty() || totalConfigSize_ <= 0)
        return headerString_;
    QByteArray data;
    const qint32 start = newInterface_ ? RM::MemoryMap::Base : RM::Legacy::ConfigBlock;
    const StatusCode rc = Modbus::ReadBytes(modbusAddress_, start, 2 * totalConfigSize_, data, Op(RM::OpHeader));
    if (rc != stsOK) {
        STS::ShowStatusError(QStringLiteral("Reading Header"), rc);
        // What was read before the failure, but not kept: the next call reads again.
        return data;
    }
    headerString_ = data;
    return headerString_;
}

// ---- Composite reads --------------------------------------------------------------------------------

StatusCode CSensor::ReadIdentityAndChannels(int SensorAddress)
{
    Clear(false);
    modbusAddress_ = static_cast<qint16>(SensorAddress);
    StatusCode rc = QuerySensorID(SensorAddress);
    if (rc == stsOK)
        rc = QuerySensorMap();
    if (rc == stsOK) {
        QueryDescription();  // a name that cannot be read does not stop the read
        rc = QueryChannelInfoBlock();
    }
    return rc;
}

StatusCode CSensor::QueryScan(int SensorAddress, qint32 Expected)
{
    (void)Expected;
    StatusCode rc = ReadIdentityAndChannels(SensorAddress);
    if (rc == stsOK)
        rc = QuerySensorStatus();  // raises StatusUpdated itself when it succeeds
    if (rc != stsOK)
        emit StatusUpdated();
    return rc;
}

StatusCode CSensor::QueryInitialize(int SensorAddress, qint32 Expected)
{
    (void)Expected;
    StatusCode rc = ReadIdentityAndChannels(SensorAddress);
    if (rc == stsOK && !initialized_) {
        // Nothing more can be read sensibly from an instrument without a usable header.
        emit StatusUpdated();
        return stsOK;
    }
    if (rc == stsOK)
        rc = QueryAdvancedCal();
    if (rc == stsOK)
        rc = QueryFieldCal();
    if (rc == stsOK)
        rc = QuerySensorStatus();
    if (rc == stsOK)
        rc = QuerySessions();
    if (rc != stsOK)
        emit StatusUpdated();
    return rc;
}

StatusCode CSensor::Refresh()
{
    const StatusCode rc = QueryInitialize(modbusAddress_, sensorCode_);
    if (rc != stsOK)
        STS::ShowStatusError(QStringLiteral("Accessing Sensor"), rc);
    return rc;
}
