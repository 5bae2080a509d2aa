#ifndef ZOLVAN_TCL_HOST_METAVALUE_H
#define ZOLVAN_TCL_HOST_METAVALUE_H

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>
#include <QVariant>

#include <tcl.h>

class QObject;
struct QMetaObject;

namespace Zolvan::Tcl::Host {

class ObjectBridge;

namespace Detail {

// Values of Qt's meta types as Tcl words, both ways: the conversions of
// slots, signals and properties, which know their types only at run time.

int metaTypeFlags(int type);
const QMetaObject *metaObjectOf(int type);
QVariant variantOf(int type, const void *data);
bool convertVariant(QVariant &value, int type);
QByteArray typeName(int type);
QString wordText(Tcl_Obj *word);

// The enumeration of the registered meta type @p type.
QMetaEnum enumOfType(int type);
// An enumeration's value by its key, unique prefixes too.
bool enumFromWord(Tcl_Interp *errors, Tcl_Obj *word, const QMetaEnum &metaEnum, const char *name, int &value);
Tcl_Obj *enumToTcl(const QMetaEnum &metaEnum, qint64 value);
QVariant enumVariant(int type, qint64 value);
qint64 enumValue(int type, const void *data);

// Reads @p word as a value of the meta type @p type; on failure leaves Tcl's
// error in @p errors, when there is one. @p lookup finds exposed objects.
bool wordToVariant(Tcl_Interp *lookup, Tcl_Interp *errors, Tcl_Obj *word, int type, const char *name, QVariant &value);
// How well @p word fits a parameter of @p type, for choosing among
// overloads: 0 best; -1 when it does not convert at all.
int fitOf(Tcl_Interp *lookup, Tcl_Obj *word, int type);
// Converts one value of the meta type @p type, held at @p data, for Tcl;
// null for a type that has no Tcl form (a QModelIndex, a QPalette).
Tcl_Obj *valueToTcl(ObjectBridge &bridge, int type, const void *data);
// The error of a value of @p type that valueToTcl() cannot convert.
int cannotConvert(Tcl_Interp *interp, int type);

// As valueToTcl(), an enumeration by its keys.
Tcl_Obj *propertyToTcl(ObjectBridge &bridge, const QMetaProperty &property, const QVariant &value);
QStringList propertyNames(const QMetaObject *metaObject);
// The property @p word names, or an invalid one with Tcl's error in @p interp.
QMetaProperty propertyNamed(Tcl_Interp *interp, const QObject *object, Tcl_Obj *word);
// Reads @p word as a value of @p property; false with Tcl's error in @p errors, when there is one.
bool propertyValue(Tcl_Interp *errors, const QMetaProperty &property, Tcl_Obj *word, QVariant &value);
// Writes @p word to @p property; false with Tcl's error in @p interp.
bool writeProperty(Tcl_Interp *interp, QObject *object, const QMetaProperty &property, Tcl_Obj *word);

} // namespace Detail
} // namespace Zolvan::Tcl::Host

#endif
