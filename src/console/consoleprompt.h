#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEPROMPT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEPROMPT_H

#include <QWidget>

#include <memory>

class QAction;
class QLabel;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleLineEdit;
class ConsolePromptPrivate;

// The row below the output pane: the prompt label and the line edit.
// It only turns Return, Up and Down into signals; the console gives them
// their meaning.
class ConsolePrompt : public QWidget
{
    Q_OBJECT

public:
    ConsolePrompt(const QFont &font, QWidget *parent);
    ~ConsolePrompt() override;

    // The prompt text, also while the label shows another text.
    QString prompt() const;
    void setPrompt(const QString &prompt);
    void setCommand(const QString &command);
    // Shown in place of the prompt while continuing: "..." unless changed.
    QString continuationPrompt() const;
    void setContinuationPrompt(const QString &prompt);
    // A command waits for its next line.
    void setContinuing(bool continuing);
    // Puts a button for @p action at the end of the row.
    void setStopAction(QAction *action);
    // While off, Return leaves the typed text where it is.
    void setAcceptingCommands(bool accepting);
    // Shows @p text in the label in place of the prompt (a search in
    // progress); an empty text shows the prompt or the continuation again.
    void showInPlaceOfPrompt(const QString &text);
    ConsoleLineEdit *lineEdit() const;
    QLabel *label() const;
    // The font of the label and of the line edit.
    void setTextFont(const QFont &font);
    void focusLineEdit();

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    void executeCommand(const QString &cmd);
    // Ctrl+C with nothing selected in the line edit.
    void stopRequested();
    void displayPreviousHistory();
    void displayNextHistory();

private:
    std::unique_ptr<ConsolePromptPrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
