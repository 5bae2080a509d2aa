#ifndef ZOLVAN_TCL_CONSOLE_PENDINGCOMMAND_H
#define ZOLVAN_TCL_CONSOLE_PENDINGCOMMAND_H

#include <QString>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The lines of a command typed at the prompt so far, joined by line breaks,
// while it is not complete yet; and how many of its lines the pane shows,
// echoed as they were typed.
class PendingCommand
{
public:
    bool isEmpty() const { return lines.isEmpty(); }
    QString text() const { return lines; }
    int lineCount() const;
    // The command that @p line, typed next, makes.
    QString with(const QString &line) const;

    // Waits for more lines of @p command.
    void hold(const QString &command) { lines = command; }
    // Forgets the command; returns how many of its lines the pane shows.
    int take();

    int linesShown() const { return shown; }
    void setLinesShown(int count) { shown = count; }

private:
    QString lines;
    int shown = 0;
};

// How many lines @p command spans.
int lineCountOf(const QString &command);

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
