#ifndef ZOLVAN_TCL_CONSOLE_PROMPTKEYFILTER_H
#define ZOLVAN_TCL_CONSOLE_PROMPTKEYFILTER_H

#include "console/completionresult.h"
#include "console/prompt/shellkeys.h"

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleHistory;
class ConsoleLineEdit;
class ConsolePrompt;
class MultiLineEditor;
class PendingCommand;

// What every key does at the prompt, taken from the line edit and the
// multi-line editor by an event filter, which are plain editors: Up and
// Down walk the history (in the multi-line editor from its first and its
// last line), Return in the multi-line editor runs a complete command or
// adds a line, Shift+Return adds one, the copy keys with nothing selected
// interrupt, Ctrl+Home and Ctrl+End go on to the pane, Tab completes, Ctrl+R
// searches the history, Escape abandons a command of several lines or a
// search, Ctrl+D at an empty prompt ends the input of a script that reads it,
// Ctrl+L clears the pane, and the shell's editing keys edit the line the
// cursor is on. It also turns text with line breaks that reaches the line
// edit (a paste, a drop) into lines entered one by one, what an unfinished
// last command leaves going on in the multi-line editor.
// What a key means beyond the prompt row, the console says through the
// completer and the find-bar hooks and by the signals.
class PromptKeyFilter : public QObject
{
    Q_OBJECT

public:
    PromptKeyFilter(ConsolePrompt *prompt, ConsoleHistory *history, PendingCommand *pending);
    ~PromptKeyFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // While busy, Tab completes nothing; while the prompt takes no lines,
    // pasted lines wait in the line edit.
    void setBusy(bool busy);
    bool isReadingInput() const { return readingInput; }
    void setReadingInput(bool reading);

    // The lines entered but not run yet, a command not complete yet, go on
    // in the multi-line editor with @p rest after them and the cursor
    // @p cursor characters into it; without any, @p rest is the command.
    void editPendingWith(const QString &rest, int cursor);

    // What Tab offers for a line and a cursor position.
    void setCompleter(std::function<CompletionResult(const QString &line, int cursor)> completer);
    // Escape closes the find bar after a command of several lines.
    void setFindBar(std::function<bool()> isOpen, std::function<void()> close);

Q_SIGNALS:
    // A line of a paste, to be taken as if typed and entered.
    void lineEntered(const QString &line);
    // Ctrl+D at an empty prompt while input is being read.
    void inputEnded();
    // What Tab has to say, an error, for the pane.
    void completionMessage(const QString &message);
    // Tab's candidates, for the pane's candidate line.
    void candidatesListed(const QStringList &candidates);
    // Ctrl+L while nothing runs.
    void clearPaneRequested();
    // Escape in the multi-line editor, which it has emptied.
    void commandAbandoned(const QString &command);
    // Up and Down, for the history's older and newer commands.
    void olderCommandRequested();
    void newerCommandRequested();
    // Ctrl+C (the platform's copy keys) with nothing selected to copy.
    void interruptRequested();

private:
    struct CursorLine {
        QString text;
        int start;
        int cursor;
    };

    CursorLine cursorLine() const;
    void forgetListedCandidates();
    bool isEditor(const QObject *object) const;
    bool takesKey(const QKeyEvent *event) const;
    bool keyPress(QKeyEvent *event);
    bool editorKeyPress(const QObject *editor, QKeyEvent *event);
    bool searchKeyPress(QKeyEvent *event);
    void applyShellEdit(ShellKeys::Edit edit);
    void startSearch();
    void showSearch();
    void endSearch(bool keepMatch);
    void complete();
    void moveFocus(bool forward);
    void selectAll();
    void enterPastedLines(const QString &text);

    ConsolePrompt *const prompt;
    ConsoleHistory *const history;
    PendingCommand *const pending;
    ConsoleLineEdit *const lineEdit;
    MultiLineEditor *const multiLineEditor;
    std::function<CompletionResult(const QString &line, int cursor)> completer;
    std::function<bool()> isFindBarOpen;
    std::function<void()> closeFindBar;
    bool busy = false;
    bool readingInput = false;
    // The line edit's text before its last change and now, to tell an edit
    // that brought line breaks in from one made to a recalled command.
    QString textBeforeChange;
    QString currentText;
    // The line and cursor that Tab last listed candidates for, until the
    // line changes.
    QString listedLine;
    int listedCursor = -1;
    bool passingKeyOn = false;
    ShellKeys shellKeys;
    bool applyingShellEdit = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
