#include "console/prompt/consolelineedit.h"

#include "console/prompt/consolelineeditaccessible.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleLineEditPrivate
{
public:
    explicit ConsoleLineEditPrivate(ConsoleLineEdit *q)
        : q(q)
    {
    }

    // The selection's fixed end, the cursor when nothing is selected, in the
    // line edit's text.
    int anchorInWindow() const;
    // Holds the stretch from @p from to @p to of @p whole in the line edit,
    // and the rest of it before and after.
    void holdWindow(const QString &whole, int from, int to);
    // Makes the stretch from @p from to @p to of the command the line edit's
    // text, with the selection from @p anchor to @p cursor (in the command).
    void showWindow(int from, int to, int anchor, int cursor);
    // Moves the window when the cursor or the selection nears one of its
    // ends, or after an edit made it much longer than needed; gives the
    // line edit the whole command once it is short enough again.
    void keepWindowAroundCursor();

    // A whole command, kept in its parts as the line edit held it.
    struct State {
        QString before;
        QString shown;
        QString after;
        int cursor = 0;
    };
    State current() const;
    void restore(const State &state, int cursor);
    // The line edit's undo steps go with its text when the window moves:
    // the states they lead back to are kept for Ctrl+Z beyond them.
    void keepUndoSteps();
    void forgetUndoSteps();
    void undo();
    void redo();

    ConsoleLineEdit *const q;
    // The command before and after the line edit's text.
    QString before;
    QString after;
    bool changingWindow = false;
    // An input method is composing text: setting the text would cancel it.
    bool composing = false;
    // Older states, the newest last, and those undone, the next to redo last.
    std::vector<State> earlier;
    std::vector<State> later;
    // Inside the line edit's own handling of an event: its edits are the
    // user's, made to the window.
    int eventDepth = 0;
};

int ConsoleLineEditPrivate::anchorInWindow() const
{
    if (!q->hasSelectedText()) {
        return q->cursorPosition();
    }
    const int start = q->selectionStart();
    return q->cursorPosition() == start ? q->selectionEnd() : start;
}

ConsoleLineEditPrivate::State ConsoleLineEditPrivate::current() const
{
    return State{before, q->text(), after, q->commandCursor()};
}

void ConsoleLineEditPrivate::restore(const State &state, int cursor)
{
    changingWindow = true;
    before = state.before;
    after = state.after;
    q->QLineEdit::setText(state.shown);
    changingWindow = false;
    q->setCommandCursor(cursor);
}

void ConsoleLineEditPrivate::keepUndoSteps()
{
    if (!q->isUndoAvailable()) {
        return;
    }
    const bool wasChanging = std::exchange(changingWindow, true);
    std::vector<State> steps;
    while (q->isUndoAvailable()) {
        q->undo();
        steps.push_back(current());
    }
    changingWindow = wasChanging;
    earlier.insert(earlier.end(), steps.rbegin(), steps.rend());
    later.clear();
}

void ConsoleLineEditPrivate::forgetUndoSteps()
{
    earlier.clear();
    later.clear();
}

void ConsoleLineEditPrivate::undo()
{
    const State state = earlier.back();
    earlier.pop_back();
    later.push_back(current());
    restore(state, state.cursor);
}

// The cursor goes to the end of what the step brings back, as the line
// edit's own redo puts it.
void ConsoleLineEditPrivate::redo()
{
    const State state = later.back();
    later.pop_back();
    const QString from = q->command();
    const QString to = state.before + state.shown + state.after;
    int prefix = 0;
    const int shorter = int(std::min(from.size(), to.size()));
    while (prefix < shorter && from.at(prefix) == to.at(prefix)) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < shorter - prefix && from.at(from.size() - 1 - suffix) == to.at(to.size() - 1 - suffix)) {
        ++suffix;
    }
    earlier.push_back(current());
    restore(state, int(to.size()) - suffix);
}

void ConsoleLineEditPrivate::holdWindow(const QString &whole, int from, int to)
{
    before = whole.left(from);
    after = whole.mid(to);
    q->QLineEdit::setText(whole.mid(from, to - from));
}

void ConsoleLineEditPrivate::showWindow(int from, int to, int anchor, int cursor)
{
    const QString whole = q->command();
    from = qBound(0, from, int(whole.size()));
    to = qBound(from, to, int(whole.size()));
    keepUndoSteps();
    changingWindow = true;
    holdWindow(whole, from, to);
    anchor = qBound(from, anchor, to) - from;
    cursor = qBound(from, cursor, to) - from;
    if (anchor == cursor) {
        q->setCursorPosition(cursor);
    } else {
        q->setSelection(anchor, cursor - anchor);
    }
    changingWindow = false;
}

void ConsoleLineEditPrivate::keepWindowAroundCursor()
{
    if (changingWindow || composing) {
        return;
    }
    const int shown = int(q->text().size());
    const int start = int(before.size());
    const int total = start + shown + int(after.size());
    const int cursor = q->cursorPosition();
    const int anchor = anchorInWindow();
    if (total <= ConsoleLineEdit::longestWhole) {
        if (q->isWindowed()) {
            showWindow(0, total, start + anchor, start + cursor);
        }
        return;
    }
    const int low = std::min(anchor, cursor);
    const int high = std::max(anchor, cursor);
    constexpr int half = ConsoleLineEdit::windowLength / 2;
    constexpr int margin = ConsoleLineEdit::windowLength / 4;
    const bool nearStart = !before.isEmpty() && low < margin;
    const bool nearEnd = !after.isEmpty() && shown - high < margin;
    const bool overlong = shown - (high - low) > 2 * ConsoleLineEdit::windowLength;
    if (nearStart || nearEnd || overlong) {
        showWindow(start + low - half, start + high + half, start + anchor, start + cursor);
    }
}

ConsoleLineEdit::ConsoleLineEdit()
    : d(std::make_unique<ConsoleLineEditPrivate>(this))
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&ConsoleLineEditAccessible::create);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    // Text set from outside is the whole command. The window follows once
    // whoever set it has returned, so that every receiver of this change
    // sees it before the next.
    connect(this, &QLineEdit::textChanged, this, [this]() {
        if (d->changingWindow) {
            return;
        }
        if (d->eventDepth > 0) {
            // An edit of the user's: what was undone is gone.
            d->later.clear();
            return;
        }
        d->before.clear();
        d->after.clear();
        d->forgetUndoSteps();
        QMetaObject::invokeMethod(this, [this]() { d->keepWindowAroundCursor(); }, Qt::QueuedConnection);
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this]() {
        if (!d->changingWindow && d->eventDepth == 0 && isWindowed()) {
            QMetaObject::invokeMethod(this, [this]() { d->keepWindowAroundCursor(); }, Qt::QueuedConnection);
        }
    });
}

ConsoleLineEdit::~ConsoleLineEdit() = default;

QString ConsoleLineEdit::command() const
{
    return isWindowed() ? d->before + text() + d->after : text();
}

int ConsoleLineEdit::commandCursor() const
{
    return int(d->before.size()) + cursorPosition();
}

int ConsoleLineEdit::commandLength() const
{
    return int(d->before.size() + text().size() + d->after.size());
}

bool ConsoleLineEdit::isWindowed() const
{
    return !d->before.isEmpty() || !d->after.isEmpty();
}

int ConsoleLineEdit::windowStart() const
{
    return int(d->before.size());
}

void ConsoleLineEdit::setCommand(const QString &command, int cursor)
{
    cursor = qBound(0, cursor, int(command.size()));
    d->changingWindow = true;
    d->before.clear();
    d->after.clear();
    d->forgetUndoSteps();
    if (command.size() <= longestWhole) {
        setText(command);
        setCursorPosition(cursor);
    } else {
        const int from = std::max(0, cursor - windowLength / 2);
        const int to = std::min(int(command.size()), from + windowLength);
        d->holdWindow(command, from, to);
        setCursorPosition(cursor - from);
    }
    d->changingWindow = false;
}

void ConsoleLineEdit::setCommandCursor(int cursor)
{
    const int start = windowStart();
    if (cursor < start || cursor > start + text().size()) {
        d->showWindow(cursor - windowLength / 2, cursor + windowLength / 2, cursor, cursor);
    } else {
        setCursorPosition(cursor - start);
    }
    d->keepWindowAroundCursor();
}

void ConsoleLineEdit::selectInCommand(int anchor, int cursor)
{
    const int length = commandLength();
    anchor = qBound(0, anchor, length);
    cursor = qBound(0, cursor, length);
    const int start = windowStart();
    if (std::min(anchor, cursor) < start || std::max(anchor, cursor) > start + text().size()) {
        d->showWindow(std::min(anchor, cursor) - windowLength / 2, std::max(anchor, cursor) + windowLength / 2, anchor, cursor);
    } else if (anchor == cursor) {
        setCursorPosition(cursor - start);
    } else {
        setSelection(anchor - start, cursor - anchor);
    }
    d->keepWindowAroundCursor();
}

void ConsoleLineEdit::replaceInCommand(int position, int removed, const QString &inserted, int cursor)
{
    if (removed > 0 || !inserted.isEmpty()) {
        const int start = windowStart();
        if (position < start || position + removed > start + text().size()) {
            d->showWindow(position - windowLength / 2, position + removed + windowLength / 2, position, position);
        }
        // An edit inside the window: the text around it stays where it is.
        d->later.clear();
        d->changingWindow = true;
        setSelection(position - windowStart(), removed);
        insert(inserted);
        d->changingWindow = false;
    }
    setCommandCursor(cursor);
}

void ConsoleLineEdit::clearCommand()
{
    if (!isWindowed()) {
        d->changingWindow = true;
        clear();
        d->changingWindow = false;
        return;
    }
    // The line edit's own clear() would give back only the window.
    const ConsoleLineEditPrivate::State command = d->current();
    d->keepUndoSteps();
    d->earlier.push_back(command);
    d->later.clear();
    d->restore(ConsoleLineEditPrivate::State(), 0);
}

bool ConsoleLineEdit::event(QEvent *event)
{
    // What the event sets off may delete the line edit (Return runs the command).
    const QPointer<ConsoleLineEdit> alive(this);
    ++d->eventDepth;
    const bool handled = QLineEdit::event(event);
    if (!alive) {
        return handled;
    }
    --d->eventDepth;
    if (event->type() == QEvent::InputMethod) {
        d->composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        if (d->eventDepth == 0) {
            d->keepWindowAroundCursor();
        }
        break;
    default:
        break;
    }
    return handled;
}

// The ends of the line and the whole of it are the command's, not the
// window's: the window takes them in first.
void ConsoleLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) && !isUndoAvailable() && !d->earlier.empty()) {
        d->undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo) && !isRedoAvailable() && !d->later.empty()) {
        d->redo();
        event->accept();
        return;
    }
    if (isWindowed()) {
        const int start = windowStart();
        const int total = commandLength();
        const int cursor = start + cursorPosition();
        const int anchor = start + d->anchorInWindow();
        if (event->matches(QKeySequence::SelectAll)) {
            d->showWindow(0, total, anchor, cursor);
        } else if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::MoveToStartOfBlock)) {
            d->showWindow(0, windowLength, 0, 0);
        } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfBlock)) {
            d->showWindow(0, std::max(anchor, cursor) + windowLength / 2, anchor, cursor);
        } else if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::MoveToEndOfBlock)) {
            d->showWindow(total - windowLength, total, total, total);
        } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfBlock)) {
            d->showWindow(std::min(anchor, cursor) - windowLength / 2, total, anchor, cursor);
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
