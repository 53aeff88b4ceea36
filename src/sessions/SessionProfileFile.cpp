#include "sessions/SessionProfileFile.h"

#include "sessions/PhaseTable.h"

#include "link/TypedNumber.h"
#include "platform/FileKind.h"
#include "platform/FileWrite.h"

#include <QDate>
#include <QTime>

#include <limits>

namespace SessionProfileFile {

namespace {

constexpr int kZone = 14;

QByteArray latin1(const QString& text) { return text.toLatin1(); }

// A text field: between double quotes when it holds a comma or a line end (a text read from
// between quotes), which would otherwise end it early; a text that also holds a double quote
// cannot be quoted and is written as it stands.
QByteArray field(const QString& text)
{
    const QByteArray bytes = latin1(text);
    const bool splits = bytes.contains(',') || bytes.contains('\r') || bytes.contains('\n');
    return splits && !bytes.contains('"') ? '"' + bytes + '"' : bytes;
}

// A phase's records as the file keeps them: decimal digits, whatever notation the user typed
// them in ("1 500" on a French desktop, "1.500,0" on a German one), so that the profile reads the
// same on every desktop; a count is whole, as the records box makes it when it is left. A text
// that holds no such number is kept as it stands.
QString recordsField(const QString& text)
{
    if (const std::optional<qint64> records = TypedNumber::Whole(text, 0, std::numeric_limits<qint32>::max()))
        return PhaseTable::RecordsText(*records);
    return text;
}

// Numbers in print zones: " 1 " (or "-1 ") from column 1, 15, 29, ...
QByteArray numberLine(std::initializer_list<int> numbers)
{
    QByteArray line;
    bool first = true;
    for (const int n : numbers) {
        if (!first && line.size() % kZone != 0)
            line.append(QByteArray(kZone - line.size() % kZone, ' '));
        first = false;
        line.append(n < 0 ? '-' : ' ');
        line.append(QByteArray::number(qAbs(qint64(n))));
        line.append(' ');
    }
    return line;
}

class FieldReader {
public:
    explicit FieldReader(const QByteArray& bytes) : b_(bytes) {}

    bool number(int& value)
    {
        while (pos_ < b_.size() && (isBlank(b_[pos_]) || isLineEnd(b_[pos_])))
            ++pos_;
        if (pos_ >= b_.size())
            return false;
        const qsizetype start = pos_;
        while (pos_ < b_.size() && !isBlank(b_[pos_]) && b_[pos_] != ',' && !isLineEnd(b_[pos_]))
            ++pos_;
        bool ok = false;
        value = b_.mid(start, pos_ - start).toInt(&ok);
        if (!ok)
            return false;
        delimiter();
        return true;
    }

    bool text(QString& value)
    {
        while (pos_ < b_.size() && isBlank(b_[pos_]))
            ++pos_;
        if (pos_ >= b_.size())
            return false;
        if (b_[pos_] == '"') {
            const qsizetype close = b_.indexOf('"', pos_ + 1);
            if (close < 0)
                return false;
            value = QString::fromLatin1(b_.mid(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            while (pos_ < b_.size() && isBlank(b_[pos_]))
                ++pos_;
        } else {
            const qsizetype start = pos_;
            while (pos_ < b_.size() && b_[pos_] != ',' && !isLineEnd(b_[pos_]))
                ++pos_;
            value = QString::fromLatin1(b_.mid(start, pos_ - start));
        }
        delimiter();
        return true;
    }

    // What follows the last field read: from the comma after it when more fields follow on its
    // line, else from the line after it.
    QByteArray rest() const { return b_.mid(restStart_); }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

    // Blanks, then one comma or one line end (CR LF, CR or LF).
    void delimiter()
    {
        while (pos_ < b_.size() && isBlank(b_[pos_]))
            ++pos_;
        restStart_ = pos_;
        if (pos_ >= b_.size())
            return;
        if (b_[pos_] == ',') {
            ++pos_;
        } else if (b_[pos_] == '\r') {
            ++pos_;
            if (pos_ < b_.size() && b_[pos_] == '\n')
                ++pos_;
            restStart_ = pos_;
        } else if (b_[pos_] == '\n') {
            ++pos_;
            restStart_ = pos_;
        }
    }

    const QByteArray& b_;
    qsizetype pos_ = 0;
    qsizetype restStart_ = 0;
};

bool flag(int v) { return v >= 0 && v <= 2; }

}  // namespace

void PhasesFromSessionTable(const PhaseTable& table, SessionProfileData& data)
{
    for (int i = 0; i < PhaseTable::MaxPhases; ++i) {
        const PhaseTable::Row& row = table.rows[static_cast<std::size_t>(i)];
        auto& line = data.phases[static_cast<std::size_t>(i)];
        line.period = row.period.startsWith(QLatin1Char('C')) ? QStringLiteral("Continuous") : row.period;
        line.records = recordsField(row.records);
    }
}

void SetHeader(SessionProfileData& data, const QString& name, int phaseCount, bool delayed, const QDateTime& start)
{
    data.name = name;
    data.phaseCount = phaseCount;
    data.eventFlag = 0;
    data.delayedFlag = delayed ? 1 : 0;
    data.second = start.time().second();
    data.minute = start.time().minute();
    data.hour = start.time().hour();
    data.day = start.date().day();
    data.month = start.date().month();
    data.year = start.date().year();
}

QDateTime StartTime(const SessionProfileData& data)
{
    return QDateTime(QDate(data.year, data.month, data.day), QTime(data.hour, data.minute, data.second));
}

void PhasesFromBatchTable(const PhaseTable& table, SessionProfileData& data)
{
    for (int i = 0; i < PhaseTable::MaxPhases; ++i) {
        const PhaseTable::Row& row = table.rows[static_cast<std::size_t>(i)];
        auto& line = data.phases[static_cast<std::size_t>(i)];
        if (i >= table.phaseCount) {
            line = {QStringLiteral("00/00:01:00"), QStringLiteral("0")};
        } else if (row.period.startsWith(QLatin1Char('C'))) {
            line = {QStringLiteral("Continuous"), QString::number(2 * qint64(PhaseTable::ParsePeriod(row.duration)))};
        } else {
            line = {row.period, recordsField(row.records)};
        }
    }
}

QByteArray Compose(const SessionProfileData& d)
{
    QByteArray out;
    const QByteArray crlf("\r\n");
    out += field(d.name) + crlf;
    out += numberLine({d.phaseCount, d.eventFlag, d.delayedFlag}) + crlf;
    out += numberLine({d.second, d.minute, d.hour, d.day, d.month, d.year}) + crlf;
    for (const auto& p : d.phases)
        out += field(p.period) + ',' + field(p.records) + crlf;
    // More fields on the last phase line continue it; lines after it follow it.
    if (d.rest.startsWith(','))
        out.chop(crlf.size());
    out += d.rest;
    return out;
}

bool Write(const QString& path, const SessionProfileData& data, QString* error)
{
    QString reason;
    if (!platform::SaveWholeFile(path, Compose(data), reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

ReadResult Parse(const QByteArray& bytes, SessionProfileData& d)
{
    ReadResult r;
    d.rest.clear();
    FieldReader in(bytes);
    QString name;
    if (!in.text(name) || name.size() > 20)
        return r;
    d.name = name;
    r.stage = Stage::Name;

    int count = 0, events = 0, delayed = 0;
    if (!in.number(count) || count < 1 || count > 10 || !in.number(events) || !flag(events) || !in.number(delayed) || !flag(delayed))
        return r;
    d.phaseCount = count;
    d.eventFlag = events;
    d.delayedFlag = delayed;
    r.stage = Stage::Flags;

    int s = 0, mi = 0, h = 0, day = 0, mo = 0, y = 0;
    if (!in.number(s) || !in.number(mi) || !in.number(h) || !in.number(day) || !in.number(mo) || !in.number(y))
        return r;
    if (!QDate(y, mo, day).isValid() || !QTime(h, mi, s).isValid() || y < 100 || y > 9999)
        return r;
    d.second = s;
    d.minute = mi;
    d.hour = h;
    d.day = day;
    d.month = mo;
    d.year = y;
    r.stage = Stage::StartTime;

    for (int i = 0; i < 10; ++i) {
        QString period, records;
        if (!in.text(period) || !in.text(records))
            return r;
        d.phases[static_cast<std::size_t>(i)] = {period, records};
        r.phasesRead = i + 1;
    }
    d.rest = in.rest();
    r.stage = Stage::Phases;
    r.ok = true;
    return r;
}

ReadResult Read(const QString& path, SessionProfileData& data)
{
    QByteArray bytes;
    if (!platform::ReadWholeFile(path, MaxFileBytes, bytes))
        return {};
    return Parse(bytes, data);
}

}  // namespace SessionProfileFile
