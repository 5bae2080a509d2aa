#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEERRORDETAILS_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEERRORDETAILS_H

#include <QString>

class QTextCharFormat;
class QTextDocument;

namespace Zolvan {
namespace Tcl {
namespace Console {

// Errors in the output pane that keep details (a stack trace) folded with
// them. The details live in the error's character format, so they move and
// go with its text; unfolded, they stand as text of their own on the lines
// under the error, and the pane's text is exactly what it shows.
class ConsoleErrorDetails
{
public:
    // Marks @p format, the format of one error's text, as keeping @p details.
    static void mark(QTextCharFormat &format, const QString &details);

    // Where the error whose text or unfolded details hold @p position
    // starts, or -1 when there is none there.
    static int errorAt(const QTextDocument *document, int position);
    static bool isUnfolded(const QTextDocument *document, int errorPosition);
    // Unfolds the details of the error at @p errorPosition, or folds them.
    static void toggle(QTextDocument *document, int errorPosition);

    ConsoleErrorDetails() = delete;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
