#include "console/consolelineedit.h"

#include <QKeyEvent>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleLineEdit::ConsoleLineEdit() = default;

ConsoleLineEdit::~ConsoleLineEdit() = default;

bool ConsoleLineEdit::event(QEvent *event)
{
    // Ctrl+Home and Ctrl+End scroll the output pane, Home and End still
    // serving this line. Left unaccepted, they reach the console's actions.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument)) {
            return false;
        }
    }
    return QLineEdit::event(event);
}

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
