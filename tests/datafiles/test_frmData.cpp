// The File Display window: loading with its messages, the grid's page and paging, the raw view,
// the export through the save dialog, and the printout into a PDF file.

#include "DataFilesFixture.h"
#include "LayoutChecks.h"

#include "datafiles/frmData.h"
#include "datafiles/frmBaroUtility.h"
#include "platform/widgets/PrintDialog.h"
#include "shell/ShellGlobals.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>

using namespace datafilestest;

namespace {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class DataWindow : public DataFilesTest {
protected:
    ~DataWindow() override
    {
        if (frmData* w = frmData::Instance())
            w->Unload();
        settle();
    }
    frmData& window()
    {
        frmData* w = frmData::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    QTableWidget* grid() { return window().findChild<QTableWidget*>(QStringLiteral("gridData")); }
    QScrollBar* vsb() { return window().findChild<QScrollBar*>(QStringLiteral("vsb")); }
    QString label(int i) { return window().findChild<QLabel*>(QStringLiteral("lblData_%1").arg(i))->text(); }
    // The record number shown in the grid's first and last page rows.
    QPair<int, int> pageRecords()
    {
        QTableWidget* g = grid();
        return {g->item(10, 0)->text().toInt(), g->item(g->rowCount() - 1, 0)->text().toInt()};
    }
};

TEST_F(DataWindow, ShowsAFileAPageAtATimeAndPagesThroughIt)
{
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("Well 3.tvd"), ramp(500, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    frmData& w = window();
    w.resize(800, 600);
    settle();
    EXPECT_EQ(frmData::CurrentFile(), file);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("File Display - Well 3.tvd"));
    EXPECT_EQ(label(1), QStringLiteral("KP40"));
    EXPECT_EQ(label(3), QStringLiteral("Field run"));
    EXPECT_EQ(label(4), QStringLiteral("500"));
    const auto took = std::find_if(env.main.statusHistory.begin(), env.main.statusHistory.end(), [](const auto& p) {
        return p.first == QLatin1String("Reading Data File") && p.second.startsWith(QLatin1String("took ")) &&
               p.second.endsWith(QLatin1String(" ms."));
    });
    EXPECT_NE(took, env.main.statusHistory.end());
    EXPECT_TRUE(std::find(env.main.statusHistory.begin(), env.main.statusHistory.end(),
                          std::make_pair(QStringLiteral("-"), QStringLiteral("Record 0 of  500"))) !=
                env.main.statusHistory.end());
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();

    // Only the fixed block and one page are in the grid.
    const qint64 lines = w.PageLines();
    ASSERT_GT(lines, 1);
    EXPECT_EQ(grid()->rowCount(), 10 + lines);
    EXPECT_EQ(grid()->columnCount(), 4);
    EXPECT_EQ(pageRecords(), qMakePair(1, int(lines)));
    EXPECT_EQ(vsb()->maximum(), 500 - lines + 1);

    // The end of the file; then a step back.
    vsb()->setValue(vsb()->maximum());
    EXPECT_EQ(pageRecords(), qMakePair(int(500 - lines + 1), 500));
    EXPECT_EQ(grid()->rowCount(), 10 + lines);
    vsb()->setValue(40);
    EXPECT_EQ(w.TopRecord(), 40);
    EXPECT_EQ(pageRecords().first, 40);

    // Hiding the statistics adds nine lines to the page.
    window().findChild<QCheckBox*>(QStringLiteral("chkStatistics"))->setChecked(false);
    EXPECT_EQ(w.PageLines(), lines + 9);
    EXPECT_EQ(grid()->rowCount(), 10 + lines + 9);
    EXPECT_TRUE(grid()->isRowHidden(2));
}

TEST_F(DataWindow, EmptyFilesCancelledDialogsAndTimeGoingBack)
{
    // A file without records.
    EXPECT_FALSE(frmData::Display(dataFile(SensorModel::KP44, QStringLiteral("empty.tvd"), {})));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Empty file!")});
    settle();
    EXPECT_EQ(frmData::Instance(), nullptr);

    // The open dialog cancelled with nothing shown.
    EXPECT_FALSE(frmData::Display(QString()));
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].title, QStringLiteral("Open a Data File for Display"));
    settle();
    EXPECT_EQ(frmData::Instance(), nullptr);

    // Record 30 goes back in time: the window opens there after the warning, the row is red.
    std::vector<Rec> records = ramp(100, {2000, 3000});
    records[29].seconds = records[28].seconds - 30;
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("back.tvd"), records);
    env.prompts.shown.clear();
    ASSERT_TRUE(frmData::Display(file));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("One or more records possibly corrupt. First instance near record # 30")});
    EXPECT_EQ(window().TopRecord(), std::min<qint64>(30, 100 - window().PageLines() + 1));
    const int row = 10 + int(30 - window().TopRecord());
    EXPECT_EQ(grid()->item(row, 0)->text(), QStringLiteral("30"));
    EXPECT_EQ(grid()->item(row, 1)->foreground().color(), QColor(196, 0, 0));
    EXPECT_EQ(window().RowTip(row), QStringLiteral("Sample 30 timestamp is out of order."));

    // A cancelled dialog over a shown file keeps it.
    EXPECT_TRUE(frmData::Display(QString()));
    EXPECT_EQ(frmData::CurrentFile(), file);
}

TEST_F(DataWindow, AltAddsRawCountsAndADropOpensOneFile)
{
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("raw.tvd"), ramp(5, {2000, 3000}));
    env.desktop.alt = true;
    ASSERT_TRUE(frmData::Display(file));
    env.desktop.alt = false;
    EXPECT_TRUE(window().ShowRaw());
    EXPECT_EQ(grid()->columnCount(), 6);
    EXPECT_EQ(grid()->item(0, 4)->text(), QStringLiteral("Temperature(raw)"));

    // One compensated file dropped on the grid replaces it (without Alt: no raw columns).
    std::vector<df::TvbRecord> records{tvbRecord(0, 10, 12, 24.7f), tvbRecord(1, 11, 12, 25.7f)};
    const QString tvb = df::writeFile(path(QStringLiteral("Well.TVB")), compensated(records));
    EXPECT_TRUE(window().DropFiles({QUrl::fromLocalFile(tvb)}));
    settle();
    EXPECT_EQ(frmData::CurrentFile(), tvb);
    EXPECT_TRUE(window().IsCompensated());
    EXPECT_EQ(grid()->columnCount(), 4);

    // Two files at once, or another kind of file: nothing.
    EXPECT_FALSE(window().DropFiles({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)}));
    EXPECT_FALSE(window().DropFiles({QUrl::fromLocalFile(path(QStringLiteral("notes.txt")))}));
    settle();
    EXPECT_EQ(frmData::CurrentFile(), tvb);
}

TEST_F(DataWindow, ExportThroughTheSaveDialog)
{
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("site.2025.tvd"), ramp(5, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    // CSV, then opened.
    env.prompts.answerFiles({path(QStringLiteral("site"))}, 1);
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_TRUE(window().mnuFileExport());
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].proposedName, QStringLiteral("site"));
    EXPECT_EQ(env.prompts.fileDialogs[0].title, QStringLiteral("Export Session Data"));
    const QString csv = path(QStringLiteral("site.csv"));
    EXPECT_TRUE(contents(csv).startsWith("\r\nAdvanced Calibration Data\r\n"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Export Complete.\r\nOpen in Excel?")});
    EXPECT_EQ(env.desktop.opened, QStringList{csv});

    // A workbook: ".xlsx", not opened.
    env.prompts.answerFiles({path(QStringLiteral("site.xls"))}, 2);
    env.prompts.answer(platform::Answer::No);
    window().mnuFileExport();
    EXPECT_TRUE(contents(path(QStringLiteral("site.xlsx"))).startsWith("PK"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("site.xls.csv"))));
    EXPECT_EQ(env.desktop.opened.size(), 1);

    // A target that cannot be written: an error, nothing claimed.
    env.prompts.shown.clear();
    window().Export(path(QStringLiteral("missing/site")), 1);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Error writing the export file site.csv")));
}

class PdfDialog : public platform::PrintDialog {
public:
    QString file;
    int shows = 0;
    bool choose(QPrinter& printer, const QString&) override
    {
        ++shows;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        return true;
    }
};

TEST(PrintLayout, RecordsPerPage)
{
    // Letter paper, 240-twip rows: Int(13400 / 240) - 10 = 45.
    EXPECT_EQ(frmData::PrintLinesPerPage(15840, 240, 10), 45);
    EXPECT_EQ(frmData::PrintLinesPerPage(2440 + 10 * 240, 240, 10), 0);
}

TEST_F(DataWindow, PrintsEveryPageIntoTheChosenPrinter)
{
    gsCompanyName = QStringLiteral("Hydro Field Services");
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("print.tvd"), ramp(120, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    const qint64 top = window().TopRecord();
    PdfDialog dialog;
    dialog.file = path(QStringLiteral("print.pdf"));
    platform::setPrintDialog(&dialog);
    env.main.statusHistory.clear();
    EXPECT_TRUE(window().mnuFilePrint());
    platform::setPrintDialog(nullptr);
    gsCompanyName.clear();

    const qint64 perPage = frmData::PrintLinesPerPage(15840, window().RowHeight(), 10);
    const qint64 pages = (120 + perPage - 1) / perPage;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dialog.file});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dialog.file, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Hydro Field Services")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Page %1").arg(pages)));
    EXPECT_TRUE(printed.contains(QStringLiteral("Sensor SN")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Std Deviation")));
    EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("\\n\\s*120\\s"))));
    EXPECT_TRUE(std::find(env.main.statusHistory.begin(), env.main.statusHistory.end(),
                          std::make_pair(QStringLiteral("-"), QStringLiteral("Page 2"))) != env.main.statusHistory.end());
    EXPECT_EQ(env.main.statusHistory.back(), std::make_pair(QString(), QString()));
    EXPECT_EQ(window().TopRecord(), top);
}

}  // namespace

TEST_F(DataWindow, TheWindowsShowTheirTextsInFull)
{
    const QString file = dataFile(SensorModel::KP44, QStringLiteral("Well 3.tvd"), ramp(50, {2000, 3000}));
    frmBaroUtility baro;
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const std::vector<Case> cases = {
        {"file display", [&]() -> QWidget* {
             EXPECT_TRUE(frmData::Display(file));
             window().resize(800, 600);
             return &window();
         }},
        {"file display at its largest font", [&]() -> QWidget* {
             window().SetFontSize(14);
             return &window();
         }},
        {"barometric compensation", [&]() -> QWidget* { return &baro; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        settle();
        EXPECT_EQ(testsupport::clippedTextsWhenShown(w), QStringList());
    }
}
