#include "console/consolelineedit.h"

#include <QKeyEvent>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleLineEdit::ConsoleLineEdit() = default;

ConsoleLineEdit::~ConsoleLineEdit() = default;

void ConsoleLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
        Q_EMIT interruptRequested();
        return;
    }
    // Only the key code counts, so Shift+Up or Ctrl+Down recall history too
    // and QLineEdit never gets the chance to move the cursor for them.
    switch (event->key()) {
    case Qt::Key_Up:
        Q_EMIT keyUpPressed();
        return;
    case Qt::Key_Down:
        Q_EMIT keyDownPressed();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
