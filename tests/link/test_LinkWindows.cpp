// The communication log window, the Modbus statistics window and the shared widget helpers,
// offscreen.

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/UtilsLog.h"
#include "link/UtilsPositions.h"
#include "link/frmLog.h"
#include "link/frmStatistics.h"
#include "link/ui/UtilsWidgets.h"

#include "FileSizeLimit.h"
#include "LayoutChecks.h"
#include "RtfRead.h"
#include "TestEnv.h"
#include "TimeBound.h"
#include "Version.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Windows that delete themselves after closing do so through a posted DeferredDelete event, which
// processEvents() on its own does not carry out when no event loop is running. The deletions are
// therefore sent first, and whatever they post is handled afterwards. Tests call this before they
// ask whether a window is gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// must tell the two apart also has to ask whether the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The system's reason for a file that cannot be made because its folder does not exist, as a
// file opened there is given it: Qt words this one itself, whatever language the C library
// speaks.
QString missingFolderReason(const QString& file)
{
    QFile probe(file);
    // Opening for writing would create the file if its folder did exist; the empty string returned
    // then matches no real reason.
    return probe.open(QIODevice::WriteOnly) ? QString() : probe.errorString();
}

// The value comes back as text because positions are stored as text; a key that is not there gives
// an empty string.
QString settingsValue(const QString& key)
{
    return platform::places().settings()->value(key).toString();
}

// The log as (colour, text) runs of the document, lines joined with "\n".
std::vector<testsupport::RtfRun> logRuns(const QPlainTextEdit* box)
{
    // Neighbouring pieces of one colour are merged, so the result does not depend on how the
    // document splits its text into fragments, and two lines of the same colour come out as one
    // run.
    std::vector<testsupport::RtfRun> runs;
    auto add = [&](const QString& text, std::optional<std::uint32_t> colour) {
        if (runs.empty() || runs.back().colour != colour)
            runs.push_back({QString(), colour});
        runs.back().text += text;
    };
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            std::optional<std::uint32_t> colour;
            // Text that was given no colour of its own stays nullopt, which keeps the box's
            // default colour apart from an explicit black.
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                colour = Colors::RGB(c.red(), c.green(), c.blue());
            }
            add(it.fragment().text(), colour);
        }
        // The line end takes the colour of the text before it, so it does not open a run of its
        // own. The last block gets none: a log that ends in a line end has an empty last block,
        // and the "\n" was already added for the block before it.
        if (b.next().isValid())
            add(QStringLiteral("\n"), runs.empty() ? std::nullopt : runs.back().colour);
    }
    return runs;
}

// The log window is a single instance reached through static functions, so one left open would
// carry its text into the next test. TearDown runs before the members are destroyed, so env is
// still there while the window closes and stores its position.
class LogWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (frmLog::Instance())
            frmLog::Instance()->close();
        flushDeletes();
    }
    testsupport::SimEnv env;
};

TEST_F(LogWindow, ColoursOfTheLinksLinesAndErrorsWithoutWindowLogging)
{
    // Closed: nothing is kept and nothing opens.
    frmLog::Log(Colors::LogBlue, QStringLiteral("lost\r\n"));
    frmLog::LogError(QStringLiteral("lost too\r\n"));
    EXPECT_FALSE(frmLog::Loaded());

    frmLog::Display();
    ASSERT_TRUE(frmLog::Loaded());
    frmLog* w = frmLog::Instance();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorvex Modbus Communications"));
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("rtfLog")), w->rtfLog);
    EXPECT_TRUE(w->rtfLog->toPlainText().isEmpty());
    QStringList menu;
    for (QAction* a : w->menuBar()->actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{"Clear!", "Save!"}));

    // This flag gates Utils::LogToWindow alone: "not shown" is dropped once it is off, while the
    // error line below still arrives.
    gLogging.gbLogToWindow = true;
    // Utils::LogToWindow puts the time stamp in front and ends the line itself; frmLog::Log, used
    // directly in other tests, writes just what it is given, line end included.
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("Query address 7"));
    Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  sent 8: 7 3 0 0 0 2 C4 6D"));
    Utils::LogToWindow(Colors::LogOrange, QStringLiteral("SensorWakeup"));
    Utils::LogToWindow(Colors::LogMagenta, QStringLiteral("<<<<< QueryClock <<<<<"));
    gLogging.gbLogToWindow = false;
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("not shown"));
    Utils::LogErrorLine(QStringLiteral("** Communications Failure **"));
    Utils::CloseErrorLog();

    // The stamp is the same to the second for all the lines, so the comparison relies on a clock
    // that stands still during the test.
    const QString stamp = QStringLiteral("03/14/26 09:26:53 ");
    const std::vector<testsupport::RtfRun> expected{
        {stamp + "Query address 7\n", Colors::RGB(0, 0, 255)},
        {stamp + "  sent 8: 7 3 0 0 0 2 C4 6D\n", Colors::RGB(0, 127, 0)},
        {stamp + "SensorWakeup\n", Colors::RGB(255, 128, 0)},
        {stamp + "<<<<< QueryClock <<<<<\n", Colors::RGB(255, 0, 255)},
        {stamp + "** Communications Failure **\n" + QString(75, '-') + "\n", Colors::RGB(255, 0, 0)},
    };
    // The failure and the 75 dashes are both red and so form one run; the dashes carry no stamp.
    EXPECT_EQ(logRuns(w->rtfLog), expected);
}

TEST_F(LogWindow, ClearLeavesTheVersionLine)
{
    frmLog::Display();
    frmLog* w = frmLog::Instance();
    frmLog::Log(Colors::LogBlue, QStringLiteral("one\r\n"));
    frmLog::LogError(QStringLiteral("two\r\n"));
    // Triggering the menu's action takes the same path as a click on it.
    w->mnuClear->trigger();
    const QString version = QStringLiteral("Version %1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision);
    EXPECT_EQ(w->rtfLog->toPlainText(), version + "\n");
    // The cursor must stand behind the line end, where the next line is written. For a version
    // 1.2.3 the line has 13 characters, the line end counts as one more, and the position is 14.
    EXPECT_EQ(w->rtfLog->textCursor().position(), version.size() + 1);
    frmLog::Log(Colors::LogBlue, QStringLiteral("next\r\n"));
    // PlainText() gives UTF-8 bytes with "\r\n" line ends, unlike the box's toPlainText(), which
    // uses "\n".
    EXPECT_EQ(w->PlainText(), (version + "\r\nnext\r\n").toUtf8());
    const auto runs = logRuns(w->rtfLog);
    // The version line with its line end is one run and the new blue line the other, so clearing
    // has also dropped the red of the error that stood there last.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].colour, std::nullopt);  // the box's default colour
    EXPECT_EQ(runs[1], (testsupport::RtfRun{"next\n", Colors::LogBlue}));
}

TEST_F(LogWindow, SaveAsTextOrRichTextByTheNamesEnding)
{
    frmLog::Display();
    frmLog* w = frmLog::Instance();
    // The accented letter and the braces are there for the two formats: the first shows the text
    // file to be UTF-8, and braces group text in RTF, so they must be escaped to come back as
    // characters.
    frmLog::Log(Colors::LogBlue, QStringLiteral("Query \u00e9 {7}\r\n"));
    frmLog::LogError(QStringLiteral("failed\r\n"));

    // The proposed name has no extension: plain text although rich text is preselected.
    env.prompts.answerSave(QStringLiteral("Log 2026-03-14 09_26_53"));
    w->mnuSave->trigger();
    ASSERT_EQ(env.prompts.saveDialogs.size(), 1u);
    // This refers to an element of the recorded dialogs, so it is read before a further save adds
    // to them.
    const auto& d = env.prompts.saveDialogs[0];
    EXPECT_EQ(d.title, QStringLiteral("Save Communication Log to File"));
    EXPECT_EQ(d.directory, gPrefs.gsDefaultPath);
    EXPECT_EQ(d.proposedName, QStringLiteral("Log 2026-03-14 09_26_53"));
    EXPECT_EQ(d.filter, QStringLiteral("Text(*.txt);;Rich Text(*.rtf)"));
    EXPECT_EQ(d.selectedFilter, QStringLiteral("Rich Text(*.rtf)"));
    // A name without a folder is taken relative to the default path.
    const QString plainPath = QDir(gPrefs.gsDefaultPath).filePath(QStringLiteral("Log 2026-03-14 09_26_53"));
    EXPECT_EQ(readFile(plainPath), QStringLiteral("Query \u00e9 {7}\r\nfailed\r\n").toUtf8());

    // The ending decides on rich text whatever its case, here small, capital and mixed.
    for (const char* name : {"mine.rtf", "MINE2.RTF", "Mine3.RtF"}) {
        env.prompts.answerSave(QString::fromLatin1(name));
        w->mnuSave->trigger();
        const auto doc = testsupport::ReadRtf(readFile(QDir(gPrefs.gsDefaultPath).filePath(QString::fromLatin1(name))));
        ASSERT_TRUE(doc.valid) << name;
        EXPECT_EQ(doc.runs, (std::vector<testsupport::RtfRun>{{QStringLiteral("Query \u00e9 {7}\n"), Colors::LogBlue},
                                                              {QStringLiteral("failed\n"), Colors::LogRed}}))
            << name;
    }

    // Cancelled: nothing written, no message.
    const auto before = QDir(gPrefs.gsDefaultPath).entryList(QDir::Files);
    // No answer has been prepared for this dialog, which makes it a cancelled one; the answers
    // given before were used up by their saves.
    w->mnuSave->trigger();
    EXPECT_EQ(QDir(gPrefs.gsDefaultPath).entryList(QDir::Files), before);
    // A pipe: left as it is, and said, naming it.
    const QString pipe = env.dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(testsupport::MakeFifo(pipe));
    env.prompts.answerSave(pipe);
    {
        // Opening a pipe for writing waits until someone reads from it, so a save that did not
        // look first would hang the test; the bound ends that after 30 seconds.
        testsupport::TimeBound bound(std::chrono::seconds(30), "Saving the log into a pipe");
        w->mnuSave->trigger();
    }
    // The list holds this one message, which also shows that the saves before it and the cancelled
    // one said nothing.
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(pipe)});
    // The pipe must not have been replaced by a regular file of the same name either.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

// Save! that fails says so, naming the file and the system's reason; an earlier file of that name
// keeps its bytes, and the message says so only where there was one.
TEST_F(LogWindow, AFailedSaveIsToldWithTheFileAndTheReason)
{
    frmLog::Display();
    frmLog* w = frmLog::Instance();
    frmLog::Log(Colors::LogBlue, QStringLiteral("Query 7 answered\r\n"));
    const QByteArray earlier = "an earlier log\r\n";
    const QString folder = gPrefs.gsDefaultPath;
    // fullDisk stands for two things at once: an earlier file is laid down first, and the save
    // then runs under the size limit. The case without it has neither, so its message must end
    // differently.
    struct Case {
        const char* name;
        QString file;
        bool fullDisk;
        QString reason;
    } cases[] = {
        {"plain text onto a full disk", QDir(folder).filePath(QStringLiteral("kept.txt")), true,
         testsupport::FileSizeLimit::reason()},
        {"rich text onto a full disk", QDir(folder).filePath(QStringLiteral("kept.rtf")), true,
         testsupport::FileSizeLimit::reason()},
        {"into a folder that does not exist", env.dir.filePath(QStringLiteral("missing/x.txt")), false,
         missingFolderReason(env.dir.filePath(QStringLiteral("missing/x.txt")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullDisk) {
            // The file is closed at the end of this block, so its 16 bytes are on disk before the
            // limit of 4 comes into force.
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
        }
        // Messages add up over the cases, and the comparison below expects exactly one.
        env.prompts.shown.clear();
        env.prompts.answerSave(c.file);
        {
            // The limit is lifted at the end of this block, before the checks read files or report
            // anything. The log line is 18 bytes long even as plain text, so it cannot fit into 4.
            std::optional<testsupport::FileSizeLimit> full;
            if (c.fullDisk)
                full.emplace(4);  // no file of the test may grow past 4 bytes
            w->mnuSave->trigger();
        }
        // What became of a file of that name is told only where there was one.
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The communication log could not be saved to\r\n%1:\r\n%2\r\n\r\n%3; the "
                                             "log is still in the window.")
                                  .arg(c.file, c.reason,
                                       c.fullDisk ? QStringLiteral("A file of that name keeps what it held")
                                                  : QStringLiteral("No file was written"))});
        ASSERT_FALSE(env.prompts.shown.empty());
        EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Warning);
        // An empty result alone could also mean an emptied file, so the next check asks for the
        // file itself.
        EXPECT_EQ(readFile(c.file), c.fullDisk ? earlier : QByteArray());
        EXPECT_EQ(QFileInfo::exists(c.file), c.fullDisk);
    }
    // Hidden files are listed too, so that a temporary file left behind by a failed save would
    // show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("kept.rtf"), QStringLiteral("kept.txt")}));
}

TEST_F(LogWindow, ClosingSwitchesLoggingOffAndKeepsThePosition)
{
    frmLog::Display();
    frmLog* w = frmLog::Instance();
    gLogging.gbLogToWindow = true;
    frmLog::Log(Colors::LogBlue, QStringLiteral("one\r\n"));
    // Positions are stored in twips, 15 to a pixel at 96 dots per inch: left 30 becomes 450, top
    // 45 becomes 675, and 600 by 150 becomes 9000 by 2250.
    w->move(30, 45);
    w->resize(600, 150);
    w->close();
    flushDeletes();
    EXPECT_FALSE(frmLog::Loaded());
    EXPECT_FALSE(gLogging.gbLogToWindow);
    // The main window is told exactly once that logging to the window is off, so its own display
    // of the switch can follow.
    EXPECT_EQ(env.main.logToWindowChecks, std::vector<bool>{false});
    EXPECT_EQ(settingsValue(QStringLiteral("Log/Left")), QStringLiteral("450"));
    EXPECT_EQ(settingsValue(QStringLiteral("Log/Top")), QStringLiteral("675"));
    EXPECT_EQ(settingsValue(QStringLiteral("Log/Width")), QStringLiteral("9000"));
    EXPECT_EQ(settingsValue(QStringLiteral("Log/Height")), QStringLiteral("2250"));

    // Reopened: an empty log where it was left, and the link's lines stay away until logging to
    // the window is switched on again.
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("while closed"));
    frmLog::Display();
    w = frmLog::Instance();
    EXPECT_TRUE(w->rtfLog->toPlainText().isEmpty());
    EXPECT_EQ(w->pos(), QPoint(30, 45));
    EXPECT_EQ(w->size(), QSize(600, 150));
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("still off"));
    EXPECT_TRUE(w->rtfLog->toPlainText().isEmpty());
}

TEST_F(LogWindow, DefaultPositionAtTheBottomOfTheScreenWithItsTitleBarOnIt)
{
    frmLog::Display();
    frmLog* w = frmLog::Instance();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->x(), 0);
    EXPECT_NEAR(w->height(), screen.height() / 4.0, 1);
    EXPECT_NEAR(w->width(), screen.width() * 0.66, 1);
    // The whole window stands on the screen: its position places the frame, whose title bar
    // and borders lie around the inner area.
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    // y() is the top of the frame, while height() covers the inner area alone, so the title bar
    // and a border of 4 pixels above and below are added.
    const int frameBottom = w->y() + title + 4 + w->height() + 4;
    EXPECT_GE(w->y(), free.top());
    // bottom() is the last row inside the rectangle, while frameBottom is the first row below the
    // window. With free rows 0 to 799, a frameBottom of 798 to 800 passes both this check and the
    // next.
    EXPECT_LE(frameBottom, free.bottom() + 1);
    EXPECT_GE(frameBottom, free.bottom() - 1);  // still at the bottom
}

// Its first opening, at the bottom left of the screen, stands wholly on the screen with its
// title bar and borders, also once it has settled (shown, its smallest height applied).
TEST_F(LogWindow, TheStatisticsWindowOpensWhollyOnTheScreenTooInFull)
{
    ASSERT_FALSE(Utils::HasFormPosition(QStringLiteral("ModbusStatistics")));
    frmStatistics::Display();
    frmStatistics* w = frmStatistics::Instance();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // pos() is already the frame's corner, so just the size has to grow by the margins.
    const QRect frame(w->pos(), w->size().grownBy(Utils::FrameMargins(w)));
    EXPECT_TRUE(free.contains(frame)) << frame.top() << " " << frame.bottom() << " of " << free.bottom();
    EXPECT_EQ(frame.left(), free.left());
    EXPECT_GE(frame.bottom(), free.bottom() - 1);  // at the bottom
    // The fixture's TearDown closes the log window alone, so a test here that opens the statistics
    // window has to close it itself.
    w->close();
    flushDeletes();
}

TEST_F(LogWindow, TheLogAndStatisticsWindowsShowTheirTextsInFull)
{
    frmLog::Display();
    ASSERT_NE(frmLog::Instance(), nullptr);
    EXPECT_EQ(testsupport::clippedTextsWhenShown(frmLog::Instance()), QStringList());
    frmStatistics::Display();
    ASSERT_NE(frmStatistics::Instance(), nullptr);
    EXPECT_EQ(testsupport::clippedTextsWhenShown(frmStatistics::Instance()), QStringList());
    frmStatistics::Instance()->close();
    flushDeletes();
}

class StatisticsWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (frmStatistics::Instance())
            frmStatistics::Instance()->close();
        flushDeletes();
    }
    // Reads through the live window's grid, so the window must be open and the cells filled; row()
    // has the same needs.
    QStringList column(int c) const
    {
        QStringList out;
        QTableWidget* g = frmStatistics::Instance()->grid;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->item(r, c)->text();
        return out;
    }
    QStringList row(int r) const
    {
        QStringList out;
        QTableWidget* g = frmStatistics::Instance()->grid;
        for (int c = 0; c < g->columnCount(); ++c)
            out << g->item(r, c)->text();
        return out;
    }
    testsupport::SimEnv env;
};

TEST_F(StatisticsWindow, RowsCountersAndThroughput)
{
    // A scan while the window is closed changes nothing in it.
    gAddress.glSensorCodes[3] = 3;
    gAddress.glSensorCodes[200] = 8;
    frmStatistics::Scanned();
    frmStatistics::Update();
    EXPECT_FALSE(frmStatistics::Loaded());

    // The counters are stored as packets, errors, retries, CRC errors, timeouts, while the grid
    // shows timeouts before CRC. So {8, 1, 2, 3, 1} must read 8, 1, 2, 1, 3 in the row.
    gAddress.gtModbusStats[0] = {8, 1, 2, 3, 1};
    gAddress.gtModbusStats[3] = {4, 4, 6, 1, 3};
    frmStatistics::Display();
    frmStatistics* w = frmStatistics::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Modbus Statistics"));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->findChild<QTableWidget*>(QStringLiteral("grid")), w->grid);
    EXPECT_EQ(w->tmrUpdate->interval(), 2000);
    EXPECT_TRUE(w->tmrUpdate->isActive());
    EXPECT_EQ(w->lblThroughput->text(), QStringLiteral("Throughput:"));

    QStringList titles;
    for (int c = 0; c < w->grid->columnCount(); ++c)
        titles << w->grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titles, (QStringList{"Addr", "Packets", "Errors", "Retries", "Timeouts", "CRC"}));
    EXPECT_TRUE(w->grid->horizontalHeaderItem(1)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(w->grid->horizontalHeaderItem(0)->textAlignment() & Qt::AlignLeft);

    EXPECT_EQ(column(0), (QStringList{"0", "3", "200"}));
    // The address is also kept as a number in the first cell's user data, so it need not be read
    // back from the text.
    EXPECT_EQ(w->grid->item(2, 0)->data(Qt::UserRole).toInt(), 200);
    // Packets, Errors, Retries, then Timeouts and CRC from the counters of those names.
    EXPECT_EQ(row(0), (QStringList{"0", "8", "1", "2", "1", "3"}));
    EXPECT_EQ(row(1), (QStringList{"3", "4", "4", "6", "3", "1"}));
    EXPECT_EQ(row(2), (QStringList{"200", "0", "0", "0", "0", "0"}));

    // The selection starts on address 0: one failure in eight.
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("87.50%"));
    // isVisibleTo() asks whether the bar itself is hidden within the window, independent of
    // whether the window is on screen.
    EXPECT_TRUE(w->shpErrors->isVisibleTo(w));
    // The bar is the share of failures on a width of 200: 1 of 8 gives 25, beside 7 of 8 answered
    // as 87.50%.
    EXPECT_EQ(w->shpErrors->width(), 25);
    // Every request failed: 0.00% and the whole bar.
    w->grid->setCurrentCell(1, 2);
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("0.00%"));
    EXPECT_TRUE(w->shpErrors->isVisibleTo(w));
    EXPECT_EQ(w->shpErrors->width(), 200);
    // Nothing sent: "n/a", no bar, its width unchanged.
    w->grid->setCurrentCell(2, 2);
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("n/a"));
    EXPECT_FALSE(w->shpErrors->isVisibleTo(w));
    EXPECT_EQ(w->shpErrors->width(), 200);

    // The timer's refresh picks up new counts.
    gAddress.gtModbusStats[200] = {1000000, 1, 0, 0, 0};
    frmStatistics::Update();
    EXPECT_EQ(row(2), (QStringList{"200", "1000000", "1", "0", "0", "0"}));
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("100.00%"));
    EXPECT_TRUE(w->shpErrors->isVisibleTo(w));
    EXPECT_EQ(w->shpErrors->width(), 0);
}

TEST_F(StatisticsWindow, NoInstrumentsAndClear)
{
    frmStatistics::Display();
    frmStatistics* w = frmStatistics::Instance();
    EXPECT_EQ(column(0), QStringList{"0"});
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("n/a"));
    EXPECT_FALSE(w->shpErrors->isVisibleTo(w));

    gAddress.gtModbusStats[0] = {5, 5, 0, 5, 0};
    gAddress.gtModbusStats[9] = {7, 0, 0, 0, 0};
    gAddress.glSensorCodes[9] = 12;
    // Rows follow the sensor codes when a scan is reported; address 9 appears, and the selection
    // is still on address 0, where 5 of 5 failed.
    frmStatistics::Scanned();
    EXPECT_EQ(column(0), (QStringList{"0", "9"}));
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("0.00%"));

    gAddress.glSensorCodes[9] = 0;
    gAddress.glSensorCodes[17] = 1;
    // Clearing also lists the addresses anew: the codes of 9 and 17 changed without a call of
    // Scanned(), and the rows still follow.
    w->mnuClear->trigger();
    EXPECT_EQ(column(0), (QStringList{"0", "17"}));
    EXPECT_EQ(row(0), (QStringList{"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(row(1), (QStringList{"17", "0", "0", "0", "0", "0"}));
    // The loop covers addresses without a row as well: 9 has just lost its row, and its 7 packets
    // must be gone too.
    for (const auto& s : gAddress.gtModbusStats)
        ASSERT_EQ(s.Packets + s.Errors + s.Retries + s.CrcErrors + s.Timeouts, 0);
    EXPECT_EQ(w->lblPercent->text(), QStringLiteral("n/a"));
    EXPECT_FALSE(w->shpErrors->isVisibleTo(w));
}

TEST_F(StatisticsWindow, OpensWithEveryColumnInViewAndEscClosesItInFull)
{
    gAddress.glSensorCodes[3] = 3;
    // A seven-digit count makes the Packets column work for its width.
    gAddress.gtModbusStats[3] = {1234567, 12, 34, 5, 6};
    frmStatistics::Display();
    frmStatistics* w = frmStatistics::Instance();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // At its default size every column, "Timeouts" and "CRC" included, stands whole in the grid.
    QTableWidget* grid = w->grid;
    for (int c = 0; c < grid->columnCount(); ++c)
        EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width())
            << grid->horizontalHeaderItem(c)->text().toStdString();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_EQ(testsupport::clippedTexts(w), QStringList());

    // Esc where the focus is closes it; its place is kept.
    grid->setFocus();
    QCoreApplication::processEvents();
    // The key goes to the widget that really has the focus, so it has to travel from the grid up
    // to the window, as it does for a user.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->window(), w);
    QTest::keyClick(focus, Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(frmStatistics::Loaded());
    EXPECT_FALSE(settingsValue(QStringLiteral("ModbusStatistics/Top")).isEmpty());
}

TEST_F(StatisticsWindow, PositionKeptAndSmallestHeight)
{
    {
        // The block releases the settings object before the window reads its place from them.
        auto s = platform::places().settings();
        s->setValue(QStringLiteral("ModbusStatistics/Left"), QStringLiteral("-300"));
        s->setValue(QStringLiteral("ModbusStatistics/Top"), QStringLiteral("1500"));
        s->setValue(QStringLiteral("ModbusStatistics/Width"), QStringLiteral("6000"));
        s->setValue(QStringLiteral("ModbusStatistics/Height"), QStringLiteral("3000"));
    }
    frmStatistics::Display();
    frmStatistics* w = frmStatistics::Instance();
    // Stored left -300 is -20 pixels, which is brought back to the screen's edge at 0; 1500 twips
    // give 100 pixels from the top, and 6000 by 3000 give 400 by 200.
    EXPECT_EQ(w->pos(), QPoint(0, 100));
    EXPECT_EQ(w->size(), QSize(400, 200));

    // Lower than 2000 twips snaps back to 2000 (134 pixels at 96 dots per inch).
    w->resize(400, 60);
    QCoreApplication::processEvents();
    // 133 pixels are 1995 twips and fall short, 134 are 2010, and 135 are 2025 and too many, so
    // the two bounds accept 134 alone.
    EXPECT_GE(Utils::PixelsToTwips(w->frameGeometry().height(), 96), 2000);
    EXPECT_LT(Utils::PixelsToTwips(w->frameGeometry().height(), 96), 2020);
    EXPECT_GT(w->grid->height(), 0);
    EXPECT_EQ(w->grid->width(), w->centralWidget()->width());

    w->close();
    flushDeletes();
    // The corrected place is what gets stored, not the -300 it was opened with.
    EXPECT_EQ(settingsValue(QStringLiteral("ModbusStatistics/Left")), QStringLiteral("0"));
    EXPECT_EQ(settingsValue(QStringLiteral("ModbusStatistics/Top")), QStringLiteral("1500"));
    EXPECT_EQ(settingsValue(QStringLiteral("ModbusStatistics/Width")), QStringLiteral("6000"));

    // In test mode a window may sit left of the screen.
    gMode.gbTestMode = true;
    {
        auto s = platform::places().settings();
        s->setValue(QStringLiteral("ModbusStatistics/Left"), QStringLiteral("-300"));
    }
    frmStatistics::Display();
    // The same -300 twips now stay as they are: -300 / 15 = -20.
    EXPECT_EQ(frmStatistics::Instance()->pos(), QPoint(-20, 100));
}

TEST(WidgetHelpers, FormPositionOfAPlainWindow)
{
    testsupport::SimEnv env;
    QWidget window;
    // Nothing is stored under this name yet, so the defaults apply, given in twips as left, top,
    // width and height: 150, 300, 6000 and 4500 are 10, 20, 400 and 300 pixels.
    Utils::RestoreFormPosition(&window, QStringLiteral("Sensor"), 150, 300, 6000, 4500);
    EXPECT_EQ(window.pos(), QPoint(10, 20));
    EXPECT_EQ(window.size(), QSize(400, 300));
    window.show();
    window.showMaximized();
    QCoreApplication::processEvents();
    // Saving first takes the window out of its maximized state, so the stored size is the normal
    // 400 by 300 and not that of the screen.
    Utils::SaveFormPosition(&window, QStringLiteral("Sensor"));
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(settingsValue(QStringLiteral("Sensor/Left")), QStringLiteral("150"));
    EXPECT_EQ(settingsValue(QStringLiteral("Sensor/Width")), QStringLiteral("6000"));
    EXPECT_EQ(settingsValue(QStringLiteral("Sensor/Height")), QStringLiteral("4500"));
}

TEST(WidgetHelpers, LockUnlockAndServiceOverrides)
{
    testsupport::SimEnv env;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(QStringLiteral("12.5"), &window);
    auto* combo = new QComboBox(&window);
    combo->addItems({"20 C", "25 C"});
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(box);
    layout->addWidget(combo);
    layout->addWidget(ok);
    window.show();

    const QPalette& app = QApplication::palette();
    // Locking makes the box read-only, takes it out of the Tab order and gives it the colours of a
    // button; unlocking must undo all three.
    Utils::LockControl(box, true);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(Utils::IsLocked(box));
    EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(box->palette().color(QPalette::Base), app.color(QPalette::Button));
    EXPECT_EQ(box->palette().color(QPalette::Text), app.color(QPalette::ButtonText));
    Utils::LockControl(box, false);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(box->palette().color(QPalette::Base), app.color(QPalette::Base));

    // A locked combo box keeps its choice.
    Utils::LockControl(combo, true);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &down);
    EXPECT_EQ(combo->currentIndex(), 0);
    Utils::LockControl(combo, false);
    // A fresh event is used because the first one has already been delivered and carries its
    // accepted state. The move to entry 1 shows that the same key does work, so it was the lock
    // that held it before.
    QKeyEvent down2(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(combo, &down2);
    EXPECT_EQ(combo->currentIndex(), 1);

    // Ctrl+Alt unlocks a locked box in light yellow and reveals a hidden button.
    Utils::LockControl(box, true);
    ok->hide();
    ok->setEnabled(false);
    // Ctrl alone must change nothing; both helpers act once Alt is held as well.
    env.desktop.ctrl = true;
    Utils::UnlockOnCtrlAlt(box);
    Utils::RevealOnCtrlAlt(ok);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_FALSE(ok->isVisible());
    env.desktop.alt = true;
    Utils::UnlockOnCtrlAlt(box);
    Utils::RevealOnCtrlAlt(ok);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(255, 255, 192));
    // The tag holds the same light yellow as one number with red in the lowest byte: 255 + 255 *
    // 256 + 192 * 65536 = 12648447.
    EXPECT_EQ(box->property(Utils::kTagProperty).toString(), QStringLiteral("12648447"));
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(ok->isEnabled());

    // Selecting a box's whole text.
    Utils::SelectAllText(box);
    EXPECT_EQ(box->selectedText(), QStringLiteral("12.5"));
}

TEST(WidgetHelpers, EnforceMinSizeAndPrinter)
{
    testsupport::SimEnv env;
    QWidget window;
    window.show();
    // Sizes count the window's frame: 400 x 300 pixels outside are 6000 x 4500 twips.
    window.resize(400 - (window.frameGeometry().width() - window.width()),
                  300 - (window.frameGeometry().height() - window.height()));
    // resize() sets the inner area, so the frame's share was taken off above; the numbers below
    // hold for exactly this outer size.
    ASSERT_EQ(window.frameGeometry().size(), QSize(400, 300));
    // The result is true when the window was already large enough and nothing had to change.
    EXPECT_TRUE(Utils::EnforceMinSize(&window, 6000, 4500));
    // 5255 twips are 350.33 pixels and are rounded up to 351, since 350 would still be too low.
    // False tells the caller that the window was resized.
    EXPECT_FALSE(Utils::EnforceMinSize(&window, 6000, 5255));
    EXPECT_EQ(window.frameGeometry().size(), QSize(400, 351));
    EXPECT_FALSE(Utils::EnforceMinSize(&window, 6600, 5255));
    EXPECT_EQ(window.frameGeometry().size(), QSize(440, 351));
    // The size set by the calls before satisfies the same limits, 351 pixels being 5265 twips, so
    // repeated calls come to rest.
    EXPECT_TRUE(Utils::EnforceMinSize(&window, 6600, 5255));
    window.showMinimized();
    QCoreApplication::processEvents();
    // Not every platform minimizes at once, so the check is made where the state was really
    // reached. There the answer is false even for a limit of less than a pixel.
    if (window.isMinimized()) {
        EXPECT_FALSE(Utils::EnforceMinSize(&window, 10, 10));
    }

    const QString current = Utils::CurrentPrinterName();
    // A name that matches no printer is refused, and the printer in use must stay the one it was.
    EXPECT_FALSE(Utils::SelectPrinter(QStringLiteral("No Such Printer 0815")));
    EXPECT_EQ(Utils::CurrentPrinterName(), current);
}

}  // namespace
