/*
 * Keeps a bounded list of commands and a recall position counted back from its end, which goes
 * back to 0 whenever the list changes.
 */
#include "console/consolehistory.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

void ConsoleHistory::setCommands(const QStringList &commands)
{
    commandHistory.clear();
    for (const QString &command : commands) {
        if (!command.trimmed().isEmpty()) {
            commandHistory.append(command);
        }
    }
    keepNewest();
    historyIndex = 0;
}

void ConsoleHistory::add(const QString &command)
{
    historyIndex = 0;
    commandHistory.append(command);
    keepNewest();
}

void ConsoleHistory::clear()
{
    commandHistory.clear();
    // A leftover index of 2 or more would make recallNewer read outside the emptied list.
    historyIndex = 0;
}

void ConsoleHistory::keepNewest()
{
    while (commandHistory.size() > maximumSize) {
        commandHistory.removeFirst();
    }
}

std::optional<QString> ConsoleHistory::recallOlder()
{
    const int size = commandHistory.size();
    if (historyIndex >= size) {
        return std::nullopt;
    }
    ++historyIndex;
    // With three commands, the first call reads index 2, the third reads index 0, and a fourth
    // returns nothing.
    return commandHistory.at(size - historyIndex);
}

std::optional<QString> ConsoleHistory::recallNewer()
{
    // Going from 1 to 0 would read at size, one past the newest.
    if (historyIndex <= 1) {
        return std::nullopt;
    }
    --historyIndex;
    return commandHistory.at(commandHistory.size() - historyIndex);
}

void ConsoleHistory::startSearch(const QString &typed, int typedCursor)
{
    reverseSearch.start(commandHistory, typed, typedCursor);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
