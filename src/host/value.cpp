#include "host/value.h"

#include "interpreter/tclstring.h"

#include <utility>

namespace Zolvan::Tcl::Host {

Value::Value(Tcl_Obj *object) noexcept
    : tclObject(object)
{
    if (tclObject) {
        Tcl_IncrRefCount(tclObject);
    }
}

Value::Value(const Value &other) noexcept
    : Value(other.tclObject)
{
}

Value::Value(Value &&other) noexcept
    : tclObject(std::exchange(other.tclObject, nullptr))
{
}

Value &Value::operator=(const Value &other) noexcept
{
    Value copy(other);
    std::swap(tclObject, copy.tclObject);
    return *this;
}

Value &Value::operator=(Value &&other) noexcept
{
    std::swap(tclObject, other.tclObject);
    return *this;
}

Value::~Value()
{
    if (tclObject) {
        Tcl_DecrRefCount(tclObject);
    }
}

QString Value::toString() const
{
    return tclObject ? Interpreter::fromTclObj(tclObject) : QString();
}

} // namespace Zolvan::Tcl::Host
