#include "console/pane/consoleerrordetails.h"

#include "console/pane/panelines.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Each error gets a number of its own, so that two errors with the same
// text and details, one right under the other, stay two.
constexpr int errorNumberProperty = QTextFormat::UserProperty + 0x7a01;
constexpr int errorDetailsProperty = QTextFormat::UserProperty + 0x7a02;
// On unfolded details: the number of the error they belong to.
constexpr int detailsOfProperty = QTextFormat::UserProperty + 0x7a03;

int nextErrorNumber = 1;

// The fragment holding @p position; invalid on a line break.
QTextFragment fragmentAt(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position)) {
            return fragment;
        }
    }
    return QTextFragment();
}

QTextFragment lastFragmentOf(const QTextBlock &block)
{
    QTextFragment last;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        last = it.fragment();
    }
    return last;
}

// The neighbours of @p fragment in the text, across line breaks and empty lines.
QTextFragment nextFragment(const QTextDocument *document, const QTextFragment &fragment)
{
    QTextBlock block = document->findBlock(fragment.position());
    const QTextFragment sameLine = fragmentAt(document, fragment.position() + fragment.length());
    if (sameLine.isValid()) {
        return sameLine;
    }
    for (block = block.next(); block.isValid(); block = block.next()) {
        if (!block.begin().atEnd()) {
            return block.begin().fragment();
        }
    }
    return QTextFragment();
}

QTextFragment previousFragment(const QTextDocument *document, const QTextFragment &fragment)
{
    QTextBlock block = document->findBlock(fragment.position());
    if (fragment.position() > block.position()) {
        return fragmentAt(document, fragment.position() - 1);
    }
    for (block = block.previous(); block.isValid(); block = block.previous()) {
        const QTextFragment last = lastFragmentOf(block);
        if (last.isValid()) {
            return last;
        }
    }
    return QTextFragment();
}

int numberOf(const QTextFragment &fragment, int property)
{
    return fragment.isValid() ? fragment.charFormat().intProperty(property) : 0;
}

// The first and the last fragment of the run of text that @p property
// numbers as @p fragment is numbered.
QTextFragment firstFragment(const QTextDocument *document, QTextFragment fragment, int property)
{
    const int number = numberOf(fragment, property);
    for (QTextFragment previous = previousFragment(document, fragment); numberOf(previous, property) == number;
         previous = previousFragment(document, previous)) {
        fragment = previous;
    }
    return fragment;
}

QTextFragment lastFragment(const QTextDocument *document, QTextFragment fragment, int property)
{
    const int number = numberOf(fragment, property);
    for (QTextFragment next = nextFragment(document, fragment); numberOf(next, property) == number; next = nextFragment(document, next)) {
        fragment = next;
    }
    return fragment;
}

// Where the line after the last line of @p fragment starts, or -1; a
// fragment may hold the line separator that ends its line.
int lineAfter(const QTextDocument *document, const QTextFragment &fragment)
{
    return PaneLines::nextLineStart(document, fragment.position() + fragment.length() - 1);
}

// Unfolded details start the line after the last line of their error.
int detailsPosition(const QTextDocument *document, const QTextFragment &errorEnd)
{
    return lineAfter(document, errorEnd);
}

} // namespace

void ConsoleErrorDetails::mark(QTextCharFormat &format, const QString &details)
{
    format.setProperty(errorNumberProperty, nextErrorNumber++);
    format.setProperty(errorDetailsProperty, details);
}

int ConsoleErrorDetails::errorAt(const QTextDocument *document, int position)
{
    if (position < 0) {
        return -1;
    }
    const QTextFragment fragment = fragmentAt(document, position);
    if (numberOf(fragment, errorNumberProperty)) {
        return firstFragment(document, fragment, errorNumberProperty).position();
    }
    const int owner = numberOf(fragment, detailsOfProperty);
    if (!owner) {
        return -1;
    }
    const QTextFragment error = previousFragment(document, firstFragment(document, fragment, detailsOfProperty));
    if (numberOf(error, errorNumberProperty) != owner) {
        return -1;
    }
    return firstFragment(document, error, errorNumberProperty).position();
}

bool ConsoleErrorDetails::isUnfolded(const QTextDocument *document, int errorPosition)
{
    const QTextFragment end = lastFragment(document, fragmentAt(document, errorPosition), errorNumberProperty);
    const int number = numberOf(end, errorNumberProperty);
    return number && numberOf(fragmentAt(document, detailsPosition(document, end)), detailsOfProperty) == number;
}

void ConsoleErrorDetails::toggle(QTextDocument *document, int errorPosition)
{
    const QTextFragment end = lastFragment(document, fragmentAt(document, errorPosition), errorNumberProperty);
    const int number = numberOf(end, errorNumberProperty);
    if (!number) {
        return;
    }
    QTextCursor cursor(document);
    const int detailsStart = detailsPosition(document, end);
    const QTextFragment shown = fragmentAt(document, detailsStart);
    if (numberOf(shown, detailsOfProperty) == number) {
        const QTextFragment last = lastFragment(document, shown, detailsOfProperty);
        cursor.setPosition(detailsStart);
        // The details' own last line break goes with them.
        const int after = lineAfter(document, last);
        cursor.setPosition(after >= 0 ? after : document->characterCount() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }

    const QTextCharFormat errorFormat = end.charFormat();
    QString details = errorFormat.stringProperty(errorDetailsProperty);
    while (details.endsWith(QLatin1Char('\n'))) {
        details.chop(1);
    }
    QTextCharFormat format;
    format.setForeground(errorFormat.foreground());
    format.setProperty(detailsOfProperty, number);
    if (detailsStart < 0) {
        // The error ends the text without a line break.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n"), errorFormat);
        cursor.insertText(details, format);
    } else {
        cursor.setPosition(detailsStart);
        cursor.insertText(details + QLatin1Char('\n'), format);
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
