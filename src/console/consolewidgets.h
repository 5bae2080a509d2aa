#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEWIDGETS_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEWIDGETS_H

#include <QString>
#include <QTextLayout>
#include <QVector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QToolBar;
class QWidget;

namespace Zolvan {
namespace Tcl {
namespace Console {

class Console;

// The widgets a console is made of, by identity: for tests, which then
// find them however the tree around them changes. Neither installed nor in
// the shipped library: the tests link ZolvanTcl::testing for them.
struct ConsoleWidgets {
    QTextEdit *outputPane = nullptr;
    QWidget *promptRow = nullptr;
    QLabel *promptLabel = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPlainTextEdit *multiLineEditor = nullptr;
    QToolBar *toolbar = nullptr;
};

ConsoleWidgets widgetsOf(const Console &console);
// The colours of the command in the prompt row's editor that shows it,
// positions counted in its whole text.
QVector<QTextLayout::FormatRange> promptFormats(const Console &console);
// The command in the prompt row's editor that shows it, whole (the line
// edit holds only a window of a very long one), and the cursor in it.
QString promptCommand(const Console &console);
int promptCursor(const Console &console);

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
