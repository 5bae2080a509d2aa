#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEPROMPT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEPROMPT_H

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;

namespace Zolvan {
namespace Tcl {
namespace Console {

class CommandHighlighter;
class ConsoleLineEdit;
class ConsolePromptPrivate;
class MultiLineEditor;

// The row below the output pane: the prompt label and the line edit, or in
// its place, while the command has more than one line, the multi-line
// editor. It only turns Return, Up and Down into signals; the console gives
// them their meaning.
class ConsolePrompt : public QWidget
{
    Q_OBJECT

public:
    ConsolePrompt(const QFont &font, QWidget *parent);
    ~ConsolePrompt() override;

    // The prompt text, also while the label shows another text.
    QString prompt() const;
    void setPrompt(const QString &prompt);
    // The command being edited, in whichever editor shows it, and the
    // cursor's position in it.
    QString command() const;
    int cursorPosition() const;
    // Puts @p command into the line edit, or into the multi-line editor when
    // it has more than one line, with the cursor at @p cursor (-1: the end).
    void setCommand(const QString &command, int cursor = -1);
    // Replaces @p removed characters from @p position with @p inserted, as
    // an edit of the editor's own that its undo takes back, and puts the
    // cursor at @p cursor.
    void replaceInCommand(int position, int removed, const QString &inserted, int cursor);
    // The multi-line editor shows the command.
    bool isMultiLine() const;
    // Echoed in front of a command's second and later lines: "..." unless changed.
    QString continuationPrompt() const;
    void setContinuationPrompt(const QString &prompt);
    // Puts a button for @p action at the end of the row.
    void setStopAction(QAction *action);
    // While off, Return leaves the typed text where it is.
    void setAcceptingCommands(bool accepting);
    bool isAcceptingCommands() const;
    // Shows @p text in the label in place of the prompt (a search in
    // progress); an empty text shows the prompt or the continuation again.
    void showInPlaceOfPrompt(const QString &text);
    ConsoleLineEdit *lineEdit() const;
    MultiLineEditor *multiLineEditor() const;
    // The editor that shows the command.
    QWidget *editor() const;
    CommandHighlighter *highlighter() const;
    QLabel *label() const;
    // The font of the label and of the line edit.
    void setTextFont(const QFont &font);
    void focusLineEdit();

    // Return in the multi-line editor: the command runs when the cursor is
    // at its end and it is complete, otherwise a line is added.
    void returnInMultiLineEditor();
    // Whether Return at the end of the multi-line editor's command runs it;
    // otherwise it adds a line. Every command is complete while unset.
    void setCompletenessCheck(std::function<bool(const QString &command)> isComplete);

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    void executeCommand(const QString &cmd);

private:
    std::unique_ptr<ConsolePromptPrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
