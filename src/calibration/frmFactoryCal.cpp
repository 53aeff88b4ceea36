/*
 * Edits a working copy of an instrument's advanced calibration, one channel a page, and writes it
 * when OK is pressed. Open loads the copy (mdCal) and the channel list, SetUpChannelPage shows a
 * channel's items in the boxes, and LeavePage checks the boxes and takes them back into the copy.
 * The lists for thermistors and electrodes and the two calculators feed those boxes; the electrode
 * lists also change the copy directly. OK commits the current page, sends everything through
 * AdvancedCalibration::Write and stays open when a write fails. What the instrument holds is
 * remembered in maskHeld_ and kindsRead_ between attempts.
 */
#include "calibration/frmFactoryCal.h"

#include "calibration/CalibrationRegisters.h"
#include "calibration/frmCalMeasure.h"
#include "calibration/ui/CalOverride.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "link/UtilsLog.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/ui/StandardDialog.h"
#include "sensor/Solutions.h"
#include "shell/Services.h"
#include "sensor/SensorUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Calibration;

namespace {

int cint(double v) { return static_cast<int>(std::nearbyint(v)); }

// The electrode type list ("pH", "ISE", "Redox", "ISE_Nitrate"): the first three entries in the
// order of their codes from pH's, the nitrate electrode last.
constexpr int kNitrateEntry = 3;

// The entry of the list for an electrode kind (a channel code); the first for a code past it.
int electrodeEntry(int kind)
{
    // The nitrate electrode's code is tested apart because its place in the list does not follow
    // from its code. The others count from pH's code: pH gives 0, the next code 1. A code below
    // pH's gives a negative number and so falls back to 0.
    const int entry = ChannelTypes::Of(kind) == ChannelType::Nitrate ? kNitrateEntry
                                                                      : kind - ChannelTypes::Code(ChannelType::PH);
    return entry >= 0 && entry <= kNitrateEntry ? entry : 0;
}

// The electrode kind (a channel code) of an entry of the list.
int electrodeKind(int entry)
{
    return entry == kNitrateEntry ? ChannelTypes::Code(ChannelType::Nitrate)
                                  : entry + ChannelTypes::Code(ChannelType::PH);
}

}  // namespace

frmFactoryCal::frmFactoryCal()
    : CalDialog(QStringLiteral("frmFactoryCal"), QStringLiteral("Advanced Calibration and Settings"),
                QStringLiteral("Advanced Calibration"))
{
    refusal_ = Refusal::BeepFirst;
    BuildControls();
}

frmFactoryCal* frmFactoryCal::Instance() { return Live<frmFactoryCal>(); }
bool frmFactoryCal::Loaded() { return Instance() != nullptr; }

void frmFactoryCal::Display(CSensor& Sensor)
{
    frmFactoryCal dialog;
    dialog.Run(Sensor);
}

// Fills the dialog for one instrument, or returns false before touching anything when the model
// has no channel list. The working copy is taken first because the Pelagix part below reads and
// changes it; the first page is shown last, when everything it needs is in place.
bool frmFactoryCal::Open(CSensor& sensor)
{
    const int model = sensor.SensorCode();
    if (!AdvancedHasChannelList(model))
        return false;
    mSensor = &sensor;
    TakeWorkingCopy(sensor, sensor.AdvancedCalItemCount(), sensor.AdvancedCalData(),
                    [&sensor](int c, int i) { return sensor.AdvancedCal(c, i); });
    const int channels = sensor.ChannelCount();
    // Rows past the instrument's items are emptied once here: with 7 items (0 to 6), rows 7 to 9
    // go. The max keeps a negative count from becoming an index.
    for (int i = std::max(mlItemCount, 0); i <= 9; ++i) {
        txtCalValue[static_cast<std::size_t>(i)]->hide();
        lblCal[static_cast<std::size_t>(i)]->clear();
    }
    lblMVQ[0]->hide();
    lblMVQ[1]->hide();
    framCalc->show();

    lvChannels->clear();
    for (int c = 0; c < channels; ++c)
        if (auto entry = AdvancedChannelEntry(model, c, sensor.ChannelTypeName(c)))
            lvChannels->addItem(*entry);
    if (!Models::Is(model, Model::KP40)) {
        if (auto table = Elements::ReadSensorElementsTable())
            mtElements = *table;
    } else {
        framCalc->hide();
    }
    if (Models::Is(model, Model::MVQ)) {
        lblMVQ[0]->show();
        lblMVQ[1]->show();
    }

    if (Models::Is(model, Model::Pelagix)) {
        cboPelagixFilling->blockSignals(true);
        cboPelagixFilling->clear();
        cboPelagixFilling->addItem(QStringLiteral("Custom"));
        // A table without the group offers "Custom" alone.
        if (const QStringList* group = gcSolutions.group(QStringLiteral("PH")))
            for (int n = 1; n <= group->size(); ++n)
                cboPelagixFilling->addItem(gcSolutions.name(QStringLiteral("PH"), n));
        // Entry 0 is "Custom" and entry n the group's solution n, so item 4 of channel 1 is itself
        // the index: 2 selects the second solution. A number outside the list shows "Custom" while
        // mdCal keeps the number.
        const int fill = static_cast<int>(std::floor(mdCal.value(1, 4)));
        cboPelagixFilling->setCurrentIndex(fill >= 0 && fill < cboPelagixFilling->count() ? fill : 0);
        cboPelagixFilling->blockSignals(false);
        const int last = Firmware::PelagixShortLayout(sensor.FirmwareVersion()) ? 4 : 3;
        // The electrode's kind and element are taken from the channel information into items 5 and
        // 6. The page then starts from what the instrument has, and a kind changed later differs
        // from the one in kindsRead_, which is how the write finds it.
        for (int c = 1; c <= last; ++c) {
            if (!mdCal.has(c, 6))
                continue;
            mdCal.at(c, 5) = sensor.ChannelCode(c);
            mdCal.at(c, 6) = sensor.ChannelElementCode(c);
        }
    }

    checkBoxes_ = sensor.NewInterface() && !Models::Is(model, Model::KC40) && !Models::Is(model, Model::KP44);
    maskHeld_ = static_cast<quint32>(sensor.ChannelsUsedMask());
    kindsRead_ = {};
    for (int c = 0; c < channels; ++c) {
        kindsRead_.codes << sensor.ChannelCode(c);
        kindsRead_.elements << sensor.ChannelElementCode(c);
    }
    // Setting flags and check states emits itemChanged, which would run lvChannels_ItemCheck as if
    // the user had clicked, and on a Pelagix could raise its warning.
    lvChannels->blockSignals(true);
    for (int i = 0; i < lvChannels->count(); ++i) {
        QListWidgetItem* item = lvChannels->item(i);
        if (checkBoxes_) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(sensor.ChannelEnabled(i) ? Qt::Checked : Qt::Unchecked);
        }
    }
    lvChannels->blockSignals(false);

    ShowFirstPage(sensor);
    return true;
}

void frmFactoryCal::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    lblSensor = new QLabel(this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    Label2 = new QLabel(QStringLiteral("Advanced Calibration"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(lblSensor);
    layout->addWidget(Label2);

    auto* middle = new QHBoxLayout;
    BuildChannelList();
    connect(lvChannels, &QListWidget::itemChanged, this, &frmFactoryCal::lvChannels_ItemCheck);
    middle->addWidget(lvChannels);

    auto* grid = new QGridLayout;
    lblParameter = new QLabel(QStringLiteral("Channel Label:"), this);
    lblParameter->setObjectName(QStringLiteral("lblParameter"));
    txtParamDesc = new QLineEdit(this);
    txtParamDesc->setObjectName(QStringLiteral("txtParamDesc"));
    txtParamDesc->setReadOnly(true);
    txtParamDesc->setMaxLength(20);
    grid->addWidget(lblParameter, 0, 0);
    grid->addWidget(txtParamDesc, 0, 1);
    BuildItemBoxes(lblCal, txtCalValue, 18);
    // Item i sits in grid row i + 1, below the channel label. The four lists added after this take
    // rows 4 to 7, the cells of items 3 to 6, and so lie over those boxes: a page that shows a
    // list also raises it above its box.
    for (int i = 0; i <= 9; ++i) {
        grid->addWidget(lblCal[static_cast<std::size_t>(i)], i + 1, 0);
        grid->addWidget(txtCalValue[static_cast<std::size_t>(i)], i + 1, 1);
    }
    cboThermistor = new QComboBox(this);
    cboThermistor->setObjectName(QStringLiteral("cboThermistor"));
    // QComboBox::activated comes only from the user's choice, not from setCurrentIndex. Code that
    // selects an entry therefore calls the handler itself when it needs its effects.
    connect(cboThermistor, &QComboBox::activated, this, [this] { cboThermistor_Click(); });
    grid->addWidget(cboThermistor, 4, 1);
    cboPelagixFilling = new QComboBox(this);
    cboPelagixFilling->setObjectName(QStringLiteral("cboPelagixFilling"));
    connect(cboPelagixFilling, &QComboBox::activated, this, [this] { cboPelagixFilling_Click(); });
    grid->addWidget(cboPelagixFilling, 5, 1);
    cboPelagixType = new QComboBox(this);
    cboPelagixType->setObjectName(QStringLiteral("cboPelagixType"));
    cboPelagixType->addItems({QStringLiteral("pH"), QStringLiteral("ISE"), QStringLiteral("Redox"), QStringLiteral("ISE_Nitrate")});
    connect(cboPelagixType, &QComboBox::activated, this, [this] { cboPelagixType_Click(); });
    grid->addWidget(cboPelagixType, 6, 1);
    cboPelagixElement = new QComboBox(this);
    cboPelagixElement->setObjectName(QStringLiteral("cboPelagixElement"));
    // The position of an entry is the number stored in item 6: Other 0, Chloride 1, Bromide 2.
    // Another order would change the meaning of the numbers instruments already hold.
    cboPelagixElement->addItems({QStringLiteral("Other"), QStringLiteral("Chloride"), QStringLiteral("Bromide")});
    connect(cboPelagixElement, &QComboBox::activated, this, [this] { cboPelagixElement_Click(); });
    grid->addWidget(cboPelagixElement, 7, 1);
    for (QComboBox* c : {cboThermistor, cboPelagixFilling, cboPelagixType, cboPelagixElement})
        c->hide();
    middle->addLayout(grid);
    layout->addLayout(middle);

    for (int i = 0; i < 2; ++i) {
        lblMVQ[static_cast<std::size_t>(i)] =
            new QLabel(i == 0 ? QStringLiteral("Calibrate all A Channels from A1") : QStringLiteral("Calibrate all B Channels from B1"), this);
        lblMVQ[static_cast<std::size_t>(i)]->setObjectName(ArrayName("lblMVQ", i));
        lblMVQ[static_cast<std::size_t>(i)]->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        lblMVQ[static_cast<std::size_t>(i)]->hide();
        layout->addWidget(lblMVQ[static_cast<std::size_t>(i)]);
    }
    lblDefaultUnits = new QLabel(this);
    lblDefaultUnits->setObjectName(QStringLiteral("lblDefaultUnits"));
    lblDefaultUnits->setTextFormat(Qt::PlainText);
    lblDefaultUnits->setAlignment(Qt::AlignCenter);
    lblDefaultUnits->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(lblDefaultUnits);
    txtCondInstructions = new QPlainTextEdit(this);
    txtCondInstructions->setObjectName(QStringLiteral("txtCondInstructions"));
    txtCondInstructions->setReadOnly(true);
    txtCondInstructions->setPlainText(ConductivityInstructions());
    txtCondInstructions->setStyleSheet(QStringLiteral("color: red;"));
    txtCondInstructions->hide();
    layout->addWidget(txtCondInstructions);

    // txtCalc(0) and (1) are the actual and measured value of the first point, (2) and (3) those
    // of the second; (4) is the conductance, (5) the conductivity and (6) the cell constant.
    // CalculatorChanged and the readings rely on this numbering.
    BuildCalculatorControls(txtCalc, {1, 3, 4, 6}, cmdCalc, {0, 2}, lblCalc);
    const char* captions[] = {"&First Point", "", "Measured:", "&Second Point", "Cal Values"};
    for (int i = 0; i < 5; ++i)
        lblCalc[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(captions[i]));
    // The point headings' access keys lead to the point's actual value.
    lblCalc[0]->setBuddy(txtCalc[0]);
    lblCalc[3]->setBuddy(txtCalc[2]);
    auto* calcArea = new QGridLayout;
    BuildTwoPointCalculator()->addWidget(lblCalc[4], 0, 4);
    calcArea->addWidget(framCalc, 0, 0);
    {
        auto* g = BuildCalculatorFrame(framCalcConductivity, QStringLiteral("Calculator"),
                                       QStringLiteral("framCalcConductivity"));
        g->addWidget(new QLabel(QStringLiteral("Conductivity:"), framCalcConductivity), 0, 0);
        g->addWidget(txtCalc[5], 0, 1);
        g->addWidget(new QLabel(QStringLiteral("mS/cm"), framCalcConductivity), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Conductance:"), framCalcConductivity), 1, 0);
        g->addWidget(txtCalc[4], 1, 1);
        g->addWidget(cmdCalc[2], 1, 2);
        AddOverrideRoute({txtCalc[5], cmdCalc[2]}, txtCalc[4]);
        g->addWidget(new QLabel(QStringLiteral("Cal Value"), framCalcConductivity), 0, 3);
        g->addWidget(new QLabel(QStringLiteral("CELL 1:"), framCalcConductivity), 1, 3);
        g->addWidget(txtCalc[6], 1, 4);
        cmdApplyCond = BuildApplyButton(framCalcConductivity, QStringLiteral("cmdApplyCond"), true,
                                        [this] { cmdApplyCond_Click(); });
        g->addWidget(cmdApplyCond, 2, 4);
        AddCalculatorPoint(txtCalc[5], txtCalc[4], cmdCalc[2], nullptr, cmdApplyCond);
    }
    framCalcConductivity->hide();
    calcArea->addWidget(framCalcConductivity, 0, 0);
    layout->addLayout(calcArea);

    picBottom = BuildBottomStrip(QStringLiteral("picBottom"));
    layout->addWidget(picBottom);
}

// ---- Events -----------------------------------------------------------------------------------

bool frmFactoryCal::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The selection is put off to the next turn of the event loop: a mouse press that gives the
    // focus also sets the cursor afterwards, which would drop a selection made now.
    if (type == QEvent::FocusIn) {
        for (QLineEdit* box : txtCalc)
            if (watched == box)
                QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    // checking_ is set while LeavePage shows a refusal, so that the focus its message box takes
    // away does not start another check on the same page.
    if (type == QEvent::FocusOut && !checking_ && FocusGoesToCheckingControl()) {
        // Calculator entries: an empty text passes; other text must be a number (one with two
        // readings is refused with both).
        for (QLineEdit* box : txtCalc) {
            if (watched != box || box->text().trimmed().isEmpty() || IsNumeric(box->text()))
                continue;
            RefuseCalculatorEntry(
                box, NumberRefusal(CalculatorCaption(box), box->text(), QStringLiteral("Entry must be numeric!")));
        }
    }
    return CalDialog::eventFilter(watched, event);
}

// ---- Pages ------------------------------------------------------------------------------------

int frmFactoryCal::Code() const { return mSensor ? mSensor->ChannelCode(Channel()) : 0; }

bool frmFactoryCal::ChannelChecked(int channel) const
{
    if (!checkBoxes_)
        return true;
    QListWidgetItem* item = lvChannels->item(channel);
    return item && item->checkState() == Qt::Checked;
}

bool frmFactoryCal::ChannelWritable() const { return ChannelChecked(Channel()); }

// itemChanged also comes for a changed text, such as the entry RebuildChannelDescription renames,
// so the check state itself is looked at. The first row is ticked again with the list's signals
// blocked, or this would call the method a second time.
void frmFactoryCal::lvChannels_ItemCheck(QListWidgetItem* item)
{
    if (settingUp_ || !mSensor || !checkBoxes_)
        return;
    if (Models::Is(mSensor->SensorCode(), Model::Pelagix) && lvChannels->row(item) == 0
        && item->checkState() != Qt::Checked) {
        QSignalBlocker block(lvChannels);
        item->setCheckState(Qt::Checked);
        platform::prompts().warning(QStringLiteral("First Temperature channel MUST be enabled!"), platform::appTitle());
    }
}

// Rows count from 0 and mlCurrentItem from 1, where 0 means that no page has been shown yet and
// there is nothing to leave. cmdOK_Click calls this with the current row too, which commits the
// page and shows it again.
void frmFactoryCal::lvChannels_ItemClick(int row)
{
    if (row < 0 || !mSensor)
        return;
    if (mlCurrentItem > 0 && !LeavePage())
        return;
    SetUpChannelPage(row + 1);
    // Cleared after the page is built, because building can set it: an electrode kind without an
    // entry falls back to pH, and cboPelagixType_Click stores that as a change.
    mbValuesChanged = false;
}

// Takes the shown page into the working copy and tells whether it may be left. The checks come
// before any box is taken, so a refused page keeps its typed values in the boxes alone. Then
// follow the items that other channels determine, and last the date.
bool frmFactoryCal::LeavePage()
{
    const int ch = Channel();
    // checking_ covers the message and the setFocus, both of which move the focus and would
    // otherwise start the checks of the box being left. mbPageRefused carries the refusal to
    // cmdOK_Click, which gets no result from lvChannels_ItemClick.
    auto refuse = [this](int box, const QString& message) {
        KeepPageSelected();
        checking_ = true;
        platform::prompts().critical(message, platform::appTitle());
        txtCalValue[static_cast<std::size_t>(box)]->setFocus();
        checking_ = false;
        mbPageRefused = true;
        return false;
    };
    if (ChannelWritable() && IsNumeric(txtCalValue[7]->text())
        && RefuseElectrodeP(Code(), cint(mdCal.value(ch, 5)), Val(txtCalValue[7]->text())))
        return refuse(7, QStringLiteral("P must be > .01!"));
    mbPageRefused = false;

    // While the page was built the list was hidden, so cboThermistor_Click did not touch box 3. If
    // the box's number is not the selected entry's element code, the handler runs again here, puts
    // the code in and marks the page changed. The comparison is by number: "12.00" matches code
    // 12.
    if (cboThermistor->isVisible() && cboThermistor->currentIndex() >= 0) {
        const int record = cboThermistor->currentData().toInt();
        if (record >= 0 && record < mtElements.size()
            && Val(txtCalValue[3]->text()) != mtElements[record].ElementCode)
            cboThermistor_Click();
    }

    bool touched = false;
    for (int i = 1; i <= 9; ++i)
        touched = touched || BoxTouched(i);
    if ((mbValuesChanged || touched) && cmdOK->isVisible()) {
        // Every box whose value is taken is checked first, on a channel that is switched off
        // too: its items are written all the same. A box whose text is no number refuses the
        // page, even when nothing numeric was typed on it.
        for (int i = 1; i <= 9; ++i)
            if (!CheckBox(i, true, CheckFor::Writing)) {
                KeepPageSelected();
                mbPageRefused = true;
                return false;
            }
    }
    // A page on which boxes were only touched has been checked above but is not taken: its items
    // and its date in mdCal stay as they were.
    if (mbValuesChanged && cmdOK->isVisible()) {
        TakeItemBoxes(ch);
        // The fill solution belongs to channel 1, and every electrode page copies it into its
        // own item 4. Item 4 of channel 1 holds what the instrument holds, or the entry the user
        // chose in the list (its Click sets it), so it is copied from there: the list cannot show
        // a number past its entries (a solutions table without the group, or shorter than the
        // one that set the instrument) and then keeps "Custom" or an earlier page's selection,
        // which would replace the instrument's fill solution on an edit of another item.
        if (cboPelagixFilling->isVisible() && mdCal.has(ch, 4))
            mdCal.at(ch, 4) = mdCal.has(1, 4) ? mdCal.value(1, 4) : cboPelagixFilling->currentIndex();
        // On this layout channel 5 repeats items 1 and 2 of channel 0. The copy is made whichever
        // page was edited and, like the MVQ copy below, after TakeItemBoxes, so that it carries
        // what was just typed.
        if (Models::Is(mSensor->SensorCode(), Model::Pelagix) && Firmware::PelagixShortLayout(mSensor->FirmwareVersion())
            && mdCal.has(5, 2)) {
            mdCal.at(5, 1) = mdCal.value(0, 1);
            mdCal.at(5, 2) = mdCal.value(0, 2);
        }
        if (Models::Is(mSensor->SensorCode(), Model::MVQ))
            CopyMvqLines(mdCal, mlCurrentItem, mSensor->ChannelCount());
        DateEditedPage(ch);
    }
    return true;
}

// Builds the page in layers: ShowItemRows fills the boxes from the working copy, ApplyPage changes
// them as the channel's page wants, and the lists are then laid over the boxes they stand for. The
// lists are hidden at the start because the handlers of three of them use visibility to tell a
// user's choice from the setup.
void frmFactoryCal::SetUpChannelPage(int itemIndex)
{
    settingUp_ = true;
    for (QComboBox* c : {cboPelagixFilling, cboPelagixType, cboPelagixElement, cboThermistor})
        c->hide();
    mlCurrentItem = itemIndex;
    const int ch = Channel();
    const bool conductivity = ChannelTypes::Of(Code()) == ChannelType::Conductivity;
    const int model = mSensor->SensorCode();
    framCalc->setTitle(QStringLiteral("Calculator"));
    txtCondInstructions->setVisible(conductivity);
    txtCalValue[0]->setText(Utils::FormatDateTimeShort(mdCal.value(ch, 0)));
    txtParamDesc->setText(msChannelDesc.value(ch));
    for (int i = 0; i < 4; ++i)
        txtCalc[static_cast<std::size_t>(i)]->clear();

    // The last row to show: the last item, capped at 9 since the page has boxes 0 to 9 (7 items
    // give 6, 12 give 9). A KXR with wide rows gets 9 whatever its item count.
    const int n = (Models::Is(model, Model::KXR) && Firmware::LoggerWideRows(mSensor->FirmwareVersion()))
                      ? 9
                      : std::min(mlItemCount - 1, 9);
    AdvancedPageInput in;
    in.code = Code();
    in.model = model;
    in.channel = ch;
    in.elementCode = mSensor->ChannelElementCode(ch);
    in.channelEnabled = mSensor->ChannelEnabled(ch);
    const AdvancedPage page = AdvancedPageFor(in);
    ShowItemRows(page, n);
    framCalcConductivity->setVisible(conductivity);
    ApplyPage(page, n);
    if (page.thermistor)
        ShowThermistorChoice();
    if (page.electrode)
        ShowElectrodeChoices();
    else
        txtCalValue[5]->setFocusPolicy(Qt::StrongFocus);

    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        tag_[k] = txtCalValue[k]->palette().color(QPalette::Base);
        msUndoText[k] = txtCalValue[k]->text();
    }
    if (DebugMathShowsSensor()) {
        services::Diagnostics& math = services::diagnostics();
        for (int i = 1; i < mlItemCount; ++i) {
            math.DebugMathText(-1, i + 11, mSensor->AdvancedCalLabel(ch, i));
            math.DebugMathValue(ch, i + 11, mdCal.value(ch, i), mSensor->AdvancedCalDecPlaces(ch, i) + 1);
        }
    }
    lblCalc[1]->setText(QStringLiteral("Ref ") + msMeasureUnits + QLatin1Char(':'));
    settingUp_ = false;
}

void frmFactoryCal::ShowItemRows(const AdvancedPage& page, int n)
{
    const int ch = Channel();
    txtCalValue[0]->setVisible(true);
    lblCal[0]->setVisible(true);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (page.emptyRows) {
            lblCal[k]->clear();
            txtCalValue[k]->hide();
            continue;
        }
        QString label = mSensor->AdvancedCalLabel(ch, i);
        if (!label.isEmpty())
            label += QLatin1Char(':');
        lblCal[k]->setText(label);
        LockItemBox(i);
        txtCalValue[k]->setText(Fixed(mdCal.value(ch, i), mSensor->AdvancedCalDecPlaces(ch, i)));
        txtCalValue[k]->setVisible(!label.isEmpty());
        txtCalValue[k]->setEnabled(true);
    }
}

// What the page leaves out stays as the page before set it: an absent note or unit keeps the old
// one, and Calc::Unchanged keeps the calculator's visibility.
void frmFactoryCal::ApplyPage(const AdvancedPage& page, int n)
{
    if (page.note)
        lblDefaultUnits->setText(*page.note);
    if (page.measureUnits)
        msMeasureUnits = *page.measureUnits;
    switch (page.calculator) {
    case AdvancedPage::Calc::Hidden: framCalc->hide(); break;
    case AdvancedPage::Calc::Shown: framCalc->show(); break;
    // This asks the instrument, not the check box: a channel only ticked here is not yet enabled
    // there.
    case AdvancedPage::Calc::WhenEnabled: framCalc->setVisible(mSensor->ChannelEnabled(Channel())); break;
    case AdvancedPage::Calc::Unchanged: break;
    }
    for (int i = 1; i <= n; ++i)
        ApplyBoxOp(i, page.boxes[static_cast<std::size_t>(i)]);
    if (page.hideDate) {
        txtCalValue[0]->hide();
        lblCal[0]->hide();
    }
    if (page.hideRow3)
        txtCalValue[3]->hide();
}

void frmFactoryCal::ShowThermistorChoice()
{
    const int ch = Channel();
    cboThermistor->clear();
    for (int r = 0; r < mtElements.size(); ++r) {
        const SensorElement& e = mtElements[r];
        if (e.ParamName != QLatin1String("Temperature") || e.RangeCode != mSensor->ChannelRangeCode(ch))
            continue;
        // Because other records are skipped, each entry carries its record number in mtElements as
        // its data; the second entry may be record 7. When no code equals item 3, the first entry
        // stays selected.
        cboThermistor->addItem(e.Text, r);
        if (e.ElementCode == mdCal.value(ch, 3))
            cboThermistor->setCurrentIndex(cboThermistor->count() - 1);
    }
    if (cboThermistor->currentIndex() < 0 && cboThermistor->count() > 0)
        cboThermistor->setCurrentIndex(0);
    // The list is still hidden at this call, so the handler only locks or unlocks boxes 4 to 9 and
    // leaves the values as they are.
    cboThermistor_Click();
    cboThermistor->show();
    cboThermistor->raise();
}

void frmFactoryCal::ShowElectrodeChoices()
{
    const int ch = Channel();
    // A kind of 0 is replaced by pH in the working copy, without marking the page changed, so that
    // the comparison in cboPelagixType_Click finds no difference and stores nothing.
    if (mdCal.has(ch, 5) && cint(mdCal.value(ch, 5)) == 0)
        mdCal.at(ch, 5) = ChannelTypes::Code(ChannelType::PH);
    const int entry = electrodeEntry(cint(mdCal.value(ch, 5)));
    cboPelagixType->setCurrentIndex(entry);
    cboPelagixType_Click();
    txtCalValue[5]->setFocusPolicy(Qt::NoFocus);
    cboPelagixType->show();
    cboPelagixType->raise();
    txtCalValue[4]->hide();
    const int fill = static_cast<int>(std::floor(mdCal.value(1, 4)));
    if (fill >= 0 && fill < cboPelagixFilling->count())
        cboPelagixFilling->setCurrentIndex(fill);
    cboPelagixFilling->show();
    cboPelagixFilling->raise();
    Utils::LockControl(cboPelagixFilling, mlCurrentItem != 2);
    txtCalValue[6]->hide();
}

// ---- Choices ----------------------------------------------------------------------------------

void frmFactoryCal::cboThermistor_Click()
{
    if (cboThermistor->count() == 0)
        return;
    if (cboThermistor->currentIndex() < 0)
        cboThermistor->setCurrentIndex(0);
    const int record = cboThermistor->currentData().toInt();
    // The first entry leaves items 4 to 9 open for typing. Each other entry fills them from its
    // record and locks them: A, B and C go to 4, 5 and 6, then KOhm to 7 and the temperature
    // limits to 8 and 9.
    const bool first = cboThermistor->currentIndex() == 0;
    if (cboThermistor->isVisible() && record >= 0 && record < mtElements.size()) {
        const SensorElement& e = mtElements[record];
        const int ch = Channel();
        txtCalValue[3]->setText(QString::number(e.ElementCode));
        mbValuesChanged = true;
        if (!first) {
            const double values[] = {e.A, e.B, e.C, e.KOhm, e.MinTemp, e.MaxTemp};
            for (int i = 4; i <= 9; ++i)
                txtCalValue[static_cast<std::size_t>(i)]->setText(
                    Fixed(values[i - 4], mSensor->AdvancedCalDecPlaces(ch, i)));
        }
    }
    for (int i = 4; i <= 9; ++i)
        Utils::LockControl(txtCalValue[static_cast<std::size_t>(i)], !first);
}

void frmFactoryCal::cboPelagixType_Click()
{
    // The rows are first put back to the state pH uses, and the other kinds then change them;
    // without this, P would stay hidden after a switch away from nitrate.
    const int ch = Channel();
    lblCal[6]->clear();
    lblCal[7]->setText(QStringLiteral("P:"));
    txtCalValue[7]->show();
    const int index = cboPelagixType->currentIndex();
    const int kind = electrodeKind(index);
    const std::optional<ChannelType> type = ChannelTypes::Of(kind);
    if (type == ChannelType::ISE) {
        const int element = cint(mdCal.value(ch, 6));
        // An element without an entry selects the first.
        cboPelagixElement->setCurrentIndex(element >= 0 && element < 3 ? element : 0);
        lblCal[6]->setText(QStringLiteral("Element:"));
    } else if (type == ChannelType::Redox) {
        lblCal[7]->setText(QStringLiteral("Offset:"));
    } else if (type == ChannelType::Nitrate) {
        lblCal[7]->clear();
        txtCalValue[7]->hide();
    }
    // The kind goes straight into the working copy because RebuildChannelDescription, called next,
    // and the check of P in LeavePage read it there. During setup an unchanged kind passes by
    // without marking the page.
    if (kind != cint(mdCal.value(ch, 5)) && mdCal.has(ch, 5)) {
        txtCalValue[5]->setText(QString::number(kind));
        mdCal.at(ch, 5) = kind;
        RebuildChannelDescription();
        mbValuesChanged = true;
    }
    cboPelagixElement->setVisible(type == ChannelType::ISE);
    if (type == ChannelType::ISE)
        cboPelagixElement->raise();
}

void frmFactoryCal::cboPelagixElement_Click()
{
    if (!cboPelagixElement->isVisible())
        return;
    const int ch = Channel();
    const int index = cboPelagixElement->currentIndex();
    if (index != mdCal.value(ch, 6) && mdCal.has(ch, 6)) {
        mdCal.at(ch, 6) = index;
        txtCalValue[6]->setText(QString::number(index));
        RebuildChannelDescription();
        mbValuesChanged = true;
    }
}

void frmFactoryCal::cboPelagixFilling_Click()
{
    if (!cboPelagixFilling->isVisible())
        return;
    const int index = cboPelagixFilling->currentIndex();
    // The choice is stored in channel 1 whatever page is shown, since LeavePage copies item 4 from
    // there. Box 4 lies hidden under the list and is set too, so that the two agree when the page
    // is taken.
    if (mdCal.has(1, 4))
        mdCal.at(1, 4) = index;
    txtCalValue[4]->setText(QString::number(index));
    mbValuesChanged = true;
}

// Keeps three places in step: the box, the description OK sends (msChannelDesc) and the row in the
// channel list. ElectrodeDescription may give nothing, and then all three keep what they have. The
// kind is read from mdCal, so callers store it before calling.
void frmFactoryCal::RebuildChannelDescription()
{
    const int ch = Channel();
    const auto text = ElectrodeDescription(cint(mdCal.value(ch, 5)), cboPelagixType->currentText(),
                                           cboPelagixElement->currentText(), mlCurrentItem);
    if (!text)
        return;
    txtParamDesc->setText(*text);
    if (ch >= 0 && ch < msChannelDesc.size())
        msChannelDesc[ch] = *text;
    // The channel list names the electrode by the kind it now has.
    if (QListWidgetItem* item = lvChannels->item(ch))
        item->setText(ElectrodeEntry(ch, cint(mdCal.value(ch, 5)), cboPelagixElement->currentText()));
}

// ---- Item boxes -------------------------------------------------------------------------------

bool frmFactoryCal::BoxChecked(int index) const
{
    (void)index;
    return ChannelWritable();
}

// Tests for a number, then its size, then P, and returns the first problem; an empty result means
// none. The electrode's kind is read from box 5, not from the working copy as in LeavePage.
CalDialog::BoxProblem frmFactoryCal::ProblemOf(int index, const QString& text) const
{
    const std::optional<double> value = Number(text);
    if (!value)
        return {NumberRefusal(ItemCaption(index), text, QStringLiteral("Value must be numeric.")),
                platform::Icon::Warning};
    if (const QString why = TooLarge(index, *value); !why.isEmpty())
        return {QStringLiteral("Value is too large: ") + why + QLatin1Char('.'), platform::Icon::Warning};
    // P is held to its limit only on a channel that is switched on.
    if (index == 7 && ChannelWritable() && RefuseElectrodeP(Code(), cint(Val(txtCalValue[5]->text())), Val(text)))
        return {QStringLiteral("P must be > .01!"), platform::Icon::Critical};
    return {};
}

int frmFactoryCal::BoxDecimals(int index) const
{
    return mSensor ? mSensor->AdvancedCalDecPlaces(Channel(), index) : 0;
}

// ---- Calculators ------------------------------------------------------------------------------

void frmFactoryCal::CalculatorChanged(int index)
{
    if (index <= 3)
        RunTwoPoint();
    else
        RunCellConstant();
}

void frmFactoryCal::RunTwoPoint()
{
    if (!mSensor || mlCurrentItem <= 0)
        return;
    std::array<std::optional<double>, 4> v;
    for (int i = 0; i < 4; ++i)
        v[static_cast<std::size_t>(i)] = Number(txtCalc[static_cast<std::size_t>(i)]->text());
    auto clear = [this] {
        txtSlope->clear();
        txtOffset->clear();
        cmdApply->setEnabled(false);
    };
    if (!v[0] || !v[1] || !v[2] || !v[3]) {
        clear();
        return;
    }
    const LineFit fit = TwoPointFit(v[0], v[1], v[2], v[3], 0);
    if (fit.outcome == LineFit::MeasuredSame || fit.outcome == LineFit::ActualSame) {
        lblCalcError->setText(ErrorText(fit.outcome));
        lblCalcError->show();
        clear();
        return;
    }
    if (fit.outcome != LineFit::TwoPoints) {
        clear();
        return;
    }
    lblCalcError->hide();
    const int ch = Channel();
    // One decimal more than the item holds: with 3 decimals in the item, a slope of 1.23456 shows
    // as 1.2346, and cmdApply_Click then rounds it to 1.235.
    txtSlope->setText(Fixed(fit.m, mSensor->AdvancedCalDecPlaces(ch, 1) + 1));
    txtOffset->setText(Fixed(fit.b, mSensor->AdvancedCalDecPlaces(ch, 2) + 1));
    cmdApply->setEnabled(true);
}

void frmFactoryCal::RunCellConstant()
{
    const auto cell = CellConstant(Val(txtCalc[5]->text()), Val(txtCalc[4]->text()));
    if (cell) {
        const QString text = Fixed(*cell, 3);
        // CalculatorChanged(6) leads back to this method, so the result is set only when it
        // differs, and a second round finds nothing to do.
        if (txtCalc[6]->text() != text)
            txtCalc[6]->setText(text);
    }
    cmdApplyCond->setEnabled(cell.has_value());
}

void frmFactoryCal::cmdCalc_Click(int index)
{
    if (!mSensor)
        return;
    // miMeasureIndex and measuring_ must be set before Display, which returns only when its window
    // closes: the readings arrive in between, in mSensor_RealTimeReading, which takes none while
    // measuring_ is off and uses the index to choose the box.
    miMeasureIndex = index;
    measuring_ = true;
    const bool ok = frmCalMeasure::Display(txtParamDesc->text(), msMeasureUnits, *mSensor);
    measuring_ = false;
    if (!ok)
        return;
    if (index == 0)
        txtCalc[2]->setFocus();
    else if (index == 1)
        (cmdApply->isEnabled() ? static_cast<QWidget*>(cmdApply) : txtCalc[2])->setFocus();
    else
        (cmdApplyCond->isEnabled() ? static_cast<QWidget*>(cmdApplyCond) : txtCalc[5])->setFocus();
}

void frmFactoryCal::mSensor_RealTimeReading(StatusCode ResultCode)
{
    // Only the reading the page's Measure button asked for: a live reading of the Sensor window
    // must not overwrite what the user typed.
    if (!measuring_ || ResultCode != stsOK || !mSensor)
        return;
    const int ch = Channel();
    int pos = -1;
    // A reading holds the enabled channels only, one after another, and ChannelMap gives the
    // channel at each place: with channels 0, 2 and 3 enabled, channel 2 is at place 1.
    for (int i = 0; i < mSensor->ChannelsUsedCount(); ++i)
        if (mSensor->ChannelMap(i) == ch) {
            pos = i;
            break;
        }
    // A channel that is not enabled has no stages in the reading.
    if (pos < 0)
        return;
    using enum ChannelType;
    QString text;
    switch (ChannelTypes::Of(Code()).value_or(None)) {
    case Conductivity:
        // The conductance.
        text = Fixed(mSensor->Results(pos, CSensor::Stage::AdvancedCal), 4);
        txtCalc[4]->setText(text);
        break;
    case Thermistor: case PH: case ISE: case Redox: case MilliVolt: case CurrentLoop: case OneWireTemperature:
    case Nitrate: case Thermistor2: case MicroVolt: {
        // The base units: the measured value of the two-point calculator.
        text = Fixed(mSensor->Results(pos, CSensor::Stage::BaseUnits), 2);
        // The measured boxes are 1 and 3: index 0 gives 1, index 1 gives 3. Index 2, the
        // conductivity button, would give 5, which is not a box of this calculator and is left
        // out.
        const int box = 2 * miMeasureIndex + 1;
        if (box >= 0 && box < 4)
            txtCalc[static_cast<std::size_t>(box)]->setText(text);
        break;
    }
    // No calculator measures these.
    case None: case Pressure: case Pulse: case DissolvedOxygen: case OxygenTemperature: case Pressure2:
    case Digital: case TippingBucket:
        return;
    }
    if (frmCalMeasure::Loaded())
        frmCalMeasure::DisplayValue(0, text, QString());
}

void frmFactoryCal::cmdApply_Click()
{
    if (!mSensor)
        return;
    const int ch = Channel();
    txtCalValue[1]->setText(Fixed(Val(txtSlope->text()), mSensor->AdvancedCalDecPlaces(ch, 1)));
    txtCalValue[2]->setText(Fixed(Val(txtOffset->text()), mSensor->AdvancedCalDecPlaces(ch, 2)));
    // Setting a text moves no focus, so the handling a box gets when the user leaves it is called
    // by hand.
    txtCalValue_LostFocus(1);
    txtCalValue_LostFocus(2);
}

void frmFactoryCal::cmdApplyCond_Click()
{
    // Writes up to 4 decimals without trailing zeros: 1.4130 becomes 1.413, and 84.0000 becomes 84
    // with the decimal point gone as well. The test for a decimal point keeps the zeros of a whole
    // number such as 100.
    auto upTo4 = [](double v) {
        QString s = Fixed(v, 4);
        if (s.contains(QLocale().decimalPoint())) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLocale().decimalPoint()))
                s.chop(QLocale().decimalPoint().size());
        }
        return s;
    };
    txtCalValue[2]->setText(Fixed(Val(txtCalc[6]->text()), 3));
    txtCalValue[3]->setText(upTo4(Val(txtCalc[5]->text())));
    txtCalValue[4]->setText(upTo4(Val(txtCalc[4]->text())));
}

// ---- OK ---------------------------------------------------------------------------------------

void frmFactoryCal::cmdOK_Click()
{
    // Runs in a fixed order: commit the page, settle the mask and the user's consent to the erase,
    // write, then read back. A return before the write leaves the dialog open.
    if (!mSensor)
        return;
    // The calibration's time, once for the page committed now and the dates written.
    OkBegins();
    const auto ended = qScopeGuard([this] { OkEnds(); });
    mbPageRefused = false;
    // A click on the current row commits the page through LeavePage. As that call returns nothing,
    // the flag is cleared before it and read after it.
    const int row = lvChannels->currentRow();
    if (row >= 0)
        lvChannels_ItemClick(row);
    if (mbPageRefused) {
        mbPageRefused = false;
        return;
    }
    if (!LineForWriting())
        return;
    CSensor& s = *mSensor;
    quint32 mask = static_cast<quint32>(s.ChannelsUsedMask());
    bool maskChanged = false;
    if (checkBoxes_) {
        std::vector<bool> checked;
        for (int i = 0; i < s.ChannelCount() && i < lvChannels->count(); ++i)
            checked.push_back(lvChannels->item(i)->checkState() == Qt::Checked);
        mask = EnableMask(checked);
        // Against the mask the instrument holds: after a failed write of the mask or of the
        // erase that goes with it, that is not known, and both are sent again.
        maskChanged = !maskHeld_ || mask != *maskHeld_;
    }
    // A changed enable mask erases every session: only after the override, and only when the
    // user agrees to the count named.
    if (maskChanged && s.SessionCount() > 0) {
        if (!overrideUsed_) {
            platform::prompts().warning(QStringLiteral("The enabled channels can only be changed when there are no "
                                                       "sessions on the sensor!"),
                                        platform::appTitle());
            return;
        }
        const QString question = QStringLiteral("Changing the enabled channels erases all %1 sessions on the "
                                                "sensor. Erase them?")
                                     .arg(s.SessionCount());
        // No is the default answer, and without consent the method ends before the write. The log
        // line comes after consent and before the write, so it is there even when the write then
        // fails.
        if (!platform::prompts().askYesNo(question, platform::appTitle(), platform::Icon::Question,
                                          platform::Answer::No))
            return;
        Utils::LogErrorLine(QStringLiteral("Advanced Calibration: channel mask changed, %1 sessions erased on %2 at "
                                           "address %3")
                                .arg(s.SessionCount())
                                .arg(s.Description())
                                .arg(s.ModbusAddress()));
        Utils::CloseErrorLog();
    }

    platform::desktop().setPointer(platform::Pointer::Hourglass);
    CSensor::CalWriteSteps steps;
    AdvancedCalibration::WriteRequest request;
    request.descriptions = msChannelDesc;
    request.newMask = maskChanged ? std::optional<quint32>(mask) : std::nullopt;
    // Passed by pointer: the write updates kindsRead_ with what went through and what failed, and
    // the next OK compares with it.
    request.held = &kindsRead_;
    request.elements = mtElements;
    request.now = OkNow();
    DateBlockForWriting(mdCal, s.AdvancedCalHeld(mdCal));
    StatusCode rc = stsOK;
    bool lineLost = false;
    {
        const Modbus::LineLossHold hold;
        rc = AdvancedCalibration::Write(s, Gate().Permit(), mdCal, request, &steps);
        lineLost = hold.lost();
    }
    // Once the mask went out, the instrument holds the new one only with its sessions erased.
    const auto tried = [&steps](const QString& step) { return steps.written.contains(step) || steps.failed == step; };
    // If the block before the mask failed, the mask was not tried and maskHeld_ stays. If the mask
    // or the erase failed, it becomes empty, and the next OK sends both again even with the same
    // ticks. With both written it is the new mask.
    if (tried(AdvancedCalibration::kMaskStep)) {
        const bool erased = steps.written.contains(AdvancedCalibration::kEraseStep);
        maskHeld_ = erased ? std::optional<quint32>(mask) : std::nullopt;
    }
    // A write that failed: the dialog stays open with its working copy after saying what was
    // written and what was not. The next OK sends the advanced block again, and every electrode
    // and thermistor element that differs from the one the instrument holds (as read, and as the
    // writes that went through left it).
    if (rc != stsOK && !steps.failed.isEmpty()) {
        WritesFailed();
        ReportWriteFailure(steps, lineLost);
        return;
    }
    // Everything was written; the header's read after it, or the block's read back, failed: one
    // box says both (the boxes of the reads that follow a lost line are then left out).
    StatusCode reread = rc;
    bool rereadLost = lineLost;
    if (!lineLost) {
        const Modbus::LineLossHold hold;
        // The block is read back even when rc already holds a failed read of the header, but the
        // first failure is the one told. After a lost port no further read is tried.
        if (const StatusCode block = AdvancedCalibration::ReadBack(s); reread == stsOK)
            reread = block;
        rereadLost = hold.lost();
    }
    if (reread != stsOK)
        Calibration::TellReadBackFailed(reread, rereadLost);
    if (services::SensorWindow& window = services::sensorWindow(); window.Loaded())
        window.Clear();
    s.Refresh();
    if (DebugMathShowsSensor())
        services::diagnostics().DebugMath(mSensor);
    hooks::mainWindow().SetEnabled(true);
    platform::desktop().setPointer(platform::Pointer::Default);
    // The instrument outlives the dialog, so its signals are cut off before the dialog closes.
    disconnect(&s, nullptr, this, nullptr);
    QDialog::done(QDialog::Accepted);
}
