#include "datafiles/ExportTable.h"

#include "Version.h"
#include "datafiles/RecordGrid.h"
#include "link/DateTime.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "platform/FileWrite.h"
#include "sensor/CSensor.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"
#include "sensor/Solutions.h"

#include <QLocale>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace datafiles {

namespace {

// Builds the lines of the head the way they read: literal texts whose commas start new cells,
// and values that join the cell being written.
class Lines {
public:
    explicit Lines(std::vector<CellRow>& rows) : rows_(rows) {}

    // The line number the next completed line will have.
    int row() const { return static_cast<int>(rows_.size()) + 1; }

    Lines& lit(const char* text)
    {
        for (const char* p = text; *p; ++p) {
            if (*p == ',') {
                comma();
                continue;
            }
            current().text += QLatin1Char(*p);
            if (current().kind == Cell::Kind::Empty)
                current().kind = Cell::Kind::Text;
        }
        return *this;
    }
    // A value joining the current cell: it becomes the cell when the cell holds nothing but
    // blanks (which it keeps in front), otherwise its text is appended.
    Lines& val(const Cell& cell)
    {
        Cell& c = current();
        if (c.text.trimmed().isEmpty()) {
            const QString lead = c.text;
            c = cell;
            c.text = lead + cell.text;
            if (c.kind == Cell::Kind::Empty && !c.text.isEmpty())
                c.kind = Cell::Kind::Text;
        } else {
            c.text += cell.text;
            c.kind = Cell::Kind::Text;
            c.external = c.external || cell.external;
            c.quoted = c.quoted || cell.quoted;
        }
        return *this;
    }
    Lines& ext(const QString& text) { return val(Cell::makeText(text, true)); }
    Lines& txt(const QString& text) { return val(Cell::makeText(text)); }
    Lines& quoted(const QString& text, bool external = false)
    {
        Cell c = Cell::makeText(text, external);
        c.kind = Cell::Kind::Text;
        c.quoted = true;
        return val(c);
    }
    // Starts a new cell (a "," of the line).
    Lines& comma()
    {
        current();  // a line that starts with "," has an empty first cell
        cells_.emplace_back();
        return *this;
    }
    void end()
    {
        if (cells_.size() == 1 && cells_.front().kind == Cell::Kind::Empty && cells_.front().text.isEmpty())
            cells_.clear();
        rows_.push_back(std::move(cells_));
        cells_.clear();
    }
    void line(const char* text)
    {
        lit(text);
        end();
    }
    void empty() { end(); }

private:
    Cell& current()
    {
        if (cells_.empty())
            cells_.emplace_back();
        return cells_.back();
    }
    std::vector<CellRow>& rows_;
    CellRow cells_;
};

Cell plainCell(double value)
{
    return std::isfinite(value) ? Cell::makeNumber(value, -1, PlainNumberText(value)) : NotANumberCell(value);
}

// A whole number as its own item: a blank (or "-") in front and one blank after.
Cell numberItem(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    return Cell::makeNumber(double(value), 0, (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits +
                                                  QLatin1Char(' '));
}

// The system's short date and, unless it is midnight, the time of day.
Cell dateItem(double value)
{
    const QDateTime when = DateTime::ToQDateTime(value);
    if (!when.isValid())
        return Cell::makeText(QString());
    const QLocale locale;
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0)) {
        // The long time format without its time zone.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(when.time(), format.trimmed());
    }
    return Cell::makeDate(value, text);
}

Cell dateShort(double value) { return Cell::makeText(Utils::FormatDateTimeShort(value)); }
Cell dateLong(double value) { return Cell::makeText(Utils::FormatDateTime(value)); }

float unitsSlope(int code) { return code >= 0 && code < gsngUnitsSlope.size() ? gsngUnitsSlope.at(code) : 1.0f; }
float unitsOffset(int code) { return code >= 0 && code < gsngUnitsOffset.size() ? gsngUnitsOffset.at(code) : 0.0f; }
QString unitsName(int code) { return code >= 0 && code < gsUnitsName.size() ? gsUnitsName.at(code) : QString(); }
int unitsDecimals(int code) { return code >= 0 && code < giUnitsDecPlaces.size() ? giUnitsDecPlaces.at(code) : 0; }

QString sessionName20(const CSensor& s)
{
    QString name = QString::fromLatin1(s.SessionHeaderString().left(20));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// The fill solution of a pH sensor's reference (advanced item 4 of its second channel): "Custom"
// for 0, else the name in the solutions table's "PH" group.
bool fillSolutionOf(const CSensor& s, QString& fillSolution, QString& error)
{
    const double item = s.AdvancedCal(1, 4);
    if (item == 0) {
        fillSolution = QStringLiteral("Custom");
    } else {
        const int k = static_cast<int>(std::trunc(item));
        const QStringList* group = gcSolutions.group(QStringLiteral("PH"));
        const QStringList fields =
            group && k >= 1 && k <= group->size() ? group->at(k - 1).split(QLatin1Char(',')) : QStringList();
        if (fields.size() < 2) {
            error = QStringLiteral("The pH fill solution %1 of this file is not in the solutions table "
                                   "(\"solutions.inf\").")
                        .arg(k);
            return false;
        }
        fillSolution = fields.at(1).trimmed();
    }
    return true;
}

// Writes the head's blocks, one step per block, into the table's lines and row headings.
class HeadWriter {
public:
    HeadWriter(const ExportSource& src, int channels, qint32 recordCount, std::vector<CellRow>& head,
               std::vector<std::pair<int, int>>& headings)
        : s(*src.sensor),
          grid(*src.grid),
          n(channels),
          code(s.SensorCode()),
          tn0(TN(0) == QLatin1String("Thermistor2") ? QStringLiteral("Temperature") : TN(0)),
          aic(s.AdvancedCalItemCount()),
          records(recordCount),
          L(head),
          headings_(headings)
    {
    }

    // The rows the table keeps (0 where the head has none).
    int sensorSnRow = 0;
    int sensorInfoRow = 0;
    int baroSnRow = 0;

    int row() const { return L.row(); }
    void empty() { L.empty(); }

    // The head of a file of the old interface: its calibrations and the sensor.
    void OldInterfaceHead()
    {
        heading(L.row(), 10);
        L.line("Advanced Calibration Data,,Cal Date,m2,m1,m0,b3,b2,b1,b0");
        for (int i = 0; i < n; ++i) {
            L.comma().txt(QStringLiteral("Block") + PlainNumberText(i)).comma().val(dateShort(s.AdvancedCal(i, 0)));
            for (int j = 1; j <= 7; ++j)
                L.comma().val(plainCell(s.AdvancedCal(i, j)));
            L.end();
        }
        L.empty();
        L.empty();
        heading(L.row(), 5);
        L.line("Field Calibration Data,,m,b, Cal Date");
        for (int i = 0; i < n; ++i) {
            const int c = s.ChannelCode(i);
            const double m = s.FieldCal(i, 1);
            const double b = s.FieldCal(i, 2);
            L.comma().txt(Utils::ParamName(c)).comma().val(plainCell(m)).comma();
            L.val(plainCell(double(unitsSlope(c)) * b + (1 - m) * double(unitsOffset(c))));
            L.comma().val(dateShort(s.FieldCal(i, 0))).end();
        }
        sensorSnRow = L.row();
        L.lit("SensorSN,").val(WholeCell(s.SerialNo())).end();
        L.lit("Sensor Type,").txt(s.SensorTypeText()).end();
        L.lit("Sensor Name,").ext(s.Description()).end();
        L.lit("Session Name,").ext(sessionName20(s)).end();
        L.lit("# Records, ").val(WholeCell(records)).end();
    }

    // ---- Advanced calibration ----
    bool AdvancedCalibration(QString& error)
    {
        L.line("Advanced Calibration Data");
        switch (code) {
        case SensorModel::MVQE:
            heading(L.row() - 1, 5);
            heading(L.row(), 5);
            L.comma().ext(TN(0)).lit(",Cal Date,m,b").end();
            break;
        case SensorModel::KP44:
            heading(L.row() - 1, 11);
            heading(L.row(), 11);
            L.comma().ext(TN(0)).lit(",N/A").end();
            break;
        case SensorModel::KXR:
            heading(L.row() - 1, 12);
            heading(L.row(), 12);
            L.line(",Temperature,Cal Date,m,b,Thermistor,KOhm,A,B,C,min,max");
            break;
        default:
            heading(L.row() - 1, 12);
            heading(L.row(), aic + 2);
            L.comma().ext(tn0).lit(",Cal Date,m,b,Thermistor,KOhm,A,B,C,min,max").end();
            break;
        }
        QString fillSolution;
        if (code == SensorModel::Pelagix) {
            if (!fillSolutionOf(s, fillSolution, error))
                return false;
            heading(L.row(), aic + 2);
            L.line(",pH/ISE/Redox,Cal Date,m,b,Type,Fill.Sol.,P/P/Offset,H");
        } else if (code == SensorModel::KC40 || code == SensorModel::KC44) {
            heading(L.row(), aic + 2);
            L.comma().ext(TN(1)).lit(",Cal Date,,CELL1,Conductivity,Conductance").end();
            if (code == SensorModel::KC44) {
                heading(L.row(), aic + 2);
                L.comma().ext(TN(2)).lit(",Cal Date,m2,m1,m0,b2,b1,b0").end();
            }
        } else if (code == SensorModel::KP44) {
            heading(L.row(), 11);
            L.comma().ext(TN(1)).lit(",Cal Date,m2,m1,m0,b2,b1,b0,Linear(a),Linear(b)").end();
        }
        for (int i = 0; i < n; ++i)
            AdvancedRow(i, fillSolution);
        L.empty();
        return true;
    }

    // ---- Field calibration ----
    void FieldCalibration()
    {
        const int fieldTitle = L.row();
        L.line("Field Calibration Data");
        L.comma().ext(tn0).lit(",Cal Date,m,b").end();
        int width = 0;
        switch (code) {
        case SensorModel::Pelagix:
            L.line(",pH/ISE, Cal Date,M,I,Ref1,Ref2,Cal Temp,Cal Temp2");
            L.line(",Redox, Cal Date,,Offset");
            L.line(",ISE_Nitrate, Cal Date,d0,d1,d2,Ref1,Ref2,Ref3,Cal Temp");
            width = 10;
            break;
        case SensorModel::MVQ:
        case SensorModel::MVQE:
            width = 5;
            break;
        case SensorModel::KXR:
        case SensorModel::ZKXR:
            L.line(",mV, Cal Date,m,b,Range(mV),User Units,Scale,Offset,Dec Places,Min,Max");
            L.line(",Voltage, Cal Date,m,b,Range(V),User Units,Scale,Offset,Dec Places,Min,Max");
            L.line(",4-20 mA, Cal Date,m,b,,User Units,Scale,Offset,Dec Places,Min,Max");
            width = 12;
            break;
        case SensorModel::KC40:
        case SensorModel::KC44:
            L.comma().ext(TN(1)).lit(",Cal Date,Ref. Temp.,Temp Coef,TDS FCTR,CELL2,m,b,Comment").end();
            if (code == SensorModel::KC44)
                L.comma().ext(TN(2)).lit(",Cal Date,m,b").end();
            width = 10;
            break;
        case SensorModel::KP44:
            L.comma().ext(TN(1)).lit(",Cal Date,m,b").end();
            width = 5;
            break;
        default:
            break;
        }
        if (width > 0) {
            for (int row = fieldTitle; row < L.row(); ++row)
                heading(row, width);
        }
        for (int i = 0; i < n; ++i)
            FieldRow(i);
        L.empty();
    }

    // ---- Sensor and session ----
    void SensorAndSession()
    {
        sensorInfoRow = L.row();
        heading(L.row(), 5);
        L.line("Sensor/Session information");
        sensorSnRow = L.row();
        L.lit("SensorSN,").val(numberItem(s.SerialNo())).lit(",,Modbus Addr.,");
        if (s.ModbusAddress() != 0)
            L.val(numberItem(s.ModbusAddress()));
        L.end();
        const qint32 fw = s.FirmwareVersion();
        L.lit("Sensor Type,").txt(s.SensorTypeText()).lit(",,Initialized w/fw Rev,");
        L.quoted(QString::number((fw >> 8) & 0xFF) + QStringLiteral(". ") + QString::number(fw & 0xFF)).end();
        L.lit("Sensor Name,").ext(s.Description()).lit(",,Uploaded,");
        L.quoted(QStringLiteral("Quorvex ") + s.SoftwareUploadVersion(), true).end();
        L.lit("Session Name,").ext(sessionName20(s)).lit(",,Exported,");
        L.quoted(QStringLiteral("Quorvex %1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision)).end();
        L.lit("# Records, ").val(numberItem(records)).end();
    }

    // ---- Barometric blocks ----
    void BarometricBlocks(const CSensor& b)
    {
        L.lit("Sensor File,").val(dateItem(b.BaroSensorFileDate())).comma().ext(Utils::FileNameOf(b.BaroSensorFile())).end();
        L.empty();
        L.lit("Barometric File,").val(dateItem(b.BaroBaroFileDate())).comma().ext(Utils::FileNameOf(b.BaroBaroFile())).end();
        heading(L.row(), 10);
        L.line("Barometric Factory Calibration Data,,m3,m2,m1,m0,b3,b2,b1,b0");
        for (int i = 0; i <= 1; ++i) {
            L.comma().txt(QStringLiteral("Block") + PlainNumberText(i));
            for (int j = 0; j <= 7; ++j)
                L.comma().val(plainCell(b.AdvancedCal(i, j)));
            L.end();
        }
        L.empty();
        heading(L.row(), 5);
        L.line("Barometric Field Calibration Data,,m,b");
        for (int i = 0; i < n; ++i) {
            L.comma().txt(Utils::ParamName(b.ChannelCode(i))).comma().val(plainCell(b.FieldCal(i, 1)));
            L.comma().val(plainCell(b.FieldCal(i, 2))).end();
        }
        L.empty();
        baroSnRow = L.row();
        L.lit("SensorSN,").val(WholeCell(b.SerialNo())).end();
        L.lit("Sensor Type,").txt(b.SensorTypeText()).end();
        L.lit("Sensor Name,").ext(b.Description()).end();
        L.lit("Session Name,").ext(sessionName20(b)).end();
        L.line("# Records, n/a");
        L.empty();
    }

    // ---- Statistics block: a copy of the grid's fixed rows ----
    void Statistics(int nn, bool compensated, bool showRaw)
    {
        const int k = compensated && showRaw ? nn + 1 : nn;
        const int lastRow = s.NewInterface() ? 8 : 6;
        heading(L.row(), nn + 2);
        for (int r = 0; r <= lastRow; ++r) {
            if (r == 0)
                L.lit("Statistical Data");
            L.val(grid.fixedCell(r, 0));
            for (int c = 1; c <= k + 1; ++c)
                L.comma().val(grid.fixedCell(r, c));
            L.comma().end();
        }
    }

    // ---- Record heading ----
    void RecordHeading(int nn, bool compensated)
    {
        heading(L.row(), nn + 2);
        if (compensated)
            heading(L.row(), nn + 4);
        L.lit("Rec #,Date/Time");
        for (int i = 0; i < nn; ++i)
            L.comma().val(gridHeading(i));
        if (compensated) {
            L.comma().ext(QStringLiteral("Sensor") + Utils::ParamName(ChannelTypes::Code(ChannelType::Pressure)) +
                          QLatin1Char('(') + unitsName(ChannelTypes::Code(ChannelType::Pressure)) + QLatin1Char(')'));
            L.lit(",Barometric Date/Time");
        }
        L.end();
    }

private:
    // The advanced calibration line of the I-th channel.
    void AdvancedRow(int i, const QString& fillSolution)
    {
        const int ch = s.ChannelMap(i);
        const auto A = [this, ch](int k) { return CalItemCell(s.AdvancedCal(ch, k), s.AdvancedCalDecPlaces(ch, k)); };
        const auto prefix = [&](const QString& name, bool external) {
            L.comma().val(Cell::makeText(name, external)).comma().val(dateLong(s.AdvancedCal(ch, 0)));
        };
        const ChannelType type = ChannelTypes::Of(s.ChannelCode(ch)).value_or(ChannelType::None);
        switch (type) {
        case ChannelType::Thermistor:
        case ChannelType::Thermistor2:
        case ChannelType::MicroVolt:
            if (type == ChannelType::Thermistor && code == SensorModel::KP44) {
                L.line(",Temperature,N/A");
                return;
            }
            if (type == ChannelType::Thermistor)
                prefix(TN(ch), true);
            else
                prefix(type == ChannelType::Thermistor2 ? QStringLiteral("Temperature") : QStringLiteral("mV"), false);
            L.comma().val(A(1)).comma().val(A(2)).comma().quoted(s.ChannelElementText(ch), true);
            for (const int k : {7, 4, 5, 6, 8, 9})
                L.comma().val(A(k));
            break;
        case ChannelType::Pressure2:
            prefix(TN(ch), true);
            for (int k = 1; k <= 6; ++k)
                L.comma().val(A(k));
            if (code == SensorModel::KP44)
                L.comma().val(A(7)).comma().val(A(8));
            break;
        case ChannelType::Conductivity:
            prefix(TN(ch), true);
            L.comma().comma().val(A(2)).comma().val(A(3)).comma().val(A(4));
            break;
        case ChannelType::PH:
        case ChannelType::ISE:
        case ChannelType::Redox:
        case ChannelType::Nitrate:
            prefix(TN(ch), true);
            L.comma().val(A(1)).comma().val(A(2)).comma().ext(TN(ch)).comma().ext(fillSolution);
            L.comma().val(A(7)).comma().val(A(8));
            break;
        case ChannelType::MilliVolt:
        case ChannelType::CurrentLoop:
        case ChannelType::OneWireTemperature:
            prefix(TN(ch), true);
            L.comma().val(A(1)).comma().val(A(2));
            break;
        case ChannelType::Pulse:
        case ChannelType::TippingBucket:
            L.comma().val(gridHeading(i));
            break;
        case ChannelType::None:  // and a code outside the table
        case ChannelType::Pressure:
        case ChannelType::DissolvedOxygen:
        case ChannelType::OxygenTemperature:
        case ChannelType::Digital:
            prefix(TN(ch), true);
            break;
        }
        L.end();
    }

    // The field calibration line of the I-th channel.
    void FieldRow(int i)
    {
        static const char* const voltRanges[] = {"±5.0", "±2.5", "±1.25", "±0.600", "±0.300", "±0.150"};
        static const char* const microRanges[] = {"±150", "±75", "±37.5", "±18.75", "±9.375", "±4.6875"};
        const int ch = s.ChannelMap(i);
        const auto F = [this, ch](int k) { return CalItemCell(s.FieldCal(ch, k), s.FieldCalDecPlaces(ch, k)); };
        const auto prefix = [&] { L.comma().val(gridHeading(i)).comma().val(dateShort(s.FieldCal(ch, 0))); };
        const ChannelType type = ChannelTypes::Of(s.ChannelCode(ch)).value_or(ChannelType::None);
        switch (type) {
        case ChannelType::Thermistor:
        case ChannelType::Pressure2:
        case ChannelType::OneWireTemperature:
        case ChannelType::Thermistor2: {
            prefix();
            const double m = s.FieldCal(ch, 1);
            const double b = s.FieldCal(ch, 2);
            L.comma().val(F(1)).comma().val(CalItemCell(b * s.ChannelUnitsSlope(ch) + (1 - m) * s.ChannelUnitsOffset(ch),
                                                        s.FieldCalDecPlaces(ch, 2)));
            break;
        }
        case ChannelType::Conductivity:
            prefix();
            L.comma().val(F(1)).comma();
            if (s.FieldCal(ch, 2) != 0)
                L.txt(QStringLiteral("nLNn"));
            else
                L.val(F(3));
            for (int k = 4; k <= 7; ++k)
                L.comma().val(F(k));
            L.comma().quoted(s.ChannelComment(ch), true);
            break;
        case ChannelType::PH:
        case ChannelType::ISE:
            prefix();
            for (int k = 1; k <= 6; ++k)
                L.comma().val(F(k));
            break;
        case ChannelType::Nitrate:
            prefix();
            for (int k = 1; k <= 7; ++k)
                L.comma().val(F(k));
            break;
        case ChannelType::Redox:
            prefix();
            L.comma().comma().val(F(2));
            break;
        case ChannelType::MilliVolt:
        case ChannelType::MicroVolt: {
            prefix();
            const qint64 r = std::llround(s.FieldCal(ch, 3)) + 1;
            const auto& ranges = type == ChannelType::MilliVolt ? voltRanges : microRanges;
            const QString range = r >= 1 && r <= 6 ? QString::fromUtf8(ranges[r - 1]) : QString();
            L.comma().val(F(1)).comma().val(F(2)).comma().quoted(range).comma().quoted(s.ChannelUserUnits(ch), true);
            for (int k = 5; k <= 9; ++k)
                L.comma().val(F(k));
            break;
        }
        case ChannelType::CurrentLoop:
        case ChannelType::Digital:
            prefix();
            L.comma().val(F(1)).comma().val(F(2)).comma().comma().quoted(s.ChannelUserUnits(ch), true);
            for (int k = 5; k <= 9; ++k)
                L.comma().val(F(k));
            break;
        case ChannelType::DissolvedOxygen:
        case ChannelType::OxygenTemperature:
            prefix();
            L.comma().val(F(1)).comma().val(F(2));
            break;
        case ChannelType::Pulse:
        case ChannelType::TippingBucket:
            L.comma().val(gridHeading(i));
            break;
        case ChannelType::None:  // and a code outside the table
        case ChannelType::Pressure:
            prefix();
            break;
        }
        L.end();
    }

    void heading(int row, int width) { headings_.emplace_back(row, width); }
    QString TN(int c) const { return s.ChannelTypeName(c); }
    Cell gridHeading(int i) const { return grid.fixedCell(0, i + 2); }

    const CSensor& s;
    const RecordGrid& grid;
    const int n;
    const int code;
    const QString tn0;
    const int aic;
    const qint32 records;
    Lines L;
    std::vector<std::pair<int, int>>& headings_;
};

}  // namespace

QString PlainNumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return value < 0 || text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

bool ExportTable::Build(const ExportSource& src, QString& error)
{
    const CSensor& s = *src.sensor;
    sensor_ = src.sensor;
    compensated_ = src.compensated;
    showRaw_ = src.showRaw;
    records_ = src.recordCount;
    channels_ = s.ChannelsUsedCount();
    secondsFormat_ = SecondsFormat(s);
    head_.clear();
    headings_.clear();
    sensorSnRow_ = sensorInfoRow_ = baroSnRow_ = 0;

    HeadWriter head(src, channels_, records_, head_, headings_);
    head.empty();  // line 1
    if (!s.NewInterface()) {
        head.OldInterfaceHead();
    } else {
        if (!head.AdvancedCalibration(error))
            return false;
        head.FieldCalibration();
        head.SensorAndSession();
    }
    if (compensated_ && src.baro)
        head.BarometricBlocks(*src.baro);
    valueColumns_ = showRaw_ && !compensated_ ? 2 * channels_ : channels_;
    head.Statistics(valueColumns_, compensated_, showRaw_);
    head.RecordHeading(valueColumns_, compensated_);
    sensorSnRow_ = head.sensorSnRow;
    sensorInfoRow_ = head.sensorInfoRow;
    baroSnRow_ = head.baroSnRow;
    firstRecordRow_ = head.row();
    return true;
}

void ExportTable::RecordLine(qint32 rec, CellRow& cells) const
{
    const CSensor& s = *sensor_;
    const int n = channels_;
    cells.clear();
    cells.push_back(WholeCell(rec));
    const double time = s.TimeStamp(rec);
    cells.push_back(Cell::makeDate(time, Utils::FormatDateTimeFraction(time, secondsFormat_), secondsFormat_));
    for (int j = 0; j < n; ++j)
        cells.push_back(FixedCell(s.Data(rec, j), s.ChannelUnitsDecPlaces(s.ChannelMap(j))));
    if (showRaw_ && !compensated_) {
        // The raw counts, whole as the grid shows them.
        for (int j = n; j < 2 * n; ++j)
            cells.push_back(FixedCell(s.Data(rec, j), 0));
    }
    if (compensated_) {
        cells.push_back(FixedCell(s.Data(rec, n), unitsDecimals(s.ChannelCode(0))));
        const double baro = s.Timestamp2(rec);
        const QString format = QStringLiteral("00.###");
        cells.push_back(Cell::makeDate(baro, Utils::FormatDateTimeFraction(baro, format), format));
    }
}

// ---- CSV -------------------------------------------------------------------------------------------

QString CsvLine(const CellRow& cells)
{
    QString line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const Cell& c = cells[i];
        QString text = c.text;
        if (c.external && !text.isEmpty()) {
            const QChar first = text.at(0);
            if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
                first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
                text.prepend(QLatin1Char('\''));
        }
        const bool needs = c.quoted || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                           text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
        if (needs) {
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            line += text;
        }
    }
    return line;
}

namespace {

// The record lines written straight into bytes, the same text as CsvLine(RecordLine) gives:
// record lines hold only numbers and time stamps, none of which needs quoting while the decimal
// point is ".", so they skip the cells. Times of one minute share their "D-MMM-YY HH:NN:" text.
class FastRecordLines {
public:
    FastRecordLines(const CSensor& s, bool showRaw, bool compensated, const QString& secondsFormat)
        : s_(s), n_(s.ChannelsUsedCount()), showRaw_(showRaw), compensated_(compensated)
    {
        main_.format = secondsFormat;
        main_.decimals = decimalsOf(secondsFormat);
        baro_.format = QStringLiteral("00.###");
        baro_.decimals = 3;
        for (int j = 0; j < n_; ++j)
            columns_.push_back(DisplayNumber::Rounder(DisplayNumber::EffectiveDecimals(s.ChannelUnitsDecPlaces(s.ChannelMap(j)))));
        if (showRaw_ && !compensated_)
            for (int j = 0; j < n_; ++j)
                columns_.push_back(DisplayNumber::Rounder(0));
        sensorColumn_ = DisplayNumber::Rounder(DisplayNumber::EffectiveDecimals(unitsDecimals(s.ChannelCode(0))));
    }

    void append(qint32 rec, QByteArray& out)
    {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, rec);
        out.append(buf, r.ptr - buf);
        out += ',';
        date(s_.TimeStamp(rec), main_, out);
        const int values = static_cast<int>(columns_.size());
        for (int j = 0; j < values; ++j) {
            out += ',';
            number(s_.Data(rec, j), columns_[std::size_t(j)], out);
        }
        if (compensated_) {
            out += ',';
            number(s_.Data(rec, n_), sensorColumn_, out);
            out += ',';
            date(s_.Timestamp2(rec), baro_, out);
        }
    }

private:
    struct TimeFormat {
        QString format;
        int decimals = 0;
        qint64 minute = std::numeric_limits<qint64>::min();
        QByteArray prefix;
    };

    static int decimalsOf(const QString& format)
    {
        const int point = format.indexOf(QLatin1Char('.'));
        return point < 0 ? 0 : static_cast<int>(format.size()) - point - 1;
    }

    static void number(double value, const DisplayNumber::Rounder& round, QByteArray& out)
    {
        if (!std::isfinite(value)) {
            out += FixedCell(value, round.decimals()).text.toUtf8();
            return;
        }
        const double rounded = round(value);
        const int decimals = round.decimals();
        // The rounded value is the double nearest a whole number of units of its last decimal,
        // so those units are exact and their digits are the text (faster than a fixed-point
        // conversion of the double, with the same digits).
        if (decimals <= kMaxUnitDecimals) {
            const double units = rounded * kPowersOfTen[decimals];
            if (std::fabs(units) < 1e15) {
                appendUnits(std::llround(units), decimals, out);
                return;
            }
        }
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
        out.append(buf, r.ptr - buf);
    }

    static constexpr int kMaxUnitDecimals = 9;
    static constexpr double kPowersOfTen[kMaxUnitDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

    // Units of 10^-Decimals as text: the sign, the whole digits, the point and Decimals digits.
    static void appendUnits(long long units, int decimals, QByteArray& out)
    {
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char buf[40];
        char* const end = buf + sizeof buf;
        char* p = end;
        const bool negative = units < 0;
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
        for (int k = 0; k < decimals; ++k) {
            *--p = char('0' + u % 10);
            u /= 10;
        }
        if (decimals > 0)
            *--p = '.';
        while (u >= 100) {
            const auto pair = static_cast<std::size_t>(u % 100) * 2;
            u /= 100;
            *--p = kPairs[pair + 1];
            *--p = kPairs[pair];
        }
        if (u >= 10) {
            *--p = kPairs[u * 2 + 1];
            *--p = kPairs[u * 2];
        } else {
            *--p = char('0' + u);
        }
        if (negative)
            *--p = '-';
        out.append(p, end - p);
    }

    static void date(double value, TimeFormat& f, QByteArray& out)
    {
        constexpr double kFirstDate2000 = 36526;
        if (!(value >= kFirstDate2000) || !std::isfinite(value) || value >= DateTime::EndValue) {
            out += Utils::FormatDateTimeFraction(value, f.format).toUtf8();
            return;
        }
        qint64 unitsPerSecond = 1;
        for (int k = 0; k < f.decimals; ++k)
            unitsPerSecond *= 10;
        const qint64 unitsPerMinute = 60 * unitsPerSecond;
        const qint64 unitsPerDay = 1440 * unitsPerMinute;
        double whole = std::floor(value);
        qint64 units = std::llround((value - whole) * static_cast<double>(unitsPerDay));
        if (units >= unitsPerDay) {
            units -= unitsPerDay;
            whole += 1;
        }
        const qint64 minute = static_cast<qint64>(whole) * 1440 + units / unitsPerMinute;
        if (minute != f.minute) {
            const QString text = Utils::FormatDateTimeFraction(value, f.format);
            f.prefix = text.left(text.lastIndexOf(QLatin1Char(':')) + 1).toUtf8();
            f.minute = minute;
        }
        out += f.prefix;
        const qint64 secondUnits = units % unitsPerMinute;
        const qint64 seconds = secondUnits / unitsPerSecond;
        out += char('0' + seconds / 10);
        out += char('0' + seconds % 10);
        if (f.decimals > 0) {
            char digits[8];
            qint64 rest = secondUnits % unitsPerSecond;
            for (int k = f.decimals - 1; k >= 0; --k) {
                digits[k] = char('0' + rest % 10);
                rest /= 10;
            }
            int used = f.decimals;
            while (used > 0 && digits[used - 1] == '0')
                --used;
            if (used > 0) {
                out += '.';
                out.append(digits, used);
            }
        }
    }

    const CSensor& s_;
    int n_;
    bool showRaw_;
    bool compensated_;
    TimeFormat main_, baro_;
    std::vector<DisplayNumber::Rounder> columns_;
    DisplayNumber::Rounder sensorColumn_{0};
};

}  // namespace

bool WriteCsv(const ExportTable& table, const QString& path, QString& error, const ExportProgress& progress)
{
    QSaveFile file(path);
    if (!platform::OpenSaveFile(file, error))
        return false;
    QByteArray buffer;
    constexpr qsizetype kFlushAt = 1 << 20;
    buffer.reserve(kFlushAt + 4096);
    bool ok = true;
    auto flush = [&] {
        if (ok && !buffer.isEmpty())
            ok = platform::WriteAll(file, buffer, error);
        buffer.clear();
    };
    buffer += "\xEF\xBB\xBF";
    for (const CellRow& row : table.head()) {
        buffer += CsvLine(row).toUtf8();
        buffer += "\r\n";
    }
    CellRow cells;
    std::optional<FastRecordLines> fast;
    if (QLocale().decimalPoint() == QLatin1String("."))
        fast.emplace(table.sensor(), table.showRaw(), table.compensated(), table.secondsFormat());
    bool stopped = false;
    for (qint32 rec = 1; rec <= table.recordCount() && ok; ++rec) {
        if (fast) {
            fast->append(rec, buffer);
        } else {
            table.RecordLine(rec, cells);
            buffer += CsvLine(cells).toUtf8();
        }
        buffer += "\r\n";
        if (buffer.size() >= kFlushAt)
            flush();
        if (progress && rec % 10000 == 0 && !progress(rec)) {
            stopped = true;
            break;
        }
    }
    if (!stopped)
        flush();
    if (stopped || !ok) {
        if (stopped)
            error.clear();
        file.cancelWriting();
        return false;
    }
    return platform::CommitFile(file, error);
}

}  // namespace datafiles
