#include "datafiles/ExportTable.h"

#include "Version.h"
#include "datafiles/RecordGrid.h"
#include "link/DateTime.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "platform/FileWrite.h"
#include "sensor/SensorData.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"
#include "sensor/Solutions.h"

#include <QLocale>
#include <QSaveFile>

#include <fcntl.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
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

QString sessionName20(const SensorData& s)
{
    QString name = QString::fromLatin1(s.SessionHeaderString().left(20));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// The fill solution of a pH sensor's reference (advanced item 4 of its second channel): "Custom"
// for 0, else the name in the solutions table's "PH" group.
bool fillSolutionOf(const SensorData& s, QString& fillSolution, QString& error)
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
        switch (Models::Of(code).value_or(Model::None)) {
        case Model::MVQE:
            heading(L.row() - 1, 5);
            heading(L.row(), 5);
            L.comma().ext(TN(0)).lit(",Cal Date,m,b").end();
            break;
        case Model::KP44:
            heading(L.row() - 1, 11);
            heading(L.row(), 11);
            L.comma().ext(TN(0)).lit(",N/A").end();
            break;
        case Model::KXR:
            heading(L.row() - 1, 12);
            heading(L.row(), 12);
            L.line(",Temperature,Cal Date,m,b,Thermistor,KOhm,A,B,C,min,max");
            break;
        case Model::None:
        case Model::KP40:
        case Model::KORO:
        case Model::Pelagix:
        case Model::MVQ:
        case Model::KC40:
        case Model::ZKXR:
        case Model::Halcyne:
        case Model::Orvalle:
        case Model::KC44:
            heading(L.row() - 1, 12);
            heading(L.row(), aic + 2);
            L.comma().ext(tn0).lit(",Cal Date,m,b,Thermistor,KOhm,A,B,C,min,max").end();
            break;
        }
        QString fillSolution;
        if (Models::Is(code, Model::Pelagix)) {
            if (!fillSolutionOf(s, fillSolution, error))
                return false;
            heading(L.row(), aic + 2);
            L.line(",pH/ISE/Redox,Cal Date,m,b,Type,Fill.Sol.,P/P/Offset,H");
        } else if (Models::IsConductivity(code)) {
            heading(L.row(), aic + 2);
            L.comma().ext(TN(1)).lit(",Cal Date,,CELL1,Conductivity,Conductance").end();
            if (Models::Is(code, Model::KC44)) {
                heading(L.row(), aic + 2);
                L.comma().ext(TN(2)).lit(",Cal Date,m2,m1,m0,b2,b1,b0").end();
            }
        } else if (Models::Is(code, Model::KP44)) {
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
        switch (Models::Of(code).value_or(Model::None)) {
        case Model::Pelagix:
            L.line(",pH/ISE, Cal Date,M,I,Ref1,Ref2,Cal Temp,Cal Temp2");
            L.line(",Redox, Cal Date,,Offset");
            L.line(",ISE_Nitrate, Cal Date,d0,d1,d2,Ref1,Ref2,Ref3,Cal Temp");
            width = 10;
            break;
        case Model::MVQ:
        case Model::MVQE:
            width = 5;
            break;
        case Model::KXR:
        case Model::ZKXR:
            L.line(",mV, Cal Date,m,b,Range(mV),User Units,Scale,Offset,Dec Places,Min,Max");
            L.line(",Voltage, Cal Date,m,b,Range(V),User Units,Scale,Offset,Dec Places,Min,Max");
            L.line(",4-20 mA, Cal Date,m,b,,User Units,Scale,Offset,Dec Places,Min,Max");
            width = 12;
            break;
        case Model::KC40:
        case Model::KC44:
            L.comma().ext(TN(1)).lit(",Cal Date,Ref. Temp.,Temp Coef,TDS FCTR,CELL2,m,b,Comment").end();
            if (Models::Is(code, Model::KC44))
                L.comma().ext(TN(2)).lit(",Cal Date,m,b").end();
            width = 10;
            break;
        case Model::KP44:
            L.comma().ext(TN(1)).lit(",Cal Date,m,b").end();
            width = 5;
            break;
        case Model::None:
        case Model::KP40:
        case Model::KORO:
        case Model::Halcyne:
        case Model::Orvalle:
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
    void BarometricBlocks(const SensorData& b)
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
            if (type == ChannelType::Thermistor && Models::Is(code, Model::KP44)) {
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
            if (Models::Is(code, Model::KP44))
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

    const SensorData& s;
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
    const SensorData& s = *src.sensor;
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
    const SensorData& s = *sensor_;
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

// The output of the CSV writer: bytes gathered in a buffer of about a megabyte and written to the
// file whenever it fills. A writer asks for room for a cell before it writes the cell's bytes at
// the cursor; a line may span two writes.
class CsvSink {
public:
    CsvSink(QSaveFile& file, QString& error) : file_(file), error_(error), buffer_(kFlushAt + kSlack) {}

    // A cursor with room for at least Bytes bytes.
    char* room(std::size_t bytes)
    {
        if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - p_) < bytes) {
            flush();
            if (buffer_.size() < bytes) {
                buffer_.resize(bytes);
                p_ = buffer_.data();
            }
        }
        return p_;
    }
    // What was written up to Cursor (from room()).
    void advance(char* cursor)
    {
        p_ = cursor;
        if (p_ - buffer_.data() >= kFlushAt)
            flush();
    }
    void write(const char* bytes, std::size_t size)
    {
        char* p = room(size);
        std::memcpy(p, bytes, size);
        advance(p + size);
    }
    void write(const QByteArray& bytes) { write(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    void flush()
    {
        const qsizetype size = p_ - buffer_.data();
        if (ok_ && size > 0) {
            ok_ = platform::WriteAll(file_, QByteArray::fromRawData(buffer_.data(), size), error_);
            written_ += size;
            startWriteBack();
        }
        p_ = buffer_.data();
    }
    bool ok() const { return ok_; }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    static constexpr std::size_t kSlack = 1 << 16;
    static constexpr qint64 kWriteBackEvery = qint64(4) << 20;

    // Has the system put what was written on the disk while the rest is formatted, so that the
    // commit, which waits until all of it is there, finds little left to do: each part is sent
    // off without waiting for it, and the part before it, sent off a while ago, waited for (it
    // is usually there already), so that no more than two parts are ever on their way.
    void startWriteBack()
    {
#ifdef __linux__
        if (written_ - writeBackFrom_ < kWriteBackEvery || !file_.flush())
            return;
        const int fd = file_.handle();
        if (fd >= 0) {
            ::sync_file_range(fd, writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
            if (writeBackFrom_ > sentFrom_)
                ::sync_file_range(fd, sentFrom_, writeBackFrom_ - sentFrom_,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        }
        sentFrom_ = writeBackFrom_;
        writeBackFrom_ = written_;
#endif
    }

    qint64 written_ = 0;
    qint64 writeBackFrom_ = 0;  // the start of the part not sent off yet
    qint64 sentFrom_ = 0;       // the start of the part sent off last

    QSaveFile& file_;
    QString& error_;
    std::vector<char> buffer_;
    char* p_ = buffer_.data();
    bool ok_ = true;
};

// A cell's text as CsvLine writes it (quoted, or guarded against a formula, where it must be).
QByteArray csvCell(const Cell& cell) { return CsvLine({cell}).toUtf8(); }

// The record lines written straight into bytes: the same bytes as CsvLine(RecordLine) gives, in
// every region, without making the cells. A value is rounded in binary and its digits written
// from the whole number of units of its last decimal; a time stamp takes its "D-MMM-YY HH:NN:"
// from the date formatter once a minute (the region's month name) and writes the seconds itself.
// A line is written at a cursor with room for all of it (kCellRoom a cell); the few texts that
// may be longer (a time the formatter writes in full) go through the sink.
class RecordLineWriter {
public:
    RecordLineWriter(const SensorData& s, bool showRaw, bool compensated, const QString& secondsFormat)
        : s_(s), n_(s.ChannelsUsedCount()), showRaw_(showRaw), compensated_(compensated),
          main_(secondsFormat, pointText()), baro_(QStringLiteral("00.###"), pointText())
    {
        for (int j = 0; j < n_; ++j)
            columns_.emplace_back(DisplayNumber::EffectiveDecimals(s.ChannelUnitsDecPlaces(s.ChannelMap(j))));
        if (showRaw_ && !compensated_)
            for (int j = 0; j < n_; ++j)
                columns_.emplace_back(0);
        sensorColumn_ = Column(DisplayNumber::EffectiveDecimals(unitsDecimals(s.ChannelCode(0))));
        lineRoom_ = (columns_.size() + 4) * kCellRoom;
    }

    // Record Rec's line with its line end.
    void append(qint32 rec, CsvSink& out)
    {
        char* p = out.room(lineRoom_);
        p = std::to_chars(p, p + 16, rec).ptr;
        p = main_.append(s_.TimeStamp(rec), p, out, lineRoom_);
        const double* row = s_.DataRow(rec);
        const std::size_t values = columns_.size();
        for (std::size_t j = 0; j < values; ++j)
            p = number(row ? row[j] : s_.Data(rec, static_cast<qint32>(j)), columns_[j], p);
        if (compensated_) {
            p = number(row ? row[n_] : s_.Data(rec, n_), sensorColumn_, p);
            p = baro_.append(s_.Timestamp2(rec), p, out, lineRoom_);
        }
        *p++ = '\r';
        *p++ = '\n';
        out.advance(p);
    }

private:
    // A value column: its rounding and, for up to 9 decimals, the scale of its units.
    struct Column {
        explicit Column(int shown = 0) : round(shown), decimals(round.decimals())
        {
            if (decimals <= kMaxUnitDecimals)
                scale = round.exactScale();
        }
        DisplayNumber::Rounder round;
        int decimals;
        double scale = 0;  // 0: no units (more than 9 decimals)
    };
    static constexpr int kMaxUnitDecimals = 9;
    // The largest |units| whose digits are written directly: far inside the range where the
    // rounded value times the scale gives the units back exactly.
    static constexpr long long kMaxUnits = 999999999999999;  // 10^15 - 1
    // The room a cell may take at the cursor: a value's longest text (a sign, 309 whole digits,
    // the point, 99 decimals) with its comma, or a time of up to kMaxTimeText bytes, quoted.
    static constexpr std::size_t kCellRoom = 512;
    static constexpr qsizetype kMaxTimeText = 200;

    static QByteArray pointText() { return QLocale().decimalPoint().toUtf8(); }

    // ",value" with the column's rounding and decimals at P; the end.
    static char* number(double value, const Column& c, char* p)
    {
        *p++ = ',';
        // (RoundUnits refuses a value that is not finite.)
        long long units = 0;
        if (c.scale != 0 && DisplayNumber::Rounder::RoundUnits(value, c.scale, units) && units <= kMaxUnits &&
            units >= -kMaxUnits)
            return writeUnits(units, c.decimals, p);
        return otherNumber(value, c, p);
    }

    // A value that is not finite, or too large for its units.
    [[gnu::noinline]] static char* otherNumber(double value, const Column& c, char* p)
    {
        if (!std::isfinite(value)) {
            // "nan", "inf" or "-inf" as its cell writes it.
            const QByteArray text = csvCell(FixedCell(value, c.decimals));
            std::memcpy(p, text.constData(), static_cast<std::size_t>(text.size()));
            return p + text.size();
        }
        // The rounded value is the double nearest a whole number of units of its last decimal,
        // so those units are exact and their digits are the text (the same digits as a
        // fixed-point conversion of the double).
        const double rounded = c.round(value);
        if (c.decimals <= kMaxUnitDecimals) {
            const double units = rounded * kPowersOfTen[c.decimals];
            if (std::fabs(units) < 1e15)
                return writeUnits(std::llround(units), c.decimals, p);
        }
        return std::to_chars(p, p + kCellRoom - 1, rounded, std::chars_format::fixed, c.decimals).ptr;
    }

    static constexpr double kPowersOfTen[kMaxUnitDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

    // The 8 digits of V (below 10^8) at D: its two halves of 4 digits split into pairs and the
    // pairs into digits side by side, each division by 100 or 10 a multiplication (exact for
    // the numbers below 10000 and 100 that they meet).
    static void eightDigits(quint32 v, char* d)
    {
        const quint32 high = v / 10000;
        const quint32 low = v % 10000;
        const __m128i halves = _mm_cvtsi32_si128(static_cast<int>(high | low << 16));
        const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
        const __m128i rest = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
        const __m128i pairs = _mm_unpacklo_epi16(hundreds, rest);
        const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
        const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
        const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_add_epi8(digits, _mm_set1_epi8('0')));
    }

    // Units of 10^-Decimals (|units| below 10^16, Decimals at most 9) as text at P: the sign, the
    // whole digits (at least one), the point and Decimals digits. Returns the end; P has room for
    // the text and 16 bytes more.
    static char* writeUnits(long long units, int decimals, char* p)
    {
        static constexpr unsigned long long kPowers[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL,
                                                         1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
                                                         10000000000ULL, 100000000000ULL, 1000000000000ULL,
                                                         10000000000000ULL, 100000000000000ULL,
                                                         1000000000000000ULL, 10000000000000000ULL};
        const bool negative = units < 0;
        const unsigned long long u =
            negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
        // The digits zero-padded to 8 (the usual values) or 16, then 16 bytes that fixed copies
        // may read past them.
        char d[32];
        int width = 8;
        if (u < 100000000ULL) {
            eightDigits(static_cast<quint32>(u), d);
            std::memset(d + 8, 0, 16);
        } else {
            width = 16;
            eightDigits(static_cast<quint32>(u / 100000000), d);
            eightDigits(static_cast<quint32>(u % 100000000), d + 8);
            std::memset(d + 16, 0, 16);
        }
        // The digits U has, and at least one before the point (a value below 1 at 8 or 9
        // decimals has more digits than the padding: those are zeros).
        // (log10 of the highest power of 2 in U, rounded down, then one more from 10^that up.)
        const int bits = 64 - __builtin_clzll(u | 1);
        int digits = (bits * 1233) >> 12;
        digits += u >= kPowers[digits] ? 1 : 0;
        digits = std::max(digits, decimals + 1);
        if (negative)
            *p++ = '-';
        const int whole = digits - decimals;
        if (digits > width) {
            // Zeros the padding does not hold: "0.000000005" from 5 at 9 decimals.
            std::memset(p, '0', static_cast<std::size_t>(digits - width));
            std::memcpy(p + (digits - width), d, static_cast<std::size_t>(width));
            char* const text = p;
            std::memmove(text + whole + 1, text + whole, static_cast<std::size_t>(decimals));
            text[whole] = '.';
            return text + digits + 1;
        }
        std::memcpy(p, d + width - digits, 16);
        p += whole;
        if (decimals > 0) {
            *p++ = '.';
            std::memcpy(p, d + width - decimals, 16);
            p += decimals;
        }
        return p;
    }

    // The time stamps of one column with their seconds format ("00", "00.#", "00.##", ...): the
    // text Utils::FormatDateTimeFraction gives, as a CSV cell. Records of one minute share the
    // minute's text up to its last ":"; the previous record's minute is kept with the units of
    // the day it starts at, so that a record of the same minute costs no division.
    class TimeColumn {
    public:
        TimeColumn(const QString& format, const QByteArray& point) : format_(format), point_(point)
        {
            // The format's shape, as the formatter reads it: "0"s before the point, then "0"s
            // (always written) and "#"s (left out when trailing zeros).
            const qsizetype dot = format.indexOf(QLatin1Char('.'));
            const QString whole = dot < 0 ? format : format.left(dot);
            integerDigits_ = static_cast<int>(whole.count(QLatin1Char('0')));
            if (dot >= 0) {
                bool optional = false;
                for (const QChar c : format.mid(dot + 1)) {
                    if (c != QLatin1Char('0') && c != QLatin1Char('#'))
                        continue;
                    ++decimals_;
                    if (c == QLatin1Char('#'))
                        optional = true;
                    else if (!optional)
                        ++required_;
                }
            }
            decimals_ = std::min(decimals_, 9);
            required_ = std::min(required_, decimals_);
            for (int k = 0; k < decimals_; ++k)
                unitsPerSecond_ *= 10;
            unitsPerMinute_ = 60 * unitsPerSecond_;
            unitsPerDay_ = 1440 * unitsPerMinute_;
            pointSpecial_ = needsQuotes(point_);
            quotedPoint_ = escaped(point_);
            usable_ = integerDigits_ == 2 && quotedPoint_.size() <= 16;
            if (usable_) {
                std::memcpy(point16_, point_.constData(), static_cast<std::size_t>(point_.size()));
                std::memcpy(quotedPoint16_, quotedPoint_.constData(), static_cast<std::size_t>(quotedPoint_.size()));
            }
        }

        // ",text" of the time Value at P, which has room for kCellRoom bytes; the end (with room
        // for Room bytes when the text went through the sink).
        char* append(double value, char* p, CsvSink& out, std::size_t room)
        {
            constexpr double kFirstDate2000 = 36526;
            if (!(value >= kFirstDate2000) || !std::isfinite(value) || value >= DateTime::EndValue || !usable_)
                return whole(Cell::makeDate(value, Utils::FormatDateTimeFraction(value, format_), format_), p, out, room);
            const double day = std::floor(value);
            // The units of the day, rounded to the nearest (llround of a value that is not
            // negative: its whole part, and one more from a fraction of a half up).
            const double x = (value - day) * static_cast<double>(unitsPerDay_);
            qint64 units = static_cast<qint64>(x);
            if (x - static_cast<double>(units) >= 0.5)
                ++units;
            double whole = day;
            if (units >= unitsPerDay_) {
                units -= unitsPerDay_;
                whole += 1;
            }
            if (whole != minuteDay_ || units < minuteStart_ || units >= minuteStart_ + unitsPerMinute_) {
                const QByteArray text = startMinute(whole, units, Utils::FormatDateTimeFraction(value, format_));
                if (minuteDay_ < 0)
                    return this->whole(Cell::makeDate(value, QString::fromUtf8(text), format_), p, out, room);
            }
            return writeSeconds(units - minuteStart_, p);
        }

    private:
        static bool needsQuotes(const QByteArray& text)
        {
            for (const char c : text)
                if (c == ',' || c == '"' || c == '\r' || c == '\n')
                    return true;
            return false;
        }
        // Text with its double quotes doubled (what goes between the quotes of a quoted cell).
        static QByteArray escaped(const QByteArray& text)
        {
            QByteArray e = text;
            e.replace('"', "\"\"");
            return e;
        }

        // A time the formatter writes in full ("unknown", "bad-date", or a minute this writer
        // does not take apart).
        static char* whole(const Cell& cell, char* p, CsvSink& out, std::size_t room)
        {
            const QByteArray text = csvCell(cell);
            *p++ = ',';
            if (text.size() <= kMaxTimeText) {
                std::memcpy(p, text.constData(), static_cast<std::size_t>(text.size()));
                return p + text.size();
            }
            out.advance(p);
            out.write(text);
            return out.room(room);
        }

        // The seconds' two digits at Buf, then their decimals with the trailing zeros the
        // format leaves out taken off (Digits of them).
        void secondsText(qint64 secondUnits, char* buf, int& digits) const
        {
            // The usual formats divide by a constant.
            qint64 seconds = 0;
            qint64 rest = 0;
            switch (decimals_) {
            case 0: seconds = secondUnits; break;
            case 1: seconds = secondUnits / 10, rest = secondUnits % 10; break;
            case 2: seconds = secondUnits / 100, rest = secondUnits % 100; break;
            case 3: seconds = secondUnits / 1000, rest = secondUnits % 1000; break;
            default: seconds = secondUnits / unitsPerSecond_, rest = secondUnits % unitsPerSecond_; break;
            }
            buf[0] = char('0' + seconds / 10);
            buf[1] = char('0' + seconds % 10);
            digits = 0;
            if (decimals_ > 0) {
                for (int k = decimals_ - 1; k >= 0; --k) {
                    buf[2 + k] = char('0' + rest % 10);
                    rest /= 10;
                }
                digits = decimals_;
                while (digits > required_ && buf[2 + digits - 1] == '0')
                    --digits;
            }
        }

        // The minute of a record (its day Whole, its units of the day Units) from the formatter's
        // Text of the record: kept when Text is the minute's text, up to 32 bytes, and the
        // seconds written here; otherwise no minute is kept (minuteDay_ < 0). Returns Text.
        QByteArray startMinute(double whole, qint64 units, const QString& formatted)
        {
            const QByteArray text = formatted.toUtf8();
            minuteDay_ = -1;
            const qint64 start = units - units % unitsPerMinute_;
            char buf[16];
            int digits = 0;
            secondsText(units - start, buf, digits);
            QByteArray seconds = ':' + QByteArray(buf, 2);
            if (digits > 0)
                seconds += point_ + QByteArray(buf + 2, digits);
            if (!text.endsWith(seconds))
                return text;
            const QByteArray prefix = text.left(text.size() - seconds.size() + 1);
            const QByteArray quoted = '"' + escaped(prefix);
            if (quoted.size() >= 32)
                return text;
            plainSize_ = static_cast<int>(prefix.size());
            quotedSize_ = static_cast<int>(quoted.size());
            std::memcpy(plain_, prefix.constData(), static_cast<std::size_t>(plainSize_));
            std::memcpy(quoted_, quoted.constData(), static_cast<std::size_t>(quotedSize_));
            prefixSpecial_ = needsQuotes(prefix);
            minuteDay_ = whole;
            minuteStart_ = start;
            return text;
        }

        // ",prefix" and the seconds at P; the end.
        char* writeSeconds(qint64 secondUnits, char* p) const
        {
            char buf[32] = {};
            int digits = 0;
            secondsText(secondUnits, buf, digits);
            const bool quoted = prefixSpecial_ || (digits > 0 && pointSpecial_);
            *p++ = ',';
            // The minute's text (the opening quote with it) as one fixed copy of 32 bytes: what
            // follows it is written over next or lies past the cursor.
            std::memcpy(p, quoted ? quoted_ : plain_, 32);
            p += quoted ? quotedSize_ : plainSize_;
            *p++ = buf[0];
            *p++ = buf[1];
            if (digits > 0) {
                // The point and the digits as fixed copies of 16 bytes each.
                std::memcpy(p, quoted ? quotedPoint16_ : point16_, 16);
                p += quoted ? quotedPoint_.size() : point_.size();
                std::memcpy(p, buf + 2, 16);
                p += digits;
            }
            if (quoted)
                *p++ = '"';
            return p;
        }

        QString format_;
        QByteArray point_;
        QByteArray quotedPoint_;
        char point16_[16] = {};
        char quotedPoint16_[16] = {};
        bool pointSpecial_ = false;
        bool usable_ = false;  // a format and point this writer takes apart
        int integerDigits_ = 0;
        int decimals_ = 0;
        int required_ = 0;
        qint64 unitsPerSecond_ = 1;
        qint64 unitsPerMinute_ = 60;
        qint64 unitsPerDay_ = 86400;
        // The minute of the previous record: its day (-1 for none), the units of the day it
        // starts at, and its text up to the seconds, plain and as a quoted cell begins.
        double minuteDay_ = -1;
        qint64 minuteStart_ = 0;
        char plain_[32] = {};
        char quoted_[32] = {};
        int plainSize_ = 0;
        int quotedSize_ = 0;
        bool prefixSpecial_ = false;
    };

    const SensorData& s_;
    int n_;
    bool showRaw_;
    bool compensated_;
    TimeColumn main_, baro_;
    std::vector<Column> columns_;
    Column sensorColumn_;
    std::size_t lineRoom_ = 0;
};

}  // namespace

qint64 MeasuredCsvBytes(const ExportTable& table)
{
    // The byte-order mark and the head, as written; the record lines (the same bytes as
    // CsvLine(RecordLine) gives) counted, all of them up to kCsvMeasuredLines, beyond that blocks
    // spread evenly over the records, scaled to all with a margin.
    constexpr qint32 kCsvMeasuredLines = 4000;
    constexpr qint32 kBlocks = 16;
    qint64 bytes = 3;
    for (const CellRow& row : table.head())
        bytes += CsvLine(row).toUtf8().size() + 2;
    const qint32 records = table.recordCount();
    CellRow cells;
    const auto lineBytes = [&](qint32 rec) {
        table.RecordLine(rec, cells);
        return qint64(CsvLine(cells).toUtf8().size()) + 2;
    };
    if (records <= kCsvMeasuredLines) {
        for (qint32 rec = 1; rec <= records; ++rec)
            bytes += lineBytes(rec);
        return bytes;
    }
    const qint32 rows = kCsvMeasuredLines / kBlocks;
    qint64 sampled = 0;
    for (qint32 b = 0; b < kBlocks; ++b) {
        const qint32 first = 1 + qint32(qint64(records - rows) * b / (kBlocks - 1));
        for (qint32 rec = first; rec < first + rows; ++rec)
            sampled += lineBytes(rec);
    }
    return bytes + qint64(std::ceil(double(sampled) / double(kBlocks * rows) * records * 1.02));
}

bool WriteCsv(const ExportTable& table, const QString& path, QString& error, const ExportProgress& progress)
{
    QSaveFile file(path);
    if (!platform::OpenSaveFile(file, error))
        return false;
    CsvSink out(file, error);
    out.write("\xEF\xBB\xBF", 3);
    for (const CellRow& row : table.head()) {
        out.write(CsvLine(row).toUtf8());
        out.write("\r\n", 2);
    }
    RecordLineWriter lines(table.sensor(), table.showRaw(), table.compensated(), table.secondsFormat());
    bool stopped = false;
    for (qint32 rec = 1; rec <= table.recordCount() && out.ok(); ++rec) {
        lines.append(rec, out);
        if (progress && rec % 10000 == 0 && !progress(rec)) {
            stopped = true;
            break;
        }
    }
    if (!stopped)
        out.flush();
    if (stopped || !out.ok()) {
        if (stopped)
            error.clear();
        file.cancelWriting();
        return false;
    }
    return platform::CommitFile(file, error);
}

}  // namespace datafiles
