#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEINPUT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEINPUT_H

#include "console/historysearch.h"
#include "console/shellkeys.h"

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsolePrivate;

// The keys of the prompt beyond Return, Up and Down, taken from the line edit
// by an event filter: Tab completes, Ctrl+R searches the history, Escape
// abandons a pending command or a search, Ctrl+D at an empty prompt ends the
// input of a script that reads it, Ctrl+L clears the pane, and the shell's
// editing keys edit the line. It also turns text with line breaks
// that reaches the line edit (a paste, a drop) into lines entered one by one.
class ConsoleInput : public QObject
{
public:
    ConsoleInput(ConsolePrivate *d, QLineEdit *lineEdit);
    ~ConsoleInput() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takesKey(const QKeyEvent *event) const;
    bool keyPress(QKeyEvent *event);
    bool searchKeyPress(QKeyEvent *event);
    void applyShellEdit(ShellKeys::Edit edit);
    void startSearch();
    void showSearch();
    void endSearch(bool keepMatch);
    void complete();
    void moveFocus(bool forward);
    void enterPastedLines(const QString &text);

    ConsolePrivate *const d;
    QLineEdit *const lineEdit;
    HistorySearch search;
    ShellKeys shellKeys;
    // The line edit's text before its last change and now, to tell an edit
    // that brought line breaks in from one made to a recalled command.
    QString textBeforeChange;
    QString currentText;
    // The line and cursor that Tab last listed candidates for, until the
    // line changes.
    QString listedLine;
    int listedCursor = -1;
    bool passingKeyOn = false;
    bool applyingShellEdit = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
