#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEHISTORY_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEHISTORY_H

#include "console/historysearch.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The commands the console ran, oldest first and at most the newest 100,
// with the recall that Up and Down walk and the reverse search of Ctrl+R.
class ConsoleHistory
{
public:
    static constexpr int maximumSize = 100;

    QStringList commands() const { return commandHistory; }
    // Blank commands are left out; the recall starts again from the newest.
    void setCommands(const QStringList &commands);
    void add(const QString &command);
    void clear();

    // The next older or newer command to show, if there is one. The recall
    // stops at the newest rather than returning to an empty line.
    std::optional<QString> recallOlder();
    std::optional<QString> recallNewer();

    // Starts the search through the commands as they are now.
    void startSearch(const QString &typed, int typedCursor);
    HistorySearch &search() { return reverseSearch; }
    const HistorySearch &search() const { return reverseSearch; }

private:
    void keepNewest();

    QStringList commandHistory;
    // How far back the recall stands: 0 before the first Up, 1 at the newest.
    int historyIndex = 0;
    HistorySearch reverseSearch;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
