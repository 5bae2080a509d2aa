#ifndef ZOLVAN_TCL_CONSOLE_CONSOLE_H
#define ZOLVAN_TCL_CONSOLE_CONSOLE_H

#include "zolvantcl/console/commandresult.h"
#include "zolvantcl/console/commandsyntax.h"
#include "zolvantcl/console/completionresult.h"
#include "zolvantcl/console/paneaction.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsolePrivate;

/**
 * A console widget: a toolbar (Help, Clear), a read-only output pane and a
 * prompt row in which the user types one command at a time.
 *
 * The console knows nothing of what a command means. A subclass implements
 * clear(), help() and runCommand(); every command, typed or not, passes
 * through executeCommand(), which keeps a history of the last 100 commands
 * that Up and Down walk through in the prompt row.
 *
 * At the prompt, a line that the subclass does not find a complete command
 * (isCommandComplete()) goes on in a multi-line editor that takes the line
 * edit's place while the command has more than one line; pasted text runs
 * line by line as if typed; Tab completes the word under the cursor from
 * what complete() offers; Ctrl+R searches the history backwards; Escape
 * abandons a command of several lines or a search. The command is coloured
 * as the user types from what scanSyntax() finds.
 *
 * The output pane, the prompt row, the toolbar and its default actions are
 * children of the console and are deleted with it.
 *
 * Its settings are properties. Those that change without the host's own
 * call (the prompt, which `set_prompt` changes; the zoom and Scroll Lock,
 * which the user changes; whether the console is busy) notify each change.
 * Every command that runs, typed or not, is framed by commandStarted() and
 * commandFinished(), between busyChanged(true) and busyChanged(false) when
 * it is the console's first work. A receiver connected directly may delete
 * the console in its slot.
 */
class ZOLVANTCL_EXPORT Console : public QWidget
{
    Q_OBJECT
    /** The prompt text; see prompt(). */
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    /** The continuation prompt; see continuationPrompt(). */
    Q_PROPERTY(QString continuationPrompt READ continuationPrompt WRITE setContinuationPrompt)
    /** The debug flag; see setDebugMode(). */
    Q_PROPERTY(bool debugMode READ isDebugMode WRITE setDebugMode)
    /** See commandColor(). */
    Q_PROPERTY(QColor commandColor READ commandColor WRITE setCommandColor)
    /** See outputColor(). */
    Q_PROPERTY(QColor outputColor READ outputColor WRITE setOutputColor)
    /** See errorColor(). */
    Q_PROPERTY(QColor errorColor READ errorColor WRITE setErrorColor)
    /** See backgroundColor(). */
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    /** See consoleFont(). */
    Q_PROPERTY(QFont consoleFont READ consoleFont WRITE setConsoleFont)
    /** See zoomLevel(). */
    Q_PROPERTY(int zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    /** See isScrollLocked(). */
    Q_PROPERTY(bool scrollLocked READ isScrollLocked WRITE setScrollLocked NOTIFY scrollLockedChanged)
    /** See scrollbackLimit(). */
    Q_PROPERTY(int scrollbackLimit READ scrollbackLimit WRITE setScrollbackLimit)
    /** See isBusy(); read-only. */
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    /** A console with an empty pane, the prompt ">>>" and the debug flag on. */
    explicit Console(QWidget *parent = nullptr);
    ~Console() override;

    /** Appends @p text and a line break to the output pane in the output colour. */
    void echoOutput(const QString &text);
    /** Appends @p text and a line break to the output pane in the error colour. */
    void echoError(const QString &text);
    /**
     * As echoError(), with @p details (a stack trace, say) kept folded under
     * the error: a click on the error, or "Show Stack Trace" in the pane's
     * context menu, unfolds them in the error colour; a second click folds
     * them again. Empty @p details make it a plain echoError().
     */
    void echoError(const QString &text, const QString &details);

    /** Colour of echoed command lines; black unless changed. */
    QColor commandColor() const;
    /** Colour of output and of successful results; blue unless changed. */
    QColor outputColor() const;
    /** Colour of errors and of failed results; red unless changed. */
    QColor errorColor() const;
    /** The colour setters affect only text echoed afterwards. */
    void setCommandColor(const QColor &color);
    /** As setCommandColor(), for output and successful results. */
    void setOutputColor(const QColor &color);
    /** As setCommandColor(), for errors and failed results. */
    void setErrorColor(const QColor &color);
    /** Colour the pane draws its text on; white unless changed, whatever the palette. */
    QColor backgroundColor() const;
    /** Sets the pane's background colour, at once for all of its text. */
    void setBackgroundColor(const QColor &color);

    /**
     * The font of the pane and the prompt row before any zoom: 8 point
     * Courier unless changed.
     */
    QFont consoleFont() const;
    /** Sets the console font; the zoom level stays, bounded for the new size. */
    void setConsoleFont(const QFont &font);
    /**
     * Steps of one point (or one pixel, for a font sized in pixels) added to
     * the console font: Ctrl++ and Ctrl+- and Ctrl+wheel change it, Ctrl+0
     * sets it back to 0. The zoomed size stays between 6 and 72 (points or
     * pixels), or at the console font's own size when that lies outside.
     */
    int zoomLevel() const;
    /** Sets the zoom level, bounded as zoomLevel() says. */
    void setZoomLevel(int level);

    /**
     * Whether Scroll Lock is on: new output then leaves the view where the
     * user put it. The state of the checkable paneAction(PaneAction::ScrollLock);
     * off unless changed.
     */
    bool isScrollLocked() const;
    /** Turns Scroll Lock on or off, as the user does with its action. */
    void setScrollLocked(bool locked);

    /**
     * The most lines the pane keeps; 0, the default, keeps every line. Older
     * lines go from the top in batches of a tenth of the limit, so the pane
     * holds up to that many more between two trims.
     */
    int scrollbackLimit() const;
    /** Sets the scrollback limit; a negative one is 0. */
    void setScrollbackLimit(int lines);

    /** The actions of the output pane; see Zolvan::Tcl::Console::PaneAction. */
    using PaneAction = Zolvan::Tcl::Console::PaneAction;
    /**
     * The console's action for @p which. Its keys act only while the focus
     * is in the console; a host may change them or put the action into its
     * own menus. The console owns it.
     */
    QAction *paneAction(PaneAction which) const;

    /** Everything the pane shows, as plain text. */
    QString outputText() const;

    /**
     * While on (the initial state), commands typed at the prompt and those
     * passed to the one-argument executeCommand() are echoed together with
     * their result message.
     */
    void setDebugMode(bool debugMode);
    /** Whether the debug flag is on; see setDebugMode(). */
    bool isDebugMode() const;

    /**
     * Sets the text shown in front of the line edit and of every echoed command.
     * @throws std::invalid_argument "Prompt cannot be blank" for an empty
     *         @p prompt; the prompt then stays as it was. Spaces are accepted.
     */
    void setPrompt(const QString &prompt);
    /** The text in front of the line edit and of echoed commands; ">>>" unless changed. */
    QString prompt() const;

    /**
     * Sets the text shown in front of the second and later lines of an
     * echoed command; "..." unless changed.
     * @throws std::invalid_argument "Prompt cannot be blank" for an empty
     *         @p prompt; the prompt then stays as it was.
     */
    void setContinuationPrompt(const QString &prompt);
    /** The prompt shown while a command waits for its next line. */
    QString continuationPrompt() const;

    /** The recorded commands, oldest first; a command of several lines is one entry. */
    QStringList history() const;
    /**
     * Replaces the recorded commands with @p commands, oldest first, as a host
     * restoring the history of an earlier run does. Blank entries are left
     * out and only the newest 100 are kept; the recall starts again from the
     * newest.
     */
    void setHistory(const QStringList &commands);

    /** Empties the output pane; history, prompt and colours stay. */
    void clearContent();

    /** Executes @p command, echoing it and its result while the debug flag is on. */
    CommandResult executeCommand(const QString &command);
    /**
     * Executes @p command through runCommand() and returns its result.
     *
     * A command that is blank after trimming is refused with a failed result
     * "Command cannot be blank" and leaves no trace. Any other command is
     * recorded in the history as given (untrimmed) and, when @p echo is on,
     * echoed after the prompt text in the command colour before it runs;
     * a non-empty result message is echoed afterwards in the output or error
     * colour. An exception thrown by runCommand() passes through unchanged.
     */
    CommandResult executeCommand(const QString &command, bool echo);

    /**
     * True while a command runs, or while the subclass reports other work in
     * progress (setBusy()). Meanwhile the prompt row's Stop action is enabled
     * and Return leaves the typed text in the prompt instead of running it,
     * unless what runs takes nested commands (setTakesNestedCommands()).
     */
    bool isBusy() const;

Q_SIGNALS:
    /**
     * The pane's view moved; @p atEnd tells whether it shows the end. A host
     * can check Scroll Lock when the user scrolls up and uncheck it at the
     * end, as terminals behave.
     */
    void paneScrolled(bool atEnd);

    /** The prompt text changed, to @p prompt, by setPrompt() or a command. */
    void promptChanged(const QString &prompt);
    /** The zoom level changed, to @p level, by the user or setZoomLevel(). */
    void zoomLevelChanged(int level);
    /** Scroll Lock went on or off, by the user or setScrollLocked(). */
    void scrollLockedChanged(bool locked);
    /**
     * The console became busy or no longer is; see isBusy(). On while a
     * command runs, emitted before its commandStarted() and after its
     * commandFinished(). Work a subclass reports with setBusy() is told from
     * the event loop, once it is still the state then.
     */
    void busyChanged(bool busy);
    /**
     * @p command starts: it has been recorded and echoed, and runCommand()
     * is called next. A blank command, which is refused, never starts.
     */
    void commandStarted(const QString &command);
    /**
     * The command that commandStarted() announced has ended with @p result, which has been
     * echoed and is what executeCommand() returns. Not emitted when
     * runCommand() throws. CommandResult is a registered metatype, so
     * queued connections and QSignalSpy take it.
     */
    void commandFinished(const Zolvan::Tcl::Console::CommandResult &result);

protected:
    /**
     * Appends @p text to the output pane in the output colour as a terminal
     * shows it: a line feed ends a line, and what follows the last one stays
     * open, so that the next write (of either colour) continues that line.
     * Echoed text always starts on a line of its own.
     */
    void writeOutput(const QString &text);
    /** As writeOutput(), in the error colour. */
    void writeError(const QString &text);

    /**
     * Puts @p action first or last on the toolbar. The console does not take
     * ownership; the caller keeps the action alive while it is shown.
     */
    void addToolbarAction(QAction *action, bool atStart);
    /** Puts a separator first or last on the toolbar; the toolbar owns it. */
    void addToolbarSeparator(bool atStart);

    /** Forgets every recorded command; the pane and the line edit stay. */
    void clearHistory();
    /** A copy of the recorded commands, oldest first. */
    QStringList getHistory() const;

    /** Called when the toolbar's Clear action is triggered. */
    virtual void clear() = 0;
    /** Called when the toolbar's Help action is triggered. */
    virtual void help() = 0;
    /**
     * Runs one non-blank command for executeCommand(). Report failures in the
     * result rather than by throwing: typed commands arrive from a key event.
     */
    virtual CommandResult runCommand(const QString &command) = 0;
    /**
     * What to keep folded under the message of @p result, a failure that
     * runCommand() has just returned (a stack trace, say); asked before
     * anything else runs. None by default.
     */
    virtual QString errorDetails(const CommandResult &result);
    /**
     * Asks the user for the file that "Save Output…" writes the pane's text
     * into (UTF-8); empty to cancel. Qt's save dialog by default.
     */
    virtual QString saveOutputFileName();

    /**
     * Called when the user asks to stop what runs: the Stop action, Ctrl+C in
     * the prompt with nothing selected there, or Ctrl+Break. The console then
     * shows "Command stopped" in the error colour once the work has ended,
     * instead of the failed command's message. Returns false when nothing
     * could be stopped; the default does nothing and returns false.
     */
    virtual bool stopCommand();

    /**
     * Marks the console busy, or no longer busy, for work that did not start
     * through executeCommand(), such as an event handler that runs long.
     */
    void setBusy(bool busy);

    /**
     * While on, every toolbar action is disabled so that nothing starts a
     * command, nor does the prompt take a nested one: the subclass lets the
     * host's events run in the middle of one.
     * Actions disabled by someone else stay disabled when it goes off.
     */
    void setCommandsBlocked(bool blocked);

    /**
     * Whether @p command, typed at the prompt, is complete; while it is not,
     * the prompt goes on to its next line in the multi-line editor, and
     * Return there adds lines until it is. Every command is complete unless
     * a subclass says otherwise.
     */
    virtual bool isCommandComplete(const QString &command) const;
    /**
     * What Tab at the prompt offers for @p line with the cursor at @p cursor.
     * Nothing, unless a subclass says otherwise. Not called while a command runs.
     */
    virtual CompletionResult complete(const QString &line, int cursor);
    /**
     * The parts of @p command, typed at the prompt so far, that the prompt
     * colours as the user types, and its brackets, braces and quotes that
     * match and that match nothing. Called on every change and cursor move,
     * also while a command runs: it must not run anything. Nothing, unless
     * a subclass says otherwise.
     */
    virtual CommandSyntax scanSyntax(const QString &command) const;

    /**
     * While on, what runs reads what the user types: a line entered at the
     * prompt goes to inputLine() instead of running, shown where the output
     * stands (after a line it left open) and not recorded, and Ctrl+D at an
     * empty prompt calls inputEnded().
     */
    void setReadingInput(bool reading);
    /**
     * While on, a line entered at the prompt while the console is busy runs
     * at once, nested in what runs, as a toolbar action does: whenever the
     * host's events run while commands are not blocked (setCommandsBlocked()),
     * what runs waits for events (Tcl's `vwait`, say). The nested command
     * runs to its end, and what ran before goes on afterwards. Not during a
     * Stop, and not while 16 commands run already: the line then stays in
     * the prompt. Tab still completes nothing while the console is busy.
     * Off unless a subclass turns it on.
     */
    void setTakesNestedCommands(bool takes);

    /** A line the user typed while input was being read, without its line break. */
    virtual void inputLine(const QString &line);
    /** The user ended the input (Ctrl+D at an empty prompt) while it was being read. */
    virtual void inputEnded();

private:
    friend class ConsolePrivate;
    std::unique_ptr<ConsolePrivate> d;
    bool debugMode = true;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
