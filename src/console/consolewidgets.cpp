// Compiled into the static library the tests link, never the shipped one.

#include "console/consolewidgets.h"

#include "console/prompt/commandhighlighter.h"
#include "console/console_p.h"
#include "console/pane/consoleoutput.h"
#include "console/prompt/consolelineedit.h"
#include "console/pane/consoleoutputpane.h"
#include "console/prompt/multilineeditor.h"
#include "console/prompt/consoleprompt.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

// Reads a console's inner state through ConsolePrivate::get() and hands it out without changing
// it. Each call reads afresh and dereferences the prompt unchecked, so the console must already
// have built its prompt row.
ConsoleWidgets widgetsOf(const Console &console)
{
    const ConsolePrivate *d = ConsolePrivate::get(console);
    // Filled by position, so the order must follow the struct's fields; promptRow, a plain
    // QWidget, would accept another widget without a compile error.
    return ConsoleWidgets{d->output->pane(), d->prompt, d->prompt->label(), d->prompt->lineEdit(), d->prompt->multiLineEditor(),
                          d->toolbar};
}

QVector<QTextLayout::FormatRange> promptFormats(const Console &console)
{
    const ConsolePrivate *d = ConsolePrivate::get(console);
    // One highlighter keeps separate formats for each editor, so the prompt's current mode picks
    // the list.
    return d->prompt->isMultiLine() ? d->prompt->highlighter()->multiLineFormats()
                                    : d->prompt->highlighter()->lineEditFormats();
}

QString promptCommand(const Console &console)
{
    return ConsolePrivate::get(console)->prompt->command();
}

int promptCursor(const Console &console)
{
    // Comes from the prompt, as promptCommand() does, so that the two can be compared; the line
    // edit's own cursor may count from elsewhere.
    return ConsolePrivate::get(console)->prompt->cursorPosition();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
