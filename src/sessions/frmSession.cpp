#include "sessions/frmSession.h"

#include "sessions/SessionExamine.h"
#include "sessions/SessionProfileFile.h"
#include "sessions/SessionStart.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "sensor/UnitsTables.h"
#include "sensorwindow/SensorTree.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>

namespace {

frmSession* gWindow = nullptr;

const QString kStartTitle = QStringLiteral("Start New Session");
const QString kFilter = QStringLiteral("Quorvex Session Profiles (*.tvp)");
const QString kLegalNameCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_");
const QColor kLightYellow(0xFF, 0xFF, 0xC0);

// Design measures in pixels.
constexpr int kTop = 104;         // the first phase row
constexpr int kButtonLeft = 8;
constexpr int kButtonWidth = 40;
constexpr int kPeriodLeft = 56;
constexpr int kPeriodWidth = 130;
constexpr int kSamplesLeft = 194;
constexpr int kSamplesWidth = 70;
constexpr int kDurationLeft = 272;
constexpr int kDurationWidth = 110;
constexpr int kCommandLeft = 392;
constexpr int kCommandWidth = 70;
constexpr int kWindowTwips = 7005;

class SessionWindowService : public services::SessionWindow {
public:
    void Display(CSensor* sensor) override { frmSession::Display(sensor); }
    void mnuFileNew(CSensor* sensor) override
    {
        if (frmSession* w = frmSession::Instance())
            w->mnuFileNew(sensor);
    }
    void mnuSessionProfile(int sessionIndex) override
    {
        if (frmSession* w = frmSession::Instance())
            w->mnuSessionProfile(sessionIndex);
    }
};
SessionWindowService gService;

bool isLoggingModel(int model)
{
    return model == SensorModel::KP40 || (model >= SensorModel::Pelagix && model <= SensorModel::ZKXR) ||
           (model >= SensorModel::KC44 && model <= SensorModel::KP44);
}

void setLocked(QLineEdit* box, bool locked) { box->setReadOnly(locked); }

QLineEdit* yellowBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, kLightYellow);
    box->setPalette(p);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

}  // namespace

// ---- The program's Session window ---------------------------------------------------------------

void frmSession::Install() { services::setSessionWindow(&gService); }

frmSession* frmSession::Instance() { return gWindow; }

void frmSession::Display(CSensor* sensor)
{
    if (!gWindow) {
        auto* w = new frmSession;
        gWindow = w;
        if (Main* main = Main::instance()) {
            QMdiSubWindow* frame = main->mdiArea()->addSubWindow(w, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                                        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
            frame->setAttribute(Qt::WA_DeleteOnClose);
            frame->setWindowIcon(look::ToolbarIcon(QStringLiteral("SessionWin")));
            connect(main->mdiArea(), &QMdiArea::subWindowActivated, w, [w, frame](QMdiSubWindow* active) {
                if (active == frame)
                    w->Form_Activate();
                else
                    w->Form_Deactivate();
            });
        } else {
            w->setAttribute(Qt::WA_DeleteOnClose);
        }
        w->mSensor = sensor;
        w->model_ = sensor ? sensor->SensorCode() : 0;
        w->Form_Load();
    }
    gWindow->mSensor = sensor;
    gWindow->model_ = sensor ? sensor->SensorCode() : 0;
    gWindow->bringToFront();
    if (!Main::instance())
        gWindow->Form_Activate();
}

frmSession::frmSession()
{
    setObjectName(QStringLiteral("frmSession"));
    setWindowTitle(QStringLiteral("Session Configuration"));
    buildControls();
}

frmSession::~frmSession()
{
    // The boxes lose their focus while they go: their handlers must not run any more.
    for (QObject* child : findChildren<QObject*>())
        child->removeEventFilter(this);
    if (gWindow == this)
        gWindow = nullptr;
}

QMdiSubWindow* frmSession::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void frmSession::bringToFront()
{
    QWidget* frame = subWindow() ? static_cast<QWidget*>(subWindow()) : static_cast<QWidget*>(this);
    frame->show();
    frame->raise();
    if (Main* main = Main::instance(); main && subWindow())
        main->mdiArea()->setActiveSubWindow(subWindow());
    setFocus();
}

// ---- Controls ---------------------------------------------------------------------------------------

void frmSession::buildControls()
{
    setFont(look::SansFont(9.75));
    const auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
        return w;
    };
    Label1 = new QLabel(QStringLiteral("Session &ID:"), this);
    place(Label1, "Label1", 8, 10, 80, 22);
    txtSessionID = new QLineEdit(QStringLiteral("New Session"), this);
    place(txtSessionID, "txtSessionID", 90, 8, 200, 24);
    txtSessionID->setMaxLength(20);
    txtSessionID->setToolTip(QStringLiteral("Session ID, up to 20 characters, will be recorded with the session data in the sensor"));
    Label1->setBuddy(txtSessionID);
    lblSensor = new QLabel(QStringLiteral("Sensor Desc:"), this);
    place(lblSensor, "lblSensor", 8, 38, 380, 20);
    QFont bold = lblSensor->font();
    bold.setBold(true);
    lblSensor->setFont(bold);
    chkDelayed = new QCheckBox(QStringLiteral("De&layed Start"), this);
    place(chkDelayed, "chkDelayed", 8, 62, 120, 22);
    DTPicker1 = new QDateTimeEdit(this);
    place(DTPicker1, "DTPicker1", 130, 62, 200, 24);
    DTPicker1->setDisplayFormat(QStringLiteral("dd-MMM-yyyy  HH:mm:ss"));
    DTPicker1->setToolTip(QStringLiteral("Select Start Time for Delayed Start Session"));
    DTPicker1->setEnabled(false);

    const char* headingNames[] = {"Label5", "Label2", "Label4", "Label6"};
    const char* headingTexts[] = {"Phase", "Polling Interval dd/hh:mm:ss", "# Records", "Phase Duration dd/hh:mm:ss"};
    const int headingLeft[] = {kButtonLeft, kPeriodLeft, kSamplesLeft, kDurationLeft};
    const int headingWidth[] = {kButtonWidth, kPeriodWidth, kSamplesWidth, kDurationWidth};
    for (int i = 0; i < 4; ++i) {
        headings[static_cast<std::size_t>(i)] = new QLabel(QString::fromLatin1(headingTexts[i]), this);
        headings[static_cast<std::size_t>(i)]->setWordWrap(true);
        headings[static_cast<std::size_t>(i)]->setAlignment(Qt::AlignCenter);
        place(headings[static_cast<std::size_t>(i)], headingNames[i], headingLeft[i], 86, headingWidth[i], 18);
    }

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        optPhase[k] = new QPushButton(QString::number(i + 1), this);
        optPhase[k]->setObjectName(QStringLiteral("optPhase"));
        look::SetIndex(optPhase[k], i);
        optPhase[k]->setCheckable(true);
        QFont f = optPhase[k]->font();
        f.setBold(true);
        optPhase[k]->setFont(f);
        group->addButton(optPhase[k], i);
        connect(optPhase[k], &QPushButton::pressed, this, [this, i] {
            SelectPhase(i);
            UpdateDurations();
            focusPeriod(i);
        });
        txtPeriod[k] = new QLineEdit(QStringLiteral("00:01:00"), this);
        txtPeriod[k]->setObjectName(QStringLiteral("txtPeriod"));
        look::SetIndex(txtPeriod[k], i);
        txtPeriod[k]->setAlignment(Qt::AlignCenter);
        txtPeriod[k]->setToolTip(QStringLiteral("Polling interval for Phase %1, enter 'C' for continuous").arg(i + 1));
        txtPeriod[k]->installEventFilter(this);
        txtSamples[k] = new QLineEdit(QStringLiteral("100"), this);
        txtSamples[k]->setObjectName(QStringLiteral("txtSamples"));
        look::SetIndex(txtSamples[k], i);
        txtSamples[k]->setAlignment(Qt::AlignCenter);
        txtSamples[k]->setMaxLength(6);
        txtSamples[k]->setToolTip(QStringLiteral("Number of records to be recorded in Phase %1").arg(i + 1));
        txtSamples[k]->installEventFilter(this);
        txtIntervalDuration[k] = yellowBox(this);
        txtIntervalDuration[k]->setObjectName(QStringLiteral("txtIntervalDuration"));
        look::SetIndex(txtIntervalDuration[k], i);
        txtIntervalDuration[k]->setToolTip(QStringLiteral("Time duration for this phase"));
        txtIntervalDuration[k]->installEventFilter(this);
    }
    lblTotalDuration = new QLabel(QStringLiteral("Session Duration:"), this);
    lblTotalDuration->setObjectName(QStringLiteral("lblTotalDuration"));
    txtTotal = yellowBox(this);
    txtTotal->setObjectName(QStringLiteral("txtTotal"));
    lblEvents = new QLabel(QStringLiteral("(Exclusive of events)"), this);
    lblEvents->setObjectName(QStringLiteral("lblEvents"));
    lblEvents->hide();

    const auto command = [&](QPushButton*& b, const char* name, const char* caption, const char* tip, int row) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        place(b, name, kCommandLeft, kTop + row * 34, kCommandWidth, 28);
        b->setToolTip(QString::fromLatin1(tip));
    };
    command(cmdStart, "cmdStart", "&Start", "Load session data to the sensor and start the recording session", 0);
    cmdStart->setDefault(true);
    command(cmdClear, "cmdClear", "&Clear", "Clear this session in the window", 1);
    command(cmdDelete, "cmdDelete", "&Delete", "Delete the selected Phase", 2);
    command(cmdOpen, "cmdOpen", "&Open", "Open a session profile from disk", 4);
    command(cmdSaveAs, "cmdSaveAs", "Save &As", "Save this session profile to disk", 5);
    connect(cmdStart, &QPushButton::clicked, this, &frmSession::cmdStart_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmSession::cmdClear_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSession::DeletePhase);
    connect(cmdOpen, &QPushButton::clicked, this, [this] { mnuFileOpen(); });
    connect(cmdSaveAs, &QPushButton::clicked, this, [this] { mnuFileSaveAs(); });

    for (int i = 0; i < 2; ++i) {
        picAdd[static_cast<std::size_t>(i)] = new QWidget(this);
        picAdd[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("picAdd"));
        look::SetIndex(picAdd[static_cast<std::size_t>(i)], i);
        picAdd[static_cast<std::size_t>(i)]->setFocusPolicy(Qt::TabFocus);
        picAdd[static_cast<std::size_t>(i)]->setAutoFillBackground(true);
        picAdd[static_cast<std::size_t>(i)]->resize(4, 4);
        picAdd[static_cast<std::size_t>(i)]->installEventFilter(this);
    }

    chkEventEnable = new QCheckBox(QStringLiteral("&Event Processing"), this);
    chkEventEnable->setObjectName(QStringLiteral("chkEventEnable"));
    chkEventEnable->setEnabled(false);
    chkEventEnable->hide();
    connect(chkEventEnable, &QCheckBox::toggled, this, &frmSession::chkEventEnable_Click);
    EventFrame = new QFrame(this);
    EventFrame->setObjectName(QStringLiteral("EventFrame"));
    EventFrame->hide();
    cboEventParams = new QComboBox(EventFrame);
    cboEventParams->setObjectName(QStringLiteral("cboEventParams"));
    cboEventParams->setToolTip(QStringLiteral("Select the parameter which will trigger an event"));
    EventDelta = new QLineEdit(EventFrame);
    EventDelta->setObjectName(QStringLiteral("EventDelta"));
    EventDelta->setToolTip(QStringLiteral("Select the delta reading that will trigger an event"));
    EventUnits = new QLabel(QStringLiteral("psi"), EventFrame);
    EventUnits->setObjectName(QStringLiteral("EventUnits"));
    EventPrd = new QLineEdit(QStringLiteral("00:01:00"), EventFrame);
    EventPrd->setObjectName(QStringLiteral("EventPrd"));
    EventPrd->setToolTip(QStringLiteral("Set the sampling interval during event processing"));
    EventNrecs = new QLineEdit(QStringLiteral("100"), EventFrame);
    EventNrecs->setObjectName(QStringLiteral("EventNrecs"));
    EventNrecs->setMaxLength(5);
    EventNrecs->setToolTip(QStringLiteral("Set the number of samples to be taken during event processing"));
    int y = 4;
    for (const char* text : {"Trigger Parameter:", "Event (Delta +/-)", "Sample Interval:", "# Samples"}) {
        auto* l = new QLabel(QString::fromLatin1(text), EventFrame);
        l->setGeometry(4, y, 110, 22);
        y += 28;
    }
    cboEventParams->setGeometry(118, 4, 120, 24);
    EventDelta->setGeometry(118, 32, 70, 24);
    EventUnits->setGeometry(192, 32, 50, 24);
    EventPrd->setGeometry(118, 60, 90, 24);
    EventNrecs->setGeometry(118, 88, 60, 24);
    for (QLineEdit* e : {EventDelta, EventPrd, EventNrecs})
        e->installEventFilter(this);
    connect(cboEventParams, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (mSensor && index >= 0)
            EventUnits->setText(mSensor->ChannelUnitsText(index));
    });
    connect(chkDelayed, &QCheckBox::toggled, this, &frmSession::chkDelayed_Click);
    txtSessionID->installEventFilter(this);

    // Tab order: name, delayed start, picker; the rows' boxes; the first catcher; the phase
    // buttons; the second catcher; the total and durations; the commands; the event inputs.
    QList<QWidget*> order{txtSessionID, chkDelayed, DTPicker1};
    for (int i = 0; i < 10; ++i)
        order << txtPeriod[static_cast<std::size_t>(i)] << txtSamples[static_cast<std::size_t>(i)];
    order << picAdd[0];
    for (QPushButton* b : optPhase)
        order << b;
    order << picAdd[1] << txtTotal;
    for (QLineEdit* d : txtIntervalDuration)
        order << d;
    order << cmdStart << cmdClear << cmdDelete << cboEventParams << EventDelta << EventPrd << EventNrecs << cmdOpen << cmdSaveAs;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFixedWidth(look::Px(kWindowTwips));
}

// ---- Load, activation, unload --------------------------------------------------------------------------

void frmSession::Form_Load()
{
    for (QWidget* p : picAdd)
        p->setPalette(palette());
    Form_Resize();
    // At the top of the main window's client area, its right edge 60 twips from the area's.
    if (QMdiSubWindow* frame = subWindow(); frame && frame->mdiArea()) {
        const int areaWidth = frame->mdiArea()->viewport()->width();
        frame->move(std::max(0, areaWidth - look::Px(60) - frame->width()), 0);
    }
    NewSession();
}

void frmSession::showFontSize()
{
    if (Main* main = Main::instance())
        main->ShowFontSize(fontPoints_);
}

void frmSession::Form_Activate()
{
    showFontSize();
    // Follow the Sensor window's current instrument.
    if (frmSensor::Loaded()) {
        CSensor* current = frmSensor::CurrentSensor();
        if (!current) {
            model_ = 0;
        } else if (current != mSensor) {
            mSensor = current;
            model_ = current->SensorCode();
        }
    } else {
        model_ = 0;
    }
    if (!table_.examine) {
        if (model_ == SensorModel::None || RegisterMap::IsRadioModel(model_)) {
            chkEventEnable->setChecked(false);
            chkEventEnable->setEnabled(false);
            lblSensor->setText(QStringLiteral("File"));
            table_.continuousMs = 500;
        } else if (isLoggingModel(model_) && mSensor) {
            if (model_ == SensorModel::KP40) {
                chkEventEnable->setEnabled(true);
            } else {
                chkEventEnable->setChecked(false);
                chkEventEnable->setEnabled(false);
            }
            lblSensor->setText(mSensor->SensorTypeText() + QStringLiteral(": ") + mSensor->Description());
            table_.continuousMs = static_cast<int>(std::lround(mSensor->ContinousInterval()));
        }
    }
    table_.model = model_;
    setStartEnabled();
    lblEvents->setVisible(chkEventEnable->isChecked());
    if (Main* main = Main::instance()) {
        if (QAction* open = main->button(QStringLiteral("Open"))) {
            open->setEnabled(true);
            open->setToolTip(QStringLiteral("Open a Saved Session Profile"));
        }
        for (const char* name : {"mnuFileSaveAs", "mnuFileSave", "mnuFileClose", "mnuFilePrint"})
            main->item(QString::fromLatin1(name))->setEnabled(true);
        main->item(QStringLiteral("mnuFileExport"))->setEnabled(false);
        if (QAction* b = main->button(QStringLiteral("Save"))) {
            b->setEnabled(true);
            b->setToolTip(QStringLiteral("Save this Session Profile"));
        }
        if (QAction* b = main->button(QStringLiteral("Print"))) {
            b->setEnabled(true);
            b->setToolTip(QStringLiteral("Print Session Profile"));
        }
        if (QAction* b = main->button(QStringLiteral("Export")))
            b->setEnabled(false);
    }
    readTable();
    table_.ShowContinuousRates();
    showTable();
    for (int i = 0; i < 10; ++i) {
        setLocked(txtPeriod[static_cast<std::size_t>(i)], table_.examine);
        setLocked(txtSamples[static_cast<std::size_t>(i)], table_.examine);
    }
}

void frmSession::Form_Deactivate()
{
    if (Main* main = Main::instance())
        main->HideFontSize();
}

void frmSession::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmSession::Form_Unload()
{
    if (Main* main = Main::instance()) {
        if (QAction* open = main->button(QStringLiteral("Open")))
            open->setToolTip(QStringLiteral("Open a Sensor Data File for Display"));
        for (const char* name : {"mnuFileSave", "mnuFileSaveAs", "mnuFilePrint"})
            main->item(QString::fromLatin1(name))->setEnabled(false);
        for (const char* key : {"Save", "Print"})
            if (QAction* b = main->button(QString::fromLatin1(key)))
                b->setEnabled(false);
        main->HideFontSize();
    }
    if (gWindow == this)
        gWindow = nullptr;
}

bool frmSession::mnuFileClose()
{
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        close();
    return true;
}

// ---- The table on screen ------------------------------------------------------------------------------

void frmSession::readTable()
{
    for (int i = 0; i < 10; ++i) {
        PhaseTable::Row& row = table_.rows[static_cast<std::size_t>(i)];
        row.period = txtPeriod[static_cast<std::size_t>(i)]->text();
        row.records = txtSamples[static_cast<std::size_t>(i)]->text();
    }
}

void frmSession::showTable()
{
    // Hiding a row moves the keyboard focus on by itself; that is not the user tabbing.
    const QScopedValueRollback<bool> quiet(layingOut_, true);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const PhaseTable::Row& row = table_.rows[k];
        if (txtPeriod[k]->text() != row.period)
            txtPeriod[k]->setText(row.period);
        if (txtSamples[k]->text() != row.records)
            txtSamples[k]->setText(row.records);
        txtIntervalDuration[k]->setText(row.duration);
        txtPeriod[k]->setVisible(table_.rowVisible(i));
        txtSamples[k]->setVisible(table_.rowVisible(i));
        txtIntervalDuration[k]->setVisible(table_.rowVisible(i));
        optPhase[k]->setVisible(table_.buttonVisible(i));
    }
    txtTotal->setText(table_.total);
    cmdDelete->setEnabled(table_.deleteEnabled);
    if (!table_.examine && table_.selected >= 0 && table_.selected < 10)
        optPhase[static_cast<std::size_t>(table_.selected)]->setChecked(true);
}

void frmSession::UpdateDurations()
{
    readTable();
    table_.model = model_;
    table_.UpdateDurations();
    showTable();
}

void frmSession::ShowPhaseRows(bool readOnly)
{
    readTable();
    table_.examine = readOnly;
    table_.UpdateDurations();
    showTable();
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        txtPeriod[k]->setEnabled(!readOnly);
        txtSamples[k]->setEnabled(!readOnly);
        optPhase[k]->setEnabled(!readOnly);
    }
    if (readOnly) {
        optPhase[0]->group()->setExclusive(false);
        optPhase[0]->setChecked(false);
        optPhase[0]->group()->setExclusive(true);
    }
    chkDelayed->setEnabled(!readOnly);
    txtSessionID->setEnabled(!readOnly);
    cmdStart->setVisible(!readOnly);
    cmdClear->setVisible(!readOnly);
    cmdDelete->setVisible(!readOnly);
    cmdDelete->setEnabled(table_.phaseCount > 1 && !readOnly);
    setStartEnabled();
}

bool frmSession::startAllowed() const
{
    return !table_.examine && mSensor && mSensor->ModbusAddress() > 0 && model_ != SensorModel::None &&
           !RegisterMap::IsRadioModel(model_);
}

void frmSession::setStartEnabled()
{
    cmdStart->setEnabled(startAllowed());
    chkEventEnable->setEnabled(startAllowed() && model_ == SensorModel::KP40);
}

void frmSession::focusPeriod(int row)
{
    if (row < 0 || row >= 10)
        return;
    QLineEdit* box = txtPeriod[static_cast<std::size_t>(row)];
    if (box->isVisible() && box->isEnabled())
        Utils::SelectAllText(box);
}

void frmSession::SelectPhase(int index)
{
    readTable();
    const bool added = table_.SelectPhase(index);
    if (index >= 0 && index < 10 && !table_.examine)
        optPhase[static_cast<std::size_t>(index)]->setChecked(true);
    showTable();
    if (added)
        focusPeriod(index);
}

void frmSession::DeletePhase()
{
    cmdDelete->setEnabled(false);
    readTable();
    const int focus = table_.DeletePhase();
    showTable();
    platform::clock().processEvents();
    focusPeriod(focus);
}

void frmSession::txtPeriod_LostFocus(int row)
{
    QLineEdit* box = txtPeriod[static_cast<std::size_t>(row)];
    box->selectAll();
    if (table_.examine)
        return;
    readTable();
    table_.model = model_;
    const bool refused = table_.PeriodLostFocus(row);
    showTable();
    if (refused)
        platform::prompts().message(QStringLiteral("This sensor reports no continuous sampling rate, so it cannot take a "
                                                   "continuous phase. The phase uses the 2-second interval instead."),
                                    platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
}

bool frmSession::txtSamples_Validate(int row)
{
    if (table_.examine)
        return true;
    readTable();
    const bool ok = table_.RecordsLostFocus(row);
    showTable();
    if (!ok) {
        platform::prompts().message(QStringLiteral("Must take 1 or more samples."), platform::Icon::Warning, platform::Buttons::OK,
                                    platform::appTitle(), platform::Answer::OK);
        txtSamples[static_cast<std::size_t>(row)]->setFocus();
    }
    return ok;
}

void frmSession::picAdd_GotFocus(int index)
{
    if (table_.examine)
        return;
    if (index == 0) {
        if (table_.phaseCount >= 10) {
            if (cmdStart->isEnabled() && cmdStart->isVisible())
                cmdStart->setFocus();
            else
                cmdClear->setFocus();
        } else {
            SelectPhase(table_.phaseCount);
            UpdateDurations();
            focusPeriod(table_.phaseCount - 1);
        }
    } else {
        txtSamples[static_cast<std::size_t>(table_.phaseCount - 1)]->setFocus();
    }
    platform::clock().processEvents();
}

bool frmSession::eventFilter(QObject* watched, QEvent* event)
{
    if (layingOut_)
        return QWidget::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const int index = look::IndexOf(watched);
    const QString name = watched->objectName();
    if (event->type() == QEvent::FocusIn) {
        if (name == QLatin1String("picAdd")) {
            picAdd_GotFocus(index);
        } else if (name == QLatin1String("txtSamples")) {
            qobject_cast<QLineEdit*>(w)->selectAll();
            if (table_.rowVisible(index))
                SelectPhase(index);
        } else if (name == QLatin1String("txtPeriod") || name == QLatin1String("txtIntervalDuration")) {
            if (table_.rowVisible(index)) {
                qobject_cast<QLineEdit*>(w)->selectAll();
                SelectPhase(index);
            } else {
                const std::size_t last = static_cast<std::size_t>(std::max(table_.phaseCount - 1, 0));
                (name == QLatin1String("txtPeriod") ? txtPeriod[last] : txtIntervalDuration[last])->setFocus();
            }
        } else if (w == txtSessionID || w == EventDelta || w == EventPrd || w == EventNrecs) {
            qobject_cast<QLineEdit*>(w)->selectAll();
            if (w == txtSessionID)
                nameClickedIn_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && w == txtSessionID) {
        // A click that brought the focus into the name box from another control selects the
        // whole name once the button is released, as the keyboard's way in does.
        if (nameClickedIn_) {
            nameClickedIn_ = false;
            QTimer::singleShot(0, txtSessionID, [box = txtSessionID] { box->selectAll(); });
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (name == QLatin1String("txtPeriod") && index >= 0)
            txtPeriod_LostFocus(index);
        else if (name == QLatin1String("txtSamples") && index >= 0)
            txtSamples_Validate(index);
        else if (w == txtSessionID)
            txtSessionID->selectAll();
        else if (w == EventDelta)
            eventDelta_LostFocus();
        else if (w == EventPrd)
            eventPrd_LostFocus();
        else if (w == EventNrecs)
            eventNrecs_LostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- A new profile ---------------------------------------------------------------------------------------

void frmSession::NewSession()
{
    setCaption(QStringLiteral("Create New Session Profile"));
    table_.NewSession();
    for (int i = 0; i < 10; ++i) {
        txtPeriod[static_cast<std::size_t>(i)]->setText(table_.rows[static_cast<std::size_t>(i)].period);
        txtSamples[static_cast<std::size_t>(i)]->setText(table_.rows[static_cast<std::size_t>(i)].records);
    }
    ShowPhaseRows(false);
    EventFrame->hide();
    chkEventEnable->setChecked(false);
    lblEvents->hide();
    chkDelayed->setChecked(false);
    UpdateDurations();
    txtSessionID->setReadOnly(false);
    txtSessionID->setText(QStringLiteral("New Session"));
    txtSessionID->selectAll();
    if (Main* main = Main::instance())
        main->item(QStringLiteral("mnuFileSaveAs"))->setEnabled(true);
    clearProfile();
    DTPicker1->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    bringToFront();
    platform::clock().processEvents();
    txtSessionID->setFocus();
}

void frmSession::mnuFileNew(CSensor* sensor)
{
    mSensor = sensor;
    model_ = sensor ? sensor->SensorCode() : 0;
    NewSession();
    setCaption(QStringLiteral("Create New Session Profile"));
    clearProfile();
    Form_Activate();
}

void frmSession::cmdClear_Click()
{
    NewSession();
    Form_Activate();
    ShowPhaseRows(table_.examine);
}

void frmSession::setCaption(const QString& text)
{
    setWindowTitle(text);
    if (QMdiSubWindow* frame = subWindow())
        frame->setWindowTitle(text);
}

void frmSession::setProfile(const QString& path)
{
    profilePath_ = path;
    profileTitle_ = QFileInfo(path).fileName();
    hasProfile_ = true;
}

void frmSession::clearProfile()
{
    profilePath_.clear();
    profileTitle_.clear();
    hasProfile_ = false;
}

// ---- Name and delayed start --------------------------------------------------------------------------------

bool frmSession::CheckSessionName()
{
    const QString name = txtSessionID->text();
    for (const QChar c : name) {
        if (!kLegalNameCharacters.contains(c)) {
            platform::prompts().message(QStringLiteral("Illegal Character in Session Name: ") + c, platform::Icon::Warning,
                                        platform::Buttons::OK, kStartTitle, platform::Answer::OK);
            txtSessionID->setFocus();
            return false;
        }
    }
    QString trimmed = name;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    txtSessionID->setText(trimmed);
    return true;
}

void frmSession::chkDelayed_Click()
{
    if (!chkDelayed->isChecked()) {
        DTPicker1->setEnabled(false);
        return;
    }
    DTPicker1->setEnabled(true);
    const QDateTime now = platform::clock().now();
    int year = now.date().year();
    // The instrument keeps the year as year - 2000 in one byte of its clock.
    if (year < 2000 || year > 2099) {
        platform::prompts().message(QStringLiteral("*** WARNING - Your system clock appears to be inoperable or set improperly.\n"
                                                   "Quorvex will be unable to use the system clock to assist you in configuring "
                                                   "delayed-Start sessions."),
                                    platform::Icon::Warning, platform::Buttons::OK, kStartTitle, platform::Answer::OK);
        year = 2000;
    }
    QDate date(year, now.date().month(), now.date().day());
    if (!date.isValid())
        date = QDate(year, now.date().month(), 28);
    DTPicker1->setDateTime(QDateTime(date, QTime(now.time().hour(), now.time().minute(), now.time().second())));
}

// ---- Event processing ---------------------------------------------------------------------------------------

void frmSession::chkEventEnable_Click()
{
    if (!mSensor)
        return;
    showFontSize();
    if (chkEventEnable->isChecked()) {
        EventFrame->show();
        cboEventParams->clear();
        for (int c = 0; c < mSensor->ChannelCount(); ++c)
            cboEventParams->addItem(mSensor->ChannelTypeName(c));
        cboEventParams->setCurrentIndex(0);
        EventUnits->setText(mSensor->ChannelUnitsText(0));
        EventDelta->setText(QStringLiteral("1.0"));
        EventPrd->setText(QStringLiteral("00/00:00:10"));
        EventNrecs->setText(QStringLiteral("100"));
    } else {
        EventFrame->hide();
    }
    lblEvents->setVisible(chkEventEnable->isChecked());
}

void frmSession::eventDelta_LostFocus()
{
    if (!mSensor)
        return;
    const int channel = std::max(cboEventParams->currentIndex(), 0);
    const qint32 param = mSensor->ChannelCode(channel);
    const double units = param >= 0 && param < gsngUnitsSlope.size() && gsngUnitsSlope[param] != 0 ? gsngUnitsSlope[param] : 1.0;
    double value = PhaseTable::Value(EventDelta->text());
    const double counts = std::nearbyint(value / units * mSensor->ChannelSlope(channel));
    if (counts > 32767 || counts < 1) {
        platform::prompts().message(QStringLiteral("Value Out Of Range for Sensor"), platform::Icon::Warning, platform::Buttons::OK,
                                    QStringLiteral("Event Configuration"), platform::Answer::OK);
        value = 1;
    }
    EventDelta->setText(QString::number(value, 'f', 3));
}

void frmSession::eventPrd_LostFocus()
{
    const qint32 s = PhaseTable::ParsePeriod(EventPrd->text());
    EventPrd->setText(s == 0 ? QStringLiteral("Continuous") : PhaseTable::FormatPeriod(std::clamp(s, 0, PhaseTable::LongestInterval)));
    EventPrd->selectAll();
}

void frmSession::eventNrecs_LostFocus()
{
    const double v = std::nearbyint(PhaseTable::Value(EventNrecs->text()));
    EventNrecs->setText(v > 0 && v < 100000 ? QString::number(static_cast<qint64>(v)) : QStringLiteral("1"));
}

// ---- Start ------------------------------------------------------------------------------------------------------

void frmSession::cmdStart_Click()
{
    if (model_ == 0 || !frmSensor::Loaded() || !mSensor || busy_)
        return;
    if (!CheckSessionName())
        return;
    if (txtSessionID->text().isEmpty()) {
        platform::prompts().message(QStringLiteral("Session ID is Blank. Please Enter a Session ID in the Space Provided"),
                                    platform::Icon::Warning, platform::Buttons::OK, kStartTitle, platform::Answer::OK);
        txtSessionID->setFocus();
        return;
    }
    busy_ = true;
    cmdStart->setEnabled(false);
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    hooks::mainWindow().SetEnabled(false);

    UpdateDurations();
    SessionStartInput input;
    input.name = txtSessionID->text();
    input.table = &table_;
    input.delayed = chkDelayed->isChecked();
    input.startTime = DTPicker1->dateTime();
    input.events = chkEventEnable->isChecked();
    input.eventChannel = std::max(cboEventParams->currentIndex(), 0);
    input.eventDelta = EventDelta->text();
    input.eventPeriod = EventPrd->text();
    input.eventRecords = EventNrecs->text();
    const bool started = SessionStart::Run(*mSensor, input);
    DTPicker1->setDateTime(input.startTime);

    if (started) {
        // The new session's node below the instrument's, selected.
        if (frmSensor* sensorWindow = frmSensor::Instance()) {
            SensorTree& tree = sensorWindow->tree();
            const int address = mSensor->ModbusAddress();
            const QString parent = SensorTree::SensorKey(address);
            if (const SensorTreeNode* node = tree.find(parent)) {
                const int number = static_cast<int>(node->children.size()) + 1;
                SensorTreeNode session;
                session.key = SensorTree::SessionKey(number, address);
                session.text = input.name.trimmed();
                session.image = QStringLiteral("@0");
                session.tag = QStringLiteral(" New - 0 Records ");
                tree.addChild(parent, session);
                tree.select(session.key);
            }
        }
        hooks::mainWindow().SetEnabled(true);
        desktop.setPointer(pointer);
        busy_ = false;
        CSensor* sensor = mSensor;
        if (desktop.altDown()) {
            txtSessionID->setText(QString::number(sensor->Sessions().size() + 1));
            cmdStart->setEnabled(true);
        } else {
            mnuFileClose();
        }
        if (frmSensor* sensorWindow = frmSensor::Instance())
            sensorWindow->RefreshSensorStatus();
        return;
    }
    hooks::mainWindow().SetEnabled(true);
    cmdStart->setEnabled(startAllowed());
    desktop.setPointer(pointer);
    busy_ = false;
}

// ---- Examine ---------------------------------------------------------------------------------------------------

void frmSession::mnuSessionProfile(int sessionIndex)
{
    if (!mSensor || model_ == 0 || sessionIndex == 0)
        return;
    setCaption(QStringLiteral("Examine Session Profile"));
    bringToFront();
    platform::clock().processEvents();
    hooks::mainWindow().SetEnabled(false);
    busy_ = true;
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(QStringLiteral("Read Session Profile"));
        QString name;
        readTable();
        rc = SessionExamine::Read(*mSensor, sessionIndex, table_.continuousMs, name, table_);
        if (rc == stsOK || !name.isEmpty())
            txtSessionID->setText(name);
    }
    busy_ = false;
    if (rc != stsOK) {
        STS::ShowStatusError(QStringLiteral("Examine Session Profile"), rc);
        hooks::mainWindow().SetEnabled(true);
        mnuFileClose();
        return;
    }
    for (int i = 0; i < 10; ++i) {
        txtPeriod[static_cast<std::size_t>(i)]->setText(table_.rows[static_cast<std::size_t>(i)].period);
        txtSamples[static_cast<std::size_t>(i)]->setText(table_.rows[static_cast<std::size_t>(i)].records);
    }
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    ShowPhaseRows(true);
    UpdateDurations();
    hooks::mainWindow().SetEnabled(true);
    if (Main* main = Main::instance())
        main->item(QStringLiteral("mnuFileSaveAs"))->setEnabled(true);
}

// ---- Profile files -----------------------------------------------------------------------------------------------

bool frmSession::SaveProfile()
{
    readTable();
    table_.UpdateDurations();
    SessionProfileData data;
    data.name = txtSessionID->text();
    data.phaseCount = table_.phaseCount;
    data.eventFlag = 0;
    data.delayedFlag = chkDelayed->isChecked() ? 1 : 0;
    const QDateTime t = DTPicker1->dateTime();
    data.second = t.time().second();
    data.minute = t.time().minute();
    data.hour = t.time().hour();
    data.day = t.date().day();
    data.month = t.date().month();
    data.year = t.date().year();
    SessionProfileFile::PhasesFromSessionTable(table_, data);
    QString error;
    if (!SessionProfileFile::Write(profilePath_, data, &error)) {
        platform::prompts().message(QStringLiteral("The session profile could not be saved:\n") + profilePath_ +
                                        QStringLiteral("\n") + error,
                                    platform::Icon::Warning, platform::Buttons::OK, QStringLiteral("Save Session Profile"),
                                    platform::Answer::OK);
        return false;
    }
    setCaption(QStringLiteral("Editing Session Profile - ") + profileTitle_);
    return true;
}

bool frmSession::mnuFileSave()
{
    if (!CheckSessionName())
        return true;
    if (hasProfile_)
        SaveProfile();
    else
        return mnuFileSaveAs();
    if (table_.selected == table_.phaseCount)
        SelectPhase(0);
    focusPeriod(table_.selected);
    platform::clock().processEvents();
    return true;
}

bool frmSession::mnuFileSaveAs()
{
    if (!CheckSessionName())
        return true;
    const QString chosen = platform::prompts().getSaveFileName(QStringLiteral("Save Session Profile"), gsDefaultPath,
                                                               txtSessionID->text(), kFilter);
    if (chosen.isEmpty())
        return true;
    const QString oldPath = profilePath_;
    const QString oldTitle = profileTitle_;
    const bool hadProfile = hasProfile_;
    setProfile(chosen);
    if (!SaveProfile()) {
        // The window keeps the profile file it had.
        profilePath_ = oldPath;
        profileTitle_ = oldTitle;
        hasProfile_ = hadProfile;
        return true;
    }
    if (table_.selected >= table_.phaseCount)
        SelectPhase(0);
    txtPeriod[static_cast<std::size_t>(table_.selected)]->setEnabled(true);
    focusPeriod(table_.selected);
    platform::clock().processEvents();
    ShowPhaseRows(false);
    Form_Activate();
    return true;
}

bool frmSession::mnuFileOpen()
{
    const QString chosen = platform::prompts().getOpenFileName(QStringLiteral("Open a Saved Session Profile"), gsDefaultPath,
                                                               QStringLiteral("*.tvp"), kFilter);
    if (chosen.isEmpty()) {
        Form_Activate();
        return true;
    }
    setProfile(chosen);
    setCaption(QStringLiteral("Editing Session Profile - ") + profileTitle_);
    SessionProfileData data;
    const SessionProfileFile::ReadResult r = SessionProfileFile::Read(chosen, data);
    using SessionProfileFile::Stage;
    if (r.stage >= Stage::Name)
        txtSessionID->setText(data.name);
    if (r.stage >= Stage::Flags) {
        readTable();
        table_.phaseCount = data.phaseCount;
        chkEventEnable->setChecked(data.eventFlag != 0);
        lblEvents->setVisible(data.eventFlag != 0);
        chkDelayed->setChecked(data.delayedFlag != 0);
    }
    if (r.stage >= Stage::StartTime)
        DTPicker1->setDateTime(QDateTime(QDate(data.year, data.month, data.day), QTime(data.hour, data.minute, data.second)));
    for (int i = 0; i < r.phasesRead; ++i) {
        QString period = data.phases[static_cast<std::size_t>(i)].period;
        if (period.startsWith(QLatin1Char('C'))) {
            period = table_.continuousMs > 0 ? PhaseTable::ContinuousText(table_.continuousMs) : QStringLiteral("00/00:00:02");
            if (model_ == SensorModel::MVQ || model_ == SensorModel::MVQE)
                period = QStringLiteral("00/00:00:01");
        }
        txtPeriod[static_cast<std::size_t>(i)]->setText(period);
        txtSamples[static_cast<std::size_t>(i)]->setText(data.phases[static_cast<std::size_t>(i)].records);
    }
    if (!r.ok) {
        clearProfile();
        readTable();
        showTable();
        platform::prompts().message(QStringLiteral("Error Reading Profile"), platform::Icon::Warning, platform::Buttons::OK,
                                    QStringLiteral("Open Saved Session Profile"), platform::Answer::OK);
        Form_Activate();
        return true;
    }
    ShowPhaseRows(false);
    SelectPhase(0);
    hasProfile_ = true;
    UpdateDurations();
    Form_Activate();
    return true;
}

// ---- Printing, font, layout ----------------------------------------------------------------------------------------

bool frmSession::mnuFilePrint()
{
    Utils::PrintWindowImage(*this, QStringLiteral("Print Session Window"));
    return true;
}

bool frmSession::SetFontSize(int points)
{
    fontPoints_ = points;
    const QFont font = look::SansFont(points);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        for (QWidget* w : std::initializer_list<QWidget*>{optPhase[k], txtPeriod[k], txtSamples[k], txtIntervalDuration[k]})
            w->setFont(font);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{txtTotal, lblTotalDuration, lblEvents})
        w->setFont(font);
    Form_Resize();
    showFontSize();
    return true;
}

void frmSession::Form_Resize()
{
    const int h = std::max(txtPeriod[0]->sizeHint().height(), 16);
    for (int i = 0; i < 10; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const int top = kTop + i * h;
        optPhase[k]->setGeometry(kButtonLeft, top, kButtonWidth, h);
        txtPeriod[k]->setGeometry(kPeriodLeft, top, kPeriodWidth, h);
        txtSamples[k]->setGeometry(kSamplesLeft, top, kSamplesWidth, h);
        txtIntervalDuration[k]->setGeometry(kDurationLeft, top, kDurationWidth, h);
    }
    const int totalTop = static_cast<int>(std::nearbyint(kTop + 10.5 * h));
    txtTotal->setGeometry(kDurationLeft, totalTop, kDurationWidth, h);
    lblTotalDuration->setGeometry(kSamplesLeft - 60, totalTop + 3, 130, h);
    lblEvents->setGeometry(kCommandLeft, totalTop + 3, 150, h);
    for (QWidget* p : picAdd)
        p->move(width() + 120, 0);
    EventFrame->setGeometry(width() - 40, kTop, 250, 120);
    setFixedHeight(kTop + 12 * h);
}
