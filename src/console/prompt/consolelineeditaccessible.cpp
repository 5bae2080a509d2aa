/*
 * Presents a ConsoleLineEdit to assistive technology with offsets counted from the start of the
 * whole command, though the widget's own text is only a window into it. create() makes the object,
 * interface_cast() hands out its text and editable-text sides, and the rest read the line edit
 * afresh at each call. Positions that the widget counts within its window are converted with
 * windowStart(); the calls named for the command take offsets as they are. Inserting and deleting
 * both go through replaceText(), which clamps the range.
 */
#include "console/prompt/consolelineeditaccessible.h"

#include "console/prompt/consolelineedit.h"

#include <QFontMetricsF>
#include <QtMath>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleLineEditAccessible::ConsoleLineEditAccessible(ConsoleLineEdit *lineEdit)
    : QAccessibleWidget(lineEdit, QAccessible::EditableText)
{
}

ConsoleLineEditAccessible::~ConsoleLineEditAccessible() = default;

QAccessibleInterface *ConsoleLineEditAccessible::create(const QString &className, QObject *object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a subclass
    // can be served here too. Null leaves the object to other factories.
    if (className == QLatin1String(ConsoleLineEdit::staticMetaObject.className())) {
        if (auto *lineEdit = qobject_cast<ConsoleLineEdit *>(object)) {
            return new ConsoleLineEditAccessible(lineEdit);
        }
    }
    return nullptr;
}

ConsoleLineEdit *ConsoleLineEditAccessible::lineEdit() const
{
    return static_cast<ConsoleLineEdit *>(widget());
}

void *ConsoleLineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // A void pointer carries no type, and the bases of this object sit at different addresses, so
    // the cast to the exact interface must happen here.
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface *>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QString ConsoleLineEditAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value) {
        return lineEdit()->command();
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State ConsoleLineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !lineEdit()->isReadOnly();
    state.readOnly = lineEdit()->isReadOnly();
    state.selectableText = true;
    return state;
}

void ConsoleLineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Without a selection, or for an index other than 0, the range stays 0 to 0. With
    // windowStart() 100, a selection of 2 to 5 in the window is reported as 102 to 105.
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText()) {
        return;
    }
    *startOffset = lineEdit()->windowStart() + lineEdit()->selectionStart();
    *endOffset = lineEdit()->windowStart() + lineEdit()->selectionEnd();
}

int ConsoleLineEditAccessible::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void ConsoleLineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ConsoleLineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) {
        lineEdit()->deselect();
    }
}

void ConsoleLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0) {
        lineEdit()->selectInCommand(startOffset, endOffset);
    }
}

int ConsoleLineEditAccessible::cursorPosition() const
{
    return lineEdit()->commandCursor();
}

void ConsoleLineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCommandCursor(position);
}

QString ConsoleLineEditAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset) {
        return QString();
    }
    return lineEdit()->command().mid(startOffset, endOffset - startOffset);
}

int ConsoleLineEditAccessible::characterCount() const
{
    return lineEdit()->commandLength();
}

// Measured from the cursor, the one place the line edit tells: only the
// window it holds is on screen.
QRect ConsoleLineEditAccessible::characterRect(int offset) const
{
    const QString shown = lineEdit()->text();
    const int position = offset - lineEdit()->windowStart();
    if (position < 0 || position >= shown.size()) {
        return QRect();
    }
    const QRect cursorRect = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int cursor = lineEdit()->cursorPosition();
    const QFontMetricsF metrics(lineEdit()->font());
    // With windowStart() 100 and the window's cursor at 3, offset 105 is position 5 and adds the
    // width of characters 3 and 4; offset 101 is position 1 and subtracts the width of characters
    // 1 and 2.
    const qreal x = cursorRect.center().x()
        + (position >= cursor ? metrics.horizontalAdvance(shown.mid(cursor, position - cursor))
                              : -metrics.horizontalAdvance(shown.mid(position, cursor - position)));
    const QRect rect(qRound(x), cursorRect.top(), qCeil(metrics.horizontalAdvance(shown.at(position))), cursorRect.height());
    return QRect(lineEdit()->mapToGlobal(rect.topLeft()), rect.size());
}

int ConsoleLineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    return lineEdit()->windowStart() + lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
}

void ConsoleLineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The order decides where the cursor is left: at the start of the substring.
    lineEdit()->setCommandCursor(endIndex);
    lineEdit()->setCommandCursor(startIndex);
}

// One run of plain text.
QString ConsoleLineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset)
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void ConsoleLineEditAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void ConsoleLineEditAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void ConsoleLineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const int length = characterCount();
    startOffset = qBound(0, startOffset, length);
    // The clamped start is the lower limit here, so the count removed cannot go negative. In a
    // command of 10 characters, replacing 8 to 20 with "abc" removes 2 and asks for the cursor at
    // 11; 7 to 3 removes nothing and inserts at 7.
    endOffset = qBound(startOffset, endOffset, length);
    lineEdit()->replaceInCommand(startOffset, endOffset - startOffset, text, startOffset + int(text.size()));
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
