/*
 * Puts a widget into a frame of the main window's MDI area and turns the area's activation signal
 * into single calls for that frame.
 */
#include "shell/ui/ChildFrame.h"

#include "shell/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

namespace look {

QMdiSubWindow* AddChildFrame(QWidget* window, const QIcon& icon, std::function<void()> activated,
                             std::function<void()> deactivated, Qt::WindowFlags flags)
{
    Main* main = Main::instance();
    if (!main)
        return nullptr;
    QMdiSubWindow* frame = main->mdiArea()->addSubWindow(window, flags);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (!icon.isNull())
        frame->setWindowIcon(icon);
    frame->hide();
    // The signal comes for every frame in the area, so the shared flag remembers this one's state;
    // without it each switch between other frames would run deactivated again. Using window as the
    // context ends the connection with it.
    auto active = std::make_shared<bool>(false);
    QObject::connect(main->mdiArea(), &QMdiArea::subWindowActivated, window,
                     [frame, active, activated = std::move(activated), deactivated = std::move(deactivated)](QMdiSubWindow* now) {
                         if (now == frame && !*active) {
                             *active = true;
                             activated();
                         } else if (now != frame && *active) {
                             *active = false;
                             deactivated();
                         }
                     });
    return frame;
}

}  // namespace look
