#pragma once

// The shared helpers that work on widgets: window positions, text selection, locked controls,
// the Ctrl+Alt service overrides, the smallest window size and the current printer.

#include <QColor>
#include <QMargins>
#include <QPageLayout>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QPalette;
class QPrinter;
class QWidget;

namespace Utils {

// The dynamic property that plays the part of a control's Tag (a text).
inline constexpr char kTagProperty[] = "Tag";
// The dynamic property that holds a control's locked state where Qt has no read-only property.
inline constexpr char kLockedProperty[] = "Locked";

// A colour of the program (red + 256 x green + 65536 x blue, or a system role of Colors.h) as a
// QColor, system roles taken from Palette.
QColor ToQColor(std::uint32_t colour, const QPalette& palette);
QColor ToQColor(std::uint32_t colour);

// Stores the window's left, top, width and height in twips in Section (restoring it from
// minimised or maximised first).
void SaveFormPosition(QWidget* window, const QString& section);
// Moves the window to the position stored in Section (the defaults, in twips, where a key is
// absent), in one step. Left and top place the window's frame; width and height are the size of
// its inner area. A top-level window that Section remembers nothing of, whose default place would
// cover its owner's title bar, menus or toolbar, takes its default left and top from the top left
// of the owner's work area instead (PlaceInOwnerArea), so that the next click on a menu still
// reaches the menu; then it returns True. A remembered place that lies on none of the screens
// now (saved on a larger or another screen) counts as none: the window opens at its default
// place, keeping its remembered size.
bool RestoreFormPosition(QWidget* window, const QString& section, qint64 defaultLeft, qint64 defaultTop,
                         qint64 defaultWidth, qint64 defaultHeight);
// Moves a top-level window up (and if need be shrinks it) so that its frame leaves the main
// window's bottom band uncovered (hooks::MainWindow::BottomBandOnScreen: the dial-out banner, the
// progress bar, the status bar). For the windows that open at the bottom of the screen by default,
// when they remember no place of their own.
void KeepClearOfMainBand(QWidget* window);
// Ctrl+F4 and Ctrl+W close Window, a top-level window of its own, as they close a child window of
// the main window: the platform's keys for closing the window in front.
void CloseByWindowKeys(QWidget* window);
// Moves (and if need be shrinks) a top-level window so that it stands wholly on its screen's
// free area, frame and title bar included (test mode keeps a window left of the screen).
// RestoreFormPosition ends with it.
void KeepOnScreen(QWidget* window);
// Where the main window that Window belongs to (its parent's window) shows its own windows: its
// central area, below its menu bar and toolbar and above its status bar, on the screen. Empty
// when Window has no owner or the owner is not shown.
QRect OwnerWorkArea(const QWidget* window);
// The part of its screen's free area that top-level Window may take without covering its
// owner's title bar, menus and toolbar: from the top of the owner's work area down, when the
// owner is shown on that screen; else the whole free area.
QRect WindowRoom(const QWidget* window);
// Puts top-level Window, frame and title bar included, at Offset (pixels) from the top left of
// its owner's work area, no larger than its room (WindowRoom) and wholly on the screen. False
// (and the window left as it is) when the owner is not shown.
bool PlaceInOwnerArea(QWidget* window, const QPoint& offset);
// Centres top-level Window, frame and title bar included, on the free area of the screen its
// owner stands on (the primary screen without one), no larger than that area.
void CentreOnScreen(QWidget* window);
// Shows top-level Window in front of the others with the focus, as a window the user opens or
// chooses again: a minimised one comes back (a maximised one stays maximised). Some platforms
// show a tool window without activating it, and none activates a window that is shown already.
void ShowInFront(QWidget* window);
// The title bar and borders around a top-level window: as they stand once it is shown, before
// that (or where the platform reports no title bar) the style's title bar and borders of 4 pixels.
QMargins FrameMargins(const QWidget* window);
// The screen's logical resolution for Window (96 without a screen).
double DotsPerInchX(const QWidget* window);
double DotsPerInchY(const QWidget* window);

// Gives the text box the focus (when visible) and selects its whole text; a call made while
// another runs is ignored.
void SelectAllText(QWidget* textBox);
// False for a minimised window; when the window (its frame) is lower than SmallestHeight twips it
// is restored to the normal state, given that height, and False returned; else the same for the
// width; else True.
bool EnforceMinSize(QWidget* window, qint64 smallestWidth, qint64 smallestHeight);
// With Ctrl and Alt held and the box locked: unlocks it, colours it light yellow and keeps that
// colour's number as decimal text in its Tag.
void UnlockOnCtrlAlt(QWidget* textBox);
// The same without looking at the keys, for an override already granted while they were held (the
// password box it asked for has taken the keys since). The box opened joins the Tab order again.
void UnlockBox(QWidget* textBox);
// With Ctrl and Alt held: makes the button visible and enabled.
void RevealOnCtrlAlt(QWidget* button);
// The same without looking at the keys (see UnlockBox).
void RevealButton(QWidget* button);
// The keys of the service overrides, for a user without a mouse: Ctrl+Alt+Space does what Ctrl+Alt
// and a click do, on the control the dialog's Act chooses by the focus (a locked box beside it,
// the sessions banner). Act runs while Window is the active window; Ctrl and Alt are held then,
// so it does not look at them again.
void OnOverrideKey(QWidget* window, std::function<void()> act);
// Sets the control's locked (read-only) state, then its colours and tab stop (SetLockedColors).
// A combo box has no read-only state of its own: while locked it ignores the mouse, the wheel
// and the keys that would change its choice.
void LockControl(QWidget* control, bool locked);
// A locked control leaves the tab order and takes the button-face and button-text colours; an
// unlocked one joins the tab order and takes the window and window-text colours.
void SetLockedColors(QWidget* control, bool locked);
// The control's locked state as LockControl set it (read-only for text boxes).
bool IsLocked(const QWidget* control);

// The name the program keeps for the printer dialog's print into a PDF file, which has no device
// name of its own: stored and selected as a printer's name is, it opens the dialog on the PDF file
// again.
inline constexpr char kPdfPrinterName[] = "Print to File (PDF)";
// Makes the installed printer whose name equals DeviceName, ignoring case, the program's current
// printer and returns True; False when there is none (the current printer stays). The PDF printer
// (kPdfPrinterName) is always there.
bool SelectPrinter(const QString& deviceName);
// The program's current printer (the system's default until SelectPrinter chooses another).
QString CurrentPrinterName();
// The file the last print into a PDF file went to in this run (empty before one).
QString CurrentPrintFile();
// Sets Printer up as the print dialog is to propose it: on the current printer, or, when that is
// the PDF printer, printing into PdfFile (the current print file when empty).
void ProposePrinter(QPrinter& printer, const QString& pdfFile = {});
// The printer the print dialog confirmed on Printer made the current one, and its name returned to
// be stored: the device name, or kPdfPrinterName with its file kept as the current print file.
QString KeepChosenPrinter(const QPrinter& printer);
// The printer dialog of a print that keeps its printer in the settings: the printer stored under
// Section/Printer (the current printer when none) made the current one, the dialog captioned Title
// opened on it in Orientation, and, once confirmed, the printer chosen stored there and made the
// current one. A print into a PDF file is stored as kPdfPrinterName and its file under
// Section/PrintFile, which the next dialog proposes again. False, with nothing stored, when the
// user cancelled.
bool ChoosePrinter(QPrinter& printer, const QString& section, QPageLayout::Orientation orientation,
                   const QString& title);
// Prints the window as drawn on screen, at its size on screen, made smaller only to fit the page,
// after the print dialog (captioned DialogTitle, on the current printer) is confirmed. A cancelled
// dialog prints nothing; errors while printing are ignored.
void PrintWindowImage(QWidget& window, const QString& dialogTitle);

}  // namespace Utils
