#pragma once

// What the two calibration dialogs (field and advanced) have in common: the channel list on the
// left, the item boxes of a channel page, the two-point calculator, the bottom strip with OK,
// Cancel, the sessions banner and the test-mode focus label, the Ctrl+Alt service overrides, F9
// to the channel-math window and the modal run. Each dialog builds its own page around these
// pieces and keeps its own checks, calculators and commit.

#include "calibration/CalPages.h"
#include "link/STS.h"
#include "platform/Prompts.h"
#include "sensor/CSensor.h"
#include "shell/DialogWrites.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QWidget;

class CalDialog : public QDialog {
    Q_OBJECT
public:
    // Esc: Cancel.
    void reject() override;

    // ---- Controls (object names as the control names) ----
    QLabel* lblSensor = nullptr;
    QListWidget* lvChannels = nullptr;
    QGroupBox* framCalc = nullptr;
    QLineEdit* txtSlope = nullptr;
    QLineEdit* txtOffset = nullptr;
    QLabel* lblCalcError = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblNoSessions = nullptr;
    QLabel* lblFocus = nullptr;
    QTimer* Timer1 = nullptr;

    // ---- Handlers ----
    virtual void lvChannels_ItemClick(int row) = 0;
    virtual void cmdOK_Click() = 0;
    // Drops the working copies: the main window is enabled again and the dialog closes.
    virtual void cmdCancel_Click();
    virtual void cmdApply_Click() = 0;
    virtual void mSensor_RealTimeReading(StatusCode ResultCode) = 0;
    // Ctrl+Alt (with the password) on the sessions banner reveals OK.
    void lblNoSessions_Click();
    // Test mode: the focused control's name (and text) in the focus label.
    void Timer1_Timer();
    virtual void cmdCalc_Click(int index) = 0;
    // Ctrl+Alt (with the password) on a read-only calculator entry or result opens it for typing.
    void UnlockCalculatorBox(QLineEdit* box);
    // Ctrl+Alt+Space, the overrides by keys: with the focus on a calculator point (its reference
    // box or its Measure button) the point's measured box opens as a Ctrl+Alt click on it opens
    // it, and takes the focus with its text selected; elsewhere, while the sessions banner hides
    // OK, OK is revealed as by a Ctrl+Alt click on the banner. The password is asked for as there.
    void OverrideKey();

protected:
    // Name: the dialog's object name; Title: its caption; OverrideWhat: how a service override
    // in it is named in the error log ("Field Calibration").
    CalDialog(const QString& Name, const QString& Title, const QString& OverrideWhat);

    ~CalDialog() override;

    // The dialog of type D while it is loaded.
    template <typename D>
    static D* Live()
    {
        for (auto it = live_.crbegin(); it != live_.crend(); ++it)
            if (D* dialog = qobject_cast<D*>(*it))
                return dialog;
        return nullptr;
    }

    // What of the instrument the dialog shows or writes back, read before it opens where it was
    // not read whole (ReadForDialog); the sessions decide OK's place.
    virtual std::vector<SensorImage::Part> Needs() const = 0;
    // Reads the instrument into the working copies and sets up the first page; false when the
    // dialog is not to be shown.
    virtual bool Open(CSensor& sensor) = 0;
    // Puts the instrument on lblSensor and the sessions banner (StandardDialogStart), opens the
    // dialog on Sensor and runs it modally (F9 hides it for the channel-math window and shows it
    // again); the main window is enabled again when it does not open.
    void Run(CSensor& Sensor);
    // True while the Debug Channel Math window (services::diagnostics) shows the dialog's
    // instrument: the working copy is shown there too.
    bool DebugMathShowsSensor() const;

    // ---- Building ----
    static QString ArrayName(const char* base, int index);
    // The channel list, a click on an entry going to lvChannels_ItemClick.
    void BuildChannelList();
    // The item boxes of the page by item index with their captions, not yet placed, and the
    // item-box handling: the text selected on focus, the check and formatting on leaving, Ctrl+Z
    // back to the text of the page's set-up, Ctrl+Alt on a locked box opening it. Box 0, the
    // calibration date (up to 20 characters), is read-only; into the others up to MaxLength
    // characters can be typed. A longer text the dialog puts into a box (a calculator's result)
    // is kept whole, for the box's check to refuse, never cut into another number.
    void BuildItemBoxes(std::span<QLabel*> captions, std::span<QLineEdit*> boxes, int MaxLength);
    // The calculators' controls, not yet placed: the entries (those named in Results read-only,
    // a change going to CalculatorChanged; Ctrl+Alt opens a read-only one), the Measure buttons
    // (a click going to cmdCalc_Click; those named in Mnemonic with the M underlined) and the
    // caption labels.
    void BuildCalculatorControls(std::span<QLineEdit*> entries, std::initializer_list<int> Results,
                                 std::span<QPushButton*> measure, std::initializer_list<int> Mnemonic,
                                 std::span<QLabel*> captions);
    virtual void CalculatorChanged(int index) = 0;
    // Ctrl+Alt+Space with the focus on one of From opens Box (OverrideKey).
    void AddOverrideRoute(std::initializer_list<QWidget*> From, QLineEdit* Box);
    // A calculator point: Enter in its reference box (Reference) or its measured box (Measured)
    // takes the point's next step and never the dialog's default, OK, which would close the
    // dialog and drop the values typed. While Measured holds no reading, Measure takes one; once
    // it holds one, the focus moves on: to the next point's reference box (Next, when shown),
    // else to the calculator's Apply (when enabled), else it stays with the text selected.
    void AddCalculatorPoint(QLineEdit* Reference, QLineEdit* Measured, QPushButton* Measure, QLineEdit* Next,
                            QPushButton* Apply);
    // A calculator's frame, a group box named Name with the caption Title, and its grid.
    QGridLayout* BuildCalculatorFrame(QGroupBox*& frame, const QString& Title, const QString& Name);
    // A calculator's Apply button named Name in Frame, disabled until there is a result to copy,
    // a click going to OnClick; with Hint, the tool tip that says so.
    QPushButton* BuildApplyButton(QGroupBox* Frame, const QString& Name, bool Hint,
                                  const std::function<void()>& OnClick);
    // The two-point calculator framCalc: the first and second point columns (entries 0 to 3,
    // Measure buttons 0 and 1, captions 0 to 3 of those built above), the slope and offset
    // results beside SlopeLabel and OffsetLabel (plain "m:" and "b:" labels when none are
    // given), Apply and the error line. Returns its grid.
    QGridLayout* BuildTwoPointCalculator(QLabel* SlopeLabel = nullptr, QLabel* OffsetLabel = nullptr);
    // The bottom strip, named Name: the focus label, the sessions banner, OK and Cancel, and the
    // focus label's timer. The caller places the strip.
    QWidget* BuildBottomStrip(const QString& Name);
    // The working copies: Block with room for every channel and Items items, filled from Item
    // (channel, item), and the channel descriptions.
    void TakeWorkingCopy(const CSensor& sensor, int Items, const CSensor::CalArray& Block,
                         const std::function<double(int, int)>& Item);
    // Selects the first channel's page and listens to the instrument's readings; from then on
    // the page follows the list's current entry.
    void ShowFirstPage(CSensor& sensor);
    // The page's entry is made the list's current and only highlighted one again: after a page
    // refused to be left, and after every mouse press on the list.
    void KeepPageSelected();
    // Leaving a box checks it only when the focus goes to another control of the dialog that
    // takes values: not to Cancel or an Apply button (they drop or copy values), not to the
    // channel list (leaving the page checks the page), not out of the window (a message box, F9).
    bool FocusGoesToCheckingControl() const;
    // A calculator entry left with a text it refuses: Refusal shown, the focus back in Box, and
    // no check of the box while the message shows.
    void RefuseCalculatorEntry(QLineEdit* box, const QString& refusal);
    // How a box refuses a text that holds no number: a text with two readings ("1.413" under
    // de_DE) by both readings under the box's caption (when it has one); any other text with
    // Otherwise, the box's own refusal.
    static QString NumberRefusal(const QString& caption, const QString& text, const QString& otherwise);
    // The caption of item box Index as its label shows it, without the colon; empty without one.
    QString ItemCaption(int index) const;
    // The caption of a calculator entry from the labels of its calculator: the label before it
    // in its row, and the heading over its column ("Ref pH (Second Point)"); empty without either.
    static QString CalculatorCaption(const QLineEdit* box);

    // ---- OK ----
    // OK's writes stopped at a failed step: the user is told in one box what was written and
    // what was not, and what can be done now; the dialog stays open with its working copies.
    // LineLost: the line was lost under the writes (or found lost before them) and nothing has
    // told that yet, so this box does.
    void ReportWriteFailure(const CSensor::CalWriteSteps& steps, bool lineLost = false);
    // OK's first step: a line to write on. After the port failed under the Sensor window, F5
    // cannot be reached while this dialog is shown (and a rescan would take the values typed
    // here), so OK opens that port again itself once it is back, as Download Firmware does for an
    // instrument left in its boot loader: whether the port died under a request or closed itself
    // while nothing was sent. False, after saying why in one box, when no line can be had: the
    // port does not open, or there is none to open (a dial-out, no Sensor window): the values
    // stay in the dialog. Its values go only into the instrument the dialog was opened for, asked
    // who it is first (DialogWrites::LineForWriting).
    bool LineForWriting();
    // The gate of the instrument the dialog was opened for.
    InstrumentGate& Gate() const { return *gate_; }
    // OK begins: the time of the calibration, read once, which the page committed now and every
    // date the writes stamp take. OkEnds: outside OK the clock is read for each page left.
    void OkBegins();
    void OkEnds() { okNow_.reset(); }
    std::optional<double> OkNow() const { return okNow_; }
    // Before OK's writes, unless Held (the instrument is known to hold the block they would
    // send, which then does not go out): every channel dated by an edit (DateEditedPage) takes
    // the time of this OK, in the working copy and in Block, so that a block sent again after a
    // failed OK carries the same date as the date register this OK writes.
    void DateBlockForWriting(CSensor::CalArray& block, bool held);
    // OK's writes failed: the channels dated by this OK may now hold on the instrument what was
    // sent, so each keeps the date of the OK that writes it, also when its items are typed back
    // to those read.
    void WritesFailed() { sentDated_.unite(dated_); }

    // ---- Item boxes ----
    // Why a box is checked: the user leaves it (the dialog's BoxChecked says which boxes count),
    // or its value is about to be taken into the working copy (every editable box shown counts).
    enum class CheckFor { Leaving, Writing };
    // The check of an item box that is editable and shown: false, after (when showMessage) its
    // problem in a message box and the focus on the box, when ProblemOf finds one.
    bool CheckBox(int index, bool showMessage, CheckFor why = CheckFor::Leaving);
    struct BoxProblem {
        QString text;  // empty: none
        platform::Icon icon = platform::Icon::Warning;
    };
    virtual bool BoxChecked(int index) const = 0;
    virtual BoxProblem ProblemOf(int index, const QString& text) const = 0;
    // The decimals item box Index shows its number with, the same when the page is set up, when
    // the box is left and when a calculator's result is copied into it.
    virtual int BoxDecimals(int index) const = 0;
    // Text as item box Index shows it once it is left or a result is copied into it: its number
    // as the instrument will store it, with the box's decimals; nullopt when the text holds no
    // number, or one the box's check refuses.
    std::optional<QString> BoxText(int index, const QString& text) const;
    // Why Value cannot go into item box Index (Calibration::TooLargeReason); empty when it can.
    QString TooLarge(int index, double value) const;
    // Leaving an editable item box whose text was changed shows its number as the instrument will
    // store it, with the box's decimals, the whole text selected; a box left as the page was set
    // up stays as it is, so a page whose boxes were only visited keeps its items and its date. A
    // text that is no number, or a number the box's check refuses, stays as typed.
    void txtCalValue_LostFocus(int index);
    // A changed item box: a number marks the page changed; text that is not a number tints an
    // editable box pink.
    void txtCalValue_Change(int index);
    void ApplyBoxOp(int index, Calibration::BoxOp op);
    // The first step of an item box's set-up: locked (read-only, the locked colours), its Tag the
    // locked background, so the text the set-up then puts into it keeps those colours and a box
    // the page releases afterwards looks locked, whatever the page before left in its Tag.
    void LockItemBox(int index);
    // How a refused box is shown: a beep before the message, or its text selected after it.
    enum class Refusal { BeepFirst, SelectText };
    Refusal refusal_ = Refusal::SelectText;
    // The page's item boxes into the working copy of channel ch, with today's calibration date.
    void TakeItemBoxes(int ch);
    // The date of an edited page, once its items are taken: today's (the time of the OK under
    // way) when an item of channel ch differs from the instrument's as it stores them, or when a
    // failed OK may have left other items there; the instrument's own date when every item is
    // again what it was read holding and no OK sent it other ones (a value typed and typed back
    // is no calibration).
    void DateEditedPage(int ch);
    // The box's text differs from the one the page was set up with.
    bool BoxTouched(int index) const;
    static void SetBoxColour(QLineEdit* box, const QColor& colour);
    static const QColor kPink;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<CSensor> mSensor;
    std::unique_ptr<InstrumentGate> gate_;
    CSensor::CalArray mdCal;
    // The working copy as the instrument held it when the dialog opened.
    CSensor::CalArray calRead_;
    QStringList msChannelDesc;
    int mlItemCount = 0;
    int mlCurrentItem = 0;
    bool mbValuesChanged = false;
    // The text each item box had when the page was set up, and its background colour then.
    std::vector<QString> msUndoText;
    std::vector<QColor> tag_;
    bool checking_ = false;
    bool overrideUsed_ = false;
    // Controls whose focus does not check the box left: Cancel, the Apply buttons, the list.
    QList<QWidget*> noChecks_;

private:
    void BottomStrip_MouseDown();
    // The override of the banner granted (by the keys or by Ctrl+Alt and a click): OK revealed.
    void RevealOk(bool keysHeld);
    // The override of a locked calculator box: the box opened for typing.
    bool OpenCalculatorBox(QLineEdit* box, bool keysHeld);

    struct OverrideRoute {
        QWidget* from;
        QLineEdit* box;
    };
    std::vector<OverrideRoute> overrideRoutes_;
    struct CalculatorPoint {
        QLineEdit* reference;
        QLineEdit* measured;
        QPushButton* measure;
        QLineEdit* next;
        QPushButton* apply;
    };
    std::vector<CalculatorPoint> points_;
    // Enter in a calculator point's box: the point's next step (AddCalculatorPoint); false when
    // Box is no point's.
    bool PointEnter(const QObject* box);

    static QList<CalDialog*> live_;
    QString overrideWhat_;
    std::span<QLineEdit* const> itemBoxes_;
    std::span<QLabel* const> itemCaptions_;
    // The characters each item box takes when typed into.
    std::vector<int> boxLength_;
    std::span<QLineEdit* const> calcBoxes_;
    std::span<QPushButton* const> measureButtons_;
    std::span<QLabel* const> calcCaptions_;
    QWidget* strip_ = nullptr;
    std::optional<double> okNow_;
    // The channels whose date is the time of the calibration (DateEditedPage), and those dated
    // so by an OK whose writes failed.
    QSet<int> dated_;
    QSet<int> sentDated_;
    bool mbShowDebugMath = false;
    bool pagesShown_ = false;
    // The current entry when the mouse was pressed on the list.
    int rowAtPress_ = -1;
};
