#include "carriagereturnwriter.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// The characters QTextCursor::insertText takes for the end of a block
// (U+FDD0 and U+FDD1 are Qt's marks of a frame's start and end).
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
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
        column = cursor.document()->lastBlock().length() > 1 ? 0 : -1;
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
        while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd))) {
            ++lineEnd;
        }
        // Character by character, as a terminal's cells.
        const QTextBlock line = cursor.document()->lastBlock();
        const QString lineText = line.text();
        const int overwrittenEnd = afterCharacters(lineText, column, characterCount(text, 0, lineEnd));
        cursor.setPosition(line.position() + column);
        cursor.setPosition(line.position() + overwrittenEnd, QTextCursor::KeepAnchor);
        cursor.insertText(text.left(lineEnd), format);
        column += lineEnd;
        if (lineEnd == text.size() && column < cursor.document()->lastBlock().length() - 1) {
            return;
        }
        // Past the line's end, or a line feed ends it with the rest of its text kept.
        column = -1;
        appendFrom = lineEnd;
    }
    if (appendFrom == text.size()) {
        return;
    }
    // setPosition, not movePosition: it asks no layout about the block,
    // which inside an edit block the layout has not been told of yet.
    cursor.setPosition(cursor.document()->characterCount() - 1);
    cursor.insertText(appendFrom == 0 ? text : text.mid(appendFrom), format);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
