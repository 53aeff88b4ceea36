/*
 * Lets the user change the Modbus communication options kept in gComm and the stored highest COM
 * port. The constructor fills the controls from those values and keeps a snapshot of them in
 * atLoad_; OK reads the controls back through shown() and compares the two to find the keys to
 * store. The two address lists limit each other, so picking in one refills the other, and loaded_
 * and refilling_ keep their handlers quiet while code fills them. A preset is written into the
 * same controls and takes effect only with OK.
 */
#include "sensorwindow/frmModbusConfig.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/BoxChecks.h"
#include "platform/widgets/DialogButtons.h"
#include "platform/widgets/Named.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace ModbusOptions;

namespace {
// The content takes the spare width and the second widget, if given, keeps its own size to the
// right. Adding them to the frame's layout makes the frame their parent, which lets the caption's
// "&" shortcut move the focus into the frame.
QGroupBox* framed(const QString& caption, QWidget* parent, QWidget* content, QWidget* second = nullptr)
{
    auto* frame = new QGroupBox(caption, parent);
    auto* layout = new QHBoxLayout(frame);
    layout->addWidget(content, 1);
    if (second)
        layout->addWidget(second);
    return frame;
}
}  // namespace

// Blocks until the dialog closes. The result of exec is not needed, because cmdOK_Click has
// applied the values before it accepts.
void frmModbusConfig::Display()
{
    frmModbusConfig dialog(services::mainWindow().Widget());
    dialog.exec();
}

// The order of the steps matters: the layout and the loading need the controls, and the signals
// are connected after loading so that filling the controls does not run the handlers. loaded_ is
// set last; until then the address and preset handlers return at once.
frmModbusConfig::frmModbusConfig(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmModbusConfig"));
    setWindowTitle(QStringLiteral("Modbus Communications Options"));
    widgets::FitTitle(this);  // the frame shows the whole title
    setFont(look::SansFont(8.25));

    QLabel* packetLabel = buildControls();
    layOut(packetLabel);
    load();
    connectControls();
    loaded_ = true;
}

QLabel* frmModbusConfig::buildControls()
{
    cboFactoryOptions = widgets::named<QComboBox>(this, "cboFactoryOptions");
    cboFactoryOptions->setEditable(true);
    sldRetry = widgets::named<QSlider>(this, "sldRetry", Qt::Horizontal);
    sldRetry->setRange(MinRetries, MaxRetries);
    sldRetry->setSingleStep(1);
    sldRetry->setPageStep(1);
    sldRetry->setTickInterval(1);
    sldRetry->setTickPosition(QSlider::TicksBelow);
    sldTimeout = widgets::named<QSlider>(this, "sldTimeout", Qt::Horizontal);
    sldTimeout->setRange(MinTimeout, MaxTimeout);
    sldTimeout->setSingleStep(20);
    sldTimeout->setPageStep(500);
    sldTimeout->setTickInterval(200);
    sldTimeout->setTickPosition(QSlider::TicksBelow);
    chkTimeoutX10 = widgets::named<QCheckBox>(this, "chkTimeoutX10", QStringLiteral("X 10"));
    cboMinSensor = widgets::named<QComboBox>(this, "cboMinSensor");
    cboMaxSensor = widgets::named<QComboBox>(this, "cboMaxSensor");
    udMaxCOM = widgets::named<QSpinBox>(this, "udMaxCOM");
    udMaxCOM->setRange(1, MaxComPorts);
    // The spin box's inner edit field is read-only, so the port is changed by stepping and not by
    // typing.
    if (auto* box = udMaxCOM->findChild<QLineEdit*>()) {
        box->setObjectName(QStringLiteral("txtMaxCOM"));
        box->setReadOnly(true);
    }
    chkSnFWake = widgets::named<QCheckBox>(this, "chkSnFWake", QStringLiteral("Enable S/F Radio &Wakeup"));
    chkMappedScan = widgets::named<QCheckBox>(this, "chkMappedScan", QStringLiteral("&Mapped Network Scan"));
    chkCellNet = widgets::named<QCheckBox>(this, "chkCellNet", QStringLiteral("Is Cellular &Network"));
    txtPacketsize = widgets::named<QLineEdit>(this, "txtPacketsize");
    txtPacketsize->setAlignment(Qt::AlignRight);
    txtPacketsize->setToolTip(QStringLiteral("Set max packet size"));
    auto* packetLabel = new QLabel(QStringLiteral("Max &Packet Send:"), this);
    packetLabel->setBuddy(txtPacketsize);
    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    // The packet size is checked as the settings dialogs check their boxes: when the focus
    // leaves it for any control but Cancel (OK included), and once more by OK.
    checks_ = new widgets::BoxChecks(this, cmdCancel);
    checks_->Add(txtPacketsize, [this] { return packetSizeAccepted(); });
    return packetLabel;
}

void frmModbusConfig::layOut(QLabel* packetLabel)
{
    auto* layout = new QGridLayout(this);
    layout->addWidget(framed(QStringLiteral("&Factory Suggested Settings"), this, cboFactoryOptions), 0, 0, 1, 2);
    // Each slider shows its value beside it (its tool tip holds it too).
    lblRetryValue = widgets::named<QLabel>(this, "lblRetryValue");
    lblTimeoutValue = widgets::named<QLabel>(this, "lblTimeoutValue");
    // Both labels are made wide enough for the text of the largest time-out, plus 4 pixels, so the
    // sliders keep their length while the numbers beside them change.
    for (QLabel* value : {lblRetryValue, lblTimeoutValue}) {
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(TimeoutText(MaxTimeoutX10)) + 4);
    }
    auto* timeoutValues = new QWidget(this);
    auto* timeoutRow = new QHBoxLayout(timeoutValues);
    timeoutRow->setContentsMargins(0, 0, 0, 0);
    timeoutRow->addWidget(lblTimeoutValue);
    timeoutRow->addWidget(chkTimeoutX10);
    layout->addWidget(framed(QStringLiteral("&Retry Level"), this, sldRetry, lblRetryValue), 1, 0, 1, 2);
    layout->addWidget(framed(QStringLiteral("&TimeOut Level"), this, sldTimeout, timeoutValues), 2, 0, 1, 2);
    layout->addWidget(framed(QStringLiteral("&Lowest Sensor Address"), this, cboMinSensor), 3, 0);
    layout->addWidget(framed(QStringLiteral("&Highest Sensor Address"), this, cboMaxSensor), 3, 1);
    layout->addWidget(framed(QStringLiteral("Highest &COM port"), this, udMaxCOM), 4, 0);
    auto* flags = new QVBoxLayout;
    flags->addWidget(chkSnFWake);
    flags->addWidget(chkMappedScan);
    flags->addWidget(chkCellNet);
    layout->addLayout(flags, 4, 1);
    layout->addWidget(packetLabel, 5, 0);
    layout->addWidget(txtPacketsize, 5, 1);
    layout->addWidget(cmdOK, 6, 0);
    layout->addWidget(cmdCancel, 6, 1);
    // Ties the dialog to the size its layout asks for, so it cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Fills the controls from gComm and the stored highest port, then the presets, and takes the
// snapshot at the end, when each control holds its value.
void frmModbusConfig::load()
{
    // The stored number is kept apart from the clamped one: a stored 0 shows as 1, maxComAtLoad_
    // becomes 1 and atLoad_.maxCom stays 0. A missing setting counts as 8.
    const int storedMaxCom = AppSettings::GetInt16(QStringLiteral("Modbus"), QStringLiteral("MaxCOM"), 8);
    maxComAtLoad_ = std::clamp(storedMaxCom, 1, MaxComPorts);
    udMaxCOM->setValue(maxComAtLoad_);
    // A value outside a slider's range (a connection with no retries, say) shows at its end.
    sldRetry->setValue(gComm.giRetries);
    sldRetry->setToolTip(SliderTip(sldRetry->value()));
    // The slider's range has to grow before the value is set, or the slider would cut it to
    // MaxTimeout. The handler is called directly because no signal is connected yet; the scaled
    // value it leaves is replaced by the next setValue.
    if (gComm.giTimeout > MaxTimeout) {
        chkTimeoutX10->setChecked(true);
        chkTimeoutX10_Click();
    }
    sldTimeout->setValue(gComm.giTimeout);
    sldTimeout->setToolTip(SliderTip(sldTimeout->value()));
    chkSnFWake->setChecked(gComm.gbRFWakeEnable);
    chkCellNet->setChecked(gComm.gbCellNet);
    chkMappedScan->setChecked(gComm.gbMappedScan);
    // The highest address is clamped first, as it is the upper limit for the lowest. A stored
    // range of 20 to 10 becomes 10 to 10, and 0 to 300 becomes 1 to 255.
    const int maxAddress = std::clamp(gComm.giMaxAddress, 1, 255);
    const int minAddress = std::clamp(gComm.giMinAddress, 1, maxAddress);
    // Each list offers only what the other allows: with 5 to 40 in force, the highest runs from 5
    // to 255 and the lowest from 1 to 40.
    fillList(cboMaxSensor, minAddress, 255, QString::number(maxAddress));
    fillList(cboMinSensor, 1, maxAddress, QString::number(minAddress));
    maxRemembered_ = QString::number(maxAddress);
    minRemembered_ = QString::number(minAddress);

    // Entry 0 holds the values in force, and the file's presets follow from 1. The combo box is
    // filled in the same order, so its index is also the index into presets_.
    presets_.push_back({QStringLiteral("Existing Settings"), static_cast<qint16>(gComm.giRetries), static_cast<qint16>(gComm.giTimeout),
                        static_cast<qint16>(gComm.giMaxAddress), gComm.gbRFWakeEnable, gComm.gbCellNet, gComm.gbMappedScan});
    const Presets file = ReadPresets();
    for (const FactoryOption& option : file.options)
        presets_.push_back(option);
    for (const FactoryOption& option : presets_)
        cboFactoryOptions->addItem(option.Name);
    cboFactoryOptions->setCurrentIndex(0);
    if (!file.problems.isEmpty())
        platform::prompts().warning(QStringLiteral("The presets file \"mboptions.inf\" could not be read to its end; "
                                                   "the presets before the fault are offered.\r\n") +
                                        file.problems.join(QStringLiteral("\r\n")),
                                    platform::appTitle());
    txtPacketsize->setText(PacketSizeText(gComm.giMaxPacket));

    // A stored highest port beyond the up-down's range counts as changed: OK stores it as shown.
    atLoad_ = shown();
    // shown() gives the values after the controls have limited them, so a retry count beyond the
    // slider's range does not count as changed. The port and the packet size are taken from their
    // sources instead.
    atLoad_.maxCom = storedMaxCom;
    atLoad_.maxPacket = gComm.giMaxPacket;
}

// Begins by writing the labels once, since the slider changes made while loading reached no
// handler.
void frmModbusConfig::connectControls()
{
    showSliderValues();
    connect(sldRetry, &QSlider::valueChanged, this, [this](int v) {
        sldRetry->setToolTip(SliderTip(v));
        showSliderValues();
    });
    connect(sldTimeout, &QSlider::valueChanged, this, [this](int v) {
        sldTimeout->setToolTip(SliderTip(v));
        showSliderValues();
    });
    // clicked comes only from the user, so code that calls setChecked must call the handler
    // itself. The address lists use currentIndexChanged, which also fires when code changes them;
    // a chosen preset relies on that.
    connect(chkTimeoutX10, &QCheckBox::clicked, this, &frmModbusConfig::chkTimeoutX10_Click);
    connect(cboMaxSensor, &QComboBox::currentIndexChanged, this, &frmModbusConfig::cboMaxSensor_Click);
    connect(cboMinSensor, &QComboBox::currentIndexChanged, this, &frmModbusConfig::cboMinSensor_Click);
    connect(cboFactoryOptions, &QComboBox::activated, this, &frmModbusConfig::cboFactoryOptions_Click);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmModbusConfig::showSliderValues()
{
    lblRetryValue->setText(QString::number(sldRetry->value()));
    lblTimeoutValue->setText(TimeoutText(sldTimeout->value()));
}

// Clearing and refilling a list changes its index several times, and refilling_ keeps the address
// handlers from answering. The earlier flag is put back rather than cleared, so a refill within
// another does not end the guard early. If the wanted text is not in the new range, the first
// entry is selected.
void frmModbusConfig::fillList(QComboBox* list, int first, int last, const QString& select)
{
    const bool wasRefilling = refilling_;
    refilling_ = true;
    list->clear();
    for (int a = first; a <= last; ++a)
        list->addItem(QString::number(a));
    list->setCurrentIndex(std::max(0, list->findText(select)));
    refilling_ = wasRefilling;
}

void frmModbusConfig::chkTimeoutX10_Click()
{
    const bool x10 = chkTimeoutX10->isChecked();
    // The slider cuts a value to its range, so the order differs by direction: going up, the
    // maximum is raised before the larger value is set; going down, the value is scaled before the
    // maximum drops, or the scaling would start from a value already cut.
    if (x10) {
        sldTimeout->setMaximum(MaxTimeoutX10);
        sldTimeout->setValue(ScaleTimeout(sldTimeout->value(), true));
    } else {
        sldTimeout->setValue(ScaleTimeout(sldTimeout->value(), false));
        sldTimeout->setMaximum(MaxTimeout);
    }
    sldTimeout->setPageStep(sldTimeout->maximum() / 10);
    sldTimeout->setTickInterval(sldTimeout->maximum() / 10);
    // Set here as well as by valueChanged, which is not yet connected when load() calls this.
    sldTimeout->setToolTip(SliderTip(sldTimeout->value()));
}

// Compares addresses by text, because the same index means another address once a list starts
// elsewhere. With 5 to 40 shown, choosing 20 refills the lowest list with 1 to 20 and keeps 5
// selected.
void frmModbusConfig::cboMaxSensor_Click()
{
    if (!loaded_ || refilling_ || cboMaxSensor->currentText() == maxRemembered_)
        return;
    maxRemembered_ = cboMaxSensor->currentText();
    fillList(cboMinSensor, 1, maxRemembered_.toInt(), minRemembered_);
    minRemembered_ = cboMinSensor->currentText();
}

// The counterpart for the lowest address: with 40 as the highest, choosing 10 refills the highest
// list with 10 to 255 and keeps 40.
void frmModbusConfig::cboMinSensor_Click()
{
    if (!loaded_ || refilling_ || cboMinSensor->currentText() == minRemembered_)
        return;
    minRemembered_ = cboMinSensor->currentText();
    fillList(cboMaxSensor, minRemembered_.toInt(), 255, maxRemembered_);
    maxRemembered_ = cboMaxSensor->currentText();
}

void frmModbusConfig::cboFactoryOptions_Click(int index)
{
    // Text typed into the editable box and entered with Return can be added as a new item; its
    // index lies past presets_ and is ignored here.
    if (!loaded_ || index < 0 || index >= static_cast<int>(presets_.size()))
        return;
    const FactoryOption& preset = presets_[static_cast<std::size_t>(index)];
    // "Existing Settings" puts back what the dialog opened with: its values are no change.
    presetChosen_ = index > 0;
    sldRetry->setValue(preset.Retries);
    const bool x10 = preset.Timeout > MaxTimeout;
    // The range must fit before the preset's time-out is set below, otherwise the slider would
    // limit it to the old maximum.
    if (chkTimeoutX10->isChecked() != x10) {
        chkTimeoutX10->setChecked(x10);
        chkTimeoutX10_Click();
    }
    sldTimeout->setValue(preset.Timeout);
    // Choosing the lowest address 1 first makes the highest list start at 1, so an address's index
    // is the address less one: 32 is at index 31. Setting the highest then refills the lowest list
    // up to it.
    cboMinSensor->setCurrentIndex(0);
    cboMaxSensor->setCurrentIndex(std::clamp<int>(preset.MaxSensor, 1, 255) - 1);
    chkSnFWake->setChecked(preset.SnFWake);
    chkCellNet->setChecked(preset.CellNet);
    chkMappedScan->setChecked(preset.MappedScan);
}

bool frmModbusConfig::packetSizeAccepted()
{
    const QString refusal = PacketSizeRefusal(txtPacketsize->text());
    if (refusal.isEmpty())
        return true;
    platform::prompts().message(refusal, platform::Icon::None,
                                platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
    return false;
}

// Addresses are read from the text, not the index, since the highest list need not start at 1.
Values frmModbusConfig::shown() const
{
    Values v;
    v.retries = sldRetry->value();
    v.timeout = sldTimeout->value();
    v.maxAddress = cboMaxSensor->currentText().toInt();
    v.minAddress = cboMinSensor->currentText().toInt();
    v.maxCom = udMaxCOM->value();
    v.rfWake = chkSnFWake->isChecked();
    v.cellNet = chkCellNet->isChecked();
    v.mappedScan = chkMappedScan->isChecked();
    PacketSizeValid(txtPacketsize->text(), &v.maxPacket);
    return v;
}

// The values are applied before a port is tried, so they stay applied when the dialog remains open
// for want of one.
bool frmModbusConfig::cmdOK_Click()
{
    if (!checks_->CheckAll())
        return false;
    platform::Desktop& desktop = platform::desktop();
    desktop.setPointer(platform::Pointer::Hourglass);
    const Values v = shown();
    // Choosing a file preset marks its keys for storing even where its values equal those loaded,
    // which the comparison alone would leave out.
    Apply(v, ChangedKeys(v, atLoad_) | (presetChosen_ ? Stored::PresetKeys : 0u));

    bool close = true;
    services::MainWindow& main = services::mainWindow();
    if (gAccess.gbConnected) {
        // The hourglass is taken away before a message waits for the user; the call near the end
        // covers the paths without one.
        desktop.setPointer(platform::Pointer::Default);
        // Compared with the port as first shown, not as stored, so correcting an out-of-range
        // setting alone brings no restart message.
        if (v.maxCom != maxComAtLoad_)
            platform::prompts().message(QStringLiteral("Max COM port change will only take effect after restarting Quorvex."),
                                        platform::Icon::Information, platform::Buttons::OKCancel, platform::appTitle(),
                                        platform::Answer::OK);
    } else if (!main.LoadCOM(false)) {
        desktop.setPointer(platform::Pointer::Default);
        platform::prompts().message(QStringLiteral("No COM ports available in the range selected."), platform::Icon::Warning,
                                    platform::Buttons::OKCancel, platform::appTitle(), platform::Answer::OK);
        close = false;
    }
    main.ConfigureMenus(services::sensorWindow().CurrentSensor(), false);
    desktop.setPointer(platform::Pointer::Default);
    if (close)
        accept();
    return close;
}
