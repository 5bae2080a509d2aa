#ifndef ZOLVAN_TCL_INTERPRETER_TCLSTRING_H
#define ZOLVAN_TCL_INTERPRETER_TCLSTRING_H

#include "zolvantcl/zolvantcl_export.h"

#include <QByteArray>
#include <QString>

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// Text crossing between QString and Tcl. Tcl keeps its strings in its own
// form of UTF-8, in which U+0000 is the two bytes C0 80 and a character
// beyond U+FFFF may be a pair of encoded surrogates; Qt's UTF-8 codec reads
// neither. So every crossing goes through Tcl's own encoding routines, and a
// host's own Tcl command procedures decode and encode their strings with
// these, never with QString::fromUtf8() and toUtf8().

/** The text of a Tcl string of @p length bytes, or up to its terminating NUL when @p length is negative. */
ZOLVANTCL_EXPORT QString fromTclString(const char *string, int length = -1);
/** The text of a Tcl value. */
ZOLVANTCL_EXPORT QString fromTclObj(Tcl_Obj *object);
/** @p text as a Tcl string, NUL-terminated, for any Tcl call that takes a `const char *`. */
ZOLVANTCL_EXPORT QByteArray toTclString(const QString &text);
/** @p text as a new Tcl value with a reference count of 0. */
ZOLVANTCL_EXPORT Tcl_Obj *newTclObj(const QString &text);

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
