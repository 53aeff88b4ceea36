#pragma once

// The part of a session-profile window that the Session window and the batch session window have
// in common: the name box, the delayed start, the phase grid (phase buttons, interval, records and
// duration boxes, the session total), the command buttons and the two focus catchers that add a
// phase when the user tabs past the last row. It builds these controls on the window (each under
// its control name as objectName), moves the phase table to and from the boxes, and carries the
// name check, the delayed-start picker, the profile file the window edits and the File menu states
// both windows set. The window keeps its own controls, its event filter and every rule that is its
// own, and calls back for selecting a phase and recomputing the durations.

#include "sessions/PhaseTable.h"
#include "sessions/SessionProfileFile.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

class SessionProfileForm {
public:
    // Design measures in pixels: the column headings' top, the left margin, the gap between the
    // grid's columns and the narrowest each column is (they grow where the rows' font needs it).
    static constexpr int HeadingTop = 86;
    static constexpr int ButtonLeft = 8;
    static constexpr int ColumnGap = 8;
    static constexpr int ButtonWidth = 40;
    static constexpr int PeriodWidth = 130;
    static constexpr int SamplesWidth = 70;
    static constexpr int DurationWidth = 110;
    static constexpr int CommandGap = 10;

    // Where the grid's columns stand, in pixels.
    struct Columns {
        int buttonWidth = ButtonWidth;
        int periodLeft = 0, periodWidth = PeriodWidth;
        int samplesLeft = 0, samplesWidth = SamplesWidth;
        int durationLeft = 0, durationWidth = DurationWidth;
        int commandLeft = 0;
    };

    // How the duration column works: it shows what the table computes (read-only, light yellow,
    // "txtIntervalDuration", tabbed to after the total), or it is an input the table reads back
    // ("txtPhaseDuration", tabbed to within its row).
    enum class Durations { Shown, Typed };

    struct Options {
        Durations durations = Durations::Shown;
        QString periodText{};  // the interval boxes' text until a profile is shown
        bool boldPhaseButtons = false;
        QString startCaption{}, startTip{};
        int commandWidth = 70;
    };

    // The window's own handling of a phase selection and of the durations' update.
    struct Calls {
        std::function<void(int)> selectPhase;
        std::function<void()> updateDurations;
    };

    // window: the parent of the controls and the receiver of their signals; its event filter is
    // installed on the boxes and catchers.
    SessionProfileForm(QWidget* window, PhaseTable& table, Options options, Calls calls);

    // Built in this order by the window, its own controls in between.
    void buildHeader();    // Label1, txtSessionID, chkDelayed, DTPicker1, the headings
    void buildRows();      // optPhase, txtPeriod, txtSamples, the durations; lblTotalDuration, txtTotal
    void buildCommands();  // cmdStart, cmdClear, cmdDelete, cmdOpen, cmdSaveAs
    void buildCatchers();  // picAdd(0) and picAdd(1)

    // Places the columns for the rows' font (each as wide as its texts need, at least its design
    // width), the headings over them (as many lines high as the widest wrapped heading needs in
    // its own font) and the commands to the right; the first row's top follows the headings. Run
    // once the controls are built and again when the rows' font changes.
    void placeColumns();
    const Columns& columns() const { return columns_; }
    // The first phase row's top, below the column headings.
    int top() const { return top_; }
    // The command buttons' width: the window's design width, or what the widest caption needs.
    int commandWidth() const { return commandWidth_; }
    // The right edge of the form's controls (commands included).
    int rightEdge() const;
    // The total's box Height high at Top, its label ("Session Duration:") before it, right-aligned
    // and as wide as its text in the font it has.
    void placeTotal(int top, int height);

    // The tab order of the form's controls up to the total (the durations after it where they are
    // only shown); the window appends its commands and its own controls.
    QList<QWidget*> tabOrder() const;
    static void SetTabOrder(const QList<QWidget*>& order);
    // Row i at top + i * pitch, every box height high.
    void placeRows(int top, int pitch, int height);
    // Light yellow behind a box (a value the user does not type), or the usual base colour.
    static void SetYellow(QLineEdit* box, bool yellow);
    static void Warn(const QString& text, const QString& title);
    // A box whose text it refuses (a number with two readings, a fraction in a box of whole
    // numbers): Refusal shown, the box back in the focus with its text selected; false (nothing
    // shown) for an empty Refusal.
    static bool Refuse(QLineEdit* box, const QString& refusal);
    // The box a check of every box stopped at: back in the focus with its text selected; false,
    // for the check to return.
    static bool StopAt(QLineEdit* box);
    // Whether a box's focus-out is a leaving the box checks its text on. It is not while a
    // refused box takes the focus back (the box left then is checked in its turn), when another
    // window (a message box) or a pop-up takes the focus, nor for a click on Start, which checks
    // every box itself: no box is checked, and no refusal shown, twice. Nor when the window
    // closes: closing drops what its boxes hold.
    bool checksLeaving(const QEvent* focusOut) const;

    // ---- The table on screen --------------------------------------------------------------------
    // The boxes' texts into the table (the durations only where they are typed).
    void readTable();
    // The table into the boxes: texts, visible rows and buttons, the total, Delete's state, the
    // selected phase's button. The window's event filter ignores what this does (layingOut()).
    void showTable();
    bool layingOut() const { return layingOut_; }
    bool& layingOutFlag() { return layingOut_; }
    // The phase buttons and the interval and records boxes enabled, or disabled (read-only view).
    void enableRows(bool enabled);
    // The interval box of a row gets the focus with its text selected, where it is shown.
    void focusPeriod(int row);
    // A focus catcher got the focus: the first adds a phase (or, with ten, moves on to Start or
    // Clear); the second goes back to the last phase's records.
    void picAdd_GotFocus(int index);

    // ---- Name and delayed start -----------------------------------------------------------------
    // Letters, digits, blank, "-" and "_"; trailing blanks removed. A refused name is told under
    // the title of what the user was doing: starting a session, or saving the profile.
    enum class NameFor { Start, Save };
    bool CheckSessionName(NameFor purpose = NameFor::Start);
    // The name check, then a name at all: false (with the message) when the session cannot start.
    bool nameReady();
    void chkDelayed_Click();
    // A new profile's name ("New Session", selected), no delayed start, the picker's 1-Jan-2000
    // and no profile file; Save As in the File menu.
    void newProfile();

    // ---- The profile file -----------------------------------------------------------------------
    bool hasProfile() const { return hasProfile_; }
    QString profileFile() const { return hasProfile_ ? profilePath_ : QString(); }
    QString profileTitle() const { return profileTitle_; }
    void setProfile(const QString& path);
    void clearProfile();
    // Save As: the name check, the file dialog, then save() with the chosen file as the profile;
    // a failed save keeps the profile file the window had. True when saved.
    bool saveAs(const std::function<bool()>& save);
    // The profile to open, chosen in the file dialog (empty: none).
    static QString ChooseProfileToOpen();
    // The boxes read into the table and its durations brought up to date; then the header of the
    // profile: name, phase count, delayed start and its time, with the event flag and what
    // followed the phases as the profile file gave them.
    SessionProfileData profileData();
    // Written to the profile file; false with the message when it cannot be.
    bool writeProfile(const SessionProfileData& data) const;
    // What a read profile gives the form, as far as it was read: the name, the phase count and the
    // delayed start, its time. What the form does not edit (the event flag, whatever followed the
    // phases) is kept as read and written back with the profile.
    void showProfileHeader(const SessionProfileData& data, const SessionProfileFile::ReadResult& read);
    // The profile shown no longer comes from a file (a stored session is shown): nothing read is
    // kept for the next write.
    void forgetReadContent();
    // A profile that could not be read: no profile file, the boxes as the table holds them, the message.
    void profileUnreadable();

    // ---- The main window's File menu and tools while the form is active, and after ----------------
    static void ShowFileCommands();
    static void ReleaseFileCommands();

    // ---- The controls ---------------------------------------------------------------------------
    QLabel* Label1 = nullptr;
    QLineEdit* txtSessionID = nullptr;
    QCheckBox* chkDelayed = nullptr;
    QDateTimeEdit* DTPicker1 = nullptr;
    std::array<QLabel*, 4> headings{};
    std::array<QPushButton*, 10> optPhase{};
    std::array<QLineEdit*, 10> txtPeriod{};
    std::array<QLineEdit*, 10> txtSamples{};
    std::array<QLineEdit*, 10> durations{};
    QLabel* lblTotalDuration = nullptr;
    QLineEdit* txtTotal = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdDelete = nullptr;
    std::array<QWidget*, 2> picAdd{};

private:
    bool typedDurations() const { return options_.durations == Durations::Typed; }

    QWidget* window_;
    PhaseTable& table_;
    Options options_;
    Calls calls_;
    QString profilePath_, profileTitle_;
    bool hasProfile_ = false;
    // Read from the profile file and written back as read: the form never edits them.
    int readEventFlag_ = 0;
    QByteArray readRest_;
    bool layingOut_ = false;
    Columns columns_;
    int top_ = 0;
    int commandWidth_ = 0;
};
