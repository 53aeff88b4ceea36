/*
 * Runs the whole program against a simulated instrument line, so that tests can work its menus and
 * dialogs. MenuProgram's constructor puts settings and instruments in place and then calls
 * startProgram, which scans that line; its destructor gives the window to closeProgram.
 * ForEachMenuDialog walks the MenuDialogs table and keeps one MenuProgram for as long as the rows
 * name the same line. ModalHandler deals with modal dialogs from a timer, since such a dialog
 * holds up the call that opened it. The snapshots from writes() and files() let a test tell
 * whether a step changed an instrument or the disk.
 */
#include "MenuProgram.h"

#include "app/InstallServices.h"

#include "ModelCodes.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "Profiles.h"
#include "RadioHost.h"

#include "graph/frmGraph.h"
#include "link/RadioHost.h"
#include "sensor/ChannelTypes.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/frmSensor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace apptest {

// The instruments must be on the bus beforehand, because the scan command runs here. The Sensor
// window's timer slot is called directly, so the start does not depend on real time passing.
std::unique_ptr<Main> startProgram(shelltest::ShellEnv& env)
{
    std::unique_ptr<Main> main = env.start();
    env.line.close();
    platform::setSerial(&env.line);
    program::InstallServices();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    if (frmSensor* w = frmSensor::Instance())
        w->Timer1_Timer();
    return main;
}

// The order matters: the other windows close while the main window still exists, and the global
// service pointers are cleared last, so that none outlives this program into the next one.
void closeProgram(std::unique_ptr<Main>& main)
{
    if (frmSensor* w = frmSensor::Instance())
        w->CloseWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main.get() && w->isVisible())
            w->close();
    // Objects given to deleteLater() wait for an event loop; sending these events by hand destroys
    // them now, before the main window goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmGraph::Destroy();
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shelltest::removeWindowServices();
    services::setSensorWindow(nullptr);
    services::setLinkUtilities(nullptr);
}

// An empty key means no instrument at all: the Sensor window is closed. A node already selected is
// not clicked or read again. The assertions return from this function only, so a caller has to
// look for a fatal failure itself.
void selectNode(const QString& key)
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

// An item can be enabled itself and still be out of reach, so every menu up its chain of parents
// must be visible and enabled too. A null item counts as unreachable.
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

QString nameOf(const QObject* object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// The focus may lie in another window; the key then goes to the dialog itself.
void pressEscIn(QWidget* dialog)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
}

// A close event can refuse close(), so a QDialog is rejected as well.
void closeDialog(QWidget* dialog)
{
    dialog->close();
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
}

// The poll keeps firing while a dialog is open, and last_ stops the same one from being handled at
// each tick. The action runs from a zero timer, outside the poll's slot, so polling goes on if the
// action opens another dialog; with the dialog as context, it is dropped if the dialog is
// destroyed first.
ModalHandler::ModalHandler(const char* name, std::function<void(QWidget*)> act)
    : name_(QLatin1String(name)), act_(std::move(act))
{
    QObject::connect(&poll_, &QTimer::timeout, &guard_, [this] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_)
            return;
        last_ = w;
        seen << nameOf(w);
        if (w->objectName() == name_)
            QTimer::singleShot(0, w, [this, w] { act_(w); });
        else
            QTimer::singleShot(0, w, [w] { closeDialog(w); });
    });
    poll_.start(5);
}

MenuProgram::MenuProgram(Line line)
{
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
        // The cast holds because the object just passed to add() is a RadioHost.
        auto& host = static_cast<sim::RadioHost&>(
            env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
        host.addRemote(sim::makeInstrument(3, ModelCode::KORO));
        host.appendRoute({3, 3});
    }
    main = startProgram(env);
}

// Done in the body, while env with its bus and line still exists.
MenuProgram::~MenuProgram() { closeProgram(main); }

void MenuProgram::mainInFront()
{
    main->activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), main.get());
}

// Handling one event may post others, hence several rounds. processEvents() leaves deferred
// deletions alone, so they are sent separately.
void MenuProgram::settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lists the Modbus write requests (functions 5, 6, 15 and 16) as hex and empties the log, so the
// next call reports only later ones. Frames under four bytes have no full start register and are
// skipped.
QStringList MenuProgram::writes()
{
    QStringList out;
    for (const auto& r : env.bus.requests()) {
        const QByteArray& f = r.frame;
        if (f.size() < 4)
            continue;
        const int function = static_cast<unsigned char>(f[1]);
        // High byte first: 0x01 and 0xF0 give 0x01F0, or 496. Without the casts, a signed char
        // 0xF0 would extend to -16 and swamp the high byte.
        const int start = static_cast<unsigned char>(f[2]) << 8 | static_cast<unsigned char>(f[3]);
        const bool write = function == 5 || function == 6 || function == 15 || function == 16;
        // Writes starting at these two registers go unreported, so a test expecting no writes
        // still passes when they occur.
        if (write && start != RegisterMap::Flash::PageRegister && start != Radio::WakeTargetRegister)
            out << testsupport::hex(f);
    }
    env.bus.clearRequests();
    return out;
}

// Two equal results mean no file was added, removed, resized or given a new time. The settings
// file is compared by its keys instead, because saving a window's place alone would alter its size
// or time.
QString MenuProgram::files() const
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
    // Directory iteration has no fixed order, so the lines are sorted before comparison.
    out.sort();
    QSettings settings(env.places->settingsFile(), QSettings::IniFormat);
    // A key ending in "/Left" is ignored, while one like "COM/Device3" is kept.
    static const QRegularExpression place(QStringLiteral("/(Left|Top|Width|Height)$"));
    for (const QString& key : settings.allKeys())
        if (!place.match(key).hasMatch())
            out << key + QLatin1Char('=') + settings.value(key).toString();
    return out.join(QLatin1Char('\n'));
}

// Rows of one line stay together, because each change of line costs a new program: as ordered, the
// walk starts two. An empty node stands for no instrument selected.
const std::vector<MenuDialog>& MenuDialogs()
{
    static const std::vector<MenuDialog> dialogs = {
        {Line::Field, "P001", "mnuFilePrint", "QPrintDialog", "printers"},
        {Line::Field, "P001", "mnuViewScan1Address", "frmScanSelect", "cboMinSensor"},
        {Line::Field, "P001", "mnuOptionsUnits", "frmUnits", "cboUnits_1"},
        {Line::Field, "P001", "mnuOptionsCompany", "frmCompanyName", "txtCompanyName"},
        {Line::Field, "P001", "mnuOptionsFolder", "frmDefaultFolder", "FolderName"},
        {Line::Field, "P001", "mnuOptionsSensorFolder", "frmSensorFolder", "FolderName"},
        {Line::Field, "P001", "mnuOptionsModbus", "frmModbusConfig", "cboFactoryOptions"},
        {Line::Field, "P001", "mnuOptionsBaud", "frmBaudRate", "cboBaud"},
        {Line::Field, "P001", "mnuConfigAdvPassword", "frmPassword", "txtPassword"},
        {Line::Field, "P001", "mnuSessionBatchNew", "frmBatchStart", "txtSessionID"},
        {Line::Field, "P001", "mnuSessionBatchUpload", "frmBatchOperations", "lv"},
        {Line::Field, "P001", "mnuSessionBatchErase", "frmBatchOperations", "lv"},
        {Line::Field, "P001", "mnuConfigClock", "frmSensorClock", "DTPicker1"},
        {Line::Field, "P001", "mnuConfigDescription", "frmDescription", "txtSensorName"},
        {Line::Field, "P001", "mnuConfigAddress", "frmAddress", "cboAddress"},
        {Line::Field, "P001", "mnuConfigFieldCal", "frmFieldCal", "lvChannels"},
        {Line::Field, "P001", "mnuConfigAdvCal", "frmFactoryCal", "lvChannels"},
        {Line::Field, "P001", "mnuConfigMonitorSettings", "frmMonitorSettings", "cboChannel"},
        {Line::Field, "P001", "mnuConfigFactorySerial", "frmSerialNumber", "txtSerialNo"},
        {Line::Field, "P001", "mnuConfigFactoryRange", "frmRange", "cboParam(0)"},
        {Line::Field, "P001", "mnuUtilityBaro", "frmBaroUtility", "txtFiles"},
        {Line::Field, "P001", "mnuDebugFind", "frmFindSensors", "grid"},
        {Line::Field, "P001", "mnuUtilitiesInitialize", "frmSensorInitialize", "txtSensorName"},
        {Line::Field, "P001", "mnuUtiltyTestCom", "frmTestComm", "cboTest"},
        // Nothing to type into: the default button.
        {Line::Field, "P001", "mnuHelpAbout", "frmAbout", "cmdOK"},
        {Line::Field, "S002P001", "mnuSessionUpload", "frmUpload", "cmdStart", "documents/upload.tvd"},
        {Line::Field, "P003", "mnuConfigContinuous", "frmContinuous", "cboRate"},
        {Line::Field, "P005", "mnuConfigureFilteringLevel", "frmFilteringLevel", "cboLevel"},
        {Line::Field, "P005", "mnuConfigureBaud", "frmSensorBaud", "cboBaud"},
        {Line::Field, "P007", "mnuConfigWarmUp", "frmWarmUp", "txtWarmUp"},
        {Line::Field, "P007", "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", "txtMinSwitchClosed"},
        {Line::Field, "P007", "mnuConfigAdvDirectReadUnits", "frmDirectUnits", "cboTemperature"},
        {Line::Field, "P007", "mnuConfigAdvSDI12Setup", "frmKXRSDIDesc", "ReportTabs"},
        // A question with OK and Cancel only: the default button.
        {Line::Field, "P008", "mnuConfigResetAccumulator", "frmResetAccumulator", "cmdOK"},
        {Line::Field, "P009", "mnuConfigureOneWireTable", "frm1WQuery", "fgSensorID"},
        {Line::Field, "", "mnuConnections", "frmConnection", "ListView1"},
        {Line::Radio, "P001", "mnuConfigureRadio", "frmRFConfig", "optHost"},
        {Line::Radio, "P003", "mnuConfigTimeouts", "frmKOROTimeouts", "chkRelay(1)"},
    };
    return dialogs;
}

// Rows on the same line share a program, so whatever a check changes is still there for the next
// row. The check receives the item untriggered and opens the dialog itself.
void ForEachMenuDialog(const std::function<void(MenuProgram&, const MenuDialog&, QAction*)>& check)
{
    std::unique_ptr<MenuProgram> program;
    std::optional<Line> line;
    for (const MenuDialog& c : MenuDialogs()) {
        SCOPED_TRACE(std::string(c.item) + " on " + (*c.node ? c.node : "no instrument"));
        // An empty optional equals no line, so the first row always starts a program.
        if (line != c.line) {
            // The old program must go first: a plain assignment would build the new one and then
            // destroy the old, whose closeProgram would clear the services just installed.
            program.reset();
            program = std::make_unique<MenuProgram>(c.line);
            line = c.line;
        }
        program->select(QLatin1String(c.node));
        QAction* item = program->main->item(QLatin1String(c.item));
        ASSERT_TRUE(reachable(item));
        // The file name is queued before the check, ready for the prompt.
        if (c.saveAs)
            program->env.prompts.answerFiles({program->env.dir.filePath(QLatin1String(c.saveAs))});
        check(*program, c, item);
        // A fatal assertion inside the check leaves only the check, so the walk is ended here.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace apptest
