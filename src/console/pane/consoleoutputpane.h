#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTPANE_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTPANE_H

#include <QPoint>
#include <QPointer>
#include <QTextEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The console's read-only output pane. It leaves the meaning of a click,
// of Ctrl+wheel and of a context-menu request to the console.
class ConsoleOutputPane : public QTextEdit
{
    Q_OBJECT

public:
    explicit ConsoleOutputPane(QWidget *parent);
    ~ConsoleOutputPane() override;

    // The document position of the character under @p viewportPoint, or -1.
    int characterAt(const QPoint &viewportPoint) const;

    // Ctrl+wheel over @p widget (the prompt row) zooms as over the pane.
    void zoomOnWheelOver(QWidget *widget);

    // A bar shown over the text, at the pane's top edge, while it is visible;
    // the text gives it room rather than hiding under it, and the pane keeps
    // it room for all its controls.
    void setHeader(QWidget *header);

    // Once the next paint has laid out and drawn a large change, the memory
    // its copies took goes back to the system.
    void handBackFreedMemoryAfterPaint();

Q_SIGNALS:
    // A left click that neither dragged nor selected; viewport coordinates.
    void clicked(const QPoint &viewportPoint);
    // Ctrl+wheel: positive steps zoom in.
    void zoomRequested(int steps);
    void contextMenuRequested(const QPoint &viewportPoint, const QPoint &globalPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void placeHeader();
    void fitHeaderToViewport();
    bool zoomByWheel(QWheelEvent *event);

    QWidget *header = nullptr;
    QPointer<QObject> zoomingNeighbour;
    QPoint pressPoint;
    bool leftPressed = false;
    bool freedMemoryDue = false;
    // Wheel angle left over from events too small for a step.
    int pendingWheelAngle = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
