#include "KeyboardUser.h"

#include "DataFiles.h"
#include "Flash.h"

#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace apptest {

struct KeyboardUser::Pending {
    QString name;
    std::function<void(QWidget*)> steps;
    QTimer* poll = nullptr;
    int turns = 0;
    bool ran = false;
};

QString controlName(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    const QVariant index = w->property("index");
    return nameOf(w) + (index.isValid() ? QStringLiteral("(%1)").arg(index.toInt()) : QString());
}

KeyboardUser::KeyboardUser(QWidget* mainWindow) : main_(mainWindow) { trail_.append(mainWindow); }

KeyboardUser::~KeyboardUser()
{
    for (Pending* p : pending_)
        delete p;
}

QWidget* KeyboardUser::activeWindow()
{
    QWidget* active = QApplication::activeWindow();
    // The offscreen platform leaves the activation with a pop-up menu that has closed, or with a
    // dialog that has closed; a desktop gives it back to the window the menu belonged to (or the
    // dialog that is open), and from a closed dialog to the window it was opened from.
    if (!active || !active->isVisible() || qobject_cast<QMenu*>(active)) {
        QWidget* back = QApplication::activeModalWidget();
        while (!back && !trail_.isEmpty() && (!trail_.last() || !trail_.last()->isVisible()))
            trail_.removeLast();
        if (!back)
            back = !trail_.isEmpty() ? trail_.last().data() : main_.data();
        if (back) {
            back->activateWindow();
            MenuProgram::settle();
        }
        active = QApplication::activeWindow();
    }
    if (active && active->isVisible() && !qobject_cast<QMenu*>(active)) {
        trail_.removeAll(QPointer<QWidget>(active));
        trail_.append(active);
    }
    return active;
}

QWidget* KeyboardUser::target()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    QWidget* active = activeWindow();
    QWidget* focus = QApplication::focusWidget();
    if (focus && active && focus->window() == active)
        return focus;
    return active;
}

QString KeyboardUser::focusName()
{
    QWidget* t = target();
    return t ? controlName(t) : QStringLiteral("(no window)");
}

void KeyboardUser::press(QKeyCombination key)
{
    QWidget* t = target();
    if (!t) {
        ADD_FAILURE() << "No window takes the key";
        return;
    }
    // Ctrl is pressed before the key and released after it, as on a keyboard: the child windows'
    // Ctrl+Tab takes effect as Ctrl is let go.
    const bool ctrl = key.keyboardModifiers() & Qt::ControlModifier;
    if (ctrl)
        QTest::keyPress(t, Qt::Key_Control, key.keyboardModifiers() & ~Qt::ShiftModifier & ~Qt::AltModifier);
    QPointer<QWidget> guard(t);
    QTest::keyPress(t, key.key(), key.keyboardModifiers());
    if (guard)
        QTest::keyRelease(guard, key.key(), key.keyboardModifiers());
    MenuProgram::settle();
    // A button's access key presses it as a click that lasts a moment (its animated click): the
    // click is over once no button of the window is down.
    for (int waited = 0; waited < 1000; waited += 10) {
        QWidget* window = QApplication::activeWindow();
        bool down = false;
        if (window)
            for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
                down = down || (b->isDown() && b->isVisible());
        if (!down)
            break;
        QTest::qWait(10);
    }
    if (ctrl) {
        if (QWidget* now = target())
            QTest::keyRelease(now, Qt::Key_Control, Qt::NoModifier);
        MenuProgram::settle();
    }
}

void KeyboardUser::press(std::initializer_list<QKeyCombination> keys)
{
    for (const QKeyCombination k : keys)
        press(k);
}

void KeyboardUser::type(const QString& text)
{
    for (const QChar c : text) {
        QWidget* t = target();
        if (!t)
            return;
        QTest::keyClicks(t, QString(c));
    }
    MenuProgram::settle();
}

void KeyboardUser::whenOpen(const QString& name, std::function<void(QWidget*)> steps)
{
    auto* p = new Pending{name, std::move(steps)};
    pending_ << p;
    // A timer of its own: a timer does not fire again while its slot runs, and the steps of one
    // dialog may open the next.
    p->poll = new QTimer(this);
    p->poll->setInterval(0);
    connect(p->poll, &QTimer::timeout, this, [this, p] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || nameOf(dialog) != p->name)
            return;
        // The focus settles once the dialog is the active window.
        if (QApplication::activeWindow() != dialog && ++p->turns < 50)
            return;
        p->poll->stop();
        p->ran = true;
        trail_.removeAll(QPointer<QWidget>(dialog));
        trail_.append(dialog);
        QPointer<QWidget> open(dialog);
        p->steps(dialog);
        // Steps that failed half-way leave their dialog open: it is closed, so the test ends.
        if (::testing::Test::HasFailure() && open && open->isVisible())
            closeDialog(open);
    });
    p->poll->start();
}

QStringList KeyboardUser::unopened() const
{
    QStringList names;
    for (const Pending* p : pending_)
        if (!p->ran)
            names << p->name;
    return names;
}

KeyboardProgram::KeyboardProgram()
{
    program.main->showNormal();
    program.main->resize(1024, 768);
    program.mainInFront();
    MenuProgram::settle();
}

void KeyboardProgram::nodeReadTick()
{
    if (frmSensor* w = frmSensor::Instance())
        w->Timer1_Timer();
    MenuProgram::settle();
}

void KeyboardProgram::readingTicks(int count)
{
    for (int i = 0; i < count; ++i)
        if (frmSensor* w = frmSensor::Instance(); w && w->ReadingsRunning())
            w->timerRealTime_Timer();
    MenuProgram::settle();
}

QString KeyboardProgram::selectedNode()
{
    frmSensor* w = frmSensor::Instance();
    return w ? w->tree().selectedKey() : QString();
}

int KeyboardProgram::readingRows()
{
    auto* grid = control<QTableWidget>(frmSensor::Instance(), QStringLiteral("gridData"));
    if (!grid)
        return -1;
    int rows = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && !grid->item(r, 0)->text().isEmpty())
            ++rows;
    return rows;
}

QList<int> KeyboardProgram::asked()
{
    QList<int> addresses;
    for (const auto& r : program.env.bus.requests())
        if (r.address() != 0 && !addresses.contains(r.address()))
            addresses << r.address();
    program.env.bus.clearRequests();
    return addresses;
}

QString sessionFile(MenuProgram& program)
{
    const QString name = program.env.dir.filePath(QStringLiteral("session.tvd"));
    auto* logger = dynamic_cast<sim::LoggingInstrument*>(program.env.bus.find(1));
    QFile file(name);
    if (!logger || !file.open(QIODevice::WriteOnly))
        return {};
    file.write(testsupport::datafiles::fromLogger(*logger, 1).bytes());
    return name;
}

ServiceMode::ServiceMode()
    : test_(gMode.gbTestMode), factory_(gMode.gbFactoryMode), unlocked_(gAccess.gbAdvancedUnlocked)
{
    gMode.gbTestMode = gMode.gbFactoryMode = gAccess.gbAdvancedUnlocked = false;
}

ServiceMode::~ServiceMode()
{
    gMode.gbTestMode = test_;
    gMode.gbFactoryMode = factory_;
    gAccess.gbAdvancedUnlocked = unlocked_;
}

QStringList treeTexts()
{
    QStringList texts;
    frmSensor* w = frmSensor::Instance();
    const auto* tree = w ? w->findChild<QTreeWidget*>(QStringLiteral("Tree")) : nullptr;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList tabWalk(KeyboardUser& keys, QKeyCombination key, int limit)
{
    QStringList walk;
    const QString start = keys.focusName();
    for (int i = 0; i < limit; ++i) {
        keys.press(key);
        const QString now = keys.focusName();
        walk << now;
        if (now == start)
            break;
    }
    return walk;
}

bool tabTo(KeyboardUser& keys, const QString& name, int limit)
{
    for (int i = 0; i < limit && keys.focusName() != name; ++i)
        keys.press(Qt::Key_Tab);
    return keys.focusName() == name;
}

QWidget* shownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

}  // namespace apptest
