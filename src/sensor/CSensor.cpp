// SensorData and CSensor: construction, Clear, the identity getters and the common start of the
// dialogs.

#include "sensor/CSensor.h"

#include "link/SensorComm.h"
#include "sensor/SensorUtils.h"
#include "sensor/SensorTexts.h"

#include <utility>

SensorData::SensorData() = default;
// The image is taken by value and moved on, so an rvalue such as the one TakeValue passes hands
// over its containers without copying them.
SensorData::SensorData(SensorImage Image) : image_(std::move(Image)) {}
SensorData::~SensorData() = default;
SensorData::SensorData(const SensorData&) = default;
SensorData& SensorData::operator=(const SensorData&) = default;
SensorData::SensorData(SensorData&&) noexcept = default;
SensorData& SensorData::operator=(SensorData&&) noexcept = default;

CSensor::CSensor(QObject* parent) : QObject(parent) {}

CSensor::~CSensor() = default;

// The held calibration words, the owed cell copy and the gain notes describe the image that
// leaves, so they are dropped with it; kept, they could make a later block write look unchanged
// and go unsent.
SensorData CSensor::TakeValue()
{
    SensorData value(std::move(image_));
    // A moved-from image is valid but its contents are unspecified, so a fresh one is assigned
    // before the object is used again.
    image_ = SensorImage{};
    advancedCalHeld_.clear();
    fieldCalHeld_.clear();
    cellItem1Held_.clear();
    cellCopyOwed_ = false;
    gainWritten_ = {};
    gainUnknown_ = {};
    return value;
}

void CSensor::Clear(bool RaiseUpdate)
{
    image_.modbusAddress = 0;
    image_.description = QStringLiteral("Uninitialized");
    image_.sensorCode = 0;
    image_.serialNo = 0;
    image_.newInterface = true;
    image_.initialized = false;
    // With this at zero no part counts as read, so ReadParts reads the parts anew instead of
    // relying on the previous instrument's.
    image_.partsRead = 0;
    image_.channelCount = 0;
    image_.headerString.clear();
    // Another instrument may answer next: its calibration is not known until read.
    advancedCalHeld_.clear();
    fieldCalHeld_.clear();
    cellItem1Held_.clear();
    // A copy still owed belongs to the previous instrument; carried over, it would make the next
    // advanced write send a cell constant to another one.
    cellCopyOwed_ = false;
    gainWritten_ = {};
    gainUnknown_ = {};
    // This empties the note's text, so WriteAwaitsReadBack turns false; whoever still needs the
    // note must copy it before clearing.
    readBack_ = {};
    ClearSessionFields();
    ClearHeaderFields();
    ClearStatusFields();
    // The signal comes last because directly connected handlers run inside the emit and must find
    // every field already reset.
    if (RaiseUpdate)
        emit StatusUpdated();
}

void CSensor::ClearHeaderFields()
{
    // No real size is -1, so this stays distinct from any size a header gives, zero included.
    image_.totalConfigSize = -1;
    // The table's place is known only from a decoded header, so it is lost together with the
    // header.
    image_.oneWireTableKnown = false;
    image_.memoryMap.fill(0);
    image_.fwDataSize = 0;
    image_.flashSize = 0;
    image_.firmwareVersion = 0;
    image_.interfaceVersion = 0;
    image_.sessionMapAddr = 0;
    image_.channelInfoAddr = 0;
    image_.descriptionSize = 0;
    image_.descriptionAddr = 0;
    image_.advancedCalSize = 0;
    image_.advancedCalAddr = 0;
    image_.fieldCalSize = 0;
    image_.fieldCalAddr = 0;
    image_.chDescSize = 0;
    image_.chDescAddr = 0;
    image_.chCommentSize = 0;
    image_.chCommentAddr = 0;
    image_.chUUnitsSize = 0;
    image_.chUUnitsAddr = 0;
    image_.continuousInterval = 0;
    image_.advancedCalItemCount = 0;
    image_.fieldCalItemCount = 0;
    image_.advancedCalDate = 0;
    image_.fieldCalDate = 0;
    // The calibration arrays exist only once this instrument's blocks are read: one without
    // channels, or not initialised, has none (and never the previous instrument's).
    image_.advancedCal.resize(0, 0);
    image_.fieldCal.resize(0, 0);
    // The channel map and record size are derived from the header and the channel codes; a code
    // left from the previous instrument would count a conductivity word it does not have. The
    // other per-channel arrays stay and are only meaningful below ChannelCount (a read of the
    // table that fails forgets them: ForgetChannelTable).
    image_.channelsUsedMask = 0;
    image_.channelsUsedCount = 0;
    image_.recordSize = 0;
    image_.channelCode.fill(0);
    image_.channelEnabled.fill(false);
}

// These are ordinary values too: a free space of 0 may also be a reading, so the fields alone do
// not tell whether the status block was read.
void CSensor::ClearStatusFields()
{
    image_.status = SessionState::Idle;
    image_.batteryActive = false;
    image_.batteryLevel = 0;
    image_.batteryVoltage = 0;
    image_.powerSwitch.fill(false);
    image_.digitalOut = false;
    image_.hasDigitalOut = false;
    image_.currentSessionInterval = 0;
    image_.currentSessionRecord = 0;
    image_.freePointer = 0;
    image_.freeSpace = 0;
    image_.auxVoltage = 0;
    image_.delay.fill(0);
    image_.radioWakeupDelay = 0;
}

QString SensorData::SensorTypeText() const
{
    // Only the low byte selects the name: a code of 0x0105 is looked up as 5.
    return QString::fromLatin1(Models::ShownName(image_.sensorCode & 0xFF));
}

qint32 SensorData::MemoryMapWord(int Index) const
{
    // The check is made on the signed index, before the cast, since -1 cast to size_t would become
    // a huge subscript. A returned 0 may mean a bad index, a cleared map or a word that is really
    // 0.
    if (Index < 0 || Index >= static_cast<int>(image_.memoryMap.size()))
        return 0;
    return image_.memoryMap[static_cast<std::size_t>(Index)];
}

QString SensorData::DescriptionShown() const
{
    using Part = SensorImage::Part;
    // All three conditions are needed: a data file shows the description it holds, and a cleared
    // object, whose configuration does not count as read, still shows "Uninitialized" instead of
    // the placeholder.
    if (image_.fileName.isEmpty() && image_.wasRead(Part::Configuration) && !image_.wasRead(Part::Name))
        return QStringLiteral("(name not read)");
    return SensorTexts::Readable(image_.description);
}

QString SensorData::PartNotReadText(ReadPart Part, bool Tried)
{
    QString part;
    // There is no default case, so a new ReadPart value needs its own entry here; without one the
    // part stays empty and the sentence starts with a blank.
    switch (Part) {
    case ReadPart::Configuration: part = QStringLiteral("The sensor's configuration"); break;
    case ReadPart::SerialNumber: part = QStringLiteral("The sensor's serial number"); break;
    case ReadPart::Name: part = QStringLiteral("The sensor's name"); break;
    case ReadPart::ChannelTable: part = QStringLiteral("The sensor's channel table"); break;
    case ReadPart::ChannelDescriptions: part = QStringLiteral("The channel descriptions"); break;
    case ReadPart::ChannelUserUnits: part = QStringLiteral("The channels' user units"); break;
    case ReadPart::ChannelComments: part = QStringLiteral("The channel comments"); break;
    case ReadPart::AdvancedCal: part = QStringLiteral("The advanced calibration block"); break;
    case ReadPart::FieldCal: part = QStringLiteral("The field calibration block"); break;
    case ReadPart::Status: part = QStringLiteral("The sensor's status block"); break;
    case ReadPart::Sessions: part = QStringLiteral("The sensor's session list"); break;
    // These parts share one general wording, so a message about them does not tell which of them
    // is missing.
    case ReadPart::AuxVoltage:
    case ReadPart::RadioTimeout:
    case ReadPart::Switch1Timeout:
    case ReadPart::Switch2Timeout:
    case ReadPart::Whole: part = QStringLiteral("A part of the sensor"); break;
    }
    return part + (Tried ? QStringLiteral(" could not be read") : QStringLiteral(" was not read"));
}

QString SensorData::NotOpenedText(ReadPart Part, const QString& Dialog, bool Tried)
{
    // The arg call binds to the literal alone, before the joining, so only %1 in that sentence is
    // replaced. With Status, Tried true and "the dialog" the text begins "The sensor's status
    // block could not be read, so the dialog does not open".
    QString text = PartNotReadText(Part, Tried) +
                   QStringLiteral(", so %1 does not open: it shows and writes back only what was read from the sensor.")
                       .arg(Dialog);
    // What was not even tried is read by a full read only.
    if (!Tried)
        text += QStringLiteral(" Refresh Selected Sensor in the Sensor window reads the sensor again.");
    return text;
}

// The title and both visibility flags are filled in even when refuse is set, so a caller has to
// look at refuse itself.
CSensor::DialogStart SensorData::StandardDialogState() const
{
    DialogStart start;
    start.title = SensorTypeText() + QStringLiteral(": ") + DescriptionShown();
    start.refuse = !image_.initialized;
    // The two flags are exact opposites, both taken from the session list: with one session
    // okVisible is false and bannerVisible true, with none it is the other way round. Change them
    // together.
    start.okVisible = image_.sessions.isEmpty();
    start.bannerVisible = !image_.sessions.isEmpty();
    return start;
}

QString SensorData::NoSessionsText()
{
    return QStringLiteral("Can only be changed when there are no sessions on the sensor!");
}
