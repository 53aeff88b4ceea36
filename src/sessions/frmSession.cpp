#include "sessions/frmSession.h"

#include "sessions/SessionExamine.h"
#include "sessions/SessionProfileFile.h"
#include "sessions/SessionStart.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/TypedNumber.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "sensor/UnitsTables.h"
#include "sensorwindow/SensorTree.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>

namespace {

frmSession* gWindow = nullptr;

using Form = SessionProfileForm;

// Design measures in pixels.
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

void setLocked(QLineEdit* box, bool locked) { box->setReadOnly(locked); }

// The event inputs' captions, by which their refusals name them.
const QString kEventDeltaCaption = QStringLiteral("Event (Delta +/-)");
const QString kEventPeriodCaption = QStringLiteral("Sample Interval");
const QString kEventRecordsCaption = QStringLiteral("# Samples");

}  // namespace

// ---- The program's Session window ---------------------------------------------------------------

void frmSession::Install() { services::setSessionWindow(&gService); }

frmSession* frmSession::Instance() { return gWindow; }

void frmSession::Display(CSensor* sensor)
{
    if (!gWindow) {
        auto* w = new frmSession;
        gWindow = w;
        // A fixed border: a close and a minimise button, no maximise button.
        const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
        if (QMdiSubWindow* frame = services::mainWindow().AddChild(w, look::ToolbarIcon(QStringLiteral("SessionWin")),
                                                                   [w] { w->Form_Activate(); }, [w] { w->Form_Deactivate(); },
                                                                   flags)) {
            // The form keeps its size: at the frame's top left when the frame is larger (maximised).
            if (QLayout* layout = frame->layout())
                layout->setAlignment(w, Qt::AlignLeft | Qt::AlignTop);
            // Back from maximised or minimised, the frame fits the form as it now is.
            connect(frame, &QMdiSubWindow::windowStateChanged, w, [w](Qt::WindowStates, Qt::WindowStates now) {
                if (!(now & (Qt::WindowMaximized | Qt::WindowMinimized)))
                    w->fitFrame();
            });
        } else {
            w->setAttribute(Qt::WA_DeleteOnClose);
        }
        w->takeInstrument(sensor);
        w->Form_Load();
    }
    gWindow->takeInstrument(sensor);
    gWindow->bringToFront();
    if (!services::mainWindow().Widget())
        gWindow->Form_Activate();
}

frmSession::frmSession()
    : form_(this, table_,
            {.durations = Form::Durations::Shown,
             .periodText = QStringLiteral("00:01:00"),
             .boldPhaseButtons = true,
             .startCaption = QStringLiteral("&Start"),
             .startTip = QStringLiteral("Load session data to the sensor and start the recording session"),
             .commandWidth = kCommandWidth},
            {.selectPhase = [this](int index) { SelectPhase(index); }, .updateDurations = [this] { UpdateDurations(); }})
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
    if (subWindow())
        services::mainWindow().SetActiveChild(subWindow());
    setFocus();
}

// ---- Controls ---------------------------------------------------------------------------------------

void frmSession::buildControls()
{
    form_.buildHeader();
    lblSensor = new QLabel(QStringLiteral("Sensor Desc:"), this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    lblSensor->setGeometry(8, 38, 380, 20);
    lblSensor->setTextFormat(Qt::PlainText);  // the instrument's description as it stands
    QFont bold = lblSensor->font();
    bold.setBold(true);
    lblSensor->setFont(bold);
    lblOtherSensor = new QLabel(this);
    lblOtherSensor->setObjectName(QStringLiteral("lblOtherSensor"));
    lblOtherSensor->setTextFormat(Qt::PlainText);
    lblOtherSensor->setWordWrap(true);
    lblOtherSensor->setFont(bold);
    {
        QPalette red = lblOtherSensor->palette();
        red.setColor(QPalette::WindowText, QColor(192, 0, 0));
        lblOtherSensor->setPalette(red);
    }
    lblOtherSensor->hide();
    form_.buildRows();
    lblEvents = new QLabel(QStringLiteral("(Exclusive of events)"), this);
    lblEvents->setObjectName(QStringLiteral("lblEvents"));
    lblEvents->hide();

    form_.buildCommands();
    form_.placeColumns();
    connect(form_.cmdStart, &QPushButton::clicked, this, &frmSession::cmdStart_Click);
    connect(form_.cmdClear, &QPushButton::clicked, this, &frmSession::cmdClear_Click);
    connect(form_.cmdDelete, &QPushButton::clicked, this, &frmSession::DeletePhase);
    connect(form_.cmdOpen, &QPushButton::clicked, this, [this] { mnuFileOpen(); });
    connect(form_.cmdSaveAs, &QPushButton::clicked, this, [this] { mnuFileSaveAs(); });
    form_.buildCatchers();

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
    EventUnits->setTextFormat(Qt::PlainText);  // the channel's units, the instrument's own on a logger
    EventPrd = new QLineEdit(QStringLiteral("00:01:00"), EventFrame);
    EventPrd->setObjectName(QStringLiteral("EventPrd"));
    EventPrd->setToolTip(QStringLiteral("Set the sampling interval during event processing"));
    EventNrecs = new QLineEdit(QStringLiteral("100"), EventFrame);
    EventNrecs->setObjectName(QStringLiteral("EventNrecs"));
    EventNrecs->setMaxLength(5);
    EventNrecs->setToolTip(QStringLiteral("Set the number of samples to be taken during event processing"));
    // A caption and an input a row, the delta's units beside it; each box as wide as the
    // longest text it takes, the list as wide as its entries.
    auto* grid = new QGridLayout(EventFrame);
    grid->setContentsMargins(4, 0, 4, 4);
    const QFontMetrics metrics(font());
    const auto widthFor = [&metrics](const char* text) { return metrics.horizontalAdvance(QLatin1String(text)) + 16; };
    cboEventParams->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    EventDelta->setFixedWidth(widthFor("-00000.000"));
    EventPrd->setFixedWidth(widthFor("00/00:00:00"));
    EventNrecs->setFixedWidth(widthFor("000000"));
    int row = 0;
    for (const auto& [text, input] : {std::pair<QString, QWidget*>{QStringLiteral("Trigger Parameter:"), cboEventParams},
                                      {kEventDeltaCaption, EventDelta},
                                      {kEventPeriodCaption + QLatin1Char(':'), EventPrd},
                                      {kEventRecordsCaption, EventNrecs}}) {
        auto* l = new QLabel(text, EventFrame);
        l->setBuddy(input);
        grid->addWidget(l, row, 0);
        grid->addWidget(input, row, 1, 1, input == cboEventParams ? 2 : 1, Qt::AlignLeft);
        ++row;
    }
    grid->addWidget(EventUnits, 1, 2);
    for (QLineEdit* e : {EventDelta, EventPrd, EventNrecs})
        e->installEventFilter(this);
    connect(cboEventParams, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (CSensor* sensor = own(); sensor && index >= 0) {
            EventUnits->setText(sensor->ChannelUnitsText(index));
            Form_Resize();  // room for the units
        }
    });

    // Tab order: name, delayed start, picker; the rows' boxes; the first catcher; the phase
    // buttons; the second catcher; the total and durations; the commands; the event inputs.
    Form::SetTabOrder(form_.tabOrder() << form_.cmdStart << form_.cmdClear << form_.cmdDelete << cboEventParams << EventDelta
                                        << EventPrd << EventNrecs << form_.cmdOpen << form_.cmdSaveAs);
}

// ---- Load, activation, unload --------------------------------------------------------------------------

void frmSession::Form_Load()
{
    for (QWidget* p : form_.picAdd)
        p->setPalette(palette());
    Form_Resize();
    // At the top of the main window's client area, its right edge 60 twips from the area's.
    if (QMdiSubWindow* frame = subWindow(); frame && frame->mdiArea()) {
        const int areaWidth = frame->mdiArea()->viewport()->width();
        frame->move(std::max(0, areaWidth - look::Px(60) - frame->width()), 0);
    }
    NewSession();
}

CSensor* frmSession::sensor() const { return mSensor; }

void frmSession::takeInstrument(CSensor* sensor)
{
    mSensor = sensor;
    model_ = sensor ? sensor->SensorCode() : 0;
    for_.reset();
    ownText_.clear();
    if (sensor) {
        for_ = InstrumentIdentity::Of(*sensor);
        ownText_ = sensor->SensorTypeText() + QStringLiteral(": ") + sensor->Description();
    }
    lookAtSensorWindow();
}

bool frmSession::holdsOwn(const CSensor& sensor) const
{
    return for_ && sensor.ModbusAddress() == for_->address && sensor.SensorCode() == for_->model &&
           static_cast<quint32>(sensor.SerialNo()) == for_->serial;
}

CSensor* frmSession::own() const { return mSensor && holdsOwn(*mSensor) ? mSensor.data() : nullptr; }

QString frmSession::otherShown() const
{
    if (!for_)
        return {};
    // Without the Sensor window nothing is started (and nothing is shown there).
    services::SensorWindow& window = services::sensorWindow();
    if (!window.Loaded())
        return {};
    SensorTree* tree = window.Tree();
    const SensorTreeNode* node = tree ? tree->selected() : nullptr;
    if (node && SensorTree::IsSessionKey(node->key))
        node = tree->find(tree->parentKey(node->key));
    if (!node)
        return QStringLiteral("no sensor");
    // The node chosen is the window's instrument once the Sensor window has read it there.
    CSensor* current = window.CurrentSensor();
    if (SensorTree::KeyNumber(node->key) == for_->address && current && holdsOwn(*current))
        return {};
    return node->text;
}

void frmSession::lookAtSensorWindow()
{
    services::SensorWindow& window = services::sensorWindow();
    SensorTree* tree = window.Loaded() ? window.Tree() : nullptr;
    if (tree != watchedTree_) {
        if (watchedTree_)
            disconnect(watchedTree_, nullptr, this, nullptr);
        watchedTree_ = tree;
        // Another node chosen, or the one chosen read: the line below follows (after the
        // selection's own handlers have run).
        if (tree) {
            const auto look = [this] { QTimer::singleShot(0, this, [this] { lookAtSensorWindow(); }); };
            connect(tree, &SensorTree::selectionChanged, this, look);
            connect(tree, &SensorTree::changed, this, look);
        }
    }
    // A rescan replaced the Sensor window's object: it is this window's again where it holds the
    // same instrument.
    if (CSensor* current = window.Loaded() ? window.CurrentSensor() : nullptr; current && holdsOwn(*current)) {
        mSensor = current;
        ownText_ = current->SensorTypeText() + QStringLiteral(": ") + current->Description();
    }
    const QString other = otherShown();
    const bool shown = !other.isEmpty();
    const QString text = shown ? QStringLiteral("The Sensor window now shows %1. This window stays with %2 at address %3: "
                                                "Start starts the session only on it, once it is chosen in the Sensor "
                                                "window again.")
                                     .arg(other, ownText_, QString::number(for_->address))
                               : QString();
    if (shown != !lblOtherSensor->isHidden() || text != lblOtherSensor->text()) {
        lblOtherSensor->setText(text);
        lblOtherSensor->setVisible(shown);
        Form_Resize();
    }
}

void frmSession::showFontSize() { services::mainWindow().ShowFontSize(fontPoints_); }

void frmSession::Form_Activate()
{
    showFontSize();
    // The window stays with its instrument: activation never takes another one from the Sensor
    // window (a click on the window, on its Start included, activates it). It takes the Sensor
    // window's object again when a rescan replaced it and it holds the same instrument, and says
    // in the window when that window shows another.
    lookAtSensorWindow();
    // Without the Sensor window, or without an instrument in it, there is none to start on
    // ("File"); once it shows one again, the window's own is its instrument again.
    if (services::SensorWindow& window = services::sensorWindow(); !window.Loaded() || !window.CurrentSensor())
        model_ = 0;
    else if (for_)
        model_ = for_->model;
    if (!table_.examine) {
        if (Models::Is(model_, Model::None) || Models::IsRadio(model_)) {
            chkEventEnable->setChecked(false);
            chkEventEnable->setEnabled(false);
            lblSensor->setText(QStringLiteral("File"));
            table_.continuousMs = 500;
        } else if (Models::LogsSessions(model_) && for_) {
            if (Models::Is(model_, Model::KP40)) {
                chkEventEnable->setEnabled(true);
            } else {
                chkEventEnable->setChecked(false);
                chkEventEnable->setEnabled(false);
            }
            // The window's own instrument, by the name it had when the window took it.
            lblSensor->setText(ownText_);
            if (CSensor* sensor = own())
                table_.continuousMs = static_cast<int>(std::lround(sensor->ContinousInterval()));
        }
    }
    table_.model = model_;
    setStartEnabled();
    lblEvents->setVisible(chkEventEnable->isChecked());
    Form::ShowFileCommands();
    form_.readTable();
    table_.ShowContinuousRates();
    form_.showTable();
    for (int i = 0; i < 10; ++i) {
        setLocked(form_.txtPeriod[static_cast<std::size_t>(i)], table_.examine);
        setLocked(form_.txtSamples[static_cast<std::size_t>(i)], table_.examine);
    }
}

void frmSession::Form_Deactivate() { services::mainWindow().HideFontSize(); }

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
    Form::ReleaseFileCommands();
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

void frmSession::UpdateDurations()
{
    form_.readTable();
    table_.model = model_;
    table_.UpdateDurations();
    form_.showTable();
}

void frmSession::ShowPhaseRows(bool readOnly)
{
    form_.readTable();
    table_.examine = readOnly;
    table_.UpdateDurations();
    form_.showTable();
    form_.enableRows(!readOnly);
    if (readOnly) {
        QPushButton* first = form_.optPhase[0];
        first->group()->setExclusive(false);
        first->setChecked(false);
        first->group()->setExclusive(true);
    }
    form_.chkDelayed->setEnabled(!readOnly);
    form_.txtSessionID->setEnabled(!readOnly);
    form_.cmdStart->setVisible(!readOnly);
    form_.cmdClear->setVisible(!readOnly);
    form_.cmdDelete->setVisible(!readOnly);
    form_.cmdDelete->setEnabled(table_.phaseCount > 1 && !readOnly);
    // The catchers add phases: a read-only table has no stop for them, where Tab would only
    // rest on nothing to be seen.
    for (QWidget* p : form_.picAdd)
        p->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::TabFocus);
    setStartEnabled();
}

bool frmSession::startAllowed() const
{
    return !table_.examine && for_ && for_->address > 0 && !Models::Is(model_, Model::None) && !Models::IsRadio(model_);
}

void frmSession::setStartEnabled()
{
    form_.cmdStart->setEnabled(startAllowed());
    chkEventEnable->setEnabled(startAllowed() && Models::Is(model_, Model::KP40));
}

void frmSession::SelectPhase(int index)
{
    form_.readTable();
    const bool added = table_.SelectPhase(index);
    if (index >= 0 && index < 10 && !table_.examine)
        form_.optPhase[static_cast<std::size_t>(index)]->setChecked(true);
    form_.showTable();
    if (added)
        form_.focusPeriod(index);
}

void frmSession::DeletePhase()
{
    form_.cmdDelete->setEnabled(false);
    form_.readTable();
    const int focus = table_.DeletePhase();
    form_.showTable();
    platform::clock().processEvents();
    form_.focusPeriod(focus);
}

bool frmSession::txtPeriod_LostFocus(int row)
{
    QLineEdit* box = form_.txtPeriod[static_cast<std::size_t>(row)];
    box->selectAll();
    if (table_.examine)
        return true;
    // A field with two readings keeps the box as typed until it is typed with one.
    if (Form::Refuse(box, PhaseTable::PeriodRefusal(PhaseTable::PeriodCaption, box->text())))
        return false;
    form_.readTable();
    table_.model = model_;
    const bool refused = table_.PeriodLostFocus(row);
    form_.showTable();
    if (refused)
        Form::Warn(QStringLiteral("This sensor reports no continuous sampling rate, so it cannot take a "
                                  "continuous phase. The phase uses the 2-second interval instead."),
                   platform::appTitle());
    return !refused;
}

bool frmSession::txtSamples_Validate(int row)
{
    if (table_.examine)
        return true;
    QLineEdit* box = form_.txtSamples[static_cast<std::size_t>(row)];
    // A fraction is never rounded into a count of records.
    if (Form::Refuse(box, PhaseTable::WholeRefusal(PhaseTable::RecordsCaption, box->text())))
        return false;
    form_.readTable();
    const bool ok = table_.RecordsLostFocus(row);
    form_.showTable();
    if (!ok)
        Form::Refuse(form_.txtSamples[static_cast<std::size_t>(row)], QStringLiteral("Must take 1 or more samples."));
    return ok;
}

bool frmSession::checkBoxes()
{
    if (table_.examine)
        return true;
    // Each box as leaving it checks it, the rows in order; the first box that refuses its text
    // (or rewrites it with a word to the user) keeps the focus.
    // Moving the focus to a refused box is no leaving of the box that had it: that box is
    // checked in its turn, the next time.
    const QScopedValueRollback<bool> quiet(checking_, true);
    for (int i = 0; i < table_.phaseCount && i < PhaseTable::MaxPhases; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (!txtPeriod_LostFocus(i))
            return Form::StopAt(form_.txtPeriod[k]);
        if (!txtSamples_Validate(i))
            return Form::StopAt(form_.txtSamples[k]);
    }
    if (chkEventEnable->isChecked()) {
        if (!eventDelta_LostFocus())
            return Form::StopAt(EventDelta);
        if (!eventPrd_LostFocus())
            return Form::StopAt(EventPrd);
        if (!eventNrecs_LostFocus())
            return Form::StopAt(EventNrecs);
    }
    return true;
}

bool frmSession::eventFilter(QObject* watched, QEvent* event)
{
    if (form_.layingOut())
        return QWidget::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    const int index = look::IndexOf(watched);
    const QString name = watched->objectName();
    QLineEdit* const txtSessionID = form_.txtSessionID;
    if (event->type() == QEvent::FocusIn) {
        if (name == QLatin1String("picAdd")) {
            form_.picAdd_GotFocus(index);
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
                (name == QLatin1String("txtPeriod") ? form_.txtPeriod[last] : form_.durations[last])->setFocus();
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
            QTimer::singleShot(0, txtSessionID, [txtSessionID] { txtSessionID->selectAll(); });
        }
    } else if (event->type() == QEvent::FocusOut && !busy_ && !checking_ && form_.checksLeaving(event)) {
        // While Start runs (its checks done, the main window disabled) a box that loses the
        // focus has nothing more to check.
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
    for (std::size_t k = 0; k < 10; ++k) {
        form_.txtPeriod[k]->setText(table_.rows[k].period);
        form_.txtSamples[k]->setText(table_.rows[k].records);
    }
    ShowPhaseRows(false);
    EventFrame->hide();
    chkEventEnable->setChecked(false);
    lblEvents->hide();
    UpdateDurations();
    form_.newProfile();
    bringToFront();
    platform::clock().processEvents();
    form_.txtSessionID->setFocus();
}

void frmSession::mnuFileNew(CSensor* sensor)
{
    takeInstrument(sensor);
    NewSession();
    setCaption(QStringLiteral("Create New Session Profile"));
    form_.clearProfile();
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
    setWindowTitle(widgets::LiteralTitle(text));
    if (QMdiSubWindow* frame = subWindow())
        frame->setWindowTitle(widgets::LiteralTitle(text));
}

// ---- Event processing ---------------------------------------------------------------------------------------

void frmSession::chkEventEnable_Click()
{
    CSensor* sensor = own();
    if (!sensor)
        return;
    showFontSize();
    if (chkEventEnable->isChecked()) {
        EventFrame->show();
        cboEventParams->clear();
        for (int c = 0; c < sensor->ChannelCount(); ++c)
            cboEventParams->addItem(sensor->ChannelTypeName(c));
        cboEventParams->setCurrentIndex(0);
        EventUnits->setText(sensor->ChannelUnitsText(0));
        EventDelta->setText(SessionStart::EventDeltaText(1.0, 1));
        EventPrd->setText(QStringLiteral("00/00:00:10"));
        EventNrecs->setText(QStringLiteral("100"));
    } else {
        EventFrame->hide();
    }
    lblEvents->setVisible(chkEventEnable->isChecked());
    Form_Resize();
}

bool frmSession::eventDelta_LostFocus()
{
    CSensor* sensor = own();
    if (!sensor)
        return true;
    const int channel = std::max(cboEventParams->currentIndex(), 0);
    const qint32 param = sensor->ChannelCode(channel);
    const double units = param >= 0 && param < gsngUnitsSlope.size() && gsngUnitsSlope[param] != 0 ? gsngUnitsSlope[param] : 1.0;
    const QString two = TypedNumber::TwoReadings(EventDelta->text());
    if (Form::Refuse(EventDelta, two.isEmpty() ? QString() : kEventDeltaCaption + QStringLiteral(": ") + two))
        return false;
    double value = PhaseTable::TypedValue(EventDelta->text());
    const double counts = std::nearbyint(value / units * sensor->ChannelSlope(channel));
    bool ok = true;
    if (counts > 32767 || counts < 1) {
        platform::prompts().message(QStringLiteral("Value Out Of Range for Sensor"), platform::Icon::Warning, platform::Buttons::OK,
                                    QStringLiteral("Event Configuration"), platform::Answer::OK);
        value = 1;
        ok = false;
    }
    EventDelta->setText(SessionStart::EventDeltaText(value));
    return ok;
}

bool frmSession::eventPrd_LostFocus()
{
    if (Form::Refuse(EventPrd, PhaseTable::PeriodRefusal(kEventPeriodCaption, EventPrd->text())))
        return false;
    const qint32 s = PhaseTable::ParsePeriod(EventPrd->text());
    EventPrd->setText(s == 0 ? QStringLiteral("Continuous") : PhaseTable::FormatPeriod(std::clamp(s, 0, PhaseTable::LongestInterval)));
    EventPrd->selectAll();
    return true;
}

bool frmSession::eventNrecs_LostFocus()
{
    // A count of samples: a fraction is refused, never rounded.
    if (Form::Refuse(EventNrecs, PhaseTable::WholeRefusal(kEventRecordsCaption, EventNrecs->text())))
        return false;
    const double v = std::nearbyint(PhaseTable::TypedValue(EventNrecs->text()));
    EventNrecs->setText(v > 0 && v < 100000 ? PhaseTable::RecordsText(static_cast<qint64>(v)) : QStringLiteral("1"));
    return true;
}


// ---- Start ------------------------------------------------------------------------------------------------------

void frmSession::cmdStart_Click()
{
    if (Models::Is(model_, Model::None) || !services::sensorWindow().Loaded() || !for_ || busy_)
        return;
    // Start may come by its key or a click while a box still holds what the user typed: the
    // boxes check their texts first, as leaving them would, and a refused text stops the start
    // before anything is sent. The header is then built from the texts the window shows.
    if (!checkBoxes())
        return;
    if (!form_.nameReady() || services::sensorWindow().RefuseOnClosedLine())
        return;
    // The Sensor window shows another instrument than the one this window was set up for (and
    // names): Start writes into no other, and the window stays with its own. What the Sensor
    // window's object holds now is the other instrument's, so nothing goes out until the user
    // chooses the window's own there again.
    lookAtSensorWindow();
    if (const QString other = otherShown(); !other.isEmpty() || !own()) {
        platform::prompts().warning(
            QStringLiteral("Nothing was sent. This window was set up for %1 at address %2, and the Sensor window now "
                           "shows %3.\r\n\r\nChoose %1 in the Sensor window, then press Start again to start the "
                           "session on it. For the other sensor, close this window and choose Session > New for it.")
                .arg(ownText_, QString::number(for_->address), other.isEmpty() ? QStringLiteral("no sensor") : other),
            QStringLiteral("Start New Session"));
        return;
    }
    busy_ = true;
    form_.cmdStart->setEnabled(false);
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    hooks::mainWindow().SetEnabled(false);

    UpdateDurations();
    SessionStartInput input;
    input.name = form_.txtSessionID->text();
    input.table = &table_;
    input.delayed = form_.chkDelayed->isChecked();
    input.startTime = form_.DTPicker1->dateTime();
    input.events = chkEventEnable->isChecked();
    input.eventChannel = std::max(cboEventParams->currentIndex(), 0);
    input.eventDelta = EventDelta->text();
    input.eventPeriod = EventPrd->text();
    input.eventRecords = EventNrecs->text();
    // Into the instrument the window names, asked who it is before the first write.
    InstrumentGate gate(*for_, {.opened = QStringLiteral("This window was set up for"),
                                .another = QStringLiteral("Rescan Sensors (F5) shows the sensor on the line; choose it in "
                                                          "the Sensor window, then press Start again."),
                                .noReply = QStringLiteral("Start asks again; Rescan Sensors (F5) shows what is on the line.")});
    const bool started = SessionStart::Run(gate, *mSensor, input);
    form_.DTPicker1->setDateTime(input.startTime);

    if (started) {
        // The new session's node below the instrument's, selected.
        if (SensorTree* sensorTree = services::sensorWindow().Tree()) {
            SensorTree& tree = *sensorTree;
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
            form_.txtSessionID->setText(QString::number(sensor->Sessions().size() + 1));
            form_.cmdStart->setEnabled(true);
        } else {
            mnuFileClose();
            // The keys go on in the tree, on the new session's node, rather than to the control
            // the Sensor window had last (a live readings' button, where a key would clear them).
            services::sensorWindow().FocusTree();
        }
        services::sensorWindow().RefreshSensorStatus();
        return;
    }
    // Start usable again before the window is, so that the focus it had comes back to it.
    form_.cmdStart->setEnabled(startAllowed());
    hooks::mainWindow().SetEnabled(true);
    desktop.setPointer(pointer);
    busy_ = false;
    focusRefusedBox(input.refusedBox);
}

void frmSession::focusRefusedBox(StartBox box)
{
    // After a refusal the user changes the value refused: the delayed start's picker, or the
    // records box of the phase that asks for the most records.
    QWidget* target = nullptr;
    if (box == StartBox::DelayedStart) {
        target = form_.DTPicker1;
    } else if (box == StartBox::Records) {
        qint64 most = -1;
        for (int i = 0; i < table_.phaseCount; ++i) {
            QLineEdit* records = form_.txtSamples[static_cast<std::size_t>(i)];
            const qint64 value = PhaseTable::RecordsValue(records->text());
            if (value > most) {
                most = value;
                target = records;
            }
        }
    }
    if (!target || !target->isVisible() || !target->isEnabled())
        return;
    target->setFocus(Qt::OtherFocusReason);
    if (auto* box = qobject_cast<QLineEdit*>(target))
        box->selectAll();
}

// ---- Examine ---------------------------------------------------------------------------------------------------

void frmSession::mnuSessionProfile(int sessionIndex)
{
    if (!mSensor || Models::Is(model_, Model::None) || sessionIndex == 0)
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
        form_.readTable();
        rc = SessionExamine::Read(*mSensor, sessionIndex, table_.continuousMs, name, table_);
        if (rc == stsOK || !name.isEmpty())
            form_.txtSessionID->setText(name);
    }
    busy_ = false;
    if (rc != stsOK) {
        STS::ShowStatusError(QStringLiteral("Examine Session Profile"), rc);
        hooks::mainWindow().SetEnabled(true);
        mnuFileClose();
        return;
    }
    form_.forgetReadContent();
    for (std::size_t k = 0; k < 10; ++k) {
        form_.txtPeriod[k]->setText(table_.rows[k].period);
        form_.txtSamples[k]->setText(table_.rows[k].records);
    }
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    ShowPhaseRows(true);
    UpdateDurations();
    hooks::mainWindow().SetEnabled(true);
    services::mainWindow().ApplyMenuState(MenuRules::SessionWindowMenus(MenuRules::SessionWindowStep::ProfileShown));
}

// ---- Profile files -----------------------------------------------------------------------------------------------

bool frmSession::SaveProfile()
{
    SessionProfileData data = form_.profileData();
    SessionProfileFile::PhasesFromSessionTable(table_, data);
    if (!form_.writeProfile(data))
        return false;
    setCaption(QStringLiteral("Editing Session Profile - ") + form_.profileTitle());
    return true;
}

bool frmSession::mnuFileSave()
{
    if (!form_.CheckSessionName(SessionProfileForm::NameFor::Save))
        return true;
    if (form_.hasProfile())
        SaveProfile();
    else
        return mnuFileSaveAs();
    if (table_.selected == table_.phaseCount)
        SelectPhase(0);
    form_.focusPeriod(table_.selected);
    platform::clock().processEvents();
    return true;
}

bool frmSession::mnuFileSaveAs()
{
    if (!form_.saveAs([this] { return SaveProfile(); }))
        return true;
    if (table_.selected >= table_.phaseCount)
        SelectPhase(0);
    form_.txtPeriod[static_cast<std::size_t>(table_.selected)]->setEnabled(true);
    form_.focusPeriod(table_.selected);
    platform::clock().processEvents();
    ShowPhaseRows(false);
    Form_Activate();
    return true;
}

bool frmSession::mnuFileOpen()
{
    const QString chosen = Form::ChooseProfileToOpen();
    if (chosen.isEmpty()) {
        Form_Activate();
        return true;
    }
    form_.setProfile(chosen);
    setCaption(QStringLiteral("Editing Session Profile - ") + form_.profileTitle());
    SessionProfileData data;
    const SessionProfileFile::ReadResult r = SessionProfileFile::Read(chosen, data);
    form_.showProfileHeader(data, r);
    if (r.stage >= SessionProfileFile::Stage::Flags) {
        chkEventEnable->setChecked(data.eventFlag != 0);
        lblEvents->setVisible(data.eventFlag != 0);
    }
    for (int i = 0; i < r.phasesRead; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        QString period = data.phases[k].period;
        if (period.startsWith(QLatin1Char('C'))) {
            period = table_.continuousMs > 0 ? PhaseTable::ContinuousText(table_.continuousMs) : QStringLiteral("00/00:00:02");
            if (Models::IsMulti(model_))
                period = QStringLiteral("00/00:00:01");
        }
        form_.txtPeriod[k]->setText(period);
        form_.txtSamples[k]->setText(data.phases[k].records);
    }
    if (!r.ok) {
        form_.profileUnreadable();
        Form_Activate();
        return true;
    }
    ShowPhaseRows(false);
    SelectPhase(0);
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
    for (std::size_t k = 0; k < 10; ++k)
        for (QWidget* w : std::initializer_list<QWidget*>{form_.optPhase[k], form_.txtPeriod[k], form_.txtSamples[k],
                                                           form_.durations[k]})
            w->setFont(font);
    for (QWidget* w : std::initializer_list<QWidget*>{form_.txtTotal, form_.lblTotalDuration, lblEvents})
        w->setFont(font);
    Form_Resize();
    showFontSize();
    return true;
}

void frmSession::Form_Resize()
{
    // The columns as wide as the rows' font needs; the window the design width or wider.
    form_.placeColumns();
    int windowWidth = std::max(look::Px(kWindowTwips), form_.rightEdge());
    const int h = std::max(form_.txtPeriod[0]->sizeHint().height(), 16);
    const int top = form_.top();
    form_.placeRows(top, h, h);
    const int totalTop = static_cast<int>(std::nearbyint(top + 10.5 * h));
    form_.placeTotal(totalTop, h);
    lblEvents->setGeometry(form_.columns().commandLeft, totalTop, lblEvents->fontMetrics().horizontalAdvance(lblEvents->text()) + 4, h);
    // With event processing on, its inputs stand right of the commands, level with the first
    // row, and the window widens to show them and the note beside the total whole.
    EventFrame->setGeometry(QRect(QPoint(form_.rightEdge(), top), EventFrame->sizeHint()));
    if (!EventFrame->isHidden())
        windowWidth = std::max(windowWidth, EventFrame->geometry().right() + 1 + Form::ButtonLeft);
    if (!lblEvents->isHidden())
        windowWidth = std::max(windowWidth, lblEvents->geometry().right() + 1 + Form::ButtonLeft);
    setFixedWidth(windowWidth);
    for (QWidget* p : form_.picAdd)
        p->move(width() + 120, 0);
    int height = top + 12 * h;
    // The line that says the Sensor window shows another instrument, below everything else.
    if (lblOtherSensor && !lblOtherSensor->isHidden()) {
        const int lineWidth = windowWidth - 2 * Form::ButtonLeft;
        const int lineHeight = lblOtherSensor->heightForWidth(lineWidth);
        lblOtherSensor->setGeometry(Form::ButtonLeft, height, lineWidth, lineHeight);
        height += lineHeight + Form::ButtonLeft;
    }
    setFixedHeight(height);
    fitFrame();
}

void frmSession::fitFrame()
{
    // The frame follows the form's size (nothing happens while it is maximised or minimised).
    QMdiSubWindow* frame = subWindow();
    if (!frame || frame->isMaximized() || frame->isMinimized())
        return;
    frame->resize(frame->sizeHint());
    // Grown wider (a larger font), it stays within the main window's area.
    if (frame->mdiArea()) {
        const int areaWidth = frame->mdiArea()->viewport()->width();
        if (frame->geometry().right() >= areaWidth)
            frame->move(std::max(0, areaWidth - frame->width()), frame->y());
    }
}
