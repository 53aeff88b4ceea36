#pragma once

// The rows of the channel-range dialog: which ranges of the range table each row offers, which
// one the instrument uses now, the rows a model fixes, and what OK writes.

#include "sensor/Range.h"

#include <QString>
#include <QVector>

#include <optional>

class CSensor;

namespace ChannelRanges {

inline constexpr auto kCaption = "Set Sensor Range";
inline constexpr auto kOperation = "Program Sensor Range";
inline constexpr auto kFailed = "Range update failed";
// A row's write as OK's failure box names it: "the Temperature range" (the row's caption without
// its colon).
QString RowStep(const QString& label);
inline constexpr auto kScaleNotNumeric = "Scale must be numeric";
inline constexpr auto kOffsetNotNumeric = "Offset must be numeric";
// A scale is one register word read back unsigned; an offset one signed word.
inline constexpr qint64 kScaleMin = 0;
inline constexpr qint64 kScaleMax = 65535;
inline constexpr qint64 kOffsetMin = -32768;
inline constexpr qint64 kOffsetMax = 32767;
QString ScaleRangeMessage();
QString OffsetRangeMessage();

// An entry of a row's list: the range's text and the index of its record in the range table;
// -1 for an entry the model fixes, which names no record.
struct Entry {
    QString text;
    int record = -1;
    bool operator==(const Entry&) const = default;
};

struct Row {
    int channel = 0;
    QString label;
    QVector<Entry> entries;
    int selected = -1;    // the entry chosen, -1 for none
    bool locked = false;  // the user cannot change the choice
};

// Rows of the dialog: models 3 and 4 group their channels into 2 rows, model 11 into 1; every
// other model has one row per channel.
int RowCount(int model, int channelCount);

// The rows for the instrument: for each, the records of Table whose model name and parameter
// name equal the instrument's and the channel's (exactly, letter case included), in table
// order; the entry whose range code is the channel's current one is selected (the last of
// several). Then the model's own fixed rows and locks.
QVector<Row> BuildRows(const CSensor& sensor, const QVector<SensorRange>& table);

// The custom entry, whatever its letter case: its scale and offset are the user's to type.
bool IsCustom(const QString& text);

// The range code OK writes for a row: that of the chosen record; the channel's current range
// code when no entry is chosen or the chosen entry is fixed by the model.
int RangeCodeToWrite(const Row& row, const QVector<SensorRange>& table, int currentRangeCode);

// The boxes' values: a whole number that fits its register; nothing otherwise (a fraction is
// never rounded into a count).
std::optional<qint32> Scale(const QString& text);
std::optional<qint16> Offset(const QString& text);
// What a box says to a text it does not take, naming it by its caption ("Scale", "Offset"): its
// own words for a text that is no number ("Scale must be numeric") or a number out of its
// register's range, its caption and what it takes for a fraction or a number with two readings.
// Empty for a text it takes.
QString ScaleRefusal(const QString& text);
QString OffsetRefusal(const QString& text);
// The text a scale or offset box shows for a value.
QString BoxText(qint64 value);

}  // namespace ChannelRanges
