#ifndef ZOLVAN_TCL_INTERPRETER_CXXTYPENAME_H
#define ZOLVAN_TCL_INTERPRETER_CXXTYPENAME_H

#include <string>
#include <typeinfo>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// The name of @p type as its source spells it ("std::runtime_error"), the
// same on every compiler: without MSVC's "class " and the standard
// libraries' inline namespaces.
std::string cxxTypeName(const std::type_info &type);

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
