#pragma once

// The visible graph of the Graphing window (picGraph): shows the finished picture of the last
// drawing pass and hands the mouse and dropped files to the window.

#include <QImage>
#include <QWidget>

class frmGraph;

namespace graph {

class GraphView : public QWidget {
public:
    explicit GraphView(frmGraph* window, QWidget* parent);
    void setPicture(const QImage& picture);
    void clearPicture();
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    frmGraph* window_;
    QImage picture_;
};

}  // namespace graph
