#ifndef ZOLVAN_TCL_CONSOLE_COMPLETIONRESULT_H
#define ZOLVAN_TCL_CONSOLE_COMPLETIONRESULT_H

#include <QString>
#include <QStringList>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * What a console can offer for the word under the cursor at the prompt.
 *
 * Each candidate replaces the text from @c start up to the cursor. One
 * candidate is put in place; several are shown and their common beginning is
 * put in place. A non-empty @c message (a failed look-up, say) is shown to the
 * user in the error colour.
 */
struct CompletionResult {
    int start = 0;          ///< Where in the line the replaced text begins.
    QStringList candidates; ///< The texts that may stand from @c start up to the cursor.
    QString message;        ///< A message for the user instead of candidates; empty when there is none.
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
