#include "host/tclerror.h"

#include "interpreter/tclstring.h"

namespace Zolvan::Tcl::Host::Detail {

Tcl_Obj *errorCodeOf(std::initializer_list<QByteArray> words)
{
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    for (const QByteArray &word : words) {
        Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word.constData(), int(word.size())));
    }
    return code;
}

int setTclError(Tcl_Interp *interp, const QString &message, Tcl_Obj *code)
{
    if (interp) {
        Tcl_SetObjResult(interp, Interpreter::newTclObj(message));
        Tcl_SetObjErrorCode(interp, code);
    } else {
        Tcl_IncrRefCount(code);
        Tcl_DecrRefCount(code);
    }
    return TCL_ERROR;
}

QString choiceList(QStringList names)
{
    names.sort();
    names.removeDuplicates();
    if (names.size() < 2) {
        return names.join(QString());
    }
    if (names.size() == 2) {
        return names.at(0) + QLatin1String(" or ") + names.at(1);
    }
    const QString last = names.takeLast();
    return names.join(QLatin1String(", ")) + QLatin1String(", or ") + last;
}

int badName(Tcl_Interp *interp, const char *kind, Tcl_Obj *word, const QStringList &names)
{
    return setTclError(interp, QStringLiteral("bad %1 \"%2\": must be %3").arg(QLatin1String(kind), Interpreter::fromTclObj(word), choiceList(names)),
                errorCodeOf({"TCL", "LOOKUP", QByteArray(kind).toUpper(), Interpreter::toTclString(Interpreter::fromTclObj(word))}));
}

} // namespace Zolvan::Tcl::Host::Detail
