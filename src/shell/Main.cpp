#include "shell/Main.h"
#include "shell/ui/Look.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/WaitGate.h"
#include "sensor/Elements.h"
#include "sensor/Range.h"
#include "sensor/frmUnits.h"
#include "shell/ShellGlobals.h"
#include "shell/Services.h"
#include "sensor/Solutions.h"
#include "shell/Startup.h"
#include "shell/frmSplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {
Main* gMain = nullptr;

// What the end waits for, while it waits to save the settings into a file another program is
// writing: a small window over the main window that says so and for how long at most, with a
// button that ends the wait (the program then says what it ends without). The rest of the
// program takes no input meanwhile.
class EndWaitSign {
public:
    explicit EndWaitSign(QWidget* over) : over_(over) {}

    bool operator()(const QString& text)
    {
        if (!window_) {
            window_ = std::make_unique<QDialog>(over_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            window_->setObjectName(QStringLiteral("frmEndWait"));
            window_->setWindowTitle(platform::appTitle());
            window_->setWindowModality(Qt::ApplicationModal);
            auto* column = new QVBoxLayout(window_.get());
            label_ = new QLabel(window_.get());
            label_->setObjectName(QStringLiteral("lblEndWait"));
            label_->setTextFormat(Qt::PlainText);
            label_->setWordWrap(true);
            label_->setMinimumWidth(look::Px(6000));
            column->addWidget(label_);
            auto* button = new QPushButton(QStringLiteral("&End Without Waiting"), window_.get());
            button->setObjectName(QStringLiteral("cmdEndNow"));
            QObject::connect(button, &QPushButton::clicked, window_.get(), [this] { stopped_ = true; });
            column->addWidget(button, 0, Qt::AlignRight);
            platform::desktop().setPointer(platform::Pointer::Hourglass);
        }
        label_->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (!window_->isVisible()) {
            window_->show();
            window_->raise();
        }
        platform::clock().processEvents();
        return !stopped_;
    }

    ~EndWaitSign()
    {
        if (window_)
            platform::desktop().setPointer(platform::Pointer::Default);
    }

private:
    QWidget* over_;
    std::unique_ptr<QDialog> window_;
    QLabel* label_ = nullptr;
    bool stopped_ = false;
};
}  // namespace

Main::Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(platform::appTitle());
    gMain = this;
    look::InstallStyle();

    buildMenus();
    buildToolbar();
    buildBottomBand();
    buildStatusBar();

    setAcceptDrops(true);
    connect(menu(QStringLiteral("mnuWindow")), &QMenu::aboutToShow, this, &Main::fillWindowList);

    // The program's one serial line, and the calls of the link and the other windows into this
    // window.
    platform::setSerial(&line_);
    services::setMainWindow(this);

    // A window closed while a request waits for its reply says so in the status bar at once, and
    // closes once the operation has ended and what its end shows has been answered.
    widgets::OnPutOffCloses(
        [main = QPointer<Main>(this)](QWidget* window, bool done) {
            if (main)
                main->TellPutOffClose(window, done);
        },
        [] { return gBusy.gbModbusOpActive; });
}

Main::~Main()
{
    forgetChildren();
    frmSplash::Unload();
    if (&services::mainWindow() == static_cast<services::MainWindow*>(this))
        services::setMainWindow(nullptr);
    if (&hooks::mainWindow() == static_cast<hooks::MainWindow*>(this))
        hooks::setMainWindow(nullptr);
    if (&platform::serial() == &line_)
        platform::setSerial(nullptr);
    if (gMain == this)
        gMain = nullptr;
}

Main* Main::instance() { return gMain; }

void Main::ReadSolutions()
{
    // A missing table is passed over; one that is there but cannot be read is told.
    QString problem;
    gcSolutions = Solutions::ReadFile(
        QDir(platform::places().programDir()).filePath(QString::fromLatin1(Solutions::FileName)), &problem);
    if (!problem.isEmpty())
        platform::prompts().warning(problem, platform::appTitle());
}

bool Main::MDIForm_Load(const QString& argumentText)
{
    loaded_ = true;
    TimerRadio_->start();

    // Modes and the file argument.
    gMode.gbFactoryMode = Startup::FactoryMarkerPresent();
    const Startup::CommandLine commandLine = Startup::ParseCommandLine(argumentText);
    gMode.gbTestMode = commandLine.testMode;
    const QString fileArgument = commandLine.fileArgument;
    const bool factory = gMode.gbFactoryMode;
    const bool test = gMode.gbTestMode;

    StatusBar(Startup::VersionText(), Startup::ModeText(factory, test));

    item(QStringLiteral("mnuConfigFactory"))->setVisible(factory);
    item(QStringLiteral("mnuHiddenCommands"))->setVisible(factory);
    item(QStringLiteral("mnuMainDiagnostic"))->setVisible(test || factory);
    for (const char* name : {"mnuOptionFactory", "mnuOptionsSuppressRadioWakeup", "mnuOptionsAutoscan",
                             "mnuOptionsTestGap", "mnuMonitor"})
        item(QString::fromLatin1(name))->setVisible(test);
    item(QStringLiteral("mnuOptionFactory"))->setChecked(factory);
    item(QStringLiteral("mnu1WireQuery"))->setChecked(factory);
    item(QStringLiteral("mnuManualSwitching"))->setChecked(test);
    setWindowTitle(Startup::Caption(factory, test));

    ConfigureFileMenus(false);
    ConfigureMenus(nullptr, false);

    frmSplash::Display();
    for (int i = 0; i < 3; ++i)
        LED(i, 0, Colors::ButtonFace);

    platform::desktop().setPointer(platform::Pointer::Hourglass);
    platform::clock().processEvents();
    const qint64 splashStart = platform::clock().now().toSecsSinceEpoch();

    ShowDialout(false);
    gAccess.gbConnected = false;
    pbProgress_->hide();

    Modbus::BuildCRCTables();
    Modbus::EndModbusOp();  // the link starts idle

    // Reference tables: display units, sensor ranges and elements, solutions, the ranges again
    // (whose rows are not used). A range or element table that cannot be read ends the program
    // after its message.
    frmUnits::ReadUnits();
    if (!Range::LoadSensorRange() || !Elements::LoadSensorElements()) {
        endStartup();
        return false;
    }
    ReadSolutions();
    if (!Range::ReadSensorRangeTable()) {
        endStartup();
        return false;
    }

    Startup::ReadDefaults();
    Startup::ReadModbus();
    const Startup::Options options = Startup::ReadOptions();
    item(QStringLiteral("mnuOptionsSuppressRadioWakeup"))->setChecked(options.suppressRadioWakeup);
    item(QStringLiteral("mnuOptionsAutoscan"))->setChecked(options.autoscan);
    item(QStringLiteral("mnuDiagnosticLogErrors"))->setChecked(options.logErrors);
    item(QStringLiteral("mnuOptionLogToFile"))->setChecked(options.logErrors);

    item(QStringLiteral("mnuViewRescan"))->setVisible(false);
    item(QStringLiteral("mnuSensorPopup"))->setVisible(false);
    item(QStringLiteral("mnuOptionFont"))->setVisible(false);
    button(QStringLiteral("Open"))->setEnabled(true);
    button(QStringLiteral("Open"))->setToolTip(QStringLiteral("Open a Sensor Data File for Display"));

    gTicks.glRadioTimeout = LinkDefaults::RadioTimeout;
    ShowLineSettings(Startup::ReadPortSettings());

    LoadCOM(true);
    platform::desktop().setPointer(platform::Pointer::Default);

    // The splash stays up about five seconds unless clicked, when there is nothing to open and
    // no test to run.
    if (fileArgument.trimmed().isEmpty() && !gMode.gbTestMode) {
        while (platform::clock().now().toSecsSinceEpoch() < splashStart + 5 && !frmSplash::Canceled()) {
            platform::clock().processEvents();
            platform::clock().sleep(10);  // a click is seen at once, without spinning meanwhile
        }
    }

    restorePosition();
    show();
    platform::clock().processEvents();
    frmSplash::Unload();
    activateWindow();
    raise();
    // A settings file that is a device or a pipe was left alone: said once, over the window.
    if (const QString refused = platform::places().settingsRefusal(); !refused.isEmpty())
        platform::prompts().warning(refused, platform::appTitle());

    if (!fileArgument.isEmpty()) {
        const QString file = Startup::UnquoteFileArgument(fileArgument);
        if (Startup::IsDataFile(file)) {
            services::dataWindow().SetMaximized();
            services::dataWindow().Display(file);
        }
    }

    platform::clock().processEvents();
    if (services::dataWindow().Loaded())
        return true;
    if (item(QStringLiteral("mnuOptionsAutoscan"))->isChecked() && gMode.gbTestMode)
        item(QStringLiteral("mnuViewScanSensors"))->trigger();
    return true;
}

void Main::endStartup()
{
    frmSplash::Unload();
    platform::desktop().setPointer(platform::Pointer::Default);
    TimerRadio_->stop();
    loaded_ = false;
}

void Main::restorePosition()
{
    // Defaults: left 10 %, top 5 %, width 80 %, height 90 % of the screen, in whole twips.
    QSize screen(1024, 768);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    const double screenWidth = double(Utils::PixelsToTwips(screen.width(), Utils::DotsPerInchX(this)));
    const double screenHeight = double(Utils::PixelsToTwips(screen.height(), Utils::DotsPerInchY(this)));
    Utils::RestoreFormPosition(this, QStringLiteral("Main"), Numeric::RoundEvenInt(screenWidth * 0.10),
                               Numeric::RoundEvenInt(screenHeight * 0.05), Numeric::RoundEvenInt(screenWidth * 0.80),
                               Numeric::RoundEvenInt(screenHeight * 0.90));
}

void Main::savePosition() { Utils::SaveFormPosition(this, QStringLiteral("Main")); }

void Main::MDIForm_Unload()
{
    loaded_ = false;
    if (MSComm1.PortOpen())
        MSComm1.Close();
    savePosition();
    TimerRadio_->stop();
    mdiArea_->closeAllSubWindows();
    frmSplash::Unload();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            window->close();
}

void Main::closeEvent(QCloseEvent* event)
{
    if (!unloaded_) {
        unloaded_ = true;
        // The windows save their places as they close; what another program's write kept out of
        // the settings file is tried once more at the end, and told once.
        AppSettings::BeginEnd();
        MDIForm_Unload();
        EndWaitSign sign(this);
        AppSettings::SaveAtEnd(std::ref(sign));
    }
    event->accept();
    if (quit_)
        quit_();
}
