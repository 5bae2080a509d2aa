#include "host/slotmethod.h"

#include "host/metavalue.h"
#include "host/objectbridge.h"
#include "host/tclerror.h"
#include "interpreter/tclstring.h"

#include <QVarLengthArray>
#include <QVariant>

namespace Zolvan::Tcl::Host::Detail {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;

namespace {

QByteArray parameterName(const QMetaMethod &method, int index)
{
    const QByteArray name = method.parameterNames().value(index);
    return name.isEmpty() ? "arg" + QByteArray::number(index + 1) : name;
}

// The enumeration the type @p name of an unregistered parameter or result
// stands for, declared in @p metaObject or a class it derives from.
QMetaEnum enumNamed(const QMetaObject *metaObject, int type, const QByteArray &name)
{
    if (type != QMetaType::UnknownType) {
        return QMetaEnum();
    }
    const int colon = name.lastIndexOf("::");
    const QByteArray scope = colon < 0 ? QByteArray() : name.left(colon);
    const QByteArray shortName = colon < 0 ? name : name.mid(colon + 2);
    for (const QMetaObject *m = metaObject; m; m = m->superClass()) {
        const int index = m->indexOfEnumerator(shortName.constData());
        if (index >= 0 && (scope.isEmpty() || scope == m->enumerator(index).scope())) {
            return m->enumerator(index);
        }
    }
    return QMetaEnum();
}

} // namespace

SlotMethod SlotMethod::of(const QMetaObject *metaObject, const QMetaMethod &meta)
{
    SlotMethod method;
    method.meta = meta;
    method.resultType = meta.returnType();
    method.resultEnum = enumNamed(metaObject, method.resultType, meta.typeName());
    for (int i = 0; i < meta.parameterCount(); ++i) {
        method.types.push_back(meta.parameterType(i));
        method.enums.push_back(enumNamed(metaObject, method.types.back(), meta.parameterTypes().at(i)));
        method.names.push_back(parameterName(meta, i));
        method.usage += (i ? " " : "") + method.names.back();
    }
    return method;
}

QString signaturesOf(const std::vector<QMetaMethod> &methods)
{
    QStringList signatures;
    for (const QMetaMethod &method : methods) {
        signatures << QString::fromLatin1(method.methodSignature());
    }
    return signatures.join(QLatin1String(", "));
}

int SlotMethod::call(Tcl_Interp *interp, QObject *object, const std::vector<SlotMethod> &overloads, int first, int objc, Tcl_Obj *const objv[])
{
    const std::size_t count = std::size_t(objc - first);
    Tcl_Obj *const *words = objv + first;
    const SlotMethod *chosen = nullptr;
    int candidates = 0;
    for (const SlotMethod &method : overloads) {
        if (method.types.size() == count) {
            chosen = chosen ? chosen : &method;
            ++candidates;
        }
    }
    if (!chosen) {
        QString usages;
        for (const SlotMethod &method : overloads) {
            Tcl_WrongNumArgs(interp, first, objv, method.usage.isEmpty() ? nullptr : method.usage.constData());
            const QString message = fromTclObj(Tcl_GetObjResult(interp));
            usages += usages.isEmpty() ? message : QLatin1String(" or ") + message.mid(message.indexOf(QLatin1Char('"')));
        }
        Tcl_SetObjResult(interp, newTclObj(usages));
        return TCL_ERROR;
    }
    if (candidates > 1) {
        int best = -1;
        std::vector<QMetaMethod> fitting;
        std::vector<QMetaMethod> tied;
        for (const SlotMethod &method : overloads) {
            if (method.types.size() != count) {
                continue;
            }
            fitting.push_back(method.meta);
            int total = 0;
            for (std::size_t i = 0; i < count && total >= 0; ++i) {
                int unused = 0;
                const int fit = method.enums[i].isValid() ? (enumFromWord(nullptr, words[i], method.enums[i], "value", unused) ? 0 : -1)
                                                          : fitOf(interp, words[i], method.types[i]);
                total = fit < 0 ? -1 : total + fit;
            }
            if (total < 0) {
                continue;
            }
            if (best < 0 || total < best) {
                best = total;
                chosen = &method;
                tied.clear();
            }
            if (total == best) {
                tied.push_back(method.meta);
            }
        }
        const QString slot = wordText(objv[first - 1]);
        if (best < 0) {
            return setTclError(interp, QStringLiteral("no overload of \"%1\" takes these arguments: %2").arg(slot, signaturesOf(fitting)),
                        errorCodeOf({"ZOLVAN", "OVERLOAD", "NONE"}));
        }
        if (tied.size() > 1) {
            return setTclError(interp, QStringLiteral("ambiguous call of \"%1\": could be %2").arg(slot, signaturesOf(tied)),
                        errorCodeOf({"ZOLVAN", "OVERLOAD", "AMBIGUOUS"}));
        }
    }

    const SlotMethod &method = *chosen;
    const int size = int(count);
    QVarLengthArray<QVariant, 4> values(size);
    QVarLengthArray<void *, 5> args(size + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const int type = method.types[i];
        QVariant &value = values[int(i)];
        const char *name = method.names[i].constData();
        int number = 0;
        const bool converted = method.enums[i].isValid() ? enumFromWord(interp, words[i], method.enums[i], name, number)
                                                         : wordToVariant(interp, interp, words[i], type, name, value);
        if (!converted) {
            Tcl_AddErrorInfo(interp, ("\n    (argument \"" + method.names[i] + "\")").constData());
            return TCL_ERROR;
        }
        if (method.enums[i].isValid()) {
            value = QVariant(number);
        }
        args[int(i) + 1] = type == QMetaType::QVariant ? &value : value.data();
    }
    const int resultType = method.resultType;
    QVariant result;
    args[0] = nullptr;
    if (method.resultEnum.isValid()) {
        result = QVariant(0);
        args[0] = result.data();
    } else if (resultType != QMetaType::Void && resultType != QMetaType::UnknownType) {
        result = variantOf(resultType, nullptr);
        args[0] = resultType == QMetaType::QVariant ? static_cast<void *>(&result) : result.data();
    }
    QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, method.meta.methodIndex(), args.data());
    if (method.resultEnum.isValid()) {
        Tcl_SetObjResult(interp, enumToTcl(method.resultEnum, result.toInt()));
    } else if (args[0]) {
        Tcl_Obj *value = valueToTcl(ObjectBridge::of(interp), resultType, args[0]);
        if (!value) {
            return cannotConvert(interp, resultType);
        }
        Tcl_SetObjResult(interp, value);
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

} // namespace Zolvan::Tcl::Host::Detail
