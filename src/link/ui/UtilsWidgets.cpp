/*
 * Helpers shared by the program's windows and input boxes: colour conversion, window placement,
 * locking of controls and the choice of printer. Placement works on frame rectangles, so sizes are
 * grown by FrameMargins, fitted, and shrunk again before resize; stored positions are twips,
 * converted with the DPI of the window's screen. Locking goes through setReadOnly, whose property
 * IsLocked and the combo box event filter read back. The chosen printer and print file live in two
 * function statics, which ProposePrinter copies into a QPrinter before the dialog and
 * KeepChosenPrinter updates after it.
 */
#include "link/ui/UtilsWidgets.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Placement.h"
#include "link/UtilsPositions.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/PrintDialog.h"
#include "platform/widgets/PrintOutput.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Utils {

namespace {

// Keeps a locked combo box from changing its choice: swallows the mouse, the wheel and the keys
// (except those that move the focus on, and the window's commands: the function keys and Copy;
// F4 opens the list) while the box's Locked property is set.
class ComboLock : public QObject {
public:
    // lockCombo looks for this object name among the box's direct children, so a box gets one
    // filter however often it is locked.
    static constexpr char kName[] = "quorvex_ComboLock";
    explicit ComboLock(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kName)); }

protected:
    // Returning true stops the event before the combo box sees it. The property is read at each
    // event, so unlocking needs no removal of the filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->property(kLockedProperty).toBool())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const auto* press = static_cast<QKeyEvent*>(event);
            const int key = press->key();
            // F4 is left out of the pass-through and falls to the last test, which swallows it.
            // F5, for example, returns false here and still reaches the window.
            if (key >= Qt::Key_F1 && key <= Qt::Key_F35 && key != Qt::Key_F4)
                return false;
            if (press->matches(QKeySequence::Copy))
                return false;
            // Tab and Backtab must pass or the focus would be stuck in the box; Escape passes so
            // that the window can act on it. Any other key is swallowed, letters and arrows
            // included.
            return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape;
        }
        default:
            return false;
        }
    }
};

// Installs the filter on first use and leaves it there; whether it blocks depends on the property
// that setReadOnly sets afterwards. The line edit of an editable box is a widget of its own, which
// the filter on the box does not watch, so it is made read-only separately.
void lockCombo(QComboBox* combo, bool locked)
{
    if (!combo->findChild<QObject*>(QLatin1String(ComboLock::kName), Qt::FindDirectChildrenOnly))
        combo->installEventFilter(new ComboLock(combo));
    if (combo->lineEdit())
        combo->lineEdit()->setReadOnly(locked);
}

// Starts as the system's default printer, asked for once at the first call. Callers write through
// the reference, and the choice lasts as long as the program runs.
QString& currentPrinter()
{
    static QString name = QPrinterInfo::defaultPrinterName();
    return name;
}

// Empty until a printout into a PDF file has been chosen or a caller names one.
QString& currentPrintFile()
{
    static QString file;
    return file;
}

}  // namespace

// A system role is looked up in the palette, and a role without a case of its own gets the window
// text colour. Anything else is a plain number with red in the lowest byte: 0x00C0FFFF gives red
// 255, green 255, blue 192.
QColor ToQColor(std::uint32_t colour, const QPalette& palette)
{
    if (Colors::IsSystemRole(colour)) {
        switch (colour) {
        case Colors::ButtonFace: return palette.color(QPalette::Button);
        case Colors::ButtonText: return palette.color(QPalette::ButtonText);
        case Colors::WindowBackground: return palette.color(QPalette::Base);
        case Colors::WindowText: return palette.color(QPalette::Text);
        default: return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QColor ToQColor(std::uint32_t colour)
{
    return ToQColor(colour, QApplication::palette());
}

// Without a window the primary screen counts; without a screen, 96 dots per inch, where one pixel
// is 15 twips.
double DotsPerInchX(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double DotsPerInchY(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Left, top, right and bottom thickness of the frame around the inner area. Measured only when the
// window is visible and its frame leaves room for a title bar, otherwise estimated. With a title
// height of 24, a frame top of 100 and an inner top of 131 are measured as 31; an inner top of 100
// fails the test and gives the estimate 4, 28, 4, 4.
QMargins FrameMargins(const QWidget* window)
{
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // A frame the platform reports without a title bar (a platform that draws none, or does not
    // tell) counts as the style's.
    if (window->isVisible() && window->frameGeometry().top() + title <= window->geometry().top()) {
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    return {border, title + border, border, border};
}

void KeepOnScreen(QWidget* window)
{
    // A child window stays where its parent puts it.
    if (!window || !window->isWindow())
        return;
    // Move places the frame; resize sizes the inner area.
    const QMargins m = FrameMargins(window);
    // For a top-level window pos() is the frame's corner while size() is the inner area, so only
    // the size is grown.
    const QRect frame(window->pos(), window->size().grownBy(m));
    // The screen the window stands on, or else the one it belongs to.
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    // The frame's centre may lie on no screen at all, for example after a screen was removed.
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect kept = KeepWithin(frame, screen->availableGeometry());
    // Test mode keeps a window left of the screen, where another screen may stand.
    if (gMode.gbTestMode && frame.left() < kept.left())
        kept.moveLeft(frame.left());
    // A window that already fits is not touched, which spares it move and resize events. The
    // margins taken off here are the same ones added above, so a size that was not cut comes back
    // unchanged.
    if (kept != frame) {
        window->move(kept.topLeft());
        window->resize(kept.size().shrunkBy(m));
    }
}

// Moves a top-level window up when its frame overlaps the band at the bottom of the main window.
// Nothing happens when the band is empty or the two do not meet.
void KeepClearOfMainBand(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QRect band = hooks::mainWindow().BottomBandOnScreen();
    const QMargins m = FrameMargins(window);
    QRect frame(window->pos(), window->size().grownBy(m));
    if (band.isEmpty() || !frame.intersects(band))
        return;
    // Up to just above the band; shrunk where the screen's free area ends above it.
    const QScreen* screen = QGuiApplication::screenAt(band.center());
    const int top = screen ? screen->availableGeometry().top() : 0;
    // QRect's bottom is the last row inside it, hence the minus one. With the band at 900, a frame
    // 550 high ends at 899 and starts at 350.
    frame.moveBottom(band.top() - 1);
    // setTop moves just the upper edge, so the frame loses height and its bottom stays above the
    // band. In the example, a free area starting at 400 leaves 500 of the 550 rows.
    if (frame.top() < top)
        frame.setTop(top);
    // No height would be left for the inner area, so the window stays where it is, over the band.
    if (frame.height() <= m.top() + m.bottom())
        return;
    window->move(frame.topLeft());
    window->resize(frame.size().shrunkBy(m));
}

// The action must be added to the window for its keys to work there. It goes through close(), so
// the window's closeEvent runs and may still refuse.
void CloseByWindowKeys(QWidget* window)
{
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("closeKeys"));
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setAutoRepeat(false);  // held down, the keys close this window, not the ones behind it
    QObject::connect(close, &QAction::triggered, window, [window] { window->close(); });
    window->addAction(close);
}

// The owner's inner area in screen coordinates. An empty rectangle means there is no usable owner:
// none at all, hidden, or minimised. Callers test for that with isEmpty().
QRect OwnerWorkArea(const QWidget* window)
{
    const QWidget* owner = window && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || owner == window || !owner->isVisible() || owner->isMinimized())
        return {};
    const auto* main = qobject_cast<const QMainWindow*>(owner);
    // The central widget of a main window lies below its menus and toolbars; any other owner
    // counts with its whole inner area.
    const QWidget* area = main && main->centralWidget() ? main->centralWidget() : owner;
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

// The part of the screen a window may take: the free area, cut at the top to where the owner's
// work area begins, so that the owner's menus stay visible.
QRect WindowRoom(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect free = screen->availableGeometry();
    const QRect work = OwnerWorkArea(window);
    // Nothing to cut: no owner, an owner on another screen, or a work area that starts at or above
    // the top of the free area.
    if (work.isEmpty() || !free.intersects(work) || work.top() <= free.top())
        return free;
    QRect room = free;
    // With a free height of 1040 from 0, a work area at 120 leaves 920 and is used; one at 600
    // leaves 440, less than half, and the whole free area is returned.
    room.setTop(work.top());
    // An owner standing low on the screen leaves too little below it: then the window may cover it.
    return room.height() >= free.height() / 2 ? room : free;
}

// Takes offset from the top left of the owner's work area and keeps the window's present size
// where it fits. Returns false, with the window untouched, if it is not top-level or has no usable
// owner; the caller then has to place it otherwise.
bool PlaceInOwnerArea(QWidget* window, const QPoint& offset)
{
    const QRect work = OwnerWorkArea(window);
    if (!window || !window->isWindow() || work.isEmpty())
        return false;
    const QMargins m = FrameMargins(window);
    QRect frame(work.topLeft() + offset, window->size().grownBy(m));
    QRect room = WindowRoom(window);
    // Larger than the room below the owner's menus, it takes what the screen has.
    if (frame.height() > room.height() || frame.width() > room.width())
        if (const QScreen* screen = window->screen())
            room = screen->availableGeometry();
    frame = KeepWithin(frame, room);
    window->move(frame.topLeft());
    window->resize(frame.size().shrunkBy(m));
    KeepOnScreen(window);
    return true;
}

// Centres on the owner's screen, or the primary one without an owner. The frame is first cut to
// the free area, so a window larger than the screen is made smaller.
void CentreOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QMargins m = FrameMargins(window);
    QRect frame(QPoint(0, 0), window->size().grownBy(m).boundedTo(free.size()));
    frame.moveCenter(free.center());
    window->move(frame.topLeft());
    window->resize(frame.size().shrunkBy(m));
}

void ShowInFront(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    // Only the minimised flag is cleared, so a window that was maximised before comes back
    // maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // The window has to be shown before it can be raised and given the focus.
    window->show();
    window->raise();
    window->activateWindow();
}

// Stores the frame's corner together with the inner size, both in twips; RestoreFormPosition hands
// them to move and resize in the same sense. At 96 dots per inch, 100 pixels are stored as 1500. A
// minimised or maximised window is saved as it stands when restored, and is left restored.
void SaveFormPosition(QWidget* window, const QString& section)
{
    if (!window)
        return;
    QPoint framePos = window->pos();
    QSize size = window->size();
    if (window->isMinimized() || window->isMaximized()) {
        // The normal geometry is the inner area; its frame sits as far off as it does now.
        const QRect normal = window->normalGeometry();
        if (normal.isValid()) {
            // Must be worked out before showNormal changes both geometries. With the inner area 8
            // right of and 31 below the frame's corner, a normal place of 200, 131 is saved as
            // 192, 100.
            framePos = normal.topLeft() - (window->geometry().topLeft() - window->frameGeometry().topLeft());
            size = normal.size();
            window->showNormal();
        } else {
            // A child window (a frame inside the main window) keeps no normal geometry of its
            // own: it is restored first and saved as it then stands.
            window->showNormal();
            framePos = window->pos();
            size = window->size();
        }
    }
    const double dpiX = DotsPerInchX(window);
    const double dpiY = DotsPerInchY(window);
    WriteFormPosition(section, FormPosition{PixelsToTwips(framePos.x(), dpiX), PixelsToTwips(framePos.y(), dpiY),
                                            PixelsToTwips(size.width(), dpiX), PixelsToTwips(size.height(), dpiY)});
}

// Reads the section's position, with the defaults for a section that has none, and fits it to the
// screens or to the parent. Returns true only when the window was placed through the owner's work
// area; false also covers the ordinary placement, so it does not mean failure.
bool RestoreFormPosition(QWidget* window, const QString& section, qint64 defaultLeft, qint64 defaultTop,
                         qint64 defaultWidth, qint64 defaultHeight)
{
    if (!window)
        return false;
    const FormPosition p = ReadFormPosition(section, FormPosition{defaultLeft, defaultTop, defaultWidth, defaultHeight});
    const double dpiX = DotsPerInchX(window);
    const double dpiY = DotsPerInchY(window);
    // At least one pixel each way, so that a stored width or height of 0 still gives a valid
    // rectangle.
    QRect placed(TwipsToPixels(static_cast<double>(p.Left), dpiX), TwipsToPixels(static_cast<double>(p.Top), dpiY),
                 qMax(1, TwipsToPixels(static_cast<double>(p.Width), dpiX)),
                 qMax(1, TwipsToPixels(static_cast<double>(p.Height), dpiY)));
    if (window->isWindow()) {
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas << screen->availableGeometry();
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
        // A remembered place on no screen now (a screen since unplugged or made smaller) is no
        // place: the window opens at its default place, at the size it remembers.
        bool remembered = HasFormPosition(section);
        // Any change PlaceOnScreens would make counts as the place being lost. The flag is cleared
        // so that the check against the owner's menus below applies to the default place too.
        if (remembered && PlaceOnScreens(placed, areas, primaryArea) != placed) {
            placed.moveTopLeft(QPoint(TwipsToPixels(static_cast<double>(defaultLeft), dpiX),
                                      TwipsToPixels(static_cast<double>(defaultTop), dpiY)));
            remembered = false;
        }
        // Run again, because the default place put in above has not been fitted to the screens
        // yet.
        placed = PlaceOnScreens(placed, areas, primaryArea);
        // A window that remembers no place of its own does not start over its owner's title bar,
        // menus and toolbar: its default place counts from the owner's work area.
        const QRect work = OwnerWorkArea(window);
        // A work area that is not empty proves that there is a parent, so the next line can use it
        // unchecked.
        if (!work.isEmpty() && !remembered) {
            const QRect owner = window->parentWidget()->window()->frameGeometry();
            // The strip from the top of the owner's frame down to its work area: title bar, menus
            // and toolbars.
            const QRect menus(owner.left(), owner.top(), owner.width(), work.top() - owner.top());
            if (QRect(placed.topLeft(), placed.size().grownBy(FrameMargins(window))).intersects(menus)) {
                // The size goes first, because PlaceInOwnerArea works from the window's present
                // size. The default place then becomes an offset: 40, 60 with a work area at 0,
                // 120 ends at 40, 180.
                window->resize(placed.size());
                return PlaceInOwnerArea(window, placed.topLeft());
            }
        }
    } else if (const QWidget* parent = window->parentWidget(); parent && !parent->rect().isEmpty()) {
        // A child window (inside the main window's area) stays within its parent.
        placed = PlaceOnScreens(placed, {parent->rect()}, parent->rect());
    }
    window->move(placed.topLeft());
    window->resize(placed.size());
    // A top-level window stands wholly on its screen, title bar included.
    KeepOnScreen(window);
    return false;
}

// Gives a visible box the focus and selects its text, for line edits, spin boxes, text boxes and
// editable combo boxes; other widgets only get the focus.
void SelectAllText(QWidget* textBox)
{
    // setFocus can run focus handlers that call this function again; the flag ends such a nested
    // call at once.
    static bool running = false;
    if (!textBox || running)
        return;
    running = true;
    auto selectAll = [](QWidget* box) {
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(box))
            spin->selectAll();
        else if (auto* text = qobject_cast<QTextEdit*>(box))
            text->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
            plain->selectAll();
        else if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
            combo->lineEdit()->selectAll();
    };
    if (textBox->isVisible())
        textBox->setFocus(Qt::OtherFocusReason);
    selectAll(textBox);
    // A mouse click that gave the focus places the cursor after this call; select again once
    // the click has been handled.
    QTimer::singleShot(0, textBox, [box = QPointer<QWidget>(textBox), selectAll] {
        // By then the box may have been deleted or the focus moved on; in both cases nothing is
        // selected.
        if (box && box->hasFocus())
            selectAll(box);
    });
    running = false;
}

// Minimum sizes are in twips and count the whole frame. True means that the window was already
// large enough; false means null, minimised, or just resized, so the caller should not lay out on
// the old size. Height is corrected first, and width waits for the next call.
bool EnforceMinSize(QWidget* window, qint64 smallestWidth, qint64 smallestHeight)
{
    if (!window || window->isMinimized())
        return false;
    const double dpiX = DotsPerInchX(window);
    const double dpiY = DotsPerInchY(window);
    const QRect frame = window->frameGeometry();
    const int extraW = frame.width() - window->width();
    const int extraH = frame.height() - window->height();
    // Rounded up, or the result could fall short of the minimum again: 1000 twips at 96 dots per
    // inch are 66.7 pixels, and 66 would be only 990 twips, while 67 are 1005.
    auto atLeast = [](qint64 twips, double dpi) {
        return static_cast<int>(std::ceil(static_cast<double>(twips) * dpi / 1440.0));
    };
    if (PixelsToTwips(frame.height(), dpiY) < smallestHeight) {
        if (window->isMaximized())
            window->showNormal();
        // resize takes the inner size, so the frame's share is taken off the minimum.
        window->resize(window->width(), qMax(1, atLeast(smallestHeight, dpiY) - extraH));
        return false;
    }
    if (PixelsToTwips(frame.width(), dpiX) < smallestWidth) {
        if (window->isMaximized())
            window->showNormal();
        window->resize(qMax(1, atLeast(smallestWidth, dpiX) - extraW), window->height());
        return false;
    }
    return true;
}

// Text and spin boxes answer with their own read-only state, even when something other than
// setReadOnly set it. Combo boxes and the rest have no such state and answer with the property,
// which is false if never set.
bool IsLocked(const QWidget* control)
{
    if (!control)
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(control))
        return text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return spin->isReadOnly();
    return control->property(kLockedProperty).toBool();
}

namespace {
void setReadOnly(QWidget* control, bool locked)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setReadOnly(locked);
    else if (auto* text = qobject_cast<QTextEdit*>(control))
        text->setReadOnly(locked);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setReadOnly(locked);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->setReadOnly(locked);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        lockCombo(combo, locked);
    // Set for every kind of control: the combo box filter does nothing without it, and IsLocked
    // relies on it for controls that have no read-only state.
    control->setProperty(kLockedProperty, locked);
}

// Starts from the control's own palette, so its other colours stay. Combo boxes get the button
// colours as well, since a style may draw them like a button.
void setBackground(QWidget* control, const QColor& background, const QColor& foreground)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, foreground);
    if (qobject_cast<QComboBox*>(control)) {
        palette.setColor(QPalette::Button, background);
        palette.setColor(QPalette::ButtonText, foreground);
    }
    control->setPalette(palette);
}
}  // namespace

// Acts only while both keys are down at the moment of the call; UnlockBox does the same without
// asking for keys.
void UnlockOnCtrlAlt(QWidget* textBox)
{
    if (!textBox || !platform::desktop().ctrlDown() || !platform::desktop().altDown())
        return;
    UnlockBox(textBox);
}

void UnlockBox(QWidget* textBox)
{
    // A box that is not locked keeps its colours and tag, so the yellow marks only boxes opened
    // this way.
    if (!textBox || !IsLocked(textBox))
        return;
    setReadOnly(textBox, false);
    // Back in the Tab order, so that a user who typed into it and moved on can come back.
    if (textBox->focusPolicy() != Qt::NoFocus)
        textBox->setFocusPolicy(static_cast<Qt::FocusPolicy>(textBox->focusPolicy() | Qt::TabFocus));
    constexpr std::uint32_t lightYellow = Colors::RGB(255, 255, 192);
    QPalette palette = textBox->palette();
    palette.setColor(QPalette::Base, ToQColor(lightYellow));
    textBox->setPalette(palette);
    // The colour also goes into the tag as a decimal number in text form, where other code can
    // read it without going through the palette.
    textBox->setProperty(kTagProperty, QString::number(lightYellow));
}

void RevealOnCtrlAlt(QWidget* button)
{
    if (!platform::desktop().ctrlDown() || !platform::desktop().altDown())
        return;
    RevealButton(button);
}

void RevealButton(QWidget* button)
{
    if (!button)
        return;
    button->setVisible(true);
    button->setEnabled(true);
}

// The keyboard way to an override, independent of the key state that the two CtrlAlt functions ask
// for. The shortcut belongs to the window and goes with it, so whatever act captures must live as
// long as the window does.
void OnOverrideKey(QWidget* window, std::function<void()> act)
{
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space), window);
    key->setObjectName(QStringLiteral("OverrideKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, std::move(act));
}

// State and looks change together; SetLockedColors alone changes colours and Tab order but leaves
// the control editable.
void LockControl(QWidget* control, bool locked)
{
    if (!control)
        return;
    setReadOnly(control, locked);
    SetLockedColors(control, locked);
}

void SetLockedColors(QWidget* control, bool locked)
{
    if (!control)
        return;
    const QPalette& app = QApplication::palette();
    if (locked) {
        setBackground(control, ToQColor(Colors::ButtonFace, app), ToQColor(Colors::ButtonText, app));
        // Only the Tab bit goes, so a locked box with strong focus can still be clicked and its
        // text copied. Qt::StrongFocus, 11, becomes 10, and unlocking sets the bit again.
        control->setFocusPolicy(static_cast<Qt::FocusPolicy>(control->focusPolicy() & ~Qt::TabFocus));
    } else {
        setBackground(control, ToQColor(Colors::WindowBackground, app), ToQColor(Colors::WindowText, app));
        // A control that takes no focus at all must not enter the Tab order through unlocking.
        if (control->focusPolicy() != Qt::NoFocus)
            control->setFocusPolicy(static_cast<Qt::FocusPolicy>(control->focusPolicy() | Qt::TabFocus));
    }
}

// Makes deviceName the current printer, ignoring case. False means that no such printer is
// installed, and the current one then stays.
bool SelectPrinter(const QString& deviceName)
{
    QString& current = currentPrinter();
    if (!current.isEmpty() && current.compare(deviceName, Qt::CaseInsensitive) == 0)
        return true;
    // The PDF printer is the program's own entry, so it is accepted without being in the system's
    // list. Storing the constant's spelling lets the other functions compare it exactly.
    if (deviceName.compare(QLatin1String(kPdfPrinterName), Qt::CaseInsensitive) == 0) {
        current = QLatin1String(kPdfPrinterName);
        return true;
    }
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    for (const QString& name : installed) {
        if (name.compare(deviceName, Qt::CaseInsensitive) == 0) {
            // Keeps the system's spelling rather than the caller's.
            current = name;
            return true;
        }
    }
    return false;
}

QString CurrentPrinterName()
{
    return currentPrinter();
}

QString CurrentPrintFile() { return currentPrintFile(); }

// Sets up the printer with the current choice before a dialog opens. An empty pdfFile means the
// file of the last PDF printout; with no current printer the QPrinter keeps its own default.
void ProposePrinter(QPrinter& printer, const QString& pdfFile)
{
    const QString current = CurrentPrinterName();
    if (current == QLatin1String(kPdfPrinterName)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile.isEmpty() ? CurrentPrintFile() : pdfFile);
    } else if (!current.isEmpty()) {
        printer.setPrinterName(current);
    }
}

// Takes over what the dialog left in the printer and returns the name to remember. PDF output
// counts as the PDF printer only with a file name; otherwise the printer's own name is returned,
// even if SelectPrinter does not find it.
QString KeepChosenPrinter(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        currentPrinter() = QLatin1String(kPdfPrinterName);
        currentPrintFile() = printer.outputFileName();
        return currentPrinter();
    }
    SelectPrinter(printer.printerName());
    return printer.printerName();
}

// Proposes the section's remembered printer and file, with the current ones standing in for
// missing entries, then asks the user. The section is written only after the dialog was accepted.
bool ChoosePrinter(QPrinter& printer, const QString& section, QPageLayout::Orientation orientation,
                   const QString& title)
{
    SelectPrinter(AppSettings::GetText(section, QStringLiteral("Printer"), CurrentPrinterName()));
    ProposePrinter(printer, AppSettings::GetText(section, QStringLiteral("PrintFile"), CurrentPrintFile()));
    printer.setPageOrientation(orientation);
    if (!platform::printDialog().choose(printer, title))
        return false;
    const QString chosen = KeepChosenPrinter(printer);
    if (!chosen.isEmpty())
        AppSettings::SaveText(section, QStringLiteral("Printer"), chosen);
    // The file is saved for PDF output only, so choosing a real printer leaves the section's
    // remembered file as it was.
    if (chosen == QLatin1String(kPdfPrinterName))
        AppSettings::SaveText(section, QStringLiteral("PrintFile"), CurrentPrintFile());
    return true;
}

// Prints a picture of the window's contents at its size on the screen, made smaller if the page
// requires it. A cancelled dialog ends it silently; failures after that are shown as a warning.
void PrintWindowImage(QWidget& window, const QString& dialogTitle)
{
    QPrinter printer;
    ProposePrinter(printer);
    if (!platform::printDialog().choose(printer, dialogTitle))
        return;
    KeepChosenPrinter(printer);
    const QPixmap image = window.grab();
    // A printout into a file replaces the chosen file only when it is complete.
    platform::PrintOutput output(printer);
    QString error;
    if (!output.open(error)) {
        platform::prompts().warning(error, platform::appTitle());
        return;
    }
    const QString printerFailure = QStringLiteral("The window could not be printed: the printer reported a failure.");
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::prompts().warning(output.failure(printerFailure), platform::appTitle());
        return;
    }
    const QRect page = painter.viewport();
    // Printer dots per screen pixel. At 600 and 96 dots per inch this is 6.25, so an image 1000
    // wide needs 6250 dots; on a page 4800 wide the scale drops to 4.8. One scale serves both
    // directions, which keeps the proportions.
    double scale = double(printer.resolution()) / double(std::max(1, window.logicalDpiX()));
    if (image.width() * scale > page.width())
        scale = double(page.width()) / image.width();
    // The smaller scale wins, so fitting the height cannot undo the fit to the width.
    if (image.height() * scale > page.height())
        scale = std::min(scale, double(page.height()) / image.height());
    painter.scale(scale, scale);
    painter.drawPixmap(0, 0, image);
    // The painter must end before finish is called, because ending completes the print job and
    // tells whether it succeeded. An empty text from finish means success.
    const bool printed = painter.end();
    if (const QString failure = output.finish(printed, printerFailure); !failure.isEmpty())
        platform::prompts().warning(failure, platform::appTitle());
}

}  // namespace Utils
