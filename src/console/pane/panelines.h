#ifndef ZOLVAN_TCL_CONSOLE_PANELINES_H
#define ZOLVAN_TCL_CONSOLE_PANELINES_H

#include <QString>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace Zolvan {
namespace Tcl {
namespace Console {

// How the output pane keeps its lines: many lines to a block, joined by
// line separators (U+2028), which the document gives back as line feeds.
// Qt inserts a block a line at some 11,000 instructions each; the same
// text as lines of a few blocks goes in at a hundredth of that. A block
// break ends a line as well, so the pane's code takes either for a line's end.
class PaneLines
{
public:
    // The most lines appended to one block: the layout lays a block out
    // whole when any line of it is shown.
    static constexpr int linesPerBlock = 128;
    // A block this long takes no more lines: each line appended reads the
    // last block's text, and a change lays it out again. A line that makes
    // it longer ends it, and a line longer than this starts a block of its
    // own when it starts in the text appended: the layout cuts such a line
    // into rows, and Qt's cursors then cross no such block on their way.
    static constexpr int charactersPerBlock = 65536;

    // Whether @p c ends a line in text handed to QTextCursor::insertText().
    static bool isLineBreak(QChar c);

    // Appends @p text in @p format at the end of @p cursor's document, its
    // line breaks joining lines into the last block while it has room.
    static void append(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

    // Where the document's last line starts.
    static int lastLineStart(const QTextDocument *document);
    // Where the line after the line break at or after @p position starts,
    // or -1 when no line break follows.
    static int nextLineStart(const QTextDocument *document, int position);
    // Whether the document's text ends with a line break (an empty last line).
    static bool endsWithLineBreak(const QTextDocument *document);

    PaneLines() = delete;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
