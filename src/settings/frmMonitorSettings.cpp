/*
 * Builds the monitor settings dialog, fills it from the instrument and writes it back. Load reads
 * a block of words into limits_, flags_, sense_ and interval_; ShowLimits turns the limit counts
 * into text in the selected channel's units at the expected temperature. Edits to limits stay in
 * the boxes until WriteSettings checks them, converts them back to counts and sends the
 * temperature, the block and, if asked for, the control line. limits_ is kept in the instrument's
 * word order, not in box order, and the channel's units decide how the two map. An event filter
 * tracks the input being edited, so that OK can check it once more before writing.
 */
#include "settings/frmMonitorSettings.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/TypedNumber.h"
#include "platform/Platform.h"
#include "platform/widgets/Named.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "shell/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QAbstractButton>

#include <cmath>
#include <optional>

namespace {
// Writes the number with the user's locale, group separators included: 12345.678 with 0 decimals
// reads "12,346" in an English locale. It feeds the stage table, whose cells are not parsed back.
QString grouped(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }
}  // namespace

// The builders share one grid and one running row, so their order is the order on screen.
// BuildButtons must come last: it connects controls that the earlier builders create.
frmMonitorSettings::frmMonitorSettings(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmMonitorSettings"), QLatin1String(Monitor::kCaption), parent)
{
    auto* columns = new QHBoxLayout;
    auto* form = new QGridLayout;
    columns->addLayout(form);
    body()->addLayout(columns);
    int row = 0;
    BuildMonitoring(*form, row);
    BuildLimits(*form, row);
    BuildControlLine(*form, row);
    columns->addWidget(BuildStageTable());
    BuildButtons();
}

// The channel, Enable Monitoring and the interval.
void frmMonitorSettings::BuildMonitoring(QGridLayout& form, int& row)
{
    cboChannel = widgets::named<QComboBox>(this, "cboChannel");
    cboChannel->setToolTip(QStringLiteral("Select New Sensor Channel"));
    form.addWidget(new QLabel(QStringLiteral("Channel:"), this), row, 0);
    form.addWidget(cboChannel, row++, 1, 1, 2);

    chkEnable = widgets::named<QCheckBox>(this, "chkEnable", QStringLiteral("Enable Monitoring"));
    form.addWidget(chkEnable, row++, 0, 1, 3);
    cboInterval = widgets::named<QComboBox>(this, "cboInterval");
    // Editable, so any interval can be typed; NoInsert keeps typed texts out of the drop-down
    // list.
    cboInterval->setEditable(true);
    cboInterval->setInsertPolicy(QComboBox::NoInsert);
    cboInterval->addItems({QStringLiteral("00:01"), QStringLiteral("00:05"), QStringLiteral("00:10")});
    cboInterval->setToolTip(QStringLiteral("Select or enter Monitoring Interval as hh:mm:ss "));
    form.addWidget(new QLabel(QStringLiteral("Monitoring Interval:"), this), row, 0);
    form.addWidget(cboInterval, row, 1);
    form.addWidget(new QLabel(QStringLiteral("hh:mm:ss"), this), row++, 2);
}

// The expected temperature, the two pairs of limits and the sense of the control line.
void frmMonitorSettings::BuildLimits(QGridLayout& form, int& row)
{
    const QStringList captions{QStringLiteral("Expected Temperature:"), QStringLiteral("High Outside:"),
                               QStringLiteral("High Inside: "), QStringLiteral("Low Inside:"), QStringLiteral("Low Outside: ")};
    // The loop includes kBoxes itself, because box 0 is the temperature and the limits are boxes 1
    // to kBoxes. Arrays that hold only limits are therefore indexed with k - 1.
    for (int k = 0; k <= Monitor::kBoxes; ++k) {
        txtLimits[k] = widgets::named<QLineEdit>(this, "txtLimits", QStringLiteral("Text1"));
        // eventFilter recognises a box of this dialog by this property, and cmdOK_Click reads it
        // to know which box to check. A box without it would not be tracked.
        txtLimits[k]->setProperty("index", k);
        txtLimits[k]->setAlignment(Qt::AlignRight);
        lblLimits[k] = widgets::named<QLabel>(this, "lblLimits", captions[k]);
        lblLimits[k]->setProperty("index", k);
        lblUnits[k] = widgets::named<QLabel>(this, "lblUnits");
        lblUnits[k]->setProperty("index", k);
        lblUnits[k]->setTextFormat(Qt::PlainText);  // the channel's units as they stand
        SelectAllOnFocus(txtLimits[k]);
        AddCheck(txtLimits[k], [this, k] { return leaveBox(k); });
        txtLimits[k]->installEventFilter(this);
    }
    txtLimits[0]->setToolTip(QStringLiteral("Enter average temperature you expect for your samples."));

    chkHighLimits = widgets::named<QCheckBox>(this, "chkHighLimits", QStringLiteral("Monitor High Limits"));
    chkLowLimits = widgets::named<QCheckBox>(this, "chkLowLimits", QStringLiteral("Monitor Low Limits"));
    // Takes the running row by reference and moves it on, so the calls below set the order on
    // screen: the temperature, box 0, ends up under the four limits.
    const auto limitRow = [&](int k) {
        form.addWidget(lblLimits[k], row, 0);
        form.addWidget(txtLimits[k], row, 1);
        form.addWidget(lblUnits[k], row++, 2);
    };
    form.addWidget(chkHighLimits, row++, 0, 1, 3);
    limitRow(1);
    limitRow(2);
    form.addWidget(chkLowLimits, row++, 0, 1, 3);
    limitRow(3);
    limitRow(4);
    limitRow(0);

    // Radio buttons with the same parent exclude each other in Qt, so ShowLimits only has to check
    // one of the two. The index equals the value written to the block: 1 for normally asserted.
    optSense[0] = new QRadioButton(QStringLiteral("Normally Not Asserted"), this);
    optSense[0]->setToolTip(QStringLiteral("Asserted (pulled to common) when values are above or below the outside limits"));
    optSense[1] = new QRadioButton(QStringLiteral("Normally Asserted"), this);
    optSense[1]->setToolTip(QStringLiteral("Asserted (pulled to common) when values are within the inside limits"));
    for (int i = 0; i < 2; ++i) {
        optSense[i]->setObjectName(QStringLiteral("optSense"));
        optSense[i]->setProperty("index", i);
        form.addWidget(optSense[i], row++, 0, 1, 3);
    }
}

// Assert and De-Assert: the control line set on Apply or OK.
void frmMonitorSettings::BuildControlLine(QGridLayout& form, int& row)
{
    auto* line = new QGroupBox(QStringLiteral("Control Line:"), this);
    auto* lineLayout = new QHBoxLayout(line);
    chkSetState[1] = new QCheckBox(QStringLiteral("Assert "), line);
    chkSetState[1]->setToolTip(QStringLiteral("Assert (pull to common) on click of Apply or Ok"));
    chkSetState[0] = new QCheckBox(QStringLiteral("De-Assert "), line);
    chkSetState[0]->setToolTip(QStringLiteral("De-Assert (allow the output to float) on click of Apply or Ok"));
    // The index is the state asked for, 1 to assert and 0 to de-assert, and the order here only
    // puts Assert on the left. These are check boxes and not radio buttons because both may be
    // clear, which leaves the control line alone.
    for (int i : {1, 0}) {
        chkSetState[i]->setObjectName(QStringLiteral("chkSetState"));
        chkSetState[i]->setProperty("index", i);
        lineLayout->addWidget(chkSetState[i]);
        connect(chkSetState[i], &QCheckBox::clicked, this, [this, i] { chkSetState_Click(i); });
    }
    form.addWidget(line, row++, 0, 1, 3);
}

// The stage table of the limits (shown only in test mode with Debug Channel Math loaded).
QTableWidget* frmMonitorSettings::BuildStageTable()
{
    grid = widgets::named<QTableWidget>(this, "grid", 6, 5);
    grid->setHorizontalHeaderLabels({QStringLiteral("High Outside"), QStringLiteral("High Inside"), QStringLiteral("Low Inside"),
                                     QStringLiteral("Low Outside"), QStringLiteral("Units")});
    grid->setVerticalHeaderLabels({QStringLiteral("Counts"), QStringLiteral("Base Units"), QStringLiteral("AdvCal"),
                                   QStringLiteral("AdvUnits"), QStringLiteral("Field"), QStringLiteral("Units")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each cell gets its item now, since QTableWidget::item returns null for a cell without one
    // and ShowLimits writes through that pointer unchecked.
    for (int r = 0; r < 6; ++r)
        for (int col = 0; col < 5; ++col) {
            auto* item = new QTableWidgetItem;
            if (col < 4)
                item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, col, item);
        }
    grid->hide();
    return grid;
}

// OK, Apply and Close, and what the controls do.
void frmMonitorSettings::BuildButtons()
{
    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdApply = addButton(QStringLiteral("cmdApply"), QStringLiteral("Apply"));
    // Apply, like Close, checks no box the focus leaves for it: an interval still being typed is
    // not taken.
    NoCheckOn(cmdApply);
    cmdCancel->setText(QStringLiteral("Close"));

    connect(cmdOK, &QPushButton::clicked, this, &frmMonitorSettings::cmdOK_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmMonitorSettings::cmdApply_Click);
    // activated comes only from a choice by the user, so filling the list and setting its index in
    // Load does not trigger a redraw before the limits have been read.
    connect(cboChannel, qOverload<int>(&QComboBox::activated), this, [this](int) { cboChannel_Click(); });
    connect(chkEnable, &QCheckBox::clicked, this, &frmMonitorSettings::chkEnable_Click);
    connect(chkHighLimits, &QCheckBox::clicked, this, &frmMonitorSettings::chkLimits_Click);
    connect(chkLowLimits, &QCheckBox::clicked, this, &frmMonitorSettings::chkLimits_Click);
    cboInterval->lineEdit()->setObjectName(QStringLiteral("cboIntervalText"));
    AddCheck(cboInterval->lineEdit(), [this] { return cboInterval_LostFocus(); });
    cboInterval->lineEdit()->installEventFilter(this);
    // A choice from the list is taken at once when the text does not have the focus. When it has,
    // the check on leaving the box takes it later.
    connect(cboInterval, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (!cboInterval->lineEdit()->hasFocus())
            cboInterval_LostFocus();
    });
}

void frmMonitorSettings::Display(CSensor& sensor)
{
    // Shown without an owner, as a window of its own.
    frmMonitorSettings dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmMonitorSettings::stageTableShown() const { return gMode.gbTestMode && services::diagnostics().DebugMathLoaded(); }

bool frmMonitorSettings::Load(CSensor& sensor)
{
    // The temperature limit is a field calibration item; the channels are listed by their headings.
    if (!Start(sensor, nullptr, Guard::TitleOnly,
               {SensorImage::Part::ChannelTable, SensorImage::Part::ChannelDescriptions, SensorImage::Part::FieldCal}))
        return false;
    Modbus::WaitModbusIdle();

    // The temperature is shown in the units of channel 0, whichever channel is being monitored.
    // The box displays slope * stored + offset, while SetBoxValue is also given the stored value
    // itself, which KeptValue hands back as long as the text is unchanged.
    const double slope = sensor.ChannelUnitsSlope(0);
    const double offset = sensor.ChannelUnitsOffset(0);
    SetBoxValue(txtLimits[0], sensor.FormatChannelValue(0, slope * sensor.FieldCal(0, 3) + offset), sensor.FieldCal(0, 3));
    lblUnits[0]->setText(sensor.ChannelUnitsText(0));

    cboChannel->clear();
    for (int i = 0; i < sensor.ChannelsUsedCount(); ++i)
        cboChannel->addItem(sensor.ChannelHeader(sensor.ChannelMap(i)));

    Monitor::Block block;
    // Without the instrument's settings the dialog would offer made-up ones for writing.
    if (Failed(QLatin1String(Monitor::kReadOperation), Monitor::ReadBlock(sensor.ModbusAddress(), block)))
        return false;

    // The block holds a position in this list, not a channel number. A position past the end of
    // the list falls back to the first entry.
    cboChannel->setCurrentIndex(block.channelPosition() < cboChannel->count() ? block.channelPosition() : 0);
    // Words 4 onwards hold the limits as 16-bit two's complement, so the cast restores the sign:
    // 65436 becomes -100. They stay in word order here; ShowLimits sorts them into boxes.
    for (int k = 0; k < Monitor::kBoxes; ++k)
        limits_[static_cast<std::size_t>(k)] = static_cast<qint16>(block.words[static_cast<std::size_t>(4 + k)] & 0xFFFF);
    sense_ = block.normallyAsserted();
    flags_ = block.flags();
    interval_ = block.interval();
    // An interval of 0 means monitoring is off, so the check box has no stored flag of its own.
    chkEnable->setChecked(interval_ != 0);
    cboInterval->setEnabled(interval_ != 0);
    cboInterval->setEditText(interval_ != 0 ? Monitor::FormatInterval(interval_) : QLatin1String(Monitor::kIntervalOff));

    grid->setVisible(stageTableShown());
    ShowLimits();
    return true;
}

// Translates the position in the list into the sensor's channel number through ChannelMap. Without
// a sensor or a selection it gives 0.
int frmMonitorSettings::channel() const
{
    const CSensor* sensor = Sensor();
    return sensor && cboChannel->currentIndex() >= 0 ? sensor->ChannelMap(cboChannel->currentIndex()) : 0;
}

// Tells which pair of limits comes first in the block for the selected channel's units. Reading
// and writing must both use it, or the high and low limits would change places.
bool frmMonitorSettings::highFirst() const
{
    const CSensor* sensor = Sensor();
    return sensor && Monitor::HighPairFirst(sensor->ChannelUnitsText(channel()));
}

// Undoes the display conversion of Load. With slope 1.8 and offset 32, a typed 77 gives (77 - 32)
// / 1.8 = 25. A slope of 0 would divide by zero, so then only the offset is taken off.
std::optional<double> frmMonitorSettings::temperature() const
{
    const CSensor* sensor = Sensor();
    if (!sensor)
        return 0;
    // The stored temperature itself while its box is as it was filled.
    if (const std::optional<double> kept = KeptValue(txtLimits[0]))
        return *kept;
    const std::optional<double> typed = TypedNumber::Parse(txtLimits[0]->text());
    if (!typed)
        return std::nullopt;
    const double slope = sensor->ChannelUnitsSlope(0);
    const double value = *typed - sensor->ChannelUnitsOffset(0);
    return slope != 0 ? value / slope : value;
}

// Redraws from the counts in limits_, so limits typed but not yet written are replaced. The same
// counts read differently on another channel, because the units, the conversion and possibly the
// order of the pairs change with it.
void frmMonitorSettings::ShowLimits()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    const int c = channel();
    for (int k = 1; k <= Monitor::kBoxes; ++k)
        lblUnits[k]->setText(sensor->ChannelUnitsText(c));
    optSense[sense_ ? 1 : 0]->setChecked(true);

    const bool first = highFirst();
    // This block only carries the limit words to BoxesFromWords; its other words are not used
    // here. The mask turns a negative count into its 16-bit word, -100 into 65436.
    Monitor::Block block;
    for (int k = 0; k < Monitor::kBoxes; ++k)
        block.words[static_cast<std::size_t>(4 + k)] = limits_[static_cast<std::size_t>(k)] & 0xFFFF;
    const std::array<qint16, Monitor::kBoxes> counts = Monitor::BoxesFromWords(block, first);
    const Monitor::Pairs pairs = Monitor::PairsFromFlags(flags_, first);
    chkHighLimits->setChecked(pairs.high);
    chkLowLimits->setChecked(pairs.low);

    // While the temperature box holds no number the limits are shown at the stored temperature.
    const double t = temperature().value_or(sensor->FieldCal(0, 3));
    for (int k = 1; k <= Monitor::kBoxes; ++k) {
        // ConvertCounts leaves its intermediate values in the sensor, where Results picks them up
        // below. The column must therefore be filled before the next limit is converted.
        const double value = sensor->ConvertCounts(counts[static_cast<std::size_t>(k - 1)], t, c);
        SetBoxValue(txtLimits[k], sensor->FormatChannelValue(c, value), counts[static_cast<std::size_t>(k - 1)]);
        grid->item(0, k - 1)->setText(grouped(sensor->Results(c, CSensor::Stage::Counts), 0));
        // The stage number doubles as the row of the table, so the two numberings have to stay in
        // step.
        for (int stage = CSensor::StageNumber(CSensor::Stage::BaseUnits);
             stage <= CSensor::StageNumber(CSensor::Stage::FieldCal); ++stage)
            grid->item(stage, k - 1)->setText(grouped(sensor->Results(c, stage), 4));
        grid->item(5, k - 1)->setText(sensor->ResultsFormatted(c, CSensor::Stage::Display));
    }
    grid->item(0, 4)->setText(QString());
    for (int stage = CSensor::StageNumber(CSensor::Stage::BaseUnits);
         stage <= CSensor::StageNumber(CSensor::Stage::Display); ++stage)
        grid->item(stage, 4)->setText(sensor->ResultsUnits(c, stage));
    // setChecked does not emit clicked, so the enabling of the boxes and the order check are run
    // by hand after the check boxes have been set.
    chkLimits_Click();
}

// Compares the numbers as typed, in display units. A box without a number goes in as an empty
// value, and the check boxes say which pairs count. The result stays in offending_, and each
// message in its box's tool tip, where WriteSettings finds the text for its refusal.
int frmMonitorSettings::CheckLimitOrder()
{
    std::array<std::optional<double>, Monitor::kBoxes> values;
    for (int k = 1; k <= Monitor::kBoxes; ++k)
        values[static_cast<std::size_t>(k - 1)] = TypedNumber::Parse(txtLimits[k]->text());
    const Monitor::Order order = Monitor::CheckOrder(values, {chkHighLimits->isChecked(), chkLowLimits->isChecked()});
    // Starts at 2, so High Outside is not marked itself. A box without a message gets the normal
    // background and an empty tool tip back, which clears the marks of an earlier check.
    for (int k = 2; k <= Monitor::kBoxes; ++k) {
        const QString& message = order.messages[static_cast<std::size_t>(k)];
        QPalette palette = txtLimits[k]->palette();
        palette.setColor(QPalette::Base, message.isEmpty() ? QApplication::palette().color(QPalette::Base) : QColor(255, 255, 0));
        txtLimits[k]->setPalette(palette);
        txtLimits[k]->setToolTip(message);
    }
    offending_ = order.offending;
    return offending_;
}

// The check run when a box is left, and again by OK; false keeps the user in the box. A new
// temperature does not redraw the limits: their texts stand as the wanted values and are converted
// at the new temperature when written.
bool frmMonitorSettings::leaveBox(int index)
{
    // A text that is no number keeps the focus in its box, without a message; one with two
    // readings says which they are.
    if (!TypedNumber::Parse(txtLimits[index]->text())) {
        if (const QString two = TypedNumber::TwoReadings(txtLimits[index]->text()); !two.isEmpty())
            platform::prompts().message(TypedNumber::RefusalText(Monitor::BoxName(index), txtLimits[index]->text()),
                                        platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                        platform::Answer::OK);
        return false;
    }
    CheckLimitOrder();
    return true;
}

// Boxes 1 and 2 follow the high check box, 3 and 4 the low one. The order check runs again because
// switching a pair on or off changes which limits have to agree.
void frmMonitorSettings::chkLimits_Click()
{
    const bool high = chkHighLimits->isChecked();
    const bool low = chkLowLimits->isChecked();
    for (int k = 1; k <= Monitor::kBoxes; ++k) {
        const bool on = k <= 2 ? high : low;
        txtLimits[k]->setEnabled(on);
        lblLimits[k]->setEnabled(on);
        lblUnits[k]->setEnabled(on);
    }
    CheckLimitOrder();
}

// Only changes the held interval; nothing reaches the instrument before OK or Apply. Switching off
// sets it to 0, and switching on again starts from kEnabledInterval, not from the interval held
// before.
void frmMonitorSettings::chkEnable_Click()
{
    if (chkEnable->isChecked()) {
        cboInterval->setEnabled(true);
        interval_ = Monitor::kEnabledInterval;
        cboInterval->setEditText(Monitor::FormatInterval(interval_));
    } else {
        cboInterval->setEnabled(false);
        interval_ = 0;
        cboInterval->setEditText(QLatin1String(Monitor::kIntervalOff));
    }
}

// Ticking one clears the other, and unticking leaves both clear. setChecked does not emit clicked,
// so this does not call itself back.
void frmMonitorSettings::chkSetState_Click(int index)
{
    if (chkSetState[index]->isChecked())
        chkSetState[1 - index]->setChecked(false);
}

bool frmMonitorSettings::cboInterval_LostFocus()
{
    // A part with two readings is refused before it is taken: the interval stays as it was.
    QString two;
    const qint64 seconds = Monitor::ParseInterval(cboInterval->currentText(), &two);
    if (!two.isEmpty()) {
        platform::prompts().message(QLatin1String(Monitor::kIntervalBox) + QStringLiteral(": ") + two,
                                    platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return false;
    }
    // Held in 64 bits, wider than the word that is written, so an interval that is too long
    // survives until WriteSettings can refuse it.
    interval_ = seconds;
    // An interval the instrument cannot hold stays as typed; writing refuses it.
    if (Monitor::IntervalWord(interval_))
        cboInterval->setEditText(Monitor::FormatInterval(interval_));
    return true;
}

void frmMonitorSettings::cboChannel_Click()
{
    if (isVisible())
        ShowLimits();
}

// Keeps editing_ on the box the user was last in, because a click on OK moves the focus to the
// button before cmdOK_Click runs. Events are passed on to the base class in every case.
bool frmMonitorSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The combo box holds the focus for its text.
        if (watched == cboInterval || watched == cboInterval->lineEdit())
            editing_ = cboInterval;
        else if (auto* box = qobject_cast<QLineEdit*>(watched); box && box->property("index").isValid())
            editing_ = box;
    } else if (event->type() == QEvent::FocusOut) {
        // Left for anything but a button, the box has had its check; OK takes a box left for a
        // button once more (Apply and Close take none).
        QWidget* next = QApplication::focusWidget();
        // The focus has already moved when FocusOut arrives, so next is the new holder. It is null
        // when no widget of the application has the focus, as after switching to another program,
        // and editing_ is then kept. Check boxes and radio buttons count as buttons here too.
        if (next && !qobject_cast<QAbstractButton*>(next))
            editing_ = nullptr;
    }
    return frmSettingsDialog::eventFilter(watched, event);
}

// Everything is checked and converted before the first write, so a refused value sends nothing.
// Each refusal shows its message, puts the focus in the box concerned and returns false, which
// keeps the dialog open.
bool frmMonitorSettings::WriteSettings()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return false;
    const auto refuse = [this](const QString& message, QWidget* box) {
        platform::prompts().message(message, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        box->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        return false;
    };

    // Apply skips the check on leaving a box, so offending_ may be older than the text; the order
    // is worked out again from what the boxes hold now.
    if (TypedNumber::Parse(txtLimits[1]->text()))
        CheckLimitOrder();
    if (offending_ >= 2)
        return refuse(txtLimits[offending_]->toolTip(), txtLimits[offending_]);

    const int c = channel();
    // Every box is read whole: a text that is no number is refused under the box's own name,
    // never taken for 0 or for its leading part.
    const std::optional<double> typedTemperature = temperature();
    if (!typedTemperature)
        return refuse(TypedNumber::RefusalText(Monitor::BoxName(0), txtLimits[0]->text()), txtLimits[0]);
    const double t = *typedTemperature;
    // A limit nobody edited, at the temperature it was shown for, keeps its count exactly: its
    // text went through the display's rounding and would come back a count or two away.
    const bool sameTemperature = KeptValue(txtLimits[0]).has_value();
    std::array<qint16, Monitor::kBoxes> counts{};
    for (int k = 1; k <= Monitor::kBoxes; ++k) {
        if (const std::optional<double> kept = KeptValue(txtLimits[k]); kept && sameTemperature) {
            // The kept value came from a 16-bit count in ShowLimits, so this cast loses nothing.
            counts[static_cast<std::size_t>(k - 1)] = static_cast<qint16>(*kept);
            continue;
        }
        // Reached when the limit was edited, or when the temperature was. In the second case the
        // limit shown stays the wanted value and gets a new count for the new temperature.
        const std::optional<double> value = TypedNumber::Parse(txtLimits[k]->text());
        if (!value)
            return refuse(TypedNumber::RefusalText(Monitor::BoxName(k), txtLimits[k]->text()), txtLimits[k]);
        // All four are converted and written, monitored or not; none may be cut to fit a word.
        const auto fits = [&](double at) {
            // Empty both when the conversion fails and when the count does not fit a signed word.
            // 32767 passes; 32768 does not, as the cast further down would turn it into -32768.
            const std::optional<qint32> count = sensor->ConvertUnitsToCounts(c, *value, at);
            return count && *count >= -32768 && *count <= 32767 ? count : std::nullopt;
        };
        const std::optional<qint32> count = fits(t);
        if (!count) {
            // A limit that fits at the temperature stored in the instrument but not at the one
            // typed is refused for the temperature's sake.
            if (!sameTemperature && fits(sensor->FieldCal(0, 3)))
                return refuse(Monitor::TemperatureRangeText(), txtLimits[0]);
            return refuse(Monitor::LimitRangeText(k), txtLimits[k]);
        }
        counts[static_cast<std::size_t>(k - 1)] = static_cast<qint16>(*count);
    }
    // Empty for an interval the instrument cannot hold, which cboInterval_LostFocus leaves in the
    // box as typed.
    const std::optional<qint32> interval = Monitor::IntervalWord(interval_);
    if (!interval)
        return refuse(Monitor::IntervalRangeText(), cboInterval);

    const bool first = highFirst();
    Monitor::Block block;
    // The layout Load reads: interval, flags, channel position and sense, then the limits from
    // word 4. The flags and the limits both take first, so a pair and its monitoring flag move
    // together.
    block.words[0] = *interval;
    block.words[1] = Monitor::FlagsFromPairs({chkHighLimits->isChecked(), chkLowLimits->isChecked()}, first);
    // currentIndex is -1 when nothing is selected, which must not go out as a position.
    block.words[2] = std::max(cboChannel->currentIndex(), 0);
    block.words[3] = optSense[1]->isChecked() ? 1 : 0;
    Monitor::WordsFromBoxes(block, counts, first);
    // Three states: true asserts, false de-asserts, and empty adds no control line step at all.
    std::optional<bool> asserted;
    if (chkSetState[1]->isChecked())
        asserted = true;
    else if (chkSetState[0]->isChecked())
        asserted = false;

    if (!LineForWriting())
        return false;
    // The expected temperature, the block and the control line, the first failure ending them:
    // its one box says what went through, whether the failed step may be held all the same, and
    // what was not sent; the dialog stays open for OK or Apply to write them all again.
    const Modbus::WritePermit& permit = Permit();
    const QString title = platform::appTitle() + QStringLiteral(" - ");
    std::vector<WriteStep> steps{
        {QLatin1String(Monitor::kTemperatureStep),
         [&] {
             // The counts in the block were worked out at t, and the next Load converts them back
             // at the stored temperature. Going first, a failed temperature write stops the block,
             // so new limits are not stored against an old temperature.
             sensor->SetFieldCal(0, 3, t);
             return sensor->QueryFieldCalWriteItem(permit, t, 0, 3);
         },
         title + QStringLiteral("Field Cal")},
        {QLatin1String(Monitor::kBlockStep),
         [&] {
             const StatusCode rc = Monitor::WriteBlock(permit, block);
             // The held words follow only a successful write, so a later change of channel redraws
             // the limits the instrument took.
             if (rc == stsOK)
                 for (int k = 0; k < Monitor::kBoxes; ++k)
                     limits_[static_cast<std::size_t>(k)] =
                         static_cast<qint16>(block.words[static_cast<std::size_t>(4 + k)] & 0xFFFF);
             return rc;
         },
         title + QLatin1String(Monitor::kWriteOperation)},
    };
    if (asserted)
        steps.push_back({QLatin1String(*asserted ? Monitor::kAssertStep : Monitor::kDeassertStep),
                         [&] { return Monitor::WriteControlLine(permit, *asserted); },
                         title + QLatin1String(Monitor::kOutputOperation)});
    // Must stay a named object that lives until WriteSteps is done; an unnamed temporary would be
    // gone at the end of its own statement, before the first write.
    const CSensor::FailuresToldByCaller quiet(*sensor);
    if (!WriteSteps(steps))
        return false;

    // Reached only when every step succeeded: the status is read afresh and the sensor window, if
    // loaded, shows it.
    sensor->QuerySensorStatus();
    if (services::SensorWindow& window = services::sensorWindow(); window.Loaded())
        window.DisplayStatus();
    return true;
}

void frmMonitorSettings::cmdOK_Click()
{
    // OK takes what is typed in the box the user was in; a limit that is no number stays there.
    if (editing_ == cboInterval) {
        if (!cboInterval_LostFocus()) {
            cboInterval->setFocus();
            cboInterval->lineEdit()->selectAll();
            return;
        }
    } else if (auto* box = qobject_cast<QLineEdit*>(editing_)) {
        const int index = box->property("index").toInt();
        if (!leaveBox(index)) {
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    // Cleared before WriteSettings and not after it, because a refusal there may put the focus in
    // a box, and the filter then records that box for the next OK.
    editing_ = nullptr;
    if (WriteSettings())
        accept();
}

// Limits and temperature are read from their boxes, so even a text still being typed counts. The
// interval comes from interval_, as last taken. The dialog stays open whatever the result.
void frmMonitorSettings::cmdApply_Click() { WriteSettings(); }
