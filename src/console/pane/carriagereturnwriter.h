#ifndef ZOLVAN_TCL_CONSOLE_CARRIAGERETURNWRITER_H
#define ZOLVAN_TCL_CONSOLE_CARRIAGERETURNWRITER_H

#include <QString>

class QTextCharFormat;
class QTextCursor;

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * Writes output at the end of a document as a terminal shows it.
 *
 * A carriage return goes back to the start of the last line, and what is
 * written after it overwrites that line character by character, in its own
 * format, until a line feed ends the line or the text runs past the line's
 * end; so a progress counter (`puts -nonewline "\r$i%"`) redraws in place, and
 * a carriage return and line feed, in one write or two, end the line with its
 * text kept. No carriage return reaches the document.
 */
class CarriageReturnWriter
{
public:
    /** Whether the next character written overwrites the last line. */
    bool isOverwriting() const { return column >= 0; }
    /** Writes @p text through @p cursor at the end of its document. */
    void write(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);
    /** The last line has ended, or the document was emptied: writing appends again. */
    void reset() { column = -1; }

private:
    void writeLinePiece(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

    // Where in the last line the next character goes; -1 at its end.
    int column = -1;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
