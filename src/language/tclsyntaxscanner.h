#ifndef ZOLVAN_TCL_LANGUAGE_TCLSYNTAXSCANNER_H
#define ZOLVAN_TCL_LANGUAGE_TCLSYNTAXSCANNER_H

#include "console/commandsyntax.h"

#include <QString>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The parts of @p script by Tcl's rules of syntax, for the prompt's colours.
// The scan never fails: an unfinished script (a brace left open while the
// user types) gives what it has, its open brackets, braces and quotes marked
// unmatched. The braced bodies of the commands that run them as scripts
// (proc, if, for, foreach, while, switch, catch, try, namespace eval, apply,
// uplevel) are scanned as commands; other braced words stay one word.
// Command substitutions nested deeper than a few hundred levels are left
// uncoloured, and bodies that deep stay one braced word.
CommandSyntax scanTclSyntax(const QString &script);

// Whether @p script nests command substitutions deeper than Tcl's parser,
// which recurses into each, can follow without exhausting the stack.
bool nestsTooDeeply(const QString &script);

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
