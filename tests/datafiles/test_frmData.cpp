// The File Display window: loading with its messages, the grid's page and paging, the raw view,
// the export through the save dialog, and the printout into a PDF file.

#include "DataFilesFixture.h"
#include "FileSizeLimit.h"
#include "KilledChild.h"
#include "LayoutChecks.h"
#include "Locales.h"
#include "ModelCodes.h"
#include "PdfPrintDialog.h"
#include "UnwritableFile.h"

#include "datafiles/frmData.h"
#include "datafiles/frmBaroUtility.h"
#include "platform/AppSettings.h"
#include "platform/widgets/WidgetSeams.h"
#include "platform/widgets/PrintDialog.h"
#include "shell/Main.h"
#include "shell/ShellGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QTableView>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <QWheelEvent>

#include <cerrno>
#include <cstring>
#include <functional>

#include <unistd.h>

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

    // Runs Write (an export or a printout of a large file into the target it is given) in a child
    // process that is killed at the work's second turn of the event loop; the target named Name
    // then holds what it held before, and its folder holds nothing else.
    void killMidway(const QString& name, const std::function<void(const QString& target)>& write)
    {
        if (const QString folder = testsupport::KilledChild::folder(); !folder.isEmpty()) {
            ASSERT_TRUE(frmData::Display(dataFile(ModelCode::KP44, QStringLiteral("big.tvd"), ramp(25000, {2000, 3000}, 1))));
            env.clock.at(env.clock.ms() + 15, [] { testsupport::KilledChild::waitForKill(); });
            write(QDir(folder).filePath(name));
            FAIL() << "The work ended before it was killed.";
        }
        QTemporaryDir out;
        const QString target = out.filePath(name);
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("what the file held before");
        }
        QString why;
        ASSERT_TRUE(testsupport::KilledChild::runAndKill(out.path(), &why)) << why.toStdString();
        EXPECT_EQ(contents(target), QByteArray("what the file held before"));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{name});
    }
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
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("Well 3.tvd"), ramp(500, {2000, 3000}));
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
        return p.first == QLatin1String("Data File Read") && p.second.startsWith(QLatin1String("took ")) &&
               p.second.endsWith(QLatin1String(" ms."));
    });
    EXPECT_NE(took, env.main.statusHistory.end());
    // Once the file is shown, panel 1 no longer says it is being read ("-" leaves it as it is).
    const auto lastPanel1 = std::find_if(env.main.statusHistory.rbegin(), env.main.statusHistory.rend(),
                                         [](const auto& p) { return p.first != QLatin1String("-"); });
    ASSERT_NE(lastPanel1, env.main.statusHistory.rend());
    EXPECT_EQ(lastPanel1->first, QStringLiteral("Data File Read"));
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

// A file paged to its end by keys, then another opened in the same window: the new one shows from
// its first record (or from its first record out of time order), never from where the old one
// was left.
TEST_F(DataWindow, TheNextFileOpensAtItsFirstRecord)
{
    std::vector<Rec> back = ramp(400, {2000, 3000});
    back[59].seconds = back[58].seconds - 30;
    struct Case {
        const char* what;
        QString file;
        qint64 top;
    };
    const Case cases[] = {
        {"as long", dataFile(ModelCode::KP44, QStringLiteral("same.tvd"), ramp(500, {2100, 3100})), 1},
        {"shorter", dataFile(ModelCode::KP44, QStringLiteral("short.tvd"), ramp(250, {2200, 3200})), 1},
        {"time going back at record 60", dataFile(ModelCode::KP44, QStringLiteral("back.tvd"), back), 60},
    };
    const QString first = dataFile(ModelCode::KP44, QStringLiteral("first.tvd"), ramp(500, {2000, 3000}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(frmData::Display(first));
        frmData& w = window();
        w.resize(800, 600);
        settle();
        QWidget* focus = w.findChild<QWidget*>(QStringLiteral("picFocus"));
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(focus, &end);
        ASSERT_EQ(pageRecords().second, 500);
        ASSERT_GT(w.TopRecord(), 100);
        env.prompts.shown.clear();
        ASSERT_TRUE(frmData::Display(c.file));
        EXPECT_EQ(frmData::CurrentFile(), c.file);
        EXPECT_EQ(w.TopRecord(), c.top);
        EXPECT_EQ(pageRecords().first, c.top);
        EXPECT_EQ(vsb()->value(), c.top);
        // Down moves on from there.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &down);
        EXPECT_EQ(pageRecords().first, c.top + 1);
    }
}

TEST_F(DataWindow, EmptyFilesCancelledDialogsAndTimeGoingBack)
{
    // A file without records.
    EXPECT_FALSE(frmData::Display(dataFile(ModelCode::KP44, QStringLiteral("empty.tvd"), {})));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Empty file!")});
    settle();
    EXPECT_EQ(frmData::Instance(), nullptr);

    // The open dialog cancelled with nothing shown.
    EXPECT_FALSE(frmData::Display(QString()));
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].title, QStringLiteral("Open a Data File for Display"));
    settle();
    EXPECT_EQ(frmData::Instance(), nullptr);
    // A window never shown keeps no place of its own.
    for (const char* key : {"Left", "Top", "Width", "Height"})
        EXPECT_FALSE(AppSettings::Contains(QStringLiteral("Data"), QLatin1String(key))) << key;

    // Record 30 goes back in time: the window opens there after the warning, the row is red.
    std::vector<Rec> records = ramp(100, {2000, 3000});
    records[29].seconds = records[28].seconds - 30;
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("back.tvd"), records);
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
    // The window shown keeps its place when it closes.
    window().Unload();
    settle();
    EXPECT_TRUE(AppSettings::Contains(QStringLiteral("Data"), QStringLiteral("Width")));
}

TEST_F(DataWindow, AltAddsRawCountsAndADropOpensOneFile)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("raw.tvd"), ramp(5, {2000, 3000}));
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
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("site.2025.tvd"), ramp(5, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    // CSV, then opened.
    env.prompts.answerFiles({path(QStringLiteral("site"))}, 1);
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_TRUE(window().mnuFileExport());
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].proposedName, QStringLiteral("site"));
    EXPECT_EQ(env.prompts.fileDialogs[0].title, QStringLiteral("Export Session Data"));
    const QString csv = path(QStringLiteral("site.csv"));
    EXPECT_TRUE(contents(csv).startsWith("\xEF\xBB\xBF\r\nAdvanced Calibration Data\r\n"));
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
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Error writing the export file \"%1\" - nothing was exported.\r\n")
                                          .arg(QDir::toNativeSeparators(path(QStringLiteral("missing/site.csv"))))));
}

TEST_F(DataWindow, OpeningTheExportSaysSoWhenNoProgramOpensIt)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("site.tvd"), ramp(5, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    env.desktop.launches = false;
    struct Case {
        int filter;
        const char* given;
        const char* written;
        const char* text;
    };
    const Case cases[] = {
        {1, "site", "site.csv", "The export could not be opened: no program for opening CSV files is set up on this computer."},
        {2, "site.xlsx", "site.xlsx", "The workbook could not be opened: no program for opening workbooks is set up on this computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        env.prompts.shown.clear();
        env.prompts.answerFiles({path(QLatin1String(c.given))}, c.filter);
        env.prompts.answer(platform::Answer::Yes);
        window().mnuFileExport();
        const QString written = path(QLatin1String(c.written));
        EXPECT_EQ(env.desktop.opened.constLast(), written);
        EXPECT_EQ(shown(), (QStringList{QStringLiteral("Export Complete.\r\nOpen in Excel?"),
                                        QLatin1String(c.text) + QStringLiteral("\r\n\r\nThe file is ") +
                                            QDir::toNativeSeparators(written) + QLatin1Char('.')}));
        ASSERT_EQ(env.prompts.shown.size(), 2u);
        EXPECT_EQ(env.prompts.shown[1].icon, platform::Icon::Warning);
        EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Quorvex - File Export"));
    }
}

using PdfDialog = testsupport::PdfPrintDialog;
using testsupport::PdfText;

TEST(PrintLayout, RecordsPerPage)
{
    // Letter paper, 240-twip rows: Int(13400 / 240) - 10 = 45.
    EXPECT_EQ(frmData::PrintLinesPerPage(15840, 240, 10), 45);
    EXPECT_EQ(frmData::PrintLinesPerPage(2440 + 10 * 240, 240, 10), 0);
}

TEST_F(DataWindow, ALargeFileShowsItsReadingAtAReadablePaceAndItsEnd)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("large.tvd"), ramp(5000, {2000, 3000}));
    env.main.statusHistory.clear();
    ASSERT_TRUE(frmData::Display(file));
    QStringList records;
    for (const auto& [text, ext] : env.main.statusHistory)
        if (ext.startsWith(QLatin1String("Record ")))
            records << ext;
    // The reader reports every 100 records. Here the reading takes no time on the program's clock:
    // it shows its start and its end (and the statistics' passes their starts), never a record
    // in between.
    EXPECT_EQ(records.first(), QStringLiteral("Record 0 of  5000"));
    EXPECT_TRUE(records.contains(QStringLiteral("Record 5000 of  5000")));
    EXPECT_EQ(records.filter(QRegularExpression(QStringLiteral("^Record [1-4]\\d* of"))), QStringList());
}

TEST_F(DataWindow, PrintsEveryPageIntoTheChosenPrinter)
{
    gPrefs.gsCompanyName = QStringLiteral("Hydro Field Services");
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("print.tvd"), ramp(120, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    const qint64 top = window().TopRecord();
    PdfDialog dialog;
    dialog.file = path(QStringLiteral("print.pdf"));
    platform::setPrintDialog(&dialog);
    env.main.statusHistory.clear();
    // A page takes a while to print: the status bar names each.
    env.clock.eventTurnMs = 100;
    EXPECT_TRUE(window().mnuFilePrint());
    env.clock.eventTurnMs = 10;
    platform::setPrintDialog(nullptr);
    gPrefs.gsCompanyName.clear();

    const qint64 perPage = frmData::PrintLinesPerPage(15840, window().RowHeight(), 10);
    const qint64 pages = (120 + perPage - 1) / perPage;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dialog.file});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    const QString printed = PdfText(dialog.file);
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

TEST_F(DataWindow, PrintRefusalsAndFailuresEachSayOneThing)
{
    ASSERT_TRUE(frmData::Display(dataFile(ModelCode::KP44, QStringLiteral("refusals.tvd"), ramp(20, {2000, 3000}))));
    testsupport::CheckPrintRefusals(
        {{"cancelled dialog", [](PdfDialog& d) { d.accept = false; }, {}},
         // A page of 2.5 inches: 3600 twips less the 2440 of the head and foot leave room for no
         // row below the ten fixed ones.
         {"no row fits",
          [](PdfDialog& d) { d.page = QPageSize(QSizeF(8.5, 2.5), QPageSize::Inch, QString(), QPageSize::ExactMatch); },
          {QStringLiteral("The page is too short to hold the grid's fixed rows and one record row. Choose a "
                          "larger paper size or a smaller font.")}},
         {"no such folder", [this](PdfDialog& d) { d.file = path(QStringLiteral("no such folder/print.pdf")); },
          {QStringLiteral("The printout could not be written to \"%1\":\r\nNo such file or directory")
               .arg(path(QStringLiteral("no such folder/print.pdf")))}},
         {"a link to a pipe",
          [this](PdfDialog& d) {
              d.file = path(QStringLiteral("pipe.pdf"));
              ASSERT_TRUE(testsupport::MakeFifo(path(QStringLiteral("pipe"))));
              ASSERT_TRUE(QFile::link(path(QStringLiteral("pipe")), d.file));
          },
          {QStringLiteral("\"%1\" leads to a pipe (%2), not to a regular file: nothing was written to it.")
               .arg(path(QStringLiteral("pipe.pdf")), path(QStringLiteral("pipe")))}}},
        path(QStringLiteral("refused.pdf")), QStringLiteral("Data"), env.prompts, [this] { window().PrintSessionData(); });
}

TEST_F(DataWindow, PrintedHeadShowsItsValuesWhole)
{
    gPrefs.gsCompanyName = QStringLiteral("Hydro Field Services");
    sim::ProfileOptions options;
    options.description = QStringLiteral("North well");
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("head.tvd"), ramp(12, {2000, 3000}), {},
                                  QStringLiteral("Spring survey"), options);
    ASSERT_TRUE(frmData::Display(file));
    PdfDialog dialog;
    dialog.file = path(QStringLiteral("head.pdf"));
    platform::setPrintDialog(&dialog);
    window().PrintSessionData();
    platform::setPrintDialog(nullptr);
    gPrefs.gsCompanyName.clear();
    const QStringList lines = PdfText(dialog.file).split(QLatin1Char('\n'));
    // The captions on one line and the values, whole, on the next.
    const auto captions = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("Sensor SN")) && l.contains(QStringLiteral("Records"));
    });
    ASSERT_NE(captions, lines.end());
    ASSERT_NE(captions + 1, lines.end());
    const QString values = *(captions + 1);
    for (const QString& v : {label(0), QStringLiteral("KP40"), QStringLiteral("North well"), QStringLiteral("Spring survey"),
                             QStringLiteral("12")})
        EXPECT_TRUE(values.contains(v)) << values.toStdString() << " / " << v.toStdString();
}

TEST_F(DataWindow, PrintedGridHoldsEveryColumnWithinThePage)
{
    // A Pelagix session of its four field channels: the grid is wider than a Letter page. With
    // Alt its raw counts make it wider still than the grid narrowed as far as it goes.
    const QString file = dataFile(ModelCode::Pelagix, QStringLiteral("four.tvd"), ramp(12, {2000, 3000, 4000, 5000}), {},
                                  QStringLiteral("Session 1"), sim::ProfileOptions{});
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "with raw counts" : "values");
        env.desktop.alt = raw;
        ASSERT_TRUE(frmData::Display(file));
        env.desktop.alt = false;
        PdfDialog dialog;
        dialog.file = path(QStringLiteral("four.pdf"));
        platform::setPrintDialog(&dialog);
        window().PrintSessionData();
        platform::setPrintDialog(nullptr);
        EXPECT_EQ(shown(), QStringList());

        // No word runs past the page's right edge.
        QProcess boxes;
        boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), dialog.file, QStringLiteral("-")});
        ASSERT_TRUE(boxes.waitForFinished(30000));
        const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
        const auto width = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(html);
        ASSERT_TRUE(width.hasMatch());
        auto words = QRegularExpression(QStringLiteral("<word [^>]*xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>")).globalMatch(html);
        int count = 0;
        while (words.hasNext()) {
            const auto w = words.next();
            ++count;
            EXPECT_LE(w.captured(1).toDouble(), width.captured(1).toDouble()) << w.captured(2).toStdString();
        }
        EXPECT_GT(count, 100);

        // Every channel's heading, and its title and first value each on a line with the record
        // number and time (on the page of its band of columns, when the grid takes more than one).
        const QStringList lines = PdfText(dialog.file).split(QLatin1Char('\n'));
        const auto onALine = [&lines](const QStringList& cells) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
                qsizetype from = 0;
                for (const QString& cell : cells) {
                    from = l.indexOf(cell, from);
                    if (from < 0)
                        return false;
                    from += cell.size();
                }
                return true;
            });
        };
        QTableWidget* g = grid();
        const int titles = datafiles::RecordGrid::TitleRow;
        const auto text = [g](int r, int c) { return g->item(r, c) ? g->item(r, c)->text().trimmed() : QString(); };
        QStringList headings;
        for (int c = 2; c < g->columnCount(); ++c) {
            SCOPED_TRACE(c);
            headings << text(0, c);
            EXPECT_TRUE(onALine({text(0, c)}));
            EXPECT_TRUE(onALine({text(titles, 0), text(titles, 1), text(titles, c)}));
            EXPECT_TRUE(onALine({text(titles + 1, 0), text(titles + 1, 1), text(titles + 1, c)}));
        }
        EXPECT_EQ(headings.mid(0, 4),
                  (QStringList{QStringLiteral("Temperature-1(°C)"), QStringLiteral("pH-2(pH)"),
                               QStringLiteral("ISE-Chloride-3(ppm)"), QStringLiteral("Redox-4(mV Eh)")}));
        EXPECT_EQ(headings.size(), raw ? 8 : 4);
    }
}

TEST_F(DataWindow, ClosingTheWindowOrShowingAnotherFileStopsAnExportOrAPrintout)
{
    // Three pumps of events during the export (at the start, after 10000 and 20000 records) and one
    // after each printed page; the window is closed, or another file shown, at the second.
    const QString big = dataFile(ModelCode::KP44, QStringLiteral("big.tvd"), ramp(25000, {2000, 3000}, 1));
    const QString other = dataFile(ModelCode::KP44, QStringLiteral("other.tvd"), ramp(5, {2000, 3000}));
    PdfDialog dialog;
    dialog.file = path(QStringLiteral("out.pdf"));
    platform::setPrintDialog(&dialog);
    enum class Output { Csv, Workbook, Print };
    struct Case {
        const char* name;
        Output output;
        bool close;
    };
    const Case cases[] = {{"csv, closed", Output::Csv, true},         {"csv, other file", Output::Csv, false},
                          {"workbook, closed", Output::Workbook, true}, {"workbook, other file", Output::Workbook, false},
                          {"print, closed", Output::Print, true},     {"print, other file", Output::Print, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(frmData::Display(big));
        env.prompts.shown.clear();
        // At the second turn of the event loop from here (a turn moves the clock on 10 ms).
        const int pumps = env.clock.processEventsCalls;
        auto acted = std::make_shared<bool>(false);
        env.clock.at(env.clock.ms() + 15, [this, acted, close = c.close, other] {
            *acted = true;
            if (close)
                window().mnuFileClose();
            else
                frmData::Display(other);
        });
        if (c.output == Output::Print)
            window().PrintSessionData();
        else
            window().Export(path(QStringLiteral("out")), c.output == Output::Csv ? 1 : 2);
        settle();
        ASSERT_TRUE(*acted);
        EXPECT_EQ(env.clock.processEventsCalls, pumps + 2);
        const QString stopped = c.output == Output::Print
                                    ? QStringLiteral("Printing stopped: the File Display window was closed or shows "
                                                     "another file. Nothing was printed.")
                                    : QStringLiteral("The export was stopped: the File Display window was closed or "
                                                     "shows another file. Nothing was exported.");
        EXPECT_EQ(shown(), QStringList{stopped});
        // Nothing left: no output, no working file.
        EXPECT_EQ(QDir(env.dir.path()).entryList({QStringLiteral("out*"), QStringLiteral(".*export*")},
                                                 QDir::Files | QDir::Hidden),
                  QStringList());
        if (c.close) {
            EXPECT_EQ(frmData::Instance(), nullptr);
        } else {
            EXPECT_EQ(frmData::CurrentFile(), other);
            EXPECT_EQ(label(4), QStringLiteral("5"));
        }
        env.desktop.pointerHistory.clear();
        EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
    }
    platform::setPrintDialog(nullptr);
}

TEST_F(DataWindow, AKilledWorkbookExportLeavesTheOldWorkbookAndNothingBeside)
{
    killMidway(QStringLiteral("out.xlsx"), [this](const QString& target) { window().Export(target, 2); });
}

TEST_F(DataWindow, AKilledPrintoutLeavesTheOldPdfAndNothingBeside)
{
    killMidway(QStringLiteral("out.pdf"), [this](const QString& target) {
        PdfDialog dialog;
        dialog.file = target;
        platform::setPrintDialog(&dialog);
        window().PrintSessionData();
        platform::setPrintDialog(nullptr);
    });
}

TEST_F(DataWindow, ExportAsksBeforeReplacingAFileItsExtensionNames)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("site.tvd"), ramp(5, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    for (const char* existing : {"site.csv", "site.xlsx"}) {
        SCOPED_TRACE(existing);
        const QString target = path(QLatin1String(existing));
        const int filterIndex = QString::fromLatin1(existing).endsWith(QLatin1String(".csv")) ? 1 : 2;
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        // "site" typed: the question names the file; No shows the dialog again, which is cancelled.
        env.prompts.shown.clear();
        env.prompts.fileDialogs.clear();
        env.prompts.answerFiles({path(QStringLiteral("site"))}, filterIndex);
        env.prompts.answer(platform::Answer::No);
        window().mnuFileExport();
        EXPECT_EQ(shown(), QStringList{QString::fromLatin1(existing) + QStringLiteral(" already exists.\r\nDo you want to replace it?")});
        EXPECT_EQ(env.prompts.fileDialogs.size(), 2u);
        EXPECT_EQ(contents(target), QByteArray("kept"));
        // Yes replaces it.
        env.prompts.shown.clear();
        env.prompts.answerFiles({path(QStringLiteral("site"))}, filterIndex);
        env.prompts.answer(platform::Answer::Yes);
        env.prompts.answer(platform::Answer::No);
        window().mnuFileExport();
        EXPECT_EQ(shown().size(), 2);
        EXPECT_NE(contents(target), QByteArray("kept"));
    }
}

// An export over a file the user may write, in a folder that may not be written: the export is
// written beside the file it replaces, so the folder is what the message names.
TEST_F(DataWindow, AnExportRefusedByItsFolderNamesTheFolder)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("own.tvd"), ramp(5, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // Permissions do not stop the superuser: the file system's immutable flag does.
    const QString reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES));
    for (const char* name : {"own.csv", "own.xlsx"}) {
        SCOPED_TRACE(name);
        const QString target = QDir(locked).filePath(QLatin1String(name));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        const testsupport::UnwritableFile guard(locked);
        ASSERT_TRUE(guard.active());
        env.prompts.shown.clear();
        env.prompts.answerFiles({QDir(locked).filePath(QStringLiteral("own"))}, QByteArray(name).endsWith(".csv") ? 1 : 2);
        env.prompts.answer(platform::Answer::Yes);  // replace it
        window().mnuFileExport();
        EXPECT_EQ(shown(), (QStringList{QLatin1String(name) + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                                        QStringLiteral("Error writing the export file \"%1\" - nothing was exported.\r\n"
                                                       "The folder \"%2\" cannot be written: %3.")
                                            .arg(QDir::toNativeSeparators(target), locked, reason)}));
        EXPECT_EQ(contents(target), QByteArray("kept"));
    }
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("own.csv"), QStringLiteral("own.xlsx")}));
}

TEST_F(DataWindow, AFullDiskIsReportedInTheSystemsWords)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("full.tvd"), ramp(500, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    for (int filterIndex : {1, 2}) {
        SCOPED_TRACE(filterIndex);
        env.prompts.shown.clear();
        {
            testsupport::FileSizeLimit limit(4096);
            window().Export(path(QStringLiteral("full")), filterIndex);
        }
        // The whole path: the folder is as likely the cause as the file.
        EXPECT_EQ(shown(), QStringList{QStringLiteral("Error writing the export file \"%1\" - nothing was exported.\r\n%2")
                                           .arg(QDir::toNativeSeparators(path(QLatin1String(filterIndex == 1 ? "full.csv" : "full.xlsx"))),
                                                testsupport::FileSizeLimit::reason())});
        EXPECT_EQ(QDir(env.dir.path()).entryList({QStringLiteral("full.csv*"), QStringLiteral("full.xlsx*"), QStringLiteral(".export*")},
                                                 QDir::Files | QDir::Hidden),
                  QStringList());
    }
    // The printout: the PDF engine does not pass on the refused writes; the file it leaves tells.
    PdfDialog dialog;
    dialog.file = path(QStringLiteral("old.pdf"));
    platform::setPrintDialog(&dialog);
    testsupport::CheckPrintOntoAFullDisk(dialog, env.prompts, [this] { window().PrintSessionData(); });
    platform::setPrintDialog(nullptr);
}

TEST_F(DataWindow, WheelAndPagingKeysPageThroughTheFile)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("keys.tvd"), ramp(300, {2000, 3000}));
    ASSERT_TRUE(frmData::Display(file));
    frmData& w = window();
    w.resize(800, 600);
    settle();
    const qint64 page = w.PageLines();
    ASSERT_GT(page, 2);
    QWidget* focus = w.findChild<QWidget*>(QStringLiteral("picFocus"));
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(focus, &press);
    };
    key(Qt::Key_PageDown);
    EXPECT_EQ(w.TopRecord(), 1 + (page - 1));
    EXPECT_EQ(pageRecords().first, w.TopRecord());
    key(Qt::Key_Down);
    EXPECT_EQ(w.TopRecord(), page + 1);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.TopRecord(), 300 - page + 1);
    EXPECT_EQ(pageRecords().second, 300);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.TopRecord(), 1);
    // The wheel over the grid: a notch down moves the system's wheel lines.
    QWidget* viewport = grid()->viewport();
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(w.TopRecord(), 1 + QApplication::wheelScrollLines());
    // Over Rec# and Date/Time, which stay in view above the grid's cells, the same.
    auto* fixed = grid()->findChild<QTableView*>(QStringLiteral("frozenColumns"));
    ASSERT_NE(fixed, nullptr);
    ASSERT_TRUE(fixed->isVisible());
    QWheelEvent overFixed(QPointF(10, 10), fixed->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fixed->viewport(), &overFixed);
    EXPECT_EQ(w.TopRecord(), 1);
    QCoreApplication::sendEvent(fixed->viewport(), &wheel);
    EXPECT_EQ(w.TopRecord(), 1 + QApplication::wheelScrollLines());
    // The grid itself pages the same way.
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(grid(), &pageUp);
    EXPECT_EQ(w.TopRecord(), 1);
}

TEST_F(DataWindow, HeaderLabelsStayInViewAndClearOfTheStatisticsBox)
{
    sim::ProfileOptions options;
    options.description = QStringLiteral("Observation well north");
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("labels.tvd"), ramp(40, {2000, 3000}), {},
                                  QStringLiteral("Spring survey"), options);
    ASSERT_TRUE(frmData::Display(file));
    frmData& w = window();
    QWidget* box = w.findChild<QWidget*>(QStringLiteral("chkStatistics"));
    auto visibleLabels = [&] {
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            QLabel* data = w.findChild<QLabel*>(QStringLiteral("lblData_%1").arg(i));
            QLabel* info = w.findChild<QLabel*>(QStringLiteral("lblInfo_%1").arg(i));
            EXPECT_EQ(data->isVisible(), info->isVisible());
            if (!data->isVisible())
                continue;
            ++n;
            // A shown label ends left of the box.
            EXPECT_LT(data->geometry().right(), box->geometry().left()) << i;
        }
        return n;
    };
    // Small, then large (as a maximised window), then small again.
    w.resize(400, 500);
    settle();
    const int small = visibleLabels();
    EXPECT_LT(small, 5);
    w.resize(1600, 900);
    settle();
    EXPECT_EQ(visibleLabels(), 5);
    w.resize(400, 500);
    settle();
    EXPECT_EQ(visibleLabels(), small);
}

// A desktop's locale reaches the program twice: Qt's default locale (the numbers on screen) and
// the C library's, which QApplication sets from the environment. The grid follows the first; the
// exports follow neither: their numbers keep a point, and the workbook is the very same file
// whatever the C library's locale (its writing library formats numbers through the C library).
TEST_F(DataWindow, GridValuesFollowTheRegionalDecimalMarkAndExportsNeither)
{
    std::vector<df::TvbRecord> records{tvbRecord(0, 10.5f, 12.25f, 24.75f), tvbRecord(1, 11, 12.5f, 25.5f)};
    const QString tvb = df::writeFile(path(QStringLiteral("Mark.tvb")), compensated(records));
    const auto member = [](const QString& file, const char* name) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QLatin1String(name)});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    };
    // Where two files part, with the bytes around it; empty when they are the same.
    const auto parting = [](const QByteArray& a, const QByteArray& b) {
        qsizetype i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        if (i == a.size() && i == b.size())
            return std::string();
        const qsizetype from = std::max<qsizetype>(0, i - 40);
        return ("at byte " + QByteArray::number(i) + ": ..." + a.mid(from, 80) + "... against ..." + b.mid(from, 80) + "...")
            .toStdString();
    };
    struct Case {
        const char* locale;
        const char* value;     // the first record's compensated pressure (3 decimals in psi)
        const char* mean;      // its mean, in the statistics block
    };
    for (const Case& c : {Case{"C", "10.500", "10.750"}, {"de_DE", "10,500", "10,750"}, {"fr_FR", "10,500", "10,750"}}) {
        SCOPED_TRACE(c.locale);
        testsupport::PinnedLocale pinned{QLocale(QString::fromLatin1(c.locale))};
        ASSERT_TRUE(frmData::Display(tvb));
        EXPECT_EQ(grid()->item(10, 2)->text(), QString::fromLatin1(c.value));
        EXPECT_EQ(grid()->item(4, 2)->text(), QString::fromLatin1(c.mean));
        // Both exports written with the C library's locale left at C, then set as the desktop's.
        QByteArray sheet[2], styles[2], csv[2];
        for (const int desktop : {0, 1}) {
            const std::string name = desktop ? std::string(c.locale) + ".UTF-8" : std::string("C");
            testsupport::CLibraryLocale cLocale(name.c_str());
            ASSERT_TRUE(cLocale.active()) << "the system does not know the locale " << name;
            env.prompts.answer(platform::Answer::No);
            window().Export(path(QStringLiteral("mark")), 1);
            env.prompts.answer(platform::Answer::No);
            window().Export(path(QStringLiteral("mark")), 2);
            csv[desktop] = contents(path(QStringLiteral("mark.csv")));
            sheet[desktop] = member(path(QStringLiteral("mark.xlsx")), "xl/worksheets/sheet1.xml");
            styles[desktop] = member(path(QStringLiteral("mark.xlsx")), "xl/styles.xml");
        }
        EXPECT_TRUE(csv[1].contains(",10.500,"));
        EXPECT_EQ(parting(csv[1], csv[0]), "");
        // Values, date serials, column widths and page margins with a point.
        ASSERT_FALSE(sheet[0].isEmpty());
        for (const char* written : {"<v>10.5</v>", "<v>45873.27083333334</v>", "width=\"15.7109375\"", "left=\"0.7\""})
            EXPECT_TRUE(sheet[1].contains(written)) << written;
        EXPECT_EQ(parting(sheet[1], sheet[0]), "");
        EXPECT_EQ(parting(styles[1], styles[0]), "");
        window().Unload();
        settle();
    }
}

TEST(FileDialogs, ADefaultFolderThatDoesNotExistYetIsMadeAndOpened)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Documents/Quorvex"));
    platform::WidgetPrompts prompts;
    QString shownIn;
    QString typedName;
    const auto look = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownIn = dialog->directory().absolutePath();
        const auto edits = dialog->findChildren<QLineEdit*>();
        typedName = edits.isEmpty() ? QString() : edits.constFirst()->text();
        dialog->reject();
    };
    QTimer::singleShot(0, look);
    EXPECT_TRUE(prompts.getOpenFileNames(QStringLiteral("Open"), folder, QString(), QStringLiteral("Data (*.tvd)"), 1, false)
                    .files.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(shownIn, QFileInfo(folder).absoluteFilePath());
    EXPECT_NE(typedName, QStringLiteral("Quorvex"));
}

TEST_F(DataWindow, OpensInTheMainWindowWithItsIconItsWholeHeaderAndAPageOfRecords)
{
    // The main window filling a screen of 1280 x 800, the File Display never opened before.
    Main main;
    main.resize(1280, 740);
    main.show();
    settle();
    ASSERT_TRUE(frmData::Display(dataFile(ModelCode::KP44, QStringLiteral("Opened at the smallest screen.tvd"),
                                          ramp(200, {2000, 3000}))));
    settle();
    auto* frame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->windowIcon().isNull());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(window().findChild<QLabel*>(QStringLiteral("lblInfo_%1").arg(i))->isVisible()) << i;
    EXPECT_GE(window().PageLines(), 10);
    EXPECT_TRUE(main.mdiArea()->viewport()->rect().contains(frame->geometry()));
    EXPECT_EQ(testsupport::clippedTexts(&window()), QStringList());
}

TEST_F(DataWindow, TiledAmongOtherWindowsItStaysWithinTheMainWindow)
{
    Main main;
    main.resize(1280, 800);
    main.show();
    settle();
    // Three windows before it: tiled side by side or one above the other, each slot is smaller
    // than the File Display window's smallest size, which it keeps.
    for (int k = 0; k < 3; ++k) {
        QMdiSubWindow* sub = main.mdiArea()->addSubWindow(new QWidget);
        sub->setWindowTitle(QStringLiteral("Other %1").arg(k));
        sub->show();
    }
    ASSERT_TRUE(frmData::Display(dataFile(ModelCode::KP44, QStringLiteral("tile.tvd"), ramp(50, {2000, 3000}))));
    for (const Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(o == Qt::Vertical ? "side by side" : "one above the other");
        main.TileChildren(o);
        settle();
        const QRect area = main.mdiArea()->viewport()->rect();
        const QRect frame = window().parentWidget()->geometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Its scroll bar stands inside it.
        EXPECT_LE(vsb()->geometry().right(), window().width() - 1);
    }
}

}  // namespace

TEST_F(DataWindow, TheWindowsShowTheirTextsInFull)
{
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("Well 3.tvd"), ramp(50, {2000, 3000}));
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
