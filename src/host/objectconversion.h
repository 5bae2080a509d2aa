#ifndef ZOLVAN_TCL_HOST_OBJECTCONVERSION_H
#define ZOLVAN_TCL_HOST_OBJECTCONVERSION_H

#include "zolvantcl/host/conversions.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QMetaObject>
#include <QObject>

#include <tcl.h>

#include <type_traits>

namespace Zolvan::Tcl::Host {

namespace Detail {
/**
 * The object exposed under the command @p object names (see
 * Interp::expose()), of class @p type or one derived from it; the empty
 * string is null. Without @p interp the name is looked up at global level
 * in the interpreters of this thread.
 */
ZOLVANTCL_EXPORT bool objectFromTcl(Tcl_Interp *interp, Tcl_Obj *object, const QMetaObject &type, QObject *&value);
/**
 * The name @p object is exposed under in the interpreter of the command
 * that runs, exposed there first under a name of its own if it is not;
 * the empty string for null.
 */
ZOLVANTCL_EXPORT Tcl_Obj *objectToTcl(QObject *object);
} // namespace Detail

/** A QObject, or an object of a class derived from it, by its exposed name. */
template<typename T>
struct Conversion<T *, std::enable_if_t<std::is_base_of_v<QObject, T>>> {
    /** The object exposed as the name @p object holds, if it is a @c T; false with Tcl's error in @p interp otherwise. */
    static bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, T *&value, const char *)
    {
        QObject *found = nullptr;
        if (!Detail::objectFromTcl(interp, object, T::staticMetaObject, found)) {
            return false;
        }
        value = static_cast<T *>(found);
        return true;
    }
    /** The name @p value is exposed under, exposed first if it is not; empty for null. */
    static Tcl_Obj *toTcl(T *value) { return Detail::objectToTcl(value); }
};

} // namespace Zolvan::Tcl::Host

#endif
