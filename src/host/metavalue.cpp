/*
 * Converts between Tcl words and the values Qt's meta-object system handles, chosen at run time by
 * a QMetaType id instead of a C++ type. wordToVariant() leads inward: it tries exact types, then
 * integer ranges, shapes, object names and enumeration keys, and last QVariant's own conversion
 * from text. valueToTcl() leads outward, and fitOf() grades inward conversions so that overloads
 * can be ranked. The property functions add what a QMetaProperty knows to the same two paths.
 * Errors go to an interpreter passed in, and a null one makes the attempt quiet. Object names are
 * resolved through the ObjectBridge of an interpreter or those of the current thread.
 */
#include "host/metavalue.h"

#include "host/conversions.h"
#include "host/interp_p.h"
#include "host/objectbridge.h"
#include "host/objectconversion.h"
#include "host/tclerror.h"
#include "interpreter/tclstring.h"

#include <QDateTime>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <vector>

namespace Zolvan::Tcl::Host::Detail {

using Interpreter::fromTclObj;
using Interpreter::toTclString;

namespace {

// Tells whether the word reads as an integer of whatever size, without leaving an error anywhere.
// fitOf() uses it to tell 5 from 5.0.
bool isInteger(Tcl_Obj *word)
{
    Tcl_WideInt wide = 0;
    if (Tcl_GetWideIntFromObj(nullptr, word, &wide) == TCL_OK) {
        return true;
    }
    // An integer too large for Tcl_WideInt fails above, but that attempt has already parsed the
    // word and left Tcl's bignum type on it. The check therefore has to come second: before the
    // parse, typePtr may be null or name something else.
    return word->typePtr && std::strcmp(word->typePtr->name, "bignum") == 0;
}

// The range of an integer type other than int and qint64; false for the others.
bool integerRange(int type, qint64 &low, qint64 &high)
{
    // Numbers travel through integerFromTcl() as qint64, so no upper bound may exceed this one.
    const qint64 top = std::numeric_limits<qint64>::max();
    switch (type) {
    case QMetaType::Short:
        low = std::numeric_limits<short>::min();
        high = std::numeric_limits<short>::max();
        return true;
    case QMetaType::UShort:
        low = 0;
        high = std::numeric_limits<unsigned short>::max();
        return true;
    case QMetaType::UInt:
        low = 0;
        high = std::numeric_limits<unsigned int>::max();
        return true;
    case QMetaType::Long:
        low = std::numeric_limits<long>::min();
        high = std::numeric_limits<long>::max();
        return true;
    case QMetaType::ULong:
        low = 0;
        // Where unsigned long has 64 bits its maximum does not fit a qint64 and the bound becomes
        // 9223372036854775807; where it has 32 bits the bound stays 4294967295. The comparison is
        // made unsigned so that neither value turns negative.
        high = qint64(std::min<unsigned long long>(std::numeric_limits<unsigned long>::max(), top));
        return true;
    case QMetaType::ULongLong:
        low = 0;
        high = top;
        return true;
    default:
        // low and high keep what the caller put in them.
        return false;
    }
}

// Tcl_GetIndexFromObj keeps a pointer to its table in the values it looked
// up, so the key tables of enumerations live as long as the program.
const std::vector<const char *> &keyTable(const QMetaEnum &metaEnum)
{
    // Interpreters on several threads share these tables. The lock covers lookup and insertion;
    // the reference returned outlives it because a std::map does not move its elements and an
    // entry is not changed once inserted.
    static QMutex mutex;
    static std::map<QByteArray, std::vector<const char *>> tables;
    const QMutexLocker locker(&mutex);
    const QByteArray name = QByteArray(metaEnum.scope()) + "::" + metaEnum.name();
    auto found = tables.find(name);
    if (found == tables.end()) {
        std::vector<const char *> keys;
        for (int i = 0; i < metaEnum.keyCount(); ++i) {
            keys.push_back(metaEnum.key(i));
        }
        // The null ends the table for Tcl_GetIndexFromObj. The keys before it stand in QMetaEnum's
        // order, so an index found here is also an index into the enumeration, as enumFromWord()
        // relies on.
        keys.push_back(nullptr);
        found = tables.emplace(name, std::move(keys)).first;
    }
    return found->second;
}

// The exposed object @p word names, looked up in @p lookup or, without it,
// at global level in the interpreters of this thread.
QObject *lookUpObject(Tcl_Interp *lookup, Tcl_Obj *word)
{
    // With an interpreter at hand the name resolves as a command name does there, from the current
    // namespace. An interpreter without a bridge has no exposed objects, so the answer is null.
    if (lookup) {
        ObjectBridge *bridge = ObjectBridge::find(lookup);
        return bridge ? bridge->objectOf(Tcl_GetCommandFromObj(lookup, word)) : nullptr;
    }
    // The first bridge that knows the name wins, so the order of ofThread() decides when two
    // interpreters expose different objects under one name.
    const char *name = Tcl_GetString(word);
    for (ObjectBridge *bridge : ObjectBridge::ofThread()) {
        if (QObject *object = bridge->objectOf(Tcl_FindCommand(bridge->tclInterp(), name, nullptr, TCL_GLOBAL_ONLY))) {
            return object;
        }
    }
    return nullptr;
}

// lookup and errors are separate because fitOf() needs names resolved in its interpreter while
// leaving no message there. value is written on success only.
bool objectFromWord(Tcl_Interp *lookup, Tcl_Interp *errors, Tcl_Obj *word, const QMetaObject &type, QObject *&value)
{
    int length = 0;
    Tcl_GetStringFromObj(word, &length);
    // The empty word stands for a null pointer, the counterpart of objectToTcl(), which gives an
    // empty word for null.
    if (length == 0) {
        value = nullptr;
        return true;
    }
    QObject *object = lookUpObject(lookup, word);
    // An object of the wrong class fails just like an unknown name, so a caller may cast the
    // result to the class it asked for.
    if (!object || !object->metaObject()->inherits(&type)) {
        setTclError(errors, QStringLiteral("expected %1 but got \"%2\"").arg(QLatin1String(type.className()), wordText(word)),
             errorCodeOf({"ZOLVAN", "VALUE", "OBJECT"}));
        return false;
    }
    value = object;
    return true;
}

template<typename T>
bool plainFromTcl(Tcl_Interp *errors, Tcl_Obj *word, QVariant &value)
{
    // The template argument picks the fromTcl() overload, and fromValue() gives the variant
    // exactly that type. A failed conversion leaves value alone.
    T converted{};
    if (!fromTcl(errors, word, converted)) {
        return false;
    }
    value = QVariant::fromValue(converted);
    return true;
}

// A list of numbers: a QRect's {x y width height}, a QSize's {width height}.
template<typename Number>
Tcl_Obj *numberList(std::initializer_list<Number> numbers)
{
    // The list is returned with a reference count of 0, for the caller to take over or hand to
    // Tcl.
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const Number number : numbers) {
        Tcl_ListObjAppendElement(nullptr, list, toTcl(number));
    }
    return list;
}

// A list of @p count numbers into @p numbers.
bool numbersFromWord(Tcl_Interp *errors, Tcl_Obj *word, int count, const char *expected, double *numbers)
{
    int length = 0;
    Tcl_Obj **elements = nullptr;
    // The length is compared before any element is read, so the loop stays within both arrays.
    // Each step is tried without an interpreter, which leaves one message about the whole word: "1
    // 2 3" for a rectangle gives `expected x y width height but got "1 2 3"`. After a failure
    // numbers may be partly filled.
    bool fits = Tcl_ListObjGetElements(nullptr, word, &length, &elements) == TCL_OK && length == count;
    for (int i = 0; fits && i < count; ++i) {
        fits = Tcl_GetDoubleFromObj(nullptr, elements[i], &numbers[i]) == TCL_OK;
    }
    if (!fits) {
        setTclError(errors, QStringLiteral("expected %1 but got \"%2\"").arg(QLatin1String(expected), wordText(word)),
                    errorCodeOf({"ZOLVAN", "VALUE", expected}));
    }
    return fits;
}

// The types that QVariant turns into text of their own.
bool isPlainType(int type)
{
    // valueToTcl() passes these on without asking canConvert<QString>(), which would turn away a
    // QVariantMap.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default:
        return false;
    }
}

} // namespace

int metaTypeFlags(int type)
{
    return int(QMetaType(type).flags());
}

// For a pointer to a QObject class this is the class pointed to, for a Q_ENUM type the class or
// namespace that declares it, and null for types that have neither.
const QMetaObject *metaObjectOf(int type)
{
    return QMetaType(type).metaObject();
}

// The variant copies the value at data, which must really be of that type: its size is taken from
// the type, not from the pointer.
QVariant variantOf(int type, const void *data)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(type), data);
#else
    return QVariant(type, data);
#endif
}

// Converts in place, and a failure changes value too. Keep a copy if the old content is still
// needed.
bool convertVariant(QVariant &value, int type)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.convert(QMetaType(type));
#else
    return value.convert(type);
#endif
}

QByteArray typeName(int type)
{
    return QByteArray(QMetaType(type).name());
}

QString wordText(Tcl_Obj *word)
{
    return fromTclObj(word);
}

// The enumerator is looked up by its unqualified name in the scope that declares it: for
// "Qt::Orientation" the last colon is at 3, so "Orientation" is searched in Qt's meta-object.
// Without a colon, -1 + 1 keeps the whole name. An enumeration the meta-object does not list gives
// an invalid QMetaEnum, which callers test for.
QMetaEnum enumOfType(int type)
{
    const QMetaObject *scope = metaObjectOf(type);
    QByteArray name = typeName(type);
    name = name.mid(name.lastIndexOf(':') + 1);
    const int index = scope ? scope->indexOfEnumerator(name.constData()) : -1;
    return index < 0 ? QMetaEnum() : scope->enumerator(index);
}

bool enumFromWord(Tcl_Interp *errors, Tcl_Obj *word, const QMetaEnum &metaEnum, const char *name, int &value)
{
    int index = 0;
    if (!indexFromTcl(errors, word, keyTable(metaEnum).data(), name, index)) {
        return false;
    }
    // The index is a position, not the value: Vertical is the second key of Qt::Orientation, index
    // 1, and its value is 2.
    value = metaEnum.value(index);
    return true;
}

Tcl_Obj *enumToTcl(const QMetaEnum &metaEnum, qint64 value)
{
    // A value without a key, such as one cast from a number, comes out as the number itself.
    const char *key = metaEnum.isValid() ? metaEnum.valueToKey(int(value)) : nullptr;
    return key ? toTcl(key) : toTcl(value);
}

QVariant enumVariant(int type, qint64 value)
{
    // variantOf() copies as many bytes as the type has, so the number must first be stored in an
    // integer of that very size. Pointing at the qint64 for a smaller enumeration would pick the
    // wrong bytes on a big-endian machine.
    switch (QMetaType(type).sizeOf()) {
    case 1: {
        const qint8 narrow = qint8(value);
        return variantOf(type, &narrow);
    }
    case 2: {
        const qint16 narrow = qint16(value);
        return variantOf(type, &narrow);
    }
    case 8:
        return variantOf(type, &value);
    default: {
        const qint32 narrow = qint32(value);
        return variantOf(type, &narrow);
    }
    }
}

qint64 enumValue(int type, const void *data)
{
    // Reads with the widths that enumVariant() writes. A wider read would run past the end of a
    // small enumeration.
    switch (QMetaType(type).sizeOf()) {
    case 1:
        return *static_cast<const qint8 *>(data);
    case 2:
        return *static_cast<const qint16 *>(data);
    case 8:
        return *static_cast<const qint64 *>(data);
    default:
        return *static_cast<const qint32 *>(data);
    }
}

bool wordToVariant(Tcl_Interp *lookup, Tcl_Interp *errors, Tcl_Obj *word, int type, const char *name, QVariant &value)
{
    // name appears in the errors for enumeration keys. Order matters from here on: the types with
    // a Tcl conversion of their own are settled first, so that the text fallback at the end sees
    // just the remainder.
    switch (type) {
    case QMetaType::Bool:
        return plainFromTcl<bool>(errors, word, value);
    case QMetaType::Int:
        return plainFromTcl<int>(errors, word, value);
    case QMetaType::LongLong:
        return plainFromTcl<qint64>(errors, word, value);
    case QMetaType::Double:
        return plainFromTcl<double>(errors, word, value);
    case QMetaType::Float:
        // Read as a double, then narrowed, so that the variant holds a float as the type asks.
        return plainFromTcl<double>(errors, word, value) && convertVariant(value, type);
    case QMetaType::QString:
        return plainFromTcl<QString>(errors, word, value);
    case QMetaType::QByteArray:
        return plainFromTcl<QByteArray>(errors, word, value);
    case QMetaType::QStringList:
        return plainFromTcl<QStringList>(errors, word, value);
    case QMetaType::QVariantList:
        return plainFromTcl<QVariantList>(errors, word, value);
    case QMetaType::QVariantMap:
        return plainFromTcl<QVariantMap>(errors, word, value);
    case QMetaType::QVariant:
        return fromTcl(errors, word, value);
    default:
        break;
    }
    qint64 low = 0;
    qint64 high = 0;
    // The range is checked before narrowing: 70000 for a short lies outside -32768..32767 and is
    // an error, not a wrapped number.
    if (integerRange(type, low, high)) {
        qint64 number = 0;
        if (!integerFromTcl(errors, word, low, high, number)) {
            return false;
        }
        value = QVariant(qlonglong(number));
        // The variant must end up with the requested type, not qlonglong, since its data may be
        // handed on as that type.
        return convertVariant(value, type);
    }
    double numbers[4] = {0, 0, 0, 0};
    switch (type) {
    case QMetaType::QRect:
        if (!numbersFromWord(errors, word, 4, "x y width height", numbers)) {
            return false;
        }
        // The numbers are read as doubles, so fractions are accepted here and cut toward zero: an
        // x of 1.9 becomes 1.
        value = QRect(int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3]));
        return true;
    case QMetaType::QRectF:
        if (!numbersFromWord(errors, word, 4, "x y width height", numbers)) {
            return false;
        }
        value = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
        return true;
    case QMetaType::QSize:
    case QMetaType::QSizeF:
        if (!numbersFromWord(errors, word, 2, "width height", numbers)) {
            return false;
        }
        // Both branches are wrapped in a QVariant because QSize converts implicitly to QSizeF: a
        // bare conditional would make every size a QSizeF. The points below need the same.
        value = type == QMetaType::QSize ? QVariant(QSize(int(numbers[0]), int(numbers[1]))) : QVariant(QSizeF(numbers[0], numbers[1]));
        return true;
    case QMetaType::QPoint:
    case QMetaType::QPointF:
        if (!numbersFromWord(errors, word, 2, "x y", numbers)) {
            return false;
        }
        value = type == QMetaType::QPoint ? QVariant(QPoint(int(numbers[0]), int(numbers[1]))) : QVariant(QPointF(numbers[0], numbers[1]));
        return true;
    case QMetaType::QDateTime: {
        const QDateTime dateTime = QDateTime::fromString(fromTclObj(word), Qt::ISODateWithMs);
        if (!dateTime.isValid()) {
            // Text that is not ISO goes on to QVariant's conversion below, and the error is
            // reported there if that fails as well.
            break;
        }
        value = dateTime;
        return true;
    }
    default:
        break;
    }
    const int flags = metaTypeFlags(type);
    if (flags & QMetaType::PointerToQObject) {
        QObject *object = nullptr;
        const QMetaObject *pointee = metaObjectOf(type);
        // A pointer type without a meta-object of its own accepts any QObject.
        if (!objectFromWord(lookup, errors, word, pointee ? *pointee : QObject::staticMetaObject, object)) {
            return false;
        }
        // The value of this type is the pointer itself, hence the address of the local variable;
        // the variant copies the pointer, not the object.
        value = variantOf(type, &object);
        return true;
    }
    if (flags & QMetaType::IsEnumeration) {
        const QMetaEnum metaEnum = enumOfType(type);
        // An enumeration unknown to the meta-object system has no keys to offer and falls through
        // to the text conversion.
        if (metaEnum.isValid()) {
            int number = 0;
            if (!enumFromWord(errors, word, metaEnum, name, number)) {
                return false;
            }
            value = enumVariant(type, number);
            return true;
        }
    }
    if (type != QMetaType::UnknownType) {
        // Converted in a local variant, since a failed convert() would spoil the caller's value.
        // This is how a QColor takes "#ff0000".
        QVariant text(fromTclObj(word));
        if (convertVariant(text, type)) {
            value = text;
            return true;
        }
    }
    const QByteArray expected = type == QMetaType::UnknownType ? QByteArray("a registered type") : typeName(type);
    setTclError(errors, QStringLiteral("expected %1 but got \"%2\"").arg(QString::fromLatin1(expected), wordText(word)),
         errorCodeOf({"ZOLVAN", "VALUE", expected}));
    return false;
}

// Grades how well a word suits a parameter type: -1 when it does not convert, otherwise 0 for the
// best fit up to 3 for the loosest. The word 5 scores 0 for int, 1 for double and 3 for QString,
// so the int overload comes first. It runs the real conversion with no error interpreter and drops
// the value, so the grade agrees with what a call would accept.
int fitOf(Tcl_Interp *lookup, Tcl_Obj *word, int type)
{
    QVariant value;
    if (!wordToVariant(lookup, nullptr, word, type, "value", value)) {
        return -1;
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return isInteger(word) ? 1 : 0;
    case QMetaType::Bool: {
        // Tcl takes any number as a boolean; true and yes fit best.
        double number = 0;
        // Thus true scores 0, 1 scores 1 and 2.5 scores 2, which lets a double overload, at 0, win
        // over bool for 2.5.
        if (Tcl_GetDoubleFromObj(nullptr, word, &number) != TCL_OK) {
            return 0;
        }
        return isInteger(word) ? 1 : 2;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        // Nearly any word is also a list, so lists rank behind numbers but ahead of plain text.
        return 2;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariant:
        return 3;
    default: {
        qint64 low = 0;
        qint64 high = 0;
        // integerRange() is called just for its answer; the range was already enforced by the
        // conversion above. All integer types score 0, so int and short tie on a word such as 5.
        if (type == QMetaType::Int || type == QMetaType::LongLong || integerRange(type, low, high) ||
            (metaTypeFlags(type) & (QMetaType::PointerToQObject | QMetaType::IsEnumeration))) {
            return 0;
        }
        return 3;
    }
    }
}

bool objectFromTcl(Tcl_Interp *interp, Tcl_Obj *object, const QMetaObject &type, QObject *&value)
{
    return objectFromWord(interp, interp, object, type, value);
}

Tcl_Obj *objectToTcl(QObject *object)
{
    if (!object) {
        return Tcl_NewObj();
    }
    // Inside a typed command the name must be one that the calling script can use, so the
    // innermost running command's interpreter decides, even when another one exposes the object
    // too.
    if (Tcl_Interp *interp = InterpPrivate::runningCommandInterp()) {
        return ObjectBridge::of(interp).nameOf(object);
    }
    // Outside a command: the interpreter that has it exposed, else the first.
    const std::vector<ObjectBridge *> &bridges = ObjectBridge::ofThread();
    for (ObjectBridge *bridge : bridges) {
        if (bridge->exposes(object)) {
            return bridge->nameOf(object);
        }
    }
    // With no bridge on this thread there is no name to give, and the word is empty, as for a null
    // pointer.
    return bridges.empty() ? Tcl_NewObj() : bridges.front()->nameOf(object);
}

// Returns null when the type has no Tcl form, which callers must tell apart from the empty word
// given for void, unknown types and absent data; cannotConvert() makes the error for it.
Tcl_Obj *valueToTcl(ObjectBridge &bridge, int type, const void *data)
{
    if (type == QMetaType::UnknownType || type == QMetaType::Void || !data) {
        return Tcl_NewObj();
    }
    if (type == QMetaType::QVariant) {
        return toTcl(*static_cast<const QVariant *>(data));
    }
    const int flags = metaTypeFlags(type);
    if (flags & QMetaType::PointerToQObject) {
        // data points to the pointer, not to the object, so it is read through one more level.
        return bridge.nameOf(*static_cast<QObject *const *>(data));
    }
    if (flags & QMetaType::IsEnumeration) {
        return enumToTcl(enumOfType(type), enumValue(type, data));
    }
    const QVariant value = variantOf(type, data);
    switch (type) {
    case QMetaType::QRect: {
        const QRect rect = value.toRect();
        return numberList({rect.x(), rect.y(), rect.width(), rect.height()});
    }
    case QMetaType::QRectF: {
        const QRectF rect = value.toRectF();
        return numberList({rect.x(), rect.y(), rect.width(), rect.height()});
    }
    case QMetaType::QSize:
        return numberList({value.toSize().width(), value.toSize().height()});
    case QMetaType::QSizeF:
        return numberList({value.toSizeF().width(), value.toSizeF().height()});
    case QMetaType::QPoint:
        return numberList({value.toPoint().x(), value.toPoint().y()});
    case QMetaType::QPointF:
        return numberList({value.toPointF().x(), value.toPointF().y()});
    case QMetaType::QDateTime:
        // Milliseconds are kept in the format that wordToVariant() parses, so a date and time
        // survives the way out and back.
        return toTcl(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return toTcl(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return toTcl(value.toTime().toString(Qt::ISODateWithMs));
    case QMetaType::QUrl:
        return toTcl(value.toUrl().toString());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Character types are small integers here: 'A' becomes 65, not a letter.
        return toTcl(qint64(value.toLongLong()));
    default:
        break;
    }
    // Text is the Tcl form of what has one (a QColor's #rrggbb among them);
    // what has none is no Tcl value, not an empty one.
    if (!isPlainType(type) && !value.canConvert<QString>()) {
        return nullptr;
    }
    return toTcl(value);
}

// Returns setTclError()'s result, so that a command procedure can return it directly.
int cannotConvert(Tcl_Interp *interp, int type)
{
    const QByteArray name = type == QMetaType::UnknownType ? QByteArray("unregistered type") : typeName(type);
    return setTclError(interp, QStringLiteral("can't convert a %1 to a Tcl value").arg(QString::fromLatin1(name)),
                       errorCodeOf({"ZOLVAN", "VALUE", name}));
}

Tcl_Obj *propertyToTcl(ObjectBridge &bridge, const QMetaProperty &property, const QVariant &value)
{
    // Flags are left to valueToTcl(), because a combination of them need not match a single key.
    if (property.isEnumType() && !property.isFlagType()) {
        const bool registered = metaTypeFlags(value.userType()) & QMetaType::IsEnumeration;
        // The variant may hold the enumeration type itself, read by its size, or a plain integer
        // when that type is not registered. The property supplies its own QMetaEnum, so the key is
        // found in both cases.
        return enumToTcl(property.enumerator(), registered ? enumValue(value.userType(), value.constData()) : value.toLongLong());
    }
    return valueToTcl(bridge, value.userType(), value.constData());
}

QStringList propertyNames(const QMetaObject *metaObject)
{
    QStringList names;
    // Counting from 0 takes in inherited properties, base classes first, so objectName leads the
    // list.
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        names << QString::fromLatin1(metaObject->property(i).name());
    }
    return names;
}

QMetaProperty propertyNamed(Tcl_Interp *interp, const QObject *object, Tcl_Obj *word)
{
    const QMetaObject *metaObject = object->metaObject();
    // Looks at declared properties; dynamic ones set with setProperty() are not in the
    // meta-object. On failure the error is set and the returned property is invalid, which the
    // caller has to test with isValid().
    const int index = metaObject->indexOfProperty(Tcl_GetString(word));
    if (index < 0) {
        badName(interp, "property", word, propertyNames(metaObject));
        return QMetaProperty();
    }
    return metaObject->property(index);
}

bool propertyValue(Tcl_Interp *errors, const QMetaProperty &property, Tcl_Obj *word, QVariant &value)
{
    if (property.isEnumType() && !property.isFlagType()) {
        int number = 0;
        if (!enumFromWord(errors, word, property.enumerator(), property.name(), number)) {
            return false;
        }
        // An int is enough here: QMetaProperty::write() accepts one for an enumeration property,
        // whether or not its type is registered.
        value = QVariant(number);
        return true;
    }
    // errors also serves for looking up objects. When it is null, object names are searched
    // through all bridges of the thread at global level.
    return wordToVariant(errors, errors, word, property.userType(), property.name(), value);
}

bool writeProperty(Tcl_Interp *interp, QObject *object, const QMetaProperty &property, Tcl_Obj *word)
{
    // Checked before the word is converted, so a read-only property is reported as such even when
    // the word would not convert either.
    if (!property.isWritable()) {
        setTclError(interp, QStringLiteral("property \"%1\" is read-only").arg(QLatin1String(property.name())),
                    errorCodeOf({"ZOLVAN", "PROPERTY", "READONLY"}));
        return false;
    }
    QVariant value;
    if (!propertyValue(interp, property, word, value)) {
        return false;
    }
    // Success means that the setter was called, not that it kept the value: a setter may clamp or
    // ignore it. Read the property back to learn what it holds.
    if (!property.write(object, value)) {
        setTclError(interp, QStringLiteral("could not set property \"%1\" to \"%2\"").arg(QLatin1String(property.name()), wordText(word)),
                    errorCodeOf({"ZOLVAN", "PROPERTY", "WRITE"}));
        return false;
    }
    return true;
}

} // namespace Zolvan::Tcl::Host::Detail
