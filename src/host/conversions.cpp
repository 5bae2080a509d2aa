/*
 * Converts between Tcl objects and C++ or Qt values. The fromTcl overloads return false on a value
 * that does not fit and report why through the interpreter; the toTcl overloads build the object
 * for a result. Integers are all read by wideFromTcl, and narrower types add their own range
 * check. Lists and dicts convert their elements through the QVariant overloads, which call back
 * into the container ones, so nested values recurse.
 */
#include "host/conversions.h"

#include "host/tclerror.h"
#include "interpreter/tclstring.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Zolvan::Tcl::Host::Detail {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;

namespace {

// Whether @p object holds a value of Tcl's type @p name; not every type is
// registered, so types are told by name.
bool hasType(Tcl_Obj *object, const char *name)
{
    // A plain string has no type at all, hence the null test.
    return object->typePtr && std::strcmp(object->typePtr->name, name) == 0;
}

// Only a value that has no string form yet is nothing but its type.
bool isPure(Tcl_Obj *object, const char *name)
{
    // A literal 12 in a script has its text, and stays a string here even after arithmetic has
    // cached a number in it; a newly computed sum has none.
    return !object->bytes && hasType(object, name);
}

// Returns false so that a failing conversion can return the call itself.
bool tooLarge(Tcl_Interp *interp)
{
    setTclError(interp, QStringLiteral("integer value too large to represent"),
                errorCodeOf({"ARITH", "IOVERFLOW", "integer value too large to represent"}));
    return false;
}

// Tcl's own message, with the code that names what was expected.
bool replaceErrorCode(Tcl_Interp *interp, const char *expected)
{
    // The code object is built only when there is an interpreter to take it.
    if (interp) {
        Tcl_SetObjErrorCode(interp, errorCodeOf({"TCL", "VALUE", expected}));
    }
    return false;
}

// Tcl takes any integer that fits in 64 bits unsigned, and wraps it; a
// value that was read as a bignum did not fit.
bool wideFromTcl(Tcl_Interp *interp, Tcl_Obj *object, Tcl_WideInt &value)
{
    // The first try passes no interpreter, so it leaves no message. The type is tested after the
    // call because the call is what parses a string: 18446744073709551615 comes back as -1 with
    // TCL_OK, and only its bignum type shows that it must be refused.
    if (Tcl_GetWideIntFromObj(nullptr, object, &value) == TCL_OK) {
        return !hasType(object, "bignum") || tooLarge(interp);
    }
    // An integer beyond 64 bits, such as 2 to the power of 70, fails above but is still an
    // integer, so it is reported as too large and not as a malformed number.
    if (hasType(object, "bignum")) {
        return tooLarge(interp);
    }
    if (interp) {
        // Repeated only to have Tcl write its message, for a word like abc.
        Tcl_GetWideIntFromObj(interp, object, &value);
    }
    return replaceErrorCode(interp, "INTEGER");
}

// A character as U+ and its code point; a surrogate pair counts as one.
QString codePointAt(const Tcl_UniChar *characters, int length, int index)
{
    char32_t codePoint = characters[index];
    // Tcl_UniChar has 16 or 32 bits depending on how Tcl was built; only the narrow form splits a
    // character in two. A lone surrogate is shown as it is.
    if (sizeof(Tcl_UniChar) == 2 && QChar::isHighSurrogate(codePoint) && index + 1 < length &&
        QChar::isLowSurrogate(characters[index + 1])) {
        codePoint = QChar::surrogateToUcs4(char16_t(characters[index]), char16_t(characters[index + 1]));
    }
    // At least four digits: 0x3a9 gives U+03A9, while 0x1f600 keeps its five.
    return QStringLiteral("U+") + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The converter has no way to report failure, so it must be one that accepts any element. When the
// object is no list, the value is left as it was.
template<typename List, typename Convert>
bool listFromTcl(Tcl_Interp *interp, Tcl_Obj *object, List &value, Convert convert)
{
    int count = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, object, &count, &elements) != TCL_OK) {
        return false;
    }
    value.clear();
    value.reserve(count);
    for (int i = 0; i < count; ++i) {
        value.append(convert(elements[i]));
    }
    return true;
}

} // namespace

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, int &value)
{
    Tcl_WideInt wide = 0;
    if (!wideFromTcl(interp, object, wide)) {
        return false;
    }
    // 2147483648 fits in 64 bits but not here; the caller's value is written only after this
    // check.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return tooLarge(interp);
    }
    value = int(wide);
    return true;
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, qint64 &value)
{
    // Tcl_WideInt and qint64 can be distinct types of the same width, so the caller's variable
    // cannot be passed on directly.
    Tcl_WideInt wide = 0;
    if (!wideFromTcl(interp, object, wide)) {
        return false;
    }
    value = qint64(wide);
    return true;
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, double &value)
{
    return Tcl_GetDoubleFromObj(interp, object, &value) == TCL_OK;
}

bool integerFromTcl(Tcl_Interp *interp, Tcl_Obj *object, qint64 low, qint64 high, qint64 &value)
{
    if (!fromTcl(interp, object, value)) {
        return false;
    }
    // A lower bound of 0 marks an unsigned target. With 0 to 255, -1 is told it must be unsigned
    // and 300 is too large; with -128 to 127, -200 is too large as well.
    if (value < 0 && low == 0) {
        setTclError(interp, QStringLiteral("expected unsigned integer but got \"%1\"").arg(fromTclObj(object)),
                    errorCodeOf({"TCL", "VALUE", "INTEGER"}));
        return false;
    }
    return (value >= low && value <= high) || tooLarge(interp);
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, float &value)
{
    double wide = 0;
    if (!fromTcl(interp, object, wide)) {
        return false;
    }
    // An infinity passes and stays one; a finite 1e39 is refused, being beyond float's largest
    // value of about 3.4e38.
    if (std::isfinite(wide) && std::abs(wide) > double(std::numeric_limits<float>::max())) {
        setTclError(interp, QStringLiteral("floating-point value too large to represent"),
                    errorCodeOf({"ARITH", "OVERFLOW", "floating-point value too large to represent"}));
        return false;
    }
    value = float(wide);
    return true;
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, bool &value)
{
    int truth = 0;
    if (Tcl_GetBooleanFromObj(interp, object, &truth) != TCL_OK) {
        return replaceErrorCode(interp, "BOOLEAN");
    }
    value = truth != 0;
    return true;
}

bool fromTcl(Tcl_Interp *, Tcl_Obj *object, QString &value)
{
    value = fromTclObj(object);
    return true;
}

// Tcl_GetByteArrayFromObj keeps the low byte of every character; here a
// character that is no byte fails.
bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QByteArray &value)
{
    int length = 0;
    // A byte array made from a string (by `binary scan`, say) dropped the
    // high bits of its characters; only its string tells them.
    if (isPure(object, "bytearray")) {
        // The bytes are copied straight out, without making Tcl build a string for them.
        const unsigned char *bytes = Tcl_GetByteArrayFromObj(object, &length);
        value = QByteArray(reinterpret_cast<const char *>(bytes), length);
        return true;
    }
    const Tcl_UniChar *characters = Tcl_GetUnicodeFromObj(object, &length);
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        // The two characters a and U+03A9 fail at index 1. The bytes gathered so far are local, so
        // the caller's value stays unchanged.
        if (characters[i] > 0xff) {
            setTclError(interp,
                        QStringLiteral("expected byte string but got character %1 at index %2")
                            .arg(codePointAt(characters, length, i))
                            .arg(i),
                        errorCodeOf({"ZOLVAN", "VALUE", "BYTES"}));
            return false;
        }
        bytes[i] = char(characters[i]);
    }
    value = bytes;
    return true;
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QStringList &value)
{
    return listFromTcl(interp, object, value, [](Tcl_Obj *element) { return fromTclObj(element); });
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariantList &value)
{
    return listFromTcl(interp, object, value, [interp](Tcl_Obj *element) {
        QVariant converted;
        // The result can be ignored: the QVariant overload returns true for any object.
        fromTcl(interp, element, converted);
        return converted;
    });
}

bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariantMap &value)
{
    Tcl_DictSearch search;
    Tcl_Obj *key = nullptr;
    Tcl_Obj *element = nullptr;
    int done = 0;
    if (Tcl_DictObjFirst(interp, object, &search, &key, &element, &done) != TCL_OK) {
        return false;
    }
    value.clear();
    // An empty dict sets done at once, so the body never runs. QVariantMap sorts by key, so the
    // dict's own order is lost.
    for (; !done; Tcl_DictObjNext(&search, &key, &element, &done)) {
        QVariant converted;
        fromTcl(interp, element, converted);
        value.insert(fromTclObj(key), converted);
    }
    Tcl_DictObjDone(&search);
    return true;
}

// Every Tcl value is a string; only a value that is nothing but a number,
// a byte array, a list or a dict (it has no string form yet) is taken as one.
bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariant &value)
{
    // The type is known in each branch, so these reads need no interpreter for errors. A pure
    // bignum matches none of them and keeps all its digits as text in the last one.
    if (isPure(object, "int") || isPure(object, "wideInt")) {
        Tcl_WideInt wide = 0;
        Tcl_GetWideIntFromObj(nullptr, object, &wide);
        value = QVariant(qint64(wide));
    } else if (isPure(object, "double")) {
        double number = 0;
        Tcl_GetDoubleFromObj(nullptr, object, &number);
        value = QVariant(number);
    } else if (isPure(object, "bytearray")) {
        QByteArray bytes;
        fromTcl(interp, object, bytes);
        value = QVariant(bytes);
    } else if (isPure(object, "list")) {
        QVariantList list;
        // A list can be pure while its elements have text; each element is judged on its own.
        fromTcl(interp, object, list);
        value = QVariant(list);
    } else if (isPure(object, "dict")) {
        QVariantMap map;
        fromTcl(interp, object, map);
        value = QVariant(map);
    } else {
        value = QVariant(fromTclObj(object));
    }
    return true;
}

Tcl_Obj *toTcl(int value)
{
    return Tcl_NewIntObj(value);
}

// The shortest decimal that reads back as @p value, so that 0.1f is 0.1.
Tcl_Obj *toTcl(float value)
{
    char text[32];
    // Trace for 0.1f, which is 0.10000000149011612 as a double: one digit gives 0.1, which reads
    // back as the same float, so the loop stops there. Nine digits are enough for any finite
    // float. NaN equals nothing, so it runs through all the rounds.
    for (int digits = 1; digits <= std::numeric_limits<float>::max_digits10; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return Tcl_NewDoubleObj(std::strtod(text, nullptr));
}

// A plain cast to Tcl_WideInt would make 9223372036854775808 negative.
Tcl_Obj *toTcl(quint64 value)
{
    // Beyond qint64 it stays exact as text.
    return value > quint64(std::numeric_limits<qint64>::max()) ? Tcl_NewStringObj(QByteArray::number(value).constData(), -1)
                                                               : Tcl_NewWideIntObj(Tcl_WideInt(value));
}

Tcl_Obj *toTcl(qint64 value)
{
    return Tcl_NewWideIntObj(Tcl_WideInt(value));
}

Tcl_Obj *toTcl(double value)
{
    return Tcl_NewDoubleObj(value);
}

Tcl_Obj *toTcl(bool value)
{
    return Tcl_NewBooleanObj(value ? 1 : 0);
}

Tcl_Obj *toTcl(const QString &value)
{
    return newTclObj(value);
}

Tcl_Obj *toTcl(const QByteArray &value)
{
    // The length is passed along, so zero bytes inside the data survive.
    return Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()));
}

Tcl_Obj *toTcl(const QStringList &value)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const QString &element : value) {
        // The list holds a reference to each new element and releases it when it is freed itself.
        Tcl_ListObjAppendElement(nullptr, list, newTclObj(element));
    }
    return list;
}

Tcl_Obj *toTcl(const QVariantList &value)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const QVariant &element : value) {
        // An invalid QVariant becomes an empty element, so the later ones keep their positions.
        Tcl_ListObjAppendElement(nullptr, list, toTcl(element));
    }
    return list;
}

Tcl_Obj *toTcl(const QVariantMap &value)
{
    Tcl_Obj *dict = Tcl_NewDictObj();
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        Tcl_DictObjPut(nullptr, dict, newTclObj(it.key()), toTcl(it.value()));
    }
    return dict;
}

Tcl_Obj *toTcl(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return Tcl_NewObj();
    case QMetaType::Bool:
        return toTcl(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return toTcl(qint64(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Beyond qint64 it stays exact as text.
        return toTcl(value.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        return toTcl(value.toDouble());
    case QMetaType::QByteArray:
        return toTcl(value.toByteArray());
    case QMetaType::QStringList:
        return toTcl(value.toStringList());
    case QMetaType::QVariantList:
        return toTcl(value.toList());
    case QMetaType::QVariantMap:
        return toTcl(value.toMap());
    default:
        // Types without a case go by their string form, which is empty when QVariant has no
        // conversion for them.
        return toTcl(value.toString());
    }
}

// Without this overload a string literal would pick toTcl(bool), since a pointer converts to bool
// ahead of any class type.
Tcl_Obj *toTcl(const char *text)
{
    return newTclObj(QString::fromUtf8(text));
}

bool indexFromTcl(Tcl_Interp *interp, Tcl_Obj *object, const char *const *table, const char *name, int &index)
{
    // The table must end in a null pointer and outlive the object's use, because Tcl caches its
    // address in the object. Flags of 0 let unique prefixes match.
    return Tcl_GetIndexFromObj(interp, object, table, name, 0, &index) == TCL_OK;
}

} // namespace Zolvan::Tcl::Host::Detail
