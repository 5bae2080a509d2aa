#ifndef ZOLVAN_TCL_HOST_CONVERSIONS_H
#define ZOLVAN_TCL_HOST_CONVERSIONS_H

#include "zolvantcl/host/value.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QByteArray>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <tcl.h>

#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace Zolvan::Tcl::Host {

namespace Detail {
template<typename T>
inline constexpr bool noConversion = false;
} // namespace Detail

/**
 * How a C++ type crosses into Tcl and back: the parameter and result types
 * of typed commands and the result types of eval() and call().
 *
 * fromTcl() reads @p object into @p value, or leaves Tcl's error message
 * and code in @p interp and returns false; @p name is the parameter's
 * name, for the errors that give it. toTcl() makes a new value with a
 * reference count of 0.
 *
 * The integer types (short, unsigned, qint16, quint32, ...) convert in
 * their ranges, float as double does within its own. A type without a
 * conversion fails to compile with one static_assert naming these.
 *
 * Where Tcl would wrap or cut silently, the conversion fails instead: an
 * integer beyond the C++ type's range, a character above U+00FF for a
 * QByteArray, a NaN for a double.
 */
template<typename T, typename Enable = void>
struct Conversion {
    static_assert(Detail::noConversion<T>,
                  "no Tcl conversion for this type: use bool, an arithmetic type, QString, QByteArray, QStringList, QVariantList, "
                  "QVariantMap, QVariant, Host::Value, a Q_ENUM, a QObject pointer, std::optional of one, or specialise Host::Conversion");
    /** Never called: only so that the assertion is the one error. */
    static bool fromTcl(Tcl_Interp *, Tcl_Obj *, T &, const char *) { return false; }
    /** Never called, as fromTcl(). */
    static Tcl_Obj *toTcl(const T &) { return nullptr; }
};

namespace Detail {
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, int &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, qint64 &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, double &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, float &value);
/** An integer in [@p low, @p high], with int's errors beyond it; a negative one is no unsigned integer. */
ZOLVANTCL_EXPORT bool integerFromTcl(Tcl_Interp *interp, Tcl_Obj *object, qint64 low, qint64 high, qint64 &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, bool &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QString &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QByteArray &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QStringList &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariantList &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariantMap &value);
ZOLVANTCL_EXPORT bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, QVariant &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(int value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(qint64 value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(double value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(float value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(quint64 value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(bool value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QString &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QByteArray &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QStringList &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QVariantList &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QVariantMap &value);
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const QVariant &value);
/** @p text in UTF-8. */
ZOLVANTCL_EXPORT Tcl_Obj *toTcl(const char *text);
/** The index of @p object in the null-terminated @p table, as Tcl_GetIndexFromObj finds it. */
ZOLVANTCL_EXPORT bool indexFromTcl(Tcl_Interp *interp, Tcl_Obj *object, const char *const *table, const char *name, int &index);

template<typename T>
struct PlainConversion {
    static bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, T &value, const char *) { return Detail::fromTcl(interp, object, value); }
    static Tcl_Obj *toTcl(const T &value) { return Detail::toTcl(value); }
};
// The integer types other than int and qint64, in their ranges; those that
// go beyond qint64 stop at its end.
template<typename T>
struct IntegerConversion {
    static bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, T &value, const char *)
    {
        constexpr qint64 high = std::numeric_limits<T>::max() > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
                                    ? std::numeric_limits<qint64>::max()
                                    : static_cast<qint64>(std::numeric_limits<T>::max());
        qint64 wide = 0;
        if (!integerFromTcl(interp, object, static_cast<qint64>(std::numeric_limits<T>::min()), high, wide)) {
            return false;
        }
        value = static_cast<T>(wide);
        return true;
    }
    static Tcl_Obj *toTcl(T value)
    {
        if constexpr (std::is_unsigned_v<T>) {
            return Detail::toTcl(static_cast<quint64>(value));
        } else {
            return Detail::toTcl(static_cast<qint64>(value));
        }
    }
};

template<typename T>
inline constexpr bool isOtherInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int> &&
                                       !std::is_same_v<T, qint64> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
                                       !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;
} // namespace Detail

template<> struct Conversion<int> : Detail::PlainConversion<int> {};
template<> struct Conversion<float> : Detail::PlainConversion<float> {};
template<typename T>
struct Conversion<T, std::enable_if_t<Detail::isOtherInteger<T>>> : Detail::IntegerConversion<T> {};
template<> struct Conversion<qint64> : Detail::PlainConversion<qint64> {};
template<> struct Conversion<double> : Detail::PlainConversion<double> {};
template<> struct Conversion<bool> : Detail::PlainConversion<bool> {};
template<> struct Conversion<QString> : Detail::PlainConversion<QString> {};
template<> struct Conversion<QByteArray> : Detail::PlainConversion<QByteArray> {};
template<> struct Conversion<QStringList> : Detail::PlainConversion<QStringList> {};
template<> struct Conversion<QVariantList> : Detail::PlainConversion<QVariantList> {};
template<> struct Conversion<QVariantMap> : Detail::PlainConversion<QVariantMap> {};
template<> struct Conversion<QVariant> : Detail::PlainConversion<QVariant> {};

/** A Tcl value as it stands. */
template<>
struct Conversion<Value> {
    /** Holds @p object; never fails. */
    static bool fromTcl(Tcl_Interp *, Tcl_Obj *object, Value &value, const char *)
    {
        value = Value(object);
        return true;
    }
    /** The value itself, the empty string when it holds none. */
    static Tcl_Obj *toTcl(const Value &value) { return value.isNull() ? Tcl_NewObj() : value.object(); }
};

/** Words of call(): UTF-8 text, and string literals. */
template<>
struct Conversion<const char *> {
    /** A new string value of @p value. */
    static Tcl_Obj *toTcl(const char *value) { return Detail::toTcl(value); }
};
template<>
struct Conversion<char *> : Conversion<const char *> {};

/** Left out, or its word converted; nullopt as a result is the empty string. */
template<typename T>
struct Conversion<std::optional<T>> {
    /** nullopt for a word left out (@p object null), else the word converted as a @p T. */
    static bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, std::optional<T> &value, const char *name)
    {
        if (!object) {
            value.reset();
            return true;
        }
        T converted;
        if (!Conversion<T>::fromTcl(interp, object, converted, name)) {
            return false;
        }
        value = std::move(converted);
        return true;
    }
    /** The value converted as a @p T, or the empty string. */
    static Tcl_Obj *toTcl(const std::optional<T> &value) { return value ? Conversion<T>::toTcl(*value) : Tcl_NewObj(); }
};

/** A Q_ENUM type by its key names; unique prefixes select a key. */
template<typename T>
struct Conversion<T, std::enable_if_t<std::is_enum_v<T>>> {
    /** The key @p object names, or Tcl's "bad <name>" error listing the keys. */
    static bool fromTcl(Tcl_Interp *interp, Tcl_Obj *object, T &value, const char *name)
    {
        int index = 0;
        if (!Detail::indexFromTcl(interp, object, keys().data(), name, index)) {
            return false;
        }
        value = static_cast<T>(QMetaEnum::fromType<T>().value(index));
        return true;
    }
    /** The key's name, or the number for a value without a key. */
    static Tcl_Obj *toTcl(T value)
    {
        const char *key = QMetaEnum::fromType<T>().valueToKey(static_cast<int>(value));
        return key ? Detail::toTcl(key) : Detail::toTcl(static_cast<int>(value));
    }
    /**
     * The key names, null-terminated. Tcl_GetIndexFromObj keeps a pointer to
     * the table in the values it has looked up, so the table lives as long as
     * the program.
     */
    static const std::vector<const char *> &keys()
    {
        static const std::vector<const char *> table = [] {
            const QMetaEnum metaEnum = QMetaEnum::fromType<T>();
            std::vector<const char *> keys;
            for (int i = 0; i < metaEnum.keyCount(); ++i) {
                keys.push_back(metaEnum.key(i));
            }
            keys.push_back(nullptr);
            return keys;
        }();
        return table;
    }
};

} // namespace Zolvan::Tcl::Host

#endif
