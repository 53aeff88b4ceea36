// CSensor: identification, the configuration header of both layouts, and the two composite
// reads (the bus scan's and the selected instrument's).

#include "sensor/CSensor.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "platform/SerialLine.h"
#include "sensor/InstrumentIdentity.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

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
        image_.modbusAddress = static_cast<qint16>(SensorAddress);
        identifiedOnLine_ = platform::LineGeneration();
        identifiedIn_ = {};
        Modbus::SlaveId id;
        const StatusCode rc = Modbus::ReportSlaveId(SensorAddress, id, gComm.giRetries, Op(RM::OpQuerySensorID), true);
        if (rc != stsOK || !id.complete)
            return rc;
        if (RM::IsFamilyIdentity(id.word0, id.word1)) {
            image_.sensorCode = id.model;
            image_.newInterface = Models::IsNewLayout(image_.sensorCode);
            identifiedIn_ = {Modbus::Stretch(SensorAddress), id.model};
        }
        return rc;
    } catch (const std::exception&) {
        return stsUnknownError;
    }
}

// ---- Configuration header ----------------------------------------------------------------------

StatusCode CSensor::QuerySensorMap()
{
    image_.totalConfigSize = -1;
    if (image_.newInterface) {
        RegisterWords words(RM::MemoryMap::DecodedWords, 0);
        const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, RM::MemoryMap::Base, RM::MemoryMap::DecodedWords,
                                                    words, Op(RM::MemoryMap::OpRead));
        if (rc != stsOK) {
            // What the header said before is not known to hold any more.
            image_.markRead(SensorImage::Part::Configuration, false);
            image_.markRead(SensorImage::Part::SerialNumber, false);
            return rc;
        }
        // A whole header, decodable or not: whether the instrument is initialised is known now,
        // and its serial number is the header's.
        image_.markRead(SensorImage::Part::Configuration);
        image_.markRead(SensorImage::Part::SerialNumber);
        DecodeMemoryMap(words);
        noteIdentity();
        // The 1-Wire table lies behind the configuration block: its place is trusted only from
        // this instrument's own header, and never where it would overlap the header itself.
        image_.oneWireTableKnown = Models::IsNewLayout(image_.sensorCode) && image_.totalConfigSize >= RM::MemoryMap::HeaderWords;
    } else {
        ApplyOldLayoutDefaults();
        image_.markRead(SensorImage::Part::Configuration);  // the fixed layout of an identified model
        image_.serialNo = 0;
        // A serial number that cannot be read is not an error here: it is shown as not read.
        ReadOldSerialNumber();
    }
    SizeReadingArrays();
    return stsOK;
}

StatusCode CSensor::ReadOldSerialNumber()
{
    RegisterWords words(2, 0);
    const StatusCode rc =
        Modbus::ReadRegisters(image_.modbusAddress, RM::Legacy::SerialNumber, 2, words, Op(RM::Legacy::OpSerialNumber));
    image_.markRead(SensorImage::Part::SerialNumber, rc == stsOK);
    if (rc == stsOK) {
        // High word first on the old layout.
        const quint32 value = (static_cast<quint32>(words[0]) & 0xFFFF) << 16 | (static_cast<quint32>(words[1]) & 0xFFFF);
        image_.serialNo = static_cast<qint32>(value);
        noteIdentity();
    }
    return rc;
}

void CSensor::noteIdentity()
{
    // The model as the instrument answered function 17 and the serial number just read, in one
    // stretch of the line: who answers at the address is known, as the gate asks it, for as long
    // as that stretch goes on.
    if (identifiedIn_.stretch != 0 && Modbus::Stretch(image_.modbusAddress) == identifiedIn_.stretch)
        InstrumentIdentity::NoteFound(image_.modbusAddress,
                                      {true, true, identifiedIn_.model, static_cast<quint32>(image_.serialNo), false},
                                      identifiedIn_.stretch);
}

bool CSensor::DecodeMemoryMap(const RegisterWords& Words)
{
    namespace M = RM::MemoryMap;
    for (std::size_t i = 0; i < image_.memoryMap.size(); ++i)
        image_.memoryMap[i] = i < Words.size() ? (Words[i] & 0xFFFF) : 0;
    const auto word = [this](int i) { return image_.memoryMap[static_cast<std::size_t>(i)]; };
    const auto fitsSigned = [&word](int i) { return word(i) <= 32767; };
    const auto registerLong = [&word](int i) {
        return static_cast<qint32>(static_cast<quint32>(word(i)) | static_cast<quint32>(word(i + 1)) << 16);
    };
    const auto date = [this](int i) {
        const RegisterWords pair{image_.memoryMap[static_cast<std::size_t>(i)], image_.memoryMap[static_cast<std::size_t>(i + 1)]};
        return Modbus::RegistersToDate(pair, 0);
    };

    // Sizes and serial number.
    if (!fitsSigned(M::TotalConfigSize))
        return false;
    image_.totalConfigSize = static_cast<qint16>(word(M::TotalConfigSize));
    image_.decodedConfigSize = image_.totalConfigSize;
    if (!fitsSigned(M::FWData_Size))
        return false;
    image_.fwDataSize = static_cast<qint16>(word(M::FWData_Size));
    image_.serialNo = registerLong(M::SerialNumber);

    // The model code of the header counts only for a data file; the instrument's own reply
    // to the identification rules otherwise.
    if (!image_.fileName.isEmpty())
        image_.sensorCode = word(M::SensorCode);
    if (image_.sensorCode > RM::MaxModelCode)
        image_.sensorCode = RM::MaxModelCode;

    // Flash, firmware, channels.
    if (!fitsSigned(M::Flashsize))
        return false;
    image_.flashSize = static_cast<qint16>(word(M::Flashsize));
    image_.firmwareVersion = word(M::FirmwareRev);
    if (!fitsSigned(M::ChannelCount))
        return false;
    image_.channelCount = static_cast<qint16>(word(M::ChannelCount));
    image_.channelsUsedMask =
        Models::FixedChannelMask(image_.sensorCode) ? Models::FixedChannelMask(image_.sensorCode) : registerLong(M::ChannelsUsedMask);

    // Session map, channel information, continuous interval, interface version.
    image_.sessionMapAddr = absoluteRegister(registerLong(M::SessionMapAddr));
    image_.channelInfoAddr = absoluteRegister(registerLong(M::ChannelInfoAddr));
    image_.continuousInterval = word(M::ContinuousInterval);
    image_.interfaceVersion = word(M::InterfaceVersion);

    // Name area.
    if (!fitsSigned(M::DescriptionSize))
        return false;
    image_.descriptionSize = static_cast<qint16>(word(M::DescriptionSize));
    image_.descriptionAddr = absoluteRegister(word(M::DescriptionAddr));

    // Advanced calibration: an equal share of items per channel.
    if (!fitsSigned(M::AdvancedCalSize))
        return false;
    image_.advancedCalSize = static_cast<qint16>(word(M::AdvancedCalSize));
    if (image_.channelCount == 0)
        return false;
    image_.advancedCalItemCount =
        static_cast<qint32>(Numeric::RoundEvenInt(double(image_.advancedCalSize) / image_.channelCount / 2.0));
    image_.advancedCalAddr = absoluteRegister(word(M::AdvancedCalAddr));
    image_.advancedCalDate = date(M::AdvancedCalDate);

    // Field calibration, likewise.
    if (!fitsSigned(M::FieldCalSize))
        return false;
    image_.fieldCalSize = static_cast<qint16>(word(M::FieldCalSize));
    image_.fieldCalItemCount = static_cast<qint32>(Numeric::RoundEvenInt(double(image_.fieldCalSize) / image_.channelCount / 2.0));
    image_.fieldCalAddr = absoluteRegister(word(M::FieldCalAddr));
    image_.fieldCalDate = date(M::FieldCalDate);

    // The three channel text areas.
    if (!fitsSigned(M::ChDescSize))
        return false;
    image_.chDescSize = static_cast<qint16>(word(M::ChDescSize));
    image_.chDescAddr = absoluteRegister(word(M::ChDescAddr));
    if (!fitsSigned(M::ChCommentSize))
        return false;
    image_.chCommentSize = static_cast<qint16>(word(M::ChCommentSize));
    image_.chCommentAddr = absoluteRegister(word(M::ChCommentAddr));
    if (!fitsSigned(M::ChUUnitsSize))
        return false;
    image_.chUUnitsSize = static_cast<qint16>(word(M::ChUUnitsSize));
    image_.chUUnitsAddr = absoluteRegister(word(M::ChUUnitsAddr));

    // Initialised when the layout version reaches the model's minimum.
    const int minimum = Models::MinInterfaceVersion(image_.sensorCode);
    if (minimum < 0)
        return false;
    image_.initialized = image_.interfaceVersion >= minimum;

    // The channel map of the mask.
    BuildChannelMap();
    return true;
}

void CSensor::ApplyOldLayoutDefaults()
{
    namespace L = RM::Legacy;
    image_.fwDataSize = -1;
    image_.firmwareVersion = 0;
    if (Models::Is(image_.sensorCode, Model::KP40)) {
        image_.totalConfigSize = L::Model1ConfigSize;
        image_.channelCount = L::Model1Channels;
        image_.channelsUsedMask = static_cast<qint32>(L::Model1Mask);
        SetAllChannelsUsed(L::Model1Channels);
    } else {
        // Radio units (and unknown models read at the old fixed addresses) have no channels.
        image_.channelCount = 0;
        image_.channelsUsedMask = 0;
        image_.channelsUsedCount = 0;
        image_.recordSize = 0;
    }
    image_.sessionMapAddr = L::SessionMap;
    image_.channelInfoAddr = L::ChannelTable;
    image_.interfaceVersion = L::InterfaceVersion;
    image_.descriptionAddr = L::Name;
    image_.descriptionSize = L::NameWords;
    image_.advancedCalAddr = L::AdvancedCal;
    image_.advancedCalItemCount = L::AdvancedCalItems;
    image_.advancedCalSize = static_cast<qint16>(image_.channelCount * L::AdvancedCalWordsPerChannel);
    image_.fieldCalAddr = L::FieldCal;
    image_.fieldCalItemCount = L::FieldCalItems;
    image_.fieldCalSize = static_cast<qint16>(image_.channelCount * L::FieldCalWordsPerChannel);
    // No channel text areas on the old layout.
    image_.chDescSize = 0;
    image_.chDescAddr = -1;
    image_.chCommentSize = 0;
    image_.chCommentAddr = -1;
    image_.chUUnitsSize = 0;
    image_.chUUnitsAddr = -1;
    image_.initialized = true;
}

void CSensor::SizeReadingArrays()
{
    if (image_.channelCount <= 0)
        return;
    image_.resultStages.assign(static_cast<std::size_t>(image_.channelCount), ResultStages{});
    image_.dataColumns = 2 * image_.channelsUsedCount + 1;
    image_.data.assign(2 * static_cast<std::size_t>(image_.dataColumns), 0.0);
    image_.timeStamp.assign(2, 0.0);
}

// ---- The whole configuration block ----------------------------------------------------------------

QByteArray CSensor::HeaderString()
{
    // A data file brings its block along; only an instrument is asked.
    if (!image_.headerString.isEmpty() || !image_.fileName.isEmpty() || image_.totalConfigSize <= 0)
        return image_.headerString;
    QByteArray data;
    const qint32 start = image_.newInterface ? RM::MemoryMap::Base : RM::Legacy::ConfigBlock;
    const StatusCode rc = Modbus::ReadBytes(image_.modbusAddress, start, 2 * image_.totalConfigSize, data, Op(RM::OpHeader));
    if (rc != stsOK) {
        STS::ShowStatusError(QStringLiteral("Reading Header"), rc);
        // What was read before the failure, but not kept: the next call reads again.
        return data;
    }
    image_.headerString = data;
    return image_.headerString;
}

// ---- Composite reads --------------------------------------------------------------------------------

StatusCode CSensor::ReadIdentityAndChannels(int SensorAddress)
{
    Clear(false);
    image_.modbusAddress = static_cast<qint16>(SensorAddress);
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
    if (rc == stsOK && !image_.initialized) {
        // Nothing more can be read sensibly from an instrument without a usable header.
        image_.markRead(SensorImage::Part::Whole, image_.wasRead(SensorImage::Part::Name));
        emit StatusUpdated();
        emit FullReadEnded(stsOK);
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
    // Whole only when nothing was passed over on the way (a name, a serial number or a channel
    // text area that did not come does not stop the read).
    image_.markRead(SensorImage::Part::Whole,
                    rc == stsOK && image_.wasRead(SensorImage::Part::Name) && PartsPassedOver().isEmpty());
    if (rc != stsOK)
        emit StatusUpdated();
    emit FullReadEnded(rc);
    return rc;
}

StatusCode CSensor::ReadSerialNumber()
{
    if (!image_.newInterface)
        return ReadOldSerialNumber();
    // The new layout's serial number is header words 4 and 5, low word first.
    RegisterWords words(2, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, RM::MemoryMap::SerialNumberRegister, 2, words,
                                                Op(RM::MemoryMap::OpRead));
    image_.markRead(SensorImage::Part::SerialNumber, rc == stsOK);
    if (rc == stsOK) {
        image_.serialNo = static_cast<qint32>((static_cast<quint32>(words[1]) & 0xFFFF) << 16 |
                                              (static_cast<quint32>(words[0]) & 0xFFFF));
        noteIdentity();
    }
    return rc;
}

StatusCode CSensor::ReadParts(const std::vector<SensorImage::Part>& Parts, SensorImage::Part* Failed)
{
    using Part = SensorImage::Part;
    const auto wanted = [&Parts](Part part) { return std::find(Parts.begin(), Parts.end(), part) != Parts.end(); };
    // Without its configuration nothing of an instrument can be read sensibly: it is identified
    // and read again by a full read.
    if (!image_.fileName.isEmpty())
        return stsOK;
    if (!image_.wasRead(Part::Configuration)) {
        if (Failed)
            *Failed = Part::Configuration;
        return stsUnrecognizedParameter;
    }
    // In the order the reads build on each other: the channel table lays out what the texts and
    // the blocks are shared by, the calibration gives a data logger's user factors.
    struct Step {
        Part part;
        bool onlyInitialised;  // an instrument not initialised has none
        StatusCode (CSensor::*read)();
    };
    static constexpr Step kSteps[] = {
        {Part::SerialNumber, false, &CSensor::ReadSerialNumber},
        {Part::Name, false, &CSensor::QueryDescription},
        {Part::ChannelTable, true, &CSensor::ReadChannelTable},
        {Part::ChannelDescriptions, true, &CSensor::ReadChannelDescriptions},
        {Part::ChannelUserUnits, true, &CSensor::ReadChannelUserUnits},
        {Part::ChannelComments, true, &CSensor::QueryChannelComments},
        {Part::AdvancedCal, true, &CSensor::ReadAdvancedCalBlock},
        {Part::FieldCal, true, &CSensor::ReadFieldCalBlock},
        {Part::Status, false, &CSensor::QuerySensorStatus},
        {Part::Sessions, false, &CSensor::QuerySessions},
    };
    try {
        for (const Step& step : kSteps) {
            if (!wanted(step.part) || image_.wasRead(step.part) || (step.onlyInitialised && !image_.initialized))
                continue;
            const StatusCode rc = (this->*step.read)();
            if (rc == stsOK && image_.wasRead(step.part))
                continue;
            if (Failed)
                *Failed = step.part;
            return rc == stsOK ? stsUnknownError : rc;
        }
        return stsOK;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode CSensor::Refresh()
{
    // The reads are one operation of their own (named in the log's failure lines, its late
    // replies heard out before the box), unless they run within another.
    WriteToReadBack written = std::exchange(readBack_, WriteToReadBack{});
    if (written.queries != Modbus::QueriesMade())
        written.what.clear();  // other requests came between: this is no read-back of it
    std::optional<Modbus::ModbusOp> op;
    if (!gBusy.gbModbusOpActive)
        op.emplace(QStringLiteral("Refresh"));
    const StatusCode rc = QueryInitialize(image_.modbusAddress, image_.sensorCode);
    if (op)
        op->end();
    if (rc == stsOK)
        return rc;
    const QString operation = QStringLiteral("Accessing Sensor");
    if (written.what.isEmpty()) {
        STS::ShowStatusError(operation, rc);
        return rc;
    }
    // The write is told with the failure of its read-back: the user learns what the sensor holds
    // now, which the Sensor window cannot show (a port that died under the read has said so).
    QString failure = Modbus::FailureText(rc);
    if (const QString late = Modbus::LateReplyAdvice(); rc == stsCommFailure && !late.isEmpty())
        failure += QStringLiteral("\r\n\r\n") + late;
    STS::ShowOutcomeUnknown(operation,
                            WriteOutcome::ReadBackFailedText(written.what, written.outcome, failure, written.unmatched));
    return rc;
}

void CSensor::NoteWriteBeforeReadBack(const QString& What, const WriteOutcome::Watch& Watch, StatusCode Rc)
{
    if (Rc != stsOK && !Watch.mayHaveTaken(Rc))
        return;
    WriteOutcome::Outcome outcome = Watch.outcome(Rc);
    // A refusal after part of it went through leaves that part: it may be held, as a lost reply's.
    if (outcome == WriteOutcome::Outcome::Refused || outcome == WriteOutcome::Outcome::NotSent)
        outcome = WriteOutcome::Outcome::NoReply;
    const QString unmatched = outcome == WriteOutcome::Outcome::Unmatched ? Modbus::LastQuery().unmatched : QString();
    readBack_ = WriteToReadBack{What, outcome, unmatched, Modbus::QueriesMade()};
}
