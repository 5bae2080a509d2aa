#ifndef ZOLVAN_TCL_HOST_TCLERROR_H
#define ZOLVAN_TCL_HOST_TCLERROR_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <tcl.h>

#include <initializer_list>

namespace Zolvan::Tcl::Host::Detail {

// A Tcl error code of @p words.
Tcl_Obj *errorCodeOf(std::initializer_list<QByteArray> words);

// Makes @p message and @p code the error of @p interp and returns
// TCL_ERROR. Quiet conversions pass no interpreter: @p code is freed.
int setTclError(Tcl_Interp *interp, const QString &message, Tcl_Obj *code);

// Tcl's way of listing choices: "a", "a or b", "a, b, or c", sorted.
QString choiceList(QStringList names);
// Tcl's error for a name of @p kind that is none of @p names: `bad slot "x": must be ...`.
int badName(Tcl_Interp *interp, const char *kind, Tcl_Obj *word, const QStringList &names);

} // namespace Zolvan::Tcl::Host::Detail

#endif
