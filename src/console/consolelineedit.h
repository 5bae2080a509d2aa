#ifndef ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H

#include <QLineEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The editor of the prompt row: Up and Down become history requests
// instead of reaching QLineEdit.
class ConsoleLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    ConsoleLineEdit();
    ~ConsoleLineEdit() override;

Q_SIGNALS:
    void keyUpPressed();
    void keyDownPressed();
    // Ctrl+C (the platform's copy keys) with nothing selected to copy.
    void interruptRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
