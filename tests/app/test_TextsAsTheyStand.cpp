// Texts that come from outside the program (instrument, session and channel names, units, file
// and folder names, port names, connection names and dial strings) look like markup here and hold
// a window title's placeholder "[*]": every window, dialog, message box, tooltip and window title
// shows them character for character.

#include "MenuProgram.h"

#include "DataFiles.h"
#include "ModelCodes.h"
#include "ShellEnv.h"
#include "TestPaths.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "Modem.h"
#include "ModemLine.h"
#include "Profiles.h"

#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "platform/widgets/WidgetSeams.h"
#include "sensorwindow/frmConnection.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace df = testsupport::datafiles;

// Every text from outside carries this: Qt would read it as the start of bold text, and a window
// title as the place of its modified mark. Its plain part Tag is what the checks count: the "~" in
// it never occurs in the test's own folders, whose random names hold letters and digits only.
const QString Tag = QStringLiteral("Z~q");
const QString Mark = QStringLiteral("<b>") + Tag + QStringLiteral("[*]");

// What a label (or a tooltip, which Qt shows in a label) shows of its text: the text itself, or
// what is left of it once read as rich text.
QString shownText(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString nameOf(const QObject* object)
{
    QStringList names;
    for (const QObject* o = object; o; o = o->parent())
        names.prepend(apptest::nameOf(o));
    return names.join(QLatin1Char('/'));
}

// The places in Window (and its children) that do not show a marked text as it stands: the
// window's title, the labels, the widgets' tooltips and the tooltips of the cells of item views.
QStringList markupShown(const QWidget* window)
{
    QStringList out;
    const auto check = [&](const QObject* where, const QString& what, const QString& text, Qt::TextFormat format) {
        const QString seen = shownText(text, format);
        if (seen.count(Tag) != seen.count(Mark))
            out << nameOf(where) + QLatin1Char(' ') + what + QStringLiteral(": ") + text;
    };
    if (window->isWindow() && window->windowHandle())
        check(window, QStringLiteral("title"), window->windowHandle()->title(), Qt::PlainText);
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<QWidget*>())
        widgets << w;
    for (const QWidget* w : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(w))
            check(w, QStringLiteral("text"), label->text(), label->textFormat());
        check(w, QStringLiteral("tooltip"), w->toolTip(), Qt::AutoText);
        const auto* view = qobject_cast<const QAbstractItemView*>(w);
        if (!view || !view->model() || qobject_cast<const QHeaderView*>(w))
            continue;
        const QAbstractItemModel* model = view->model();
        const std::function<void(const QModelIndex&)> cells = [&](const QModelIndex& parent) {
            for (int r = 0; r < std::min(model->rowCount(parent), 200); ++r)
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    const QModelIndex cell = model->index(r, c, parent);
                    check(w, QStringLiteral("cell %1,%2 tooltip").arg(r).arg(c), cell.data(Qt::ToolTipRole).toString(),
                          Qt::AutoText);
                    if (c == 0 && model->hasChildren(cell))
                        cells(cell);
                }
        };
        cells(QModelIndex());
    }
    return out;
}

// The same for every window of the program on the screen.
QStringList markupShownAnywhere()
{
    QStringList out;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out << markupShown(w);
    return out;
}

// The channels of a profile instrument with marked descriptions, comments and user units.
void markChannels(sim::ModelInstrument& inst)
{
    std::vector<sim::SimChannel> channels = sim::profileChannels(inst.model(), inst.state.firmware);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        sim::SimChannel& ch = channels[c];
        ch.description = (Mark + QLatin1Char(' ') + ch.description).left(20);
        ch.comment = (Mark + QLatin1Char(' ') + ch.comment).left(32);
        if (!ch.userUnits.isEmpty())
            ch.userUnits = Mark + QLatin1Char(' ') + ch.userUnits.left(2);
        sim::putChannel(inst, static_cast<int>(c), ch);
    }
}

// A reference table as shipped with the quoted text of the third field of every record marked,
// but those in Keep.
QByteArray markedTable(const QString& name, const QStringList& keep)
{
    QFile shipped(QDir(testpaths::DataDir()).filePath(name));
    shipped.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromLatin1(shipped.readAll()).split(QStringLiteral("\r\n"));
    static const QRegularExpression third(QStringLiteral(R"re(^((?:"[^"]*"|[^,"]*),(?:"[^"]*"|[^,"]*),")([^"]*)")re"));
    for (int i = 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = third.match(lines[i]);
        if (m.hasMatch() && !keep.contains(m.captured(2)))
            lines[i].insert(m.capturedLength(1), Mark + QLatin1Char(' '));
    }
    return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// The main window and its Sensor window on a simulated line whose instruments, sessions,
// channels, reference tables, ports, connections, files and folders all carry marked names.
class Program {
public:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    QString dataFolder;
    QString dataFile;

    Program()
    {
        env.writeProgramFile(QStringLiteral("factory.inf"), {});
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device4"), QStringLiteral("/dev/") + Mark);
        env.ports.openable << QStringLiteral("/dev/simport3") << QStringLiteral("/dev/") + Mark;
        env.writeProgramFile(QStringLiteral("connections.inf"),
                             (Mark + QStringLiteral(" well\t555") + Mark + QStringLiteral("\t5\t1200\t1\tAT") + Mark +
                              QStringLiteral("\r\n"))
                                 .toLatin1());
        // The pressure and temperature units and the name of a parameter the instruments here do
        // not use (a parameter's name is how the range table finds it); every range and element
        // but those the program names itself.
        QFile shipped(QDir(testpaths::DataDir()).filePath(QStringLiteral("units.inf")));
        shipped.open(QIODevice::ReadOnly);
        QByteArray units = shipped.readAll();
        units.replace("\n1,psi,", "\n1," + Mark.toLatin1() + " psi,");
        units.replace("\n2,\xb0" "C,", "\n2," + Mark.toLatin1() + " \xb0" "C,");
        units.replace("\n13,OneWireTemperature", "\n13," + Mark.toLatin1() + " 1-Wire");
        env.writeProgramFile(QStringLiteral("units.inf"), units);
        env.writeProgramFile(QStringLiteral("sensorrange.inf"),
                             markedTable(QStringLiteral("sensorrange.inf"), {QStringLiteral("Custom")}));
        env.writeProgramFile(QStringLiteral("sensorelements.inf"),
                             markedTable(QStringLiteral("sensorelements.inf"), {QStringLiteral("User defined thermistor")}));

        const auto logger = [&](int address, int model, int firmware = -1) -> sim::LoggingInstrument& {
            sim::ProfileOptions options;
            options.firmware = firmware;
            options.description = Mark + QStringLiteral(" unit ") + QString::number(address);
            auto& inst = sim::addLogger(env.bus, address, model, 0, 0, options);
            markChannels(inst);
            inst.addSessions(2, 20, Mark + QStringLiteral(" s"));
            return inst;
        };
        sim::LoggingInstrument& pelagix = logger(1, ModelCode::Pelagix, 0x0100);
        logger(3, ModelCode::KC40);
        logger(5, ModelCode::KP44);
        logger(7, ModelCode::KXR);
        env.writeProgramFile(QStringLiteral("1WSensorList.dat"), "01\r\nFFFFFFFFFFFFFFFF\r\n");

        // Session 1 of the first instrument as uploaded, in a marked folder; the barometric
        // utility proposes it.
        dataFolder = env.dir.filePath(Mark + QStringLiteral(" data"));
        QDir().mkpath(dataFolder);
        env.setSetting(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), dataFolder);
        dataFile = df::writeFile(QDir(dataFolder).filePath(Mark + QStringLiteral(" file.tvd")),
                                 df::fromLogger(pelagix, 1).bytes());
        env.setSetting(QStringLiteral("Upload"), QStringLiteral("LastUpload"), dataFile);
        env.setSetting(QStringLiteral("BaroConversion"), QStringLiteral("BaroFile"), dataFile);

        main = apptest::startProgram(env);
    }
    ~Program()
    {
        apptest::closeProgram(main);
    }

    // Selects the node of the Sensor window's tree ("P001", "S002P001").
    void select(const QString& key) { apptest::selectNode(key); }
};

// Triggers Item and, in every dialog it opens (after Fill, for a dialog that fills itself on a
// timer), what shows markup; each dialog is then closed with Esc (or rejected). The dialogs'
// names are added to Opened.
QStringList markupInDialogsOf(QAction* item, QStringList& opened, const std::function<void(QWidget*)>& fill = {})
{
    QStringList out;
    QWidget* seen = nullptr;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (dialog == seen) {
            apptest::closeDialog(dialog);
            return;
        }
        seen = dialog;
        opened << apptest::nameOf(dialog);
        if (fill)
            fill(dialog);
        out << markupShown(dialog);
        apptest::pressEscIn(dialog);
    });
    poll.start();
    item->trigger();
    return out;
}

}  // namespace

TEST(TextsAsTheyStand, ADialOutNamesItsConnectionCharacterForCharacter)
{
    // Two connections whose names look like markup: one whose dial string the modem could take as
    // a command, refused in a warning box that names it, and one dialled, named in the status bar
    // while the modem calls, whose call stopped while unanswered ends in a box that names it.
    shelltest::ShellEnv env;
    sim::Modem modem{env.bus};
    sim::ModemLine modemLine{modem, env.clock};
    const QString refused = QStringLiteral("<b>Rich</b> <font color=red>name</font>");
    const QString dialled = QStringLiteral("<i>Well</i> &amp; pump");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device2"), QStringLiteral("/dev/simmodem"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 2"));
    env.writeProgramFile(QStringLiteral("connections.inf"),
                         (refused + QStringLiteral("\t555;ATH\t5\t1200\t1\t\r\n") + dialled +
                          QStringLiteral("\t5551234\t5\t1200\t1\t\r\n"))
                             .toLatin1());
    sim::Modem::Script silent;
    silent.answer = sim::Modem::Answer::Silence;
    modem.setScript(silent);
    std::unique_ptr<Main> main = env.start();
    frmSensor::Install();
    main->LoadCOM(false);
    platform::setSerial(&modemLine);
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);

    // What the message boxes showed, each answered as the user would.
    QStringList shownBoxes;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shownBoxes << (label ? shownText(label->text(), label->textFormat()) : QString());
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    const auto dial = [&](const QString& name) {
        QComboBox* chooser = main->cboCommSelect();
        chooser->setCurrentIndex(chooser->findText(name));
        ASSERT_EQ(chooser->currentText(), name);
        main->cboCommSelect_Click();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    dial(refused);
    ASSERT_EQ(shownBoxes.size(), 1);
    EXPECT_TRUE(shownBoxes[0].startsWith(QStringLiteral("The dial-out connection \"") + refused +
                                         QStringLiteral("\" was not dialled")))
        << shownBoxes[0].toStdString();

    shownBoxes.clear();
    QString statusShown;
    env.clock.at(env.clock.ms() + 9000, [&] {
        const auto* panel = main->findChild<QLabel*>(QStringLiteral("ExtStatus"));
        statusShown = shownText(panel->text(), panel->textFormat());
        frmSensor::Instance()->findChild<QPushButton*>(QStringLiteral("cmdStop"))->click();
    });
    dial(dialled);
    EXPECT_EQ(statusShown, dialled);
    EXPECT_EQ(shownBoxes, QStringList{QStringLiteral("The call to ") + dialled + QStringLiteral(" at 5551234 was stopped.")});

    poll.stop();
    platform::setPrompts(&env.prompts);
    platform::setSerial(&env.line);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    services::setSensorWindow(nullptr);
}

TEST(TextsAsTheyStand, EveryWindowAndDialogShowsMarkedNamesAsTheyStand)
{
    Program program;
    ASSERT_NE(frmSensor::Instance(), nullptr) << program.env.prompts.texts().join(QLatin1Char('\n')).toStdString();

    // The main window with its port chooser, the Sensor window on an instrument, with its
    // drop-down of details, and on a session.
    program.select(QStringLiteral("P001"));
    EXPECT_EQ(markupShownAnywhere(), QStringList());
    frmSensor::Instance()->findChild<QPushButton*>(QStringLiteral("chkDrop"))->click();
    EXPECT_EQ(markupShownAnywhere(), QStringList());
    frmSensor::Instance()->findChild<QPushButton*>(QStringLiteral("chkDrop"))->click();
    program.select(QStringLiteral("S002P001"));
    EXPECT_EQ(markupShownAnywhere(), QStringList());

    // The dialogs of the menus, on the instrument or session they need; an upload into the file
    // of an earlier upload of the session asks first whether to append to it.
    struct Opened {
        const char* node;
        const char* item;
        bool intoDataFile = false;  // the upload's file: the data file rather than a new one
    };
    const Opened cases[] = {
        {"S002P001", "mnuSessionUpload"},
        {"S001P001", "mnuSessionUpload", true},
        {"P001", "mnuConfigClock"},
        {"P001", "mnuConfigDescription"},
        {"P001", "mnuConfigAddress"},
        {"P001", "mnuConfigFieldCal"},
        {"P001", "mnuConfigAdvCal"},
        {"P001", "mnuConfigMonitorSettings"},
        {"P001", "mnuConfigFactorySerial"},
        {"P001", "mnuConfigFactoryRange"},
        {"P001", "mnuSessionBatchNew"},
        {"P001", "mnuSessionBatchUpload"},
        {"P001", "mnuSessionBatchErase"},
        {"P001", "mnuOptionsFolder"},
        {"P001", "mnuOptionsUnits"},
        {"P001", "mnuUtilitiesInitialize"},
        {"P001", "mnuUtilityBaro"},
        {"P003", "mnuConfigContinuous"},
        {"P003", "mnuConfigFieldCal"},
        {"P005", "mnuConfigureFilteringLevel"},
        {"P005", "mnuConfigFieldCal"},
        {"P005", "mnuConfigFactoryRange"},
        {"P007", "mnuConfigWarmUp"},
        {"P007", "mnuConfigAccumulatorSettings"},
        {"P007", "mnuConfigAdvDirectReadUnits"},
        {"P007", "mnuConfigAdvSDI12Setup"},
        {"P007", "mnuConfigFieldCal"},
        {"P007", "mnuConfigAdvCal"},
    };
    for (const Opened& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on " + c.node);
        program.select(QLatin1String(c.node));
        QAction* item = program.main->item(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        if (QLatin1String(c.item) == QLatin1String("mnuSessionUpload"))
            program.env.prompts.answerFiles(
                {c.intoDataFile ? program.dataFile : QDir(program.dataFolder).filePath(QStringLiteral("upload.tvd"))});
        QStringList opened;
        EXPECT_EQ(markupInDialogsOf(item, opened), QStringList());
        EXPECT_FALSE(opened.isEmpty());
        if (c.intoDataFile) {
            EXPECT_TRUE(opened.contains(QStringLiteral("frmOverwrite"))) << opened.join(QLatin1Char(' ')).toStdString();
        }
    }

    // The data file in the File Display window and in the graph.
    program.select(QStringLiteral("P001"));
    program.env.prompts.answerFiles({program.dataFile});
    program.main->RunCommand(QStringLiteral("mnuFileOpen"));
    ASSERT_TRUE(frmData::Loaded());
    EXPECT_EQ(markupShownAnywhere(), QStringList());
    // Maximised, the window's title shows in the main window's.
    frmData::Instance()->parentWidget()->showMaximized();
    EXPECT_TRUE(program.main->windowHandle()->title().contains(Mark)) << program.main->windowHandle()->title().toStdString();
    EXPECT_EQ(markupShownAnywhere(), QStringList());
    frmData::Instance()->parentWidget()->showNormal();
    program.main->RunCommand(QStringLiteral("mnuGraph"));
    ASSERT_TRUE(frmGraph::Loaded());
    EXPECT_EQ(markupShownAnywhere(), QStringList());

    // The modeless windows on the instrument and on a session.
    program.select(QStringLiteral("P001"));
    for (const char* item : {"mnuDiagnosticStatistics", "mnuDiagnosticLogWindow", "mnuDiagnosticDebugMath",
                             "mnuDiagnosticDump", "mnuMonitor", "mnuSessionNew"}) {
        SCOPED_TRACE(item);
        program.main->RunCommand(QLatin1String(item));
        EXPECT_EQ(markupShownAnywhere(), QStringList());
    }
    program.select(QStringLiteral("S002P001"));
    program.main->RunCommand(QStringLiteral("mnuSPopExamineSession"));
    EXPECT_EQ(markupShownAnywhere(), QStringList());

    // The Window menu names the child windows as their frames do.
    QMenu* windows = program.main->menu(QStringLiteral("mnuWindow"));
    emit windows->aboutToShow();
    QStringList entries;
    for (const QAction* entry : windows->actions())
        if (entry->text().contains(Tag))
            entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("&1 Sensors - Pelagix: ") + Mark + QStringLiteral(" unit 1"),
                                    QStringLiteral("&2 File Display - ") + Mark + QStringLiteral(" file.tvd")}));

    // The connection editor, with the Sensor window closed.
    frmSensor::Instance()->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList opened;
    const auto fill = [](QWidget* dialog) {
        if (auto* editor = dynamic_cast<frmConnection*>(dialog))
            editor->Timer1_Timer();  // the list, filled once the dialog is up
    };
    EXPECT_EQ(markupInDialogsOf(program.main->item(QStringLiteral("mnuConnections")), opened, fill), QStringList());
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmConnection")});
}
