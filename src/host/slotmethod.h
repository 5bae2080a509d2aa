#ifndef ZOLVAN_TCL_HOST_SLOTMETHOD_H
#define ZOLVAN_TCL_HOST_SLOTMETHOD_H

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaType>

#include <tcl.h>

#include <vector>

class QObject;

namespace Zolvan::Tcl::Host::Detail {

// A slot or invokable method as calls need it, read once.
struct SlotMethod {
    // The method of @p metaObject, whose enumerations its types may name.
    static SlotMethod of(const QMetaObject *metaObject, const QMetaMethod &meta);
    // Calls on @p object the overload that the words of @p objv from
    // @p first on fit, the slot's name just before them; Tcl's result or
    // error in @p interp.
    static int call(Tcl_Interp *interp, QObject *object, const std::vector<SlotMethod> &overloads, int first, int objc,
                    Tcl_Obj *const objv[]);

    QMetaMethod meta;
    int resultType = QMetaType::Void;
    std::vector<int> types;
    // For each parameter, and the result: an enumeration of the object's
    // whose meta type is not registered yet (Qt 5 registers a Q_ENUM's on
    // first use), passed as an int.
    std::vector<QMetaEnum> enums;
    QMetaEnum resultEnum;
    std::vector<QByteArray> names;
    QByteArray usage;
};

// The signatures of @p methods, for errors: "pick(int), pick(double)".
QString signaturesOf(const std::vector<QMetaMethod> &methods);

} // namespace Zolvan::Tcl::Host::Detail

#endif
