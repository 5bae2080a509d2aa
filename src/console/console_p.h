#ifndef ZOLVAN_TCL_CONSOLE_CONSOLE_P_H
#define ZOLVAN_TCL_CONSOLE_CONSOLE_P_H

#include "console/completionresult.h"
#include "console/console.h"
#include "console/prompt/consolehistory.h"
#include "console/prompt/pendingcommand.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QTextCharFormat>

#include <memory>

class QAction;
class QToolBar;

namespace Zolvan {
namespace Tcl {
namespace Console {

class Console;
class ConsoleOutput;
class ConsolePaneActions;
class ConsolePrompt;
class PromptKeyFilter;

// The console's wiring: the output engine (ConsoleOutput and the pane's
// actions) above, the prompt side (the prompt row, its key filter, the
// history and the pending command) below, and between them what runs.
class ConsolePrivate
{
public:
    explicit ConsolePrivate(Console *q);
    ~ConsolePrivate();

    static const ConsolePrivate *get(const Console &console) { return console.d.get(); }

    // The format of text in @p color. The three colours each have one format
    // that every write in them shares, so that writes in a row compare equal
    // at once and join one run.
    QTextCharFormat formatIn(const QColor &color) const;
    void setColor(QColor &field, QTextCharFormat &format, const QColor &color);

    // An echoed line of its own in @p color.
    void echo(const QString &text, const QColor &color);
    // A piece of output continuing the open line.
    void write(const QString &text, const QColor &color);
    // Echoes an error that keeps @p details folded under it.
    void echoWithDetails(const QString &text, const QColor &color, const QString &details);
    // Shows the start of a command, its echo if @p echoed, on the display
    // before the command runs.
    void showCommandStart(bool echoed);

    // Open while executeCommand runs; nested commands stack. The command may
    // delete the console: the scope then touches nothing of it.
    class CommandScope
    {
    public:
        explicit CommandScope(ConsolePrivate *d);
        ~CommandScope();
        CommandScope(const CommandScope &) = delete;
        CommandScope &operator=(const CommandScope &) = delete;

        bool consoleDeleted() const { return console.isNull(); }

    private:
        ConsolePrivate *const d;
        const QPointer<Console> console;
    };

    // The console is being deleted by a command it runs.
    void releaseWidgetsInUse();

    // Busy: a command runs, or the subclass said so. Stop is enabled only
    // then; when the busy time ends after a stop, one line says so.
    bool isBusy() const { return runningCommands > 0 || busyOutsideCommands; }
    void announceBusy();
    void updateBusyState();
    // Whether Return runs the typed line: nothing runs, what runs reads it,
    // or what runs waits and takes a command nested in it.
    void updateLineTaking();
    void blockCommands(bool blocked);
    void saveOutput();
    void applyFonts();

    // A line typed at the prompt: it completes the pending command, or starts
    // or continues one that the subclass does not find complete yet.
    void enterLine(const QString &line);
    // The lines echoed for @p command: the first after the prompt, the
    // others after the continuation prompt.
    void echoCommand(const QString &command);

    // The bounds of the zoomed font's size, in points or pixels.
    static constexpr int smallestZoomedSize = 6;
    static constexpr int largestZoomedSize = 72;
    // Each nested command typed into a wait holds the stack of a wait and of
    // the key event that started it.
    static constexpr int maximumRunningCommands = 16;

    Console *q;
    std::unique_ptr<ConsoleOutput> output;
    ConsolePaneActions *paneActions = nullptr;
    ConsolePrompt *prompt = nullptr;
    ConsoleHistory history;
    QToolBar *toolbar = nullptr;
    QAction *helpAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *stopAction = nullptr;
    QColor commandColor;
    QColor outputColor;
    QColor errorColor;
    QTextCharFormat commandFormat;
    QTextCharFormat outputFormat;
    QTextCharFormat errorFormat;

    PendingCommand pendingCommand;
    std::unique_ptr<PromptKeyFilter> promptKeys;

    // A line entered at the prompt shows the end at its command's echo,
    // Scroll Lock or not.
    bool showEndAtEcho = false;
    int runningCommands = 0;
    // A command has ended and the console says so; Qt's widgets that started
    // it are still in use.
    bool endingCommand = false;
    // Tab completions asking the subclass; nested ones stack.
    int completions = 0;
    // The busy state busyChanged() last told, and whether a change that
    // setBusy() made waits for the event loop to be told.
    bool announcedBusy = false;
    bool busyAnnouncementQueued = false;

    bool busyOutsideCommands = false;
    // What runs takes nested commands while commands are not blocked.
    bool takesNestedCommands = false;
    bool shownBusy = false;
    bool stopRequested = false;
    // The toolbar actions disabled while commands are blocked.
    QList<QPointer<QAction>> blockedActions;
    bool commandsBlocked = false;
    QColor backgroundColor;
    QFont consoleFont;
    int zoomLevel = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
