#pragma once

// The phase table of a session profile as the Session window and the batch session window edit
// it: up to ten rows of an interval text ("dd/hh:mm:ss", or a continuous phase) and a records
// text, each row's duration, the total duration and the total record count.
//
// The Session window applies the interval rules of its instrument's model; the batch window
// (Kind::Batch) applies none, writes "Continuous" for a continuous phase and takes a continuous
// phase's duration from its duration box.

#include <QString>

#include <array>

class PhaseTable {
public:
    enum class Kind { Session, Batch };
    static constexpr int MaxPhases = 10;
    // The longest interval the instrument's one-byte fields hold: 99 days 23:59:59.
    static constexpr qint32 LongestInterval = 99 * 86400 + 86399;

    struct Row {
        QString period = QStringLiteral("00/00:01:00");
        QString records = QStringLiteral("100");
        QString duration;
    };

    explicit PhaseTable(Kind kind = Kind::Session) : kind_(kind) { UpdateDurations(); }

    // ---- Interval texts ------------------------------------------------------------------------
    // Seconds of an interval text: "dd/hh:mm:ss", "hh:mm:ss", "mm:ss" or seconds, each field its
    // leading number; 0 for a text beginning "Continuous" (or any text whose value is 0). Kept
    // within the 32-bit range. A field whose number has two readings ("1.000" under de_DE)
    // counts 0 and gives its refusal in TwoReadings (when given).
    static qint32 ParsePeriod(const QString& text, QString* twoReadings = nullptr);
    // The refusal of an interval text a field of which has two readings; empty for any other.
    static QString PeriodTwoReadings(const QString& text);
    // "dd/hh:mm:ss", each field at least two digits. The batch form gives an empty text for a
    // negative number; the session form gives "00/00:00:00".
    static QString FormatPeriod(qint64 seconds, Kind kind = Kind::Session);
    // The numeric value of a field of an interval text (its leading number, read as every typed
    // number is: TypedNumber::Leading; 0 when none, or when it has two readings, whose refusal
    // then goes to TwoReadings when that is given and still empty).
    static double Value(const QString& text, QString* twoReadings = nullptr);
    // The number a number box holds (records, an event's delta), read as every box is
    // (TypedNumber); 0 for a text that is no number or has two readings, which the boxes refuse
    // or replace.
    static double TypedValue(const QString& text);
    // The records of a records text as a whole number (halves to even), 0 for no number or a
    // value out of the 32-bit range.
    static qint64 RecordsValue(const QString& text);

    // The captions the boxes' refusals name them by (the column headings).
    static inline const QString PeriodCaption = QStringLiteral("Polling Interval");
    static inline const QString RecordsCaption = QStringLiteral("# Records");
    static inline const QString DurationCaption = QStringLiteral("Phase Duration");
    // The refusal of an interval text by the box Caption: a field with two readings ("Polling
    // Interval: \"00:00:10.000\" ..."); empty for any other text.
    static QString PeriodRefusal(const QString& caption, const QString& text);
    // The refusal of a box of whole numbers (records, samples) by its Caption for a text that
    // holds a number but no whole one: a fraction, never rounded ("# Records takes a whole
    // number: \"1.500\" is 1,5." under fr_FR), or a number with two readings. Empty for a whole
    // number and for a text that is no number at all, which the box answers with "Must take 1 or
    // more samples.".
    static QString WholeRefusal(const QString& caption, const QString& text);
    // The text a records box shows for a number of records.
    static QString RecordsText(qint64 records);

    // "Continuous (" rate "/s)" with the whole rate per second of a continuous interval, as a
    // stored or read phase shows it; an unknown interval (0) has no rate: empty.
    static QString ContinuousText(int continuousMs);
    // The same with the rate in quarter steps (300 ms: "3.25"), as a typed continuous phase shows.
    static QString ContinuousTypedText(int continuousMs);
    static bool IsContinuous(const QString& period) { return period.startsWith(QLatin1String("Continuous")); }

    // ---- The instrument ------------------------------------------------------------------------
    // The model code (0: none) and its continuous interval in milliseconds (0: not known).
    int model = 0;
    int continuousMs = 500;
    // A stored session shown read-only (Session window only).
    bool examine = false;

    // ---- The table -----------------------------------------------------------------------------
    std::array<Row, MaxPhases> rows{};
    int phaseCount = 1;
    int selected = 0;
    QString total;
    qint64 totalRecords = 0;
    bool deleteEnabled = false;

    Kind kind() const { return kind_; }
    // Rows 0 to phaseCount - 1 show their boxes; the row at phaseCount shows its button only (the
    // add button) outside examine mode.
    bool rowVisible(int row) const { return row >= 0 && row < phaseCount; }
    bool buttonVisible(int row) const { return rowVisible(row) || (row == phaseCount && row < MaxPhases && !examine); }

    // Recomputes every row's duration, the totals and Delete's state, applying the model's rules
    // (Session) or the batch rules.
    void UpdateDurations();
    // Selects a row; selecting the row just after the last phase adds a phase ("00/00:01:00",
    // 100 records). True when a phase was added. Nothing in examine mode.
    bool SelectPhase(int row);
    // The interval box of a row lost the focus: its text is normalised. True when a continuous
    // phase was asked for that this instrument cannot take because its continuous interval is
    // not known (the text then holds the 2-second interval).
    bool PeriodLostFocus(int row);
    // The records box lost the focus: false when its value is below 1 (the text becomes "1"),
    // true otherwise (the text becomes the whole number and the durations are refreshed).
    bool RecordsLostFocus(int row);
    // Deletes the selected phase (at least two phases). Returns the row to put the focus in.
    int DeletePhase();
    // A new profile: every row "00/00:01:00" and 100 records, one phase, row 0 selected.
    void NewSession();
    // Continuous periods ("C...") shown for the instrument: the whole rate, or the 2-second
    // interval when the interval is above 1 second or not known.
    void ShowContinuousRates();

private:
    void updateSession();
    void updateBatch();

    Kind kind_;
};
