#ifndef ZOLVAN_TCL_CONSOLE_CONSOLE_P_H
#define ZOLVAN_TCL_CONSOLE_CONSOLE_P_H

#include "console/carriagereturnwriter.h"
#include "console/completionresult.h"
#include "console/console.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QFont>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>

#include <array>
#include <memory>

class QAction;
class QKeySequence;
class QPoint;
class QTextEdit;
class QToolBar;

namespace Zolvan {
namespace Tcl {
namespace Console {

class Console;
class ConsoleDocumentLayout;
class ConsoleInput;
class ConsoleFindBar;
class ConsoleOutputPane;
class ConsolePrompt;
class PendingEditsFlusher;

class ConsolePrivate
{
public:
    explicit ConsolePrivate(Console *q);
    ~ConsolePrivate();

    // Every write to the output pane goes through here. Outside a command the
    // text shows at once; inside one, the writes are grouped into one edit
    // block that finishEdits() closes, so the document is laid out once per
    // command instead of once per write.
    void echo(const QString &text, const QColor &color);
    // A line of its own: an open line is ended first.
    void echoLine(const QString &text, const QTextCharFormat &format);
    // A piece of output: text after its last line break stays open, and the
    // next piece continues it.
    void write(const QString &text, const QColor &color);
    // Ends the line that write() left open, if any.
    void endOpenLine();
    // Echoes an error that keeps @p details folded under it.
    void echoWithDetails(const QString &text, const QColor &color, const QString &details);
    // Closes the open edit block, if any, and shows the end of the pane.
    void finishEdits();
    // Closes the open edit block without scrolling; false when none was open.
    bool closeEditBlock();
    void scrollToEnd();
    // Shows the start of a command, its echo if @p echoed, on the display
    // before the command runs.
    void showCommandStart(bool echoed);
    // Inserts at the end of the pane, inside the command's edit block if one runs.
    void insertAtEnd(const QString &text, const QColor &color);
    void insertAtEnd(const QString &text, const QTextCharFormat &format);
    void insertNow(const QString &text, const QTextCharFormat &format);
    // Output with a carriage return, or written over the last line after one.
    void writeOverLastLine(const QString &text, const QTextCharFormat &format);
    void openEditBlockInCommand();
    // Puts in what insertAtEnd() gathered inside the open edit block.
    void insertPendingText();
    // Shows the end of the pane, whatever Scroll Lock says.
    void showEnd();
    // Drops the oldest lines once the pane holds a batch more than its limit.
    void trimScrollback();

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

    void recallOlderCommand();
    void recallNewerCommand();

    // Busy: a command runs, or the subclass said so. Stop is enabled only
    // then; when the busy time ends after a stop, one line says so.
    bool isBusy() const { return runningCommands > 0 || busyOutsideCommands; }
    void announceBusy();
    void updateBusyState();
    void blockCommands(bool blocked);
    void createPaneActions();
    ConsoleFindBar *createdFindBar();
    bool isFindBarOpen() const;
    // Closes the find bar; false when it was not open.
    bool closeFindBar();
    QAction *addPaneAction(Console::PaneAction which, const QString &text, const QList<QKeySequence> &keys);
    void showContextMenu(const QPoint &viewportPoint, const QPoint &globalPoint);
    void toggleErrorDetailsAt(const QPoint &viewportPoint);
    void copySelection();
    void saveOutput();
    void applyFonts();
    void applyBackground();
    void scrollBy(int pages);

    // A line typed at the prompt: it completes the pending command, or starts
    // or continues one that the subclass does not find complete yet.
    void enterLine(const QString &line);
    bool hasPendingCommand() const;
    // Forgets the pending command and empties the line edit; false when none was pending.
    bool abandonPendingCommand();
    void showPromptOrContinuation();
    // The command line echoed for @p command from its line @p firstLine on:
    // the first after the prompt, the others after the continuation prompt.
    void echoCommand(const QString &command, int firstLine);
    CompletionResult completionFor(const QString &line, int cursor);
    void endInput();

    static constexpr int maximumHistorySize = 100;
    // The bounds of the zoomed font's size, in points or pixels.
    static constexpr int smallestZoomedSize = 6;
    static constexpr int largestZoomedSize = 72;

    Console *q;
    ConsoleOutputPane *outputPane = nullptr;
    ConsoleDocumentLayout *documentLayout = nullptr;
    ConsolePrompt *prompt = nullptr;
    QStringList commandHistory;
    int historyIndex = 0;
    QToolBar *toolbar = nullptr;
    QAction *helpAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *stopAction = nullptr;
    QColor commandColor;
    QColor outputColor;
    QColor errorColor;
    QString continuationPrompt;

    // The lines of a typed command so far, joined by line breaks, while the
    // subclass does not find it complete; and how many the pane shows.
    QString pendingCommand;
    int pendingLinesShown = 0;
    // How many lines of the command about to be executed the pane shows
    // already, echoed as they were typed.
    int commandLinesShown = 0;
    std::unique_ptr<ConsoleInput> input;
    // What runs reads the lines typed at the prompt.
    bool readingInput = false;

    // Kept on the document at its end; the pane's own cursor would re-lay
    // out and scroll after every insertion.
    QTextCursor appendCursor;
    // Text of one format written inside the open edit block, not yet inserted.
    QString pendingText;
    QTextCharFormat pendingFormat;
    // A line entered at the prompt shows the end at its command's echo,
    // Scroll Lock or not.
    bool showEndAtEcho = false;
    CarriageReturnWriter carriageReturns;
    bool lineOpen = false;
    int runningCommands = 0;
    // A command has ended and the console says so; Qt's widgets that started
    // it are still in use.
    bool endingCommand = false;
    // The busy state busyChanged() last told, and whether a change that
    // setBusy() made waits for the event loop to be told.
    bool announcedBusy = false;
    bool busyAnnouncementQueued = false;
    bool editBlockOpen = false;
    std::unique_ptr<PendingEditsFlusher> flusher;

    bool busyOutsideCommands = false;
    bool shownBusy = false;
    bool stopRequested = false;
    // The toolbar actions disabled while commands are blocked.
    QList<QPointer<QAction>> blockedActions;
    bool commandsBlocked = false;
    ConsoleFindBar *findBar = nullptr;
    static constexpr int paneActionCount = int(Console::PaneAction::ScrollToEnd) + 1;
    std::array<QAction *, paneActionCount> paneActions{};
    QColor backgroundColor;
    QFont consoleFont;
    int zoomLevel = 0;
    int scrollbackLimit = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
