#ifndef ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H

#include <QLineEdit>

#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleLineEditPrivate;

// The editor of the prompt row, a plain line edit: what a key does at the
// prompt, PromptKeyFilter decides.
//
// QLineEdit lays out and draws its whole text at every key, which takes
// tens of milliseconds in a command of a megabyte. A command longer than
// longestWhole is therefore held here in three parts: the line edit's own
// text is a window of it around the cursor and the selection, and the text
// before and after the window is kept aside. The window moves along as the
// cursor nears its ends; Home, End and select-all reach the whole command.
// command() and commandCursor() give the whole, and so does what assistive
// technology reads; text set on the line edit from outside (setText, clear)
// is taken as the whole command.
class ConsoleLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // Commands up to this long are held whole by the line edit.
    static constexpr int longestWhole = 131072;
    // How much of a longer one the line edit holds around its cursor.
    static constexpr int windowLength = 16384;

    ConsoleLineEdit();
    ~ConsoleLineEdit() override;

    QString command() const;
    int commandCursor() const;
    int commandLength() const;
    // Only a window of the command is the line edit's text.
    bool isWindowed() const;
    // Where the line edit's text starts in the command.
    int windowStart() const;

    void setCommand(const QString &command, int cursor);
    void setCommandCursor(int cursor);
    // Selects from @p anchor to @p cursor of the command.
    void selectInCommand(int anchor, int cursor);
    // Empties the command as QLineEdit's clear() does, which undo takes back.
    void clearCommand();
    // Replaces @p removed characters from @p position with @p inserted as an
    // edit of the line edit's own, and puts the cursor at @p cursor.
    void replaceInCommand(int position, int removed, const QString &inserted, int cursor);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<ConsoleLineEditPrivate> d;
    friend class ConsoleLineEditPrivate;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
