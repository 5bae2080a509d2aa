/*
 * Turns the raw mouse, wheel and menu events of a text view into signals and leaves acting on them
 * to the receiver. A header widget gets its room as a viewport margin, recomputed whenever the
 * header shows, hides or changes its layout, or the view resizes. Wheel events come in both from
 * the pane itself and, through the event filter, from one neighbouring widget; both feed the same
 * angle count.
 */
#include "console/pane/consoleoutputpane.h"

#include "console/pane/consoleerrordetails.h"
#include "console/pane/freedmemory.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

QPoint eventPoint(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}

} // namespace

ConsoleOutputPane::ConsoleOutputPane(QWidget *parent)
    : QTextEdit(parent)
{
    // Without tracking, moves arrive only while a button is down, and mouseMoveEvent() could not
    // change the pointer on hovering.
    viewport()->setMouseTracking(true);
}

ConsoleOutputPane::~ConsoleOutputPane() = default;

int ConsoleOutputPane::characterAt(const QPoint &viewportPoint) const
{
    // Scrolled down by 300, a point at y 20 in the viewport is at y 320 in the document.
    const QPointF inDocument(viewportPoint.x() + horizontalScrollBar()->value(), viewportPoint.y() + verticalScrollBar()->value());
    return document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
}

void ConsoleOutputPane::setHeader(QWidget *widget)
{
    header = widget;
    // setParent() hides the widget, so the header takes no room until its Show event reaches
    // eventFilter().
    header->setParent(this);
    header->setAutoFillBackground(true);
    header->installEventFilter(this);
    placeHeader();
}

void ConsoleOutputPane::placeHeader()
{
    const bool shown = header && header->isVisible();
    setViewportMargins(0, shown ? header->sizeHint().height() : 0, 0, 0);
    // The pane is never narrower than the header's controls, nor the header
    // wider than the viewport: the vertical scroll bar, beside the viewport,
    // would cover its right end.
    setMinimumWidth(shown ? header->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth() : 0);
    fitHeaderToViewport();
}

void ConsoleOutputPane::fitHeaderToViewport()
{
    if (header && header->isVisible()) {
        // In pane coordinates: with a frame of 1 and a header 30 high, the header starts at y 1
        // and the viewport at y 31.
        header->setGeometry(viewport()->x(), contentsRect().top(), viewport()->width(), header->sizeHint().height());
        header->raise();
    }
}

bool ConsoleOutputPane::viewportEvent(QEvent *event)
{
    // The viewport narrows when the vertical scroll bar appears.
    if (event->type() == QEvent::Resize) {
        fitHeaderToViewport();
    }
    const bool handled = QTextEdit::viewportEvent(event);
    // The flag is read and cleared only for a paint, after the base class has drawn; other events
    // leave it due.
    if (event->type() == QEvent::Paint && std::exchange(freedMemoryDue, false)) {
        FreedMemory::handBack();
    }
    return handled;
}

void ConsoleOutputPane::handBackFreedMemoryAfterPaint()
{
    // A pane not shown paints nothing: its copies are all freed already.
    if (isVisible()) {
        freedMemoryDue = true;
    } else {
        FreedMemory::handBack();
    }
}

void ConsoleOutputPane::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    placeHeader();
}

void ConsoleOutputPane::zoomOnWheelOver(QWidget *widget)
{
    zoomingNeighbour = widget;
    widget->installEventFilter(this);
}

bool ConsoleOutputPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == header && (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::LayoutRequest)) {
        placeHeader();
    } else if (watched == zoomingNeighbour && event->type() == QEvent::Wheel) {
        return zoomByWheel(static_cast<QWheelEvent *>(event));
    }
    return QTextEdit::eventFilter(watched, event);
}

void ConsoleOutputPane::mousePressEvent(QMouseEvent *event)
{
    // Any other button pressed meanwhile clears this, so the release that follows is no click.
    leftPressed = event->button() == Qt::LeftButton;
    pressPoint = eventPoint(event);
    QTextEdit::mousePressEvent(event);
}

void ConsoleOutputPane::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    // With a drag distance of 10, a move by (3, 4) counts 7 and is a click; (6, 5) counts 11 and
    // is not. The base class handles the release first, so the selection tested below is the final
    // one.
    const bool click = leftPressed && event->button() == Qt::LeftButton
        && (eventPoint(event) - pressPoint).manhattanLength() < QApplication::startDragDistance();
    leftPressed = false;
    if (click && !textCursor().hasSelection()) {
        Q_EMIT clicked(eventPoint(event));
    }
}

void ConsoleOutputPane::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    // An error that unfolds on a click shows it by the pointer.
    if (event->buttons() == Qt::NoButton) {
        const bool overError = ConsoleErrorDetails::errorAt(document(), characterAt(eventPoint(event))) >= 0;
        viewport()->setCursor(overError ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
}

void ConsoleOutputPane::wheelEvent(QWheelEvent *event)
{
    // QTextEdit would zoom only the pane's own font.
    if (!zoomByWheel(event)) {
        QTextEdit::wheelEvent(event);
    }
}

bool ConsoleOutputPane::zoomByWheel(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        pendingWheelAngle = 0;
        return false;
    }
    // Fine-grained wheels send parts of a step of 120: three events of 50 give 0, 0 and 1 step,
    // with 30 carried over. Division truncates towards zero, so turning back works alike. A part
    // step is still consumed, so Ctrl+wheel never scrolls.
    pendingWheelAngle += event->angleDelta().y();
    const int steps = pendingWheelAngle / QWheelEvent::DefaultDeltasPerStep;
    pendingWheelAngle -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) {
        Q_EMIT zoomRequested(steps);
    }
    event->accept();
    return true;
}

void ConsoleOutputPane::contextMenuEvent(QContextMenuEvent *event)
{
    // The base class is not called, so QTextEdit's own menu does not appear.
    Q_EMIT contextMenuRequested(event->pos(), event->globalPos());
    event->accept();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
