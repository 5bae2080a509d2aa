#ifndef ZOLVAN_TCL_CONSOLE_PENDINGCOMMAND_H
#define ZOLVAN_TCL_CONSOLE_PENDINGCOMMAND_H

#include <QString>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The lines of a command entered at the prompt (typed or pasted), joined by
// line breaks, while it is not complete yet and until the multi-line editor
// takes them.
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
    // Forgets the command.
    void take() { lines.clear(); }

private:
    QString lines;
};

// How many lines @p command spans.
int lineCountOf(const QString &command);

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
