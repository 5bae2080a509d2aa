#ifndef ZOLVAN_TCL_HOST_VALUE_H
#define ZOLVAN_TCL_HOST_VALUE_H

#include "zolvantcl/zolvantcl_export.h"

#include <QString>

#include <tcl.h>

namespace Zolvan::Tcl::Host {

/**
 * A Tcl value, held with a reference of its own.
 *
 * What eval() and call() return unless asked for a C++ type, and a
 * parameter type for commands that take a word as Tcl gave it. A
 * default-constructed Value holds no value and reads as the empty string.
 */
class ZOLVANTCL_EXPORT Value
{
public:
    Value() noexcept = default;
    /** Takes a reference on @p object, which may be null. */
    explicit Value(Tcl_Obj *object) noexcept;
    /** Holds the same value, with a reference of its own. */
    Value(const Value &other) noexcept;
    /** Takes over @p other's reference; @p other holds no value then. */
    Value(Value &&other) noexcept;
    /** Holds @p other's value, with a reference of its own. */
    Value &operator=(const Value &other) noexcept;
    /** Takes over @p other's reference; @p other holds no value then. */
    Value &operator=(Value &&other) noexcept;
    ~Value();

    /** The value itself, or null; the Value keeps its reference. */
    Tcl_Obj *object() const noexcept { return tclObject; }
    /** Whether the Value holds no value. */
    bool isNull() const noexcept { return !tclObject; }
    /** The value's text, decoded from Tcl's form. */
    QString toString() const;

private:
    Tcl_Obj *tclObject = nullptr;
};

} // namespace Zolvan::Tcl::Host

#endif
