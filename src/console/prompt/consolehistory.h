#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEHISTORY_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEHISTORY_H

#include "console/prompt/historysearch.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The commands the console ran, oldest first and at most the newest 100,
// with the recall that Up and Down walk and the reverse search of Ctrl+R.
// The recall keeps the line being typed when it starts, for Down past the
// newest entry to bring back, and a command abandoned since the last one
// ran, which the walk offers before the newest entry.
class ConsoleHistory
{
public:
    static constexpr int maximumSize = 100;

    QStringList commands() const { return commandHistory; }
    // Blank commands are left out; the recall starts again from the newest.
    void setCommands(const QStringList &commands);
    // A command that runs; the abandoned one is no longer offered.
    void add(const QString &command);
    void clear();
    void abandon(const QString &command);

    // The next older or newer command to show, if there is one. The first
    // Up keeps @p typed, what the prompt holds, and Down past the newest
    // entry gives it back.
    std::optional<QString> recallOlder(const QString &typed);
    std::optional<QString> recallNewer();

    // Starts the search through the commands as they are now.
    void startSearch(const QString &typed, int typedCursor);
    HistorySearch &search() { return reverseSearch; }
    const HistorySearch &search() const { return reverseSearch; }

private:
    void keepNewest();
    // The entries the recall walks: the history and the abandoned command.
    int recallSize() const;
    QString recallEntry(int index) const;

    QStringList commandHistory;
    // How far back the recall stands: 0 before the first Up, 1 at the newest.
    int historyIndex = 0;
    QString draft;
    QString abandonedCommand;
    HistorySearch reverseSearch;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
