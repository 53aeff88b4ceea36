// The CSV and workbook exports: whole files compared with their expected texts for the old
// layout, a compensated file and several new-layout models; quoting and formula guards; path
// rules; the workbook read back from its sheet XML.

#include "DataFilesFixture.h"

#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/WorkbookExport.h"
#include "shell/ShellGlobals.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>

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
        return QString::fromLatin1(contents(out));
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

    static QString unzip(const QString& file, const QString& member)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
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

struct Golden {
    const char* name;
    int model;
    bool raw;
    const char* text;
};

#include "ExportGoldens.inc"

TEST_F(Export, WholeFilesByModelAndView)
{
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.name);
        const QString file = dataFile(g.model, QString::fromLatin1(g.name) + QStringLiteral(".tvd"), ramp(2, {2000, 3000}),
                                      [&g](sim::LoggingInstrument& inst) {
                                          if (g.model == SensorModel::KXR) {
                                              inst.setReg(0x8000 + RM::MemoryMap::ChannelsUsedMask, 0x25);
                                          }
                                          if (g.model == SensorModel::Pelagix) {
                                              // A pH channel with fill solution 2 of the table.
                                              sim::setChannelType(inst, 1, ChannelType::PH);
                                              sim::setAdvancedItem(inst, 1, 4, 2);
                                          }
                                      });
        auto s = read(file);
        const QString text = csv(*s, g.raw);
        if (qEnvironmentVariableIsSet("QUORVEX_PRINT_GOLDEN"))
            std::printf("==== %s\n%s\n", g.name, qPrintable(text));
        expectText(text, QString::fromUtf8(g.text));
    }
}

TEST_F(Export, CompensatedFile)
{
    std::vector<df::TvbRecord> records{tvbRecord(0, 10, 12, 24.7f, {100, 200, -300, 400}),
                                       tvbRecord(1, 11, 12.5f, 25.7f, {101, 201, 301, 401})};
    const QString file = df::writeFile(path(QStringLiteral("Well.tvb")), compensated(records));
    auto s = read(file);
    CSensor heads;
    ASSERT_TRUE(heads.ExtractBaroData(file));
    const QString text = csv(*s, true, &heads);
    if (qEnvironmentVariableIsSet("QUORVEX_PRINT_GOLDEN"))
        std::printf("==== tvb\n%s\n", qPrintable(text));
    expectText(text, QString::fromUtf8(kCompensatedGolden));
}

TEST_F(Export, RecordLinesOfSpreadTimeStampsAsTheCellsGiveThem)
{
    // Eight records a second spread over 125 ms, some values negative, with raw counts.
    std::vector<Rec> records;
    for (int k = 0; k < 400; ++k)
        records.push_back({k / 8 + (k % 97 == 0 ? 59 : 0), {std::uint16_t(k % 3 ? 100 + 13 * k : 65000 - k), std::uint16_t(3000 + 7 * k)}});
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("spread.tvd"), records, [](sim::LoggingInstrument& inst) {
        inst.setReg(0x8000 + RM::MemoryMap::ContinuousInterval, 125);
    });
    auto s = read(file);
    ASSERT_TRUE(s->InterpolatedTime());
    for (const char* locale : {"en_US", "de_DE"}) {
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

TEST_F(Export, InstrumentTextCannotBecomeAFormula)
{
    sim::ProfileOptions options;
    options.description = QStringLiteral("=HYPERLINK(\"x\")");
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("guard.tvd"), ramp(1, {}), {},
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
    const QString file = dataFile(SensorModel::Pelagix, QStringLiteral("ph.tvd"), ramp(1, {}),
                                  [](sim::LoggingInstrument& inst) { sim::setAdvancedItem(inst, 1, 4, 7); });
    auto s = read(file);
    grid.Build(*s, false, false);
    datafiles::ExportSource src{s.get(), nullptr, &grid, s->RecordCount(), false, false};
    QString error;
    EXPECT_FALSE(table.Build(src, error));
    EXPECT_TRUE(error.contains(QStringLiteral("solutions"))) << error.toStdString();

    auto t = read(dataFile(SensorModel::KP44, QStringLiteral("p.tvd"), ramp(1, {})));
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
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("book.tvd"), ramp(3, {2000, 3000}), {},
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

TEST_F(Export, WorkbookRefusesMoreRowsThanASheetHolds)
{
    auto s = read(dataFile(SensorModel::KP44, QStringLiteral("big.tvd"), ramp(1, {})));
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

}  // namespace
