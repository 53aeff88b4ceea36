/*
 * Common machinery of the calibration dialogs: it builds the channel list, item boxes, calculators
 * and bottom strip, checks what is typed, and runs the modal loop. Run prepares the sensor, lets
 * the derived dialog fill itself in Open, and executes it. Edits collect in mdCal, while calRead_
 * keeps the values taken at opening and msUndoText the box texts a page was set up with;
 * comparison with these two separates an edit from an untouched value. The control arrays stay
 * with the caller and are held here as views, so they must outlive their use. The controls have to
 * be built before pages are shown or events filtered.
 */
#include "calibration/ui/CalDialog.h"

#include "calibration/CalMath.h"
#include "calibration/CalibrationRegisters.h"
#include "calibration/ui/CalOverride.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/TypedNumber.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/DomainCodes.h"
#include "sensor/ui/StandardDialog.h"
#include "sensor/SensorUtils.h"
#include "shell/DialogWrites.h"
#include "shell/Services.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace {

// The channel list, with a step after the view has handled a mouse press: the view selects the
// entry under the mouse at the end of the press, after the page change it started has run (and
// a refusal's modal message box with it).
class ChannelList : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> afterPress;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListWidget::mousePressEvent(event);
        if (afterPress)
            afterPress();
    }
};

// Typing into a box takes up to Length characters, as a maximum length does, but a text the
// program puts into the box is not cut (a maximum length would cut "1190476190476190476190.000000"
// into "1190476190476190"); an over-long text can be shortened.
class TypedLength : public QValidator {
public:
    TypedLength(int length, QLineEdit* box) : QValidator(box), length_(length)
    {
        // textChanged reports text set by the program as well as typed text, so held_ is the
        // length of whatever the box now holds. It starts at 0, which fits a validator attached to
        // an empty box.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { held_ = text.size(); });
    }

    State validate(QString& input, int& pos) const override
    {
        (void)pos;
        // With length_ 16 and the 29-character text above in the box, the limit is max(16, 29) =
        // 29: 28 characters are acceptable, 30 are not. Each deletion lowers held_ and the limit
        // with it, until 16 applies again.
        return input.size() <= std::max<qsizetype>(length_, held_) ? Acceptable : Invalid;
    }

private:
    qsizetype length_;
    qsizetype held_ = 0;
};

}  // namespace

// Background of an unlocked item box whose text is not a number.
const QColor CalDialog::kPink(255, 196, 196);
// The dialogs that exist at the moment, as plain pointers: the constructor enters each one and the
// destructor must take it out, or the list would point at a destroyed dialog.
QList<CalDialog*> CalDialog::live_;

CalDialog::CalDialog(const QString& Name, const QString& Title, const QString& OverrideWhat)
    : overrideWhat_(OverrideWhat)
{
    live_.append(this);
    setObjectName(Name);
    setWindowTitle(Title);
    Utils::OnOverrideKey(this, [this] { OverrideKey(); });
}

CalDialog::~CalDialog() { live_.removeAll(this); }

QString CalDialog::ArrayName(const char* base, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(index);
}

void CalDialog::Run(CSensor& Sensor)
{
    // Set before anything can be written, because LineForWriting dereferences gate_ without a
    // test. The steps after it run in order and stop at the first that fails; StandardDialogStart
    // is handed the sensor label, OK and the no-sessions label, so the controls must exist before
    // Run.
    gate_ = DialogWrites::OpenedFor(Sensor);
    // What the pages show and OK writes back, and the sessions that decide OK's place, read
    // first where they were not.
    if (!ReadForDialog(Sensor, Needs(), windowTitle()) || !StandardDialogStart(Sensor, lblSensor, cmdOK, lblNoSessions) ||
        !Open(Sensor)) {
        // The dialog is never executed on this path, so cmdCancel_Click does not get the chance to
        // enable the main window again.
        hooks::mainWindow().SetEnabled(true);
        return;
    }
    // F9 hides the dialog, which ends exec with mbShowDebugMath set; the math display is called
    // and the same dialog is executed again with its page and working copies intact. Any other way
    // of closing leaves the flag false and ends the loop.
    for (;;) {
        exec();
        if (!mbShowDebugMath)
            break;
        // Cleared before the next round, otherwise an ordinary close would open the dialog once
        // more.
        mbShowDebugMath = false;
        if (mSensor)
            services::diagnostics().DebugMath(mSensor);
    }
    Utils::SaveFormPosition(this, QStringLiteral("FieldCal"));
    if (DebugMathShowsSensor())
        services::diagnostics().DebugMath(mSensor);
}

bool CalDialog::DebugMathShowsSensor() const
{
    const SensorData* shown = services::diagnostics().DebugMathSensor();
    // The test of shown matters when there is neither a displayed sensor nor an mSensor: two null
    // pointers would compare equal, and Run would then pass on a null sensor.
    return shown && shown == mSensor;
}

void CalDialog::TakeWorkingCopy(const CSensor& sensor, int Items, const CSensor::CalArray& Block,
                                const std::function<double(int, int)>& Item)
{
    mlItemCount = Items;
    mdCal = Block;
    const int channels = sensor.ChannelCount();
    // Grows the copy to hold every channel and item but never shrinks it. A block of 4 channels by
    // 12 items, with a sensor of 6 channels and Items 10, becomes 6 by 12; the loop below then
    // fills 6 by 10 of it through Item.
    if (mdCal.channels < channels || mdCal.items < mlItemCount)
        mdCal.resize(std::max(channels, mdCal.channels), std::max(mlItemCount, mdCal.items));
    for (int c = 0; c < channels; ++c) {
        // Descriptions are appended, not replaced, so a second call on the same dialog would list
        // each channel twice.
        msChannelDesc << sensor.ChannelDescription(c);
        for (int i = 0; i < mlItemCount; ++i)
            mdCal.at(c, i) = Item(c, i);
    }
    // Taken after the loop, so that it holds the values from Item and not those of Block.
    // DateEditedPage compares against it to decide whether a channel still has what was read.
    calRead_ = mdCal;
}

void CalDialog::ShowFirstPage(CSensor& sensor)
{
    // 0 means that no page is shown yet. List rows count from 0 and mlCurrentItem from 1, so page
    // 1 belongs to row 0.
    mlCurrentItem = 0;
    if (lvChannels->count() > 0) {
        {
            // The row is selected silently and the page set up by the direct call below. That call
            // is needed because a list already standing on row 0 would report no change.
            const QSignalBlocker block(lvChannels);
            lvChannels->setCurrentRow(0);
        }
        lvChannels_ItemClick(0);
    }
    // Raised after the first page is complete: until then the list's handlers ignore row changes
    // and clicks. Readings are connected last, so none arrives before there is a page to take it.
    pagesShown_ = true;
    connect(&sensor, &CSensor::RealTimeReading, this, &CalDialog::mSensor_RealTimeReading);
}

// ---- Building ---------------------------------------------------------------------------------

void CalDialog::BuildChannelList()
{
    auto* list = new ChannelList(this);
    // A press on another entry whose page refused to be left ends with that entry highlighted:
    // the list goes back to the page's entry, so list and page show one channel.
    list->afterPress = [this] {
        if (pagesShown_ && mlCurrentItem > 0)
            KeepPageSelected();
    };
    lvChannels = list;
    lvChannels->setObjectName(QStringLiteral("lvChannels"));
    lvChannels->setMaximumWidth(200);
    // Mouse presses in an item view go to its viewport, not to the list itself. Filtering them
    // there lets eventFilter note the current row in rowAtPress_ before the view moves it.
    lvChannels->viewport()->installEventFilter(this);
    // Leaving the page checks its boxes itself.
    noChecks_.append(lvChannels);
    // The page follows the current entry, moved by the mouse or the arrow keys; a click on the
    // entry that was already current sets its page up again.
    connect(lvChannels, &QListWidget::currentRowChanged, this, [this](int row) {
        if (pagesShown_)
            lvChannels_ItemClick(row);
    });
    // Separates a click on the current entry from one that changed it. With row 2 current, a press
    // on row 2 gives no currentRowChanged, and 2 == rowAtPress_ sets the page up again. A press on
    // row 4 has already changed the page, and 4 != 2 keeps it from being set up twice.
    connect(lvChannels, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = lvChannels->row(item);
        if (pagesShown_ && row == rowAtPress_)
            lvChannels_ItemClick(row);
    });
}

void CalDialog::KeepPageSelected()
{
    const int row = mlCurrentItem - 1;
    const QList<QListWidgetItem*> selected = lvChannels->selectedItems();
    // The current row and the highlighted entry are tested separately, since after a refused page
    // change the view can highlight an entry other than the current one.
    if (lvChannels->currentRow() == row && selected.size() == 1 && lvChannels->row(selected.front()) == row)
        return;
    // Without the blocker, moving the row back would raise currentRowChanged and run
    // lvChannels_ItemClick again.
    const QSignalBlocker block(lvChannels);
    lvChannels->setCurrentRow(row);
}

void CalDialog::BuildItemBoxes(std::span<QLabel*> captions, std::span<QLineEdit*> boxes, int MaxLength)
{
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int i = static_cast<int>(k);
        captions[k] = new QLabel(this);
        captions[k]->setObjectName(ArrayName("lblCal", i));
        captions[k]->setTextFormat(Qt::PlainText);  // item names with the channel's units
        boxes[k] = new QLineEdit(this);
        boxes[k]->setObjectName(ArrayName("txtCalValue", i));
        boxes[k]->setAlignment(Qt::AlignRight);
        // Box 0 holds the date and gets its own length. The lengths are kept as well as given to
        // the validator, because TooLarge needs them for values after formatting.
        boxLength_.push_back(i == 0 ? 20 : MaxLength);
        boxes[k]->setValidator(new TypedLength(boxLength_.back(), boxes[k]));
        boxes[k]->installEventFilter(this);
        // txtCalValue_Change indexes itemBoxes_ and tag_, which are filled after this loop, so no
        // text may be put into boxes 1 and up until then.
        connect(boxes[k], &QLineEdit::textChanged, this, [this, i] { txtCalValue_Change(i); });
    }
    itemBoxes_ = boxes;
    itemCaptions_ = captions;
    msUndoText.assign(boxes.size(), QString());
    tag_.clear();
    // Remembers each box's normal background, which txtCalValue_Change puts back once a pink box
    // holds a number again.
    for (QLineEdit* box : boxes)
        tag_.push_back(box->palette().color(QPalette::Base));
    captions[0]->setText(QStringLiteral("Cal Date:"));
    boxes[0]->setReadOnly(true);
    Utils::SetLockedColors(boxes[0], true);
}

void CalDialog::BuildCalculatorControls(std::span<QLineEdit*> entries, std::initializer_list<int> Results,
                                        std::span<QPushButton*> measure, std::initializer_list<int> Mnemonic,
                                        std::span<QLabel*> captions)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = new QLineEdit(this);
        entries[i]->setObjectName(ArrayName("txtCalc", static_cast<int>(i)));
        entries[i]->installEventFilter(this);
        connect(entries[i], &QLineEdit::textChanged, this, [this, i] { CalculatorChanged(static_cast<int>(i)); });
    }
    for (int i : Results) {
        entries[static_cast<std::size_t>(i)]->setReadOnly(true);
        Utils::SetLockedColors(entries[static_cast<std::size_t>(i)], true);
    }
    for (std::size_t i = 0; i < measure.size(); ++i) {
        // Qt does not click a button whose access key is shared by several visible ones; it just
        // moves the focus. Mnemonic therefore picks which Measure buttons carry Alt+M.
        const bool underlined = std::find(Mnemonic.begin(), Mnemonic.end(), static_cast<int>(i)) != Mnemonic.end();
        measure[i] = new QPushButton(underlined ? QStringLiteral("&Measure") : QStringLiteral("Measure"), this);
        measure[i]->setObjectName(ArrayName("cmdCalc", static_cast<int>(i)));
        connect(measure[i], &QPushButton::clicked, this, [this, i] { cmdCalc_Click(static_cast<int>(i)); });
    }
    for (std::size_t i = 0; i < captions.size(); ++i) {
        captions[i] = new QLabel(this);
        captions[i]->setObjectName(ArrayName("lblCalc", static_cast<int>(i)));
        captions[i]->setTextFormat(Qt::PlainText);  // the channel's units
    }
    calcBoxes_ = entries;
    measureButtons_ = measure;
    calcCaptions_ = captions;
}

QGridLayout* CalDialog::BuildCalculatorFrame(QGroupBox*& frame, const QString& Title, const QString& Name)
{
    frame = new QGroupBox(Title, this);
    frame->setObjectName(Name);
    // The calculators share one place: the one in front hides those behind it.
    frame->setAutoFillBackground(true);
    // The grid becomes the frame's layout, and widgets added to it become children of the frame.
    // CalculatorCaption depends on both when it goes from a box to its parent and that parent's
    // grid.
    return new QGridLayout(frame);
}

QPushButton* CalDialog::BuildApplyButton(QGroupBox* Frame, const QString& Name, bool Hint,
                                         const std::function<void()>& OnClick)
{
    auto* button = new QPushButton(QStringLiteral("&Apply"), Frame);
    button->setObjectName(Name);
    // Moving the focus to Apply does not check the item box being left, so an unfinished entry
    // there cannot stop the click with a message.
    noChecks_.append(button);
    button->setEnabled(false);
    if (Hint)
        button->setToolTip(QStringLiteral("Click to copy results to calibration fields above"));
    connect(button, &QPushButton::clicked, this, [OnClick] { OnClick(); });
    return button;
}

// BuildCalculatorControls must have run first with at least four entry boxes, four captions and
// two Measure buttons. Row 0 holds the column headings and column 0 the row names, an arrangement
// CalculatorCaption reads back to name a box.
QGridLayout* CalDialog::BuildTwoPointCalculator(QLabel* SlopeLabel, QLabel* OffsetLabel)
{
    auto* g = BuildCalculatorFrame(framCalc, QStringLiteral("Calculator"), QStringLiteral("framCalc"));
    g->addWidget(calcCaptions_[1], 1, 0);
    g->addWidget(calcCaptions_[2], 2, 0);
    g->addWidget(calcCaptions_[0], 0, 1);
    g->addWidget(calcBoxes_[0], 1, 1);
    g->addWidget(calcBoxes_[1], 2, 1);
    g->addWidget(measureButtons_[0], 3, 1);
    g->addWidget(calcCaptions_[3], 0, 2);
    g->addWidget(calcBoxes_[2], 1, 2);
    g->addWidget(calcBoxes_[3], 2, 2);
    g->addWidget(measureButtons_[1], 3, 2);
    // From a point's reference box or its Measure button, the override key opens that point's
    // measured box, which is the one that may be locked.
    AddOverrideRoute({calcBoxes_[0], measureButtons_[0]}, calcBoxes_[1]);
    AddOverrideRoute({calcBoxes_[2], measureButtons_[1]}, calcBoxes_[3]);
    txtSlope = new QLineEdit(framCalc);
    txtSlope->setObjectName(QStringLiteral("txtSlope"));
    txtOffset = new QLineEdit(framCalc);
    txtOffset->setObjectName(QStringLiteral("txtOffset"));
    for (QLineEdit* r : {txtSlope, txtOffset}) {
        r->setReadOnly(true);
        Utils::SetLockedColors(r, true);
        r->installEventFilter(this);
    }
    g->addWidget(SlopeLabel ? SlopeLabel : new QLabel(QStringLiteral("m:"), framCalc), 1, 3);
    g->addWidget(txtSlope, 1, 4);
    g->addWidget(OffsetLabel ? OffsetLabel : new QLabel(QStringLiteral("b:"), framCalc), 2, 3);
    g->addWidget(txtOffset, 2, 4);
    cmdApply = BuildApplyButton(framCalc, QStringLiteral("cmdApply"), true, [this] { cmdApply_Click(); });
    g->addWidget(cmdApply, 3, 4);
    // Enter in the first point leads to the reference box of the second; the second has no next
    // box, so Enter there leads to Apply.
    AddCalculatorPoint(calcBoxes_[0], calcBoxes_[1], measureButtons_[0], calcBoxes_[2], cmdApply);
    AddCalculatorPoint(calcBoxes_[2], calcBoxes_[3], measureButtons_[1], nullptr, cmdApply);
    lblCalcError = new QLabel(framCalc);
    lblCalcError->setObjectName(QStringLiteral("lblCalcError"));
    lblCalcError->setStyleSheet(QStringLiteral("color: white; background: red;"));
    lblCalcError->hide();
    g->addWidget(lblCalcError, 4, 0, 1, 5);
    return g;
}

QWidget* CalDialog::BuildBottomStrip(const QString& Name)
{
    strip_ = new QWidget(this);
    strip_->setObjectName(Name);
    strip_->installEventFilter(this);
    auto* bottom = new QHBoxLayout(strip_);
    lblFocus = new QLabel(strip_);
    lblFocus->setObjectName(QStringLiteral("lblFocus"));
    lblFocus->setTextFormat(Qt::PlainText);  // what was typed in the box
    lblFocus->hide();
    lblNoSessions = new QLabel(CSensor::NoSessionsText(), strip_);
    lblNoSessions->setObjectName(QStringLiteral("lblNoSessions"));
    lblNoSessions->setStyleSheet(QStringLiteral("color: white; background: red;"));
    lblNoSessions->hide();
    // A QLabel has no clicked signal, so a press on the notice is picked up by eventFilter and
    // passed to lblNoSessions_Click.
    lblNoSessions->installEventFilter(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), strip_);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setToolTip(QStringLiteral("Click to Program Calibration Data to Sensor"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), strip_);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Click to Cancel Calibration Data Programming"));
    // Cancel is exempt from the box check, so a refused value cannot hold the user in the dialog.
    // OK is not exempt: moving the focus to it checks the box being left.
    noChecks_.append(cmdCancel);
    bottom->addWidget(lblFocus);
    bottom->addWidget(lblNoSessions);
    bottom->addStretch();
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &CalDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &CalDialog::cmdCancel_Click);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &CalDialog::Timer1_Timer);
    return strip_;
}

// ---- Events -----------------------------------------------------------------------------------

void CalDialog::reject() { cmdCancel_Click(); }

void CalDialog::cmdCancel_Click()
{
    hooks::mainWindow().SetEnabled(true);
    if (mSensor)
        disconnect(mSensor, nullptr, this, nullptr);
    // Calls done directly because reject() is overridden to come here, and closing through it
    // would recurse without end. The sensor is disconnected first so that no further reading
    // reaches the closed dialog.
    QDialog::done(QDialog::Rejected);
}

void CalDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F9) {
        mbShowDebugMath = true;
        // Ends exec without going through cmdCancel_Click, so the sensor stays connected while Run
        // shows the math display.
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CalDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter key of the numeric pad carries KeypadModifier, which is masked out so that
        // both Enter keys count. A press PointEnter takes stops here and does not reach the
        // default button, OK.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && PointEnter(watched))
            return true;
    }
    for (std::size_t i = 0; i < itemBoxes_.size(); ++i) {
        QLineEdit* box = itemBoxes_[i];
        if (watched != box)
            continue;
        if (type == QEvent::FocusIn) {
            // Put off until the event loop runs again, because the mouse press that gave the box
            // the focus is handled after FocusIn and would clear the selection.
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        } else if (type == QEvent::FocusOut && !checking_ && FocusGoesToCheckingControl()) {
            // The text is reformatted once the check has accepted it. checking_ is set while a
            // refusal's message is up, so the focus changes the message causes do not raise a
            // second one.
            if (CheckBox(static_cast<int>(i), true))
                txtCalValue_LostFocus(static_cast<int>(i));
        } else if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Z returns to the text the page was set up with, not to the previous keystroke.
            // Returning true keeps the line edit's own undo from acting too.
            if (key->key() == Qt::Key_Z && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
                box->setText(msUndoText[i]);
                return true;
            }
        } else if (type == QEvent::MouseButtonPress && box->isReadOnly()) {
            // Ctrl+Alt opens a locked item box for typing.
            Utils::UnlockOnCtrlAlt(box);
        }
        return QDialog::eventFilter(watched, event);
    }
    if (type == QEvent::MouseButtonPress && watched == lvChannels->viewport())
        rowAtPress_ = lvChannels->currentRow();
    if (type == QEvent::MouseButtonPress) {
        for (QLineEdit* box : calcBoxes_)
            if (watched == box)
                UnlockCalculatorBox(box);
        if (watched == txtSlope || watched == txtOffset)
            UnlockCalculatorBox(static_cast<QLineEdit*>(watched));
        if (watched == strip_)
            BottomStrip_MouseDown();
        if (watched == lblNoSessions)
            lblNoSessions_Click();
    }
    return QDialog::eventFilter(watched, event);
}

bool CalDialog::FocusGoesToCheckingControl() const
{
    // While a box loses the focus the application already names the control that gets it.
    QWidget* next = QApplication::focusWidget();
    // With no focus control, or one outside this dialog, the user is going to another window; the
    // box is then left unchecked and no message appears.
    if (!next || next == this || !isAncestorOf(next))
        return false;
    for (QWidget* exempt : noChecks_)
        if (next == exempt)
            return false;
    return true;
}

void CalDialog::RefuseCalculatorEntry(QLineEdit* box, const QString& refusal)
{
    // Keeps both the message box and the setFocus below from being treated as leaving an item box,
    // which would start a check of its own.
    checking_ = true;
    platform::prompts().warning(refusal, platform::appTitle());
    box->setFocus();
    checking_ = false;
}

QString CalDialog::NumberRefusal(const QString& caption, const QString& text, const QString& otherwise)
{
    return caption.isEmpty() ? TypedNumber::Refusal(text, otherwise) : TypedNumber::RefusalText(caption, text, otherwise);
}

namespace {

// A label's text as a caption: no access-key marks, no colon at the end.
QString captionOf(const QLabel* label)
{
    if (!label)
        return {};
    QString text = label->text();
    // Removes an ampersand not followed by another: "&Slope:" ends as "Slope", and in "R&&D" the
    // first stays while the second goes, giving "R&D".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

}  // namespace

QString CalDialog::ItemCaption(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < itemCaptions_.size()
               ? captionOf(itemCaptions_[static_cast<std::size_t>(index)])
               : QString();
}

// Names a calculator box from the labels around it in the grid: the nearest label to the left,
// with the column's heading in brackets. It returns an empty text for a box that is null or not in
// a grid layout.
QString CalDialog::CalculatorCaption(const QLineEdit* box)
{
    const QWidget* frame = box ? box->parentWidget() : nullptr;
    auto* grid = frame ? qobject_cast<QGridLayout*>(frame->layout()) : nullptr;
    const int at = grid ? grid->indexOf(box) : -1;
    if (at < 0)
        return {};
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    const auto labelAt = [grid](int r, int c) -> QString {
        QLayoutItem* item = grid->itemAtPosition(r, c);
        return item ? captionOf(qobject_cast<const QLabel*>(item->widget())) : QString();
    };
    QString name;
    // Other boxes in the row are passed over, since a widget that is not a QLabel yields an empty
    // caption. For the box at row 2, column 2, column 1 holds a line edit and column 0 a label;
    // "Measured:" there and "Point 2:" as heading give "Measured (Point 2)".
    for (int c = column - 1; c >= 0 && name.isEmpty(); --c)
        name = labelAt(row, c);
    const QString heading = row > 0 ? labelAt(0, column) : QString();
    if (name.isEmpty())
        return heading;
    return heading.isEmpty() ? name : name + QStringLiteral(" (") + heading + QLatin1Char(')');
}

bool CalDialog::LineForWriting() { return DialogWrites::LineForWriting(*gate_); }

// Fixes one moment for the whole OK, so every channel dated during it gets the same time. Without
// it TakeItemBoxes and DateEditedPage use the time of their own call, and DateBlockForWriting does
// nothing.
void CalDialog::OkBegins() { okNow_ = DateTime::Now(); }

void CalDialog::DateBlockForWriting(CSensor::CalArray& block, bool held)
{
    if (held || !okNow_)
        return;
    // Stamps the working copy and the outgoing block alike so that the two agree. The has tests
    // cover a channel that one of them does not contain.
    for (const int ch : std::as_const(dated_)) {
        if (mdCal.has(ch, 0))
            mdCal.at(ch, 0) = *okNow_;
        if (block.has(ch, 0))
            block.at(ch, 0) = *okNow_;
    }
}

void CalDialog::ReportWriteFailure(const CSensor::CalWriteSteps& steps, bool lineLost)
{
    DialogWrites::Tell(steps, DialogWrites::PortAfter(lineLost));
}

void CalDialog::UnlockCalculatorBox(QLineEdit* box) { OpenCalculatorBox(box, false); }

// Answers whether the box is open afterwards, which includes one that was open before. OverrideKey
// relies on this to move the focus into it; a denied override leaves the box locked.
bool CalDialog::OpenCalculatorBox(QLineEdit* box, bool keysHeld)
{
    if (!box->isReadOnly())
        return true;
    // Allowed saw Ctrl and Alt held at the press; a password box it asked for has had the keys
    // since, so the box opens now without looking at them again.
    const QString what = overrideWhat_ + QStringLiteral(": ") + box->objectName();
    if (!(keysHeld ? CalOverride::Granted(what, mSensor) : CalOverride::Allowed(what, mSensor)))
        return false;
    Utils::UnlockBox(box);
    return true;
}

void CalDialog::lblNoSessions_Click() { RevealOk(false); }

void CalDialog::RevealOk(bool keysHeld)
{
    if (!(keysHeld ? CalOverride::Granted(overrideWhat_, mSensor) : CalOverride::Allowed(overrideWhat_, mSensor)))
        return;
    Utils::RevealButton(cmdOK);
    overrideUsed_ = true;
}

void CalDialog::AddOverrideRoute(std::initializer_list<QWidget*> From, QLineEdit* Box)
{
    for (QWidget* from : From)
        overrideRoutes_.push_back({from, Box});
}

void CalDialog::AddCalculatorPoint(QLineEdit* Reference, QLineEdit* Measured, QPushButton* Measure, QLineEdit* Next,
                                   QPushButton* Apply)
{
    points_.push_back({Reference, Measured, Measure, Next, Apply});
}

// True means that Enter was used up, which holds for every box belonging to a point. An empty
// measured box clicks Measure; otherwise the focus goes to the next point, or else to Apply. If
// neither is usable, the box's own text is selected.
bool CalDialog::PointEnter(const QObject* box)
{
    const auto point = std::find_if(points_.cbegin(), points_.cend(), [box](const CalculatorPoint& p) {
        return p.reference == box || p.measured == box;
    });
    if (point == points_.cend())
        return false;
    const auto usable = [this](const QWidget* w) { return w && w->isVisibleTo(this) && w->isEnabled(); };
    if (point->measured->text().trimmed().isEmpty() && usable(point->measure)) {
        point->measure->click();
        return true;
    }
    if (usable(point->next)) {
        point->next->setFocus(Qt::TabFocusReason);
        point->next->selectAll();
    } else if (usable(point->apply)) {
        point->apply->setFocus(Qt::TabFocusReason);
    } else if (auto* own = qobject_cast<QLineEdit*>(const_cast<QObject*>(box))) {
        own->selectAll();
    }
    return true;
}

void CalDialog::OverrideKey()
{
    QWidget* focus = QApplication::focusWidget();
    for (const OverrideRoute& route : overrideRoutes_) {
        // A route matches from its starting control or from the box itself. Routes to hidden boxes
        // are passed over, so a control shared by several calculators opens the box on view.
        if ((route.from != focus && route.box != focus) || !route.box->isVisibleTo(this))
            continue;
        if (OpenCalculatorBox(route.box, true)) {
            route.box->setFocus(Qt::ShortcutFocusReason);
            route.box->selectAll();
        }
        // The first matching route settles the key press even when the override was denied; it
        // does not go on to reveal OK.
        return;
    }
    if (lblNoSessions->isVisibleTo(this) && !cmdOK->isVisibleTo(this)) {
        RevealOk(true);
        return;
    }
    // Nothing to open from here: the keys are told so, as a key a box refuses is.
    platform::desktop().beep();
}

void CalDialog::BottomStrip_MouseDown()
{
    if (!gMode.gbTestMode) {
        lblFocus->hide();
        return;
    }
    if (!CalOverride::CtrlAltHeld())
        return;
    lblFocus->setVisible(!lblFocus->isVisible());
    if (lblFocus->isVisible())
        Timer1->start();
    else
        Timer1->stop();
    // The channel list is exempt from the box checks, so toggling this display does not make an
    // item box complain.
    lvChannels->setFocus();
}

void CalDialog::Timer1_Timer()
{
    if (!gMode.gbTestMode)
        return;
    QWidget* w = QApplication::focusWidget();
    // Array controls carry their index in the name: "frmFieldCal.txtCalValue(3) = 1.5".
    QString text = objectName() + QLatin1Char('.');
    if (w) {
        text += w->objectName();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            text += QStringLiteral(" = ") + edit->text();
    }
    lblFocus->setText(text);
}

// ---- Item boxes -------------------------------------------------------------------------------

void CalDialog::SetBoxColour(QLineEdit* box, const QColor& colour)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, colour);
    box->setPalette(pal);
}

void CalDialog::txtCalValue_Change(int index)
{
    if (index == 0)
        return;
    const auto k = static_cast<std::size_t>(index);
    QLineEdit* box = itemBoxes_[k];
    if (Calibration::IsNumeric(box->text())) {
        SetBoxColour(box, tag_[k]);
        // Text set by the program also raises this signal unless it is blocked, so filling a box
        // with a number sets mbValuesChanged just as typing does.
        mbValuesChanged = true;
    } else if (box->isReadOnly()) {
        SetBoxColour(box, tag_[k]);
    } else {
        SetBoxColour(box, kPink);
    }
}

// True means the box may stand. Locked and hidden boxes pass, and BoxChecked can excuse a box just
// when it is being left; for any other reason an unlocked, visible box is examined. With
// showMessage false, the answer is given without a message or a focus change.
bool CalDialog::CheckBox(int index, bool showMessage, CheckFor why)
{
    if (index == 0)
        return true;
    QLineEdit* box = itemBoxes_[static_cast<std::size_t>(index)];
    if (box->isReadOnly() || !box->isVisibleTo(this) || (why == CheckFor::Leaving && !BoxChecked(index)))
        return true;
    // What the page was set up with is the instrument's own value: never refused, however it
    // lies against a limit the user is held to (a stored CELL 2 above 2).
    if (!BoxTouched(index))
        return true;
    const BoxProblem problem = ProblemOf(index, box->text());
    if (problem.text.isEmpty())
        return true;
    if (showMessage) {
        checking_ = true;
        if (refusal_ == Refusal::BeepFirst)
            platform::desktop().beep();
        platform::prompts().message(problem.text, problem.icon, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        // Done while checking_ is still set: the control that had just received the focus may be
        // an item box, and losing it again would otherwise have it checked.
        box->setFocus();
        if (refusal_ == Refusal::SelectText)
            box->selectAll();
        checking_ = false;
    }
    return false;
}

void CalDialog::TakeItemBoxes(int ch)
{
    // Stamped whether or not a value changed; DateEditedPage puts the date read back when the
    // channel turns out to be as it was.
    if (mdCal.has(ch, 0))
        mdCal.at(ch, 0) = okNow_ ? *okNow_ : DateTime::Now();
    const int last = static_cast<int>(itemBoxes_.size()) - 1;
    // Item 0 is the date, so the values run from 1 to n. With 11 boxes and mlItemCount 8, n is
    // min(7, 10) = 7; a KXR with wide logger rows takes all 10, whatever mlItemCount says.
    const int n = (Models::Is(mSensor->SensorCode(), Model::KXR) && Firmware::LoggerWideRows(mSensor->FirmwareVersion()))
                      ? last
                      : std::min(mlItemCount - 1, last);
    // A box left as the page set it up keeps its item as it is: its text shows the value with
    // the box's decimals only (a thermistor's C of 1.263817e-07 among them), and a value the box
    // cannot show leaves no number to take. Every box that holds no number has been refused.
    for (int i = 1; i <= n; ++i)
        if (mdCal.has(ch, i) && BoxTouched(i))
            if (const std::optional<double> v = Calibration::Number(itemBoxes_[static_cast<std::size_t>(i)]->text()))
                mdCal.at(ch, i) = *v;
}

void CalDialog::DateEditedPage(int ch)
{
    if (!mdCal.has(ch, 0))
        return;
    // A channel in sentDated_ counts as edited even if its values match those read, so it gets a
    // new date.
    bool asRead = calRead_.has(ch, 0) && !sentDated_.contains(ch);
    // Both sides are compared in the form the instrument stores, so a difference lost in storing
    // is no edit. The loop starts at 1 to leave the date itself out.
    for (int i = 1; asRead && i < mdCal.items; ++i)
        asRead = Calibration::AsStored(mdCal.at(ch, i)) == Calibration::AsStored(calRead_.value(ch, i));
    // Typing a value and then returning to the one read restores the old date as well, and takes
    // the channel out of those DateBlockForWriting stamps.
    if (asRead) {
        mdCal.at(ch, 0) = calRead_.at(ch, 0);
        dated_.remove(ch);
    } else {
        mdCal.at(ch, 0) = okNow_ ? *okNow_ : DateTime::Now();
        dated_.insert(ch);
    }
}

std::optional<QString> CalDialog::BoxText(int index, const QString& text) const
{
    const std::optional<double> value = Calibration::Number(text);
    if (!value || !TooLarge(index, *value).isEmpty())
        return std::nullopt;
    // The number passes through the stored form before it is formatted, so the box shows what the
    // instrument will hold and not the digits as typed.
    return Calibration::Fixed(Calibration::AsStored(*value), BoxDecimals(index));
}

void CalDialog::txtCalValue_LostFocus(int index)
{
    QLineEdit* box = itemBoxes_[static_cast<std::size_t>(index)];
    if ((index == 0 && mSensor && mSensor->NewInterface()) || box->isReadOnly() || !mSensor)
        return;
    // A box left as the page was set up is not rewritten: leaving it is no edit, and it keeps the
    // instrument's value as shown (a round trip through the instrument's float could move the
    // last decimal of an offset converted to display units). A changed box has already made the
    // page an edited one.
    if (!BoxTouched(index))
        return;
    if (const std::optional<QString> shown = BoxText(index, box->text())) {
        box->setText(*shown);
        box->selectAll();
    }
}

// The decimals count as well as the digits: 1234567890 with 6 decimals takes 17 characters, one
// too many for a length of 16. An index without a recorded length has no limit.
QString CalDialog::TooLarge(int index, double value) const
{
    const auto k = static_cast<std::size_t>(index);
    return k < boxLength_.size() ? Calibration::TooLargeReason(value, BoxDecimals(index), boxLength_[k]) : QString();
}

// Compares texts, not values. With "1.50" set up and two decimals, typing "1.5" counts as touched
// until txtCalValue_LostFocus rewrites it as "1.50". An index out of range counts as touched.
bool CalDialog::BoxTouched(int index) const
{
    const auto k = static_cast<std::size_t>(index);
    return k >= itemBoxes_.size() || k >= msUndoText.size() || itemBoxes_[k]->text() != msUndoText[k];
}

void CalDialog::LockItemBox(int index)
{
    const auto k = static_cast<std::size_t>(index);
    Utils::LockControl(itemBoxes_[k], true);
    // Takes over the locked background as the box's normal one; otherwise the next text change
    // would repaint it in the unlocked colour.
    tag_[k] = itemBoxes_[k]->palette().color(QPalette::Base);
}

void CalDialog::ApplyBoxOp(int index, Calibration::BoxOp op)
{
    using Calibration::BoxOp;
    QLineEdit* box = itemBoxes_[static_cast<std::size_t>(index)];
    switch (op) {
    case BoxOp::Keep:
        break;
    case BoxOp::Unlock:
        Utils::LockControl(box, false);
        break;
    // Release and Relock switch just the read-only state and leave the colours alone, whereas
    // Unlock and Lock go through LockControl.
    case BoxOp::Release:
        box->setReadOnly(false);
        break;
    case BoxOp::Relock:
        box->setReadOnly(true);
        break;
    case BoxOp::Lock:
        Utils::LockControl(box, true);
        break;
    // Leaves the box looking locked but open for typing. The order matters, since LockControl
    // would make it read-only again.
    case BoxOp::LockRelease:
        Utils::LockControl(box, true);
        box->setReadOnly(false);
        break;
    }
}
