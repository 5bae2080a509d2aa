#ifndef ZOLVAN_TCL_CONSOLE_HISTORYEXPANSION_H
#define ZOLVAN_TCL_CONSOLE_HISTORYEXPANSION_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace Zolvan {
namespace Tcl {
namespace Console {

// A csh's history expansion of a command typed at the prompt, when the
// command starts with it: "!!" the newest entry, "!n" entry n as
// `history list` numbers it, "!-n" the n-th newest, "!prefix" the newest
// entry that starts with the prefix, each followed by the rest of the typed
// text; "^old^new" (or "^old^new^rest") the newest entry with the first "old"
// replaced. A "!" followed by a blank, "=" or "(" is no expansion.
class HistoryExpansion
{
    Q_DECLARE_TR_FUNCTIONS(Zolvan::Tcl::Console::HistoryExpansion)

public:
    struct Result {
        // The command to run: the typed one when nothing was expanded.
        QString command;
        // Why the expansion failed; the command then must not run.
        QString error;

        bool failed() const { return !error.isEmpty(); }
    };

    // @p history holds the commands oldest first.
    static Result expand(const QString &typed, const QStringList &history);
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
