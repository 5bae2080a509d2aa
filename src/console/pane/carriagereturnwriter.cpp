#include "carriagereturnwriter.h"

#include "console/pane/panelines.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// The text of the document's last line, from @p start on.
QString lastLineText(const QTextDocument *document, int start)
{
    const QTextBlock block = document->lastBlock();
    return block.text().mid(start - block.position());
}

// A character of two UTF-16 units counts as one.
int characterCount(const QString &text, int from, int to)
{
    int count = 0;
    for (int i = from; i < to; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > from && text.at(i - 1).isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

// Where @p count characters of @p text from @p from on end.
int afterCharacters(const QString &text, int from, int count)
{
    int end = from;
    for (; count > 0 && end < text.size(); --count) {
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    }
    return end;
}

} // namespace

void CarriageReturnWriter::write(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    int from = 0;
    for (;;) {
        const int carriageReturn = text.indexOf(QLatin1Char('\r'), from);
        writeLinePiece(cursor, text.mid(from, carriageReturn < 0 ? -1 : carriageReturn - from), format);
        if (carriageReturn < 0) {
            return;
        }
        // Back to the start of the last line; on an empty line nothing changes.
        column = PaneLines::lastLineStart(cursor.document()) < cursor.document()->characterCount() - 1 ? 0 : -1;
        from = carriageReturn + 1;
    }
}

// @p text holds no carriage return.
void CarriageReturnWriter::writeLinePiece(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty()) {
        return;
    }
    int appendFrom = 0;
    if (column >= 0) {
        int lineEnd = 0;
        while (lineEnd < text.size() && !PaneLines::isLineBreak(text.at(lineEnd))) {
            ++lineEnd;
        }
        // Character by character, as a terminal's cells.
        const int lineStart = PaneLines::lastLineStart(cursor.document());
        const QString lineText = lastLineText(cursor.document(), lineStart);
        const int overwrittenEnd = afterCharacters(lineText, column, characterCount(text, 0, lineEnd));
        cursor.setPosition(lineStart + column);
        cursor.setPosition(lineStart + overwrittenEnd, QTextCursor::KeepAnchor);
        cursor.insertText(text.left(lineEnd), format);
        column += lineEnd;
        if (lineEnd == text.size() && lineStart + column < cursor.document()->characterCount() - 1) {
            return;
        }
        // Past the line's end, or a line feed ends it with the rest of its text kept.
        column = -1;
        appendFrom = lineEnd;
    }
    if (appendFrom == text.size()) {
        return;
    }
    PaneLines::append(cursor, appendFrom == 0 ? text : text.mid(appendFrom), format);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
