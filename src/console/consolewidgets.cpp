// Compiled into the static library the tests link, never the shipped one.

#include "console/consolewidgets.h"

#include "console/commandhighlighter.h"
#include "console/console_p.h"
#include "console/consoleoutput.h"
#include "console/consolelineedit.h"
#include "console/consoleoutputpane.h"
#include "console/multilineeditor.h"
#include "console/consoleprompt.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleWidgets widgetsOf(const Console &console)
{
    const ConsolePrivate *d = ConsolePrivate::get(console);
    return ConsoleWidgets{d->output->pane(), d->prompt, d->prompt->label(), d->prompt->lineEdit(), d->prompt->multiLineEditor(),
                          d->toolbar};
}

QVector<QTextLayout::FormatRange> promptFormats(const Console &console)
{
    const ConsolePrivate *d = ConsolePrivate::get(console);
    return d->prompt->isMultiLine() ? d->prompt->highlighter()->multiLineFormats()
                                    : d->prompt->highlighter()->lineEditFormats();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
