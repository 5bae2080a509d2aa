/*
 * Makes QObjects usable from Tcl and ties Tcl variables to Qt properties. An exposed object gets
 * an ensemble that maps its subcommands to one implementation command, from which objectCommand
 * dispatches to slots, properties and signal connections, converting between words and QVariants
 * by meta type. A fired signal becomes a command built from a prefix and the arguments, run at
 * once or queued while Tcl evaluates. Links keep a variable and a property in step through a trace
 * and the notify signal. A bridge belongs to one interpreter and is deleted with it; queued
 * callbacks and destroyed notices find their records by serial number.
 */
#include "host/objectbridge.h"

#include "host/conversions.h"
#include "host/error.h"
#include "host/interp_p.h"
#include "host/objectconversion.h"
#include "host/signalreceiver.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclstring.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>

namespace Zolvan::Tcl::Host {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;

namespace Detail {

// A slot or invokable method as calls need it, read once.
struct Method {
    QMetaMethod meta;
    int resultType = QMetaType::Void;
    // types, enums and names have one entry per parameter and share their indexes.
    std::vector<int> types;
    // For each parameter, and the result: an enumeration of the object's
    // whose meta type is not registered yet (Qt 5 registers a Q_ENUM's on
    // first use), passed as an int.
    std::vector<QMetaEnum> enums;
    QMetaEnum resultEnum;
    std::vector<QByteArray> names;
    // The parameter names joined by spaces, in the form Tcl_WrongNumArgs prints after the slot's
    // name.
    QByteArray usage;
};

// One exposed name: the ensemble, the command its subcommands map to, and
// the connections made through it.
struct Exposure {
    ObjectBridge *bridge = nullptr;
    // Drawn from the counter that links use too, so objectDestroyed can tell from the number alone
    // which record lost its object.
    std::uint64_t serial = 0;
    // Turns null when the object is destroyed, which lets a command that outlives it report that
    // instead of using it.
    QPointer<QObject> object;
    Tcl_Command ensemble = nullptr;
    // The ensemble's token as it was made, also once the command is gone.
    Tcl_Command ensembleKey = nullptr;
    Tcl_Command implementation = nullptr;
    QHash<QByteArray, std::vector<Method>> methods;
    QStringList methodNames;
    std::vector<std::unique_ptr<Connection>> connections;
    QMetaObject::Connection destroyedConnection;
    // The number of objectCommand calls in progress on this record. While it is above zero,
    // remove() leaves the memory alone and the last call to return deletes it.
    int running = 0;
    // Set on entry to remove(), because deleting the Tcl commands there calls back into remove()
    // for the same record.
    bool removing = false;
};

// One Tcl callback on one signal. Queued events carry its serial, not its address, and look it up
// again before they run, so a connection may end while its events wait.
struct Connection {
    std::uint64_t serial = 0;
    QByteArray id;
    QByteArray signalName;
    QMetaMethod signal;
    // The command prefix, held with a reference.
    Tcl_Obj *prefix = nullptr;
    std::unique_ptr<SignalReceiver> receiver;

    ~Connection()
    {
        if (prefix) {
            Tcl_DecrRefCount(prefix);
        }
    }
};

// A global Tcl variable bound to one property. The record's address is the client data of the
// variable's trace, so the trace has to be removed before the record is freed.
struct Link {
    std::uint64_t serial = 0;
    QByteArray varName;
    QPointer<QObject> object;
    QMetaProperty property;
    std::unique_ptr<SignalReceiver> notify;
    QMetaObject::Connection destroyedConnection;
    // Set while the link itself writes the variable.
    bool updating = false;
    // Whether linkTrace is on the variable now. An unset takes the trace away, and removeLink must
    // then not try to remove it.
    bool traced = false;
};

} // namespace Detail

using Detail::Connection;
using Detail::Exposure;
using Detail::Link;

namespace {

const char bridgeKey[] = "zolvan::host::objects";
// The exposure's serial completes the name: serial 7 gives ::zolvan::exposed::7.
const char implementationPrefix[] = "::zolvan::exposed::";
// Names objects that reach Tcl as values without having been exposed by the host; see nameOf.
const char generatedPrefix[] = "::zolvan::object";
// TCL_TRACE_RESULT_DYNAMIC tells Tcl that the error text linkTrace returns came from ckalloc and
// is Tcl's to free. Setting and removing the trace share this constant because Tcl_UntraceVar2
// finds a trace by matching its flags.
const int linkTraceFlags = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_TRACE_RESULT_DYNAMIC;

// The subcommands of every exposed object, which win over its slots of the same names.
const char *const subcommands[] = {"call", "connect", "disconnect", "exists", "get", "set", nullptr};
// The order has to follow the table above, as Tcl_GetIndexFromObj delivers a position in it: "get"
// is at index 4, which is Get.
enum Subcommand { Call, Connect, Disconnect, Exists, Get, Set };

// In order of creation, and one list per thread, since a Tcl interpreter may only be used in the
// thread that made it.
thread_local std::vector<ObjectBridge *> threadBridges;

int metaTypeFlags(int type)
{
    return int(QMetaType(type).flags());
}

const QMetaObject *metaObjectOf(int type)
{
    return QMetaType(type).metaObject();
}

// A null @p data gives a default-constructed value of the type, which call() uses as room for a
// slot's result.
QVariant variantOf(int type, const void *data)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(type), data);
#else
    return QVariant(type, data);
#endif
}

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

// The list comes back without a reference; whoever receives it, normally fail(), has to take it
// over or free it.
Tcl_Obj *errorCode(std::initializer_list<QByteArray> words)
{
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    for (const QByteArray &word : words) {
        Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word.constData(), int(word.size())));
    }
    return code;
}

// Takes over @p code in both cases. Without an interpreter, as when overloads are only tried out,
// nothing is reported, and raising and dropping the count frees the list that nobody else holds.
int fail(Tcl_Interp *interp, const QString &message, Tcl_Obj *code)
{
    if (interp) {
        Tcl_SetObjResult(interp, newTclObj(message));
        Tcl_SetObjErrorCode(interp, code);
    } else {
        Tcl_IncrRefCount(code);
        Tcl_DecrRefCount(code);
    }
    return TCL_ERROR;
}

QString wordText(Tcl_Obj *word)
{
    return fromTclObj(word);
}

// Tcl's way of listing choices: "a", "a or b", "a, b, or c".
QString choiceList(QStringList names)
{
    // Callers may pass a name more than once, as connect() does for overloaded signals: "b", "a",
    // "b" becomes "a or b".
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

// The kind appears in the message as given and in the error code in capitals: an unknown slot
// "foo" gives the code TCL LOOKUP SLOT foo.
int badName(Tcl_Interp *interp, const char *kind, Tcl_Obj *word, const QStringList &names)
{
    return fail(interp, QStringLiteral("bad %1 \"%2\": must be %3").arg(QLatin1String(kind), wordText(word), choiceList(names)),
                errorCode({"TCL", "LOOKUP", QByteArray(kind).toUpper(), toTclString(wordText(word))}));
}

// Accepts integers of any size. One that does not fit a wide integer fails the conversion, but the
// attempt leaves the word parsed as a bignum, which its type name then shows.
bool isInteger(Tcl_Obj *word)
{
    Tcl_WideInt wide = 0;
    if (Tcl_GetWideIntFromObj(nullptr, word, &wide) == TCL_OK) {
        return true;
    }
    return word->typePtr && std::strcmp(word->typePtr->name, "bignum") == 0;
}

// Reads the word as a qint64 and then applies the limits. For an unsigned short, with the limits 0
// and 65535, -1 is reported as not being an unsigned integer and 70000 as too large. @p errors may
// be null.
bool integerInRange(Tcl_Interp *errors, Tcl_Obj *word, qint64 low, qint64 high, qint64 &value)
{
    if (!Detail::fromTcl(errors, word, value)) {
        return false;
    }
    if (value < low && low == 0) {
        fail(errors, QStringLiteral("expected unsigned integer but got \"%1\"").arg(wordText(word)), errorCode({"TCL", "VALUE", "INTEGER"}));
        return false;
    }
    if (value < low || value > high) {
        fail(errors, QStringLiteral("integer value too large to represent"),
             errorCode({"ARITH", "IOVERFLOW", "integer value too large to represent"}));
        return false;
    }
    return true;
}

// The range of an integer type other than int and qint64; false for the others.
bool integerRange(int type, qint64 &low, qint64 &high)
{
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
        // Values travel as qint64, so the limit is the smaller of the two maxima: 4294967295 where
        // unsigned long has 32 bits, the largest qint64 where it has 64. ULongLong below gets that
        // same upper limit.
        high = qint64(std::min<unsigned long long>(std::numeric_limits<unsigned long>::max(), top));
        return true;
    case QMetaType::ULongLong:
        low = 0;
        high = top;
        return true;
    default:
        return false;
    }
}

// The enumeration of the registered meta type @p type.
QMetaEnum enumOfType(int type)
{
    const QMetaObject *scope = metaObjectOf(type);
    QByteArray name = typeName(type);
    // Meta type names carry their scope while enumerators are looked up by the short name:
    // "Widget::Mode" becomes "Mode". Without a colon lastIndexOf gives -1, and mid(0) keeps the
    // whole name.
    name = name.mid(name.lastIndexOf(':') + 1);
    // A type without a meta object, or an enumeration its meta object does not list, ends in an
    // invalid QMetaEnum, which callers have to expect.
    const int index = scope ? scope->indexOfEnumerator(name.constData()) : -1;
    return index < 0 ? QMetaEnum() : scope->enumerator(index);
}

// Tcl_GetIndexFromObj keeps a pointer to its table in the values it looked
// up, so the key tables of enumerations live as long as the program.
const std::vector<const char *> &keyTable(const QMetaEnum &metaEnum)
{
    // Interpreters in different threads share the tables. The lock covers only the lookup; the
    // reference stays good after it because a std::map does not move its nodes and a table is not
    // changed once it is in.
    static QMutex mutex;
    static std::map<QByteArray, std::vector<const char *>> tables;
    const QMutexLocker locker(&mutex);
    // The scope belongs to the key because two classes may each declare an enumeration of the same
    // name.
    const QByteArray name = QByteArray(metaEnum.scope()) + "::" + metaEnum.name();
    auto found = tables.find(name);
    if (found == tables.end()) {
        std::vector<const char *> keys;
        for (int i = 0; i < metaEnum.keyCount(); ++i) {
            keys.push_back(metaEnum.key(i));
        }
        // Tcl_GetIndexFromObj finds the end of the table by this null entry.
        keys.push_back(nullptr);
        found = tables.emplace(name, std::move(keys)).first;
    }
    return found->second;
}

// An enumeration's value by its key, unique prefixes too.
bool enumFromWord(Tcl_Interp *errors, Tcl_Obj *word, const QMetaEnum &metaEnum, const char *name, int &value)
{
    int index = 0;
    if (!Detail::indexFromTcl(errors, word, keyTable(metaEnum).data(), name, index)) {
        return false;
    }
    // The key table was filled in enumerator order, so the index Tcl found there is also the index
    // of the value.
    value = metaEnum.value(index);
    return true;
}

// Falls back to the plain number when the enumeration is invalid or has no key for the value, so
// the caller gets a word in every case.
Tcl_Obj *enumToTcl(const QMetaEnum &metaEnum, qint64 value)
{
    const char *key = metaEnum.isValid() ? metaEnum.valueToKey(int(value)) : nullptr;
    return key ? Detail::toTcl(key) : Detail::toTcl(value);
}

// QVariant copies as many bytes as the type has, starting at the address it is given. The number
// therefore goes first into an integer of exactly that width: an enumeration with a one-byte
// underlying type is built from a qint8, not from the qint64.
QVariant enumVariant(int type, qint64 value)
{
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

// The counterpart of enumVariant: reads just as many bytes as the type has, since a wider read
// would take in whatever lies next to a small enumeration.
qint64 enumValue(int type, const void *data)
{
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

// Null when the interpreter has no bridge yet. Unlike ObjectBridge::of() this does not make one,
// so looking up a word leaves no trace behind.
ObjectBridge *bridgeOf(Tcl_Interp *interp)
{
    return static_cast<ObjectBridge *>(Tcl_GetAssocData(interp, bridgeKey, nullptr));
}

// The exposed object @p word names, looked up in @p lookup or, without it,
// at global level in the interpreters of this thread.
QObject *lookUpObject(Tcl_Interp *lookup, Tcl_Obj *word)
{
    // With an interpreter the word is resolved as a command from the current namespace. A word
    // that names no command gives a null token, for which objectOf returns null.
    if (lookup) {
        ObjectBridge *bridge = bridgeOf(lookup);
        return bridge ? bridge->objectOf(Tcl_GetCommandFromObj(lookup, word)) : nullptr;
    }
    const char *name = Tcl_GetString(word);
    // The first bridge that knows the name wins, so with the same name in two interpreters the
    // older bridge's object is found.
    for (ObjectBridge *bridge : ObjectBridge::ofThread()) {
        if (QObject *object = bridge->objectOf(Tcl_FindCommand(bridge->tclInterp(), name, nullptr, TCL_GLOBAL_ONLY))) {
            return object;
        }
    }
    return nullptr;
}

// An empty word stands for a null pointer and succeeds with @p value null; nameOf writes null the
// same way, so it survives a round trip. Any other word must name an exposed object whose class is
// @p type or derives from it.
bool objectFromWord(Tcl_Interp *lookup, Tcl_Interp *errors, Tcl_Obj *word, const QMetaObject &type, QObject *&value)
{
    int length = 0;
    Tcl_GetStringFromObj(word, &length);
    if (length == 0) {
        value = nullptr;
        return true;
    }
    QObject *object = lookUpObject(lookup, word);
    if (!object || !object->metaObject()->inherits(&type)) {
        fail(errors, QStringLiteral("expected %1 but got \"%2\"").arg(QLatin1String(type.className()), wordText(word)),
             errorCode({"ZOLVAN", "VALUE", "OBJECT"}));
        return false;
    }
    value = object;
    return true;
}

template<typename T>
bool plainFromTcl(Tcl_Interp *errors, Tcl_Obj *word, QVariant &value)
{
    T converted{};
    if (!Detail::fromTcl(errors, word, converted)) {
        return false;
    }
    // Assigned only after the conversion has succeeded, so on failure the caller's value stays as
    // it was.
    value = QVariant::fromValue(converted);
    return true;
}

// Reads @p word as a value of the meta type @p type; on failure leaves Tcl's
// error in @p errors, when there is one. @p lookup finds exposed objects.
bool wordToVariant(Tcl_Interp *lookup, Tcl_Interp *errors, Tcl_Obj *word, int type, const char *name, QVariant &value)
{
    // Types with a Tcl conversion of their own come first. What the switch lets through is tried
    // as a ranged integer, then as an object pointer, then as an enumeration, and last through
    // Qt's conversion from a string.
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
        // Tcl has only double as its floating-point type, so the word is read as one and then
        // narrowed by QVariant.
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
        // Here the QVariant is itself the argument, so the converted content goes straight into it
        // and is not wrapped in a second one.
        return Detail::fromTcl(errors, word, value);
    default:
        break;
    }
    qint64 low = 0;
    qint64 high = 0;
    if (integerRange(type, low, high)) {
        qint64 number = 0;
        if (!integerInRange(errors, word, low, high, number)) {
            return false;
        }
        // The range was checked first, so the conversion from qlonglong to the real type cannot
        // cut the number: 70000 for a short has already failed.
        value = QVariant(qlonglong(number));
        return convertVariant(value, type);
    }
    const int flags = metaTypeFlags(type);
    if (flags & QMetaType::PointerToQObject) {
        QObject *object = nullptr;
        const QMetaObject *pointee = metaObjectOf(type);
        // A pointer type whose class Qt does not know accepts any exposed QObject.
        if (!objectFromWord(lookup, errors, word, pointee ? *pointee : QObject::staticMetaObject, object)) {
            return false;
        }
        value = variantOf(type, &object);
        return true;
    }
    if (flags & QMetaType::IsEnumeration) {
        const QMetaEnum metaEnum = enumOfType(type);
        // An enumeration without a usable QMetaEnum goes on to the string conversion below.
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
        // Qt's own and registered string converters serve the remaining types, QUrl for instance.
        // An unknown type skips this step, as there is nothing to convert to.
        QVariant text(fromTclObj(word));
        if (convertVariant(text, type)) {
            value = text;
            return true;
        }
    }
    const QByteArray expected = type == QMetaType::UnknownType ? QByteArray("a registered type") : typeName(type);
    fail(errors, QStringLiteral("expected %1 but got \"%2\"").arg(QString::fromLatin1(expected), wordText(word)),
         errorCode({"ZOLVAN", "VALUE", expected}));
    return false;
}

// How well @p word fits a parameter of @p type, for choosing among
// overloads: 0 best; -1 when it does not convert at all.
int fitOf(Tcl_Interp *lookup, Tcl_Obj *word, int type)
{
    // Runs the real conversion with no interpreter for errors, so a failed attempt leaves the
    // result and error code alone. The converted value is thrown away; only whether it worked
    // counts.
    QVariant value;
    if (!wordToVariant(lookup, nullptr, word, type, "value", value)) {
        return -1;
    }
    // The lowest score wins. The word 5 scores 0 for int, 1 for double and 3 for QString, so an
    // int overload is taken; 2.5 does not convert to int, scores 0 for double and 3 for QString,
    // and goes to the double.
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return isInteger(word) ? 1 : 0;
    case QMetaType::Bool: {
        // Tcl takes any number as a boolean; true and yes fit best.
        double number = 0;
        // A word that converts to bool but not to a number is one like true or yes. The word 1
        // scores 1 here, behind an int's 0, and 2.5 scores 2.
        if (Tcl_GetDoubleFromObj(nullptr, word, &number) != TCL_OK) {
            return 0;
        }
        return isInteger(word) ? 1 : 2;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return 2;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariant:
        return 3;
    default: {
        qint64 low = 0;
        qint64 high = 0;
        if (type == QMetaType::Int || type == QMetaType::LongLong || integerRange(type, low, high) ||
            (metaTypeFlags(type) & (QMetaType::PointerToQObject | QMetaType::IsEnumeration))) {
            return 0;
        }
        // Types reached only through Qt's string conversion rank level with text.
        return 3;
    }
    }
}

// Gives unnamed parameters a name counted from one, so that usage texts and errors can refer to
// them: the second becomes "arg2".
QByteArray parameterName(const QMetaMethod &method, int index)
{
    const QByteArray name = method.parameterNames().value(index);
    return name.isEmpty() ? "arg" + QByteArray::number(index + 1) : name;
}

// The enumeration the type @p name of an unregistered parameter or result
// stands for, declared in @p metaObject or a class it derives from.
QMetaEnum enumNamed(const QMetaObject *metaObject, int type, const QByteArray &name)
{
    // A type that has its own id is handled by wordToVariant and valueToTcl; only unknown ones
    // need to be found by name.
    if (type != QMetaType::UnknownType) {
        return QMetaEnum();
    }
    // "Outer::Mode" has its separator at 5, which gives the scope "Outer" and the short name
    // "Mode" from position 7. A name without a scope matches the nearest enumeration of that name.
    const int colon = name.lastIndexOf("::");
    const QByteArray scope = colon < 0 ? QByteArray() : name.left(colon);
    const QByteArray shortName = colon < 0 ? name : name.mid(colon + 2);
    // indexOfEnumerator looks into base classes as well, but stops at the first enumeration of
    // that name. Walking up the chain also reaches one that a derived class hides, when the scope
    // asks for it.
    for (const QMetaObject *m = metaObject; m; m = m->superClass()) {
        const int index = m->indexOfEnumerator(shortName.constData());
        if (index >= 0 && (scope.isEmpty() || scope == m->enumerator(index).scope())) {
            return m->enumerator(index);
        }
    }
    return QMetaEnum();
}

Detail::Method methodOf(const QMetaObject *metaObject, const QMetaMethod &meta)
{
    Detail::Method method;
    method.meta = meta;
    method.resultType = meta.returnType();
    method.resultEnum = enumNamed(metaObject, method.resultType, meta.typeName());
    for (int i = 0; i < meta.parameterCount(); ++i) {
        method.types.push_back(meta.parameterType(i));
        method.enums.push_back(enumNamed(metaObject, method.types.back(), meta.parameterTypes().at(i)));
        method.names.push_back(parameterName(meta, i));
        // Parameters "x" and an unnamed second one give the usage "x arg2".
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

} // namespace

namespace Detail {

// The same interpreter both resolves the name and receives the error.
bool objectFromTcl(Tcl_Interp *interp, Tcl_Obj *object, const QMetaObject &type, QObject *&value)
{
    return objectFromWord(interp, interp, object, type, value);
}

Tcl_Obj *objectToTcl(QObject *object)
{
    if (!object) {
        return Tcl_NewObj();
    }
    // A name means something only in the interpreter that has the command, so while a command runs
    // its interpreter decides. Both calls create on demand: of() a bridge, nameOf a command for an
    // object that has none.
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
    return bridges.empty() ? Tcl_NewObj() : bridges.front()->nameOf(object);
}

} // namespace Detail

namespace {

// Converts one value of the meta type @p type, held at @p data, for Tcl.
Tcl_Obj *valueToTcl(ObjectBridge &bridge, int type, const void *data)
{
    // Void, unknown types and missing data come out as an empty result, not as an error.
    if (type == QMetaType::UnknownType || type == QMetaType::Void || !data) {
        return Tcl_NewObj();
    }
    if (type == QMetaType::QVariant) {
        return Detail::toTcl(*static_cast<const QVariant *>(data));
    }
    const int flags = metaTypeFlags(type);
    if (flags & QMetaType::PointerToQObject) {
        // A pointer to a derived class can be read as a QObject pointer because moc requires
        // QObject to be the first base. An object not exposed yet becomes so here, under a
        // generated name.
        return bridge.nameOf(*static_cast<QObject *const *>(data));
    }
    if (flags & QMetaType::IsEnumeration) {
        return enumToTcl(enumOfType(type), enumValue(type, data));
    }
    return Detail::toTcl(variantOf(type, data));
}

// The event of one queued callback. The header has to be the first member, as Tcl passes the event
// around as a Tcl_Event pointer. The raw bridge pointer holds because the bridge's destructor
// deletes its own events from the queue.
struct CallbackEvent {
    Tcl_Event header;
    ObjectBridge *bridge;
    std::uint64_t connection;
    // The whole command, held with a reference.
    Tcl_Obj *command;
};

} // namespace

ObjectBridge::ObjectBridge(Tcl_Interp *interp)
    : interp(interp)
{
    threadBridges.push_back(this);
}

ObjectBridge::~ObjectBridge()
{
    // remove() takes the record out of the list, so the loop gets shorter each time. Going by
    // back() avoids iterators, which the changes to the list would invalidate.
    while (!exposures.empty()) {
        remove(exposures.back().get());
    }
    while (!links.empty()) {
        removeLink(links.back().get());
    }
    // Events still queued point at this bridge and hold references to their commands;
    // isOwnCallbackEvent drops the references as it picks them out.
    Tcl_DeleteEvents(&ObjectBridge::isOwnCallbackEvent, this);
    threadBridges.erase(std::find(threadBridges.begin(), threadBridges.end(), this));
}

// Makes the bridge on first use. From then on the interpreter owns it, and interpDeleted deletes
// it when the interpreter goes.
ObjectBridge &ObjectBridge::of(Tcl_Interp *interp)
{
    ObjectBridge *bridge = bridgeOf(interp);
    if (!bridge) {
        bridge = new ObjectBridge(interp);
        Tcl_SetAssocData(interp, bridgeKey, &ObjectBridge::interpDeleted, bridge);
    }
    return *bridge;
}

const std::vector<ObjectBridge *> &ObjectBridge::ofThread()
{
    return threadBridges;
}

void ObjectBridge::interpDeleted(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<ObjectBridge *>(clientData);
}

void ObjectBridge::expose(const QString &name, QObject *object)
{
    if (name.isEmpty()) {
        throw std::invalid_argument("an exposed object needs a name");
    }
    if (!object) {
        throw std::invalid_argument("expose() needs an object");
    }
    // Names count from the global namespace: "player" and "::player" make the same command.
    create(toTclString(name.startsWith(QLatin1String("::")) ? name : QLatin1String("::") + name), object);
}

// Fills the record from the meta object, then makes the implementation command and the ensemble
// that maps onto it. The caller gets a pointer the bridge keeps owning; it holds until the
// exposure is removed. Throws Error when Tcl refuses the command.
Exposure *ObjectBridge::create(const QByteArray &qualifiedName, QObject *object)
{
    auto exposure = std::make_unique<Exposure>();
    Exposure *e = exposure.get();
    e->bridge = this;
    e->serial = nextSerial++;
    e->object = object;
    const QMetaObject *metaObject = object->metaObject();
    // QObject's own (deleteLater among them) stay the host's.
    for (int i = QObject::staticMetaObject.methodCount(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if ((method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method) &&
            method.access() == QMetaMethod::Public) {
            std::vector<Detail::Method> &overloads = e->methods[method.name()];
            // Overloads share one entry, so the name is listed once, when its first overload
            // arrives.
            if (overloads.empty()) {
                e->methodNames << QString::fromLatin1(method.name());
            }
            overloads.push_back(methodOf(metaObject, method));
        }
    }
    // Owned by the list before Tcl gets its address, so that remove() can find and free the record
    // if a later step fails.
    exposures.push_back(std::move(exposure));

    const QByteArray implementationName = implementationPrefix + QByteArray::number(qulonglong(e->serial));
    e->implementation = Tcl_CreateObjCommand(interp, implementationName.constData(), &ObjectBridge::objectCommand, e,
                                             &ObjectBridge::objectCommandDeleted);
    Tcl_Obj *map = Tcl_NewDictObj();
    Tcl_IncrRefCount(map);
    // An entry replaces the subcommand by its target words. For serial 3, "start" maps to
    // "::zolvan::exposed::3 call start", so `player start 5` arrives in objectCommand as four
    // words, with the slot's arguments from index 3 on.
    const auto mapTo = [&](const QByteArray &subcommand, std::initializer_list<QByteArray> target) {
        Tcl_Obj *words = Tcl_NewListObj(0, nullptr);
        for (const QByteArray &word : target) {
            Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(word.constData(), int(word.size())));
        }
        Tcl_DictObjPut(nullptr, map, Tcl_NewStringObj(subcommand.constData(), int(subcommand.size())), words);
    };
    for (auto it = e->methods.cbegin(); it != e->methods.cend(); ++it) {
        mapTo(it.key(), {implementationName, "call", it.key()});
    }
    // This loop has to come after the slots, because Tcl_DictObjPut replaces an entry that exists.
    // A slot named "get" is therefore reached as `call get`.
    for (const char *const *subcommand = subcommands; *subcommand; ++subcommand) {
        mapTo(*subcommand, {implementationName, *subcommand});
    }
    // TCL_ENSEMBLE_PREFIX lets scripts shorten a subcommand as long as it stays unique.
    e->ensemble = Tcl_CreateEnsemble(interp, qualifiedName.constData(), Tcl_GetGlobalNamespace(interp), TCL_ENSEMBLE_PREFIX);
    if (e->ensemble) {
        Tcl_SetEnsembleMappingDict(interp, e->ensemble, map);
    }
    Tcl_DecrRefCount(map);
    // The trace reports when a script deletes the command, so that the rest of the exposure goes
    // with it. On failure remove() frees the record, after which the exception is built from the
    // name alone.
    if (!e->ensemble || Tcl_TraceCommand(interp, qualifiedName.constData(), TCL_TRACE_DELETE, &ObjectBridge::ensembleDeleted, e) != TCL_OK) {
        remove(e);
        throw Error(QStringLiteral("could not make the command \"%1\"").arg(fromTclObj(Tcl_NewStringObj(qualifiedName.constData(), -1))));
    }
    e->ensembleKey = e->ensemble;
    byEnsemble.insert(e->ensemble, e);
    const std::uint64_t serial = e->serial;
    // The lambda carries the serial, not the pointer: if the record has gone in the meantime,
    // objectDestroyed just finds nothing.
    e->destroyedConnection = QObject::connect(object, &QObject::destroyed, &context, [this, serial] { objectDestroyed(serial); });
    return e;
}

// Takes an exposure apart whichever side ends it: the object's destruction, a script deleting one
// of the commands, a failed create() or the bridge's destructor. Afterwards the caller must not
// use the pointer, unless it is a running objectCommand.
void ObjectBridge::remove(Exposure *exposure)
{
    if (exposure->removing) {
        return;
    }
    exposure->removing = true;
    QObject::disconnect(exposure->destroyedConnection);
    // Uses the saved key because the ensemble's own token is already null when its delete trace
    // led here.
    byEnsemble.remove(exposure->ensembleKey);
    for (std::unique_ptr<Connection> &connection : exposure->connections) {
        SignalReceiver::release(std::move(connection->receiver));
    }
    exposure->connections.clear();
    if (exposure->ensemble) {
        // The member is cleared before Tcl is called. The deletion fires ensembleDeleted, whose
        // call of remove() returns at once because removing is set.
        Tcl_DeleteCommandFromToken(interp, std::exchange(exposure->ensemble, nullptr));
    }
    if (exposure->implementation) {
        Tcl_DeleteCommandFromToken(interp, std::exchange(exposure->implementation, nullptr));
    }
    // Searched only now, after the Tcl calls, since a position found earlier might no longer be
    // right.
    const auto found = std::find_if(exposures.begin(), exposures.end(),
                                    [exposure](const std::unique_ptr<Exposure> &e) { return e.get() == exposure; });
    if (found != exposures.end()) {
        // Moved out before the erase, so the record is destroyed at the end of the block, when the
        // list is consistent again.
        std::unique_ptr<Exposure> kept = std::move(*found);
        exposures.erase(found);
        // A slot that runs keeps its record until it returns.
        if (exposure->running > 0) {
            // Gives up ownership without freeing; objectCommand deletes the record when its count
            // falls to zero.
            kept.release();
        }
    }
}

// Exposures and links share one counter, so at most one record matches. Both loops return right
// after the removal, which has invalidated their iterators.
void ObjectBridge::objectDestroyed(std::uint64_t serial)
{
    for (const std::unique_ptr<Exposure> &exposure : exposures) {
        if (exposure->serial == serial) {
            remove(exposure.get());
            return;
        }
    }
    for (const std::unique_ptr<Link> &link : links) {
        if (link->serial == serial) {
            removeLink(link.get());
            return;
        }
    }
}

// Tcl is already deleting the command, so the token is cleared before remove() could delete it
// again. The exposure may be freed when remove() returns.
void ObjectBridge::ensembleDeleted(ClientData clientData, Tcl_Interp *, const char *, const char *, int)
{
    auto *exposure = static_cast<Exposure *>(clientData);
    exposure->ensemble = nullptr;
    exposure->bridge->remove(exposure);
}

// The same for the implementation command: whichever of the two commands goes first takes the
// other with it.
void ObjectBridge::objectCommandDeleted(ClientData clientData)
{
    auto *exposure = static_cast<Exposure *>(clientData);
    exposure->implementation = nullptr;
    exposure->bridge->remove(exposure);
}

// Goes by command token, which a rename does not change, so a renamed command still leads to its
// object. A null or foreign token gives null, and so does an object that has been destroyed.
QObject *ObjectBridge::objectOf(Tcl_Command token) const
{
    const Exposure *exposure = token ? byEnsemble.value(token) : nullptr;
    return exposure ? exposure->object.data() : nullptr;
}

bool ObjectBridge::exposes(const QObject *object) const
{
    return std::any_of(exposures.begin(), exposures.end(),
                       [object](const std::unique_ptr<Exposure> &exposure) { return exposure->object == object && exposure->ensemble; });
}

Tcl_Obj *ObjectBridge::nameOf(QObject *object)
{
    if (!object) {
        return Tcl_NewObj();
    }
    Exposure *exposure = nullptr;
    for (const std::unique_ptr<Exposure> &candidate : exposures) {
        if (candidate->object == object && candidate->ensemble) {
            exposure = candidate.get();
            break;
        }
    }
    if (!exposure) {
        // create() draws this same serial next, so the number in the generated name matches that
        // of the implementation command: ::zolvan::object12 goes with ::zolvan::exposed::12.
        exposure = create(generatedPrefix + QByteArray::number(qulonglong(nextSerial)), object);
    }
    Tcl_Obj *name = Tcl_NewObj();
    // Tcl is asked for the name each time, so a command that a script has renamed is reported
    // under its present name.
    Tcl_GetCommandFullName(interp, exposure->ensemble, name);
    return name;
}

int ObjectBridge::objectCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *exposure = static_cast<Exposure *>(clientData);
    int subcommand = 0;
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], subcommands, "subcommand", 0, &subcommand) != TCL_OK) {
        return TCL_ERROR;
    }
    ObjectBridge &bridge = *exposure->bridge;
    // Answered before the check for a destroyed object, so that a script gets false here where the
    // other subcommands fail.
    if (subcommand == Exists) {
        if (objc != 2) {
            Tcl_WrongNumArgs(interp, 2, objv, nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_NewBooleanObj(!exposure->object.isNull()));
        return TCL_OK;
    }
    if (!exposure->object) {
        return fail(interp, QStringLiteral("object \"%1\" has been destroyed").arg(wordText(objv[0])),
                    errorCode({"ZOLVAN", "OBJECT", "DESTROYED"}));
    }
    // A slot may delete the object or its command. The raised count makes remove() keep the
    // record, which the code after the dispatch still reads.
    ++exposure->running;
    int code = TCL_ERROR;
    // An exception must not pass through Tcl's C frames, so it ends here as a Tcl error with the
    // code ZOLVAN CXX.
    try {
        switch (subcommand) {
        case Call:
            code = bridge.call(*exposure, objc, objv);
            break;
        case Connect:
            code = bridge.connect(*exposure, objc, objv);
            break;
        case Disconnect:
            code = bridge.disconnect(*exposure, objc, objv);
            break;
        case Get:
            code = bridge.getProperty(*exposure, objc, objv);
            break;
        // Only Set is left: Exists was answered above, and the other values have their own cases.
        default:
            code = bridge.setProperty(*exposure, objc, objv);
            break;
        }
    } catch (const std::exception &exception) {
        code = fail(interp, QString::fromUtf8(exception.what()), errorCode({"ZOLVAN", "CXX"}));
    }
    // Calls can nest when a slot runs a script that uses the same object. Only the outermost
    // return brings the count to zero, and it frees a record that remove() has let go of.
    if (--exposure->running == 0 && exposure->removing) {
        delete exposure;
    }
    return code;
}

// Selects the overload by argument count and, if several share it, by how well the words fit; then
// converts the words and invokes the method. Conversions are repeated for the chosen overload,
// this time with errors reported.
int ObjectBridge::call(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc < 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "slot ?arg ...?");
        return TCL_ERROR;
    }
    int length = 0;
    const char *slotName = Tcl_GetStringFromObj(objv[2], &length);
    // fromRawData borrows the word's bytes without copying them, which is enough for a lookup that
    // does not keep the key.
    const auto found = exposure.methods.constFind(QByteArray::fromRawData(slotName, length));
    if (found == exposure.methods.constEnd()) {
        return badName(interp, "slot", objv[2], exposure.methodNames);
    }
    const std::vector<Detail::Method> &overloads = found.value();
    // The first three words are the command, "call" and the slot.
    const std::size_t count = std::size_t(objc - 3);
    Tcl_Obj *const *words = objv + 3;
    const Detail::Method *chosen = nullptr;
    int candidates = 0;
    for (const Detail::Method &method : overloads) {
        if (method.types.size() == count) {
            // Keeps the first overload with the right count. If it is the only one, no scoring
            // takes place and a bad argument gets the exact error of its conversion.
            chosen = chosen ? chosen : &method;
            ++candidates;
        }
    }
    if (!chosen) {
        QString usages;
        for (const Detail::Method &method : overloads) {
            // Tcl words the message for each overload, and from the second on only the part from
            // the quote is added: wrong # args: should be "p move x" or "p move x y".
            Tcl_WrongNumArgs(interp, 3, objv, method.usage.isEmpty() ? nullptr : method.usage.constData());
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
        for (const Detail::Method &method : overloads) {
            if (method.types.size() != count) {
                continue;
            }
            fitting.push_back(method.meta);
            int total = 0;
            // The scores add up, and one word that does not convert rules the overload out. For
            // the words 5 and abc, (int, QString) totals 0 + 3 = 3 and (double, QString) 1 + 3 =
            // 4, so the first is chosen.
            for (std::size_t i = 0; i < count && total >= 0; ++i) {
                int unused = 0;
                const int fit = method.enums[i].isValid() ? (enumFromWord(nullptr, words[i], method.enums[i], "value", unused) ? 0 : -1)
                                                          : fitOf(interp, words[i], method.types[i]);
                total = fit < 0 ? -1 : total + fit;
            }
            if (total < 0) {
                continue;
            }
            // A better total empties the list of ties, and the overload that set it is then added
            // just below. More than one entry at the end means no clear winner: the word 5 scores
            // 0 for both int and qint64.
            if (best < 0 || total < best) {
                best = total;
                chosen = &method;
                tied.clear();
            }
            if (total == best) {
                tied.push_back(method.meta);
            }
        }
        const QString slot = wordText(objv[2]);
        if (best < 0) {
            return fail(interp, QStringLiteral("no overload of \"%1\" takes these arguments: %2").arg(slot, signaturesOf(fitting)),
                        errorCode({"ZOLVAN", "OVERLOAD", "NONE"}));
        }
        if (tied.size() > 1) {
            return fail(interp, QStringLiteral("ambiguous call of \"%1\": could be %2").arg(slot, signaturesOf(tied)),
                        errorCode({"ZOLVAN", "OVERLOAD", "AMBIGUOUS"}));
        }
    }

    const Detail::Method &method = *chosen;
    const int size = int(count);
    // values owns the converted arguments and args points into them. Both get their full size up
    // front, so no element moves after its address is taken; args[0] is the place for the result.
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
            // Names the offending parameter in the stack trace, as the conversion's message may
            // show only the value.
            Tcl_AddErrorInfo(interp, ("\n    (argument \"" + method.names[i] + "\")").constData());
            return TCL_ERROR;
        }
        if (method.enums[i].isValid()) {
            // Qt has no type id for this enumeration, so the argument travels as a plain int.
            value = QVariant(number);
        }
        // The method expects the address of its parameter's type. For a QVariant parameter that is
        // the variant itself, for others the value inside it.
        args[int(i) + 1] = type == QMetaType::QVariant ? &value : value.data();
    }
    const int resultType = method.resultType;
    QVariant result;
    args[0] = nullptr;
    if (method.resultEnum.isValid()) {
        // An int provides the room for a result whose enumeration has no type id; enumToTcl turns
        // it into the key afterwards.
        result = QVariant(0);
        args[0] = result.data();
    } else if (resultType != QMetaType::Void && resultType != QMetaType::UnknownType) {
        // Default-constructs a value of the result type for the method to assign to. The address
        // follows the same rule as for the arguments.
        result = variantOf(resultType, nullptr);
        args[0] = resultType == QMetaType::QVariant ? static_cast<void *>(&result) : result.data();
    }
    // With args[0] null the method's result is dropped, which covers void and unknown result
    // types. The call is direct, in this thread, and may end the exposure; the running count keeps
    // the record that method refers to.
    QMetaObject::metacall(exposure.object.data(), QMetaObject::InvokeMetaMethod, method.meta.methodIndex(), args.data());
    if (method.resultEnum.isValid()) {
        Tcl_SetObjResult(interp, enumToTcl(method.resultEnum, result.toInt()));
    } else if (args[0]) {
        Tcl_SetObjResult(interp, valueToTcl(*this, resultType, args[0]));
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

namespace {

Tcl_Obj *propertyToTcl(ObjectBridge &bridge, const QMetaProperty &property, const QVariant &value)
{
    if (property.isEnumType() && !property.isFlagType()) {
        // Depending on whether Qt knows the enumeration's type, a read gives a variant of that
        // type or a plain integer. The first has to be read by its width, the second converts to a
        // number.
        const bool registered = metaTypeFlags(value.userType()) & QMetaType::IsEnumeration;
        return enumToTcl(property.enumerator(), registered ? enumValue(value.userType(), value.constData()) : value.toLongLong());
    }
    return valueToTcl(bridge, value.userType(), value.constData());
}

QStringList propertyNames(const QMetaObject *metaObject)
{
    QStringList names;
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        names << QString::fromLatin1(metaObject->property(i).name());
    }
    return names;
}

// The property @p word names, or an invalid one with Tcl's error in @p interp.
QMetaProperty propertyNamed(Tcl_Interp *interp, const QObject *object, Tcl_Obj *word)
{
    const QMetaObject *metaObject = object->metaObject();
    // The name has to match in full; abbreviations are not accepted here.
    const int index = metaObject->indexOfProperty(Tcl_GetString(word));
    if (index < 0) {
        badName(interp, "property", word, propertyNames(metaObject));
        return QMetaProperty();
    }
    return metaObject->property(index);
}

// Writes @p word to @p property; false with Tcl's error in @p interp.
bool writeProperty(Tcl_Interp *interp, QObject *object, const QMetaProperty &property, Tcl_Obj *word)
{
    if (!property.isWritable()) {
        fail(interp, QStringLiteral("property \"%1\" is read-only").arg(QLatin1String(property.name())),
             errorCode({"ZOLVAN", "PROPERTY", "READONLY"}));
        return false;
    }
    QVariant value;
    // Enumerations are taken by key and written as an int, which QMetaProperty converts. Flag
    // types go through wordToVariant like other types.
    if (property.isEnumType() && !property.isFlagType()) {
        int number = 0;
        if (!enumFromWord(interp, word, property.enumerator(), property.name(), number)) {
            return false;
        }
        value = QVariant(number);
    } else if (!wordToVariant(interp, interp, word, property.userType(), property.name(), value)) {
        return false;
    }
    // Success means the value was handed to the setter, which may still store a different one,
    // such as a value held within its limits.
    if (!property.write(object, value)) {
        fail(interp, QStringLiteral("could not set property \"%1\" to \"%2\"").arg(QLatin1String(property.name()), wordText(word)),
             errorCode({"ZOLVAN", "PROPERTY", "WRITE"}));
        return false;
    }
    return true;
}

} // namespace

int ObjectBridge::getProperty(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "property");
        return TCL_ERROR;
    }
    const QMetaProperty property = propertyNamed(interp, exposure.object, objv[2]);
    if (!property.isValid()) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, propertyToTcl(*this, property, property.read(exposure.object)));
    return TCL_OK;
}

int ObjectBridge::setProperty(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 2, objv, "property value");
        return TCL_ERROR;
    }
    const QMetaProperty property = propertyNamed(interp, exposure.object, objv[2]);
    if (!property.isValid() || !writeProperty(interp, exposure.object, property, objv[3])) {
        return TCL_ERROR;
    }
    // A setter may have run Tcl code that left a result, so the result is emptied for a successful
    // set.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int ObjectBridge::connect(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 2, objv, "signal cmdPrefix");
        return TCL_ERROR;
    }
    const QMetaObject *metaObject = exposure.object->metaObject();
    const QByteArray wanted = toTclString(wordText(objv[2]));
    std::vector<QMetaMethod> matching;
    QStringList signalNames;
    // Starts at 0, unlike the loop in create(), so QObject's own signals such as destroyed can be
    // connected to.
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (method.methodType() != QMetaMethod::Signal) {
            continue;
        }
        signalNames << QString::fromLatin1(method.name());
        // The bare name is enough for a signal without overloads; the full form, such as
        // "valueChanged(int)", picks one of several.
        if (method.name() == wanted || method.methodSignature() == wanted) {
            matching.push_back(method);
        }
    }
    if (matching.empty()) {
        return badName(interp, "signal", objv[2], signalNames);
    }
    if (matching.size() > 1) {
        return fail(interp,
                    QStringLiteral("ambiguous signal \"%1\": could be %2").arg(wordText(objv[2]), signaturesOf(matching)),
                    errorCode({"ZOLVAN", "SIGNAL", "AMBIGUOUS"}));
    }
    int prefixLength = 0;
    // Checked here so that signalFired, which has no one to report to, can rely on the prefix
    // being a list. Its length decides about the empty prefix below.
    if (Tcl_ListObjLength(interp, objv[3], &prefixLength) != TCL_OK) {
        return TCL_ERROR;
    }
    if (prefixLength == 0) {
        return fail(interp, QStringLiteral("empty command prefix"), errorCode({"ZOLVAN", "VALUE", "PREFIX"}));
    }
    auto connection = std::make_unique<Connection>();
    Connection *c = connection.get();
    c->serial = nextConnection++;
    c->id = "connection" + QByteArray::number(qulonglong(c->serial));
    c->signal = matching.front();
    c->signalName = c->signal.name();
    c->prefix = Tcl_DuplicateObj(objv[3]);
    Tcl_IncrRefCount(c->prefix);
    // Capturing the raw pointer works because the connection sits behind a unique_ptr: its address
    // stays the same when the vector grows, and the receiver belongs to that connection.
    c->receiver = std::make_unique<SignalReceiver>(exposure.object.data(), c->signal, [this, c](void **args) { signalFired(*c, args); });
    exposure.connections.push_back(std::move(connection));
    // The id, "connection" and the serial, is what a script later gives to `disconnect`.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(c->id.constData(), int(c->id.size())));
    return TCL_OK;
}

int ObjectBridge::disconnect(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "id");
        return TCL_ERROR;
    }
    const char *id = Tcl_GetString(objv[2]);
    const auto found = std::find_if(exposure.connections.begin(), exposure.connections.end(),
                                    [id](const std::unique_ptr<Connection> &c) { return c->id == id; });
    if (found == exposure.connections.end()) {
        return fail(interp, QStringLiteral("connection \"%1\" doesn't exist").arg(wordText(objv[2])),
                    errorCode({"ZOLVAN", "LOOKUP", "CONNECTION", toTclString(wordText(objv[2]))}));
    }
    std::unique_ptr<Connection> connection = std::move(*found);
    // Once out of the list the connection can no longer be found by callbackEvent, so callbacks of
    // it that are still queued are dropped.
    exposure.connections.erase(found);
    SignalReceiver::release(std::move(connection->receiver));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The signal's arguments go after the prefix as words. While the
// interpreter evaluates, the callback waits for Tcl's event loop.
void ObjectBridge::signalFired(Connection &connection, void **args)
{
    int prefixLength = 0;
    Tcl_Obj **prefix = nullptr;
    Tcl_ListObjGetElements(nullptr, connection.prefix, &prefixLength, &prefix);
    // Builds a new list and leaves the stored prefix as it is for the next firing: the prefix
    // "show volume" and the argument 5 give the command "show volume 5".
    Tcl_Obj *command = Tcl_NewListObj(prefixLength, prefix);
    Tcl_IncrRefCount(command);
    for (int i = 0; i < connection.signal.parameterCount(); ++i) {
        // args[0] belongs to the return value, so parameter i is at i + 1.
        Tcl_ListObjAppendElement(nullptr, command, valueToTcl(*this, connection.signal.parameterType(i), args[i + 1]));
    }
    if (Tcl_InterpActive(interp)) {
        // The memory must come from ckalloc, because Tcl frees the event itself once it is handled
        // or deleted.
        auto *event = reinterpret_cast<CallbackEvent *>(ckalloc(sizeof(CallbackEvent)));
        event->header.proc = &ObjectBridge::callbackEvent;
        event->header.nextPtr = nullptr;
        event->bridge = this;
        event->connection = connection.serial;
        // The reference moves to the event; callbackEvent or isOwnCallbackEvent gives it up.
        event->command = command;
        Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        return;
    }
    runCallback(command, connection.signalName);
}

// Runs @p command at global level and gives up its reference; its error goes
// to bgerror. The interpreter, and this bridge with it, may go meanwhile.
void ObjectBridge::runCallback(Tcl_Obj *command, const QByteArray &signalName)
{
    // Kept in a local because the script may delete the bridge, after which no member can be read.
    Tcl_Interp *const target = interp;
    Tcl_Preserve(target);
    {
        // The inner block ends this object while the interpreter is still preserved.
        const Interpreter::StandardChannels::Evaluation channels(target);
        const int code = Tcl_EvalObjEx(target, command, TCL_EVAL_GLOBAL);
        if (code != TCL_OK) {
            Tcl_AddErrorInfo(target, ("\n    (callback of signal \"" + signalName + "\")").constData());
            Tcl_BackgroundException(target, code);
        }
        Tcl_ResetResult(target);
    }
    Tcl_DecrRefCount(command);
    Tcl_Release(target);
}

// Finds the connection by serial and runs the command. It returns 1 on both paths, which tells Tcl
// the event is done; 0 would leave it in the queue. The loops are left directly after the
// callback, as the script may have changed both lists.
int ObjectBridge::callbackEvent(Tcl_Event *event, int)
{
    auto *callback = reinterpret_cast<CallbackEvent *>(event);
    ObjectBridge &bridge = *callback->bridge;
    for (const std::unique_ptr<Exposure> &exposure : bridge.exposures) {
        for (const std::unique_ptr<Connection> &connection : exposure->connections) {
            if (connection->serial == callback->connection) {
                bridge.runCallback(callback->command, connection->signalName);
                return 1;
            }
        }
    }
    // Disconnected since.
    Tcl_DecrRefCount(callback->command);
    return 1;
}

int ObjectBridge::isOwnCallbackEvent(Tcl_Event *event, ClientData clientData)
{
    // The queue holds events of other kinds too. Only a matching handler shows that the cast below
    // is valid.
    if (event->proc != &ObjectBridge::callbackEvent) {
        return 0;
    }
    auto *callback = reinterpret_cast<CallbackEvent *>(event);
    if (callback->bridge != clientData) {
        return 0;
    }
    // Tcl frees the event on a return of 1 but knows nothing of the command, so its reference is
    // dropped here.
    Tcl_DecrRefCount(callback->command);
    return 1;
}

// Checks the arguments, throwing before anything is changed, then replaces a link to the same
// variable, follows the notify signal and the object's end, and last fills and traces the
// variable.
void ObjectBridge::link(const QString &varName, QObject *object, const QByteArray &property)
{
    if (varName.isEmpty()) {
        throw std::invalid_argument("a linked variable needs a name");
    }
    if (!object) {
        throw std::invalid_argument("link() needs an object");
    }
    const QMetaObject *metaObject = object->metaObject();
    const int index = metaObject->indexOfProperty(property.constData());
    if (index < 0) {
        throw Error(QStringLiteral("bad property \"%1\": must be %2").arg(QString::fromUtf8(property), choiceList(propertyNames(metaObject))),
                    {QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("PROPERTY"), QString::fromUtf8(property)});
    }
    const QByteArray name = toTclString(varName.startsWith(QLatin1String("::")) ? varName : QLatin1String("::") + varName);
    // One link a variable: the newer replaces the older.
    for (const std::unique_ptr<Link> &existing : links) {
        if (existing->varName == name) {
            // The removal erases the element the loop stands on, so the loop has to end here.
            removeLink(existing.get());
            break;
        }
    }
    auto link = std::make_unique<Link>();
    Link *l = link.get();
    l->serial = nextSerial++;
    l->varName = name;
    l->object = object;
    l->property = metaObject->property(index);
    links.push_back(std::move(link));
    // Without a notify signal, changes made by the host do not reach the variable by themselves;
    // writes from Tcl still reach the property.
    if (l->property.hasNotifySignal()) {
        const std::uint64_t serial = l->serial;
        l->notify = std::make_unique<SignalReceiver>(object, l->property.notifySignal(), [this, serial](void **) {
            // Searched by serial, so a notice that comes after the link has ended touches nothing.
            for (const std::unique_ptr<Link> &candidate : links) {
                if (candidate->serial == serial) {
                    updateVariable(*candidate);
                    return;
                }
            }
        });
    }
    const std::uint64_t serial = l->serial;
    l->destroyedConnection = QObject::connect(object, &QObject::destroyed, &context, [this, serial] { objectDestroyed(serial); });
    // The variable is given the property's value before the trace is set, so this first write is
    // not taken for a change made by a script.
    updateVariable(*l);
    traceLink(*l);
}

void ObjectBridge::traceLink(Link &link)
{
    // When Tcl refuses the trace, traced stays false and removeLink leaves the variable alone.
    link.traced = Tcl_TraceVar2(interp, link.varName.constData(), nullptr, linkTraceFlags, &ObjectBridge::linkTrace, &link) == TCL_OK;
}

// Cuts what can still call into the link, which is the destroyed notice, the notify signal and the
// trace, before erasing it; the erase frees the record and ends the use of the pointer.
void ObjectBridge::removeLink(Link *link)
{
    QObject::disconnect(link->destroyedConnection);
    if (link->notify) {
        SignalReceiver::release(std::move(link->notify));
    }
    if (link->traced) {
        // Tcl finds the trace by name, flags, function and client data, so all four have to equal
        // those in traceLink.
        Tcl_UntraceVar2(interp, link->varName.constData(), nullptr, linkTraceFlags, &ObjectBridge::linkTrace, link);
    }
    const auto found = std::find_if(links.begin(), links.end(), [link](const std::unique_ptr<Link> &l) { return l.get() == link; });
    if (found != links.end()) {
        links.erase(found);
    }
}

// Sets the variable to the property's value, firing the variable's traces
// (a Tk -textvariable's among them) but not the link's own.
void ObjectBridge::updateVariable(Link &link)
{
    if (!link.object) {
        return;
    }
    Tcl_Obj *word = propertyToTcl(*this, link.property, link.property.read(link.object));
    // Setting the variable runs foreign traces that may remove the link. What is needed afterwards
    // is copied first, and the link is looked up again by its serial.
    const std::uint64_t serial = link.serial;
    const QByteArray name = link.varName;
    Tcl_Interp *const target = interp;
    Tcl_Preserve(target);
    link.updating = true;
    // Holds the word through the call, so that it is also freed properly when Tcl does not store
    // it.
    Tcl_IncrRefCount(word);
    Tcl_SetVar2Ex(target, name.constData(), nullptr, word, TCL_GLOBAL_ONLY);
    Tcl_DecrRefCount(word);
    // A trace may have ended the link, or the interpreter.
    if (!Tcl_InterpDeleted(target)) {
        // Read only while the interpreter lives, because its deletion also deletes the bridge that
        // owns this list.
        for (const std::unique_ptr<Link> &candidate : links) {
            if (candidate->serial == serial) {
                candidate->updating = false;
            }
        }
    }
    Tcl_Release(target);
}

// Handles two events: an unset, after which the variable is restored, and a write, which goes on
// to the property. Returning null accepts the write; a text makes Tcl fail it with that message.
char *ObjectBridge::linkTrace(ClientData clientData, Tcl_Interp *interp, const char *name1, const char *name2, int flags)
{
    auto *link = static_cast<Link *>(clientData);
    if (flags & TCL_TRACE_UNSETS) {
        // Tcl removes the trace together with the variable, so there is nothing left to untrace.
        link->traced = false;
        // As Tcl's own linked variables do, an unset variable is made again.
        if ((flags & TCL_TRACE_DESTROYED) && !(flags & TCL_INTERP_DESTROYED)) {
            // Reached when the trace goes but the interpreter stays. The variable is written again
            // first and then traced anew, as the old trace is gone.
            ObjectBridge &bridge = ObjectBridge::of(interp);
            bridge.updateVariable(*link);
            bridge.traceLink(*link);
        }
        return nullptr;
    }
    // A write made by updateVariable already holds the property's value; passing it back would
    // call the setter for a change that came from the object.
    if (link->updating || !link->object) {
        return nullptr;
    }
    Tcl_Obj *word = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
    if (!word) {
        return nullptr;
    }
    // The setter may emit the notify signal, and updateVariable then replaces the variable's
    // value. Without this reference the word could be freed while writeProperty still uses it.
    Tcl_IncrRefCount(word);
    const bool written = writeProperty(interp, link->object, link->property, word);
    Tcl_DecrRefCount(word);
    // A setter that limits its value and notifies has already corrected the variable: 150 written
    // to a property that stops at 100 leaves 100 in both.
    if (written) {
        return nullptr;
    }
    // The variable keeps the property's value; the write fails with the reason.
    const QByteArray message = toTclString(fromTclObj(Tcl_GetObjResult(interp)));
    Tcl_ResetResult(interp);
    // Marks the restoring write as the link's own, so that it is not sent to the property.
    link->updating = true;
    Tcl_SetVar2Ex(interp, name1, name2, propertyToTcl(ObjectBridge::of(interp), link->property, link->property.read(link->object)),
                  TCL_GLOBAL_ONLY);
    link->updating = false;
    // One byte more than the text, for the closing zero that constData() provides and the copy
    // below includes: 9 characters take 10 bytes. Tcl frees the block, as linkTraceFlags
    // announces.
    char *result = static_cast<char *>(ckalloc(unsigned(message.size()) + 1));
    std::memcpy(result, message.constData(), std::size_t(message.size()) + 1);
    return result;
}

} // namespace Zolvan::Tcl::Host
