#include "platform/widgets/CloseKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace widgets {

namespace {

// The most time, in the system's key times, between a key's release and its next press that is
// still a repeat: a repeat's release and press come at the same moment, and a held key comes
// again every 30 to 50 ms; no finger lets go and presses again that fast.
constexpr quint64 kRepeatGapMs = 60;

bool isCloseKey(const QKeyEvent* key)
{
    if (key->modifiers() != Qt::ControlModifier)
        return false;
    return key->key() == Qt::Key_F4 || key->key() == Qt::Key_W || key->key() == Qt::Key_X;
}

class CloseKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isCloseKey(key) || !isRepeat(*key, type != QEvent::KeyRelease))
            return QObject::eventFilter(watched, event);
        // Taken here: no shortcut sees the key, and no control.
        event->accept();
        return true;
    }

private:
    // One press or release of a key as the system gives it: it comes to the filter several times
    // (its window, the control with the focus and the control's parents; a press as a shortcut's
    // override first, then as the press itself), and is judged once.
    struct Seen {
        bool press = false;
        int key = 0;
        quint64 at = 0;
        bool autoRepeat = false;
        bool operator==(const Seen&) const = default;
    };

    bool isRepeat(const QKeyEvent& key, bool press)
    {
        const Seen now{press, key.key(), key.timestamp(), key.isAutoRepeat()};
        if (now == seen_)
            return repeat_;
        seen_ = now;
        repeat_ = press && (now.autoRepeat || (now.at != 0 && last_.at != 0 && last_.key == now.key &&
                                               now.at >= last_.at && now.at - last_.at < kRepeatGapMs));
        if (now.at != 0)
            last_ = now;
        return repeat_;
    }

    Seen seen_;
    bool repeat_ = false;
    Seen last_;  // the key's last press or release with a time
};

}  // namespace

void InstallCloseKeys()
{
    static QPointer<CloseKeys> installed;
    if (installed || !qApp)
        return;
    installed = new CloseKeys(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace widgets
