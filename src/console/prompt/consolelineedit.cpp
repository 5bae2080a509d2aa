#include "console/prompt/consolelineedit.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleLineEdit::ConsoleLineEdit() = default;

ConsoleLineEdit::~ConsoleLineEdit() = default;

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
