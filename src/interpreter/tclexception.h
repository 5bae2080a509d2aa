#ifndef ZOLVAN_TCL_INTERPRETER_TCLEXCEPTION_H
#define ZOLVAN_TCL_INTERPRETER_TCLEXCEPTION_H

#include "zolvantcl/zolvantcl_export.h"

#include <QString>

#include <exception>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

/**
 * The exception by which the interpreter reports a failure.
 *
 * The message is either "Tcl Interpreter has not been initialized" or the
 * text Tcl left as the interpreter's result. Read it with getMessage():
 * what() is that of a plain std::exception and never carries the message.
 */
class ZOLVANTCL_EXPORT TclException : public std::exception
{
public:
    /** An exception that reports @p message. */
    explicit TclException(const QString &message);

    /** The failure's text, as Tcl reported it. */
    QString getMessage() const;

private:
    QString message;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
