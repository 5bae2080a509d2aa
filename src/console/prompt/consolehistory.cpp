/*
 * Keeps a bounded list of commands and a recall position counted back from its newest end.
 * Stepping older or newer moves that position and looks up the entry there. Whatever changes the
 * list or the abandoned command also resets the position to 0, so an old position is not applied
 * to changed entries.
 */
#include "console/prompt/consolehistory.h"

#include <utility>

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
    abandonedCommand.clear();
}

void ConsoleHistory::add(const QString &command)
{
    historyIndex = 0;
    abandonedCommand.clear();
    commandHistory.append(command);
    keepNewest();
}

void ConsoleHistory::clear()
{
    commandHistory.clear();
    historyIndex = 0;
    abandonedCommand.clear();
}

void ConsoleHistory::abandon(const QString &command)
{
    abandonedCommand = command;
    historyIndex = 0;
}

int ConsoleHistory::recallSize() const
{
    return int(commandHistory.size()) + (abandonedCommand.isEmpty() ? 0 : 1);
}

// 1 is the newest: the abandoned command while there is one.
QString ConsoleHistory::recallEntry(int index) const
{
    if (!abandonedCommand.isEmpty()) {
        if (index == 1) {
            return abandonedCommand;
        }
        --index;
    }
    // With three commands and one abandoned, index 2 becomes 1 here and reads at(2), the last
    // command. The index must lie within 1 to recallSize().
    return commandHistory.at(commandHistory.size() - index);
}

void ConsoleHistory::keepNewest()
{
    while (commandHistory.size() > maximumSize) {
        commandHistory.removeFirst();
    }
}

std::optional<QString> ConsoleHistory::recallOlder(const QString &typed)
{
    if (historyIndex >= recallSize()) {
        return std::nullopt;
    }
    // Only the step away from 0 saves the draft; later steps would overwrite it with a recalled
    // entry.
    if (historyIndex == 0) {
        draft = typed;
    }
    ++historyIndex;
    return recallEntry(historyIndex);
}

std::optional<QString> ConsoleHistory::recallNewer()
{
    if (historyIndex == 0) {
        return std::nullopt;
    }
    --historyIndex;
    // Back at 0 the draft is handed over and emptied.
    return historyIndex == 0 ? std::exchange(draft, QString()) : recallEntry(historyIndex);
}

void ConsoleHistory::startSearch(const QString &typed, int typedCursor)
{
    reverseSearch.start(commandHistory, typed, typedCursor);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
