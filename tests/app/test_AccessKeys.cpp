// Every access key the program's windows name, by the keys: the main window's menus and their
// items (Alt and the menu's letter, then the item's letter), the child windows' controls, and the
// controls of every dialog the menus open (a label's letter moves the focus to its box, a check
// box's toggles it, a button's presses it). A letter that two controls of one window claim would
// only move the focus between them, and a key the menu bar takes from a child window would open
// a menu instead: both show here.

#include "KeyboardUser.h"

#include "graph/frmGraph.h"
#include "sessions/frmSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// The letter an ampersand marks in Text ('\0' for none).
QChar accessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

Qt::Key keyOf(QChar letter) { return Qt::Key(letter.unicode()); }

// The menus of the menu bar, each with the items the command table gives an access key, by the
// captions the table gives them.
struct MenuKeys {
    const char* menu;
    const char* caption;
    std::vector<const char*> items;  // captions of items with an access key, submenus included
};
const std::vector<MenuKeys>& menuKeys()
{
    static const std::vector<MenuKeys> table = {
        {"mnuFile", "&File", {"&New", "&Open...", "&Close", "&Save", "Save &As...", "&Export...", "&Print...", "E&xit"}},
        {"mnuView", "&View", {"&Sensor Window", "Sessio&n Window", "File &Display Window", "File &Graphing Window",
                              "&Rescan Sensors", "Rescan Se&lected Sensor", "Scan Specific &Address Range",
                              "&Modbus Statistics"}},
        {"mnuOptions", "&Options", {"Display &Units...", "&Company Name...", "Default Data &Folder...",
                                    "Default 1-&Wire ID Folder...", "Co&nnections...", "Co&mmunication...",
                                    "&Baud Rate...", "Change &Password...", "&Log Communication Errors to File",
                                    "Font&Size", "Factor&y Options", "&Automatically Scan at Startup",
                                    "Short &Initial Radio Wakeup"}},
        {"mnuSession", "&Session", {"&New", "&Examine Profile", "&Upload...", "&Pause", "&Resume", "&Terminate",
                                    "Erase &All Sessions...", "&Batch Operations"}},
        {"mnuSessionBatch", "&Batch Operations", {"Batch &New Session...", "Batch Session &Upload...",
                                                  "Batch Session &Erase..."}},
        {"mnuConfig", "&Configure", {"Sensor &Clock...", "Sensor &Description...", "Sensor &Address...",
                                     "Sensor Co&ntinuous Rate...", "&Warm Up Time...", "Accumulator &Settings...",
                                     "&Reset Accumulator...", "&Timeouts...", "&Erase All Sessions",
                                     "&Field Calibration...", "Ad&vanced", "Factory Set&up"}},
        {"mnuConfigAdvanced", "Ad&vanced", {"&Download Firmware...", "Advanced &Calibration...", "&Monitor Settings...",
                                            "&Filtering Level...", "Sensor &Baud Rate...", "Direct Read &Units...",
                                            "&SDI-12 Setup...", "1-&Wire Table...", "&Radio...", "&Power Saver Mode"}},
        {"mnuConfigFactory", "Factory Set&up", {"&Serial Number...", "Sensor &Range..."}},
        {"mnuUtil", "&Utilities", {"&Barometric Compensation Utility...", "&Find sensors...", "&Advanced Utilities",
                                   "Test &Communications...", "&Radio Channel...", "&Default Address..."}},
        {"mnuUtilitiesAdvanced", "&Advanced Utilities", {"&Initialize Sensor...", "&Radio Sensor Mapper...",
                                                         "&Switch Scheduling...", "Enable &Manual Switching",
                                                         "Enable 1-&Wire Query", "&Address Recovery Utility..."}},
        {"mnuWindow", "&Window", {"&Cascade", "Tile &Horizontal", "Tile &Vertical"}},
        {"mnuHelp", "&Help", {"&Manual", "&VQK on the web", "&Hidden Commands", "&About..."}},
    };
    return table;
}

}  // namespace

TEST(AccessKeys, EveryMenuAndItemOfTheMenuBarOpensByItsLetter)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    Main& main = p.main();
    // The Session menu's session commands are offered on a session node.
    keys.press(Qt::Key_Down);
    p.nodeReadTick();
    ASSERT_EQ(p.selectedNode(), QStringLiteral("S001P001"));
    // The items' commands are not run (the program ends with this test): only which item the
    // menu takes a letter for is seen.
    for (QAction* a : main.findChildren<QAction*>())
        QObject::disconnect(a, &QAction::triggered, &main, nullptr);
    QStringList taken;
    for (QMenu* m : main.findChildren<QMenu*>())
        QObject::connect(m, &QMenu::triggered, m, [&taken](QAction* a) { taken << a->text(); });

    // A menu of the bar (or a submenu, through the menus above it) opened by the keys.
    const std::function<bool(const QString&)> open = [&](const QString& name) {
        QMenu* menu = main.menu(name);
        if (!menu)
            return false;
        QWidget* parent = menu->menuAction()->associatedObjects().isEmpty()
                              ? nullptr
                              : qobject_cast<QWidget*>(menu->menuAction()->associatedObjects().first());
        auto* above = qobject_cast<QMenu*>(parent);
        if (above) {
            if (!open(above->objectName()))
                return false;
            keys.press(keyOf(accessKey(menu->title())));
        } else {
            keys.press(QKeyCombination(Qt::AltModifier, keyOf(accessKey(menu->title()))));
        }
        return QApplication::activePopupWidget() == menu;
    };
    const auto closeMenus = [&] {
        while (QApplication::activePopupWidget())
            keys.press(Qt::Key_Escape);
        keys.target();
    };

    for (const MenuKeys& row : menuKeys()) {
        SCOPED_TRACE(row.caption);
        QMenu* menu = main.menu(QLatin1String(row.menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), QString::fromUtf8(row.caption));
        for (const char* caption : row.items) {
            SCOPED_TRACE(caption);
            QAction* item = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == QString::fromUtf8(caption))
                    item = a;
            ASSERT_NE(item, nullptr) << "no item of this caption";
            if (!reachable(item))
                continue;  // not offered for this instrument: its letter is checked where it is
            EXPECT_TRUE(open(QLatin1String(row.menu)));
            taken.clear();
            keys.press(keyOf(accessKey(QString::fromUtf8(caption))));
            taken.removeDuplicates();  // a submenu's item is told by the menus above it too
            if (item->menu())
                EXPECT_EQ(QApplication::activePopupWidget(), item->menu());
            else
                EXPECT_EQ(taken, QStringList{QString::fromUtf8(caption)});
            closeMenus();
        }
    }
}

namespace {

// Menu and the menus its items open, in turn.
void addMenus(QMenu* menu, QList<QMenu*>& menus)
{
    menus << menu;
    for (QAction* a : menu->actions())
        if (a->menu())
            addMenus(a->menu(), menus);
}

}  // namespace

// No item goes without a letter of its own: with the keys a menu's items are reached by their
// letters, and an item without one only by the arrows, past every item above it.
TEST(AccessKeys, EveryItemOfTheMainWindowsAndTheGraphsMenusHasALetterOfItsOwn)
{
    KeyboardProgram p;
    Main& main = p.main();
    p.program.env.prompts.answerFiles({p.sessionFile()});
    p.keys.press(Qt::Key_F7);
    frmGraph* graph = frmGraph::Instance();
    ASSERT_NE(graph, nullptr);

    QList<QMenu*> menus;
    for (const QString& name : main.ItemNames())
        if (QMenu* m = main.menu(name); m && !menus.contains(m))
            menus << m;
    for (QAction* a : graph->menuBar()->actions())
        if (a->menu())
            addMenus(a->menu(), menus);
    QStringList faults;
    for (const QMenu* m : menus) {
        QMap<QChar, QString> taken;
        for (const QAction* a : m->actions()) {
            // The graph's channel items are named after the file's channels.
            if (a->isSeparator() || a->objectName().startsWith(QLatin1String("mnuViewPlot_")))
                continue;
            const QChar key = accessKey(a->text());
            if (key.isNull())
                faults << m->title() + QStringLiteral(" > ") + a->text() + QStringLiteral(": no access key");
            else if (taken.contains(key))
                faults << m->title() + QStringLiteral(" > ") + a->text() + QStringLiteral(": Alt+") + key +
                              QStringLiteral(" is ") + taken.value(key) + QStringLiteral("'s too");
            else
                taken.insert(key, a->text());
        }
    }
    EXPECT_EQ(faults, QStringList{});

    // The graph's Edit > Scales... by its letters opens Display Setup.
    bool scales = false;
    p.keys.whenOpen(QStringLiteral("frmGraphScales"), [&](QWidget*) {
        scales = true;
        p.keys.press(Qt::Key_Escape);
    });
    p.keys.press({Qt::ALT | Qt::Key_E, Qt::Key_S});
    EXPECT_TRUE(scales);
}

namespace {

// Presses every access key of the controls of Window that are shown and enabled, and reports
// what each did where it did not do its work: a label's key must put the focus in its box, a
// check box's toggle it (it is toggled back), a button's press it (its click is held back unless
// Clicks, when the window's buttons may do their work).
QStringList accessKeysOf(KeyboardUser& keys, QWidget* window, bool clicks = false)
{
    QStringList faults;
    struct Control {
        QWidget* widget;
        QChar key;
        QString caption;
    };
    std::vector<Control> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // (A child window's controls are in the main window; a dialog it owns is a window of its own.)
        if (w->window() != window->window() || !w->isVisible() || !w->isEnabled())
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() && l->buddy()->isVisible() && l->buddy()->isEnabled())
            text = l->text();
        if (const QChar k = accessKey(text); !k.isNull())
            controls.push_back({w, k, text});
    }
    for (const Control& c : controls) {
        int claims = 0;
        for (const Control& other : controls)
            claims += other.key == c.key;
        if (claims > 1) {
            faults << QStringLiteral("%1: Alt+%2 is claimed %3 times").arg(c.caption).arg(c.key).arg(claims);
            continue;
        }
        // A control that an earlier key hid or greyed (Clear greys Delete) is passed over.
        if (!c.widget->isVisible() || !c.widget->isEnabled())
            continue;
        const QKeyCombination key(Qt::AltModifier, keyOf(c.key));
        if (auto* label = qobject_cast<QLabel*>(c.widget)) {
            keys.press(key);
            QWidget* box = label->buddy()->focusProxy() ? label->buddy()->focusProxy() : label->buddy();
            if (QApplication::focusWidget() != box && QApplication::focusWidget() != label->buddy())
                faults << c.caption + QStringLiteral(": the focus went to ") + keys.focusName();
            continue;
        }
        auto* button = static_cast<QAbstractButton*>(c.widget);
        if (button->isCheckable() && !button->autoExclusive()) {
            const bool was = button->isChecked();
            const QSignalBlocker quiet(button);
            keys.press(key);
            if (button->isChecked() == was)
                faults << c.caption + QStringLiteral(": not toggled");
            button->setChecked(was);
            continue;
        }
        if (clicks) {
            bool pressed = false;
            const QMetaObject::Connection seen =
                QObject::connect(button, &QAbstractButton::pressed, [&pressed] { pressed = true; });
            keys.press(key);
            QObject::disconnect(seen);
            if (!pressed)
                faults << c.caption + QStringLiteral(": not pressed");
            if (QApplication::activePopupWidget()) {
                faults << c.caption + QStringLiteral(": a menu opened");
                keys.press(Qt::Key_Escape);
            }
            continue;
        }
        // A pressed button is down until its click; its click is not let through.
        bool wentDown = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] { wentDown = wentDown || button->isDown(); });
        const QSignalBlocker quiet(button);
        watch.start();
        QWidget* target = keys.target();
        QTest::keyPress(target, key.key(), key.keyboardModifiers());
        wentDown = wentDown || button->isDown();
        QTest::keyRelease(target, key.key(), key.keyboardModifiers());
        for (int i = 0; i < 30 && button->isDown(); ++i)
            QTest::qWait(10);
        watch.stop();
        if (!wentDown)
            faults << c.caption + QStringLiteral(": not pressed");
    }
    return faults;
}

}  // namespace

TEST(AccessKeys, EveryAccessKeyOfTheDialogsTheMenusOpenDoesItsWork)
{
    QStringList faults;
    ForEachMenuDialog([&](MenuProgram& program, const MenuDialog& c, QAction* item) {
        KeyboardUser keys(program.main.get());
        keys.whenOpen(QLatin1String(c.dialog), [&](QWidget* dialog) {
            for (const QString& fault : accessKeysOf(keys, dialog))
                faults << QLatin1String(c.dialog) + QStringLiteral(": ") + fault;
            if (dialog->isVisible())
                closeDialog(dialog);
        });
        item->trigger();
        MenuProgram::settle();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    });
    EXPECT_EQ(faults, QStringList{});
}

TEST(AccessKeys, TheSessionWindowsKeysWinOverTheMenuBarsAndDoTheirWork)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
    ASSERT_TRUE(frmSession::Loaded());
    QWidget* window = frmSession::Instance();
    // Start is left out (a session would start): the refusals' test presses it. The others do
    // their work: Open and Save As ask for a file (the question cancelled), Clear resets.
    auto* start = p.control<QAbstractButton>(window, QStringLiteral("cmdStart"));
    ASSERT_NE(start, nullptr);
    start->setEnabled(false);
    // Delete (Alt+D, the Diagnostic menu's letter too) with a second phase to delete.
    keys.press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtPeriod(1)"));
    QWidget* secondRow = keys.target();
    keys.press(Qt::ALT | Qt::Key_D);
    EXPECT_FALSE(secondRow->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(accessKeysOf(keys, window, true), QStringList{});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    auto& prompts = p.program.env.prompts;
    EXPECT_EQ(prompts.openDialogs.size() + prompts.fileDialogs.size() + prompts.saveDialogs.size(), 2u);
}
