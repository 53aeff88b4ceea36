// MEASURE (temporary): workbook and CSV sizes of lively sessions against the estimates.

#include "DataFilesFixture.h"

#include "ModelCodes.h"
#include "ChannelProfiles.h"
#include "Demo.h"
#include "datafiles/ExportPaths.h"
#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/WorkbookExport.h"
#include "sensor/Solutions.h"

#include <QFileInfo>
#include <QElapsedTimer>

#include <cstdio>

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
    QString livelyFile(int model, int records, const QString& name)
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, nextAddress_++, model, 0, 0);
        if (model == ModelCode::Pelagix)
            sim::setAdvancedItem(inst, 1, 4, 2);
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
        for (int k = 0; k < records; ++k) {
            std::vector<std::uint16_t> w;
            for (int i = 0; i < words; ++i)
                w.push_back(inst.recordValue(k, i));
            bytes += df::record(sessionStart().addSecs(qint64(k) * 60), w);
        }
        return df::writeFile(path(name), df::fromLogger(inst, 1, bytes).bytes());
    }
};

TEST_F(ExportRoom, Measure)
{
    const int models[] = {1, ModelCode::Pelagix, ModelCode::MVQ, ModelCode::KXR, ModelCode::KC40, ModelCode::ZKXR, ModelCode::KC44, ModelCode::MVQE, ModelCode::KP44};
    for (const int model : models) {
        for (const int records : {2000, 20000, 100000}) {
            const QString file = livelyFile(model, records, QStringLiteral("m%1_%2.tvd").arg(model).arg(records));
            auto s = read(file);
            for (const bool raw : {false, true}) {
                datafiles::RecordGrid grid;
                grid.Build(*s, raw, false);
                datafiles::ExportSource src;
                src.sensor = s.get();
                src.grid = &grid;
                src.recordCount = s->RecordCount();
                src.showRaw = raw;
                datafiles::ExportTable table;
                QString error;
                ASSERT_TRUE(table.Build(src, error));
                const QString out = path(QStringLiteral("out.xlsx"));
                QElapsedTimer t;
                t.start();
                ASSERT_TRUE(datafiles::WriteWorkbook(table, out, error)) << error.toStdString();
                const qint64 ms = t.elapsed();
                const QString csv = path(QStringLiteral("out.csv"));
                ASSERT_TRUE(datafiles::WriteCsv(table, csv, error));
                const qint64 size = QFileInfo(out).size();
                const qint64 csize = QFileInfo(csv).size();
                const int columns = table.valueColumns();
                QElapsedTimer t2;
                t2.start();
                const qint64 measured = datafiles::MeasuredWorkbookBytes(table);
                const qint64 ms2 = t2.elapsed();
                const qint64 cm = datafiles::MeasuredCsvBytes(table);
                const qint64 formula = datafiles::EstimatedWorkbookBytes(records, columns);
                std::printf("model %2d raw %d cols %2d rec %6d xlsx %9lld formula %+6.1f%% measured %+6.1f%%  csv %9lld formula %+6.1f%% measured %+6.1f%% (%lld ms, est %lld ms)\n",
                            model, int(raw), columns, records, (long long)size, 100.0 * (formula - size) / size,
                            100.0 * (measured - size) / size, (long long)csize,
                            100.0 * (datafiles::EstimatedCsvBytes(records, columns) - csize) / csize,
                            100.0 * (cm - csize) / csize, (long long)ms, (long long)ms2);
                std::fflush(stdout);
                if (records == 20000)
                    QFile::copy(out, QStringLiteral("/tmp/x/m%1_r%2.xlsx").arg(model).arg(int(raw)));
            }
        }
    }
}

}  // namespace
