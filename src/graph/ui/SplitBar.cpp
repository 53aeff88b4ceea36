#include "graph/ui/SplitBar.h"

#include <QMouseEvent>

namespace graph {

SplitBar::SplitBar(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
    setAutoFillBackground(true);
    setPressed(false);
}

void SplitBar::setPressed(bool pressed)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, pressed ? p.color(QPalette::Highlight) : parentWidget() ? parentWidget()->palette().color(QPalette::Window) : p.color(QPalette::Window));
    setPalette(p);
}

void SplitBar::mousePressEvent(QMouseEvent* event)
{
    setPressed(true);
    raise();
    event->accept();
}

void SplitBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int y = static_cast<int>(event->position().y());
    const int top = limit ? limit(this->y(), y) : this->y() + y - 2;
    move(x(), top);
}

void SplitBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit released(y());
    setPressed(false);
}

}  // namespace graph
