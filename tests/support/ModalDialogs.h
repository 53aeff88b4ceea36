#pragma once

// Driving a modal dialog from a test: the dialog's exec() runs its own event loop, so the test
// acts on it from a timer that fires inside that loop.

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs Display while Act works on the dialog of type D it shows; false when no such dialog was
// shown. A dialog still open after Act is cancelled.
template <typename D>
bool whileShown(const std::function<void()>& display, const std::function<void(D&)>& act)
{
    bool shown = false;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        act(*dialog);
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
            dialog->reject();
    });
    display();
    return shown;
}

// Lets the event loop turn a few times: focus changes and what they queue behind them run.
inline void turns(int n = 5)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

// Makes Dialog the active window, so that keys and clicks move the focus as a user's do; false
// when the platform does not activate it.
inline bool activate(QWidget& dialog)
{
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

}  // namespace testsupport
