#pragma once

// The bar above the Graphing window's note: dragged with the left button it moves alone, and on
// release the window sizes the note to it. It takes the highlight colour while pressed.

#include <QWidget>

#include <functional>

namespace graph {

class SplitBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitBar(QWidget* parent = nullptr);
    // The bar's top for a pointer at PointerY within the bar (the window's limits applied).
    std::function<int(int barTop, int pointerY)> limit;

signals:
    // The left button was released with the bar at Top.
    void released(int top);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool pressed);
};

}  // namespace graph
