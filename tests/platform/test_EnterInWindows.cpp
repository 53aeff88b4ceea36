// Enter in windows that are not dialogs (child windows of the main window, a tool window), by real
// key presses: the control with the focus passes Enter on to its window, which presses its own
// default button when that is shown and enabled; grids, lists and multi-line boxes keep Enter; the
// focused push button is pressed itself; no window presses another window's default.

#include "platform/widgets/ButtonKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A main window with its own box (as on a toolbar) and no default button, two child windows in
// its MDI area and a tool window of its own; each of the three has a control of every kind, a
// command button "other" and the default button "ok".
class Windows {
public:
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
    QWidget* a = nullptr;
    QWidget* b = nullptr;
    QWidget* tool = nullptr;
    QStringList clicks;  // "window.button", in order

    Windows()
    {
        main.setObjectName(QStringLiteral("main"));
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        auto* box = new QLineEdit;
        box->setObjectName(QStringLiteral("box"));
        layout->addWidget(box);
        layout->addWidget(area);
        main.setCentralWidget(central);
        a = child(QStringLiteral("a"));
        b = child(QStringLiteral("b"));
        tool = new QWidget(&main, Qt::Tool);
        controls(tool, QStringLiteral("tool"));
        main.resize(900, 700);
        main.show();
        tool->show();
        for (QPushButton* button : main.findChildren<QPushButton*>()) {
            const QString name = widgets::OwnerWindow(button)->objectName() + QLatin1Char('.') + button->objectName();
            QObject::connect(button, &QPushButton::clicked, [this, name] { clicks << name; });
        }
    }

    // Gives Control of Window the focus, its window active (the child's frame the active one).
    bool focus(QWidget* window, const QString& control)
    {
        QWidget* target = window->findChild<QWidget*>(control);
        if (!target)
            return false;
        QWidget* top = window->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            area->setActiveSubWindow(frame);
        target->setFocus(Qt::TabFocusReason);
        return QApplication::focusWidget() == target;
    }

private:
    QWidget* child(const QString& name)
    {
        auto* w = new QWidget;
        controls(w, name);
        area->addSubWindow(w)->show();
        return w;
    }

    static void controls(QWidget* w, const QString& name)
    {
        w->setObjectName(name);
        auto* layout = new QVBoxLayout(w);
        const auto add = [&](QWidget* c, const char* object) {
            c->setObjectName(QLatin1String(object));
            layout->addWidget(c);
        };
        add(new QLineEdit, "box");
        add(new QSpinBox, "spin");
        add(new QDateTimeEdit, "date");
        auto* list = new QComboBox;
        list->addItems({QStringLiteral("1"), QStringLiteral("2")});
        add(list, "list");
        add(new QCheckBox(QStringLiteral("Check")), "check");
        auto* toggle = new QPushButton(QStringLiteral("1"));
        toggle->setCheckable(true);
        add(toggle, "toggle");
        auto* grid = new QTableWidget(2, 2);
        grid->setCurrentCell(0, 0);
        add(grid, "grid");
        add(new QPlainTextEdit, "memo");
        add(new QTextBrowser, "help");
        add(new QPushButton(QStringLiteral("Other")), "other");
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        add(ok, "ok");
    }
};

}  // namespace

TEST(EnterInWindows, PressesTheDefaultOfTheWindowOfTheBoxWithTheFocus)
{
    Windows windows;
    struct Case {
        const char* window;  // "main", "a", "b" or "tool"
        const char* control;
        QStringList clicks;
        Qt::Key key = Qt::Key_Return;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        std::function<void(QPushButton* ok)> before = {};
    };
    const QStringList aOk{QStringLiteral("a.ok")};
    const auto greyed = [](QPushButton* ok) { ok->setEnabled(false); };
    const auto hidden = [](QPushButton* ok) { ok->hide(); };
    const Case cases[] = {
        // The boxes that pass Enter on: the window's default.
        {"a", "box", aOk},
        {"a", "spin", aOk},
        {"a", "date", aOk},
        {"a", "list", aOk},
        {"a", "check", aOk},
        {"a", "toggle", aOk},
        {"a", "box", aOk, Qt::Key_Enter, Qt::KeypadModifier},
        {"b", "box", {QStringLiteral("b.ok")}},
        {"tool", "date", {QStringLiteral("tool.ok")}},
        // A push button with the focus: itself.
        {"a", "other", {QStringLiteral("a.other")}},
        {"a", "ok", aOk},
        // Grids, lists and multi-line boxes keep Enter.
        {"a", "grid", {}},
        {"a", "memo", {}},
        {"a", "help", {}},
        // Enter with a modifier is no Enter for the window.
        {"a", "box", {}, Qt::Key_Return, Qt::ControlModifier},
        {"a", "box", {}, Qt::Key_Return, Qt::ShiftModifier},
        {"a", "box", {}, Qt::Key_Return, Qt::AltModifier},
        // A default greyed or hidden is not pressed.
        {"a", "box", {}, Qt::Key_Return, Qt::NoModifier, greyed},
        {"tool", "list", {}, Qt::Key_Return, Qt::NoModifier, hidden},
        // The main window has no default of its own: its children's are not its.
        {"main", "box", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << "." << c.control << " key " << c.key << " modifiers "
                                        << c.modifiers.toInt());
        QWidget* window = nullptr;
        for (QWidget* w : {static_cast<QWidget*>(&windows.main), windows.a, windows.b, windows.tool})
            if (w->objectName() == QLatin1String(c.window))
                window = w;
        ASSERT_NE(window, nullptr);
        auto* ok = window->findChild<QPushButton*>(QStringLiteral("ok"));
        if (c.before)
            c.before(ok);
        ASSERT_TRUE(windows.focus(window, QLatin1String(c.control)));
        auto* toggle = window->findChild<QPushButton*>(QStringLiteral("toggle"));
        const bool toggled = toggle && toggle->isChecked();
        windows.clicks.clear();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(windows.clicks, c.clicks);
        if (toggle) {
            EXPECT_EQ(toggle->isChecked(), toggled) << "a check box drawn as a button switched by Enter";
        }
        if (ok) {
            ok->setEnabled(true);
            ok->show();
        }
    }
}
