// Enter in every dialog and message box the program shows, by keys alone (KeyboardUser), with the
// program's own windows on simulated lines:
// - each push button that Tab (or Shift+Tab) reaches, pressed by Enter, does what a click on it
//   does: its own click, and no other button's; while it has the focus it is the default, in a
//   dialog that has one, and none becomes the default in a dialog that has none;
// - Enter in the control the dialog opens with presses the dialog's default button, or nothing
//   when it has none; so does Enter on a check or option box drawn as a button;
// - Cancel (or Close) by Enter, and Esc, close the dialog, write nothing to the instrument and
//   leave the files and settings as they were (the places windows remember aside);
// - the cases found by hand: an edit in Sensor Clock, Filtering Level and Display Units, then
//   Cancel by Enter, writes nothing and leaves the settings file as it was, byte for byte; the
//   upload window's Cancel and Done, Append in the append question, Browse in Default Data
//   Folder do what their clicks do;
// - in every message box, Enter presses the button Tab went to, or the default one; Esc cancels.

#include "KeyboardUser.h"

#include "DataFiles.h"
#include "FileBytes.h"
#include "ModalDialogs.h"
#include "Crc.h"
#include "Flash.h"

#include "calibration/frmCalMeasure.h"
#include "graph/frmGraph.h"
#include "platform/widgets/WidgetSeams.h"
#include "sessions/frmBatchUpload.h"
#include "sessions/frmUpload.h"
#include "sensorwindow/frmConnection.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"
#include "shell/Services.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace {

using namespace apptest;

using Step = std::function<void(MenuProgram&)>;

// A dialog of the program and how it is opened.
struct Dialog {
    Line line;
    QString node;  // the Sensor window's selection; empty: the window closed
    QString name;  // its object name (a class name for Qt's own)
    Step open;     // shows it; returns once it has closed
    Step prepare = {};  // what comes before, not part of what the dialog does (a file it needs)
    QString parent = {};  // a dialog that stays open under it while it is shown
    bool esc = false;  // Esc is tried here too (the menus' dialogs have their own test)
    const char* ready = nullptr;  // a button the dialog enables once it has read the instrument
};

Step command(const QString& item)
{
    return [item](MenuProgram& p) { p.main->RunCommand(item); };
}

// Every dialog the program shows: those the menus open, those the menus open hidden (run as their
// items run them), those that other dialogs and windows open; the field line's first.
std::vector<Dialog> everyDialog()
{
    std::vector<Dialog> dialogs;
    for (const MenuDialog& d : MenuDialogs()) {
        const QString item = QLatin1String(d.item);
        const QString saveAs = d.saveAs ? QLatin1String(d.saveAs) : QString();
        // A file asked for first, which the dialog writes: gone, as on a first upload.
        const Step prepare = [saveAs](MenuProgram& p) {
            if (!saveAs.isEmpty()) {
                QFile::remove(p.env.dir.filePath(saveAs));
                p.env.prompts.answerFiles({p.env.dir.filePath(saveAs)});
            }
        };
        // The settings dialogs of an instrument that holds sessions hide their commit buttons: on
        // one that holds none, every button shows.
        static const QStringList everyButtonOn3 = {
            QStringLiteral("frmSensorClock"), QStringLiteral("frmDescription"), QStringLiteral("frmAddress"),
            QStringLiteral("frmFieldCal"),    QStringLiteral("frmFactoryCal"),  QStringLiteral("frmSerialNumber"),
            QStringLiteral("frmRange"),       QStringLiteral("frmSensorInitialize")};
        const QString name = QLatin1String(d.dialog);
        const QString node = everyButtonOn3.contains(name) ? QStringLiteral("P003") : QLatin1String(d.node);
        dialogs.push_back({d.line, node, name, command(item), prepare});
    }
    dialogs.push_back({Line::Field, QStringLiteral("P001"), QStringLiteral("frmChannel"),
                       command(QStringLiteral("mnuUtilitiesRadioChannel")), {}, {}, true, "cmdCancel"});
    dialogs.push_back({Line::Radio, QStringLiteral("P003"), QStringLiteral("frmKOROWakeup"),
                       command(QStringLiteral("mnuConfigWakeup")), {}, {}, true});
    dialogs.push_back({Line::Field, QStringLiteral("P001"), QStringLiteral("frmOverwrite"),
                       [](MenuProgram& p) { frmOverwrite::Display(p.env.dir.filePath(QStringLiteral("s.tvd")), 0); },
                       {}, {}, true});
    dialogs.push_back({Line::Field, QStringLiteral("P001"), QStringLiteral("frmBatchUploadFolder"),
                       [](MenuProgram& p) { frmBatchUploadFolder::Display(p.main.get()); }, {}, {}, true});
    dialogs.push_back({Line::Field, QStringLiteral("P003"), QStringLiteral("frmCalMeasure"),
                       [](MenuProgram&) {
                           if (CSensor* s = frmSensor::CurrentSensor())
                               frmCalMeasure::Display(QStringLiteral("Conductivity"), QStringLiteral("mS/cm"), *s);
                       },
                       {}, {}, true});
    // Display Setup, from the graph of a session of the instrument at 1.
    dialogs.push_back({Line::Field, QStringLiteral("P001"), QStringLiteral("frmGraphScales"),
                       [](MenuProgram&) {
                           if (frmGraph* graph = frmGraph::Instance())
                               if (auto* scales = graph->findChild<QAction*>(QStringLiteral("mnuEditScales")))
                                   scales->trigger();
                       },
                       [](MenuProgram& p) {
                           if (frmGraph::Instance() && frmGraph::Instance()->isVisible())
                               return;
                           p.env.prompts.answerFiles({sessionFile(p)});
                           p.main->RunCommand(QStringLiteral("mnuGraph"));
                       },
                       {}, true});
    // The modem's help page, from the connections' Modem Init button (its question answered by its
    // default, Yes).
    dialogs.push_back({Line::Field, QString(), QStringLiteral("frmModemInitHelp"),
                       [](MenuProgram& p) {
                           testsupport::whileShown<frmConnection>(
                               [&p] { p.main->RunCommand(QStringLiteral("mnuConnections")); },
                               [](frmConnection& connections) {
                                   if (auto* init = connections.findChild<QPushButton*>(QStringLiteral("cmdInit")))
                                       init->click();
                               });
                       },
                       [](MenuProgram& p) {
                           p.env.writeProgramFile(QStringLiteral("modem_init.htm"), "<p>AT&amp;F</p>");
                       },
                       QStringLiteral("frmConnection"), true});
    // Those with the Sensor window closed last on their line.
    const auto order = [](const Dialog& d) { return std::make_pair(d.line != Line::Field, d.node.isEmpty()); };
    std::stable_sort(dialogs.begin(), dialogs.end(),
                     [&](const Dialog& a, const Dialog& b) { return order(a) < order(b); });
    return dialogs;
}

// The program on the line of the dialogs walked, started once for each line.
class Programs {
public:
    MenuProgram& on(Line line)
    {
        if (!program_ || line_ != line) {
            program_.reset();
            program_ = std::make_unique<MenuProgram>(line);
            program_->main->showNormal();
            program_->main->resize(1024, 768);
            program_->mainInFront();
            line_ = line;
        }
        return *program_;
    }

    // The program on Line when it runs, else null.
    MenuProgram* running(Line line) { return program_ && line_ == line ? program_.get() : nullptr; }
    void restart() { program_.reset(); }

private:
    std::unique_ptr<MenuProgram> program_;
    std::optional<Line> line_;
};

// What one opening of a dialog showed of the program, from just before it opened.
struct Outcome {
    bool opened = false;
    QStringList writes;     // to the line
    bool filesKept = true;  // the files and settings as they were (the places of windows aside)
};

// Opens D and runs Steps in it once it is the active window. Any other modal window that opens
// meanwhile (what a button opened) is closed, as is D when the steps leave it open.
Outcome inDialog(Programs& programs, const Dialog& d, const std::function<void(QWidget*, KeyboardUser&)>& steps)
{
    // A dialog that removed the node (an instrument initialised loses its sessions): the program
    // starts again.
    if (MenuProgram* running = programs.running(d.line); running && !d.node.isEmpty()) {
        frmSensor* w = frmSensor::Instance();
        if (!w || !w->tree().find(d.node))
            programs.restart();
    }
    MenuProgram& p = programs.on(d.line);
    // Time passes as for a user: the Sensor window reads the node selected again (after a dialog
    // that searched the line, for one).
    if (frmSensor* w = frmSensor::Instance())
        w->Timer1_Timer();
    p.select(d.node);
    if (d.prepare)
        d.prepare(p);
    MenuProgram::settle();
    p.writes();
    const QString files = p.files();
    KeyboardUser keys(p.main.get());
    Outcome outcome;
    bool done = false;
    int turns = 0;
    // Two timers: a timer does not fire again while its slot runs, and the steps run in the
    // finder's while the closer closes what they open.
    QTimer finder;
    finder.setInterval(0);
    QObject::connect(&finder, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || nameOf(modal) != d.name)
            return;
        // Once it is the active window, where the focus settles.
        if (QApplication::activeWindow() != modal && ++turns < 50)
            return;
        if (d.ready) {
            auto* button = modal->findChild<QPushButton*>(QLatin1String(d.ready));
            if (!button || !button->isEnabled()) {
                if (++turns < 500)
                    QTest::qWait(1);
                return;
            }
        }
        finder.stop();
        outcome.opened = true;
        QPointer<QWidget> open(modal);
        steps(modal, keys);
        done = true;
        if (open && open->isVisible())
            closeDialog(open);
    });
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const QString name = nameOf(modal);
        if (name == d.name ? done : (done || name != d.parent))
            closeDialog(modal);
    });
    finder.start();
    closer.start();
    d.open(p);
    finder.stop();
    closer.stop();
    MenuProgram::settle();
    EXPECT_TRUE(outcome.opened) << d.name.toStdString() << " never opened";
    outcome.writes = p.writes();
    outcome.filesKept = p.files() == files;
    return outcome;
}

// A control as the keyboard tests name it; a button of Qt's own dialogs, which has no name, by its
// text.
QString nameOfControl(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (button && button->objectName().isEmpty())
        return QStringLiteral("\"%1\"").arg(button->text());
    return controlName(w);
}

bool isCommandButton(const QWidget* w)
{
    const auto* b = qobject_cast<const QPushButton*>(w);
    return b && !b->isCheckable();
}

// The clicks of the dialog's buttons, by name, while it lives.
struct Clicks {
    QStringList names;
    QList<QMetaObject::Connection> connections;
    explicit Clicks(QWidget* dialog)
    {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            // Named as it was before the click, which may change its text ("Options >>").
            const QString name = nameOfControl(b);
            connections << QObject::connect(b, &QAbstractButton::clicked, [this, name] { names << name; });
        }
    }
    ~Clicks()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
};

// What the Tab key reaches in a dialog, from the control it opens with.
struct Survey {
    QString start;
    bool startIsButton = false;
    QString defaultName;     // its default button, shown or not; empty: none
    bool pressable = false;  // the default shown and enabled, so that Enter presses it
    QStringList buttons;     // each push button reached, by Tab or Shift+Tab
    // The clicks Enter makes where no push button has the focus.
    QStringList defaultClick() const { return pressable ? QStringList{defaultName} : QStringList(); }
};

const QKeyCombination kTab(Qt::Key_Tab);
const QKeyCombination kBackTab(Qt::SHIFT | Qt::Key_Backtab);

Survey survey(QWidget* dialog, KeyboardUser& keys)
{
    Survey s;
    s.start = nameOfControl(keys.target());
    s.startIsButton = qobject_cast<QPushButton*>(keys.target()) != nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog && b->isDefault()) {
            s.defaultName = nameOfControl(b);
            s.pressable = b->isVisible() && b->isEnabled();
        }
    if (s.startIsButton)
        s.buttons << s.start;
    // Both ways round: a control that keeps Tab to itself (a grid) may hide what lies beyond.
    for (const QKeyCombination key : {kTab, kBackTab}) {
        // Round, until back at the start once left (a date picker takes Tab through its fields).
        bool left = false;
        for (int i = 0; i < 40; ++i) {
            keys.press(key);
            const QString now = nameOfControl(keys.target());
            if (now == s.start && left)
                break;
            left = left || now != s.start;
            auto* button = qobject_cast<QPushButton*>(keys.target());
            if (button && button->window() == dialog && !s.buttons.contains(now))
                s.buttons << now;
        }
    }
    return s;
}

// Tab, else Shift+Tab, until the focus is on Name; false when neither way reaches it.
bool tabEitherWayTo(KeyboardUser& keys, const QString& name)
{
    for (const QKeyCombination key : {kTab, kBackTab})
        for (int i = 0; i < 40 && nameOfControl(keys.target()) != name; ++i)
            keys.press(key);
    return nameOfControl(keys.target()) == name;
}

bool isCancel(const QString& button)
{
    return button == QLatin1String("cmdCancel") || button == QLatin1String("cmdCancel2") ||
           button == QLatin1String("cmdClose");
}

// The data logger at address 1 of the keyboard user's line.
sim::LoggingInstrument* loggerAt1(KeyboardProgram& p)
{
    return dynamic_cast<sim::LoggingInstrument*>(p.program.env.bus.find(1));
}

}  // namespace

TEST(EnterPressesTheFocusedButton, EveryButtonOfEveryDialogAndTheDefaultFromItsFirstControl)
{
    // Each dialog's default button; those without one press nothing on Enter in a box.
    const QMap<QString, QString> defaults = {
        {QStringLiteral("QPrintDialog"), QStringLiteral("\"&Print\"")},
        {QStringLiteral("frmScanSelect"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmUnits"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmCompanyName"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmDefaultFolder"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmSensorFolder"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmModbusConfig"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmBaudRate"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmPassword"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmBatchStart"), QStringLiteral("cmdStart")},
        {QStringLiteral("frmBatchOperations"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmSensorClock"), QStringLiteral("cmdSet")},
        {QStringLiteral("frmDescription"), QString()},
        {QStringLiteral("frmAddress"), QString()},
        {QStringLiteral("frmFieldCal"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmFactoryCal"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmMonitorSettings"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmSerialNumber"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmRange"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmBaroUtility"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmFindSensors"), QString()},
        {QStringLiteral("frmSensorInitialize"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmTestComm"), QString()},
        {QStringLiteral("frmAbout"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmUpload"), QStringLiteral("cmdStart")},
        {QStringLiteral("frmContinuous"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmFilteringLevel"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmSensorBaud"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmWarmUp"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmAccumulatorSettings"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmDirectUnits"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmKXRSDIDesc"), QStringLiteral("btSave")},
        {QStringLiteral("frmResetAccumulator"), QStringLiteral("cmdOK")},
        {QStringLiteral("frm1WQuery"), QString()},
        {QStringLiteral("frmChannel"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmOverwrite"), QStringLiteral("cmdReplace")},
        {QStringLiteral("frmBatchUploadFolder"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmCalMeasure"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmGraphScales"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmConnection"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmModemInitHelp"), QString()},
        {QStringLiteral("frmRFConfig"), QString()},
        {QStringLiteral("frmKOROTimeouts"), QStringLiteral("cmdOK")},
        {QStringLiteral("frmKOROWakeup"), QStringLiteral("cmdOK")},
    };
    Programs programs;
    for (const Dialog& d : everyDialog()) {
        SCOPED_TRACE(d.name.toStdString() + " on " + (d.node.isEmpty() ? "no instrument" : d.node.toStdString()));
        ASSERT_TRUE(defaults.contains(d.name));
        Survey s;
        inDialog(programs, d, [&](QWidget* dialog, KeyboardUser& keys) { s = survey(dialog, keys); });
        EXPECT_FALSE(s.buttons.empty());
        EXPECT_EQ(s.defaultName, defaults.value(d.name));
        if (!s.startIsButton) {
            inDialog(programs, d, [&](QWidget* dialog, KeyboardUser& keys) {
                const Clicks clicks(dialog);
                keys.press(Qt::Key_Return);
                EXPECT_EQ(clicks.names, s.defaultClick()) << "Enter in " << s.start.toStdString();
            });
        }

        for (const QString& name : s.buttons) {
            SCOPED_TRACE(name.toStdString());
            bool closed = false;
            const Outcome o = inDialog(programs, d, [&](QWidget* dialog, KeyboardUser& keys) {
                ASSERT_TRUE(tabEitherWayTo(keys, name)) << "left at " << nameOfControl(keys.target()).toStdString();
                auto* button = qobject_cast<QPushButton*>(keys.target());
                ASSERT_NE(button, nullptr);
                const bool command = isCommandButton(button);
                // The default frame: on the button with the focus, where the dialog has a default.
                if (command) {
                    EXPECT_EQ(button->isDefault(), !s.defaultName.isEmpty());
                }
                const Clicks clicks(dialog);
                QPointer<QWidget> open(dialog);
                keys.press(Qt::Key_Return);
                // A check or option box drawn as a button takes Enter as any box does.
                EXPECT_EQ(clicks.names, command ? QStringList{name} : s.defaultClick());
                closed = !open || !open->isVisible();
            });
            if (isCancel(name)) {
                EXPECT_TRUE(closed);
                EXPECT_EQ(o.writes, QStringList{});
                EXPECT_TRUE(o.filesKept);
            }
        }

        if (d.esc) {
            bool closed = false;
            const Outcome o = inDialog(programs, d, [&](QWidget* dialog, KeyboardUser& keys) {
                QPointer<QWidget> open(dialog);
                keys.press(Qt::Key_Escape);
                closed = !open || !open->isVisible();
            });
            EXPECT_TRUE(closed) << "Esc";
            EXPECT_EQ(o.writes, QStringList{});
            EXPECT_TRUE(o.filesKept);
        }
    }
}

TEST(EnterPressesTheFocusedButton, TheCasesFoundByHand)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& env = p.program.env;
    sim::LoggingInstrument* logger = loggerAt1(p);
    ASSERT_NE(logger, nullptr);
    // Session 2 of the instrument at 1 as an upload writes it, and an earlier upload of its first
    // half whose first record differs from the instrument's, so that an append (which keeps what
    // the file holds) and a replace (which writes everything again) end apart.
    const testsupport::datafiles::TvdParts session = testsupport::datafiles::fromLogger(*logger, 2);
    const qsizetype recordBytes = 2 * logger->recordWords();
    const qsizetype half = session.records.size() / recordBytes / 2 * recordBytes;
    ASSERT_GT(half, 0);
    QByteArray earlierRecords = session.records.left(half);
    earlierRecords[recordBytes - 1] = char(earlierRecords[recordBytes - 1] ^ 0x55);
    const QByteArray earlier = session.head + session.config + session.session + earlierRecords;
    const QByteArray appended = earlier + session.records.mid(half);
    const QString file = env.dir.filePath(QStringLiteral("upload.tvd"));
    const QString folder = env.dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const auto pressOn = [&](const char* button) {
        ASSERT_TRUE(tabEitherWayTo(keys, QLatin1String(button))) << "left at " << keys.focusName().toStdString();
        keys.press(Qt::Key_Return);
    };
    const auto label = [](QWidget* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name))->text(); };
    struct Case {
        const char* what;
        const char* node;
        const char* item;  // opens the first dialog
        std::function<void()> before;  // steps for the dialogs (whenOpen), files
        std::function<void()> after;   // what the instrument, the files and the windows show
    };
    const Case cases[] = {
        {"Sensor Clock: an hour typed, Cancel by Enter", "P003", "mnuConfigClock",
         [&] {
             keys.whenOpen(QStringLiteral("frmSensorClock"), [&](QWidget* w) {
                 auto* time = w->findChild<QTimeEdit*>(QStringLiteral("DTPicker2"));
                 ASSERT_TRUE(tabEitherWayTo(keys, QStringLiteral("DTPicker2")));
                 const QTime before = time->time();
                 keys.type(before.hour() == 7 ? QStringLiteral("08") : QStringLiteral("07"));
                 ASSERT_NE(time->time(), before);
                 pressOn("cmdCancel");
             });
         },
         [] {}},
        {"Filtering Level: Down, Cancel by Enter", "P005", "mnuConfigureFilteringLevel",
         [&] {
             keys.whenOpen(QStringLiteral("frmFilteringLevel"), [&](QWidget* w) {
                 keys.press(Qt::Key_Down);
                 ASSERT_TRUE(w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled());  // a new level
                 pressOn("cmdCancel");
             });
         },
         [] {}},
        {"Display Units: a unit changed, Cancel by Enter", "P001", "mnuOptionsUnits",
         [&] {
             keys.whenOpen(QStringLiteral("frmUnits"), [&](QWidget* w) {
                 auto* units = w->findChild<QComboBox*>(QStringLiteral("cboUnits_1"));
                 const int before = units->currentIndex();
                 keys.press(Qt::Key_Down);
                 ASSERT_NE(units->currentIndex(), before);
                 pressOn("cmdCancel");
             });
         },
         [] {}},
        {"Default Data Folder: Browse by Enter asks for a folder, OK's check does not run", "P001",
         "mnuOptionsFolder",
         [&] {
             env.prompts.answerFolder(folder);
             keys.whenOpen(QStringLiteral("frmDefaultFolder"), [&](QWidget* w) {
                 pressOn("cmdBrowse");
                 EXPECT_EQ(env.prompts.folderDialogs.size(), 1u);
                 EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("FolderName"))->text(), folder);
                 EXPECT_TRUE(w->isVisible());
                 keys.press(Qt::Key_Escape);
             });
         },
         [] {}},
        {"Upload window: Cancel by Enter uploads nothing", "S002P001", "mnuSessionUpload",
         [&] {
             QFile::remove(file);
             env.prompts.answerFiles({file});
             keys.whenOpen(QStringLiteral("frmUpload"), [&](QWidget*) { pressOn("cmdCancel"); });
         },
         [&] { EXPECT_FALSE(QFile::exists(file)); }},
        {"Upload window: Start by Enter, then Done by Enter closes without View", "S002P001", "mnuSessionUpload",
         [&] {
             QFile::remove(file);
             env.prompts.answerFiles({file});
             keys.whenOpen(QStringLiteral("frmUpload"), [&](QWidget* w) {
                 ASSERT_EQ(keys.focusName(), QStringLiteral("cmdStart"));
                 keys.press(Qt::Key_Return);
                 ASSERT_EQ(label(w, "Label1"), QStringLiteral("** Upload Complete **"));
                 EXPECT_EQ(keys.focusName(), QStringLiteral("cmdView"));
                 pressOn("cmdCancel");
                 EXPECT_FALSE(w->isVisible());
             });
         },
         [&] {
             EXPECT_EQ(testsupport::contents(file), session.bytes());
             EXPECT_FALSE(services::dataWindow().Loaded()) << "View";
         }},
        {"Append question: Append by Enter appends", "S002P001", "mnuSessionUpload",
         [&] {
             testsupport::datafiles::writeFile(file, earlier);
             env.prompts.answerFiles({file});
             keys.whenOpen(QStringLiteral("frmOverwrite"), [&](QWidget*) { pressOn("cmdAppend"); });
             keys.whenOpen(QStringLiteral("frmUpload"), [&](QWidget*) {
                 keys.press(Qt::Key_Return);  // Start
                 keys.press(Qt::Key_Escape);
             });
         },
         [&] { EXPECT_EQ(testsupport::contents(file), appended); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.program.select(QLatin1String(c.node));
        c.before();
        p.program.writes();
        const QByteArray settings = testsupport::contents(env.places->settingsFile());
        env.prompts.shown.clear();
        p.main().RunCommand(QLatin1String(c.item));
        MenuProgram::settle();
        EXPECT_EQ(keys.unopened(), QStringList{});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        c.after();
        if (QByteArray(c.item) != "mnuSessionUpload") {
            // Nothing to the instrument, nothing to the settings file.
            EXPECT_EQ(p.program.writes(), QStringList{});
            EXPECT_EQ(testsupport::contents(env.places->settingsFile()), settings);
            EXPECT_EQ(env.prompts.texts(), QStringList{});
        }
    }
}

// Windows that are not dialogs: the Sensor window and the Session window. Enter presses the push
// button with the focus; on a check box drawn as a button it switches nothing.
TEST(EnterPressesTheFocusedButton, TheButtonsOfWindowsThatAreNotDialogs)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    const auto enterOn = [&](QWidget* window, const QString& button) {
        if (!tabEitherWayTo(keys, button)) {
            ADD_FAILURE() << "Tab never reaches " << button.toStdString();
            return QStringList();
        }
        const Clicks clicks(window);
        keys.press(Qt::Key_Return);
        return clicks.names;
    };
    frmSensor* sensor = frmSensor::Instance();
    ASSERT_NE(sensor, nullptr);
    for (const char* button : {"cmdRefresh", "cmdSingle", "cmdClear", "cmdStart"})
        EXPECT_EQ(enterOn(sensor, QLatin1String(button)), QStringList{QLatin1String(button)});
    // Start gave the focus to Stop, which Enter presses.
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdStop"));
    EXPECT_EQ(enterOn(sensor, QStringLiteral("cmdStop")), QStringList{QStringLiteral("cmdStop")});
    EXPECT_FALSE(sensor->ReadingsRunning());
    auto* drop = sensor->findChild<QPushButton*>(QStringLiteral("chkDrop"));
    const bool dropped = drop->isChecked();
    EXPECT_EQ(enterOn(sensor, QStringLiteral("chkDrop")), QStringList{});
    EXPECT_EQ(drop->isChecked(), dropped);

    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});  // Session > New
    QWidget* session = frmSession::Instance();
    ASSERT_NE(session, nullptr);
    auto& prompts = p.program.env.prompts;
    const std::size_t asked = prompts.openDialogs.size() + prompts.fileDialogs.size();
    EXPECT_EQ(enterOn(session, QStringLiteral("cmdOpen")), QStringList{QStringLiteral("cmdOpen")});
    EXPECT_EQ(prompts.openDialogs.size() + prompts.fileDialogs.size(), asked + 1) << "the profile to open asked for";
}

// The Session window, a child window of the main window, by keys: Enter in a box (or on a check
// box) runs Start as a click on it does, with the same messages, the same writes to the instrument
// and the same session header: its checks first (the name, the delayed start, nothing written),
// then the clock's question, where Cancel starts nothing. Examining a stored session, where Start
// is hidden, Enter presses nothing.
TEST(EnterPressesTheFocusedButton, EnterInABoxOfTheSessionWindowIsAClickOnStart)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& env = p.program.env;
    sim::LoggingInstrument* logger = loggerAt1(p);
    ASSERT_NE(logger, nullptr);
    logger->setClock(env.clock.now());

    // What one press of Start did, from just before it.
    struct Outcome {
        QStringList clicks, texts;
        QStringList writes;  // where no session was added (the flash's window moves on with one)
        std::size_t sessions = 0;  // added to the instrument
        std::vector<std::uint16_t> header;  // the new session's header in the flash, where one was
        bool open = false;  // the Session window still shown
        QString focus;
        bool operator==(const Outcome& o) const
        {
            return std::tie(clicks, texts, writes, sessions, header, open) ==
                   std::tie(o.clicks, o.texts, o.writes, o.sessions, o.header, o.open);
        }
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;  // from Session > New, the focus in the name box
        const char* box;                // where Enter is pressed
        std::optional<platform::Answer> answer;
        QStringList texts;  // what the first line of each message shown holds
        bool starts;
        const char* focus;  // where Enter leaves the focus
    };
    const QString blank = QStringLiteral("Session ID is Blank. Please Enter a Session ID in the Space Provided");
    const auto noName = [&] { keys.press(Qt::Key_Delete); };
    const Case cases[] = {
        {"a blank name, Enter in the name box", noName, "txtSessionID", {}, {blank}, false, "txtSessionID"},
        {"a blank name, Enter on the Delayed Start check box", noName, "chkDelayed", {}, {blank}, false,
         "txtSessionID"},
        {"a delayed start a year ahead, Enter in its picker",
         [&] {
             // De&layed Start, Tab to its picker, Ctrl+Right twice to its year, Up.
             keys.press({Qt::ALT | Qt::Key_L, Qt::Key_Tab, Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::Key_Right,
                         Qt::Key_Up});
         },
         "DTPicker1", {},
         {QStringLiteral("is more than a month ahead of the computer's clock")}, false, "DTPicker1"},
        {"the instrument's clock an hour behind, the question answered Cancel",
         [&] { logger->setClock(env.clock.now().addSecs(-3600)); }, "txtSamples(0)", platform::Answer::Cancel,
         {QStringLiteral("Sensor clock is more than 5 minutes off from pc clock!")}, false, nullptr},
        {"5 records typed, Enter in the interval box",
         [&] {
             ASSERT_TRUE(tabEitherWayTo(keys, QStringLiteral("txtTotal")));
             keys.type(QStringLiteral("5"));
         },
         "txtPeriod(0)", {}, {}, true, "Tree"},
    };
    const auto press = [&](const Case& c, bool enter) {
        // Enter starts at a whole second of the clock, so that the click after it runs within the
        // same second: the texts name the clock's time.
        if (enter)
            env.clock.advanceMs(1000 - env.clock.ms() % 1000);
        p.program.select(QStringLiteral("P001"));
        p.nodeReadTick();
        logger->setClock(env.clock.now());
        keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});  // Session > New
        QWidget* window = frmSession::Instance();
        Outcome o;
        if (!window) {
            ADD_FAILURE() << "no Session window";
            return o;
        }
        c.prepare();
        if (!tabEitherWayTo(keys, QLatin1String(c.box))) {
            ADD_FAILURE() << "Tab never reaches " << c.box;
            return o;
        }
        if (c.answer)
            env.prompts.answer(*c.answer);
        env.prompts.shown.clear();
        p.program.writes();
        const std::size_t sessions = logger->sessionAddresses().size();
        const std::uint32_t free = logger->freePointer();
        const Clicks clicks(window);
        if (enter)
            keys.press(Qt::Key_Return);
        else
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
        MenuProgram::settle();
        o.clicks = clicks.names;
        for (const QString& text : env.prompts.texts())
            o.texts << text.section(QLatin1Char('\n'), 0, 0);
        const QStringList writes = p.program.writes();
        o.sessions = logger->sessionAddresses().size() - sessions;
        if (o.sessions > 0)
            o.header = logger->flash(free + 2, 60);
        else
            o.writes = writes;
        o.open = frmSession::Loaded();
        o.focus = keys.focusName();
        if (frmSession* open = frmSession::Instance())
            open->mnuFileClose();
        MenuProgram::settle();
        return o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome byEnter = press(c, true);
        EXPECT_EQ(byEnter.clicks, QStringList{QStringLiteral("cmdStart")});
        EXPECT_EQ(byEnter.texts.size(), c.texts.size()) << byEnter.texts.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < std::min(byEnter.texts.size(), c.texts.size()); ++i)
            EXPECT_TRUE(byEnter.texts[i].contains(c.texts[i])) << byEnter.texts[i].toStdString();
        EXPECT_EQ(byEnter.sessions, c.starts ? 1u : 0u);
        EXPECT_EQ(byEnter.open, !c.starts);
        if (c.focus) {
            EXPECT_EQ(byEnter.focus, QLatin1String(c.focus));
        }
        // Nothing written before the question. Cancel there writes no session: only the end of
        // one still running, which Start sends before it reads the clock (command 0x8002 to
        // register 0xFA00 of the instrument at 1, function 16).
        if (c.answer) {
            EXPECT_EQ(byEnter.writes, QStringList{testsupport::hex(sim::withCrc(QByteArray::fromHex("0110fa000001028002")))});
        } else if (!c.starts) {
            EXPECT_EQ(byEnter.writes, QStringList{});
        }
        const Outcome byClick = press(c, false);
        EXPECT_TRUE(byEnter == byClick) << "Enter: " << byEnter.texts.join(QLatin1Char('|')).toStdString() << " / "
                                        << byEnter.writes.join(QLatin1Char(' ')).toStdString()
                                        << "\nclick: " << byClick.texts.join(QLatin1Char('|')).toStdString() << " / "
                                        << byClick.writes.join(QLatin1Char(' ')).toStdString();
    }

    // A stored session examined: Start hidden, Enter in a box (the total) presses nothing.
    p.program.select(QStringLiteral("S002P001"));
    p.nodeReadTick();
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_E});  // Session > Examine Profile
    QWidget* examined = frmSession::Instance();
    ASSERT_NE(examined, nullptr);
    ASSERT_FALSE(examined->findChild<QPushButton*>(QStringLiteral("cmdStart"))->isVisible());
    ASSERT_TRUE(tabEitherWayTo(keys, QStringLiteral("txtTotal")));
    env.prompts.shown.clear();
    p.program.writes();
    const Clicks clicks(examined);
    keys.press(Qt::Key_Return);
    EXPECT_EQ(clicks.names, QStringList{});
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(p.program.writes(), QStringList{});
    EXPECT_TRUE(frmSession::Loaded());
}

// The Address Recovery window, a window of its own: Enter in the address list presses ReAddress,
// which asks first as its click does (Cancel sends nothing, OK the three frames); Enter in the help
// text presses nothing.
TEST(EnterPressesTheFocusedButton, EnterInTheAddressListPressesReAddress)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    p.main().RunCommand(QStringLiteral("mnuUtilAddressRecovery"));
    MenuProgram::settle();
    QWidget* window = shownWindow(QStringLiteral("frmAddressRecovery"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), window);
    auto* list = p.control<QComboBox>(window, QStringLiteral("cboAddress"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tabEitherWayTo(keys, QStringLiteral("cboAddress")));
    for (int i = 0; i < 17; ++i)
        keys.press(Qt::Key_Down);
    ASSERT_EQ(list->currentText(), QStringLiteral("17"));
    const QString asked = QStringLiteral("This will change all sensors on address 17 to their default addresses.\r\n"
                                         "Do you want to continue?");

    const auto press = [&](const char* where, std::optional<platform::Answer> answer) {
        prompts.shown.clear();
        p.program.writes();
        if (answer)
            prompts.answer(*answer);
        const Clicks clicks(window);
        if (where) {
            EXPECT_TRUE(tabEitherWayTo(keys, QLatin1String(where)));
            keys.press(Qt::Key_Return);
        } else {
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        }
        MenuProgram::settle();
        return std::make_tuple(clicks.names, prompts.texts(), p.program.writes());
    };
    // Cancel, by Enter as by a click.
    const auto cancelled = std::make_tuple(QStringList{QStringLiteral("cmdOK")}, QStringList{asked}, QStringList{});
    EXPECT_EQ(press("cboAddress", platform::Answer::Cancel), cancelled);
    EXPECT_EQ(press(nullptr, platform::Answer::Cancel), cancelled);
    EXPECT_EQ(press("rtfHelp", {}), std::make_tuple(QStringList{}, QStringList{}, QStringList{}));
    // OK: three frames to address 17, function 16, register 0xF601, one word 0x5AA5.
    const QString recovery = testsupport::hex(sim::withCrc(QByteArray::fromHex("1110f6010001025aa5")));
    EXPECT_EQ(press("cboAddress", platform::Answer::OK),
              std::make_tuple(QStringList{QStringLiteral("cmdOK")},
                              QStringList{asked, QStringLiteral("Address change command issued.")},
                              QStringList(3, recovery)));
    // ReAddress hidden (and the list with it) once sent: Enter in the help text presses nothing.
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isVisible());
    EXPECT_EQ(press("rtfHelp", {}), std::make_tuple(QStringList{}, QStringList{}, QStringList{}));
    window->close();
}

// Every message box the program shows goes through the prompts' widgets: each kind of box, each of
// its buttons reached by Tab and pressed by Enter answers that button; Enter as the box opens
// answers its default button, Esc its cancel (No where there is no Cancel, Abort in Abort, Retry,
// Ignore; OK alone).
TEST(EnterPressesTheFocusedButton, EveryButtonOfEveryMessageBox)
{
    using platform::Answer;
    using platform::Buttons;
    struct Box {
        Buttons buttons;
        Answer defaultAnswer;
        QList<Answer> answers;  // every button's
        Answer esc;
    };
    const Box boxes[] = {
        {Buttons::OK, Answer::OK, {Answer::OK}, Answer::OK},
        {Buttons::OKCancel, Answer::OK, {Answer::OK, Answer::Cancel}, Answer::Cancel},
        {Buttons::YesNo, Answer::Yes, {Answer::Yes, Answer::No}, Answer::No},
        {Buttons::YesNo, Answer::No, {Answer::Yes, Answer::No}, Answer::No},
        {Buttons::YesNoCancel, Answer::Yes, {Answer::Yes, Answer::No, Answer::Cancel}, Answer::Cancel},
        {Buttons::RetryCancel, Answer::Retry, {Answer::Retry, Answer::Cancel}, Answer::Cancel},
        {Buttons::AbortRetryIgnore, Answer::Retry, {Answer::Abort, Answer::Retry, Answer::Ignore}, Answer::Abort},
    };
    // The answer a button of Qt's box stands for.
    const auto answerOf = [](QMessageBox* box, QAbstractButton* button) -> std::optional<Answer> {
        switch (box->standardButton(button)) {
        case QMessageBox::Ok: return Answer::OK;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Retry: return Answer::Retry;
        case QMessageBox::Abort: return Answer::Abort;
        case QMessageBox::Ignore: return Answer::Ignore;
        default: return std::nullopt;
        }
    };
    platform::WidgetPrompts prompts;
    // Shows the box, and once it is up presses Tabs times Tab, then Key, where the focus is; the
    // answer, and the one the button with the focus stands for.
    const auto ask = [&](const Box& b, int tabs, Qt::Key key) {
        std::optional<Answer> focused;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || QApplication::activeWindow() != box)
                return;
            poll.stop();
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focused = answerOf(box, qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), key);
            if (box->isVisible())
                box->reject();
        });
        poll.start();
        const Answer answer = prompts.message(QStringLiteral("Go on?"), platform::Icon::Question, b.buttons,
                                              QStringLiteral("Quorvex"), b.defaultAnswer);
        return std::make_pair(answer, focused);
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << "buttons " << int(b.buttons) << ", default " << int(b.defaultAnswer));
        // As it opens the focus is on the default, which Enter presses.
        EXPECT_EQ(ask(b, 0, Qt::Key_Return), std::make_pair(b.defaultAnswer, std::optional<Answer>(b.defaultAnswer)));
        QList<Answer> pressed;
        for (int tabs = 0; tabs < b.answers.size(); ++tabs) {
            const auto [answer, focused] = ask(b, tabs, Qt::Key_Return);
            EXPECT_EQ(std::optional<Answer>(answer), focused);
            pressed << answer;
        }
        QList<Answer> every = b.answers;
        std::sort(pressed.begin(), pressed.end());
        std::sort(every.begin(), every.end());
        EXPECT_EQ(pressed, every) << "every button reached by Tab";
        EXPECT_EQ(ask(b, 0, Qt::Key_Escape).first, b.esc);
    }
}
