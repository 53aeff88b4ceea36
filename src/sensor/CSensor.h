#pragma once

// CSensor: the program's model of one instrument on the bus, or of one opened data file.
//
// Every window that works on an instrument or a file holds its own CSensor and receives its
// events (Qt signals, connected directly; a by-reference parameter lets the handler answer).
// The class talks to the instrument only through the link (src/link/Modbus.h) and to the user
// only through the seams (platform::prompts(), desktop(), clock()) and the window hooks
// (hooks::mainWindow()); it holds no widget.
//
// One header, the implementation spread over files by concern:
//   CSensor.cpp           construction, Clear, identity getters, type text, dialog start
//   CSensorIdentify.cpp   identification, configuration header, scan and full reads
//   CSensorStatus.cpp     status block, free space, power up and down
//   CSensorSettings.cpp   clock, serial number, mask, name, address, warm-up, interval,
//                         1-Wire table, data-logger settings
//   CSensorChannels.cpp   channel tables and texts, channel map and record size, channel writes
//   CSensorCalTexts.cpp   labels, unit labels and decimals of the calibration items
//   CSensorReadings.cpp   result stages and their readers, the live reading
//   CSensorMath.cpp       the channel math of a record (DecodeData)
//   CSensorInverse.cpp    from a stage's value back to the raw count (CountsForStage)
//   CSensorConvert.cpp    single-value conversion and its inverse
//   CSensorStageTexts.cpp names, formulas and units of the stages
//   CSensorCalibration.cpp, CSensorSessions.cpp, ... one file per further concern.
//
// Layout of this header: the public members come in sections, one per concern, in the order
// of the files above; the private helpers repeat the same sections below. What was read (the
// instrument's or the data file's state) is one plain value, SensorImage (SensorImage.h), in the
// same sections; a field that belongs to a concern goes into that concern's section there.

#include "link/Modbus.h"
#include "link/STS.h"
#include "sensor/DomainCodes.h"
#include "sensor/LargeAllocator.h"
#include "sensor/SensorImage.h"
#include "sensor/SensorRegisters.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

class CSensor : public QObject {
    Q_OBJECT

public:
    explicit CSensor(QObject* parent = nullptr);
    ~CSensor() override;

    // Everything read from the instrument or the data file, as plain data.
    const SensorImage& Image() const { return image_; }

    // Channel arrays hold channels 0 to 32.
    static constexpr int MaxChannels = SensorImage::MaxChannels;

    // =============================================================================================
    // Identity and life: identification, configuration header, the scan's and the selection's
    // composite reads (CSensor.cpp, CSensorIdentify.cpp)
    // =============================================================================================

    // Forgets the instrument: address 0, "Uninitialized", model 0, serial 0, new layout,
    // not initialised, no header cache, no sessions; also every decoded header field, the
    // calibration arrays and every status field, so a failed read never shows or writes through
    // the previous instrument's values. Raises StatusUpdated when RaiseUpdate is true.
    void Clear(bool RaiseUpdate = false);

    // Identifies the instrument at SensorAddress with function 17 (the only request the user can
    // abort with Ctrl+Alt: stsUserAbort). Other identity words leave the model code 0 and still
    // return stsOK.
    StatusCode QuerySensorID(int SensorAddress);
    // Reads and decodes the configuration header (new layout) or applies the fixed values of
    // the old layout. A header that cannot be decoded leaves the instrument not initialised and
    // is not an error.
    StatusCode QuerySensorMap();
    // The bus scan's read: identity, header, name, channel information, status block. Stops at
    // the first failure (raising StatusUpdated). Expected is the caller's record of the model
    // code; it is not consulted.
    StatusCode QueryScan(int SensorAddress, qint32 Expected = 0);
    // The full read of a selected instrument: as QueryScan up to the channel information, then,
    // only when initialised, calibration, status block and sessions.
    StatusCode QueryInitialize(int SensorAddress, qint32 Expected = 0);
    // QueryInitialize at the current address; a failure is shown ("Accessing Sensor").
    StatusCode Refresh();

    // What the common start of a configuration dialog shows and decides (the widgets are set
    // by StandardDialogStart in sensor/ui/StandardDialog.h).
    struct DialogStart {
        QString title;        // model name, ": ", description (shown bold, 12 points)
        bool refuse = true;   // not initialised: beep, and the dialog does not open
        bool okVisible = false;      // the OK button is visible and enabled: no sessions
        bool bannerVisible = false;  // the no-sessions banner is shown: sessions present
    };
    DialogStart StandardDialogState() const;
    // The banner text the dialogs give their no-sessions label.
    static QString NoSessionsText();

    qint32 SensorCode() const { return image_.sensorCode; }
    // The model's name, with "KC44" shown as "KC40" and "KP44" as "KP40".
    QString SensorTypeText() const;
    bool NewInterface() const { return image_.newInterface; }
    bool Initialized() const { return image_.initialized; }
    qint32 SerialNo() const { return image_.serialNo; }
    QString Description() const { return image_.description; }
    qint32 FirmwareVersion() const { return image_.firmwareVersion; }
    qint16 TotalConfigSize() const { return image_.totalConfigSize; }
    // The whole configuration block as bytes, read from the instrument when first asked for
    // (a failed read is shown, "Reading Header", and is not kept: the next call reads again).
    QByteArray HeaderString();
    QByteArray SessionHeaderString() const { return image_.sessionHeaderString; }
    QString SoftwareUploadVersion() const { return image_.softwareUploadVersion; }
    qint16 ModbusAddress() const { return image_.modbusAddress; }
    // Only stores the number; the instrument's own address is changed by QueryAddressWrite.
    void SetModbusAddress(qint16 Address) { image_.modbusAddress = Address; }

    // The decoded configuration header.
    qint32 MemoryMapWord(int Index) const;  // words 0 to 39 as read, 0 to 65535
    qint16 FWDataSize() const { return image_.fwDataSize; }
    qint16 Flashsize() const { return image_.flashSize; }
    qint32 InterfaceVersion() const { return image_.interfaceVersion; }

    // =============================================================================================
    // Status block and instrument state (CSensorStatus.cpp)
    // =============================================================================================

    // Reads the ten-word status block (and, for radio units, five single registers) and raises
    // StatusUpdated. A failed block read changes nothing and raises nothing.
    StatusCode QuerySensorStatus();

    // Session state (SessionState): idle, pending, paused or active.
    qint32 status() const { return image_.status; }
    bool BatteryActive() const { return image_.batteryActive; }
    qint16 BatteryLevel() const { return image_.batteryLevel; }
    double BatteryVoltage() const { return image_.batteryVoltage; }
    // Switch 1 or 2 of a radio box. The setter only stores the value.
    bool PowerSwitch(int Channel) const;
    void SetPowerSwitch(int Channel, bool On);
    bool DigitalOut() const { return image_.digitalOut; }
    bool HasDigitalOut() const { return image_.hasDigitalOut; }
    // Major and minor number, each with a blank in the sign position: 0x0105 gives " 1. 5".
    QString FirmwareVersionText() const;
    double AuxVoltage() const { return image_.auxVoltage; }
    // Radio unit time-outs in seconds: 0 radio, 1 switch 1, 2 switch 2. The setter only stores.
    qint32 Delay(int Channel) const;
    void SetDelay(int Channel, qint32 Seconds);
    // Power-saver wake interval of a radio unit in quarter seconds. The setter only stores.
    qint32 RadioWakeupDelay() const { return image_.radioWakeupDelay; }
    void SetRadioWakeupDelay(qint32 QuarterSeconds) { image_.radioWakeupDelay = QuarterSeconds; }
    // The running session's current phase interval (the status word, 0 to 65535).
    qint32 CurrentSessionInterval() const { return image_.currentSessionInterval; }
    // Records of the current session.
    qint64 CurrentSessiontRecord() const { return image_.currentSessionRecord; }
    // Flash word address of the next free word, and the free flash in words.
    qint64 FreePointer() const { return image_.freePointer; }
    qint64 FreeSpace() const { return image_.freeSpace; }
    // Whole records that still fit into the flash (never one that does not fit).
    qint64 FreeRecords() const;

    // Measurement power of a data logger (models 5 and 7) around readings: PowerUp shows the
    // main window's power indicator, switches power on and counts the warm-up time down in the
    // status bar; PowerDown switches it off and hides the indicator. Other models: nothing is
    // sent.
    StatusCode PowerUp();
    StatusCode PowerDown();

    // =============================================================================================
    // Instrument settings registers (CSensorSettings.cpp; the requests are SensorRegisters')
    // =============================================================================================

    // The instrument's clock from the readings block.
    StatusCode QueryClock(double& TimeStamp);
    // Sets the clock: the date of DateStamp and the time of day of TimeStamp.
    StatusCode QueryClockWrite(double DateStamp, double TimeStamp);
    // Writes the serial number (shows a failure, "Sensor SN"); raises StatusUpdated on success.
    StatusCode QuerySerialNumberWrite(qint32 NewSerialNumber);
    // Writes the channel enable mask; the object takes the new mask whatever the outcome.
    StatusCode QueryEnableMaskWrite(qint32 NewMask);
    // Reads the instrument's name from its name area, blanks trimmed.
    StatusCode QueryDescription();
    // Writes the name, blank-padded or cut to the name area; raises DescriptionChanged.
    StatusCode QueryDescriptionWrite(const QString& NewDescription);
    // Changes the instrument's Modbus address (shows a failure, "Sensor Addr"); on success the
    // object follows to the new address.
    StatusCode QueryAddressWrite(qint16 NewAddress);
    // Warm-up time in milliseconds before a measurement, into Data[0].
    StatusCode QueryWarmUptime(RegisterWords& Data);
    StatusCode QueryWarmUptimeWrite(qint32 NewWarmup);
    // Continuous-mode interval in milliseconds; a failed read leaves 0.
    StatusCode QueryContinuousInterval();
    StatusCode QueryContinousIntervalWrite(double NewInterval);
    double ContinousInterval() const { return image_.continuousInterval; }
    // The 1-Wire identifier table behind the configuration block (128 words). Both refuse with
    // stsUnrecognizedParameter, sending nothing, unless this instrument's own header was decoded
    // in the new layout: the table's place is known only from that header.
    StatusCode List1WSensorID(RegisterWords& Data);
    StatusCode Save1WSensorID(const RegisterWords& Data);
    // Makes the instrument fetch the 1-Wire identifier of channel idx.
    StatusCode Query1WSensorID(qint32 idx);
    // Data loggers: SDI-12 report descriptors (4), accumulator auto-clear flag (Flag[0]), flow
    // configuration (3: minimum closed ms, minimum open ms, pre-scale divider), accumulator reset.
    StatusCode QueryKXR_SDI_Descriptors(std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_SDI_DescriptorsWrite(const std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_Digital_AutoClear(RegisterWords& Flag);
    StatusCode QueryKXR_Digital_AutoClearWrite(const RegisterWords& Flag);
    StatusCode QueryKXR_Digital_FlowConfig(RegisterWords& FlowConfig);
    StatusCode QueryKXR_Digital_FlowConfigWrite(const RegisterWords& FlowConfig);
    StatusCode KXR_ResetDigital();

    // =============================================================================================
    // Sessions on the instrument (CSensorSessions.cpp; the requests are SensorRegisters')
    // =============================================================================================

    // Reads the session map and every session's name ("????" for a name that cannot be read);
    // raises SessionsChanged. Radio units and instruments without enabled channels: nothing is
    // read, no event. A failed map read returns its status, no event.
    StatusCode QuerySessions();
    // Reads the session map only (addresses and count); the names and events are untouched.
    StatusCode QuerySessionMap();
    // The session names in session-map order.
    const QStringList& Sessions() const { return image_.sessions; }
    // Appends a session just started to Sessions (its map is read again by QuerySessionMap).
    void AppendSessionName(const QString& Name) { image_.sessions << Name; }
    // Flash word address where session SessionIndex (1 to 60) starts; 0 after the last session
    // and outside 1 to 60.
    qint32 SessionAddress(int SessionIndex) const;
    // Number of sessions found by the last map read.
    qint32 SessionCount() const { return image_.sessionCount; }
    // The name of the session a data file holds: its session header's first 20 characters,
    // trailing blanks removed.
    QString SessionName() const;
    // Records of session SessionNumber (1-based): up to the next session's start, the last
    // session (or any session while Sessions is empty) up to the free pointer; halves to even.
    // Negative when the free pointer lies below the session's records; 0 without a record size.
    qint32 RecordsInSession(int SessionNumber) const;

    // Session commands: the command word in one write, then the status block read again,
    // inside their own operation bracket with the hourglass. A failed write is shown, titled with
    // the operation. Terminate asks first unless NoQuery: any answer but Yes returns
    // stsUnknownError and sends nothing.
    StatusCode SessionPause();
    StatusCode SessionResume();
    StatusCode SessionTerminate(bool NoQuery = false);
    // Erases all sessions (the erase command with its guard word) with the main window disabled
    // meanwhile; asks first when Confirm. Success empties Sessions and raises SessionsChanged; a
    // failure reads the sessions again. The status block is read again either way.
    StatusCode QuerySessionEraseWrite(bool Confirm = false);

    // The batch operations' set-up reads of an instrument they do not identify: the object is
    // cleared and takes the address, model code and name it is given. The upload's read leaves
    // only the last session's name in Sessions; the start's read the session map. Both return
    // the status of the last exchange made. The name area is known afterwards (model 1: its fixed
    // place), so QueryDescription reads the instrument's own name.
    StatusCode QueryBatchSessionUploadInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);
    StatusCode QueryBatchSessionStartInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);

    // =============================================================================================
    // Flash access (CSensorFlash.cpp)
    // =============================================================================================

    // The register client over this object's image (SensorRegisters.h): the flash, settings and
    // session requests of this object without the boxes, questions and events it adds around
    // them, for a caller that needs only register access. Cheap to make; it works on this
    // object's image, so it must not outlive the object.
    SensorRegisters Registers();

    // The instrument's flash is reached a page at a time: the page number is written to the
    // page register, and the page's words appear in the window registers from 0 on. A read or
    // write that crosses a page end is split there, each page selected on its own. Pages are 4096
    // words on the new layout, 128 on the old. Flash addresses count 16-bit words. These show no
    // message of their own; Comment is the operation text the requests are logged under.

    // Words of one flash page of this instrument's layout.
    qint64 FlashPageWords() const;
    // Selects the page of flash address RegAddr (written on every call) and turns RegAddr into
    // its window register. A negative address or a page above 65535: stsUnrecognizedParameter,
    // nothing sent.
    StatusCode SetFlashMap(qint64& RegAddr);
    // Nbytes bytes of flash from RegAddr, two a word, high byte first; each page the bytes touch
    // is selected before its part is read. On failure Data is empty.
    StatusCode ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment);
    // NumWords words (0 to 16383: the byte count of one read is a signed 16-bit number) from
    // RegAddr into Data[0] ..., each 0 to 65535; Data grows to hold them. A count outside that
    // range: stsUnrecognizedParameter, nothing sent.
    StatusCode ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment);
    // Writes NumBytes bytes of Data (from element 0) into flash from RegAddr, in chunks of at
    // most 8192 bytes that end at a page end at the latest, each with its own page selection. A partly
    // written image stays partly written. More bytes than Data holds: stsException, nothing sent.
    StatusCode WriteBytes(qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment);
    // Count words of Words into flash from RegAddr through Modbus::WriteWords (which shows its
    // own failure unless Silent), each page selected before its part. A failed page selection is
    // not shown: PageFailed (when given) tells it from a failed write.
    StatusCode WriteFlashWords(qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
                               bool Silent, bool* PageFailed = nullptr);

    // =============================================================================================
    // Channel configuration (CSensorChannels.cpp)
    // =============================================================================================
    //
    // Every per-channel array holds channels 0 to 32 (MaxChannels entries) and is meaningful
    // below ChannelCount. A channel number outside 0 to 32 reads as 0 or the empty text.

    // Reads and decodes the channel tables of an initialised instrument (nothing is read for one
    // that is not): new layout the channel table, the descriptions and, on data loggers, the user
    // units and the gains of channels 2 to 4; old layout the fixed table and its range codes.
    // The description and user-unit reads never fail the operation. A channel count outside 1
    // to 32 on the new layout is refused (stsUnrecognizedParameter, nothing sent).
    StatusCode QueryChannelInfoBlock();
    // Reads the channel comments (all empty first; without a comment area nothing is read).
    StatusCode QueryChannelComments();
    // New layout with a comment area of at least 8 words a channel.
    bool HasChannelComments() const;

    qint16 ChannelCount() const { return image_.channelCount; }
    qint32 ChannelsUsedMask() const { return image_.channelsUsedMask; }
    qint16 ChannelsUsedCount() const { return image_.channelsUsedCount; }
    // Words of one logged record: 2 time words, one per enabled channel, one more per enabled
    // conductivity channel.
    qint16 RecordSize() const { return image_.recordSize; }
    bool ChannelEnabled(int Channel) const;
    // Channel number of the n-th enabled channel (n below ChannelsUsedCount).
    qint32 ChannelMap(int Position) const;
    // The channel type (ParamCode, low byte of the code word) and the element (high byte).
    qint32 ChannelCode(int Channel) const;
    qint16 ChannelElementCode(int Channel) const;
    // The range code (the register word, 0 to 65535).
    qint32 ChannelRangeCode(int Channel) const;
    // Count slope (unsigned word) and count offset (signed word).
    qint32 ChannelSlope(int Channel) const;
    qint32 ChannelOffset(int Channel) const;
    QString ChannelDescription(int Channel) const;
    QString ChannelComment(int Channel) const;
    QString ChannelUserUnits(int Channel) const;
    QString ChannelRangeText(int Channel) const;
    // The display unit: its name, factor, offset and decimals.
    QString ChannelUnitsText(int Channel) const;
    // Changes the object only.
    void SetChannelUnitsText(int Channel, const QString& Text);
    double ChannelUnitsSlope(int Channel) const;
    double ChannelUnitsOffset(int Channel) const;
    qint16 ChannelUnitsDecPlaces(int Channel) const;
    // The type's name; an ion-selective channel adds " - " and its kind from advanced item 6
    // ("Other", "Chloride", "Bromide", nothing for another value) once that item is read.
    QString ChannelTypeName(int Channel) const;
    // The sensing element's text from the element table (with advanced items 7 to 9: the
    // thermistor's rating and temperature span); empty until an advanced calibration of at
    // least 10 items is read.
    QString ChannelElementText(int Channel) const;
    // Description, "(", unit name, ")": the column and axis heading of a channel.
    QString ChannelHeader(int Channel) const;

    // Writes range, slope and offset of a channel the model's own way (models 3, 4 and 11 spread
    // one channel's values over several channels, never beyond ChannelCount). Does not change the
    // object. stsUnrecognizedParameter, nothing sent, for a model or channel without a rule.
    StatusCode QueryChannelRangeInfoWrite(int Channel, int RangeCode, qint32 ScaleVal, int Offset);
    // Set the object, then write the channel's table word or its share of a text area (new
    // layout). A write that cannot be made (old layout, a channel at or beyond ChannelCount, no
    // area, an element or type outside 0 to 255) changes nothing and returns
    // stsUnrecognizedParameter.
    StatusCode QueryChannelCodeWrite(int Channel, qint32 ChannelCode, int ElementCode);
    StatusCode QueryChannelDescriptionWrite(int Channel, const QString& NewDescription);
    StatusCode QueryChannelUserUnitsWrite(int Channel, const QString& NewUserUnits);
    StatusCode QueryChannelCommentWrite(int Channel, const QString& Comment);

    // =============================================================================================
    // Calibration blocks (CSensorCalibration.cpp) and their item texts (CSensorCalTexts.cpp)
    // =============================================================================================

    // One block's items (SensorImage::CalArray); the dialogs work on a copy and hand it to the
    // block writes.
    using CalArray = SensorImage::CalArray;

    // Read and decode a block (sized ChannelCount x items first; with no channels nothing is
    // read). A failed read is shown ("Reading Advanced Calibration & Settings Data from Sensor",
    // "Reading Calibration Data from Sensor") and returned; the array then holds zeros.
    StatusCode QueryAdvancedCal();
    StatusCode QueryFieldCal();
    // Write a whole block from the caller's copy, then stamp the date (new layout). The advanced
    // write first makes the copies the model keeps in step (model 3: channel 5 follows channel
    // 0; model 4: even channels follow channel 0, odd ones channel 1; models 6 and 10: item 1 of
    // channel 1 follows item 2, which also goes to field item 5 of channel 1), so CalData may
    // change. The field write also sets a data logger's changed gains (channels 2 to 4). The
    // object's arrays are not changed (apart from field item 5 of channel 1 on models 6, 10).
    StatusCode QueryAdvancedCalWrite(CalArray& CalData);
    StatusCode QueryFieldCalWrite(CalArray& CalData);
    // Write one item (1 to items - 1) of a channel below ChannelCount; callers set the item in
    // the object first. Anything else, and an advanced item on the old layout, is refused with
    // stsUnrecognizedParameter and sends nothing.
    StatusCode QueryFieldCalWriteItem(double CalValue, int Channel, int Index);
    StatusCode QueryAdvancedCalWriteItem(double CalValue, int Channel, int Index);

    // One item; 0 outside the array (HasAdvancedCal / HasFieldCal tell). The setters change the
    // object only and ignore an item outside the array.
    double AdvancedCal(int Channel, int Index) const { return image_.advancedCal.value(Channel, Index); }
    double FieldCal(int Channel, int Index) const { return image_.fieldCal.value(Channel, Index); }
    bool HasAdvancedCal(int Channel, int Index) const { return image_.advancedCal.has(Channel, Index); }
    bool HasFieldCal(int Channel, int Index) const { return image_.fieldCal.has(Channel, Index); }
    void SetAdvancedCal(int Channel, int Index, double Value);
    void SetFieldCal(int Channel, int Index, double Value);
    // The whole arrays, for a dialog's working copy.
    const CalArray& AdvancedCalData() const { return image_.advancedCal; }
    const CalArray& FieldCalData() const { return image_.fieldCal; }
    // The item with the decimals of AdvancedCalDecPlaces / FieldCalDecPlaces.
    QString AdvancedCalFormatted(int Channel, int Index) const;
    QString FieldCalFormatted(int Channel, int Index) const;
    // Items per channel, the date item included.
    qint32 AdvancedCalItemCount() const { return image_.advancedCalItemCount; }
    qint32 FieldCalItemCount() const { return image_.fieldCalItemCount; }
    double AdvancedCalDate() const { return image_.advancedCalDate; }
    double FieldCalDate() const { return image_.fieldCalDate; }
    // The display-unit offset of a correction m x + b of a channel's base value:
    // (1 - m) x unit offset + b x unit factor, with one decimal more than the channel's display.
    QString ConvertOffsetToUnits(double m, double b, double Channel) const;

    // The fixed vocabulary of the items, by channel type (and element, model or firmware):
    // labels, field unit labels and decimals. Item 0 is "Cal Date" with -1 decimals; an item
    // without an entry has the empty text and 2 decimals.
    QString AdvancedCalLabel(int Channel, int Index) const;
    qint16 AdvancedCalDecPlaces(int Channel, int Index) const;
    QString FieldCalLabel(int Channel, int Index) const;
    QString FieldCalUnitsLabel(int Channel, int Index) const;
    qint16 FieldCalDecPlaces(int Channel, int Index) const;
    // Value as a fixed-point number with the item's decimals (the locale's separator, no
    // grouping).
    QString FormatAdvancedCalValue(int Channel, int Index, double Value) const;
    QString FormatFieldCalValue(int Channel, int Index, double Value) const;

    // =============================================================================================
    // Result stages, live readings and the channel math
    // =============================================================================================

    // Per used channel: the raw count and the five stages of the last conversion.
    using ResultStages = SensorImage::ResultStages;

    // The stages of a conversion as every reader numbers them (0 to 6): the raw count, base units,
    // after the advanced calibration, the converted value (compensated, linearised or derived by
    // channel type), after the field calibration, the display value in the channel's display unit,
    // and the display value rounded to the channel's display decimals.
    enum class Stage : int { Counts, BaseUnits, AdvancedCal, Converted, FieldCal, Display, Shown };
    static constexpr int StageNumber(Stage stage) { return static_cast<int>(stage); }
    // The stage of a number; none outside 0 to 6.
    static constexpr std::optional<Stage> StageOf(int Index)
    {
        if (Index < StageNumber(Stage::Counts) || Index > StageNumber(Stage::Shown))
            return std::nullopt;
        return static_cast<Stage>(Index);
    }

    // The stages of used channel Channel (the entry of the table; the entries follow ChannelMap);
    // Shown is the display value exactly as ResultsFormatted shows it. A Channel outside the table
    // gives 0 (HasResults tells). By number, for loops over the stages and a stage a user picked:
    // a number outside 0 to 6 gives 0.
    double Results(int Channel, Stage stage) const;
    double Results(int Channel, int Index) const;
    bool HasResults(int Channel) const;
    // Results as text: no digit grouping, halves away from zero, with 0 decimals for the count,
    // the channel's display decimals for the display value (and any number above it), 4 for the
    // others (and a negative number). Empty for a Channel outside the table.
    QString ResultsFormatted(int Channel, Stage stage) const { return ResultsFormatted(Channel, StageNumber(stage)); }
    QString ResultsFormatted(int Channel, int Indx) const;

    // One live reading: RecordSize words of the readings block (inside the operation bracket
    // "GetReading"), then RealTimeReadingsAquired(code, words), whose handler may change both;
    // when the code is then 0 the words are converted as record 0 (stages, Data row 0) and the
    // instrument's clock in the first two words becomes TimeStamp(0); then RealTimeReading(code).
    // A failed reading keeps the previous values and their time. Returns the code.
    StatusCode QueryReadings();

    // Turns one record of raw register words into values: fills ResultStages for every used
    // channel and writes Data(RecordNo, i) = the display value and Data(RecordNo, i + n) = the
    // raw count. Row 0 is the live reading, rows 1 to RecordCount a data file's records. Changes
    // Raw only for dissolved-oxygen words above 0x8000. Allocates nothing (once the stage table
    // has an entry per used channel) and never fails: a step that cannot be carried out (ln of
    // a value <= 0, a square root of a negative, an overflow, a word or column outside the
    // record or the table) leaves its target as it was.
    void DecodeData(qint32 RecordNo, RegisterWords& Raw);

    // DecodeData for many records in a row (a data file's): the configuration the records are
    // converted with (calibration items, the units chosen, the range's divisor, ...) is worked
    // out once, when the decoder is made, and not again for every record. Make a new one after the
    // configuration changes.
    class RecordDecoder {
    public:
        explicit RecordDecoder(CSensor& Sensor);
        ~RecordDecoder();
        RecordDecoder(const RecordDecoder&) = delete;
        RecordDecoder& operator=(const RecordDecoder&) = delete;
        void Decode(qint32 RecordNo, RegisterWords& Raw);

        struct Plan;  // the worked-out configuration (CSensorMathSteps.h)

    private:
        CSensor& sensor_;
        std::unique_ptr<Plan> plan_;
    };

    // The display value of one count of channel Channel (a channel number, 0 to 32) at
    // compensation temperature Temperature, by the single-value rules (which differ from the
    // record math on purpose). Leaves its stages in entry Channel of the table; 0 and nothing
    // changed for a channel without an entry.
    double ConvertCounts(qint32 Count, double Temperature, int Channel);
    // The count that display value Value would show on channel Channel: closed form, or for the
    // thermistor types a binary search over the counts 0 to 32000 (which leaves its last
    // conversion's stages in entry Channel). No count (nullopt) for a division by zero (unit
    // factor, F1 or A1 of 0; A7 of 0 for a pH shown in pH), a Value or result that is not a
    // finite number, or a result beyond 32 bits.
    std::optional<qint32> ConvertUnitsToCounts(int Channel, double Value, double Temperature = 0);

    // The raw count of the used channel at Position whose record math gives Value at stage Stage
    // (1 to 5), the other words of the record as Raw holds them: the count whose decoded stage
    // lies nearest Value (within the step of one count), found over every count the channel's
    // word can carry (a conductivity channel's two words: 32 bits). A Value beyond what any count
    // gives yields the count that comes nearest (Reached false). Nothing for a Position, Stage or
    // Value out of range. Leaves the result stages and the live reading's row as they were.
    struct CountsSearch {
        qint32 counts = 0;
        bool reached = false;
    };
    std::optional<CountsSearch> CountsForStage(const RegisterWords& Raw, int Position, int StageIndex, double Value);
    std::optional<CountsSearch> CountsForStage(const RegisterWords& Raw, int Position, Stage stage, double Value)
    {
        return CountsForStage(Raw, Position, StageNumber(stage), Value);
    }
    // The record word where the used channel at Position begins, as DecodeData reads it: 2 plus
    // the position plus one for every conductivity channel before it (the dissolved-oxygen types:
    // 2 plus the position); -1 outside the used channels.
    qint32 RecordWord(int Position) const;

    // What stage Index (Counts to Display, 0 to 5) of channel Channel (a channel number) is, by
    // channel type: its name, the formula that produced it, the formula that undoes it, its unit.
    // Empty for Shown, outside 0 to 5 and 0 to 32, and where the type has no text.
    QString ResultsDescription(int Channel, int Index) const;
    QString ResultsFormula(int Channel, int Index) const;
    QString ResultsInverseFormula(int Channel, int Index) const;
    QString ResultsUnits(int Channel, int Index) const;
    QString ResultsDescription(int Channel, Stage stage) const { return ResultsDescription(Channel, StageNumber(stage)); }
    QString ResultsFormula(int Channel, Stage stage) const { return ResultsFormula(Channel, StageNumber(stage)); }
    QString ResultsInverseFormula(int Channel, Stage stage) const
    {
        return ResultsInverseFormula(Channel, StageNumber(stage));
    }
    QString ResultsUnits(int Channel, Stage stage) const { return ResultsUnits(Channel, StageNumber(stage)); }

    // =============================================================================================
    // Data files and record statistics (CSensorFile.cpp, CSensorCompensated.cpp,
    // CSensorStatistics.cpp)
    // =============================================================================================
    //
    // A data file (".tvd") holds one logging session as uploaded: the instrument's configuration
    // at the upload, the session header and the records as the instrument stored them. A
    // compensated file (".tvb") holds a pressure file's records with the barometric pressure
    // removed. Reading one into a new CSensor makes the object answer every question about
    // channels, calibration and records as for a live instrument. The readers trust nothing in
    // a file: every size and offset is checked against the file's length and the buffers before
    // it is used, and a file that fails a check is refused with a message.

    // Reads Filename into the object: a data file or a compensated file by the name's last four
    // characters (".tvd", ".tvb", any case). True when the whole file was read and not
    // cancelled. Shows the hourglass meanwhile. With NoErrorMsg no message is shown, a text head
    // that disagrees with the configuration is accepted and a file of an older interface version
    // is refused without asking. A file that cannot be opened is a failure with its message.
    // After a true result TimeStamp(0) is 0 and TimeStamp(RecordCount + 1) 1 April 3000, the
    // sentinels that bound the records.
    bool ReadFile(const QString& Filename, bool NoErrorMsg = false);
    // The same from an open byte source that can seek (a file, a buffer in memory); Filename
    // decides the kind of file and is kept as the object's file name.
    bool ReadFile(QIODevice& Source, const QString& Filename, bool NoErrorMsg = false);
    // Reads 2 x RecordSizeWord bytes from the source's current position into the header byte
    // string and RecordSizeWord words of the word buffer, each from two bytes, the first high.
    // False (and nothing kept) for a count outside 0 to 2049, the buffer's size, or when fewer
    // bytes are left.
    bool ReadRecordAsWords(qint32 RecordSizeWord, QIODevice& Fileno);
    // The words of the last ReadRecordAsWords (the buffer's first RecordSizeWord words).
    RegisterWords RecordWords() const;
    // The 256-byte old-layout configuration image of a two-channel model 12 object (channel 0
    // temperature, channel 1 pressure), pressure first as the old layout lists it; the
    // barometric utility writes it into a compensated file.
    QByteArray CreateHeaderOld() const;
    // Reads only the barometric file's identity, channels and calibration from a compensated
    // file, and its record count (no record is read). True unless a Progress handler cancelled.
    bool ExtractBaroData(const QString& Filename);
    bool ExtractBaroData(QIODevice& Source, const QString& Filename);

    // The data file this object was read from; empty for an instrument.
    QString Filename() const { return image_.fileName; }
    // The object holds a compensated file.
    bool IsTVB() const { return image_.isTVB; }
    // Equal time stamps were spread over the continuous interval (always true for a
    // compensated file).
    bool InterpolatedTime() const { return image_.interpolatedTime; }
    // The first record at which the time went back; 0 for none. Only ever set.
    qint32 CorruptAt() const { return image_.corruptAt; }
    // A compensated file's 512-byte head, and what it says about the two source files: their
    // full paths and their dates of last modification (0 for a date that does not read).
    QString BaroTVBFileHeader() const { return image_.baroTVBFileHeader; }
    QString BaroSensorFile() const;
    double BaroSensorFileDate() const;
    QString BaroBaroFile() const;
    double BaroBaroFileDate() const;

    // The record table: rows 1 to RecordCount hold the records, row 0 a live reading. A data
    // file has columns 0 to 2n (n = ChannelsUsedCount): column i the display value of used
    // channel i, column n + i its raw count, column 2n unused. A compensated file has columns 0
    // to 3n + 1: the compensated pressure, the temperature and the uncompensated pressure in
    // display units, then the pressure file's counts and the barometric file's counts.
    // An index outside the table throws std::out_of_range.
    qint32 RecordCount() const { return image_.recordCount; }
    double TimeStamp(qint32 Recno) const;
    // Compensated file: the time of the barometric record matched to each record; 0 and
    // RecordCount + 1 hold the sentinels. Empty for a data file.
    double Timestamp2(qint32 Recno) const;
    double Data(qint32 Recno, qint32 Channel) const;
    // Row Recno of the table as stored (Data(Recno, c) is element c for every column c), for a
    // reader of many rows; nullptr where the table keeps no row (Data reads 0 there).
    const double* DataRow(qint32 Recno) const
    {
        const std::size_t columns = static_cast<std::size_t>(std::max(image_.dataColumns, 0));
        if (Recno < 0 || columns == 0 || (static_cast<std::size_t>(Recno) + 1) * columns > image_.data.size())
            return nullptr;
        return image_.data.data() + static_cast<std::size_t>(Recno) * columns;
    }
    // Sets RecordCount and sizes the table for it, all zero: TimeStamp 0 to Count + 1, Data rows
    // 0 to Count, Timestamp2 emptied. Throws std::bad_alloc when the memory is not there.
    void AllocateRecords(qint32 Count);
    // Gives the memory of the rows and time stamps back, for a reader that has taken what it
    // needs of them: RecordCount, the statistics, the head and the channels stay. Data then
    // reads 0 (as for a reader that kept no rows) and TimeStamp and Timestamp2 throw.
    void ReleaseRecordTable();
    // The same for rows 0 to Count - 1 and their time stamps, for a reader that copies the table
    // in order and lets each part go once it has it: they read as 0 afterwards. What a large
    // table holds in whole pages of memory goes at once; a small one keeps its memory.
    void ReleaseRecordRows(qint32 Count);

    // Statistics of the value columns (0 to n - 1 of a data file, 0 to n of a compensated
    // file), computed by every complete read: minimum, maximum, mean, population variance and
    // standard deviation of the values rounded to their column's display decimals. Values that
    // are not finite are left out and the mean divides by the values used. Channel 0 to 32,
    // otherwise std::out_of_range.
    double DataMin(int Channel) const;
    double DataMax(int Channel) const;
    double DataMean(int Channel) const;
    double DataVariance(int Channel) const;
    double DataStdDev(int Channel) const;
    // Raise ProgressBlock, then Progress once per column; Cancel is left for the caller.
    void ComputeStatistics(bool& Cancel);
    void ComputeDataStdDev(bool& Cancel);

    // Value with the display decimals of channel Channel (0 to 32, otherwise std::out_of_range):
    // rounded half away from zero, regional separator, no grouping.
    QString FormatChannelValue(int Channel, double Value) const;
    // Data(RecordNumber, Index) with the display decimals of column Index (those of the channel
    // ChannelMap(Index) names).
    QString DataFormatted(qint32 RecordNumber, qint32 Index) const;

signals:
    // In declaration order; ModbusPacket, AddressChanged and ModbusError are declared for the
    // windows' handlers and never raised. Reference parameters let the handler answer and need
    // a direct connection.
    void ModbusPacket();
    void Progress(qint32 Record, bool& Cancel);
    void ProgressBlock(qint32 Count, const QString& Title, bool& Cancel);
    void RealTimeReading(StatusCode ResultCode);
    void StatusUpdated();
    void DescriptionChanged();
    void AddressChanged();
    void ModbusError(StatusCode ErrorCode, QString& Activity);
    void RealTimeReadingsAquired(StatusCode& ResultCode, RegisterWords& Data);
    void SessionsChanged();

private:
    // The tests read the record table's rows and time stamps through this.
    friend class CSensorTestAccess;

    static QString Op(const char* text) { return QString::fromLatin1(text); }

    // What was read from the instrument or the data file: the fields of every section below.
    SensorImage image_;

    // ---- Identity and life ------------------------------------------------------------------
    // Decodes the 40 header words step by step into the fields below, stopping at the first
    // step that cannot be carried out (a signed field above 32767, no channels to share the
    // calibration blocks, a model without a minimum interface version); the fields written
    // before the stop keep their new values. True when every step was carried out. Also used
    // for the header of a data file.
    bool DecodeMemoryMap(const RegisterWords& Words);
    void ApplyOldLayoutDefaults();
    // The old layout's serial number (high word first) into SerialNo, when the read succeeds.
    StatusCode ReadOldSerialNumber();
    // The common start of QueryScan and QueryInitialize: cleared, then identity, header, name
    // (a name that cannot be read does not stop it) and channel information, up to the first
    // failure.
    StatusCode ReadIdentityAndChannels(int SensorAddress);
    void ClearHeaderFields();
    // Sizes the result stages and the live-reading rows for the channels of a new header.
    void SizeReadingArrays();

    // ---- Status block -------------------------------------------------------------------------
    void ClearStatusFields();

    // ---- Settings registers ----------------------------------------------------------------------
    // The instrument's clock from the two time words of the readings block (date word first);
    // fields beyond their ranges carry over into the next unit (SensorRegisters').
    static double ReadingsClockToDate(qint32 DateWord, qint32 TimeWord);

    // ---- Sessions -----------------------------------------------------------------------------------
    // Pause, resume and terminate: one command word, then the status block.
    StatusCode SessionCommand(quint16 Command, const char* Operation);
    // The session map register from the decoded header's words 12-13.
    void SessionMapFromHeader();
    // The common start of the batch reads: cleared (raising StatusUpdated), with the address,
    // model code and name given; model 1 takes its fixed layout (two channels logged, records of
    // 4 words, 128 configuration words, the old session map), any other model the new layout.
    void BeginBatchRead(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);
    // No sessions: empty list, addresses and count 0 (part of Clear).
    void ClearSessionFields();

    // ---- Flash access -------------------------------------------------------------------------------

    // ---- Channel configuration ------------------------------------------------------------------------
    // Rebuilds ChannelEnabled, ChannelMap, ChannelsUsedCount and RecordSize from the mask.
    void BuildChannelMap();
    // The old layout logs every channel of its table: channels 0 to Count - 1 enabled in order.
    void SetAllChannelsUsed(int Count);
    // Decode a channel table from Words[Start] on (the instrument's or a data file's): the new
    // layout's 4-word entries for ChannelCount channels (at most 33), then the channel map; or
    // the old layout's 3-word entries up to the first type 0 (setting ChannelCount, mask 3,
    // every channel used). Words past the end of the array read as 0.
    void DecodeChannelInfo(const RegisterWords& Words, int Start);
    void DecodeChannelInfoOld(const RegisterWords& Words, int Start);
    StatusCode QueryChannelInfoBlockOld();
    // The unit of the channel's type from the display-unit tables (base units for a type the
    // tables do not hold).
    void SetChannelUnits(int Channel);
    // Cuts a text area read from the instrument into the channels' shares, blanks trimmed.
    void SplitTextArea(const QByteArray& Bytes, int ShareChars, std::array<QString, MaxChannels>& Texts) const;
    // Writes Text into a channel's share of a text area (blank-padded or cut).
    StatusCode WriteTextShare(qint32 Start, int ByteCount, const QString& Text, const QString& Description);
    static bool ValidChannel(int Channel) { return Channel >= 0 && Channel < MaxChannels; }

    // ---- Calibration blocks ------------------------------------------------------------------------
    // Size an array to ChannelCount x the block's items per channel (all zero).
    void SizeAdvancedCal();
    void SizeFieldCal();
    // Plain decoding of a block from Words[Start] on into Array as sized: per channel the date
    // (PackedDateTime), then the items (SensorFloat), 2 words each. Returns the index after it.
    static int DecodeCalBlock(CalArray& Array, const RegisterWords& Words, int Start);
    // Plain decoding plus the model's own arrangement (model 1's dates, channel 1 items and
    // continuous interval; models 6 and 10: item 1 of channel 1 = item 2).
    void DecodeAdvancedCal(const RegisterWords& Words, int Start);
    // Plain decoding (model 1: the 12-word arrangement, FieldCalDate the later channel date),
    // then a data logger's user units (factor, offset, decimals from items 5 to 7). Start moves
    // past the block.
    void DecodeFieldCal(const RegisterWords& Words, int& Start);
    // The plain image of a block: for each of the block's channels ItemsPerChannel slots of 2
    // words, the first Items of them filled from CalData (the date, then SensorFloats).
    RegisterWords EncodeCalBlock(const CalArray& CalData, int ItemsPerChannel, int Items) const;
    // Value with Decimals decimals (-1: the locale's usual 2), no digit grouping.
    static QString FormatFixed(double Value, int Decimals);

    // ---- Result stages and live readings --------------------------------------------------------
    // The steps of the channel math shared by the record math and the single-value conversions
    // (CSensorMathSteps.h).
    struct MathSteps;
    // Display decimals of used channel Channel, and a value as the stage texts show it.
    int ResultsDecimals(int Channel) const;
    static QString ResultsText(double Value, int Decimals);
    // Gives an instrument's record table the live row for the current channels (and a time
    // stamp), when it has none yet.
    void EnsureLiveRow();

    // ---- Data files and the record table ------------------------------------------------------------
    // The readers work on an open source from ReadFile / ExtractBaroData, which own it. Each
    // header reader starts at byte Start of the source; every failure has shown its message
    // (unless NoErrorMsg) and returns false.
    bool ReadDataFile(QIODevice& File, bool NoErrorMsg);
    bool ReadHeader(QIODevice& File, qint64 Start, bool NoErrorMsg);
    bool ReadHeaderOld(QIODevice& File, qint64 Start, const RegisterWords& Words, bool NoErrorMsg);
    bool ReadHeaderNew(QIODevice& File, qint64 Start, bool NoErrorMsg);
    // The new layout's text head (lines 2, 3, 4 and 8) agrees with the configuration block of
    // Total words that was decoded.
    bool HeadAgreesWithBlock(const QStringList& lines, qint32 total) const;
    // The new layout's calibration blocks and text areas from the configuration block at byte
    // blockStart; false when one of them does not lie inside the file.
    bool ReadHeaderBlocks(QIODevice& File, qint64 blockStart);
    bool ReadBaroFile(QIODevice& File);
    bool ExtractBaroDataFrom(QIODevice& File);
    // The statistics' first pass, a row of the table at a time (CSensorStatisticsPass.h).
    struct StatisticsPass;
    // The records of a data file from the source's current position: decoded, stamped and
    // repaired, with Progress every 100th record; each row goes through Statistics as it is
    // decoded. False when cancelled or unreadable.
    bool ReadRecords(QIODevice& File, bool NoErrorMsg, bool& Cancel, StatisticsPass& Statistics);
    // Minimum, maximum and mean from a pass over every stored row, then Progress once per column.
    void StoreStatistics(const StatisticsPass& Pass, bool& Cancel);
    // Reads Count bytes at Offset of the source, only when they all lie inside it.
    static bool ReadAt(QIODevice& File, qint64 Offset, qint64 Count, QByteArray& Bytes);
    // A refused header: the default pointer, then (unless NoErrorMsg) the message in a warning
    // box titled "Open Data File" (Warning) or an error box with the program's title.
    static bool HeaderRefused(const QString& Message, bool NoErrorMsg, bool Warning);
    // Sizes the table for Count records; the Data rows only when Rows (a reader that reads no
    // record keeps none: they read as 0).
    void AllocateRecordTable(qint32 Count, bool Rows);
    // Columns of the table: 2n + 1 for a data file, 3n + 2 for a compensated file.
    int RecordColumns() const;
    // The value columns that have statistics: n, or n + 1 for a compensated file (at most 33).
    int StatisticsColumns() const;
    // The display decimals of column Index.
    int ColumnDecimals(qint32 Index) const;
    // One date of a compensated file's head (offset of its 20 characters), 0 when it does not
    // read as a date.
    double BaroHeadDate(int Offset) const;

    // The word buffer of the header reads (2049 words) and the bytes they came from.
    RegisterWords wordBuffer_;
    QByteArray recordBytes_;
    qint32 recordWordsRead_ = 0;
};
