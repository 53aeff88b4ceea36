// The CSV and workbook exports: whole files compared with their expected texts for the old
// layout, a compensated file and several new-layout models; quoting and formula guards; path
// rules; the workbook read back from its sheet XML.

#include "DataFilesFixture.h"

#include "ModelCodes.h"
#include "Version.h"
#include "datafiles/ExportPaths.h"
#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/WorkbookExport.h"
#include "link/UtilsFormats.h"
#include "platform/FileWrite.h"
#include "sensor/Solutions.h"

#include "FileSizeLimit.h"
#include "Locales.h"
#include "ParamCodes.h"
#include "TimeBound.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <QLocale>
#include <QProcess>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace datafilestest;
using datafiles::Cell;

namespace {

class Export : public DataFilesTest {
protected:
    Export()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        gcSolutions.clear();
        gcSolutions.addLine(QStringLiteral("PH,KCl 3M,1"));
        gcSolutions.addLine(QStringLiteral("PH,KCl sat,2"));
    }
    ~Export() override
    {
        QLocale::setDefault(QLocale::system());
        gcSolutions.clear();
    }

    datafiles::RecordGrid grid;
    datafiles::ExportTable table;

    // The export of the file Sensor holds, as text (CR LF line ends kept).
    QString csv(const CSensor& s, bool showRaw = false, const CSensor* baro = nullptr)
    {
        build(s, showRaw, baro);
        const QString out = path(QStringLiteral("export.csv"));
        QString error;
        EXPECT_TRUE(datafiles::WriteCsv(table, out, error)) << error.toStdString();
        // UTF-8 behind its byte-order mark.
        const QByteArray bytes = contents(out);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        return QString::fromUtf8(bytes.mid(3));
    }
    void build(const CSensor& s, bool showRaw = false, const CSensor* baro = nullptr, qint32 records = -1)
    {
        grid.Build(s, showRaw, baro != nullptr);
        datafiles::ExportSource src;
        src.sensor = &s;
        src.baro = baro;
        src.grid = &grid;
        src.recordCount = records < 0 ? s.RecordCount() : records;
        src.compensated = baro != nullptr;
        src.showRaw = showRaw;
        QString error;
        ASSERT_TRUE(table.Build(src, error)) << error.toStdString();
    }

    static QString sharedStrings(const QString& file) { return unzip(file, QStringLiteral("xl/sharedStrings.xml")); }
    static QString unzip(const QString& file, const QString& member)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

// The look of a workbook's first sheet as a spreadsheet reads it: column widths and, per cell,
// whether it is a number, bold, its number format and its horizontal alignment.
struct SheetLook {
    struct Format {
        bool bold = false;
        QString numberFormat;
        QString align;
    };
    std::map<int, double> widths;
    std::map<QString, int> styles;    // "A1" -> format index
    std::set<QString> numbers;        // cells holding a number
    std::vector<Format> formats;

    static QString ref(int column, int row)
    {
        QString letters;
        for (int c = column; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return letters + QString::number(row);
    }
    Format at(int column, int row) const
    {
        const auto it = styles.find(ref(column, row));
        return it == styles.end() || it->second >= int(formats.size()) ? Format{} : formats[std::size_t(it->second)];
    }
    bool number(int column, int row) const { return numbers.count(ref(column, row)) > 0; }

    static SheetLook Read(const QString& sheetXml, const QString& stylesXml)
    {
        SheetLook look;
        QString cell;
        bool typed = false;
        QXmlStreamReader sheet(sheetXml);
        while (!sheet.atEnd()) {
            if (sheet.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = sheet.attributes();
            if (sheet.name() == u"col") {
                for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                    look.widths[c] = a.value(QLatin1String("width")).toDouble();
            } else if (sheet.name() == u"c") {
                cell = a.value(QLatin1String("r")).toString();
                typed = a.hasAttribute(QLatin1String("t"));
                look.styles[cell] = a.value(QLatin1String("s")).toInt();
            } else if (sheet.name() == u"v" && !typed) {
                look.numbers.insert(cell);
            }
        }
        std::map<int, QString> codes = {{0, QStringLiteral("General")}};
        std::vector<bool> boldFonts;
        QXmlStreamReader styles(stylesXml);
        bool inFonts = false, inXfs = false;
        while (!styles.atEnd()) {
            const auto token = styles.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (styles.name() == u"fonts")
                    inFonts = false;
                if (styles.name() == u"cellXfs")
                    inXfs = false;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto a = styles.attributes();
            if (styles.name() == u"numFmt")
                codes[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
            else if (styles.name() == u"fonts")
                inFonts = true;
            else if (styles.name() == u"cellXfs")
                inXfs = true;
            else if (inFonts && styles.name() == u"font")
                boldFonts.push_back(false);
            else if (inFonts && styles.name() == u"b" && !boldFonts.empty())
                boldFonts.back() = true;
            else if (inXfs && styles.name() == u"xf") {
                Format f;
                const int font = a.value(QLatin1String("fontId")).toInt();
                f.bold = font < int(boldFonts.size()) && boldFonts[std::size_t(font)];
                f.numberFormat = codes.count(a.value(QLatin1String("numFmtId")).toInt()) ? codes[a.value(QLatin1String("numFmtId")).toInt()] : QString();
                look.formats.push_back(f);
            } else if (inXfs && styles.name() == u"alignment" && !look.formats.empty()) {
                look.formats.back().align = a.value(QLatin1String("horizontal")).toString();
            }
        }
        return look;
    }
};

// Shows the whole text when a comparison fails, line by line.
void expectText(const QString& actual, const QString& expected)
{
    const QStringList a = actual.split(QStringLiteral("\r\n"));
    const QStringList e = expected.split(QStringLiteral("\n"));
    EXPECT_EQ(a, e);
    EXPECT_FALSE(actual.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

TEST(CsvText, QuotingAndFormulaGuards)
{
    struct Case {
        Cell cell;
        const char* line;
    };
    Cell quoted = Cell::makeText(QStringLiteral("2. 5"));
    quoted.quoted = true;
    for (const Case& c : {Case{Cell::makeText(QStringLiteral("plain")), "plain"},
                          {Cell::makeText(QStringLiteral("a,b")), "\"a,b\""},
                          {Cell::makeText(QStringLiteral("say \"hi\"")), "\"say \"\"hi\"\"\""},
                          {Cell::makeText(QStringLiteral("two\r\nlines")), "\"two\r\nlines\""},
                          {quoted, "\"2. 5\""},
                          {Cell::makeText(QStringLiteral("=1+2"), true), "'=1+2"},
                          {Cell::makeText(QStringLiteral("+1"), true), "'+1"},
                          {Cell::makeText(QStringLiteral("-x"), true), "'-x"},
                          {Cell::makeText(QStringLiteral("@SUM(A1)"), true), "'@SUM(A1)"},
                          {Cell::makeText(QStringLiteral("=a,b"), true), "\"'=a,b\""},
                          {Cell::makeText(QStringLiteral("\t=1+2"), true), "'\t=1+2"},
                          {Cell::makeText(QStringLiteral("\r=1+2"), true), "\"'\r=1+2\""},
                          {Cell::makeText(QStringLiteral("=mine")), "=mine"},
                          {datafiles::FixedCell(-1.25, 1), "-1.3"}}) {
        EXPECT_EQ(datafiles::CsvLine({Cell::makeText(QStringLiteral("x")), c.cell}),
                  QStringLiteral("x,") + QString::fromLatin1(c.line));
    }
}

TEST(CsvText, NumbersKeepAPointWhateverTheRegion)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(datafiles::FixedCell(1234.5678, 2).text, QStringLiteral("1234.57"));
    EXPECT_EQ(datafiles::CalItemCell(0.5, 3).text, QStringLiteral("0.500"));
    EXPECT_EQ(datafiles::PlainNumberText(0.5), QStringLiteral(" .5"));
    EXPECT_EQ(datafiles::PlainNumberText(-0.25), QStringLiteral("-.25"));
    EXPECT_EQ(datafiles::PlainNumberText(1234.5), QStringLiteral(" 1234.5"));
    QLocale::setDefault(QLocale::system());
}

TEST(FileWrites, ARefusedWriteIsToldInTheSystemsWords)
{
    QTemporaryDir dir;
    const QByteArray bytes(20000, 'x');
    QString error;
    // A full disk: a full device of the test's own (the system's when not run as the superuser).
    const QString ownFull = dir.filePath(QStringLiteral("full"));
    QFile full(testsupport::MakeFullDevice(ownFull) ? ownFull : QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(platform::WriteAll(full, bytes, error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));

    // A disk that takes part of a write, then no more: the short write is not taken for the
    // whole, whether it comes from one large write or from what a small one left buffered.
    const QString reason = testsupport::FileSizeLimit::reason();
    {
        testsupport::FileSizeLimit limit(4096);
        QSaveFile large(dir.filePath(QStringLiteral("large.bin")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        error.clear();
        EXPECT_FALSE(platform::WriteAll(large, bytes, error));
        EXPECT_EQ(error, reason);
        large.cancelWriting();

        QSaveFile buffered(dir.filePath(QStringLiteral("buffered.bin")));
        ASSERT_TRUE(buffered.open(QIODevice::WriteOnly));
        EXPECT_TRUE(platform::WriteAll(buffered, QByteArray(6000, 'y'), error));
        error.clear();
        EXPECT_FALSE(platform::CommitFile(buffered, error));
        EXPECT_EQ(error, reason);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(FileWrites, AWholeFileSavedOnAFullDiskLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.inf"));
    QString error;
    ASSERT_TRUE(platform::SaveWholeFile(path, QByteArray("old\r\n"), error)) << qPrintable(error);
    const QString reason = testsupport::FileSizeLimit::reason();
    // A content small enough to stay in the buffer until the commit, and one written at once.
    for (const int size : {3000, 40000}) {
        testsupport::FileSizeLimit limit(1024);
        error.clear();
        EXPECT_FALSE(platform::SaveWholeFile(path, QByteArray(size, 'n'), error)) << size;
        EXPECT_EQ(error, reason) << size;
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("table.inf")});
    ASSERT_TRUE(platform::SaveWholeFile(path, QByteArray(3000, 'n'), error));
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(3000, 'n'));
}

TEST(ExportPaths, TargetsAndProposedNames)
{
    using namespace datafiles;
    EXPECT_EQ(CsvPath(QStringLiteral("/d/site"), 1), QStringLiteral("/d/site.csv"));
    EXPECT_EQ(CsvPath(QStringLiteral("/d/site.CsV"), 1), QStringLiteral("/d/site.CsV"));
    EXPECT_EQ(CsvPath(QStringLiteral("/d/site.xls"), 2), QStringLiteral("/d/site.xls.csv"));
    EXPECT_EQ(WorkbookPath(QStringLiteral("/d/site")), QStringLiteral("/d/site.xlsx"));
    EXPECT_EQ(WorkbookPath(QStringLiteral("/d/SITE.XLS")), QStringLiteral("/d/SITE.XLSx"));
    EXPECT_EQ(WorkbookPath(QStringLiteral("/d/site.xlsx")), QStringLiteral("/d/site.xlsx"));
    EXPECT_EQ(ProposedExportName(QStringLiteral("/d/well.2025.tvd")), QStringLiteral("well"));
    EXPECT_EQ(ProposedExportName(QStringLiteral("/d/noextension")), QStringLiteral("noextension"));
}

// ---- Whole files, written from the export's layout ----------------------------------------------------
//
// Every line below is the layout's recipe with the file's inputs: the names, dates, serial numbers,
// addresses and stored values the fixtures give (tests/support, tools/sim), literal where they
// are fixed, and the sensor model's own values (calibration items, channel values and their
// statistics) where the layout takes them from it, each written in the form the layout names
// (decimals, blanks, quotes) by the helpers here.

// The layout's plain number text: up to 15 significant digits, no digit before the point below
// 1, a blank in front of a value that is not negative.
QString plain(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    QString t = QString::fromLatin1(buf);
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    if (t.startsWith(QLatin1String("-0.")))
        t.remove(1, 1);
    return v < 0 ? t : QLatin1Char(' ') + t;
}

// A value with D decimals, "." as the point, a decimal half rounded away from zero (the mean of
// two values a unit apart lies on one).
QString fixed(double v, int d)
{
    const double scale = std::pow(10.0, d);
    const double units = std::round(v * scale * (1 + 1e-12));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, units / scale);
    return QString::fromLatin1(buf);
}

QString lines(const QStringList& l) { return l.join(QLatin1Char('\n')); }

TEST_F(Export, CompensatedFileOldLayoutWithItsBarometricBlocks)
{
    std::vector<df::TvbRecord> records{tvbRecord(0, 10, 12, 24.7f, {100, 200, -300, 400}),
                                       tvbRecord(1, 11, 12.5f, 25.7f, {101, 201, 301, 401})};
    const QString file = df::writeFile(path(QStringLiteral("Well.tvb")), compensated(records));
    auto s = read(file);
    CSensor heads;
    ASSERT_TRUE(heads.ExtractBaroData(file));
    ASSERT_EQ(s->ChannelsUsedCount(), 2);
    const auto advanced = [](const CSensor& c, int i, int from) {
        QString t;
        for (int j = from; j <= 7; ++j)
            t += QLatin1Char(',') + plain(c.AdvancedCal(i, j));
        return t;
    };
    const auto field = [](const CSensor& c, int i) {
        // m, then the offset in the display unit (psi and degrees C: slope 1, offset 0).
        return QLatin1Char(',') + plain(c.FieldCal(i, 1)) + QLatin1Char(',') + plain(c.FieldCal(i, 2));
    };
    const QString expected = lines({
        QString(),
        QStringLiteral("Advanced Calibration Data,,Cal Date,m2,m1,m0,b3,b2,b1,b0"),
        QStringLiteral(",Block 0,") + Utils::FormatDateTimeShort(s->AdvancedCal(0, 0)) + advanced(*s, 0, 1),
        QStringLiteral(",Block 1,") + Utils::FormatDateTimeShort(s->AdvancedCal(1, 0)) + advanced(*s, 1, 1),
        QString(),
        QString(),
        QStringLiteral("Field Calibration Data,,m,b, Cal Date"),
        QStringLiteral(",Pressure") + field(*s, 0) + QLatin1Char(',') + Utils::FormatDateTimeShort(s->FieldCal(0, 0)),
        QStringLiteral(",Temperature") + field(*s, 1) + QLatin1Char(',') + Utils::FormatDateTimeShort(s->FieldCal(1, 0)),
        QStringLiteral("SensorSN,70003"),
        QStringLiteral("Sensor Type,KP40"),
        QStringLiteral("Sensor Name,Well 3"),
        QStringLiteral("Session Name,Session 1"),
        QStringLiteral("# Records, 2"),
        // The head's dates as the system's short date and time (en_US), the paths' file names.
        QStringLiteral("Sensor File,8/5/25 5:04:09 PM,Well 3.tvd"),
        QString(),
        QStringLiteral("Barometric File,8/5/25 4:59:01 PM,Baro.tvd"),
        QStringLiteral("Barometric Factory Calibration Data,,m3,m2,m1,m0,b3,b2,b1,b0"),
        QStringLiteral(",Block 0") + advanced(heads, 0, 0),
        QStringLiteral(",Block 1") + advanced(heads, 1, 0),
        QString(),
        QStringLiteral("Barometric Field Calibration Data,,m,b"),
        QStringLiteral(",Pressure") + field(heads, 0),
        QStringLiteral(",Temperature") + field(heads, 1),
        QString(),
        QStringLiteral("SensorSN,74565"),
        QStringLiteral("Sensor Type,KP40"),
        QStringLiteral("Sensor Name,Baro"),
        QStringLiteral("Session Name,Session 1"),
        QStringLiteral("# Records, n/a"),
        QString(),
        // Grid rows 0 to 6 of the old layout, with the sensor column of the raw view: psi with 3
        // decimals, degrees C with 2, variance and deviation one more.
        QStringLiteral("Statistical Data,,Pressure(psi),Temperature(\u00B0C),SensorPressure(psi),"),
        QStringLiteral(",Sensor Range,15 PSI,,15 PSI,"),
        QStringLiteral(",Minimum,10.000,12.00,24.700,"),
        QStringLiteral(",Maximum,11.000,12.50,25.700,"),
        QStringLiteral(",Mean,10.500,12.25,25.200,"),
        QStringLiteral(",Variance,0.2500,0.063,0.2500,"),
        QStringLiteral(",Std Deviation,0.5000,0.250,0.5000,"),
        QStringLiteral("Rec #,Date/Time,Pressure(psi),Temperature(\u00B0C),SensorPressure(psi),Barometric Date/Time"),
        // Spread time stamps of a 100 ms interval ("00.#"): whole seconds show no point.
        QStringLiteral("1,4-Aug-25 06:30:00,10.000,12.00,24.700,4-Aug-25 06:29:40"),
        QStringLiteral("2,4-Aug-25 06:31:00,11.000,12.50,25.700,4-Aug-25 06:30:40"),
        QString(),
    });
    expectText(csv(*s, true, &heads), expected);
}

TEST_F(Export, NewLayoutFileOfTheKP44)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("kp44.tvd"), ramp(2, {2000, 3000}));
    auto s = read(file);
    ASSERT_EQ(s->ChannelsUsedCount(), 2);
    ASSERT_EQ(s->ChannelCode(s->ChannelMap(0)), ParamCode::Thermistor2);
    ASSERT_EQ(s->ChannelCode(s->ChannelMap(1)), ParamCode::Pressure2);
    const int t = s->ChannelMap(0);
    // The thermistor's coefficients A, B, C as stored (12 decimals); its other items are whole.
    const QString coefficients = fixed(s->AdvancedCal(t, 4), 12) + QLatin1Char(',') + fixed(s->AdvancedCal(t, 5), 12) +
                                 QLatin1Char(',') + fixed(s->AdvancedCal(t, 6), 12);
    const auto value = [&](int rec, int i) { return fixed(s->Data(rec, i), i == 0 ? 2 : 3); };
    const auto statistic = [&](double v, int i, int more) { return fixed(v, (i == 0 ? 2 : 3) + more); };
    QStringList statistics;
    const char* const labels[] = {"Minimum", "Maximum", "Mean", "Variance", "Std Deviation"};
    for (int row = 0; row < 5; ++row) {
        QString line = QStringLiteral(",") + QLatin1String(labels[row]);
        for (int i = 0; i < 2; ++i) {
            const double v = row == 0 ? s->DataMin(i) : row == 1 ? s->DataMax(i) : row == 2 ? s->DataMean(i)
                           : row == 3 ? s->DataVariance(i) : s->DataStdDev(i);
            line += QLatin1Char(',') + statistic(v, i, row >= 3 ? 1 : 0);
        }
        statistics << line + QLatin1Char(',');
    }
    const QString serial = QString::number(s->SerialNo());
    const QString address = QString::number(s->ModbusAddress());
    QStringList expected{
        QString(),
        QStringLiteral("Advanced Calibration Data"),
        QStringLiteral(",Temperature,N/A"),
        QStringLiteral(",Pressure,Cal Date,m2,m1,m0,b2,b1,b0,Linear(a),Linear(b)"),
        // The second thermistor type: the prefix names it Temperature; items 1, 2, the element,
        // 7, 4, 5, 6, 8, 9 (m 1, b 0, rating 10 kOhm, span -10 to 50).
        QStringLiteral(",Temperature,2-Jun-25 14:30:00,1.00000000,0.00,\"10K ohm thermistor, -10 to 50 \u00B0C\",10.0000,") +
            coefficients + QStringLiteral(",-10,50"),
        // Pressure of the KP44: m2, m1, m0 = 0, 0, 1; b2, b1, b0 = 0; linear a, b = 0, 1.
        QStringLiteral(",Pressure,2-Jun-25 14:30:00,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000"),
        QString(),
        QStringLiteral("Field Calibration Data"),
        QStringLiteral(",Temperature,Cal Date,m,b"),
        QStringLiteral(",Pressure,Cal Date,m,b"),
        // m 1 and the offset 0 in the display unit, each with the item's decimals.
        QStringLiteral(",Temperature(\u00B0C),15-Jul-25 09:05,1.000000,0.00"),
        QStringLiteral(",Pressure(psi),15-Jul-25 09:05,1.000000,0.00"),
        QString(),
        QStringLiteral("Sensor/Session information"),
        QStringLiteral("SensorSN, ") + serial + QStringLiteral(" ,,Modbus Addr., ") + address + QLatin1Char(' '),
        QStringLiteral("Sensor Type,KP40,,Initialized w/fw Rev,\"1. 5\""),
        QStringLiteral("Sensor Name,Sensor ") + address + QStringLiteral(",,Uploaded,\"Quorvex ") + s->SoftwareUploadVersion() +
            QLatin1Char('"'),
        QStringLiteral("Session Name,Field run,,Exported,\"Quorvex %1.%2.%3\"").arg(version::Major).arg(version::Minor).arg(version::Revision),
        QStringLiteral("# Records,  2 "),
        QStringLiteral("Statistical Data,,Temperature(\u00B0C),Pressure(psi),"),
        // A range text that starts with "-" is never taken for a formula.
        QStringLiteral(",Sensor Range,'-5 to 60 \u00B0C,15 PSI,"),
    };
    expected << statistics;
    expected << QStringLiteral(",,,,") << QStringLiteral(",Field Cal Date,15-Jul-25 09:05,15-Jul-25 09:05,")
             << QStringLiteral("Rec #,Date/Time,Temperature(\u00B0C),Pressure(psi)")
             << QStringLiteral("1,4-Aug-25 06:30:00,") + value(1, 0) + QLatin1Char(',') + value(1, 1)
             << QStringLiteral("2,4-Aug-25 06:31:00,") + value(2, 0) + QLatin1Char(',') + value(2, 1) << QString();
    expectText(csv(*s), lines(expected));
}

TEST_F(Export, ModelLinesOfTheDataLoggersAndTheConductivityAndPHModels)
{
    struct Case {
        const char* name;
        int model;
        bool raw;
        std::function<void(sim::LoggingInstrument&)> tweak;
        QStringList has;  // lines the file holds
    };
    const Case cases[] = {
        // A KXR with its thermistor, a voltage channel (range 1 of the list: "±2.5") and a current
        // loop, with the raw counts: their headings and user units.
        {"kxr", ModelCode::KXR, true,
         [](sim::LoggingInstrument& inst) { inst.setReg(0x8000 + RM::MemoryMap::ChannelsUsedMask, 0x25); },
         {QStringLiteral(",Temperature,Cal Date,m,b,Thermistor,KOhm,A,B,C,min,max"),
          QStringLiteral(",mV, Cal Date,m,b,Range(mV),User Units,Scale,Offset,Dec Places,Min,Max"),
          QStringLiteral(",Voltage(mV),15-Jul-25 09:05,1.000000,0.000,\"\u00B12.5\",\"ft\",1.00000000,0.0000,3,-2500.000,2500.000"),
          QStringLiteral(",Current(\u00B5A),15-Jul-25 09:05,1.000000,0.000,,\"gpm\",1.00000000,0.0000,3,4.000,20.000"),
          QStringLiteral("Rec #,Date/Time,Temperature(\u00B0C),Voltage(mV),Current(\u00B5A),Temperature(raw),Voltage(raw),4-20 mA(raw)")}},
        // A KC44: the second channel's heading lines of both parts, and a non-linear compensation.
        {"kc44", ModelCode::KC44, false,
         [](sim::LoggingInstrument& inst) { sim::setFieldItem(inst, 1, 2, 1); },
         {QStringLiteral(",Conductivity,Cal Date,,CELL1,Conductivity,Conductance"),
          QStringLiteral(",,Cal Date,m2,m1,m0,b2,b1,b0"),
          QStringLiteral(",Conductivity,2-Jun-25 14:30:00,,1.000,1.000,1.000"),
          QStringLiteral(",Conductivity,Cal Date,Ref. Temp.,Temp Coef,TDS FCTR,CELL2,m,b,Comment"),
          QStringLiteral(",,Cal Date,m,b"),
          QStringLiteral(",Conductivity(\u00B5S/cm),15-Jul-25 09:05,25,nLNn,0.65,1.000,1.000000,0.0000,\"Checked on site, ch 2\""),
          QStringLiteral(",Element/Ref Temp,\"10K ohm thermistor, -10 to 50 \u00B0C\",25 \u00B0C / nLFn,")}},
        // A Pelagix with a pH channel of fill solution 2 ("KCl sat" in the solutions table).
        {"pelagix", ModelCode::Pelagix, false,
         [](sim::LoggingInstrument& inst) {
             sim::setChannelType(inst, 1, ParamCode::PH);
             sim::setAdvancedItem(inst, 1, 4, 2);
         },
         {QStringLiteral(",pH/ISE/Redox,Cal Date,m,b,Type,Fill.Sol.,P/P/Offset,H"),
          QStringLiteral(",pH,2-Jun-25 14:30:00,1.000,0.00,pH,KCl sat,-59.160,-0.198"),
          QStringLiteral(",pH(pH),15-Jul-25 09:05,1.000,0.000,7.0000,4.0000,25.00,0.00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = read(dataFile(c.model, QString::fromLatin1(c.name) + QStringLiteral(".tvd"), ramp(2, {2000, 3000}), c.tweak));
        const QStringList got = csv(*s, c.raw).split(QStringLiteral("\r\n"));
        for (const QString& line : c.has)
            EXPECT_TRUE(got.contains(line)) << line.toStdString() << "\n" << got.join(QLatin1Char('\n')).toStdString();
        // Records of the raw view hold the counts as logged (the fixture's words count up from
        // 2000 and 3000; the third channel's word is its own).
        if (c.raw) {
            const QStringList first = got.value(table.firstRecordRow() - 1).split(QLatin1Char(','));
            ASSERT_EQ(first.size(), 2 + 6);
            EXPECT_EQ(first[5], QStringLiteral("2000"));
            EXPECT_EQ(first[6], QStringLiteral("3000"));
        }
    }
}

TEST_F(Export, RecordLinesOfSpreadTimeStampsAsTheCellsGiveThem)
{
    // Eight records a second spread over 125 ms, some values negative, with raw counts.
    std::vector<Rec> records;
    for (int k = 0; k < 400; ++k)
        records.push_back({k / 8 + (k % 97 == 0 ? 59 : 0), {std::uint16_t(k % 3 ? 100 + 13 * k : 65000 - k), std::uint16_t(3000 + 7 * k)}});
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("spread.tvd"), records, [](sim::LoggingInstrument& inst) {
        inst.setReg(0x8000 + RM::MemoryMap::ContinuousInterval, 125);
    });
    auto s = read(file);
    ASSERT_TRUE(s->InterpolatedTime());
    for (const char* locale : {"C", "en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        const QStringList lines = csv(*s, true).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), table.firstRecordRow() + s->RecordCount());
        datafiles::CellRow cells;
        for (qint32 rec = 1; rec <= s->RecordCount(); ++rec) {
            table.RecordLine(rec, cells);
            ASSERT_EQ(lines[table.firstRecordRow() - 2 + rec], datafiles::CsvLine(cells)) << rec;
        }
        EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral(":\\d\\d[.,]125\"?,"))).isEmpty());
    }
}

TEST_F(Export, ValuesThatAreNotNumbersAreWrittenAsTheirText)
{
    // A compensated file holds singles as they were computed: a division by zero leaves a value
    // that is no number, or an infinite one.
    std::vector<df::TvbRecord> records{tvbRecord(0, NAN, 12, INFINITY), tvbRecord(1, 11, -INFINITY, 25.5f)};
    const QString file = df::writeFile(path(QStringLiteral("Odd.tvb")), compensated(records));
    auto s = read(file);
    CSensor heads;
    ASSERT_TRUE(heads.ExtractBaroData(file));
    const QStringList lines = csv(*s, false, &heads).split(QStringLiteral("\r\n"));
    const int h = table.firstRecordRow();
    // psi with 3 decimals, degrees C with 2 (units.inf); the barometric time 20 s earlier. A
    // spreadsheet would take a leading "-" for a formula: "-inf" is guarded as instrument text is.
    EXPECT_EQ(lines.value(h - 1), QStringLiteral("1,4-Aug-25 06:30:00,nan,12.00,inf,4-Aug-25 06:29:40"));
    EXPECT_EQ(lines.value(h), QStringLiteral("2,4-Aug-25 06:31:00,11.000,'-inf,25.500,4-Aug-25 06:30:40"));

    const QString out = path(QStringLiteral("odd.xlsx"));
    QString error;
    ASSERT_TRUE(datafiles::WriteWorkbook(table, out, error)) << error.toStdString();
    const QString sheet = unzip(out, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("<v>[^<]*(nan|NAN|inf|INF)"))));
    for (const auto& [cell, text] : {std::pair{QStringLiteral("C%1").arg(h), "nan"}, {QStringLiteral("E%1").arg(h), "inf"},
                                     {QStringLiteral("D%1").arg(h + 1), "-inf"}}) {
        const QRegularExpression written(QStringLiteral("<c r=\"%1\"[^>]*t=\"(inlineStr|s|str)\"").arg(cell));
        EXPECT_TRUE(sheet.contains(written)) << cell.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("<t>%1</t>").arg(QLatin1String(text))) || sharedStrings(out).contains(QLatin1String(text)))
            << text;
    }
}

TEST_F(Export, AwkwardValuesAndTimesAreWrittenAsTheirCellsInEveryRegion)
{
    // The record lines are written without making their cells: they must hold the very bytes the
    // cells give (CsvLine of RecordLine), whatever the region.
    const auto at = [](int y, int mo, int d, int h, int mi, int sec, int ms) {
        return sim::dateValue(QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), Qt::UTC));
    };
    const auto record = [](double time, std::vector<float> values, double baroTime) {
        df::TvbRecord r;
        r.time = time;
        r.values = std::move(values);
        r.baroTime = baroTime;
        r.counts = {0, 0, 0, 0};
        return r;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<df::TvbRecord> records{
        // Before 2000: "unknown"; -0, 1e-7 and 123456789 (a single holds 123456792).
        record(30000.25, {-0.0f, 1e-7f, 123456789.0f}, at(2024, 2, 29, 12, 34, 56, 789)),
        // Midnight of a leap year's 1 March; 23:59:59.9996 rounds into the next day.
        record(at(2024, 3, 1, 0, 0, 0, 0), {nan, -inf, inf}, at(2024, 2, 29, 23, 59, 59, 0) + 0.9996 / 86400),
        // A half that the single holds below itself, a negative that rounds to -1, 10^20.
        record(at(2025, 2, 28, 23, 59, 59, 0), {2.675f, -1.0005f, 1e20f}, at(2025, 12, 31, 23, 59, 30, 500)),
        // Month ends, a negative half and the largest single.
        record(at(2025, 12, 31, 12, 0, 0, 0), {-0.0005f, 99.995f, -3.4e38f}, at(2025, 1, 31, 0, 0, 0, 0)),
    };
    const QString file = df::writeFile(path(QStringLiteral("Awkward.tvb")), compensated(records));
    const auto exported = [&](const CSensor& s) {
        CSensor heads;
        EXPECT_TRUE(heads.ExtractBaroData(file));
        const QStringList all = csv(s, false, &heads).split(QStringLiteral("\r\n"));
        const int h = table.firstRecordRow();
        EXPECT_EQ(all.size(), h + s.RecordCount());
        datafiles::CellRow cells;
        for (qint32 rec = 1; rec <= s.RecordCount(); ++rec) {
            table.RecordLine(rec, cells);
            EXPECT_EQ(all.value(h - 2 + rec), datafiles::CsvLine(cells)) << rec;
        }
        return all;
    };
    // The pressures with 9 decimals (more digits than a value below 1 has) and the temperature
    // with none; then as units.inf has them.
    const auto decimals = [](int pressure, int temperature) {
        giUnitsDecPlaces[1] = static_cast<qint16>(pressure);
        giUnitsDecPlaces[2] = static_cast<qint16>(temperature);
    };
    decimals(9, 0);
    const auto fine = read(file);
    decimals(3, 2);
    const auto s = read(file);
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        testsupport::PinnedLocale pinned(locale);
        decimals(9, 0);
        const QStringList nine = exported(*fine);
        decimals(3, 2);
        const int h = table.firstRecordRow();
        ASSERT_GE(nine.size(), h + 3);
        EXPECT_TRUE(nine[h - 1].startsWith(QStringLiteral("1,unknown,0.000000000,0,123456792.000000000,")))
            << nine[h - 1].toStdString();
        EXPECT_TRUE(nine[h + 2].startsWith(QStringLiteral("4,31-Dec-25 12:00:00,-0.000500000,100,")) ||
                    locale != QLocale::c())
            << nine[h + 2].toStdString();

        const QStringList lines = exported(*s);
        ASSERT_EQ(lines.size(), h + s->RecordCount());
        if (locale == QLocale::c()) {
            // psi with 3 decimals, degrees C with 2; seconds of the barometric time to 3 decimals,
            // trailing zeros left out.
            EXPECT_EQ(lines[h - 1], QStringLiteral("1,unknown,0.000,0.00,123456792.000,29-Feb-24 12:34:56.789"));
            EXPECT_EQ(lines[h], QStringLiteral("2,1-Mar-24 00:00:00,nan,'-inf,inf,1-Mar-24 00:00:00"));
            EXPECT_EQ(lines[h + 1],
                      QStringLiteral("3,28-Feb-25 23:59:59,2.675,-1.00,100000002004087734272.000,31-Dec-25 23:59:30.5"));
            EXPECT_TRUE(lines[h + 2].startsWith(QStringLiteral("4,31-Dec-25 12:00:00,-0.001,100.00,-33999999")))
                << lines[h + 2].toStdString();
            EXPECT_TRUE(lines[h + 2].endsWith(QStringLiteral(".000,31-Jan-25 00:00:00"))) << lines[h + 2].toStdString();
        } else {
            // A comma before the decimals of the seconds: the cell is quoted.
            EXPECT_TRUE(lines[h - 1].endsWith(QStringLiteral(" 12:34:56,789\""))) << lines[h - 1].toStdString();
        }
    }
}

TEST_F(Export, NeitherExportWritesOverAPipeOrThroughALinkToOne)
{
    auto s = read(dataFile(ModelCode::KP44, QStringLiteral("pipe.tvd"), ramp(3, {2000, 3000})));
    build(*s);
    const QString pipe = path(QStringLiteral("pipe"));
    ASSERT_TRUE(testsupport::MakeFifo(pipe));
    const QString link = path(QStringLiteral("link.xlsx"));
    ASSERT_TRUE(QFile::link(pipe, link));
    const QStringList before = QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& target : {pipe, link}) {
        for (const bool workbook : {false, true}) {
            SCOPED_TRACE(target.toStdString() + (workbook ? " workbook" : " csv"));
            testsupport::TimeBound bound(std::chrono::seconds(30), "Exporting into a pipe");
            QString error;
            EXPECT_FALSE(workbook ? datafiles::WriteWorkbook(table, target, error) : datafiles::WriteCsv(table, target, error));
            EXPECT_EQ(error, target == pipe ? QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(pipe)
                                            : QStringLiteral("\"%1\" leads to a pipe (%2), not to a regular file: nothing was "
                                                             "written to it.").arg(link, pipe));
            EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        }
    }
}

TEST_F(Export, WrittenFilesGetTheModeOfANewFileAndAReplacedOneKeepsItsOwn)
{
    auto s = read(dataFile(ModelCode::KP44, QStringLiteral("mode.tvd"), ramp(3, {2000, 3000})));
    build(*s);
    const auto mode = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const mode_t previous = ::umask(027);
    QString error;
    const QString csvFile = path(QStringLiteral("mode.csv"));
    const QString bookFile = path(QStringLiteral("mode.xlsx"));
    EXPECT_TRUE(datafiles::WriteCsv(table, csvFile, error));
    EXPECT_TRUE(datafiles::WriteWorkbook(table, bookFile, error));
    EXPECT_EQ(mode(csvFile), 0640);
    EXPECT_EQ(mode(bookFile), 0640);
    ::chmod(QFile::encodeName(csvFile).constData(), 0604);
    ::chmod(QFile::encodeName(bookFile).constData(), 0604);
    EXPECT_TRUE(datafiles::WriteCsv(table, csvFile, error));
    EXPECT_TRUE(datafiles::WriteWorkbook(table, bookFile, error));
    ::umask(previous);
    EXPECT_EQ(mode(csvFile), 0604);
    EXPECT_EQ(mode(bookFile), 0604);
}

TEST_F(Export, ValueCellsKeepAPointAndDatesFollowTheRegion)
{
    std::vector<df::TvbRecord> records{tvbRecord(0, 10.5f, 12.25f, 24.75f), tvbRecord(1, 11, 12.5f, 25.5f)};
    const QString file = df::writeFile(path(QStringLiteral("Region.tvb")), compensated(records));
    auto s = read(file);
    CSensor heads;
    ASSERT_TRUE(heads.ExtractBaroData(file));
    struct Case {
        const char* locale;
        const char* first;   // the first record line
        const char* mean;    // the statistics block's mean line
    };
    const Case cases[] = {
        {"C", "1,4-Aug-25 06:30:00,10.500,12.25,24.750,4-Aug-25 06:29:40", ",Mean,10.750,12.38,"},
        {"de_DE", "1,4-Aug.-25 06:30:00,10.500,12.25,24.750,4-Aug.-25 06:29:40", ",Mean,10.750,12.38,"},
        {"fr_FR", "1,4-ao\u00FBt-25 06:30:00,10.500,12.25,24.750,4-ao\u00FBt-25 06:29:40", ",Mean,10.750,12.38,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString out = path(QStringLiteral("region.csv"));
        build(*s, false, &heads);
        QString error;
        ASSERT_TRUE(datafiles::WriteCsv(table, out, error));
        const QByteArray bytes = contents(out);
        // UTF-8 with its byte-order mark, so that a spreadsheet reads the degree sign and the month.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\r\n"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(table.firstRecordRow() - 1), QString::fromUtf8(c.first));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.mean))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Statistical Data,,Pressure(psi),Temperature(\u00B0C),")));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(Export, InstrumentTextCannotBecomeAFormula)
{
    sim::ProfileOptions options;
    options.description = QStringLiteral("=HYPERLINK(\"x\")");
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("guard.tvd"), ramp(1, {}), {},
                                  QStringLiteral("-2+3, north"), options);
    auto s = read(file);
    const QStringList lines = csv(*s).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sensor Name,\"'=HYPERLINK(\"\"x\"\")\",,Uploaded,\"Quorvex 1.0.0\"")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Session Name,\"'-2\\+3, north\",,Exported,"))).size() == 1)
        << lines.join(u'|').toStdString();
}

TEST_F(Export, MissingFillSolutionIsAnErrorAndAFailedWriteLeavesNothing)
{
    const QString file = dataFile(ModelCode::Pelagix, QStringLiteral("ph.tvd"), ramp(1, {}),
                                  [](sim::LoggingInstrument& inst) { sim::setAdvancedItem(inst, 1, 4, 7); });
    auto s = read(file);
    grid.Build(*s, false, false);
    datafiles::ExportSource src{s.get(), nullptr, &grid, s->RecordCount(), false, false};
    QString error;
    EXPECT_FALSE(table.Build(src, error));
    EXPECT_TRUE(error.contains(QStringLiteral("solutions"))) << error.toStdString();

    auto t = read(dataFile(ModelCode::KP44, QStringLiteral("p.tvd"), ramp(1, {})));
    build(*t);
    error.clear();
    EXPECT_FALSE(datafiles::WriteCsv(table, path(QStringLiteral("missing/out.csv")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing/out.csv"))));
}

TEST_F(Export, WorkbookHoldsNumbersDatesAndTextWithTheirLook)
{
    sim::ProfileOptions options;
    options.description = QStringLiteral("=1+1");
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("book.tvd"), ramp(3, {2000, 3000}), {},
                                  QStringLiteral("Run"), options);
    auto s = read(file);
    build(*s);
    const QString out = path(QStringLiteral("book.xlsx"));
    QString error;
    ASSERT_TRUE(datafiles::WriteWorkbook(table, out, error)) << error.toStdString();
    const QString sheet = unzip(out, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString styles = unzip(out, QStringLiteral("xl/styles.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    // Widths of A and B.
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\" width=\"15[.0-9]*\""))));
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\" width=\"20[.0-9]*\""))));
    // Text stays text, never a formula.
    EXPECT_FALSE(sheet.contains(QStringLiteral("<f>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t>=1+1</t>")));
    // The first record row: the record number and the time as numbers, the time in a date format.
    const int h = table.firstRecordRow();
    const QRegularExpression number(QStringLiteral("<c r=\"A%1\"[^>]*><v>1</v></c>").arg(h));
    EXPECT_TRUE(sheet.contains(number)) << sheet.toStdString();
    const QRegularExpression date(QStringLiteral("<c r=\"B%1\" s=\"(\\d+)\"><v>([0-9.]+)</v></c>").arg(h));
    const auto m = date.match(sheet);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_DOUBLE_EQ(m.captured(2).toDouble(), s->TimeStamp(1));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"m/d/yyyy h:mm:ss\"")));
    // A value cell is a number with its decimals' format.
    const QRegularExpression value(QStringLiteral("<c r=\"D%1\" s=\"\\d+\"><v>([-0-9.]+)</v></c>").arg(h));
    const auto v = value.match(sheet);
    ASSERT_TRUE(v.hasMatch());
    EXPECT_DOUBLE_EQ(v.captured(1).toDouble(), table.head().empty() ? 0 : datafiles::FixedCell(s->Data(1, 1), s->ChannelUnitsDecPlaces(1)).value);
    // Headings bold with borders.
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<bottom style=\"thin\">")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<top style=\"medium\">")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<top style=\"hair\">")));
}

TEST_F(Export, WorkbookLookOfEveryNewLayoutModel)
{
    // Widths, number formats, left-aligned cells and the bold band of each model, from the table of
    // the workbook's formatting, for a file of n used channels (H the first record row).
    struct Expect {
        int model;
        std::function<std::map<int, double>(int n)> widths;  // beyond A 15, B 20 and C to n + 3 19
        std::function<std::vector<std::pair<int, int>>(int n)> hashes;  // (column, row) "#.############"
        std::function<std::vector<std::pair<int, int>>(int n, int h)> lefts;
        std::function<int(int n)> band;
    };
    const auto none = [](int) { return std::vector<std::pair<int, int>>{}; };
    const auto noneLeft = [](int, int) { return std::vector<std::pair<int, int>>{}; };
    const auto hij = [](int first, int last) {
        std::vector<std::pair<int, int>> cells;
        for (int r = first; r <= last; ++r)
            for (int c : {8, 9, 10})
                cells.emplace_back(c, r);
        return cells;
    };
    // The two conductivity models share their look.
    const auto conductivityWidths = [](int) {
        std::map<int, double> w{{6, 17}};
        for (int c = 7; c <= 12; ++c)
            w[c] = 13;
        return w;
    };
    const auto conductivityHashes = [](int) { return std::vector<std::pair<int, int>>{{8, 5}, {9, 5}, {10, 5}}; };
    const auto conductivityLefts = [](int, int) { return std::vector<std::pair<int, int>>{{10, 12}, {10, 10}}; };
    const Expect expects[] = {
        {ModelCode::Pelagix, [](int) { return std::map<int, double>{{3, 18}, {11, 17}, {12, 17}}; },
         [&](int n) { return hij(5, n + 4); }, noneLeft, [](int n) { return 2 * n + 12; }},
        {ModelCode::MVQ,
         [](int n) {
             std::map<int, double> w;
             for (int c = 3; c <= n + 3; ++c)
                 w[c] = 15;
             return w;
         },
         [&](int n) { return hij(4, n + 3); },
         [](int n, int h) { return std::vector<std::pair<int, int>>{{1, 2}, {1, n + 4}, {1, h - 8}}; },
         [](int n) { return 2 * n + 9; }},
        {ModelCode::KXR,
         [](int) {
             std::map<int, double> w{{3, 20}};
             for (int c = 4; c <= 12; ++c)
                 w[c] = 25;
             return w;
         },
         none, noneLeft, [](int n) { return 2 * n + 10; }},
        {ModelCode::KC40, conductivityWidths, conductivityHashes, conductivityLefts, [](int n) { return 2 * n + 11; }},
        {ModelCode::KC44, conductivityWidths, conductivityHashes, conductivityLefts, [](int n) { return 2 * n + 11; }},
        {ModelCode::MVQE,
         [](int n) {
             std::map<int, double> w;
             for (int c = 3; c <= n + 3; ++c)
                 w[c] = 20;
             return w;
         },
         none, [](int n, int h) { return std::vector<std::pair<int, int>>{{1, 2}, {1, n + 5}, {1, h - 10}}; },
         [](int n) { return 2 * n + 7; }},
        {ModelCode::KP44, [](int) { return std::map<int, double>{}; }, none, noneLeft, [](int n) { return 2 * n + 11; }},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.model);
        auto s = read(dataFile(e.model, QStringLiteral("look%1.tvd").arg(e.model), ramp(3, {2000, 3000}),
                               [&e](sim::LoggingInstrument& inst) {
                                   if (e.model == ModelCode::Pelagix)
                                       sim::setAdvancedItem(inst, 1, 4, 2);  // fill solution 2 of the table
                               }));
        const int n = s->ChannelsUsedCount();
        build(*s);
        const QString out = path(QStringLiteral("look%1.xlsx").arg(e.model));
        QString error;
        ASSERT_TRUE(datafiles::WriteWorkbook(table, out, error)) << error.toStdString();
        const SheetLook look = SheetLook::Read(unzip(out, QStringLiteral("xl/worksheets/sheet1.xml")),
                                               unzip(out, QStringLiteral("xl/styles.xml")));
        const int h = table.firstRecordRow();
        const int last = h + s->RecordCount();  // E, the row after the last record

        std::map<int, double> widths{{1, 15}, {2, 20}};
        for (int c = 3; c <= n + 3; ++c)
            widths[c] = 19;
        for (const auto& [c, w] : e.widths(n))
            widths[c] = w;
        for (const auto& [c, w] : widths) {
            ASSERT_TRUE(look.widths.count(c)) << "column " << c;
            // The spreadsheet's width holds the character cell's padding beyond the width given.
            EXPECT_EQ(std::floor(look.widths.at(c)), w) << "column " << c;
        }

        int hashed = 0;
        for (const auto& [c, r] : e.hashes(n)) {
            if (!look.number(c, r))
                continue;
            ++hashed;
            EXPECT_EQ(look.at(c, r).numberFormat, QStringLiteral("#.############")) << SheetLook::ref(c, r).toStdString();
        }
        // A KC44's line 5 is its third heading line: the formats there meet no number.
        if (!e.hashes(n).empty() && e.model != ModelCode::KC44) {
            EXPECT_GT(hashed, 0);
        }
        for (const auto& [c, r] : e.lefts(n, h))
            EXPECT_EQ(look.at(c, r).align, QStringLiteral("left")) << SheetLook::ref(c, r).toStdString();
        // Every other cell of the sheet stands right, the record values among them.
        EXPECT_EQ(look.at(3, h).align, QStringLiteral("right"));
        EXPECT_EQ(look.at(2, h).numberFormat, QStringLiteral("m/d/yyyy h:mm:ss"));
        EXPECT_TRUE(look.number(2, last - 1));

        const int band = e.band(n);
        for (int r = band; r <= band + 5; ++r)
            for (int c = 1; c <= 5; ++c)
                EXPECT_TRUE(look.at(c, r).bold) << "band " << SheetLook::ref(c, r).toStdString();
    }
}

TEST_F(Export, WorkbookRefusesMoreRowsThanASheetHolds)
{
    auto s = read(dataFile(ModelCode::KP44, QStringLiteral("big.tvd"), ramp(1, {})));
    build(*s, false, nullptr, 1);
    EXPECT_TRUE(datafiles::FitsSheet(table));
    build(*s, false, nullptr, qint32(datafiles::kSheetRows));
    EXPECT_FALSE(datafiles::FitsSheet(table));
    const QString out = path(QStringLiteral("big.xlsx"));
    QString error;
    EXPECT_FALSE(datafiles::WriteWorkbook(table, out, error));
    EXPECT_TRUE(error.contains(QStringLiteral("at most"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(Export, AWorkbookOnAFullDiskKeepsTheOldOneAndSaysWhy)
{
    // A workbook far larger as a sheet than as a zip: its rows go through the library's temporary
    // files, several times the size of the workbook it makes.
    auto s = read(dataFile(ModelCode::KP44, QStringLiteral("full.tvd"), ramp(3000, {2000, 3000})));
    build(*s);
    const QString out = path(QStringLiteral("full.xlsx"));
    QString error;
    ASSERT_TRUE(datafiles::WriteWorkbook(table, out, error)) << error.toStdString();
    const qint64 whole = QFileInfo(out).size();
    ASSERT_GT(qint64(unzip(out, QStringLiteral("xl/worksheets/sheet1.xml")).size()), 4 * whole);
    const QByteArray old = contents(out);
    const QStringList before = QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A limit the zip outgrows; one that only the sheet's temporary file outgrows, where the
    // library closes well on a sheet cut short.
    for (const qint64 limit : {qint64(1024), whole}) {
        SCOPED_TRACE(limit);
        error.clear();
        {
            testsupport::FileSizeLimit full(limit);
            EXPECT_FALSE(datafiles::WriteWorkbook(table, out, error));
        }
        EXPECT_EQ(error, testsupport::FileSizeLimit::reason());
        EXPECT_EQ(contents(out), old);
        EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

}  // namespace
