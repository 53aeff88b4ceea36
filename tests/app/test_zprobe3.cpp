// Esc in every dialog the main window's menus open, with the program's own windows installed, on
// simulated lines whose instruments open them all (test mode, so the password lock passes):
// the dialog closes, nothing is written to an instrument and no file or setting changes (the
// remembered places of windows aside). The modeless windows (graphs, Debug Channel Math, Dump,
// the mapper, the switch scheduler, the log, the statistics, Monitor) are not dialogs and are
// left out, as are the commands that only ask questions or choose a file, and the items the menus
// never show.

#include "app/InstallServices.h"

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "Profiles.h"
#include "RadioHost.h"

#include "link/RadioHost.h"
#include "sensor/ChannelTypes.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace probe3 {

enum class Line {
    Field,  // loggers and sensors of every kind
    Radio,  // a radio host with a radio box behind it
};

// The main window and its Sensor window on one simulated line.
class Program {
public:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;

    explicit Program(Line line)
    {
        // Factory mode shows the Factory Setup menu.
        env.writeProgramFile(QStringLiteral("factory.inf"), {});
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        if (line == Line::Field) {
            sim::ProfileOptions digitalOut;  // a firmware with the monitor's control line
            digitalOut.firmware = 0x0100;
            sim::addLogger(env.bus, 1, ModelCode::Pelagix, 2, 20, digitalOut);
            sim::addLogger(env.bus, 3, ModelCode::KC40);
            sim::addLogger(env.bus, 5, ModelCode::KP44);
            sim::addLogger(env.bus, 7, ModelCode::KXR);  // a counter on channel 7: accumulator settings
            auto& rain = sim::addLogger(env.bus, 8, ModelCode::KXR);
            sim::setChannelType(rain, 7, ChannelTypes::Code(ChannelType::TippingBucket));
            env.bus.add(sim::makeInstrument(9, ModelCode::MVQE));
            // The 1-Wire window creates its list of probes on first use.
            env.writeProgramFile(QStringLiteral("1WSensorList.dat"), "01\r\nFFFFFFFFFFFFFFFF\r\n");
        } else {
            auto& host = static_cast<sim::RadioHost&>(
                env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
            host.addRemote(sim::makeInstrument(3, ModelCode::KORO));
            host.appendRoute({3, 3});
        }
        main = env.start();
        env.line.close();
        platform::setSerial(&env.line);
        program::InstallServices();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
    }
    ~Program()
    {
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back to nothing installed, as the other tests of the program expect.
        shelltest::removeWindowServices();
        services::setSensorWindow(nullptr);
        services::setLinkUtilities(nullptr);
    }

    // Selects the node of the Sensor window's tree (an instrument "P001", a session "S002P001"),
    // or closes the window for an empty key.
    void select(const QString& key)
    {
        frmSensor* w = frmSensor::Instance();
        if (key.isEmpty()) {
            if (w)
                w->CloseWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        ASSERT_NE(w, nullptr);
        if (w->tree().selectedKey() == key)
            return;
        w->Tree_NodeClick(key);
        w->Timer1_Timer();
        ASSERT_EQ(w->tree().selectedKey(), key);
    }

    // The writes the line has received since the last call, except those that only choose what is
    // read next: the flash page of a session read, the radio the host calls.
    QStringList writes()
    {
        QStringList out;
        for (const auto& r : env.bus.requests()) {
            const QByteArray& f = r.frame;
            if (f.size() < 4)
                continue;
            const int function = static_cast<unsigned char>(f[1]);
            const int start = static_cast<unsigned char>(f[2]) << 8 | static_cast<unsigned char>(f[3]);
            const bool write = function == 5 || function == 6 || function == 15 || function == 16;
            if (write && start != RegisterMap::Flash::PageRegister && start != Radio::WakeTargetRegister)
                out << testsupport::hex(f);
        }
        env.bus.clearRequests();
        return out;
    }

    // Every file under the test's folders with its size and time, and the settings without the
    // places and sizes that windows remember.
    QString files() const
    {
        QStringList out;
        QDirIterator it(env.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.filePath() == env.places->settingsFile())
                continue;
            out << QStringLiteral("%1 %2 %3")
                       .arg(file.filePath())
                       .arg(file.size())
                       .arg(file.lastModified().toMSecsSinceEpoch());
        }
        out.sort();
        QSettings settings(env.places->settingsFile(), QSettings::IniFormat);
        static const QRegularExpression place(QStringLiteral("/(Left|Top|Width|Height)$"));
        for (const QString& key : settings.allKeys())
            if (!place.match(key).hasMatch())
                out << key + QLatin1Char('=') + settings.value(key).toString();
        return out.join(QLatin1Char('\n'));
    }
};

// The item, visible and enabled in a menu that is too.
bool reachable(const QAction* item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    for (const QObject* p = item->parent(); p; p = p->parent())
        if (const auto* menu = qobject_cast<const QMenu*>(p))
            if (!menu->menuAction()->isVisible() || !menu->menuAction()->isEnabled())
                return false;
    return true;
}

struct Opened {
    Line line;
    const char* node;    // the Sensor window's selection; empty: the window closed
    const char* item;    // the menu item
    const char* dialog;  // the dialog's object name (a class name for Qt's own)
    const char* saveAs = nullptr;  // the answer to a file dialog the command asks first
};

// What the dialogs the item opens saw of Esc, in order: their names, and "stayed open" for a
// dialog that Esc did not close (it is then closed, so that the walk goes on).
QStringList pressEscIn(QAction* item)
{
    QStringList seen;
    QWidget* pressed = nullptr;
    int turnsSincePress = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (dialog == pressed) {
            if (++turnsSincePress > 20) {
                seen << QStringLiteral("stayed open");
                pressed = nullptr;
                dialog->close();
                if (auto* d = qobject_cast<QDialog*>(dialog))
                    d->reject();
            }
            return;
        }
        if (QApplication::activeWindow() != dialog && ++turnsSincePress < 50) return;
        const QString name = dialog->objectName();
        { QWidget* f = QApplication::focusWidget(); QStringList chain; QWidget* c = dialog; for (int i=0;i<12;i++){ c = c->nextInFocusChain(); if (c==dialog) break; if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) chain << c->objectName()+":"+c->metaObject()->className(); }
          fprintf(stderr, "DIALOG %s focus=%s(%s) active=%s chain=%s\n", qPrintable(name), f?qPrintable(f->objectName()):"null", f?f->metaObject()->className():"", QApplication::activeWindow()?qPrintable(QApplication::activeWindow()->objectName()):"null", qPrintable(chain.join(' '))); }
        seen << (name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : name);
        pressed = dialog;
        turnsSincePress = 0;
        // The key goes where the user's would: to the control that has the focus.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
    });
    poll.start();
    item->trigger();
    return seen;
}

}  // namespace
using namespace probe3;
TEST(ZProbe3, Focus)
{
    // In the order of the nodes selected, so that each instrument is read once.
    const Opened cases[] = {
        {Line::Field, "P001", "mnuFilePrint", "QPrintDialog"},
        {Line::Field, "P001", "mnuViewScan1Address", "frmScanSelect"},
        {Line::Field, "P001", "mnuOptionsUnits", "frmUnits"},
        {Line::Field, "P001", "mnuOptionsCompany", "frmCompanyName"},
        {Line::Field, "P001", "mnuOptionsFolder", "frmDefaultFolder"},
        {Line::Field, "P001", "mnuOptionsSensorFolder", "frmSensorFolder"},
        {Line::Field, "P001", "mnuOptionsModbus", "frmModbusConfig"},
        {Line::Field, "P001", "mnuOptionsBaud", "frmBaudRate"},
        {Line::Field, "P001", "mnuConfigAdvPassword", "frmPassword"},
        {Line::Field, "P001", "mnuSessionBatchNew", "frmBatchStart"},
        {Line::Field, "P001", "mnuSessionBatchUpload", "frmBatchOperations"},
        {Line::Field, "P001", "mnuSessionBatchErase", "frmBatchOperations"},
        {Line::Field, "P001", "mnuConfigClock", "frmSensorClock"},
        {Line::Field, "P001", "mnuConfigDescription", "frmDescription"},
        {Line::Field, "P001", "mnuConfigAddress", "frmAddress"},
        {Line::Field, "P001", "mnuConfigFieldCal", "frmFieldCal"},
        {Line::Field, "P001", "mnuConfigAdvCal", "frmFactoryCal"},
        {Line::Field, "P001", "mnuConfigMonitorSettings", "frmMonitorSettings"},
        {Line::Field, "P001", "mnuConfigFactorySerial", "frmSerialNumber"},
        {Line::Field, "P001", "mnuConfigFactoryRange", "frmRange"},
        {Line::Field, "P001", "mnuUtilityBaro", "frmBaroUtility"},
        {Line::Field, "P001", "mnuDebugFind", "frmFindSensors"},
        {Line::Field, "P001", "mnuUtilitiesInitialize", "frmSensorInitialize"},
        {Line::Field, "P001", "mnuUtiltyTestCom", "frmTestComm"},
        {Line::Field, "P001", "mnuHelpAbout", "frmAbout"},
        {Line::Field, "S002P001", "mnuSessionUpload", "frmUpload", "documents/upload.tvd"},
        {Line::Field, "P003", "mnuConfigContinuous", "frmContinuous"},
        {Line::Field, "P005", "mnuConfigureFilteringLevel", "frmFilteringLevel"},
        {Line::Field, "P005", "mnuConfigureBaud", "frmSensorBaud"},
        {Line::Field, "P007", "mnuConfigWarmUp", "frmWarmUp"},
        {Line::Field, "P007", "mnuConfigAccumulatorSettings", "frmAccumulatorSettings"},
        {Line::Field, "P007", "mnuConfigAdvDirectReadUnits", "frmDirectUnits"},
        {Line::Field, "P007", "mnuConfigAdvSDI12Setup", "frmKXRSDIDesc"},
        {Line::Field, "P008", "mnuConfigResetAccumulator", "frmResetAccumulator"},
        {Line::Field, "P009", "mnuConfigureOneWireTable", "frm1WQuery"},
        {Line::Field, "", "mnuConnections", "frmConnection"},
        {Line::Radio, "P001", "mnuConfigureRadio", "frmRFConfig"},
        {Line::Radio, "P003", "mnuConfigTimeouts", "frmKOROTimeouts"},
    };
    std::unique_ptr<Program> program;
    std::optional<Line> line;
    for (const Opened& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on " + (*c.node ? c.node : "no instrument"));
        if (line != c.line) {
            program.reset();
            program = std::make_unique<Program>(c.line);
            line = c.line;
        }
        program->select(QLatin1String(c.node));
        QAction* item = program->main->item(QLatin1String(c.item));
        ASSERT_TRUE(reachable(item));
        if (c.saveAs)
            program->env.prompts.answerFiles({program->env.dir.filePath(QLatin1String(c.saveAs))});
        program->writes();
        const QString files = program->files();

        EXPECT_EQ(pressEscIn(item), QStringList{QLatin1String(c.dialog)});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(program->writes(), QStringList{});
        EXPECT_EQ(program->files(), files);
    }
}
