#ifndef ZOLVAN_TCL_CONSOLE_CONSOLE_P_H
#define ZOLVAN_TCL_CONSOLE_CONSOLE_P_H

#include <QColor>
#include <QStringList>

class QAction;
class QTextEdit;
class QToolBar;

namespace Zolvan {
namespace Tcl {
namespace Console {

class Console;
class ConsolePrompt;

class ConsolePrivate
{
public:
    explicit ConsolePrivate(Console *owner);

    // Every write to the output pane goes through here, so that one command's
    // writes can later be grouped in a single place.
    void echo(const QString &text, const QColor &color);

    void recallOlderCommand();
    void recallNewerCommand();

    static constexpr int maximumHistorySize = 100;

    Console *owner;
    QTextEdit *outputPane = nullptr;
    ConsolePrompt *prompt = nullptr;
    QStringList commandHistory;
    int historyIndex = 0;
    QToolBar *toolbar = nullptr;
    QAction *helpAction = nullptr;
    QAction *clearAction = nullptr;
    QColor commandColor;
    QColor outputColor;
    QColor errorColor;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
