#pragma once

// The instruments' register space, shared by the program and the instrument simulator.
//
// Every instrument is a Modbus slave whose whole interface is 16-bit holding registers (read
// with function 3, written with function 16) plus the identification reply of function 17.
// This header is the one description of that space: register numbers, word orders, widths,
// scale factors and the operation texts under which requests are logged and failures shown.
//
// Conventions of the space:
// - a register holds one word, carried high byte first;
// - a 32-bit integer takes two registers, LOW word first (RegisterLong), except where a
//   comment below says HIGH word first (the status block's free pointer and record count, the
//   old layout's serial number);
// - a date and time takes two registers as PackedDateTime, a real number two registers as
//   SensorFloat;
// - a text takes one register per two characters, first character in the high byte, padded
//   with blanks;
// - flash addresses, free pointers, free space and session addresses count 16-bit words.
//
// Kept free of Qt so the simulator can share it; texts are plain character literals.

#include "link/RadioHost.h"
#include "sensor/DomainCodes.h"

#include <cstdint>

namespace RegisterMap {

// ---- Identification (function 17) ----------------------------------------------------------

// The reply carries a byte count of 6 and three words: two fixed identity words, the same for
// every instrument of the family, then the model code. A reply with other identity words is a
// valid Modbus reply that identifies nothing.
// The link sends the request and reads the reply (Modbus::ReportSlaveId).
constexpr std::uint16_t IdentityWord0 = 0x5156;  // "QV"
constexpr std::uint16_t IdentityWord1 = 0x0A17;
constexpr bool IsFamilyIdentity(std::int64_t word0, std::int64_t word1)
{
    return word0 == IdentityWord0 && word1 == IdentityWord1;
}
constexpr const char OpQuerySensorID[] = "QuerySensorID";

// ---- Model codes and layouts -----------------------------------------------------------------

// The models and what tells them apart (layout, radio role, sessions...): Models.h. When a
// configuration header is decoded, a model code above the last model is taken as this.
constexpr int MaxModelCode = Models::UnknownCode;

// ---- New layout: ConfigBlock and its MemoryMap header -----------------------------------------

// The configuration lies from register 0x8000, TotalConfigSize words in all; its first 48
// words are the MemoryMap. Every address word in the MemoryMap is relative to 0x8000.
namespace MemoryMap {
constexpr std::uint16_t Base = 0x8000;
constexpr int HeaderWords = 48;
constexpr int DecodedWords = 40;  // read as one block; words 40-47 are the initialisation's
constexpr const char OpRead[] = "QuerySensorMap1";

// Word indices (width 1 unless noted; "signed" words are held in signed 16-bit fields, so a
// value above 32767 cannot be taken).
constexpr int TotalConfigSize = 0;     // signed
constexpr int FWData_Size = 1;         // signed; kept and shown only
constexpr int Magic = 2;               // 2 words, low first: 0x92C6B5E2
constexpr int SerialNumber = 4;        // 2 words, low first; written alone at 0x8004
constexpr int SensorCode = 6;          // used only from a data file
constexpr int Flashsize = 7;           // signed; units of 1024 words
constexpr int FirmwareRev = 8;         // high byte major, low byte minor
constexpr int ChannelCount = 9;        // signed
constexpr int ChannelsUsedMask = 10;   // 2 words, low first; written alone at 0x800A
constexpr int SessionMapAddr = 12;     // 2 words, relative
constexpr int StartOfData = 14;        // 2 words, relative; shown by the dump only
constexpr int ChannelInfoAddr = 16;    // 2 words, relative
constexpr int ContinuousInterval = 18; // milliseconds; written alone at 0x8012
constexpr int InterfaceVersion = 19;   // decides whether the instrument is initialised
constexpr int DescriptionSize = 20;    // signed; words of the name area
constexpr int DescriptionAddr = 21;    // relative
constexpr int AdvancedCalSize = 22;    // signed
constexpr int AdvancedCalAddr = 23;    // relative
constexpr int AdvancedCalDate = 24;    // 2 words PackedDateTime; written alone at 0x8018
constexpr int FieldCalSize = 26;       // signed
constexpr int FieldCalAddr = 27;       // relative
constexpr int FieldCalDate = 28;       // 2 words PackedDateTime; written alone at 0x801C
constexpr int ChDescSize = 30;         // signed
constexpr int ChDescAddr = 31;         // relative
constexpr int ChCommentSize = 32;      // signed
constexpr int ChCommentAddr = 33;      // relative
constexpr int ChUUnitsSize = 34;       // signed
constexpr int ChUUnitsAddr = 35;       // relative
constexpr int InitVersion = 36;        // major * 256 + minor of the initialising program
constexpr int InitRevision = 37;       // its revision
constexpr int InitDate = 38;           // 2 words PackedDateTime

constexpr std::uint32_t MagicValue = 0x92C6B5E2u;
constexpr std::uint16_t MagicLow = 0xB5E2;
constexpr std::uint16_t MagicHigh = 0x92C6;

// The words held in signed 16-bit fields, in header order.
constexpr int SignedWords[] = {TotalConfigSize, FWData_Size, Flashsize, ChannelCount, DescriptionSize,
                               AdvancedCalSize, FieldCalSize, ChDescSize, ChCommentSize, ChUUnitsSize};

// Single words written on their own, with their operation texts.
constexpr std::uint16_t SerialNumberRegister = Base + SerialNumber;           // 0x8004
constexpr std::uint16_t ChannelsUsedMaskRegister = Base + ChannelsUsedMask;   // 0x800A
constexpr std::uint16_t ContinuousIntervalRegister = Base + ContinuousInterval;  // 0x8012
constexpr std::uint16_t AdvancedCalDateRegister = Base + AdvancedCalDate;     // 0x8018
constexpr std::uint16_t FieldCalDateRegister = Base + FieldCalDate;           // 0x801C
constexpr const char OpChannelsUsedMask[] = "Parameter mask";
constexpr const char OpContinuousInterval[] = "Cont Rate";

// Labels of the header words as the configuration dump shows them ("" for the second word of
// a two-word field and for the undecoded tail).
constexpr const char* WordLabels[HeaderWords] = {
    "TotalConfigSize", "FWData_Size", "MAGIC", "", "Serial Number", "", "Sensor Code", "Flashsize",
    "FirmwareRev", "ChannelCount", "ChannelsUsedMask", "", "SessionMapAddr", "", "StartOfData", "",
    "ChannelInfoAddr", "", "ContinuousInterval", "Interface Version", "Description Size", "Description Addr",
    "AdvancedCal Size", "AdvancedCal Addr", "AdvancedCal Date", "", "FieldCal Size", "FieldCal Addr",
    "FieldCal Date", "", "Ch Desc Size", "Ch Desc Addr", "Ch Comment Size", "Ch Comment Addr",
    "Ch UUnits Size", "Ch UUnits Addr", "Init Version", "", "Init Date", "",
    "", "", "", "", "", "", "", ""};
}  // namespace MemoryMap

// The whole configuration block, read as raw bytes.
constexpr const char OpHeader[] = "Header";

// Behind the configuration block: 32 1-Wire identifiers of 4 words each at
// 0x8004 + TotalConfigSize.
namespace OneWireTable {
constexpr std::uint16_t Offset = 0x8004;  // plus TotalConfigSize
constexpr int Words = 128;
constexpr int Identifiers = 32;
constexpr const char OpName[] = "1-Wire Sensor ID's";
}  // namespace OneWireTable

// ---- Channel tables (both layouts) ---------------------------------------------------------------

// New layout: the ChannelInfoBlock at ChannelInfoAddr, ChannelCount entries of 4 words:
//   0 code word: bits 0-7 the channel type (ParamCode), bits 8-15 the sensing element
//   1 range code
//   2 count slope (unsigned)
//   3 count offset (signed 16-bit)
// Three text areas in the ConfigBlock, located by the MemoryMap (size in words, address), each
// shared evenly by the channels, two characters a word, padded with blanks: channel
// descriptions, channel comments and (data loggers) channel user units.
// Old layout: 3 words a channel from 0xF000 (code word, slope, offset; a type of 0 ends the
// table), range codes apart at 0xF050 + channel (see Legacy).
namespace ChannelInfo {
constexpr int EntryWords = 4;
constexpr int CodeWord = 0;
constexpr int RangeWord = 1;
constexpr int SlopeWord = 2;
constexpr int OffsetWord = 3;
// The program's reading buffer holds 129 words: at most 32 channels.
constexpr int MaxChannels = 32;
// Thermistor types (ChannelTypes::IsThermistor): range 1 is a user thermistor rated
// 32768 / slope kilo-ohms.
constexpr int UserThermistorRange = 1;
constexpr double UserThermistorCounts = 32768;
// Operation texts.
constexpr const char OpRead[] = "QueryChannelInfoBlock";
constexpr const char OpDescriptions[] = "Channel descriptions";
constexpr const char OpUserUnits[] = "Channel User Units";
constexpr const char OpComments[] = "Channel Comments";
constexpr const char OpRangeWrite[] = "Range Values";
constexpr const char OpCodeWrite[] = "Channel code";
constexpr const char OpDescriptionWrite[] = "Save Channel Desciption";  // followed by channel + 1
constexpr const char OpUserUnitsWrite[] = "Save Channel User Units";    // followed by channel + 1
constexpr const char OpCommentWrite[] = "Write Channel Comment";
constexpr const char OpGainRangeWrite[] = "KXR Range into PIB";
// The initialisation lays the text areas out with these words a channel.
constexpr int DescriptionWords = 10;
constexpr int CommentWords = 16;
constexpr int UserUnitsWords = 4;
// A comment area of fewer words a channel is not used.
constexpr int MinCommentWords = 8;
}  // namespace ChannelInfo

// ---- Calibration blocks --------------------------------------------------------------------------

// New layout: the AdvancedCalBlock and the FieldCalBlock, channel after channel, each channel
// holding its items of 2 words: item 0 the channel's calibration date (PackedDateTime), items 1
// onward SensorFloat. Item k of channel c lies at word (c x items + k) x 2 of its block; the items
// a channel are block size / ChannelCount / 2, rounded halves to even. The dates of the last
// advanced and field calibration are MemoryMap words 24-25 and 28-29.
// Old layout (model 1, two channels): see LegacyCal.
namespace Calibration {
constexpr int ItemWords = 2;
constexpr const char OpAdvancedRead[] = "AdvancedCal";
constexpr const char OpFieldRead[] = "FieldCal";
constexpr const char OpAdvancedWrite[] = "AdvancedCal";
constexpr const char OpFieldWrite[] = "Field Cal";
constexpr const char OpAdvancedItem[] = "Advanced Cal";
constexpr const char OpAdvancedDate[] = "Advanced Cal date";
constexpr const char OpFieldDate[] = "Field Cal date";
// Conductivity instruments (models 6 and 10): advanced item 1 of channel 1 follows item 2, and a
// change of item 2 is copied into field item 5 of channel 1.
constexpr const char OpAdjustCell[] = "ADJ CELL";
constexpr int CellChannel = 1;
constexpr int CellAdvancedItem = 2;
constexpr int CellFieldItem = 5;
// Data loggers: field item 3 of channels 2 to 4 is the channel's gain (range) code, taken
// modulo GainModulus; items 5, 6 and 7 are a user unit's factor, offset and decimals.
constexpr int GainFieldItem = 3;
constexpr int GainModulus = 6;
constexpr int UserSlopeItem = 5;
constexpr int UserOffsetItem = 6;
constexpr int UserDecimalsItem = 7;
}  // namespace Calibration

// Model 1's calibration blocks. Advanced block, 32 words at 0xF020 (8 items a channel), with
// its own arrangement:
//   0-1   date of channel 0: SensorFloat day count since 1 January 2005
//   2-7   channel 0 items 1, 2, 3
//   8-9   date of the advanced calibration (PackedDateTime); channel 0 has no item 4
//   10-15 channel 0 items 5, 6, 7
//   16-21 channel 1 items 1, 2, 3
//   22-23 date of channel 1: SensorFloat day count since 1 January 2005
//   24-29 channel 1 items 4, 5, 6
//   30-31 channel 1 item 7: the continuous interval in ms (0 stands for 100)
// Field block, 12 words at 0xF06C: channel 0 items 1 and 2 (SensorFloat), channel 1 items 1 and
// 2, then the dates of channel 0 and channel 1 (PackedDateTime).
namespace LegacyCal {
constexpr int AdvancedWords = 32;
constexpr int Channel0Date = 0;
constexpr int BlockDate = 8;
constexpr int Channel1Items = 16;
constexpr int Channel1Date = 22;
constexpr int Interval = 30;
constexpr int IntervalChannel = 1;
constexpr int IntervalItem = 7;
constexpr double DayZero = 38353;  // 1 January 2005 on the date-time scale
constexpr int FieldWords = 12;
constexpr int FieldItemsPerChannel = 2;  // items 1 and 2
constexpr int FieldDates = 8;            // channel 0 at 8-9, channel 1 at 10-11
}  // namespace LegacyCal

// ---- Old layout: LegacyConfigBlock and LegacySessionMap (models 1, 2, 8, 9) --------------------

// The configuration at fixed registers; the program never reads a header for these models.
namespace Legacy {
constexpr std::uint16_t ConfigBlock = 0xF000;    // 128 words: the configuration image
constexpr int ConfigWords = 128;
constexpr std::uint16_t ChannelTable = 0xF000;   // 3 words a channel: code word, slope, offset
constexpr int ChannelTableWords = 96;            // at most 32 entries; code 0 ends the table
constexpr int ChannelEntryWords = 3;
constexpr std::uint16_t AdvancedCal = 0xF020;    // 8 items of 2 words per channel
constexpr int AdvancedCalItems = 8;
constexpr int AdvancedCalWordsPerChannel = 16;
constexpr std::uint16_t ContinuousIntervalItem = 0xF03E;  // model 1: item 7 of channel 1
constexpr std::uint16_t RangeCodes = 0xF050;     // range code of channel n at 0xF050 + n
constexpr std::uint16_t Name = 0xF060;           // 12 words, 24 characters
constexpr int NameWords = 12;
constexpr std::uint16_t FieldCal = 0xF06C;       // 3 items of 2 words per channel
constexpr int FieldCalItems = 3;
constexpr int FieldCalWordsPerChannel = 6;
constexpr std::uint16_t SerialNumber = 0xF078;   // 2 words, HIGH word first
constexpr std::uint16_t Magic = 0xF07E;          // 2 words, low first, as in the new layout
constexpr std::uint16_t SessionMap = 0xF080;     // 120 words, to 0xF0F7
constexpr int InterfaceVersion = 103;            // taken for every old-layout instrument
constexpr int Model1ConfigSize = 128;            // TotalConfigSize of model 1
constexpr int Model1Channels = 2;
constexpr std::uint32_t Model1Mask = 3;
constexpr const char OpSerialNumber[] = "GetSensorSN";
constexpr const char OpRangeCodes[] = "ParamRangeCodes";
}  // namespace Legacy

// ---- SessionMap ------------------------------------------------------------------------------

// Up to 60 session start addresses, each a RegisterLong flash word address; the first 0 ends
// the list. At SessionMapAddr + 0x8000 (new layout) or 0xF080 (old layout). The instrument
// keeps it; the program only reads it.
namespace SessionMap {
constexpr int Words = 120;
constexpr int MaxSessions = 60;
constexpr const char OpRead[] = "SessionMap";
}  // namespace SessionMap

// The session layout in flash, as far as the program reads it. A session starting at flash
// word address A: the session mark at A, the session header from A + 2 (its first 20 bytes,
// blank-padded, are the session's name; a data file keeps the 64 words from A + 2), the records
// from A + 60, each RecordSize words with its two time words first. A record whose second word
// is 0 ends the session; a session runs up to the next session's start, the last up to the
// status block's free pointer.
namespace Session {
constexpr int HeaderOffset = 2;
constexpr int HeaderWords = 64;
constexpr int NameBytes = 20;
constexpr int RecordsOffset = 60;
constexpr const char OpName[] = "Session";
}  // namespace Session

// ---- StatusBlock (0xFF00, ten words, read as one block) -----------------------------------------

namespace Status {
constexpr std::uint16_t Start = 0xFF00;
constexpr int Words = 10;
constexpr const char OpRead[] = "QuerySensorStatus";

constexpr int FreePointer = 0;   // 2 words, HIGH word first. New layout: flash word address of
                                 // the next free word; models 1, 2, 8, 9: free words plus 1
constexpr int StatusBits = 2;    // uwmStatus, bits below
constexpr int Battery = 3;       // raw battery reading
constexpr int BatteryMax = 4;    // raw reading counted as 100 %
constexpr int BatteryMin = 5;    // raw reading counted as 0 %
constexpr int FWVersion = 6;     // high byte major, low byte minor
constexpr int CurPhase = 7;      // interval of the running session's current phase
constexpr int NumRecs = 8;       // 2 words, HIGH word first: records of the current session

constexpr std::uint16_t BitRunning = 1u << 0;    // clear: inactive, bits 2 and 3 ignored
constexpr std::uint16_t BitOnBattery = 1u << 1;  // clear: on auxiliary power
constexpr std::uint16_t BitPaused = 1u << 2;     // when bit 3 is clear
constexpr std::uint16_t BitPending = 1u << 3;    // waiting for its start
constexpr std::uint16_t BitDigitalOut = 1u << 4; // model 3
constexpr std::uint16_t BitSwitch1 = 1u << 8;    // radio boxes
constexpr std::uint16_t BitSwitch2 = 1u << 9;    // radio boxes
constexpr std::uint16_t BitNoSwitches = 1u << 10;  // models 8, 9: clear when the unit has switches
constexpr std::uint16_t Model1MemoryMask = 0xFF00; // model 1: (word And 0xFF00) x 4096 words

constexpr double BatteryVoltsPerCount = 0.00344;
constexpr std::int64_t Model1MemoryUnit = 4096;
constexpr std::int64_t Model1DefaultMemory = 0x80000;  // when the high byte is 0
constexpr std::int64_t Model1Firmware23Memory = 0x200000;  // Firmware::KP40BigMemory
// Words of flash not counted as room for records.
constexpr std::int64_t FreeRecordsReserve = 128;
}  // namespace Status

// ---- CommandRegister (0xFA00) -----------------------------------------------------------------

namespace Command {
constexpr std::uint16_t Register = 0xFA00;
constexpr std::uint16_t StartNow = 0;        // "StartSession"
constexpr std::uint16_t StartDelayed = 1;    // "StartSession"
constexpr std::uint16_t Pause = 0x8000;      // "Pause Session"
constexpr std::uint16_t Resume = 0x8001;     // "Resume Session"
constexpr std::uint16_t Terminate = 0x8002;  // "Terminate Session"
constexpr std::uint16_t EraseAll = 0x800F;   // followed in the next register by EraseGuard
// The erase is the only two-word command: 0x800F, then this guard word, sent unchanged by
// every erase. An instrument refuses an erase without it.
constexpr std::uint16_t EraseGuard = 0xE5A9;
// Model 1 with firmware below 20 (Firmware::KP40FixedSessionHeader) receives the old 59-word
// session header here instead of a start command.
constexpr int OldStartHeaderWords = 59;
constexpr const char OpStart[] = "StartSession";
constexpr const char OpPause[] = "Pause Session";
constexpr const char OpResume[] = "Resume Session";
constexpr const char OpTerminate[] = "Terminate Session";
constexpr const char OpBatchStop[] = "Stopping session";
constexpr const char OpErase[] = "EraseSessions";
}  // namespace Command

// ---- Flash access -----------------------------------------------------------------------------

// Flash word address A lies on page A / page size (whole part) at window register
// A mod page size, once the page number has been written to the page register.
namespace Flash {
constexpr std::uint16_t PageRegister = 0xF800;
constexpr std::uint16_t Window = 0x0000;
constexpr std::int64_t PageWordsNew = 4096;
constexpr std::int64_t PageWordsOld = 128;
constexpr std::int64_t MaxPage = 65535;
constexpr const char OpPage[] = "Flash Map";
// Register 0 read alone tests the link after a change of the instrument's baud rate.
constexpr const char OpBaudTest[] = "Testing baud rate";
}  // namespace Flash

// ---- ReadingsBlock and the instrument's clock (0xF400) -----------------------------------------

// A read of RecordSize words returns the current reading as one record: two time words, then
// one word per enabled channel and one more per enabled conductivity channel. In the time words
// the DATE word comes first (the reverse of PackedDateTime):
//   word 0: bit 0 = hour bit 4, bits 1-5 day, bits 6-9 month, bits 10-15 year - 2000
//   word 1: bits 0-5 second, bits 6-11 minute, bits 12-15 hour bits 0-3
// The clock is set by writing three words: (year - 2000) * 256 + month, day * 256 + hour,
// minute * 256 + second.
namespace Readings {
constexpr std::uint16_t Start = 0xF400;
constexpr int ClockWriteWords = 3;
constexpr const char OpRead[] = "Readings";
constexpr const char OpClockRead[] = "QueryClock";
constexpr const char OpClockWrite[] = "Sensor Clock";

constexpr std::uint16_t ClockDateWord(int year, int month, int day, int hour)
{
    return static_cast<std::uint16_t>(((year - 2000) & 0x3F) << 10 | (month & 0xF) << 6 | (day & 0x1F) << 1 |
                                      ((hour >> 4) & 1));
}
constexpr std::uint16_t ClockTimeWord(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>((hour & 0xF) << 12 | (minute & 0x3F) << 6 | (second & 0x3F));
}
struct ClockFields {
    int year, month, day, hour, minute, second;
};
constexpr ClockFields DecodeClock(std::uint16_t dateWord, std::uint16_t timeWord)
{
    return {2000 + (dateWord >> 10), (dateWord >> 6) & 0xF, (dateWord >> 1) & 0x1F,
            (timeWord >> 12) + 16 * (dateWord & 1), (timeWord >> 6) & 0x3F, timeWord & 0x3F};
}
}  // namespace Readings

// ---- Other fixed registers ----------------------------------------------------------------------

// Radio modules: role and hop time (radio network format).
namespace RfConfig {
constexpr std::uint16_t Start = 0x0100;
constexpr int Words = 2;
}  // namespace RfConfig

// The radio host's route table at address 1 (model 8): 64 routes of 8 levels, one byte each.
// Register Start + 4 r + k holds levels 2k (low byte) and 2k + 1 (high byte) of route r. Level 0
// of a route is the destination's address (0: no route, the end of the table), levels 1 to 7 the
// radios on the way, outward from the host, 0 after the last.
namespace RouteTable {
constexpr std::uint16_t Start = 0x0200;
constexpr int Words = 256;
constexpr int Routes = 64;
constexpr int Levels = 8;
}  // namespace RouteTable

// A radio box's switch schedule.
namespace SwitchSchedule {
constexpr std::uint16_t Start = 0x0400;
constexpr int Words = 1442;
}  // namespace SwitchSchedule

// The communication test reads N words from 0xF000 and writes N words to 0xF100, N = packet
// size / 2 (1 to 125).
namespace CommTest {
constexpr std::uint16_t ReadStart = 0xF000;
constexpr std::uint16_t WriteStart = 0xF100;
constexpr const char OpName[] = "CommTest";
}  // namespace CommTest

// Radio boxes: switch outputs; data loggers: measurement power.
namespace Switch {
constexpr std::uint16_t Register = 0xF500;
constexpr std::uint16_t Switch1On = 0x0101;
constexpr std::uint16_t Switch1Off = 0x0100;
constexpr std::uint16_t Switch2On = 0x0202;
constexpr std::uint16_t Switch2Off = 0x0200;
constexpr std::uint16_t LoggerPowerUp = 30;
constexpr std::uint16_t LoggerPowerOff = 0;
constexpr const char OpSwitch[] = "Switch";
constexpr const char OpPowerUp[] = "KXR Power up";
constexpr const char OpPowerOff[] = "KXR Power off";

// Radio units (2, 8, 9): time-outs in seconds (0 off) and the power-saver wake interval in
// quarter seconds (read only from firmware 18 on, Firmware::RadioWakeInterval; 20 is assumed
// before).
constexpr std::uint16_t Timeout1 = 0xF501;
constexpr std::uint16_t Timeout2 = 0xF502;
constexpr std::uint16_t RadioWakeInterval = 0xF508;
constexpr std::uint16_t RadioTimeout = 0xF509;
constexpr int DefaultRadioWakeInterval = 20;
constexpr const char OpSwitchTimeout[] = "KORO Switch timeout";
constexpr const char OpRadioTimeout[] = "KORO radio timeout";
}  // namespace Switch

// Radio host at address 1: writing an address (0 = the whole network) wakes that radio sensor.
// The link's radio wake-up writes it: Radio::WakeTargetRegister in link/RadioHost.h.

// New Modbus address: new layout the address itself, old layout the address x 256 (the sensor
// search writes the address x 257, which both layouts understand).
namespace Address {
constexpr std::uint16_t Register = 0xF600;
constexpr int OldLayoutFactor = 256;
constexpr const char OpWrite[] = "Sensor Addr";
constexpr const char OpSearch[] = "Sensor Address";
}  // namespace Address

// Writing the recovery word here makes an instrument return to its default address; the
// program sends it to one address or as a broadcast to all of them.
namespace AddressRecovery {
constexpr std::uint16_t Register = 0xF601;
constexpr std::uint16_t Word = 0x5AA5;
}  // namespace AddressRecovery

// Writing a channel index makes the instrument fetch that channel's 1-Wire identifier.
namespace OneWireQuery {
constexpr std::uint16_t Register = 0xF900;
constexpr const char OpName[] = "Query 1-Wire Sensor ID";
}  // namespace OneWireQuery

// A function-16 request for no registers, after a firmware image was written into flash from
// word address 4096, makes the instrument load it.
namespace FirmwareReload {
constexpr std::uint16_t Register = 0xFB00;
constexpr std::int64_t ImageFlashAddress = 4096;
constexpr const char OpName[] = "Firmware";
}  // namespace FirmwareReload

// Continuous-mode interval in milliseconds (copied into MemoryMap word 18 on the new layout and
// into advanced calibration item 7 of channel 1 on model 1).
namespace ContinuousInterval {
constexpr std::uint16_t Register = 0xFC00;
constexpr const char OpRead[] = "Continuous Interval";
constexpr const char OpWrite[] = "Cont Rate";
constexpr const char OpBracket[] = "Continous Interval";
// Model 1 reads an interval of 0 as this.
constexpr double Model1Default = 100;
}  // namespace ContinuousInterval

// Filter level 1 to 8 (models 1, 12).
namespace FilterLevel {
constexpr std::uint16_t Register = 0xFC10;
constexpr const char OpName[] = "Filtering Level";
}  // namespace FilterLevel

// Instruments with a digital output (model 3): interval in seconds, limit flags, channel index,
// normally-asserted flag, four limits in counts.
namespace BackgroundMonitor {
constexpr std::uint16_t Start = 0xFC10;
constexpr int Words = 8;
constexpr const char OpRead[] = "Background Monitor";
constexpr const char OpWrite[] = "Set Background Monitoring";
}  // namespace BackgroundMonitor

// The instrument's serial speed (models 1, 3, 5, 7, 10, 11, 12).
namespace BaudRate {
constexpr std::uint16_t Register = 0xFC20;
constexpr std::uint16_t Baud38400 = 0;
constexpr std::uint16_t Baud19200 = 1;
constexpr std::uint16_t Baud9600 = 2;
constexpr const char OpName[] = "Sensor Baud Rate";
}  // namespace BaudRate

// Model 3: 1 asserts the digital output, 0 releases it (same register as the baud rate).
namespace DigitalOutput {
constexpr std::uint16_t Register = 0xFC20;
constexpr const char OpName[] = "Set Digital IO";
}  // namespace DigitalOutput

// Warm-up time in milliseconds before a measurement.
namespace MeasurementDelay {
constexpr std::uint16_t Register = 0xFD00;
constexpr const char OpRead[] = "Measurement Delay";
constexpr const char OpWrite[] = "measurement delay";
}  // namespace MeasurementDelay

// Data loggers (5, 7): four SDI-12 report descriptors, each a mask of the logger's parameters.
namespace SdiDescriptors {
constexpr std::uint16_t Start = 0xFD10;
constexpr int Words = 4;
constexpr const char OpName[] = "QuerySDI12";
constexpr const char OpBracket[] = "Write SDI-12 Descriptors";
}  // namespace SdiDescriptors

// Data loggers (5, 7): the accumulator's auto-clear flag (reset at every record); with
// firmware 512 to 517 writing 2 here resets the accumulator.
namespace AutoClear {
constexpr std::uint16_t Register = 0xFD20;
constexpr const char OpRead[] = "Query AutoClear";
constexpr const char OpWrite[] = "Query AutoClear Write";
constexpr const char OpBracket[] = "Write AutoClear Setting";
}  // namespace AutoClear

// Data loggers (5, 7), firmware 518 on: writing 2 resets the accumulator (before 512 there is no
// reset; Firmware::LoggerVersion2 and Firmware::LoggerResetRegister).
namespace ResetDigital {
constexpr std::uint16_t Register = 0xFD22;
constexpr std::uint16_t ResetValue = 2;
constexpr const char OpName[] = "ResetDigital";
}  // namespace ResetDigital

// Data loggers (5, 7): minimum switch-closed ms, minimum switch-open ms, pre-scale divider.
// Read as three words from 0xFD24 but written as three words from 0xFD23, one register lower;
// the instruments rely on exactly this.
namespace FlowConfig {
constexpr std::uint16_t ReadStart = 0xFD24;
constexpr std::uint16_t WriteStart = 0xFD23;
constexpr int Words = 3;
constexpr const char OpRead[] = "Query FlowConfig";
constexpr const char OpWrite[] = "Query FlowConfig Write";
constexpr const char OpBracket[] = "Write Flow Control Settings";
}  // namespace FlowConfig

// Data loggers (5, 7): gains (range codes) of channels 2, 3 and 4.
namespace Gain {
constexpr std::uint16_t Start = 0xFE00;
constexpr int Words = 3;
constexpr int FirstChannel = 2;
constexpr const char OpName[] = "KXR Gain";
}  // namespace Gain

// Radio units (2, 8, 9): auxiliary supply; volts = raw x 0.02933.
namespace AuxVolts {
constexpr std::uint16_t Register = 0xFF80;
constexpr double VoltsPerCount = 0.02933;
constexpr const char OpName[] = "KORO aux volts";
}  // namespace AuxVolts

}  // namespace RegisterMap
