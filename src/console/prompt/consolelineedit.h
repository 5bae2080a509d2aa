#ifndef ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLELINEEDIT_H

#include <QLineEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The editor of the prompt row, a plain line edit: what a key does at the
// prompt, PromptKeyFilter decides.
class ConsoleLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    ConsoleLineEdit();
    ~ConsoleLineEdit() override;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
