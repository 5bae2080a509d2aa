/*
 * Keeps one Tcl reference for each non-null Value: a copy adds one, move construction passes it on
 * and the destructor drops it.
 */
#include "host/value.h"

#include "interpreter/tclstring.h"

#include <utility>

namespace Zolvan::Tcl::Host {

Value::Value(Tcl_Obj *object) noexcept
    : m_object(object)
{
    if (m_object) {
        Tcl_IncrRefCount(m_object);
    }
}

Value::Value(const Value &other) noexcept
    : Value(other.m_object)
{
}

Value::Value(Value &&other) noexcept
    : m_object(std::exchange(other.m_object, nullptr))
{
}

Value &Value::operator=(const Value &other) noexcept
{
    // The copy takes its reference before the old one is dropped, so self-assignment cannot free
    // the object.
    Value copy(other);
    std::swap(m_object, copy.m_object);
    return *this;
}

Value &Value::operator=(Value &&other) noexcept
{
    std::swap(m_object, other.m_object);
    return *this;
}

Value::~Value()
{
    if (m_object) {
        Tcl_DecrRefCount(m_object);
    }
}

QString Value::toString() const
{
    return m_object ? Interpreter::fromTclObj(m_object) : QString();
}

} // namespace Zolvan::Tcl::Host
