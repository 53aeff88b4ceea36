#include "graph/ui/GraphView.h"

#include "graph/frmGraph.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace graph {

GraphView::GraphView(frmGraph* window, QWidget* parent) : QWidget(parent), window_(window)
{
    setObjectName(QStringLiteral("picGraph"));
    setMouseTracking(true);
    setAcceptDrops(true);
    // The keyboard zooms and moves the graph (frmGraph::picGraph_KeyDown).
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

void GraphView::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void GraphView::clearPicture()
{
    picture_ = QImage();
    update();
}

void GraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!picture_.isNull())
        p.drawImage(0, 0, picture_);
    if (hasFocus()) {
        // The keys go to the graph: a dotted frame along its edge says so.
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void GraphView::keyPressEvent(QKeyEvent* event)
{
    if (window_->picGraph_KeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void GraphView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void GraphView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void GraphView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    window_->picGraph_MouseDown(qRound(at.x()), qRound(at.y()));
}

void GraphView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    window_->picGraph_MouseMove(event->buttons() == Qt::LeftButton, qRound(at.x()), qRound(at.y()));
}

void GraphView::mouseReleaseEvent(QMouseEvent*) { window_->picGraph_MouseUp(); }

void GraphView::wheelEvent(QWheelEvent* event)
{
    if (window_->picGraph_Wheel(event->angleDelta(), event->modifiers() & Qt::ShiftModifier))
        event->accept();
    else
        event->ignore();
}

// Leaving the picture ends the reading line, as a move outside the axis strips would.
void GraphView::leaveEvent(QEvent*) { window_->picGraph_MouseMove(false, -1, -1); }

void GraphView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && frmGraph::DropAcceptable(data->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GraphView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data && frmGraph::DropAcceptable(data->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GraphView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool taken = window_->DropFiles(data ? data->urls() : QList<QUrl>());
    event->setDropAction(taken ? Qt::CopyAction : Qt::IgnoreAction);
    event->setAccepted(taken);
}

}  // namespace graph
