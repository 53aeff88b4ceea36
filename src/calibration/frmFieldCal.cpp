/*
 * Runs the field calibration dialog of one instrument, with one page per used channel. Open reads
 * the instrument into a working copy, fills the channel list and shows the first page.
 * SetUpChannelPage fills the boxes from that copy, and SavePage takes them back, reversing the
 * unit conversions, when another row is clicked or OK is pressed. The calculators and the Measure
 * buttons put their results in the boxes, never straight into the working copy, so a result counts
 * once the page is saved. cmdOK_Click then writes a dated block built from the copy. The page
 * numbering starts at 1, and 0 means that no page is shown.
 */
#include "calibration/frmFieldCal.h"

#include "calibration/CalibrationRegisters.h"
#include "calibration/ui/CalOverride.h"
#include "calibration/frmCalMeasure.h"
#include "link/Colors.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Places.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "platform/widgets/Named.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/Units.h"
#include "sensor/ui/StandardDialog.h"
#include "shell/Services.h"
#include "sensor/SensorUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Calibration;

namespace {

// A help page is a few KB of HTML; a larger file is not one.
constexpr qint64 kMaxHelpBytes = 1 << 20;

// The box shows its lines whole, as they are broken, without scrolling: as wide as its longest
// line and as high as all of them.
void FitToLines(QPlainTextEdit* box)
{
    // Wrapping goes off before anything is measured: a wrapped block is higher than its single
    // line, and the height would then depend on the width the box happens to have.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextDocument* doc = box->document();
    const QFontMetrics metrics(doc->defaultFont());
    int width = 0;
    qreal height = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // The widest line sets the width while the heights add up: lines of 300, 420 and 380
        // pixels ask for 420 across, and for three block heights down.
        width = std::max(width, metrics.horizontalAdvance(b.text()));
        height += doc->documentLayout()->blockBoundingRect(b).height();
    }
    // The document's margin on each side and the frame around the view (the box's contents
    // margins); across, the cursor after the last character; down, the pixel the view keeps
    // below the last line before it counts the line as shown.
    const qreal margin = 2 * doc->documentMargin();
    const QMargins frame = box->contentsMargins();
    box->setMinimumWidth(width + static_cast<int>(std::ceil(margin)) + box->cursorWidth() + frame.left() + frame.right());
    box->setFixedHeight(static_cast<int>(std::ceil(height + margin)) + 1 + frame.top() + frame.bottom());
}

// Serves TemperaturePosition: a channel counts as a temperature source when its code is a
// thermistor's or when it is a one-wire temperature.
bool isTemperatureType(int code)
{
    return ChannelTypes::IsThermistor(code) || ChannelTypes::Of(code) == ChannelType::OneWireTemperature;
}

}  // namespace

// ---- Life -------------------------------------------------------------------------------------

frmFieldCal::frmFieldCal()
    : CalDialog(QStringLiteral("frmFieldCal"), QStringLiteral("Field Calibration and Settings"),
                QStringLiteral("Field Calibration"))
{
    // Must run in the constructor: it also sets fullWidth_, from which Open works out the default
    // position.
    BuildControls();
}

frmFieldCal* frmFieldCal::Instance() { return Live<frmFieldCal>(); }
bool frmFieldCal::Loaded() { return Instance() != nullptr; }

QHash<QString, QString>& frmFieldCal::Measured()
{
    // Kept for as long as the program runs, across openings of the dialog.
    static QHash<QString, QString> measured;
    // Handed out by reference, so cmdCalc_Click inserts into the one lasting table. An entry is
    // the reading's text, a comma and the temperature, under the key MeasuredKey builds.
    return measured;
}

void frmFieldCal::Display(CSensor& Sensor)
{
    // The dialog is a local object, so its working copy and boxes end when Run returns. The
    // remembered first points are static and stay.
    frmFieldCal dialog;
    dialog.Run(Sensor);
}

bool frmFieldCal::Open(CSensor& sensor)
{
    mSensor = &sensor;

    // Left from the settings; top centred.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
    // Positions are kept in twips, 1440 to the inch, so that a stored one holds at another
    // resolution. At 96 dots per inch a pixel is 15 twips: a screen 1920 wide and a dialog 760
    // wide give a default Left of 1160 pixels, or 17400 twips. Left is the one stored value used;
    // the top is worked out from the screen each time.
    const double dpi = Utils::DotsPerInchX(this);
    Utils::FormPosition defaults;
    defaults.Left = Utils::PixelsToTwips(screen.width() - fullWidth_, dpi);
    const Utils::FormPosition stored = Utils::ReadFormPosition(QStringLiteral("FieldCal"), defaults);
    move(Utils::TwipsToPixels(static_cast<double>(stored.Left), dpi), screen.top() + (screen.height() - height()) / 2);

    // A failed read has been shown by the read itself; the dialog does not open.
    if (FieldCalibration::Read(sensor) != stsOK)
        return false;
    mbHasComments = sensor.HasChannelComments();

    TakeWorkingCopy(sensor, sensor.FieldCalItemCount(), sensor.FieldCalData(),
                    [&sensor](int c, int i) { return sensor.FieldCal(c, i); });
    // Both lists grow by one entry per channel number, not per list row, so that they can be
    // indexed by what Channel() returns. A channel that is not in use has its entry too.
    for (int c = 0; c < sensor.ChannelCount(); ++c) {
        msChannelComment << sensor.ChannelComment(c);
        msUserUnits << sensor.ChannelUserUnits(c);
    }
    // The texts as read are set aside before the first page is shown, because SavePage changes the
    // three lists in place. cmdOK_Click hands this copy to the write for comparison.
    textsRead_ = {msUserUnits, msChannelDesc, msChannelComment, mbHasComments};
    // Comes after the working copy is taken, since it overlays the input ranges of logger channels
    // on item 3 of that copy.
    FillChannelList();
    txtChannelComment->setVisible(mbHasComments);
    lblComment->setVisible(mbHasComments);
    // Rows from the item count on are emptied once for the whole dialog: with 7 items, rows 7 to
    // 10. With 11 items or more the loop does nothing. The labels must be empty, not just hidden,
    // because FinishPage looks for the last label with text to place the comment.
    for (int i = std::max(mlItemCount, 0); i <= 10; ++i) {
        txtCalValue[static_cast<std::size_t>(i)]->hide();
        lblCal[static_cast<std::size_t>(i)]->clear();
        lblCalUnits[static_cast<std::size_t>(i)]->clear();
    }
    ShowFirstPage(sensor);
    return true;
}

void frmFieldCal::FillChannelList()
{
    lvChannels->clear();
    const int model = mSensor->SensorCode();
    for (int pos = 0; pos < mSensor->ChannelsUsedCount(); ++pos) {
        // A row of the list is a position among the used channels, and the map turns it into the
        // channel number by which codes, items and texts are indexed. Channel() relies on the rows
        // being added in this order.
        const int c = mSensor->ChannelMap(pos);
        const int code = mSensor->ChannelCode(c);
        lvChannels->addItem(FieldChannelEntry(model, code, c, mSensor->ChannelTypeName(c)));
        // The input range of a logger input lives in the channel information.
        if (Models::IsLogger(model)
            && (ChannelTypes::Of(code) == ChannelType::MilliVolt || ChannelTypes::Of(code) == ChannelType::MicroVolt)
            && mdCal.has(c, 3))
            mdCal.at(c, 3) = mSensor->ChannelRangeCode(c);
    }
}

void frmFieldCal::cmdCancel_Click()
{
    // Saving a page has already put the typed units into the sensor object, so a cancelled dialog
    // has to take them out again before the base class closes it.
    RestorePushedUnits();
    CalDialog::cmdCancel_Click();
}

void frmFieldCal::RestorePushedUnits()
{
    if (!mSensor)
        return;
    // The table holds the text each channel had before its first change. Units changed from psi to
    // bar and later to kPa go back to psi.
    for (auto it = pushedUnits_.cbegin(); it != pushedUnits_.cend(); ++it)
        mSensor->SetChannelUnitsText(it.key(), it.value());
    pushedUnits_.clear();
}

// ---- Controls ---------------------------------------------------------------------------------

void frmFieldCal::BuildControls()
{
    using widgets::named;
    auto* outer = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    lblSensor = named<QLabel>(this, "lblSensor");
    left->addWidget(lblSensor);

    auto* middle = new QHBoxLayout;
    BuildChannelList();
    middle->addWidget(lvChannels);
    middle->addLayout(BuildItemArea());
    left->addLayout(middle);
    left->addLayout(BuildCalculatorArea());

    Picture1 = BuildBottomStrip(QStringLiteral("Picture1"));
    left->addWidget(Picture1);

    // The left side gets 3 parts of the width and the help pane 2, which is why the narrow width
    // set below is 3/5 of the full one.
    outer->addLayout(left, 3);
    rtfHelp = named<QTextBrowser>(this, "rtfHelp");
    rtfHelp->setReadOnly(true);
    // The caret moves by the keys too, so a step is marked from the keyboard as by a click: Tab
    // into the text, then Up and Down.
    rtfHelp->setTextInteractionFlags(rtfHelp->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    // The filter goes on the viewport because a scrolling text widget gets its mouse events there,
    // not on the browser itself. eventFilter compares against the viewport for the same reason.
    rtfHelp->viewport()->installEventFilter(this);
    connect(rtfHelp, &QTextBrowser::cursorPositionChanged, this, &frmFieldCal::rtfHelp_SelChange);
    outer->addWidget(rtfHelp, 2);
    setLayout(outer);
    adjustSize();
    // Taken after adjustSize, so the layout's own wish counts when it is wider than 760. At 760
    // the narrow width is 456, used while the help pane is hidden.
    fullWidth_ = std::max(width(), 760);
    narrowWidth_ = fullWidth_ * 3 / 5;
    resize(fullWidth_, height());
}

QVBoxLayout* frmFieldCal::BuildItemArea()
{
    using widgets::named;
    auto* items = new QVBoxLayout;
    auto* descRow = new QHBoxLayout;
    descRow->addWidget(new QLabel(QStringLiteral("Description:"), this));
    txtChannelDesc = named<QLineEdit>(this, "txtChannelDesc");
    txtChannelDesc->setMaxLength(20);
    // textEdited is sent for typing but not for setText, so filling the box for a new page does
    // not count as a change of the description.
    connect(txtChannelDesc, &QLineEdit::textEdited, this, [this] { descChanged_ = true; });
    txtChannelDesc->installEventFilter(this);
    descRow->addWidget(txtChannelDesc);
    items->addLayout(descRow);

    rows_ = new QGridLayout;
    BuildItemBoxes(lblCal, txtCalValue, 16);
    // The grid row equals the item index, from 0 for the date to 10. BuildRowControls counts on
    // this when it lays its lists and boxes over the cells of items 1 to 4.
    for (int i = 0; i <= 10; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lblCalUnits[k] = new QLabel(this);
        lblCalUnits[k]->setObjectName(ArrayName("lblCalUnits", i));
        lblCalUnits[k]->setTextFormat(Qt::PlainText);  // the instrument's or the user's units
        rows_->addWidget(lblCal[k], i, 0);
        rows_->addWidget(txtCalValue[k], i, 1);
        rows_->addWidget(lblCalUnits[k], i, 2);
    }
    BuildRowControls();
    items->addLayout(rows_);
    txtCondWarning = named<QPlainTextEdit>(this, "txtCondWarning");
    txtCondWarning->setReadOnly(true);
    txtCondWarning->setPlainText(QString(ConductivityWarning()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Has to follow the text: the size is fixed from the lines the box holds at this moment.
    FitToLines(txtCondWarning);
    items->addWidget(txtCondWarning);
    return items;
}

void frmFieldCal::BuildRowControls()
{
    using widgets::named;
    cboCondRefTemp = named<QComboBox>(this, "cboCondRefTemp");
    cboCondRefTemp->addItems(ReferenceTemperatures());
    // activated is sent for a choice by the user and not for setCurrentIndex. Code that moves the
    // list to another entry therefore has to fill the box of item 1 itself, as
    // ShowConductivityPanel and chkCondNonLinear_Click do.
    connect(cboCondRefTemp, &QComboBox::activated, this,
            [this](int) { txtCalValue[1]->setText(cboCondRefTemp->currentText()); });
    rows_->addWidget(cboCondRefTemp, 1, 1);
    picConductivity = named<QWidget>(this, "picConductivity");
    // The panel lies over row 2 of the grid and spans its three columns. With a background of its
    // own it covers what is beneath it.
    picConductivity->setAutoFillBackground(true);
    auto* pic = new QHBoxLayout(picConductivity);
    pic->setContentsMargins(0, 0, 0, 0);
    chkCondNonLinear = named<QCheckBox>(picConductivity, "chkCondNonLinear", QStringLiteral("Non-Linear"));
    // clicked is not sent by setChecked, so code that sets the box calls the handler afterwards to
    // bring item 2 and the coefficient row into line.
    connect(chkCondNonLinear, &QCheckBox::clicked, this, [this] { chkCondNonLinear_Click(); });
    pic->addWidget(chkCondNonLinear);
    rows_->addWidget(picConductivity, 2, 0, 1, 3);
    cboKXRRange = named<QComboBox>(this, "cboKXRRange");
    cboKXRRange->addItems(VoltRanges());
    cboKXRmVRange = named<QComboBox>(this, "cboKXRmVRange");
    cboKXRmVRange->addItems(MillivoltRanges());
    for (QComboBox* range : {cboKXRRange, cboKXRmVRange}) {
        // Both range lists feed the box of item 3, so a hidden list must not write to it. While a
        // page is being set up the list in question is still hidden, and settingUp_ lets its index
        // through.
        connect(range, &QComboBox::currentIndexChanged, this, [this, range](int index) {
            if (range->isVisibleTo(this) || settingUp_)
                txtCalValue[3]->setText(QString::number(index));
        });
        rows_->addWidget(range, 3, 1);
    }
    txtKXRUserUnits = named<QLineEdit>(this, "txtKXRUserUnits");
    txtKXRUserUnits->setMaxLength(8);
    txtKXRUserUnits->installEventFilter(this);
    // Two signals with two duties: textChanged also runs when a page fills the box, so the unit
    // labels follow in both cases, while textEdited marks a change by the user, which SavePage
    // stores.
    connect(txtKXRUserUnits, &QLineEdit::textChanged, this, [this] { txtKXRUserUnits_Change(); });
    connect(txtKXRUserUnits, &QLineEdit::textEdited, this, [this] { userUnitsChanged_ = true; });
    rows_->addWidget(txtKXRUserUnits, 4, 1);
    lblComment = named<QLabel>(this, "lblComment", QStringLiteral("Comment:"));
    txtChannelComment = named<QLineEdit>(this, "txtChannelComment");
    txtChannelComment->setMaxLength(32);
    txtChannelComment->installEventFilter(this);
    PlaceComment(1);
}

QGridLayout* frmFieldCal::BuildCalculatorArea()
{
    // The calculators share one place; the notice lies behind them.
    auto* calcArea = new QGridLayout;
    lblCalibrateNotify = widgets::named<QLabel>(this, "lblCalibrateNotify", DefaultCalibrateNotice());
    lblCalibrateNotify->setWordWrap(true);
    calcArea->addWidget(lblCalibrateNotify, 0, 0);

    // Button k belongs to the boxes 2k and 2k+1, with the measured value in the odd one: button 0
    // fills box 1, button 1 box 3, button 2 box 5 and button 3 box 7. mSensor_RealTimeReading
    // finds its box by this rule, so a new calculator has to keep to it.
    BuildCalculatorControls(txtCalc, {1, 3, 5, 7, 9, 11}, cmdCalc, {0}, lblCalc);
    lblCalc[0]->setText(QStringLiteral("First Point"));
    lblCalc[3]->setText(QStringLiteral("Second Point"));
    lblCalc[2]->setText(QStringLiteral("Measured:"));
    lblCalc[8]->setText(QStringLiteral("m:"));
    lblCalc[9]->setText(QStringLiteral("b:"));
    BuildTwoPointCalculator(lblCalc[8], lblCalc[9]);
    calcArea->addWidget(framCalc, 0, 0);
    BuildConductivityCalculator();
    calcArea->addWidget(framCalcConductivity, 0, 0);
    BuildNitrateCalculator();
    calcArea->addWidget(framCalcNitrate, 0, 0);
    return calcArea;
}

void frmFieldCal::BuildConductivityCalculator()
{
    auto* g = BuildCalculatorFrame(framCalcConductivity, QStringLiteral("Conductivity Calculator"),
                                   QStringLiteral("framCalcConductivity"));
    g->addWidget(new QLabel(QStringLiteral("CELL 2:"), framCalcConductivity), 0, 0);
    g->addWidget(txtCalc[4], 0, 1);
    spinCELL = widgets::named<QSpinBox>(framCalcConductivity, "spinCELL");
    spinCELL->setRange(0, 2000);
    // An up-down: its arrows step CELL 2, which is typed in the box beside it.
    if (auto* text = spinCELL->findChild<QLineEdit*>())
        text->setReadOnly(true);
    // The arrows count in thousandths over 0 to 2000, which is CELL 2 from 0.000 to 2.000;
    // spinCELL_Change does the division.
    connect(spinCELL, &QSpinBox::valueChanged, this, &frmFieldCal::spinCELL_Change);
    g->addWidget(spinCELL, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Conductivity:"), framCalcConductivity), 1, 0);
    g->addWidget(txtCalc[5], 1, 1);
    g->addWidget(new QLabel(QStringLiteral("µS/cm"), framCalcConductivity), 1, 2);
    g->addWidget(cmdCalc[2], 2, 1);
    AddOverrideRoute({txtCalc[4], spinCELL, cmdCalc[2]}, txtCalc[5]);
    cmdApplyCond = BuildApplyButton(framCalcConductivity, QStringLiteral("cmdApplyCond"), false,
                                    [this] { cmdApplyCond_Click(); });
    g->addWidget(cmdApplyCond, 2, 2);
    AddCalculatorPoint(txtCalc[4], txtCalc[5], cmdCalc[2], nullptr, cmdApplyCond);
}

void frmFieldCal::BuildNitrateCalculator()
{
    auto* g = BuildCalculatorFrame(framCalcNitrate, QStringLiteral("Nitrate Calculator"),
                                   QStringLiteral("framCalcNitrate"));
    // Each column is one point, with the reference above the measured value and the button below.
    // The second column, p = 1, holds boxes 8 and 9 and button 4.
    for (int p = 0; p < 3; ++p) {
        g->addWidget(txtCalc[static_cast<std::size_t>(6 + 2 * p)], 0, p);
        g->addWidget(txtCalc[static_cast<std::size_t>(7 + 2 * p)], 1, p);
        g->addWidget(cmdCalc[static_cast<std::size_t>(3 + p)], 2, p);
        AddOverrideRoute({txtCalc[static_cast<std::size_t>(6 + 2 * p)], cmdCalc[static_cast<std::size_t>(3 + p)]},
                         txtCalc[static_cast<std::size_t>(7 + 2 * p)]);
    }
    txtd0 = widgets::named<QLineEdit>(framCalcNitrate, "txtd0");
    txtd1 = widgets::named<QLineEdit>(framCalcNitrate, "txtd1");
    txtd2 = widgets::named<QLineEdit>(framCalcNitrate, "txtd2");
    int col = 0;
    for (QLineEdit* d : {txtd0, txtd1, txtd2}) {
        d->setReadOnly(true);
        Utils::SetLockedColors(d, true);
        g->addWidget(d, 3, col++);
    }
    cmdApplyNitrate = BuildApplyButton(framCalcNitrate, QStringLiteral("cmdApplyNitrate"), false,
                                       [this] { cmdApplyNitrate_Click(); });
    g->addWidget(cmdApplyNitrate, 4, 2);
    // The fourth argument is the reference box of the next point: box 8 after the first point, box
    // 10 after the second, and null after the last.
    for (std::size_t p = 0; p < 3; ++p)
        AddCalculatorPoint(txtCalc[6 + 2 * p], txtCalc[7 + 2 * p], cmdCalc[3 + p], p < 2 ? txtCalc[8 + 2 * p] : nullptr,
                           cmdApplyNitrate);
}

void frmFieldCal::PlaceComment(int row)
{
    // The comment moves with the page. Both widgets leave their old cell first and are raised
    // afterwards, since the new row has an item box and a label of its own. The tab order is
    // derived from the grid positions and so is made again after each move.
    rows_->removeWidget(txtChannelComment);
    rows_->removeWidget(lblComment);
    rows_->addWidget(lblComment, row, 0);
    rows_->addWidget(txtChannelComment, row, 1, 1, 2);
    txtChannelComment->raise();
    lblComment->raise();
    OrderItemTabs();
}

void frmFieldCal::OrderItemTabs()
{
    // The item rows are one grid whose boxes each channel type shows or hides (a list, a check box
    // or the comment standing in a row of its own): Tab follows the grid as it shows, row by row
    // from the top, left to right within a row, from the description to the notice below it.
    struct Cell {
        int row, column;
        QWidget* control;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < rows_->count(); ++i) {
        // Layout items without a widget are passed over, and so are labels, which are no stop for
        // Tab.
        QWidget* control = rows_->itemAt(i)->widget();
        if (!control || qobject_cast<QLabel*>(control))
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        rows_->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // The panel is a mere container, so its check box takes its place in the order.
        cells.push_back({row, column, control == picConductivity ? chkCondNonLinear : control});
    }
    // The sort is stable because several controls can share a cell: the box of item 3 and the two
    // range lists all stand at row 3, column 1, and keep the order in which they were added.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    QWidget* previous = txtChannelDesc;
    for (const Cell& cell : cells) {
        setTabOrder(previous, cell.control);
        previous = cell.control;
    }
    setTabOrder(previous, txtCondWarning);
}

// ---- Events -----------------------------------------------------------------------------------

bool frmFieldCal::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn
        && (watched == txtChannelDesc || watched == txtChannelComment || watched == txtKXRUserUnits)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // The selection waits for the next turn of the event loop. Made at once, it would be
        // undone by the mouse press that brought the focus, which goes on to place the caret. The
        // box is the timer's context, so nothing runs if it has been destroyed meanwhile.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    // A calculator entry with two readings ("1.413" under de_DE) is refused when left, as the
    // advanced dialog refuses its entries; meanwhile the calculator has no result from it.
    if (type == QEvent::FocusOut && !checking_ && FocusGoesToCheckingControl()) {
        for (QLineEdit* box : txtCalc) {
            if (watched != box)
                continue;
            if (!TypedNumber::TwoReadings(box->text()).isEmpty())
                RefuseCalculatorEntry(box, NumberRefusal(CalculatorCaption(box), box->text(), {}));
            break;
        }
    }
    // Ctrl and Alt must both be held when the button is released over the help text; a plain click
    // just moves the caret and marks a step.
    if (type == QEvent::MouseButtonRelease && watched == rtfHelp->viewport()) {
        const platform::Desktop& d = platform::desktop();
        if (const_cast<platform::Desktop&>(d).ctrlDown() && const_cast<platform::Desktop&>(d).altDown())
            rtfHelp->setReadOnly(false);
    }
    return CalDialog::eventFilter(watched, event);
}

// ---- Page switch ------------------------------------------------------------------------------

int frmFieldCal::Channel() const
{
    // Gives 0 when no page is shown, which is also a valid channel number, so a caller that must
    // tell the two apart checks mlCurrentItem first, as RunCalculator does. With used channels 0,
    // 1 and 4, page 3 is position 2 and gives channel 4.
    if (!mSensor || mlCurrentItem <= 0)
        return 0;
    return mSensor->ChannelMap(mlCurrentItem - 1);
}

int frmFieldCal::Code() const { return mSensor ? mSensor->ChannelCode(Channel()) : 0; }

void frmFieldCal::lvChannels_ItemClick(int row)
{
    if (row < 0 || !mSensor)
        return;
    // The page being left is saved while mlCurrentItem still names it, because SavePage finds its
    // channel through Channel(). SetUpChannelPage moves the number on afterwards. cmdOK_Click
    // comes here with the current row to save the page and show it afresh.
    if (mlCurrentItem > 0) {
        // Every box of the page is checked before the page is left.
        if (!CheckAllBoxes()) {
            KeepPageSelected();
            return;
        }
        SavePage();
    }
    SetUpChannelPage(row + 1);
}

void frmFieldCal::SavePage()
{
    const int ch = Channel();
    const int code = Code();
    // The typed units go to two places: the list that is written on OK, and the sensor object, so
    // that pages shown from now on read the new text. The text replaced is remembered the first
    // time only, since a second save would otherwise remember the user's own text as the original.
    if (userUnitsChanged_ && ch < msUserUnits.size()) {
        msUserUnits[ch] = txtKXRUserUnits->text();
        if (!pushedUnits_.contains(ch))
            pushedUnits_.insert(ch, mSensor->ChannelUnitsText(ch));
        mSensor->SetChannelUnitsText(ch, txtKXRUserUnits->text());
    }
    if (descChanged_ && ch < msChannelDesc.size())
        msChannelDesc[ch] = txtChannelDesc->text();
    if (ch < msChannelComment.size())
        msChannelComment[ch] = txtChannelComment->text();
    // Texts have been taken by now, as they do not count as values. Without a changed value the
    // page stops here, so a page that was merely looked at is neither converted nor given a new
    // date.
    if (!mbValuesChanged)
        return;

    // Both offsets are set aside before TakeItemBoxes, since that step takes the boxes, where an
    // offset may stand converted and rounded for display.
    const double storedOffset = mdCal.value(ch, 2);
    const double storedConductivityOffset = mdCal.value(ch, 7);
    TakeItemBoxes(ch);

    using enum ChannelType;
    // Read after the boxes are taken, so a newly typed slope is the one used to convert the offset
    // back.
    const double m = mdCal.value(ch, 1);
    const double shown = Val(txtCalValue[2]->text());
    std::optional<double> offset;
    bool convert = false;
    // A code outside the type table is treated as None, whose offset stays as typed.
    switch (ChannelTypes::Of(code).value_or(None)) {
    case Pressure: case Thermistor: case OxygenTemperature: case Pressure2: case OneWireTemperature: case Thermistor2:
        convert = true;
        offset = OffsetFromShown(m, shown, mSensor->ChannelUnitsOffset(ch), mSensor->ChannelUnitsSlope(ch));
        break;
    case MilliVolt: case CurrentLoop: case Digital: case MicroVolt:
        convert = true;
        // Channels in user units convert with items 5 and 6 of the page itself, which hold what
        // was just typed; the others use the slope and offset of the sensor's display units. The
        // choice has to match the one ApplyPage made when it showed the offset.
        if (IsUserUnitsName(gsUnitsName.value(code)))
            offset = OffsetFromShown(m, shown, mdCal.value(ch, 6), mdCal.value(ch, 5));
        else
            offset = OffsetFromShown(m, shown, mSensor->ChannelUnitsOffset(ch), mSensor->ChannelUnitsSlope(ch));
        break;
    case Conductivity:
        // An offset box left as the page showed it keeps the instrument's offset: its text is
        // the offset rounded to the box's decimals, not a value the user gave.
        if (!Firmware::OldConductivity(mSensor->FirmwareVersion()) && mdCal.has(ch, 7) && BoxTouched(7)) {
            const bool mgL = mSensor->ChannelUnitsText(ch).toUpper() == QLatin1String("MG/L");
            const auto b = ConductivityOffsetFromShown(Val(txtCalValue[7]->text()), mSensor->ChannelUnitsSlope(ch), mgL,
                                                       Val(txtCalValue[4]->text()));
            // A divisor of 0 keeps the offset the instrument holds.
            mdCal.at(ch, 7) = b.value_or(storedConductivityOffset);
        }
        break;
    // The offset is kept as typed.
    case None: case PH: case ISE: case Redox: case Pulse: case DissolvedOxygen: case Nitrate: case TippingBucket:
        break;
    }
    // Box 2 counts as input only if the user touched it. A stored offset of 0.12345 shown as 0.12
    // stays 0.12345 when the box is left alone, even if the slope was changed. A touched box that
    // gives no usable offset also falls back to the stored one.
    if (convert && mdCal.has(ch, 2))
        mdCal.at(ch, 2) = BoxTouched(2) ? offset.value_or(storedOffset) : storedOffset;
    DateEditedPage(ch);

    if (DebugMathShowsSensor()) {
        services::Diagnostics& math = services::diagnostics();
        for (int i = 1; i < mlItemCount; ++i)
            math.DebugMathValue(ch, math.DebugMathFieldOffset() + i, mdCal.value(ch, i),
                                mSensor->FieldCalDecPlaces(ch, i) + 2);
    }
}

void frmFieldCal::SetItemBox(int index, const QString& text) { txtCalValue[static_cast<std::size_t>(index)]->setText(text); }

QString frmFieldCal::MeasuredKey() const
{
    // The serial number is part of the key because the table outlives the dialog and may hold
    // several instruments: the second page of instrument 1234 has the key #1234-2. The number
    // after the dash is the list position, not the channel number.
    return QStringLiteral("#") + QString::number(mSensor ? mSensor->SerialNo() : 0) + QLatin1Char('-')
           + QString::number(mlCurrentItem);
}

void frmFieldCal::SetUpChannelPage(int itemIndex)
{
    // Stays on until the page is complete, so that the range lists may write item 3 although they
    // are not shown yet.
    settingUp_ = true;
    mbHelpLoaded = false;
    for (int i = 0; i < 4; ++i)
        txtCalc[static_cast<std::size_t>(i)]->clear();
    // Pages count from 1, so 0 means that the point was not measured on any page. This must come
    // before ApplyPage, which may bring the first point back together with its temperature.
    for (int p = 1; p <= 3; ++p)
        measuredOn_[static_cast<std::size_t>(p)] = 0;
    // The standard captions are put back each time because ApplyPage sets a caption only where the
    // page has one of its own; the previous page's words would stay otherwise.
    lblCalc[8]->setText(QStringLiteral("m:"));
    lblCalc[9]->setText(QStringLiteral("b:"));
    lblCalc[2]->setText(QStringLiteral("Measured:"));

    // From here on Channel() and Code() speak of the new page, so nothing of the old page may be
    // saved after this line.
    mlCurrentItem = itemIndex;
    const int ch = Channel();
    const int code = Code();
    const int model = mSensor->SensorCode();
    const int firmware = mSensor->FirmwareVersion();

    txtChannelDesc->setText(msChannelDesc.value(ch));
    descChanged_ = false;
    txtChannelComment->setText(msChannelComment.value(ch));
    msChannelUnits = mSensor->ChannelUnitsText(ch);
    msMeasureUnits = msChannelUnits;

    FieldPageInput in;
    in.code = code;
    in.model = model;
    in.firmware = firmware;
    in.newInterface = mSensor->NewInterface();
    in.thermistorAsOhms = gbThermistorAsOhms;
    in.userUnits = IsUserUnitsName(gsUnitsName.value(code));
    // Kept as a member as well: BoxDecimals asks it later how the offset is shown, long after the
    // page was set up.
    page_ = FieldPageFor(in);
    const FieldPage& page = page_;

    // The order matters. First come the general visibility and the plain stored values, then the
    // page's own captions and converted offsets, which replace some of those values, then the
    // panels laid over the rows. FinishPage comes last because it records the finished boxes and
    // judges what is visible.
    ShowCalculators(page);
    const int n = FieldRowCount(model, firmware, mlItemCount);
    ShowItemRows(n);
    ApplyPage(page, n);
    if (page.conductivityPanel)
        ShowConductivityPanel(page);
    if (page.loggerRows)
        ShowLoggerRows(page);
    FinishPage(page, n);
    settingUp_ = false;
    // Filling the boxes is not an edit, so the mark is cleared once everything stands; otherwise
    // leaving an untouched page would convert and date it.
    mbValuesChanged = false;
}

void frmFieldCal::ShowCalculators(const FieldPage& page)
{
    framCalc->show();
    cboKXRRange->hide();
    cboKXRmVRange->hide();
    txtKXRUserUnits->hide();
    picConductivity->setVisible(page.conductivityPanel);
    // The Non-Linear check box stands over row 2, its label included: the label would show
    // through under the box's own caption.
    lblCal[2]->setVisible(!page.conductivityPanel);
    cboCondRefTemp->setVisible(page.conductivityPanel);
    txtCondWarning->setVisible(page.conductivityPanel);
    framCalcConductivity->setVisible(page.conductivityShown);
    framCalcNitrate->setVisible(page.nitrateShown);
    lblCalc[1]->setText(QStringLiteral("Ref ") + msChannelUnits + QLatin1Char(':'));
}

void frmFieldCal::ShowItemRows(int n)
{
    const int ch = Channel();
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        QString label = mSensor->FieldCalLabel(ch, i);
        // The colon is added to a real label only, because an empty label is the sign by which the
        // row's box is hidden and the comment's row is found.
        if (!label.isEmpty())
            label += QLatin1Char(':');
        lblCal[k]->setText(label);
        LockItemBox(i);
        txtCalValue[k]->setText(Fixed(mdCal.value(ch, i), mSensor->FieldCalDecPlaces(ch, i)));
        txtCalValue[k]->setVisible(!label.isEmpty());
        lblCalUnits[k]->setText(mSensor->FieldCalUnitsLabel(ch, i));
        // Puts back what ShowLoggerRows takes from boxes 3 and 4, so that a page shown after a
        // logger page can reach them by Tab.
        txtCalValue[k]->setFocusPolicy(Qt::StrongFocus);
    }
    Utils::LockControl(txtChannelDesc, !mSensor->NewInterface());
    // Item 0 is the calibration date, so it is formatted as a time and stays out of the loop
    // above.
    txtCalValue[0]->setText(Utils::FormatDateTimeShort(mdCal.value(ch, 0)));
}

void frmFieldCal::ApplyPage(const FieldPage& page, int n)
{
    const int ch = Channel();
    for (int i = 1; i <= std::min(n, 10); ++i)
        ApplyBoxOp(i, page.boxes[static_cast<std::size_t>(i)]);
    if (page.refCaption)
        lblCalc[1]->setText(*page.refCaption);
    if (page.measuredCaption)
        lblCalc[2]->setText(*page.measuredCaption);
    if (page.slopeCaption)
        lblCalc[8]->setText(*page.slopeCaption);
    if (page.offsetCaption)
        lblCalc[9]->setText(*page.offsetCaption);
    // These units go to the measuring window by way of cmdCalc_Click. Pages without a choice of
    // their own keep the channel's units set in SetUpChannelPage.
    if (page.measureUnits == FieldPage::MeasureUnits::MilliVolt)
        msMeasureUnits = QStringLiteral("mV");
    else if (page.measureUnits == FieldPage::MeasureUnits::MicroSiemens)
        msMeasureUnits = QStringLiteral("µS/cm");
    if (page.notice)
        lblCalibrateNotify->setText(*page.notice);
    framCalc->setVisible(page.twoPointShown);

    // The working copy keeps the offset in the instrument's terms and the box shows it converted.
    // SavePage makes the opposite conversion, so a change to either side has to be made to both.
    if (page.offsetShown == FieldPage::OffsetShown::DisplayUnits)
        SetItemBox(2, mSensor->ConvertOffsetToUnits(mdCal.value(ch, 1), mdCal.value(ch, 2), ch));
    else if (page.offsetShown == FieldPage::OffsetShown::UserUnits)
        SetItemBox(2, Fixed(UserUnitsOffset(mdCal.value(ch, 1), mdCal.value(ch, 2), mdCal.value(ch, 5), mdCal.value(ch, 6)),
                            UserUnitsDecimals(mdCal.value(ch, 7))));
    if (page.offsetUnitsLabel)
        lblCalUnits[2]->setText(msChannelUnits);

    if (page.storedReading) {
        // The remembered first point comes back with the temperature it was read at, which Apply
        // writes as the calibration temperature; an entry without a readable temperature is not
        // taken (the box stays empty rather than pair the reading with another temperature). The
        // temperature follows the last comma: a reading shown with a decimal comma holds one too.
        const QString entry = Measured().value(MeasuredKey());
        // The entry "1,413,24.5" splits into the reading 1,413 and the temperature 24.5. An entry
        // without a comma leaves ok false and is passed over.
        const qsizetype comma = entry.lastIndexOf(QLatin1Char(','));
        bool ok = false;
        const double temperature = comma >= 0 ? entry.mid(comma + 1).toDouble(&ok) : 0.0;
        if (ok && std::isfinite(temperature)) {
            mdMeasureTemp[1] = temperature;
            measuredOn_[1] = mlCurrentItem;
            txtCalc[1]->setText(entry.left(comma));
        }
    }
}

void frmFieldCal::ShowConductivityPanel(const FieldPage& page)
{
    const int ch = Channel();
    txtCalValue[1]->hide();
    txtCalValue[2]->hide();
    // A stored temperature that is not in the list gives the index -1; the third entry is then
    // chosen further down and written to box 1, which the list's own signal would not do.
    cboCondRefTemp->setCurrentIndex(ReferenceTemperatures().indexOf(QString::number(mdCal.value(ch, 1))));
    chkCondNonLinear->setChecked(std::trunc(mdCal.value(ch, 2)) != 0);
    // Called by hand because setChecked does not send clicked. It fills item 2, shows or hides the
    // coefficient row and may ask its question if the stored temperature is not the third entry.
    chkCondNonLinear_Click();
    if (cboCondRefTemp->currentIndex() < 0) {
        cboCondRefTemp->setCurrentIndex(2);
        txtCalValue[1]->setText(cboCondRefTemp->currentText());
    }
    // The up-down takes CELL 2 in thousandths and puts it into the calculator's CELL 2 box,
    // which the compensation reads on every firmware. The box gets the stored value even when
    // the up-down's range cannot show it (the calculator then tints it).
    const int thousandths = static_cast<int>(std::clamp(std::nearbyint(mdCal.value(ch, 5) * 1000), -1e9, 1e9));
    {
        // The signal is held back because the up-down clips to its range. A stored 2.5 is 2500
        // thousandths: the up-down stops at 2000, but the direct call below passes 2500 on and the
        // box reads 2.500.
        const QSignalBlocker block(spinCELL);
        spinCELL->setValue(thousandths);
    }
    spinCELL_Change(thousandths);
    cmdApplyCond->setEnabled(false);
    txtCalc[5]->clear();
    // With mg/L the offset is scaled by item 4 before the conversion: a stored 10 and a factor of
    // 0.5 enter it as 5. SavePage passes the same item when it converts the typed offset back.
    if (page.conductivityOffset) {
        const double b = mSensor->ChannelUnitsText(ch).toUpper() == QLatin1String("MG/L")
                             ? mdCal.value(ch, 7) * mdCal.value(ch, 4)
                             : mdCal.value(ch, 7);
        SetItemBox(7, mSensor->ConvertOffsetToUnits(mdCal.value(ch, 6), b, ch));
    }
}

void frmFieldCal::ShowLoggerRows(const FieldPage& page)
{
    for (int i = 4; i <= 9; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lblCal[k]->setEnabled(page.userUnitsEnabled);
        lblCalUnits[k]->setEnabled(page.userUnitsEnabled);
        txtCalValue[k]->setEnabled(page.userUnitsEnabled);
    }
    txtKXRUserUnits->setEnabled(page.userUnitsEnabled);
    Utils::LockControl(txtKXRUserUnits, !page.userUnitsEnabled);
    // Boxes 3 and 4 leave the tab order because the range list and the user units box stand in
    // their cells.
    txtCalValue[3]->setFocusPolicy(Qt::NoFocus);
    txtCalValue[4]->setFocusPolicy(Qt::NoFocus);
    if (page.rangeList != FieldPage::RangeList::None) {
        QComboBox* list = page.rangeList == FieldPage::RangeList::Volts ? cboKXRRange : cboKXRmVRange;
        const int k = static_cast<int>(std::floor(Val(txtCalValue[3]->text())));
        // Going through -1 makes the step to 0 a real change even if the list stood at 0 already.
        // A stored index outside the list then leaves the first entry selected, and box 3 is
        // rewritten to match: with four entries, 7 becomes 0.
        list->setCurrentIndex(-1);
        list->setCurrentIndex(0);
        if (k >= 0 && k < list->count())
            list->setCurrentIndex(k);
        txtCalValue[3]->setText(QString::number(list->currentIndex()));
        list->show();
        list->raise();
    }
    txtKXRUserUnits->setText(msUserUnits.value(Channel()));
    userUnitsChanged_ = false;
    txtKXRUserUnits->show();
    txtKXRUserUnits->raise();
}

void frmFieldCal::FinishPage(const FieldPage& page, int n)
{
    const int ch = Channel();
    // The notice lies behind the calculators: it is seen only while none of them is shown.
    lblCalibrateNotify->setVisible(!framCalc->isVisibleTo(this) && !framCalcConductivity->isVisibleTo(this)
                                   && !framCalcNitrate->isVisibleTo(this));

    // Everything of the second point goes together, the slope included, because a slope needs two
    // points.
    cmdCalc[1]->setVisible(page.secondPoint);
    txtCalc[2]->setVisible(page.secondPoint);
    txtCalc[3]->setVisible(page.secondPoint);
    lblCalc[3]->setVisible(page.secondPoint);
    txtSlope->setVisible(page.secondPoint);

    // Taken once all steps that fill the boxes are done, so that colour and text are those of the
    // finished page and not of a half-built one.
    for (int i = 0; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        tag_[k] = txtCalValue[k]->palette().color(QPalette::Base);
        msUndoText[k] = txtCalValue[k]->text();
    }

    if (DebugMathShowsSensor()) {
        services::Diagnostics& math = services::diagnostics();
        for (int i = 1; i < mlItemCount; ++i) {
            const int r = math.DebugMathFieldOffset() + i;
            if (i <= 10 && !lblCal[static_cast<std::size_t>(i)]->text().trimmed().isEmpty()) {
                math.DebugMathText(-1, r, mSensor->FieldCalLabel(ch, i));
                math.DebugMathValue(ch, r, mdCal.value(ch, i), mSensor->FieldCalDecPlaces(ch, i) + 2);
            } else {
                math.DebugMathText(-1, r, QString());
            }
        }
    }

    // mbHelpLoaded was cleared at the start of the page, so a page without a help file and one
    // whose file cannot be used end the same way, with the pane hidden.
    if (!page.helpFile.isEmpty())
        LoadHelpFile(page.helpFile);
    if (!mbHelpLoaded)
        HideHelp();

    if (mbHasComments) {
        // Searches upward for the last labelled row and puts the comment under it. Labels up to
        // row 7 put it in row 8; with a label in row 10 it stays in row 10, the last of the grid.
        int last = 10;
        while (last > 0 && lblCal[static_cast<std::size_t>(last)]->text().isEmpty())
            --last;
        PlaceComment(std::min(last + 1, 10));
    }
    for (int i = 0; i <= 10; ++i)
        lblCalUnits[static_cast<std::size_t>(i)]->setToolTip(
            widgets::LiteralTip(lblCalUnits[static_cast<std::size_t>(i)]->text()));
}

// ---- Help pane --------------------------------------------------------------------------------

void frmFieldCal::HideHelp()
{
    rtfHelp->hide();
    // With the list of line starts empty, rtfHelp_SelChange returns at once, so a hidden pane
    // marks no step.
    mlHelpLineStart.clear();
    resize(narrowWidth_, height());
}

void frmFieldCal::LoadHelpFile(const QString& fileName)
{
    QByteArray bytes;
    if (!platform::ReadWholeFile(HelpFilePath(platform::places().programDir(), fileName), kMaxHelpBytes, bytes)) {
        mbHelpLoaded = false;
        return;
    }
    // Emptying and filling the text moves the caret. The flag keeps rtfHelp_SelChange from working
    // with the line starts of the previous text meanwhile.
    bInSelChange = true;
    rtfHelp->clear();
    QFont f = font();
    f.setPointSize(10);
    rtfHelp->document()->setDefaultFont(f);
    rtfHelp->setHtml(QString::fromUtf8(bytes));
    bInSelChange = false;
    // The start of each line (paragraph); the last entry is the text's length.
    std::vector<int> starts;
    // For the paragraphs "ab" and "cde" the starts are 0 and 3. The character count is 7, as each
    // paragraph end counts as one, so the closing entry is 6. That extra entry gives the last line
    // an end, and loops over the lines stop one short of the list's size.
    for (QTextBlock b = rtfHelp->document()->begin(); b.isValid(); b = b.next())
        starts.push_back(b.position());
    const int length = rtfHelp->document()->characterCount() - 1;
    // A text of more than 100 paragraphs is not used as help; the flag stays false and FinishPage
    // hides the pane.
    if (starts.size() > 100) {
        mbHelpLoaded = false;
        mlHelpLineStart.clear();
        return;
    }
    starts.push_back(length);
    mlHelpLineStart = starts;
    mlHelpStep = 0;
    resize(fullWidth_, height());
    rtfHelp->show();
    mbHelpLoaded = true;
}

void frmFieldCal::ClickHelp(int position)
{
    QTextCursor c = rtfHelp->textCursor();
    c.setPosition(position);
    // Setting the cursor sends cursorPositionChanged, so a step chosen by code is marked along the
    // same path as a click.
    rtfHelp->setTextCursor(c);
}

void frmFieldCal::rtfHelp_SelChange()
{
    // A usable list has two entries or more, one line and the closing length.
    if (bInSelChange || !rtfHelp->isVisibleTo(this) || mlHelpLineStart.size() < 2)
        return;
    const QTextCursor caret = rtfHelp->textCursor();
    // Only paragraphs that belong to a list are steps; a caret in a heading or plain paragraph
    // leaves the present mark alone.
    if (!caret.block().textList())
        return;
    bInSelChange = true;
    const int s = caret.position();
    int i = 0;
    for (int k = 0; k < static_cast<int>(mlHelpLineStart.size()) - 1; ++k)
        if (mlHelpLineStart[static_cast<std::size_t>(k)] <= s)
            i = k;
    auto underline = [this](int line, bool on) {
        // The selection runs from the line's start to one before the next start, which leaves out
        // the paragraph end. On an empty last line that would lie before the start, so the start
        // is the lower limit.
        if (line < 0 || line + 1 >= static_cast<int>(mlHelpLineStart.size()))
            return;
        QTextCursor c(rtfHelp->document());
        c.setPosition(mlHelpLineStart[static_cast<std::size_t>(line)]);
        c.setPosition(std::max(mlHelpLineStart[static_cast<std::size_t>(line)],
                               mlHelpLineStart[static_cast<std::size_t>(line + 1)] - 1),
                      QTextCursor::KeepAnchor);
        QTextCharFormat fmt;
        fmt.setFontUnderline(on);
        c.mergeCharFormat(fmt);
    };
    // The old mark goes before the new one comes. The other way round, a caret moved within the
    // same line would lose its underline.
    underline(mlHelpStep, false);
    underline(i, true);
    QTextCursor back = rtfHelp->textCursor();
    back.setPosition(s);
    rtfHelp->setTextCursor(back);
    mlHelpStep = i;
    bInSelChange = false;
}

// ---- Item boxes -------------------------------------------------------------------------------

bool frmFieldCal::BoxChecked(int index) const { return txtCalValue[static_cast<std::size_t>(index)]->isEnabled(); }

CalDialog::BoxProblem frmFieldCal::ProblemOf(int index, const QString& text) const
{
    // The checks go from general to particular, and the first that fails gives the message: a
    // readable number, then the item's size limit, then the range of CELL 2.
    const std::optional<double> value = Number(text);
    if (!value)
        return {NumberRefusal(ItemCaption(index), text, QStringLiteral("Cal value must be numeric!")),
                platform::Icon::Critical};
    if (const QString why = TooLarge(index, *value); !why.isEmpty())
        return {QStringLiteral("Cal value is too large: ") + why + QLatin1Char('!'), platform::Icon::Critical};
    // Item 5 means CELL 2 on conductivity pages only, hence the test of the type. Both ends are
    // allowed: 0 and 2 pass, 2.001 is refused.
    if (ChannelTypes::Of(Code()) == ChannelType::Conductivity && index == 5) {
        const double v = Val(text);
        if (v < 0 || v > 2)
            return {QStringLiteral("CELL2 must between 0 and 2!"), platform::Icon::Warning};
    }
    return {};
}

bool frmFieldCal::CheckAllBoxes()
{
    // Stops at the first box with a problem. Item 0, the date, is not typed in and is left out.
    for (int i = 1; i <= 10; ++i)
        if (!CheckBox(i, true, CheckFor::Writing))
            return false;
    return true;
}

// The decimals depend on how the page shows the item, not on the item alone. For user units they
// follow the present text of box 7, so a newly typed number of decimals counts before the page is
// saved.
int frmFieldCal::BoxDecimals(int index) const
{
    if (!mSensor)
        return 0;
    // The offset of a logger input in user units has one decimal more than the user's decimals.
    if (index == 2 && page_.offsetShown == FieldPage::OffsetShown::UserUnits)
        return UserUnitsDecimals(Val(txtCalValue[7]->text()));
    // An offset shown in the channel's display units has the decimals the page is set up with
    // (ConvertOffsetToUnits): one more than the display's.
    if ((index == 2 && page_.offsetShown == FieldPage::OffsetShown::DisplayUnits)
        || (index == 7 && page_.conductivityOffset))
        return mSensor->ChannelUnitsDecPlaces(Channel()) + 1;
    return mSensor->FieldCalDecPlaces(Channel(), index);
}

void frmFieldCal::txtKXRUserUnits_Change()
{
    const QString u = txtKXRUserUnits->text();
    // While the box is disabled, the labels of the offset and the reference keep the units the
    // page gave them.
    if (txtKXRUserUnits->isEnabled()) {
        lblCalUnits[2]->setText(u);
        lblCalc[1]->setText(QStringLiteral("Ref ") + u);
    }
    const QString scale = lblCalUnits[5]->text();
    // The label of item 5 keeps its part from the last slash on: psi/V becomes bar/V when the
    // units turn to bar. A label without a slash becomes the units alone.
    const int slash = scale.lastIndexOf(QLatin1Char('/'));
    lblCalUnits[5]->setText(u + (slash >= 0 ? scale.mid(slash) : QString()));
    for (int i : {6, 8, 9})
        lblCalUnits[static_cast<std::size_t>(i)]->setText(u);
    for (QLabel* l : lblCalUnits)
        l->setToolTip(widgets::LiteralTip(l->text()));
}

// ---- Calculators ------------------------------------------------------------------------------

void frmFieldCal::ClearCalculator()
{
    txtSlope->clear();
    txtOffset->clear();
    cmdApply->setEnabled(false);
}

void frmFieldCal::ShowFit(const LineFit& fit, int slopeItem, int offsetItem)
{
    const int ch = Channel();
    if (fit.outcome == LineFit::MeasuredSame || fit.outcome == LineFit::ActualSame) {
        lblCalcError->setText(ErrorText(fit.outcome));
        lblCalcError->show();
        ClearCalculator();
        return;
    }
    if (!fit.hasResult()) {
        ClearCalculator();
        return;
    }
    // A single point gives an offset and no slope. The slope box is emptied then, and
    // cmdApply_Click, finding no number in it, leaves the slope item as it is.
    if (fit.outcome == LineFit::TwoPoints) {
        lblCalcError->hide();
        txtSlope->setText(Fixed(fit.m, mSensor->FieldCalDecPlaces(ch, slopeItem) + 1));
    } else {
        txtSlope->clear();
    }
    // One decimal more than the item has, as for the slope, so that rounding to the item's
    // decimals is left to the step that applies the result.
    txtOffset->setText(Fixed(fit.b, mSensor->FieldCalDecPlaces(ch, offsetItem) + 1));
    cmdApply->setEnabled(true);
}

void frmFieldCal::CalculatorChanged(int index)
{
    (void)index;
    RunCalculator();
}

void frmFieldCal::RunCalculator()
{
    if (!mSensor || mlCurrentItem <= 0)
        return;
    const int ch = Channel();
    const int code = Code();
    auto num = [this](int i) { return Number(txtCalc[static_cast<std::size_t>(i)]->text()); };
    // The page rules are asked again with just the code and firmware filled in, since nothing but
    // the kind of calculator is wanted from the answer.
    switch (FieldPageFor({code, 0, mSensor->FirmwareVersion(), true, false, false}).calculator) {
    case FieldPage::Calculator::TwoPoint:
        // This fit gets the slope the sensor object holds, whereas the electrode fit below takes
        // it from the box, edits included.
        ShowFit(TwoPointFit(num(0), num(1), num(2), num(3), mSensor->FieldCal(ch, 1)), 1, 2);
        break;
    case FieldPage::Calculator::Electrode:
        ShowFit(ElectrodeFit(num(0), num(1), num(2), num(3), Val(txtCalValue[1]->text()),
                             ChannelTypes::Of(code) == ChannelType::ISE),
                1, 2);
        break;
    case FieldPage::Calculator::Redox:
        ShowFit(RedoxFit(num(0), num(1)), 1, 2);
        break;
    case FieldPage::Calculator::Conductivity:
        // Old conductivity firmware has no line to fit: box 5 shows the live reading compensated
        // with the CELL 2 being tried. New firmware fits slope and offset for items 6 and 7
        // instead.
        if (Firmware::OldConductivity(mSensor->FirmwareVersion())) {
            const double c = Val(txtCalc[4]->text());
            // Both 0 and 2 are accepted, as in ProblemOf. Outside that range the box is tinted and
            // nothing can be applied.
            if (c > 2 || c < 0) {
                SetBoxColour(txtCalc[4], kPink);
                cmdApplyCond->setEnabled(false);
                return;
            }
            SetBoxColour(txtCalc[4], palette().color(QPalette::Base));
            if (txtCalc[5]->text().trimmed().isEmpty()) {
                cmdApplyCond->setEnabled(false);
            } else {
                const QString value = ConductivityCompensated(1);
                // The box is set only when its text differs, so that a change of the box leading
                // back here comes to rest.
                if (value != txtCalc[5]->text())
                    txtCalc[5]->setText(value);
            }
        } else {
            const QString live = ConductivityCompensated(Val(txtCalValue[6]->text()));
            ShowFit(ConductivityFit(num(0), num(1), num(2), num(3), Number(live)), 6, 7);
        }
        break;
    case FieldPage::Calculator::Nitrate: {
        const auto c = NitrateFit({num(6), num(8), num(10)}, {num(7), num(9), num(11)});
        if (!c) {
            ClearCalculator();
            break;
        }
        txtd0->setText(Fixed(c->d0, mSensor->FieldCalDecPlaces(ch, 1) + 1));
        txtd1->setText(Fixed(c->d1, mSensor->FieldCalDecPlaces(ch, 2) + 1));
        txtd2->setText(Fixed(c->d2, mSensor->FieldCalDecPlaces(ch, 3) + 1));
        cmdApplyNitrate->setEnabled(true);
        break;
    }
    case FieldPage::Calculator::None:
        break;
    }
}

int frmFieldCal::TemperaturePosition() const
{
    // The result is a position among the used channels, as Results expects, not a channel number.
    // The first temperature channel in list order wins; if there is none the answer is 0.
    if (!mSensor)
        return 0;
    for (int pos = 0; pos < mSensor->ChannelsUsedCount(); ++pos)
        if (isTemperatureType(mSensor->ChannelCode(mSensor->ChannelMap(pos))))
            return pos;
    return 0;
}

QString frmFieldCal::ConductivityCompensated(double factor)
{
    if (!mSensor)
        return {};
    // The entries come from the boxes and not from the working copy, so a coefficient or reference
    // just typed counts before the page is saved. The conductance is taken before the field
    // calibration stage, because this calculation replaces that stage, while the temperature is
    // taken after its own.
    const int ch = Channel();
    Compensation in;
    in.conductance = mSensor->Results(Position(), CSensor::Stage::AdvancedCal);
    in.cell2 = Val(txtCalc[4]->text());
    in.firmware = mSensor->FirmwareVersion();
    in.cellConstant = mSensor->AdvancedCal(ch, 2);
    in.temperature = mSensor->Results(TemperaturePosition(), CSensor::Stage::FieldCal);
    in.reference = Val(txtCalValue[1]->text());
    in.nonLinear = chkCondNonLinear->isChecked();
    in.coefficient = Val(txtCalValue[3]->text());
    in.factor = factor;
    in.unitsSlope = mSensor->ChannelUnitsSlope(ch);
    in.unitsOffset = mSensor->ChannelUnitsOffset(ch);
    in.unitsMgL = mSensor->ChannelUnitsText(ch).toUpper() == QLatin1String("MG/L");
    in.tdsFactor = Val(txtCalValue[4]->text());
    const auto c = CompensatedConductivity(in);
    // Besides giving the text, the method switches the conductivity Apply button: without a result
    // the text is empty and the button is off.
    cmdApplyCond->setEnabled(c.has_value());
    return c ? Fixed(*c, 4) : QString();
}

void frmFieldCal::chkCondNonLinear_Click()
{
    const bool checked = chkCondNonLinear->isChecked();
    // Non-linear compensation goes with the third reference temperature. If another is chosen the
    // user is asked first. On a refusal the box is cleared and the handler runs once more, and
    // that run passes this test because the box is no longer checked.
    if (checked && cboCondRefTemp->currentIndex() != 2) {
        const platform::Answer a = platform::prompts().message(NonLinearQuestion(), platform::Icon::Question,
                                                               platform::Buttons::OKCancel, platform::appTitle(),
                                                               platform::Answer::OK);
        if (a != platform::Answer::OK) {
            chkCondNonLinear->setChecked(false);
            chkCondNonLinear_Click();
            return;
        }
        cboCondRefTemp->setCurrentIndex(2);
        txtCalValue[1]->setText(cboCondRefTemp->currentText());
    }
    // Box 2 is hidden on these pages but still carries the choice: SavePage takes it like the
    // other boxes, and ShowConductivityPanel reads any whole part other than 0 as checked.
    txtCalValue[2]->setText(checked ? QStringLiteral("1") : QStringLiteral("0"));
    const int ch = Channel();
    if (!checked) {
        txtCalValue[3]->show();
        lblCal[3]->setText(mSensor ? mSensor->FieldCalLabel(ch, 3) + QLatin1Char(':') : QString());
        lblCalUnits[3]->setText(mSensor ? mSensor->FieldCalUnitsLabel(ch, 3) : QString());
    } else {
        txtCalValue[3]->hide();
        lblCal[3]->clear();
        lblCalUnits[3]->clear();
    }
    // The list is locked while the box is checked, so that the temperature cannot be moved away
    // from the one the choice requires.
    Utils::LockControl(cboCondRefTemp, checked);
    txtCalc[5]->setText(ConductivityCompensated(1));
}

void frmFieldCal::cmdCalc_Click(int index)
{
    if (!mSensor)
        return;
    // Tells mSensor_RealTimeReading which point a reading is for while the measuring window is
    // open. Points count from 1 because 0 means that none is being measured; the number goes back
    // to 0 at the end, after a cancelled measurement too.
    miMeasurePoint = index + 1;
    const bool ok = frmCalMeasure::Display(txtChannelDesc->text(), msMeasureUnits, *mSensor);
    if (ok) {
        switch (index) {
        case 0:
            // The focus goes to what is still missing: the reference value first, then the second
            // point if the page has one, then Apply.
            if (txtCalc[0]->text().trimmed().isEmpty())
                txtCalc[0]->setFocus();
            else if (txtCalc[2]->isVisible())
                txtCalc[2]->setFocus();
            else if (cmdApply->isEnabled())
                cmdApply->setFocus();
            else
                txtCalc[0]->setFocus();
            // The temperature in full, so that the reading brought back later carries it exactly.
            Measured().insert(MeasuredKey(), txtCalc[1]->text() + QLatin1Char(',')
                                                 + QString::number(mdMeasureTemp[1], 'g', QLocale::FloatingPointShortest));
            break;
        case 1:
            (cmdApply->isEnabled() ? static_cast<QWidget*>(cmdApply) : txtCalc[2])->setFocus();
            break;
        case 2:
            (cmdApplyCond->isEnabled() ? static_cast<QWidget*>(cmdApplyCond) : txtCalc[4])->setFocus();
            break;
        default:
            if (cmdApplyNitrate->isEnabled())
                cmdApplyNitrate->setFocus();
            break;
        }
    }
    miMeasurePoint = 0;
}

void frmFieldCal::mSensor_RealTimeReading(StatusCode ResultCode)
{
    // Only a reading taken in: a failed one (or one of another instrument) leaves the boxes as
    // they were.
    if (ResultCode != stsOK)
        return;
    const int p = miMeasurePoint;
    if (p <= 0 || !mSensor)
        return;
    const int pos = Position();
    // A reading of a channel that is not among the used channels has no stages.
    if (!mSensor->HasResults(pos))
        return;
    const int ch = Channel();
    const int code = Code();
    // The same pairing as for the buttons, counted from 1: point 1 fills box 1, point 2 box 3 and
    // point 4 box 7.
    QLineEdit* box = txtCalc[static_cast<std::size_t>(2 * p - 1)];
    const double t = mSensor->Results(TemperaturePosition(), CSensor::Stage::FieldCal);
    auto display = [&](double x) {
        // A converted value of 10 with a units slope of 0.5 and an offset of 1 is shown as 6, with
        // one decimal more than the display uses.
        return Fixed(x * mSensor->ChannelUnitsSlope(ch) + mSensor->ChannelUnitsOffset(ch),
                     mSensor->ChannelUnitsDecPlaces(ch) + 1);
    };
    using enum ChannelType;
    const ChannelType type = ChannelTypes::Of(code).value_or(None);
    switch (type) {
    case Pressure:
    case Pressure2: {
        box->setText(display(mSensor->Results(pos, CSensor::Stage::Converted)));
        frmCalMeasure::DisplayValue(0, box->text(), QString());
        // The measuring window's second line shows the other pressure, found by its fixed
        // position: 1 for Pressure and 0 for Pressure2.
        const int other = type == Pressure ? 1 : 0;
        frmCalMeasure::DisplayValue(1, mSensor->ResultsFormatted(other, CSensor::Stage::Display), mSensor->ChannelUnitsText(mSensor->ChannelMap(other)));
        break;
    }
    case PH:
    case ISE:
    case Nitrate:
    case Redox:
        box->setText(Fixed(mSensor->Results(pos, type == Redox ? CSensor::Stage::Converted : CSensor::Stage::AdvancedCal), 4));
        frmCalMeasure::DisplayValue(0, box->text(), QString());
        frmCalMeasure::DisplayValue(1, Fixed(t, 2), QStringLiteral("°C"));
        // Temperature and page number are recorded together. PutMeasuredTemperature uses the
        // temperature only if the page number matches the page shown.
        mdMeasureTemp[static_cast<std::size_t>(p)] = t;
        measuredOn_[static_cast<std::size_t>(p)] = mlCurrentItem;
        break;
    case Conductivity:
        if (!Firmware::OldConductivity(mSensor->FirmwareVersion())) {
            box->setText(ConductivityCompensated(1));
            frmCalMeasure::DisplayValue(0, box->text(), mSensor->ChannelUnitsText(ch));
        } else {
            txtCalc[5]->setText(ConductivityCompensated(1));
            frmCalMeasure::DisplayValue(0, txtCalc[5]->text(), QString());
        }
        frmCalMeasure::DisplayValue(1, Fixed(t, 2), QStringLiteral("°C"));
        mdMeasureTemp[2] = t;
        measuredOn_[2] = mlCurrentItem;
        break;
    // The converted value in display units.
    case None: case Thermistor: case MilliVolt: case CurrentLoop: case Pulse: case DissolvedOxygen:
    case OxygenTemperature: case OneWireTemperature: case Digital: case Thermistor2: case MicroVolt:
    case TippingBucket:
        box->setText(display(mSensor->Results(pos, CSensor::Stage::Converted)));
        frmCalMeasure::DisplayValue(0, box->text(), QString());
        break;
    }
}

void frmFieldCal::cmdApply_Click()
{
    if (!mSensor)
        return;
    const int ch = Channel();
    // A result goes into its box with the decimals of the advanced item it corresponds to (k),
    // but never with fewer than the page shows the box with: an item is not written coarser than
    // it is shown (the pH slope's advanced item has none, the page shows M with 3).
    auto A = [this, ch](int k, int box) { return std::max<int>(mSensor->AdvancedCalDecPlaces(ch, k), BoxDecimals(box)); };
    // A reference value goes in as the box shows it once left (the page's decimals).
    auto shown = [this](int box, const QString& text) { return BoxText(box, text).value_or(text); };
    // An empty result box gives no value, and the items that depend on it are left alone below.
    // The results go into the page's boxes; the working copy gets them when the page is saved.
    const auto slope = Number(txtSlope->text());
    const auto offset = Number(txtOffset->text());
    using enum ChannelType;
    const std::optional<ChannelType> type = ChannelTypes::Of(Code());
    if (!type)
        return;  // a code outside the table: nothing to apply
    switch (*type) {
    case PH:
    case ISE: {
        // The first point gives the offset, the reference in item 3 and the temperature in item 5.
        // The second reference and temperature, items 4 and 6, are filled only along with a slope,
        // so one-point results do not touch them.
        if (offset)
            SetItemBox(2, Fixed(*offset, A(7, 2)));
        SetItemBox(3, shown(3, txtCalc[0]->text()));
        const bool calTemp = PutMeasuredTemperature(5, 1);
        if (slope) {
            SetItemBox(1, Fixed(*slope, A(6, 1)));
            SetItemBox(4, shown(4, txtCalc[2]->text()));
            PutMeasuredTemperature(6, 2);
        }
        // The message waits until all boxes are filled, so the user sees the applied result behind
        // it.
        if (!calTemp)
            NoTemperatureMeasured(5);
        break;
    }
    case Redox:
        if (offset)
            SetItemBox(2, Fixed(*offset, A(1, 2)));
        // The item is not shown on the page and takes no part in the Redox value.
        PutMeasuredTemperature(5, 1);
        break;
    case Conductivity:
        if (slope)
            SetItemBox(6, Fixed(*slope, A(1, 6)));
        if (offset)
            SetItemBox(7, Fixed(*offset, A(2, 7)));
        break;
    case None:
    case Pulse:
    case Nitrate:
    case TippingBucket:
        break;
    case Pressure: case Thermistor: case MilliVolt: case CurrentLoop: case DissolvedOxygen: case OxygenTemperature:
    case Pressure2: case OneWireTemperature: case Digital: case Thermistor2: case MicroVolt:
        if (slope)
            SetItemBox(1, Fixed(*slope, A(1, 1)));
        if (offset)
            SetItemBox(2, Fixed(*offset, A(2, 2)));
        break;
    }
}

void frmFieldCal::spinCELL_Change(int value)
{
    // Compared as numbers, so a typed 0.5 is not rewritten as 0.500 under the user's hands. A
    // count of 1413 gives 1.413.
    if (value / 1000.0 != Val(txtCalc[4]->text()))
        txtCalc[4]->setText(Fixed(value / 1000.0, 3));
}

void frmFieldCal::cmdApplyCond_Click() { SetItemBox(5, txtCalc[4]->text()); }

void frmFieldCal::cmdApplyNitrate_Click()
{
    if (!mSensor)
        return;
    // The curve and its references go in as their boxes show them once left (the page's
    // decimals: 6 for the curve, 4 for the references).
    const QLineEdit* from[] = {txtd0, txtd1, txtd2, txtCalc[6], txtCalc[8], txtCalc[10]};
    // Items 1 to 3 take the curve and items 4 to 6 the references: item 4 comes from box 6, item 5
    // from box 8 and item 6 from box 10.
    for (int i = 1; i <= 6; ++i) {
        const QString text = from[i - 1]->text();
        SetItemBox(i, BoxText(i, text).value_or(text));
    }
    // Point 4 is the first nitrate point: its button has index 3, and points count from 1.
    if (!PutMeasuredTemperature(7, 4))
        NoTemperatureMeasured(7);
}

bool frmFieldCal::PutMeasuredTemperature(int box, int point)
{
    // A point whose measured value was typed has no temperature, nor has one measured on
    // another page: the box keeps what it holds, never 0 degrees from no reading nor another
    // electrode's temperature.
    if (measuredOn_[static_cast<std::size_t>(point)] != mlCurrentItem)
        return false;
    SetItemBox(box, Fixed(mdMeasureTemp[static_cast<std::size_t>(point)], 2));
    return true;
}

void frmFieldCal::NoTemperatureMeasured(int box)
{
    // A temperature the user typed into the box answers the question already, so no warning is
    // given.
    if (BoxTouched(box))
        return;
    platform::prompts().warning(
        QStringLiteral("No temperature was measured for the first point: its value was typed, not read with Measure. "
                       "Cal Temp is left as it was; take the reading with Measure, or type the temperature of the "
                       "calibration into Cal Temp."),
        platform::appTitle());
}

// ---- OK ---------------------------------------------------------------------------------------

void frmFieldCal::cmdOK_Click()
{
    if (!mSensor)
        return;
    // The calibration's time, once for the page saved now and the dates written.
    OkBegins();
    // The guard ends the OK on every way out of the method, the refusals and failed writes below
    // included.
    const auto ended = qScopeGuard([this] { OkEnds(); });
    // The page shown is checked, saved and set up again.
    const int row = lvChannels->currentRow();
    // Checked here as well as in lvChannels_ItemClick, because that method returns nothing: a page
    // it refused would stay unsaved while the write went ahead.
    if (mlCurrentItem > 0 && !CheckAllBoxes())
        return;
    if (row >= 0)
        lvChannels_ItemClick(row);
    if (!LineForWriting())
        return;
    CSensor& s = *mSensor;
    // The logger's digital copies follow the items the user changed; an item copied from one
    // left as read keeps the instrument's value, so a page only visited writes nothing. They are
    // made in the block sent, each OK anew: the working copy holds only what the user gave.
    CSensor::CalArray block = mdCal;
    if (Models::Is(s.SensorCode(), Model::KXR) && Firmware::LoggerWideRows(s.FirmwareVersion()))
        CopyLoggerDigitalItems(block, [&s](int c) { return static_cast<int>(s.ChannelCode(c)); }, &calRead_);
    // Dated after the digital items are copied in, so the comparison with what the instrument
    // holds is made on the block as it will be sent.
    DateBlockForWriting(block, s.FieldCalHeld(block));

    // A failed write stays open with the copies, after saying in one box what was written and
    // what was not (a line lost under the writes included). What the instrument holds of what
    // failed is unknown: the next OK sends the block again, and every text that differs from the
    // instrument's as the dialog read them and its writes left them.
    CSensor::CalWriteSteps steps;
    StatusCode rc = stsOK;
    bool lineLost = false;
    {
        // The hold covers just the writes. Whether the line was lost is asked before the hold ends
        // with its block, and the report is made after that, in one box.
        const Modbus::LineLossHold hold;
        rc = FieldCalibration::Write(s, Gate().Permit(), block, {msUserUnits, msChannelDesc, msChannelComment, mbHasComments},
                                     &textsRead_, &steps, OkNow());
        lineLost = hold.lost();
    }
    if (rc != stsOK) {
        WritesFailed();
        ReportWriteFailure(steps, lineLost);
        return;
    }
    // The new units now belong to the instrument, so there is nothing left to restore. After a
    // failed write the table is kept, and Cancel can still put the old texts back.
    pushedUnits_.clear();
    // Everything was written: a read back that fails says so, and how it failed, in one box.
    StatusCode reread = stsOK;
    bool rereadLost = false;
    {
        const Modbus::LineLossHold hold;
        // A failed read back does not keep the dialog open, as the writes themselves went through;
        // the failure is told and the closing goes on.
        reread = FieldCalibration::ReadBack(s);
        rereadLost = hold.lost();
    }
    if (reread != stsOK)
        Calibration::TellReadBackFailed(reread, rereadLost);
    if (services::SensorWindow& window = services::sensorWindow(); window.Loaded()) {
        window.DisplayStatus();
        window.GridInit();
        // What the read back did not get is not shown as read: the node says so.
        if (reread != stsOK)
            window.ShowReadFailed(&s);
    }
    hooks::mainWindow().SetEnabled(true);
    // The sensor object outlives the dialog, so its signals are cut off before the dialog closes.
    // The qualified call below goes straight to the QDialog version of done, past any override.
    disconnect(&s, nullptr, this, nullptr);
    QDialog::done(QDialog::Accepted);
}
