// The room an export takes, as the save dialogs count it before anything is written, against the
// files the exports really write, on sessions as the instruments log them (what they read live,
// wandering a little, once a minute): never below the real size, and within 15 % of it. The
// workbook and CSV file of a data file's records (measured on them: File Display > Export), of
// every channel layout the exports know (each logging model, the raw counts beside the values, the
// old layout, a compensated file), and the estimate an upload makes for its copy before a record is
// read (values only), at 2,000 records; beyond, where the workbook is measured on blocks of its
// rows, at 20,000 and 100,000 records for the layouts that bound it; and under each desktop
// language.

#include "DataFilesFixture.h"

#include "ChannelProfiles.h"
#include "Demo.h"
#include "ModelCodes.h"
#include "datafiles/ExportPaths.h"
#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/WorkbookExport.h"
#include "sensor/Solutions.h"

#include "Locales.h"

#include <QFileInfo>

#include <cmath>
#include <random>

using namespace datafilestest;

namespace {

class ExportRoom : public DataFilesTest {
protected:
    ExportRoom()
    {
        gcSolutions.clear();
        gcSolutions.addLine(QStringLiteral("PH,KCl 3M,1"));
        gcSolutions.addLine(QStringLiteral("PH,KCl sat,2"));
    }
    ~ExportRoom() override { gcSolutions.clear(); }

    // A session of Records records, once a minute, of a logger of Model with its field channels,
    // each record what the instrument reads live (its readings wander as the demo's do).
    QString livelyFile(int model, int records)
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, nextAddress_++, model, 0, 0);
        if (model == ModelCode::Pelagix)
            sim::setAdvancedItem(inst, 1, 4, 2);  // fill solution 2 of the table
        sim::makeLively(inst, 0, sessionStart(), 77u + unsigned(model));
        sim::LoggingInstrument::SessionPlan plan;
        plan.name = QStringLiteral("Field run");
        plan.intervalSeconds = 60;
        plan.start = sessionStart();
        inst.startSession(plan);
        inst.terminateSession();
        const int words = std::max(0, inst.recordWords() - 2);
        QByteArray bytes;
        bytes.reserve(qsizetype(records) * (words + 2) * 2);
        std::vector<std::uint16_t> w(std::size_t(words), 0);
        for (int k = 0; k < records; ++k) {
            for (int i = 0; i < words; ++i)
                w[std::size_t(i)] = inst.recordValue(k, i);
            bytes += df::record(sessionStart().addSecs(qint64(k) * 60), w);
        }
        return df::writeFile(path(QStringLiteral("m%1-%2.tvd").arg(model).arg(records)),
                             df::fromLogger(inst, 1, bytes).bytes());
    }

    // A compensated file of Records records: a level and its temperature wandering around 4.19 psi
    // and 16.5 degrees, the barometric reading's time 20 s before each record's.
    QString compensatedFile(int records)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-1, 1);
        std::vector<df::TvbRecord> out;
        out.reserve(std::size_t(records));
        for (int k = 0; k < records; ++k) {
            const float swing = 0.004f * std::sin(float(k) / 40.0f);
            out.push_back(tvbRecord(k, 4.187f * (1 + swing + 0.001f * noise(random)),
                                    16.5f * (1 + swing + 0.001f * noise(random)),
                                    18.91f * (1 + swing + 0.001f * noise(random)),
                                    {qint16(8250 + 30 * noise(random)), qint16(4216 + 20 * noise(random)), 0, 0}));
        }
        return df::writeFile(path(QStringLiteral("c%1.tvb").arg(records)), compensated(out));
    }

    struct Sizes {
        qint64 workbook = 0, workbookMeasured = 0, csv = 0, csvMeasured = 0;
        int valueColumns = 0;
    };
    // The exports of File (raw counts beside the values when ShowRaw) written, and measured.
    Sizes exportsOf(const QString& file, bool showRaw, bool compensated = false, bool withCsv = true)
    {
        Sizes out;
        auto s = read(file);
        std::unique_ptr<CSensor> baro;
        if (compensated) {
            baro = std::make_unique<CSensor>();
            EXPECT_TRUE(baro->ExtractBaroData(file));
        }
        datafiles::RecordGrid grid;
        grid.Build(*s, showRaw, compensated);
        datafiles::ExportSource source;
        source.sensor = s.get();
        source.baro = baro.get();
        source.grid = &grid;
        source.recordCount = s->RecordCount();
        source.compensated = compensated;
        source.showRaw = showRaw;
        datafiles::ExportTable table;
        QString error;
        EXPECT_TRUE(table.Build(source, error)) << error.toStdString();
        const QString book = path(QStringLiteral("out.xlsx"));
        const QString csv = path(QStringLiteral("out.csv"));
        EXPECT_TRUE(datafiles::WriteWorkbook(table, book, error)) << error.toStdString();
        out.workbook = QFileInfo(book).size();
        out.workbookMeasured = datafiles::MeasuredWorkbookBytes(table);
        if (withCsv) {
            EXPECT_TRUE(datafiles::WriteCsv(table, csv, error)) << error.toStdString();
            out.csv = QFileInfo(csv).size();
            out.csvMeasured = datafiles::MeasuredCsvBytes(table);
        }
        out.valueColumns = table.valueColumns();
        return out;
    }

    // Estimate at least Real and at most 15 % above it.
    static void expectFair(const char* what, qint64 estimate, qint64 real)
    {
        EXPECT_GE(estimate, real) << what << ": " << estimate << " estimated, " << real << " written";
        EXPECT_LE(double(estimate), 1.15 * double(real)) << what << ": " << estimate << " estimated, " << real
                                                          << " written";
    }
};

const int kModels[] = {ModelCode::KP40, ModelCode::Pelagix, ModelCode::MVQ, ModelCode::KXR, ModelCode::KC40,
                       ModelCode::ZKXR, ModelCode::KC44, ModelCode::MVQE, ModelCode::KP44};

}  // namespace

TEST_F(ExportRoom, EveryLayoutOfTwoThousandRecords)
{
    for (const int model : kModels) {
        SCOPED_TRACE(ModelCode::Name(model));
        const QString file = livelyFile(model, 2000);
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(raw ? "with the raw counts" : "values");
            const Sizes s = exportsOf(file, raw);
            expectFair("workbook, measured", s.workbookMeasured, s.workbook);
            expectFair("CSV, measured", s.csvMeasured, s.csv);
            // The upload's copy, before a record is read: values only.
            if (!raw) {
                expectFair("workbook, an upload's copy", datafiles::EstimatedWorkbookBytes(2000, s.valueColumns),
                           s.workbook);
                EXPECT_GE(datafiles::EstimatedCsvBytes(2000, s.valueColumns), s.csv);
            }
        }
    }
    SCOPED_TRACE("compensated");
    const Sizes s = exportsOf(compensatedFile(2000), false, true);
    expectFair("workbook, measured", s.workbookMeasured, s.workbook);
    expectFair("CSV, measured", s.csvMeasured, s.csv);
}

// Beyond a few thousand records the workbook is measured on blocks of its rows: the narrowest
// layout (the old layout's two channels), the widest (a Pelagix's four values and their raw
// counts), the one an upload's copy overestimates most (a Pelagix's values), and a compensated
// file, at 20,000 records; a level sensor's session, and the upload's copy of it, at 100,000.
TEST_F(ExportRoom, TwentyThousandAndAHundredThousandRecords)
{
    struct Case {
        const char* name;
        int model;  // 0: a compensated file
        int records;
        bool raw;
    };
    const Case cases[] = {
        {"the old layout", ModelCode::KP40, 20000, false},
        {"a Pelagix with the raw counts", ModelCode::Pelagix, 20000, true},
        {"a Pelagix", ModelCode::Pelagix, 20000, false},
        {"compensated", 0, 20000, false},
        {"a KP44", ModelCode::KP44, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.records << " records");
        const bool csv = c.records <= 20000;
        const Sizes s = c.model == 0 ? exportsOf(compensatedFile(c.records), false, true, csv)
                                     : exportsOf(livelyFile(c.model, c.records), c.raw, false, csv);
        expectFair("workbook, measured", s.workbookMeasured, s.workbook);
        if (csv)
            expectFair("CSV, measured", s.csvMeasured, s.csv);
        if (c.model != 0 && !c.raw)
            expectFair("workbook, an upload's copy", datafiles::EstimatedWorkbookBytes(c.records, s.valueColumns),
                       s.workbook);
    }
}

// Under every desktop language (Qt's and the C library's) the measures hold: the head's dates and
// the CSV's month names follow the desktop's language, and the measures follow them.
TEST_F(ExportRoom, TheMeasuresHoldInEveryDesktopLanguage)
{
    const QString file = livelyFile(ModelCode::Pelagix, 6000);
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        const testsupport::PinnedLocale pinned(locale);
        const std::string name = locale.name().toStdString() + ".UTF-8";
        const testsupport::CLibraryLocale library(locale.language() == QLocale::C ? "C" : name.c_str());
        ASSERT_TRUE(library.active());
        const Sizes s = exportsOf(file, false);
        expectFair("workbook, measured", s.workbookMeasured, s.workbook);
        expectFair("CSV, measured", s.csvMeasured, s.csv);
    }
}
