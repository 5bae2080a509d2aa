#include "console/pane/panelines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Characters that start a new block when inserted (U+FDD0 and U+FDD1 are
// Qt's marks of a frame's start and end).
bool startsABlock(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

int linesIn(const QTextBlock &block)
{
    return int(block.text().count(QChar::LineSeparator)) + 1;
}

// Whether the line of @p text starting at @p from is longer than a block
// holds: it then takes a block of its own.
bool longLineAt(const QString &text, int from)
{
    const int end = qMin(int(text.size()), from + PaneLines::charactersPerBlock + 1);
    for (int i = from; i < end; ++i) {
        if (PaneLines::isLineBreak(text.at(i)) || text.at(i) == QLatin1Char('\r')) {
            return false;
        }
    }
    return end - from > PaneLines::charactersPerBlock;
}

} // namespace

bool PaneLines::isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || startsABlock(c);
}

void PaneLines::append(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    QTextDocument *document = cursor.document();
    // setPosition, not movePosition: it asks no layout about the block,
    // which inside an edit block the layout has not been told of yet.
    const int end = document->characterCount() - 1;
    if (end > 0 && document->characterAt(end - 1) == QChar::LineSeparator && longLineAt(text, 0)) {
        // The empty last line the long one continues starts a block instead.
        QTextCursor separator(document);
        separator.setPosition(end - 1);
        separator.setPosition(end, QTextCursor::KeepAnchor);
        separator.insertText(QString(QChar::ParagraphSeparator));
    }
    cursor.setPosition(document->characterCount() - 1);
    int lines = -1;
    int blockLength = 0;
    // Made only once a line break has to change: a long line would be
    // copied for nothing, and its text is most of what a write holds.
    QString joined;
    bool changed = false;
    int copied = 0;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        int breakEnd = i + 1;
        // As insertText() takes them: "\r\n" and a lone "\r" end one line.
        if (c == QLatin1Char('\r')) {
            if (breakEnd < text.size() && text.at(breakEnd) == QLatin1Char('\n')) {
                ++breakEnd;
            }
            c = QLatin1Char('\n');
        }
        if (c != QLatin1Char('\n') && c != QChar::LineSeparator && !startsABlock(c)) {
            continue;
        }
        if (lines < 0) {
            const QTextBlock last = document->lastBlock();
            lines = linesIn(last);
            blockLength = last.length();
        }
        blockLength += i - copied + 1;
        QChar lineEnd = c;
        if (startsABlock(c)) {
            lines = 1;
            blockLength = 0;
        } else if (lines < linesPerBlock && blockLength <= charactersPerBlock && !longLineAt(text, breakEnd)) {
            lineEnd = QChar::LineSeparator;
            ++lines;
        } else {
            lineEnd = QLatin1Char('\n');
            lines = 1;
            blockLength = 0;
        }
        if (!changed && (lineEnd != text.at(i) || breakEnd != i + 1)) {
            changed = true;
            joined.reserve(text.size());
            joined.append(text.constData(), i);
        } else if (changed) {
            joined.append(text.constData() + copied, i - copied);
        }
        if (changed) {
            joined += lineEnd;
        }
        copied = breakEnd;
        i = breakEnd - 1;
    }
    if (changed) {
        joined.append(text.constData() + copied, int(text.size()) - copied);
    }
    cursor.insertText(changed ? joined : text, format);
}

int PaneLines::lastLineStart(const QTextDocument *document)
{
    const QTextBlock last = document->lastBlock();
    return last.position() + int(last.text().lastIndexOf(QChar::LineSeparator)) + 1;
}

int PaneLines::nextLineStart(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) {
        return -1;
    }
    const int separator = int(block.text().indexOf(QChar::LineSeparator, position - block.position()));
    if (separator >= 0) {
        return block.position() + separator + 1;
    }
    const QTextBlock next = block.next();
    return next.isValid() ? next.position() : -1;
}

bool PaneLines::endsWithLineBreak(const QTextDocument *document)
{
    const int end = document->characterCount() - 1;
    return end == 0 || document->lastBlock().length() == 1 || document->characterAt(end - 1) == QChar::LineSeparator;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
