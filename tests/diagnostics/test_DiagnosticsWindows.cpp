// The Debug Channel Math window, its stage picker and the dump window on simulated instruments:
// what they show, the readings and forced values reaching the instrument's math, the commands,
// and the service through which other windows open them.

#include "MathFixture.h"
#include "ModalDialogs.h"
#include "PdfPrintDialog.h"
#include "SystemPrintDialog.h"
#include "TimeBound.h"

#include "diagnostics/frmDebugMath.h"
#include "diagnostics/frmDebugMathPopup.h"
#include "diagnostics/frmDump.h"
#include "link/Globals.h"
#include "platform/widgets/PrintDialog.h"
#include "shell/Services.h"

#include "DataFiles.h"
#include "LayoutChecks.h"
#include "Locales.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>

using namespace sensortest;

namespace {

class PdfPrintDialog : public platform::PrintDialog {
public:
    QString file;
    bool accept = true;
    QStringList titles;
    bool choose(QPrinter& printer, const QString& title) override
    {
        titles << title;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A6));
        return accept;
    }
};

class Windows : public MathTest {
protected:
    Windows()
    {
        frmDump::Install();
        env.sensor.onTakeReadings = [this] { sensor.QueryReadings(); };
    }
    ~Windows() override
    {
        for (QWidget* w : {static_cast<QWidget*>(frmDebugMathPopup::Instance()),
                           static_cast<QWidget*>(frmDebugMath::Instance()), static_cast<QWidget*>(frmDump::Instance())})
            if (w) {
                w->close();
                delete w;
            }
        services::setDiagnostics(nullptr);
        platform::setPrintDialog(nullptr);
        gMode.gbTestMode = false;
    }

    frmDebugMath& math()
    {
        frmDebugMath* w = frmDebugMath::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    QString cell(int row, int column) { return math().Grid()->item(row, column)->text(); }
    // The window's "Print!" in its menu bar.
    QAction* printCommand()
    {
        for (QAction* a : math().findChild<QMenuBar*>()->actions())
            if (a->text() == QLatin1String("Print!"))
                return a;
        return nullptr;
    }
    QAction* action(QWidget* w, const char* name)
    {
        for (QAction* a : w->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }
};

}  // namespace

TEST_F(Windows, DebugMathShowsTheStagesOfEveryReading)
{
    chooseUnit(1, "psi", 1, 0, 3);
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}, {1, 200, 0, 0, {1, 0}, {1, 0}}});
    services::diagnostics().DebugMath(&sensor);
    ASSERT_TRUE(frmDebugMath::Loaded());
    EXPECT_EQ(services::diagnostics().DebugMathSensor(), &sensor);
    EXPECT_EQ(math().windowTitle(), QStringLiteral("Debug Channel Math - ") + sensor.SensorTypeText() +
                                        QLatin1Char(':') + sensor.Description());
    EXPECT_EQ(math().Grid()->columnCount(), 3);
    EXPECT_EQ(math().Grid()->rowCount(), sensor.AdvancedCalItemCount() + sensor.FieldCalItemCount() + 15);
    EXPECT_EQ(env.sensor.readings, 1);  // the first build asks for a reading
    EXPECT_EQ(cell(1, 1), diagnostics::StageTexts(sensor, 0).at(0));
    EXPECT_EQ(cell(6, 1), diagnostics::StageTexts(sensor, 0).at(5));

    // A forced count on channel 1 goes through the whole math; the other channel stays.
    math().ForceBox(1)->setText(QStringLiteral("1,234"));
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(math().ForceBox(1), &f5);
    EXPECT_EQ(env.sensor.readings, 2);
    EXPECT_EQ(cell(1, 2), QStringLiteral("1,234"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("6.1700"));
    EXPECT_EQ(cell(6, 2), QStringLiteral("6.17"));

    // Enter asks for a reading too and never reaches the box.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(math().ForceBox(0), &enter));
    EXPECT_EQ(env.sensor.readings, 3);

    // A failed reading changes nothing.
    const QString before = cell(1, 2);
    failRegisters(kAddress, 0xF400, 0xF410);
    sensor.QueryReadings();
    EXPECT_EQ(cell(1, 2), before);
}

TEST_F(Windows, CalibrationRowsTakeValuesAndTexts)
{
    configure(5, {{1, 100}});
    frmDebugMath::Display(&sensor);
    const int row = frmDebugMath::FieldOffset() + 1;
    frmDebugMath::DisplayValue(0, row, 1234.5, 2);
    EXPECT_EQ(cell(row, 1), QLocale().toString(1234.5, 'f', 2));
    frmDebugMath::DisplayValue(-1, row, 7, 0);
    EXPECT_EQ(cell(row, 0), QStringLiteral("7"));
    frmDebugMath::DisplayValue(0, 999, 1, 0);  // outside: ignored
    EXPECT_TRUE(frmDebugMath::DisplayText(-1, row, QStringLiteral("slope")));
    EXPECT_EQ(cell(row, 0), QStringLiteral("slope"));
    EXPECT_FALSE(frmDebugMath::DisplayText(5, row, QStringLiteral("x")));

    // Wide: a negative Param writes nothing; Wide! twice is narrow again.
    math().mnuWide_Click();
    EXPECT_EQ(action(&math(), "mnuWide")->text(), QStringLiteral("Narrow!"));
    EXPECT_EQ(math().Grid()->columnCount(), 2);
    const QString label = cell(row, 0);
    frmDebugMath::DisplayValue(-1, row, 9, 0);
    EXPECT_EQ(cell(row, 0), label);
    math().mnuWide_Click();
    EXPECT_EQ(action(&math(), "mnuWide")->text(), QStringLiteral("Wide!"));
    EXPECT_EQ(math().Grid()->columnCount(), 2);
    EXPECT_FALSE(math().Wide());
}

TEST_F(Windows, StagePickerChoosesTheStageOfTheForcedValue)
{
    gMode.gbTestMode = true;
    chooseUnit(1, "psi", 1, 0, 3);
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}, {1, 200, 0, 0, {1, 0}, {1, 0}}}, -1, 0b11);
    frmDebugMath::Display(&sensor);
    QToolButton* button = math().StageButton(1);
    ASSERT_TRUE(button && button->isVisibleTo(&math()));
    button->click();
    ASSERT_TRUE(frmDebugMathPopup::Loaded());
    QTableWidget* picker = frmDebugMathPopup::Instance()->Grid();
    EXPECT_EQ(picker->item(0, 0)->text(), sensor.ChannelTypeName(1));
    EXPECT_EQ(picker->item(2, 1)->text(), cell(2, 2));
    EXPECT_EQ(picker->item(2, 3)->text(), sensor.ResultsFormula(1, 1));
    EXPECT_EQ(picker->item(2, 4)->text(), sensor.ResultsInverseFormula(1, 1));

    // "Base Units": stage 2 in the tag, its label and present value in the boxes, no warning.
    frmDebugMathPopup::Instance()->gridFields_Click(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->property("Tag").toString(), QStringLiteral("2"));
    EXPECT_EQ(math().StageBox(1)->text(), QStringLiteral("Base Units"));
    EXPECT_EQ(math().ForceBox(1)->text(), cell(2, 2));
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(math().ForceBox(1)->palette().color(QPalette::Base), math().palette().color(QPalette::Base));

    // Forcing 2.5 psi at base units on a 200-count channel: 500 counts.
    math().ForceBox(1)->setText(QStringLiteral("2.5"));
    sensor.QueryReadings();
    EXPECT_EQ(cell(1, 2), QStringLiteral("500"));

    // Any stage is forced exactly: the advanced stage's value comes back in its row, no warning.
    button->click();
    frmDebugMathPopup::Instance()->gridFields_Click(3);
    EXPECT_EQ(math().ForceBox(1)->palette().color(QPalette::Base), math().palette().color(QPalette::Base));
    math().ForceBox(1)->setText(QStringLiteral("1.25"));
    sensor.QueryReadings();
    EXPECT_EQ(cell(3, 2), QStringLiteral("1.2500"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("250"));
    EXPECT_EQ(math().ForceBox(1)->palette().color(QPalette::Base), math().palette().color(QPalette::Base));
    // A value no count gives (beyond 32767 / 200 psi) is forced to the nearest and marked.
    math().ForceBox(1)->setText(QStringLiteral("500"));
    sensor.QueryReadings();
    EXPECT_EQ(cell(1, 2), QStringLiteral("32,767"));
    EXPECT_EQ(math().ForceBox(1)->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_FALSE(math().ForceBox(1)->toolTip().isEmpty());

    // The heading row chooses nothing.
    button->click();
    frmDebugMathPopup::Instance()->gridFields_Click(0);
    EXPECT_EQ(math().StageBox(1)->text(), QStringLiteral("Adv Cal"));
    EXPECT_FALSE(button->isChecked());
}

TEST_F(Windows, CopyGivesEveryRowAsTheGridShowsIt)
{
    // One pressure channel, 100 counts a psi, its counts forced to 12345 so that a number with
    // digit grouping stands in the grid.
    chooseUnit(1, "psi", 1, 0, 3);
    configure(5, {{1, 100, 0, 0, {1, 0}, {2, 1}}});
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        testsupport::PinnedLocale pinned(locale);
        SCOPED_TRACE(testsupport::LocaleName(locale));
        frmDebugMath::Display(&sensor);
        math().ForceBox(0)->setText(QStringLiteral("12345"));
        sensor.QueryReadings();
        math().mnuCopy_Click();
        const QString text = QGuiApplication::clipboard()->text();
        // A line break before every row, none at the end.
        ASSERT_TRUE(text.startsWith(QStringLiteral("\r\n")));
        EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
        // Rows begin with a line break and the label's quote; the offset row of the field
        // calibration holds a line break of its own inside its quotes.
        const int rows = math().Grid()->rowCount();
        EXPECT_EQ(text.count(QStringLiteral("\r\n\"")), rows);
        QStringList lines;
        for (const QString& piece : text.mid(2).split(QStringLiteral("\r\n\"")))
            lines << (lines.isEmpty() ? piece : QLatin1Char('"') + piece);
        ASSERT_EQ(lines.size(), rows);
        const int f = sensor.AdvancedCalItemCount() + 12;
        const QString grouped = QLocale().toString(12345);
        // The label quoted, a tab, the cell: bare when it is a number in the user's notation, a
        // text or a date quoted, an empty cell two double quotes.
        EXPECT_EQ(lines[0], QStringLiteral("\"\"\t\"") + sensor.ChannelHeader(0) + QLatin1Char('"'));
        EXPECT_EQ(lines[1], QStringLiteral("\"Counts\"\t") + grouped);
        EXPECT_EQ(lines[2], QStringLiteral("\"Base Units\"\t") + QLocale().toString(123.45, 'f', 4));
        EXPECT_EQ(lines[7], QStringLiteral("\"\"\t\"\""));
        EXPECT_EQ(lines[8], QStringLiteral("\"POffset\"\t0"));
        EXPECT_EQ(lines[9], QStringLiteral("\"PScale\"\t100"));
        EXPECT_EQ(lines[11], QStringLiteral("\"Cal Date\"\t\"") + cell(11, 1) + QLatin1Char('"'));
        EXPECT_TRUE(cell(11, 1).contains(QLatin1Char('-'))) << cell(11, 1).toStdString();
        EXPECT_EQ(lines[f + 1], QLatin1Char('"') + cell(f + 1, 0) + QStringLiteral("\"\t") + cell(f + 1, 1));
        EXPECT_TRUE(cell(f + 1, 1).startsWith(QLocale().toString(2.0, 'f', 1))) << cell(f + 1, 1).toStdString();
        // Field item 2 of this model shows two lines: the offset in the channel's units, then b in
        // its own; the cell is quoted with its line break inside.
        EXPECT_EQ(lines[f + 2], QLatin1Char('"') + cell(f + 2, 0) + QStringLiteral("\"\t\"") + cell(f + 2, 1) + QLatin1Char('"'));
        EXPECT_TRUE(cell(f + 2, 1).contains(QStringLiteral("\r\n")));
        EXPECT_EQ(lines[rows - 2], QStringLiteral("\"Units Slope\"\t") + QLocale().toString(1.0, 'f', 1));
        EXPECT_EQ(lines[rows - 1], QStringLiteral("\"Units Offset\"\t") + QLocale().toString(0.0, 'f', 1));
        math().ForceBox(0)->clear();
    }
}

TEST_F(Windows, APrintoutOntoAFullDiskKeepsTheOldFileAndSaysWhy)
{
    configure(5, {{1, 100}, {1, 200}});
    frmDebugMath::Display(&sensor);
    testsupport::PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("math.pdf"));
    platform::setPrintDialog(&dialog);
    QAction* print = printCommand();
    ASSERT_NE(print, nullptr);
    testsupport::CheckPrintOntoAFullDisk(dialog, env.prompts, [print] { print->trigger(); });
    platform::setPrintDialog(nullptr);
}

// The print dialog the user meets (the window system's own): a pipe chosen as the file to print
// into is refused before anything opens it, as every writer of the program refuses one, where
// the dialog's own try of the file would wait on the pipe for ever. A regular file still gets the
// dialog's question before it is printed over, and a new one is printed.
TEST_F(Windows, ThePrintDialogsFileIsCheckedBeforeAnythingOpensIt)
{
    configure(5, {{1, 100}, {1, 200}});
    frmDebugMath::Display(&sensor);
    QAction* print = printCommand();
    ASSERT_NE(print, nullptr);
    platform::setPrintDialog(nullptr);
    const QString folder = env.dir.filePath(QStringLiteral("prints"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto listing = [&folder] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Prints through the dialog into File; Answer, when given, is set to answer what the dialog
    // asks on Print. True when the dialog closed on Print.
    const auto printInto = [print](const QString& file, const std::function<void(QPrintDialog&)>& answer = {}) {
        testsupport::TimeBound bound(std::chrono::seconds(30), "Printing into " + file.toStdString());
        bool closed = false;
        EXPECT_TRUE(testsupport::whileShown<QPrintDialog>([print] { print->trigger(); }, [&](QPrintDialog& dialog) {
            testsupport::chooseFileOutput(dialog, file);
            if (answer)
                answer(dialog);
            testsupport::pressPrint(dialog);
            closed = !dialog.isVisible();
        }));
        return closed;
    };

    const QString pipe = QDir(folder).filePath(QStringLiteral("math.pdf"));
    ASSERT_TRUE(testsupport::MakeFifo(pipe));
    EXPECT_TRUE(printInto(pipe));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(pipe)});
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_EQ(listing(), QStringList{QStringLiteral("math.pdf")});

    env.prompts.shown.clear();
    const QString file = QDir(folder).filePath(QStringLiteral("new.pdf"));
    EXPECT_TRUE(printInto(file));
    EXPECT_EQ(env.prompts.texts(), QStringList());
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray pdf = printed.readAll();
    printed.close();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(testsupport::PdfText(file).contains(QStringLiteral("Units Slope")));

    // Printing over it: the dialog asks first, and No leaves the dialog open and the file alone.
    QString asked;
    EXPECT_FALSE(printInto(file, [&asked](QPrintDialog& dialog) {
        QTimer::singleShot(0, &dialog, [&asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
    }));
    EXPECT_TRUE(asked.contains(QStringLiteral("already exists"))) << asked.toStdString();
    EXPECT_EQ(env.prompts.texts(), QStringList());
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll(), pdf);
}

// A Qt whose print dialog lacks the check slot the program routes Print through: the dialog is
// left as Qt wired it, so printing over an existing file still gets Qt's question first.
TEST_F(Windows, APrintDialogWithoutTheCheckSlotKeepsQtsOwnQuestion)
{
    class WithoutCheckSlot : public platform::PrintDialog {
    protected:
        const char* checkSlot() const override { return "_q_noSuchCheck()"; }
    } dialogOfAnotherQt;
    configure(5, {{1, 100}, {1, 200}});
    frmDebugMath::Display(&sensor);
    QAction* print = printCommand();
    ASSERT_NE(print, nullptr);
    platform::setPrintDialog(&dialogOfAnotherQt);
    const QString file = env.dir.filePath(QStringLiteral("old.pdf"));
    testsupport::datafiles::writeFile(file, "kept");

    testsupport::TimeBound bound(std::chrono::seconds(30), "Printing over a file");
    QString asked;
    bool closed = true;
    EXPECT_TRUE(testsupport::whileShown<QPrintDialog>([print] { print->trigger(); }, [&](QPrintDialog& dialog) {
        testsupport::chooseFileOutput(dialog, file);
        QTimer::singleShot(0, &dialog, [&asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        testsupport::pressPrint(dialog);
        closed = !dialog.isVisible();
    }));
    platform::setPrintDialog(nullptr);
    EXPECT_TRUE(asked.contains(QStringLiteral("already exists"))) << asked.toStdString();
    EXPECT_FALSE(closed);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().left(16), QByteArray("kept"));
}

TEST_F(Windows, FontSizeAndPrintEveryRow)
{
    configure(5, {{1, 100}, {1, 200}});
    frmDebugMath::Display(&sensor);
    const int height = math().ForceBox(0)->height();
    math().mnuFontSize_Click(5);
    QList<QAction*> sizes;
    for (QAction* a : math().findChildren<QAction*>())
        if (a->objectName() == QLatin1String("mnuFontSize") && a->isChecked())
            sizes << a;
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes.first()->text(), QStringLiteral("14"));
    EXPECT_GT(math().ForceBox(0)->height(), height);

    PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("math.pdf"));
    platform::setPrintDialog(&dialog);
    dialog.accept = false;
    math().mnuPrint_Click();
    EXPECT_FALSE(QFile::exists(dialog.file));
    dialog.accept = true;
    math().mnuPrint_Click();
    EXPECT_EQ(dialog.titles, (QStringList{"Print Channel Math", "Print Channel Math"}));
    ASSERT_TRUE(QFile::exists(dialog.file));

    // Every row of the grid is on the paper, in order: its label and every cell it has.
    QProcess pdf;
    pdf.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dialog.file, QStringLiteral("-")});
    ASSERT_TRUE(pdf.waitForFinished(30000));
    // The printer's font joins "ff" into one glyph: compared in compatibility form.
    const QString printed = QString::fromUtf8(pdf.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dialog.file});
    ASSERT_TRUE(info.waitForFinished(30000));
    // A small page at 14 points holds only part of the rows.
    EXPECT_FALSE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    qsizetype at = 0;
    QTableWidget* grid = math().Grid();
    for (int r = 1; r < grid->rowCount(); ++r) {
        const QString label = grid->item(r, 0) ? grid->item(r, 0)->text() : QString();
        if (!label.isEmpty()) {
            const qsizetype found = printed.indexOf(label, at);
            EXPECT_GE(found, 0) << "row " << r << " \"" << label.toStdString() << "\" missing or out of order";
            if (found >= 0)
                at = found;
        }
        for (int c = 1; c < grid->columnCount(); ++c)
            if (grid->item(r, c)) {
                for (const QString& line : grid->item(r, c)->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                    EXPECT_TRUE(printed.contains(line)) << "row " << r << " column " << c << " " << line.toStdString();
                }
            }
    }
}

TEST_F(Windows, ColumnsTakeTheWindowsWidthAndWideShowsEveryChannel)
{
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}, {2, 100, 0, 0, kTenKilohm}}, -1, 0b11);
    frmDebugMath::Display(&sensor);
    QTableWidget* grid = math().Grid();
    const auto columnsWidth = [&] {
        int sum = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            sum += grid->columnWidth(c);
        return sum;
    };
    const auto everyColumnInView = [&] {
        const int last = grid->columnCount() - 1;
        return grid->columnViewportPosition(0) == 0 &&
               grid->columnViewportPosition(last) + grid->columnWidth(last) <= grid->viewport()->width();
    };
    EXPECT_TRUE(everyColumnInView());

    // Widened by the user, the window gives the room to the value columns; the labels keep theirs.
    const std::vector<int> before = {grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)};
    math().resize(math().width() + 300, math().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(0), before[0]);
    EXPECT_GE(grid->columnWidth(1), before[1] + 140);
    EXPECT_GE(grid->columnWidth(2), before[2] + 140);
    EXPECT_EQ(columnsWidth(), grid->viewport()->width());

    // Wide! from a narrow window: the window grows until both channels with their label columns show.
    math().resize(310, math().height());
    QCoreApplication::processEvents();
    math().mnuWide_Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_TRUE(everyColumnInView()) << math().width();
    EXPECT_EQ(testsupport::clippedTexts(&math()), QStringList());
    math().mnuWide_Click();
    EXPECT_FALSE(math().Wide());
}

TEST_F(Windows, ClosingAndReopening)
{
    configure(5, {{1, 100}});
    frmDebugMath::Display(&sensor);
    math().mnuWide_Click();
    math().close();
    delete frmDebugMath::Instance();
    EXPECT_FALSE(frmDebugMath::Loaded());
    EXPECT_EQ(frmDebugMath::CurrentSensor(), nullptr);
    EXPECT_TRUE(env.settings()->contains(QStringLiteral("DebugParams/Left")));
    frmDebugMath::Display(nullptr);  // nothing to open without an instrument
    EXPECT_FALSE(frmDebugMath::Loaded());
    frmDebugMath::Display(&sensor);
    EXPECT_TRUE(math().Wide());  // the layout lasts for the run
    EXPECT_EQ(action(&math(), "mnuWide")->text(), QStringLiteral("Narrow!"));
    math().mnuWide_Click();
}

TEST_F(Windows, DumpShowsTheBlockInEveryView)
{
    configure(5, {{1, 100}, {2, 218}});
    sent();
    services::diagnostics().Dump(sensor, QString());
    frmDump* dump = frmDump::Instance();
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->windowTitle(), QStringLiteral("Dump - %1:%2 (7)").arg(sensor.SensorTypeText(), sensor.Description()));
    // The block is read once, then the status block for the Function view.
    const QStringList requests = sent();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last(), read(kAddress, 0xFF00, 10));
    EXPECT_EQ(dump->ViewMode(), 2);
    EXPECT_EQ(dump->CellText(0, 1), QStringLiteral("TotalConfigSize"));
    EXPECT_EQ(dump->Grid()->model()->rowCount(), int(dump->Table().rows.size()));

    dump->mnuViewMode_Click(0);
    const int words = sensor.TotalConfigSize();
    EXPECT_EQ(dump->Grid()->model()->rowCount(), (words + 7) / 8);
    EXPECT_EQ(dump->Grid()->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Ascii"));
    const QString firstHex = dump->CellText(0, 1);
    dump->mnuViewMode_Click(1);
    EXPECT_EQ(dump->CellText(0, 1), QString::number(firstHex.toInt(nullptr, 16)));
    dump->mnuViewMode_Click(0);
    EXPECT_EQ(dump->CellText(0, 1), firstHex);

    dump->mnuEditCopy_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), diagnostics::CopyText(dump->Table()));
}

TEST_F(Windows, DumpOfTheOldLayoutIsTheLegacyView)
{
    configure(1, {{1, 3277}, {2, 1000}});
    frmDump::Display(sensor, QString());
    frmDump* dump = frmDump::Instance();
    ASSERT_NE(dump, nullptr);
    const diagnostics::DumpTable& t = dump->Table();
    EXPECT_EQ(t.rows.front().cells.value(1), QStringLiteral("PIB (0)"));
    EXPECT_EQ(t.rows.back().cells.value(0), QStringLiteral("80"));
    EXPECT_EQ(t.rows.back().cells.value(1), QStringLiteral("EOD"));
}

TEST_F(Windows, DataFileShowsNoStagesAndReadsNothing)
{
    sim::LoggingInstrument& inst = sim::addLogger(env.bus, kAddress, 5, 1, 3);
    const QString file = testsupport::datafiles::writeFile(env.dir.filePath(QStringLiteral("session.tvd")),
                                                           testsupport::datafiles::fromLogger(inst, 1).bytes());
    ASSERT_TRUE(sensor.ReadFile(file, true));
    sent();

    frmDebugMath::Display(&sensor);
    EXPECT_EQ(env.sensor.readings, 0);
    EXPECT_FALSE(action(&math(), "mnuSample")->isVisible());
    for (int r = 1; r <= 6; ++r)
        EXPECT_TRUE(math().Grid()->isRowHidden(r)) << r;
    EXPECT_TRUE(math().Grid()->isRowHidden(frmDebugMath::FieldOffset() + 2));  // the two-line offset row
    EXPECT_FALSE(math().Grid()->isRowHidden(frmDebugMath::FieldOffset() + 1));

    frmDump::Display(sensor, QString());
    EXPECT_TRUE(sent().isEmpty());
    for (const diagnostics::DumpRow& row : frmDump::Instance()->Table().rows)
        EXPECT_NE(row.cells.value(1), QStringLiteral("SENSOR STATUS"));
    EXPECT_EQ(frmDump::Instance()->Table().rows.back().cells.value(1), QStringLiteral("EOD"));
}

TEST_F(Windows, StagePickerStaysOnTheScreenAndShowsLongFormulas)
{
    configure(5, {{16, 218, 0, 0, kExactThermistor}});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    frmDebugMathPopup::Display(sensor, 0, QStringList(6, QStringLiteral("1")), area.right() - 10, area.top() + 50);
    frmDebugMathPopup* picker = frmDebugMathPopup::Instance();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->frameGeometry().right(), area.right());
    // The reverse formula's column holds its longest text, and the window holds every column.
    const QFontMetrics m(picker->Grid()->font());
    int columns = 0;
    for (int c = 0; c < 5; ++c)
        columns += picker->Grid()->columnWidth(c);
    for (int r = 1; r <= 6; ++r)
        EXPECT_GE(picker->Grid()->columnWidth(4), m.horizontalAdvance(sensor.ResultsInverseFormula(0, r - 1)));
    EXPECT_GE(picker->width(), columns);
}

TEST_F(Windows, EveryWindowShowsItsTextsInFull)
{
    gMode.gbTestMode = true;  // the stage buttons and forcing boxes shown too
    chooseUnit(1, "psi", 1, 0, 3);
    // A thermistor's A, B and C have many decimals; its header names the unit.
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}, {2, 200, 0, 0, kTenKilohm}}, -1, 0b11);
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const std::vector<Case> cases = {
        {"debug math", [&]() -> QWidget* {
             frmDebugMath::Display(&sensor);
             return &math();
         }},
        {"debug math at its largest font", [&]() -> QWidget* {
             math().mnuFontSize_Click(5);
             return &math();
         }},
        {"debug math wide at its largest font", [&]() -> QWidget* {
             math().mnuWide_Click();
             return &math();
         }},
        {"debug math narrow at its smallest font", [&]() -> QWidget* {
             math().mnuWide_Click();
             math().mnuFontSize_Click(0);
             return &math();
         }},
        {"stage picker", [&]() -> QWidget* {
             frmDebugMathPopup::Display(sensor, 0, QStringList(6, QStringLiteral("1")), 100, 100);
             return frmDebugMathPopup::Instance();
         }},
        {"dump", [&]() -> QWidget* {
             frmDump::Display(sensor, QString());
             return frmDump::Instance();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(testsupport::clippedTextsWhenShown(w), QStringList());
    }
}
