#pragma once

// The File Display window ("File Display"): a child window of the main window that shows one
// data file (".tvd") or compensated file (".tvb"): a header band naming the instrument and the
// session, and the record grid, which holds the fixed block of headings, statistics and
// calibration rows above one page of records. A scroll bar pages through the file; only one
// page is ever in the grid, whatever the file's size. The window also exports the file for a
// spreadsheet (CSV or workbook) and prints it page by page.
//
// The logic is in the core: the grid's cells (RecordGrid), the paging arithmetic (paging::), the
// export table and its writers (ExportTable, WriteCsv, WriteWorkbook). The window reads the file
// through its own CSensor, shows and forwards. There is one window: every caller works on it.
//   frmData.cpp        loading, the header, the grid, paging, layout, drops, the shell's members
//   frmDataOutput.cpp  export and printing

#include "datafiles/RecordGrid.h"
#include "platform/ProgressPace.h"
#include "shell/ChildWindow.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class CSensor;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QMdiSubWindow;
class QPainter;
class QProgressBar;
class QScrollBar;
class QTableWidget;
namespace widgets {
class FrozenColumnsTable;
}
class QTimer;
class QUrl;

class frmData : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    // Installs the window's entry point for the shell (services::dataWindow); once at start-up.
    static void Install();
    // The window while it exists, nullptr otherwise.
    static frmData* Instance();
    static bool Loaded();

    // Opens FileName (an empty name asks with the open dialog), shows the window and gives it
    // the focus. True when the window shows a file afterwards; otherwise the window has closed.
    static bool Display(const QString& fileName);
    // The loaded file's name, empty when none.
    static QString CurrentFile();

    // Loads one file; false (with the reason shown) when nothing is shown afterwards.
    bool LoadFile(const QString& fileName);
    // Closes the window.
    void Unload();
    void BringToFront();
    void SetMaximized() { maximized_ = true; }

    // The export of the loaded file: FilterIndex 1 a CSV file, 2 a workbook (".xlsx"). It stops,
    // leaving nothing behind, when the window closes or shows another file while it writes.
    void Export(const QString& fileName, int filterIndex);
    // The file an export to FileName writes (its extension given by FilterIndex).
    static QString ExportTarget(const QString& fileName, int filterIndex);
    // The session data printed page by page; stopped, with nothing kept, when the window closes
    // or shows another file between the pages.
    void PrintSessionData();

    // Fills the grid with Lines records from TopRecord (a negative argument takes the window's
    // own value).
    void DisplayScreen(qint64 topRecord, qint64 lines);

    // ChildWindow.
    bool mnuFileOpen() override;
    bool mnuFileClose() override;
    bool mnuFileExport() override;
    bool mnuFilePrint() override;
    bool SetFontSize(int points) override;
    bool Dump() override;
    bool DebugParams() override;

    // State the tests read.
    qint64 TopRecord() const { return mTopRecord; }
    qint64 PageLines() const { return mPageLines; }
    qint64 RecordCount() const { return mRecordCount; }
    qint64 ScrollStep() const { return mScrollStep; }
    int RowHeight() const { return mRowHeight; }
    bool ShowRaw() const { return mShowRaw; }
    bool IsCompensated() const { return mIsCompensated; }
    const datafiles::RecordGrid& grid() const { return grid_; }
    CSensor* sensor() const { return mSensor.get(); }
    QString RowTip(int gridRow) const;
    // A drop of files on the grid: one data or compensated file is opened (after the drop's own
    // event, inside the busy guard); true when it will be.
    bool DropFiles(const QList<QUrl>& urls);
    // Scroll-bar handling as the user's moves do it.
    void vsb_Change();
    void vsb_Scroll();
    // Paging by the keyboard (Up, Down, PageUp, PageDown, Ctrl+Home, Ctrl+End) and by the mouse
    // wheel (AngleDelta in eighths of a degree, 120 a notch), as through the scroll bar. False for a
    // key that does not page, Down on the last page and Up on the first included.
    bool PageByKey(int key, Qt::KeyboardModifiers modifiers);
    void PageByWheel(int angleDelta);

    // Twips of one printed record row and the page's paper height decide the records a printed
    // page holds; below one record the printout is refused.
    static qint64 PrintLinesPerPage(double paperHeightTwips, int rowHeightTwips, int fixedRows);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmData();
    ~frmData() override;
    void buildControls();
    QMdiSubWindow* subWindow() const;
    // Another child window of the main window is the active one: this window, loaded behind it
    // (while its open dialog is up), leaves the FontSize submenu and the File menu to that one.
    bool behindAnotherChild() const;
    void Form_Load();
    void Form_Activate();
    void Form_Deactivate();
    void Form_Unload();
    void openDialog(bool unloadWhenEmpty);
    void onProgress(qint32 record, bool& cancel);
    void showHeader();
    void GridInit();
    void applyGridColumns();
    void Form_Resize();
    // Makes a newly opened window large enough for its header, columns and a page of records.
    void growToContents();
    void setScrollRange(qint64 previousPageLines);
    void chkStatistics_Click();
    void Timer1_Timer();
    bool gridScrollsSideways() const;
    int fontPoints() const;
    void configureFileMenus(bool fileOpen);
    bool dropAccepted(const QMimeData* data) const;

    // Shared with an export or a printout that runs while events let the window close or load
    // another file.
    std::shared_ptr<CSensor> mSensor;
    std::shared_ptr<CSensor> mSensorBaro;
    QString mFileName;
    qint64 mTopRecord = -1;
    qint64 mRecordCount = 0;
    qint64 mPageLines = 0;
    int mChannelCount = 0;
    int mRowHeight = 240;
    bool mIsCompensated = false;
    bool mShowRaw = false;
    bool mBusy = true;
    std::array<QString, 101> mRowTips;
    int mFixedRows = datafiles::RecordGrid::FixedRows;
    qint64 mScrollStep = 1;
    bool loaded_ = false;
    bool maximized_ = false;
    // Shown with a file: only then has the window a place of its own to keep at unload (a window
    // whose open dialog was cancelled, or whose file did not load, was never on the screen).
    bool shown_ = false;
    bool unloading_ = false;
    int wheelRest_ = 0;
    datafiles::RecordGrid grid_;
    platform::ProgressPace readPace_;

    QFrame* framInfo = nullptr;
    std::array<QLabel*, 5> lblInfo{};
    std::array<QLabel*, 5> lblData{};
    QCheckBox* chkStatistics = nullptr;
    // Rec# and Date/Time (columns 0 and 1) stay in view while the values scroll sideways.
    widgets::FrozenColumnsTable* gridData = nullptr;
    QScrollBar* vsb = nullptr;
    QLineEdit* txtScroll = nullptr;
    QWidget* picFocus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};
