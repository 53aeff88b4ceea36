#pragma once

// SensorData: what was read from an instrument or a data file, and every answer that can be
// worked out of it without the line: identity, status, sessions, the channel table and its
// texts, the calibration items and their texts, the channel math (record decoding, single-value
// conversions, the inverse searches, the stage texts) and the record table with its statistics.
// A plain value (SensorImage) with its functions: no I/O, no signals, no prompts, no widgets. It
// can be copied and moved; the graph keeps one taken from its reader, and the exports, the File
// Display's grid and the menu rules read through one. CSensor (CSensor.h) is this value with
// the instrument's register client (SensorRegisters) and the file readers added.

#include "link/RegisterWords.h"
#include "sensor/SensorImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class SensorData {
public:
    SensorData();
    explicit SensorData(SensorImage Image);
    ~SensorData();
    SensorData(const SensorData&);
    SensorData& operator=(const SensorData&);
    SensorData(SensorData&&) noexcept;
    SensorData& operator=(SensorData&&) noexcept;

    // Everything read from the instrument or the data file, as plain data.
    const SensorImage& Image() const { return image_; }

    // Channel arrays hold channels 0 to 32.
    static constexpr int MaxChannels = SensorImage::MaxChannels;

    // =============================================================================================
    // Identity and the decoded configuration header (CSensor.cpp)
    // =============================================================================================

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
    // What of an instrument on the line came back whole since the object was last cleared
    // (SensorImage::Part).
    using ReadPart = SensorImage::Part;
    bool WasRead(ReadPart part) const { return image_.wasRead(part); }
    // A whole configuration header said that the instrument is not initialised (a read that
    // failed leaves Initialized false as well, and is not this).
    bool FoundUninitialized() const { return image_.wasRead(ReadPart::Configuration) && !image_.initialized; }
    // An instrument on the line whose configuration was read but whose Part was not
    // (SensorImage::partNotRead): what the part holds is shown as not read, never written back.
    bool PartNotRead(ReadPart part) const { return image_.partNotRead(part); }
    // What the read of an initialised instrument on the line went on past without (the old
    // layout's serial number, the channel descriptions or user units: a read does not stop for
    // them; the session list, read last), in words ("its channel descriptions"); empty when
    // nothing was passed over. A name that did not come has its own mark (DescriptionShown).
    QStringList PartsPassedOver() const;
    // "The sensor's name could not be read" (Tried), or "... was not read".
    static QString PartNotReadText(ReadPart Part, bool Tried);
    // Why a dialog (its caption Dialog) does not open: Part could not be read (Tried) or was not
    // read, and the dialog shows and writes back only what was read from the instrument.
    static QString NotOpenedText(ReadPart Part, const QString& Dialog, bool Tried);
    qint32 SerialNo() const { return image_.serialNo; }
    QString Description() const { return image_.description; }
    // The name as titles and the tree show it (SensorTexts::Readable): "(name not read)" for an
    // instrument on the line whose configuration was read but whose name did not come, never a
    // blank one.
    QString DescriptionShown() const;
    qint32 FirmwareVersion() const { return image_.firmwareVersion; }
    qint16 TotalConfigSize() const { return image_.totalConfigSize; }

    // The configuration block as bytes, as far as it is known: a data file's always, an
    // instrument's once CSensor::HeaderString has read it (empty before).
    QByteArray HeaderBytes() const { return image_.headerString; }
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

    double ContinousInterval() const { return image_.continuousInterval; }

    // =============================================================================================
    // Sessions (CSensorSessions.cpp)
    // =============================================================================================

    // The session names in session-map order.
    const QStringList& Sessions() const { return image_.sessions; }
    // Appends a session just started to Sessions (its map is read again by QuerySessionMap).
    void AppendSessionName(const QString& Name) { image_.sessions << Name; }
    // Flash word address where session SessionIndex (1 to 60) starts; 0 after the last session
    // and outside 1 to 60.
    qint32 SessionAddress(int SessionIndex) const;
    // Number of sessions found by the last map read.
    qint32 SessionCount() const { return image_.sessionCount; }
    // Whether Sessions is what the instrument holds: its list was read whole, or there is none to
    // read (a data file brings its own; a whole configuration header that says the instrument is
    // not initialised leaves it without a session map). False while the configuration or the list
    // was not read: how many sessions it holds is not known, which is never taken for none.
    bool SessionsKnown() const
    {
        if (!image_.fileName.isEmpty())
            return true;
        return image_.wasRead(ReadPart::Configuration) && (!image_.initialized || image_.wasRead(ReadPart::Sessions));
    }
    // The name of the session a data file holds: its session header's first 20 characters,
    // trailing blanks removed.
    QString SessionName() const;
    // Records of session SessionNumber (1-based): up to the next session's start, the last
    // session (or any session while Sessions is empty) up to the free pointer; halves to even.
    // Negative when the free pointer lies below the session's records; 0 without a record size.
    qint32 RecordsInSession(int SessionNumber) const;

    // =============================================================================================
    // Channel configuration (CSensorChannels.cpp)
    // =============================================================================================

    // Every per-channel array holds channels 0 to 32 (MaxChannels entries) and is meaningful
    // below ChannelCount. A channel number outside 0 to 32 reads as 0 or the empty text.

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
    // Description (SensorTexts::Readable), "(", unit name, ")": the column and axis heading of a
    // channel. An instrument's description or user unit that was not read shows as "(not read)".
    QString ChannelHeader(int Channel) const;
    // The channel's description as the windows show it: SensorTexts::Readable, or "(not read)"
    // while the descriptions of an instrument on the line were not read.
    QString ChannelDescriptionShown(int Channel) const;
    // The channel's range text as the windows show it: "not read" while the channel table of an
    // instrument on the line was not read.
    QString ChannelRangeShown(int Channel) const;

    // =============================================================================================
    // Calibration blocks (CSensorCalibration.cpp) and their item texts (CSensorCalTexts.cpp)
    // =============================================================================================

    // One block's items (SensorImage::CalArray); the dialogs work on a copy and hand it to the
    // block writes.
    using CalArray = SensorImage::CalArray;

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
    // Result stages and the channel math (CSensorReadings.cpp, CSensorMath.cpp, CSensorInverse.cpp,
    // CSensorConvert.cpp, CSensorStageTexts.cpp)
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
        explicit RecordDecoder(SensorData& Sensor);
        ~RecordDecoder();
        RecordDecoder(const RecordDecoder&) = delete;
        RecordDecoder& operator=(const RecordDecoder&) = delete;
        void Decode(qint32 RecordNo, RegisterWords& Raw);

        struct Plan;  // the worked-out configuration (CSensorMathSteps.h)

    private:
        SensorData& sensor_;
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
    // The data file and the record table (CSensorCompensated.cpp, CSensorStatistics.cpp)
    // =============================================================================================

    // The 256-byte old-layout configuration image of a two-channel model 12 object (channel 0
    // temperature, channel 1 pressure), pressure first as the old layout lists it; the
    // barometric utility writes it into a compensated file.
    QByteArray CreateHeaderOld() const;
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

    // Value with the display decimals of channel Channel (0 to 32, otherwise std::out_of_range):
    // rounded half away from zero, regional separator, no grouping.
    QString FormatChannelValue(int Channel, double Value) const;
    // Data(RecordNumber, Index) with the display decimals of column Index (those of the channel
    // ChannelMap(Index) names).
    QString DataFormatted(qint32 RecordNumber, qint32 Index) const;

protected:
    // What was read: the fields every section above reads.
    SensorImage image_;

    // ---- Channel configuration ---------------------------------------------------------------------
    static bool ValidChannel(int Channel) { return Channel >= 0 && Channel < MaxChannels; }
    // Entry Channel of a per-channel array; the type's zero (0, the empty text) outside 0 to 32.
    template <typename T>
    static T ChannelEntry(const std::array<T, MaxChannels>& Entries, int Channel)
    {
        return ValidChannel(Channel) ? Entries[static_cast<std::size_t>(Channel)] : T{};
    }

    // ---- Calibration blocks ------------------------------------------------------------------------
    // Value with Decimals decimals (-1: the locale's usual 2), no digit grouping.
    static QString FormatFixed(double Value, int Decimals);

    // ---- Result stages and the channel math --------------------------------------------------------
    // The steps of the channel math shared by the record math and the single-value conversions
    // (CSensorMathSteps.h).
    struct MathSteps;
    // Display decimals of used channel Channel, and a value as the stage texts show it.
    int ResultsDecimals(int Channel) const;
    static QString ResultsText(double Value, int Decimals);
    // Gives an instrument's record table the live row for the current channels (and a time
    // stamp), when it has none yet.
    void EnsureLiveRow();

    // ---- The record table --------------------------------------------------------------------------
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
};
