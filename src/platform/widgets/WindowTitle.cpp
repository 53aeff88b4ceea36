#include "platform/widgets/WindowTitle.h"

#include "platform/widgets/LiteralText.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace widgets {

namespace {

// Keeps its window as wide as its title needs.
class TitleFitter : public QObject {
public:
    explicit TitleFitter(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("titleFitter"));
        window->installEventFilter(this);
    }

    void fit()
    {
        // A child window of the main window widens its frame, within the main window's area.
        auto* frame = qobject_cast<QMdiSubWindow*>(window_->parentWidget());
        QWidget* target = frame ? static_cast<QWidget*>(frame) : window_;
        int need = TitleWidth(window_) + (frame ? frame->width() - window_->width() : 0);
        if (frame && frame->mdiArea())
            need = std::min(need, frame->mdiArea()->viewport()->width() - frame->x());
        if (target->width() >= need || (frame && (frame->isMaximized() || frame->isMinimized())))
            return;
        if (target->minimumWidth() == target->maximumWidth())
            target->setFixedWidth(need);
        else
            target->resize(std::min(need, target->maximumWidth()), target->height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout that sizes its window (a fixed-size dialog) resizes it after the show: a
        // resize narrower than the title is widened again.
        const QEvent::Type type = event->type();
        if (watched == window_ && (type == QEvent::WindowTitleChange || type == QEvent::Show || type == QEvent::Resize))
            fit();
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

Qt::WindowFlags WithoutMinMaxButtons(Qt::WindowFlags flags)
{
    return (flags & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) | Qt::WindowCloseButtonHint;
}

int TitleWidth(const QWidget* window)
{
    if (!window)
        return 0;
    // A child window inside the main window shows its title in its own frame.
    const auto* frame = qobject_cast<const QMdiSubWindow*>(window->parentWidget());
    const QWidget* framed = frame ? static_cast<const QWidget*>(frame) : window;
    QFont font = frame ? QApplication::font("QMdiSubWindowTitleBar") : QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QString title = ShownTitle(framed->windowTitle());
    if (title.isEmpty())
        return 0;
    int buttons = 1;  // close
    const Qt::WindowFlags flags = framed->windowFlags();
    if (frame) {
        buttons = 3;
    } else {
        for (const Qt::WindowType hint :
             {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
            if (flags & hint)
                ++buttons;
    }
    const int bar = framed->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, framed);
    const int button = bar * 3 / 2;
    const int frameExtra = frame ? frame->width() - window->width() : 0;
    return QFontMetrics(font).horizontalAdvance(title) + (1 + buttons) * button + 2 * 8 - frameExtra;
}

void FitTitle(QWidget* window)
{
    if (!window)
        return;
    auto* fitter = dynamic_cast<TitleFitter*>(window->findChild<QObject*>(QStringLiteral("titleFitter"), Qt::FindDirectChildrenOnly));
    if (!fitter)
        fitter = new TitleFitter(window);
    fitter->fit();
}

}  // namespace widgets
