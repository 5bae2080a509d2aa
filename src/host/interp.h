#ifndef ZOLVAN_TCL_HOST_INTERP_H
#define ZOLVAN_TCL_HOST_INTERP_H

#if (defined(_MSVC_LANG) && _MSVC_LANG < 201703L) || (!defined(_MSVC_LANG) && __cplusplus < 201703L)
#error "The host/ headers of zolvanTcl need C++17"
#endif

#include "zolvantcl/host/arg.h"
#include "zolvantcl/host/command.h"
#include "zolvantcl/host/commandbody.h"
#include "zolvantcl/host/conversions.h"
#include "zolvantcl/host/error.h"
#include "zolvantcl/host/objectconversion.h"
#include "zolvantcl/host/poster.h"
#include "zolvantcl/host/value.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QObject>
#include <QString>

#include <tcl.h>

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

namespace Zolvan::Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Host {

class InterpPrivate;

namespace Detail {
// Holds Tcl_Preserve on an interpreter for its own lifetime.
class ZOLVANTCL_EXPORT PreservedInterp
{
public:
    explicit PreservedInterp(Tcl_Interp *interp);
    ~PreservedInterp();
    PreservedInterp(const PreservedInterp &) = delete;
    PreservedInterp &operator=(const PreservedInterp &) = delete;
    Tcl_Interp *get() const { return interp; }

private:
    Tcl_Interp *const interp;
};
} // namespace Detail

/**
 * Typed access to one Tcl interpreter: commands made from C++ callables,
 * with Tcl's own usage and conversion errors, and scripts evaluated into
 * C++ types.
 * @code
 * auto &tcl = Zolvan::Tcl::Host::Interp::of(console->tclInterpreter());
 * tcl.command("scale", [](double x, double factor) { return x * factor; })
 *    .args({Host::Arg("x"), Host::Arg("factor").defaultValue(2.0)});
 * int n = tcl.eval<int>("llength [info commands]");
 * @endcode
 * Parameter and result types choose the conversions (see Conversion): int,
 * qint64, double, bool, the other arithmetic types, QString, QByteArray, QStringList, QVariantList,
 * QVariantMap, QVariant, std::optional of any of them, Q_ENUM types and
 * Value. A word that does not convert fails the command with Tcl's text
 * and code, the parameter's name in its trace; a wrong word count fails
 * with `wrong # args: should be "scale x ?factor?"`.
 *
 * Whatever a callable throws becomes the command's Tcl error: a Host::Error
 * with its message, code and trace; another std::exception with its what()
 * and `-errorcode {ZOLVAN CXX <type>}` (the type demangled,
 * std::runtime_error say); anything else "unknown C++ exception" with
 * `{ZOLVAN CXX UNKNOWN}`.
 *
 * There is one Interp per Tcl interpreter: it belongs to the Tcl
 * interpreter, not to the object it was asked through, so every copy of a
 * TclInterpreter gives the same one; it goes with the Tcl interpreter, and
 * its commands with it. `help` lists its commands and exposed objects in
 * every copy. Names and texts are QString or UTF-8 `const char *`.
 *
 * Everything runs on the interpreter's thread, the one that created it:
 * called from another thread, every operation but poster(), of(), expose()
 * and link() among them, throws Error (code `{ZOLVAN THREAD}`) and touches
 * nothing of Tcl's. Other threads hand it scripts through a Poster.
 */
class ZOLVANTCL_EXPORT Interp : public QObject
{
    Q_OBJECT

public:
    /** The console channel that output() reports a write to. */
    enum class Channel { Output, Error };
    Q_ENUM(Channel)

    /**
     * The Interp of @p interpreter's Tcl interpreter, made on first use on
     * the interpreter's thread; @p interpreter need not outlive it.
     * @throws Error when @p interpreter offers no Tcl interpreter
     * (ITclInterpreter::tclInterp() is null), or from another thread.
     */
    static Interp &of(Interpreter::ITclInterpreter &interpreter);

    Interp(const Interp &) = delete;
    Interp &operator=(const Interp &) = delete;

    /** The Tcl interpreter. */
    Tcl_Interp *tclInterp() const;

    /** What other threads post scripts to this interpreter with; see Poster::post(). Callable from any thread. */
    Poster poster() const;

    /**
     * Registers @p callable as the Tcl command @p name, replacing a command
     * of that name. The callable, with what it captured, is destroyed with
     * the command; a command deleted while it runs is destroyed once it has
     * returned.
     */
    template<typename F>
    Command command(const QString &name, F &&callable)
    {
        return addCommand(name, std::make_unique<Detail::CallableBody<std::decay_t<F>>>(std::forward<F>(callable)));
    }
    /** @p name in UTF-8. */
    template<typename F>
    Command command(const char *name, F &&callable)
    {
        return command(QString::fromUtf8(name), std::forward<F>(callable));
    }
    /** A member function called on @p object. */
    template<typename Object, typename Method, typename = std::enable_if_t<std::is_member_function_pointer_v<Method>>>
    Command command(const QString &name, Object *object, Method method)
    {
        return command(name, bindMethod(object, method, static_cast<typename Detail::CallableTraits<Method>::Parameters *>(nullptr)));
    }
    /** @p name in UTF-8. */
    template<typename Object, typename Method, typename = std::enable_if_t<std::is_member_function_pointer_v<Method>>>
    Command command(const char *name, Object *object, Method method)
    {
        return command(QString::fromUtf8(name), object, method);
    }

    /**
     * Evaluates @p script at global level, as ITclInterpreter::executeCommand()
     * does, and converts its result to @p T.
     * @throws Error on a Tcl error or a result that does not convert.
     */
    template<typename T = Value>
    T eval(const QString &script)
    {
        // The script may delete the interpreter and this Interp with it.
        const Detail::PreservedInterp interp(tclInterp());
        return converted<T>(interp.get(), evaluate(interp.get(), script));
    }
    /** @p script in UTF-8. */
    template<typename T = Value>
    T eval(const char *script)
    {
        return eval<T>(QString::fromUtf8(script));
    }

    /**
     * Calls the command @p name at global level with @p arguments, each one
     * word, never evaluated, and converts its result to @p T.
     * @throws Error on a Tcl error or a result that does not convert.
     */
    template<typename T = Value, typename... A>
    T call(const QString &name, const A &...arguments)
    {
        const Detail::PreservedInterp interp(tclInterp());
        std::array<Tcl_Obj *, sizeof...(A) + 1> words{{Detail::toTcl(name), word(arguments)...}};
        return converted<T>(interp.get(), evaluateWords(interp.get(), words.data(), int(words.size())));
    }
    /** @p name in UTF-8. */
    template<typename T = Value, typename... A>
    T call(const char *name, const A &...arguments)
    {
        return call<T>(QString::fromUtf8(name), arguments...);
    }

    /**
     * Makes @p object the Tcl command @p name (at global level unless
     * qualified), replacing a command of that name:
     * The command takes its subcommands and slots as Tcl's ensembles do,
     * unique prefixes too, and `help` lists it with its class.
     * - `name slot ?arg ...?` calls a public slot or Q_INVOKABLE method with
     *   the conversions of typed commands; among overloads, those that take
     *   as many words, then the one the words fit best (an integer word
     *   fits an int better than a double, a double better than a QString).
     *   Overloads that fit alike fail the call, listed.
     * - `name get property` and `name set property value`.
     * - `name connect signal cmdPrefix` returns an id; when the signal is
     *   emitted, its arguments are appended to the prefix as words and the
     *   command runs at global level: at once, nested in a running script,
     *   for a signal of the interpreter's thread; from Tcl's event loop for
     *   one queued from another thread. Its errors go to `bgerror`. A
     *   signal with default arguments connects by name to its full
     *   signature; true overloads by signature (`{valueChanged(int)}`).
     *   `destroyed` is refused. A value without a Tcl form fails naming its
     *   type.
     * - `name disconnect id`; `name exists` is 1 while the object lives.
     * - `name call slot ?arg ...?` reaches a slot named as one of these.
     *
     * A QObject pointer as a parameter or result, here and in typed
     * commands, is an exposed name; an object not exposed yet is exposed
     * under a name of its own (\c \::zolvan\::object1, say). The host keeps
     * owning @p object: when it is destroyed its command goes, and its
     * connections with it; QObject's own slots (deleteLater) are not offered.
     * Tab at the console's prompt completes the subcommands, and after them
     * the property, signal and slot names.
     */
    void expose(const QString &name, QObject *object);
    /** @p name in UTF-8. */
    void expose(const char *name, QObject *object);

    /**
     * Ties the global variable @p varName to @p object's @p property both
     * ways, as a Tk widget's variable: it is set to the property's value
     * now and on each NOTIFY signal (its traces fire, so a Tk
     * `-textvariable` follows). A write keeps its text as written; text
     * that converts sets the property, text that does not leaves it as it
     * is, without an error. When the setter refuses or changes the value,
     * the variable shows the property's value. The strict path for scripts
     * is `obj set property value`. An unset variable is made again, as
     * Tcl_LinkVar does. The link goes with the object, or when @p varName is
     * linked anew.
     * @throws Error when @p object has no such property, or when Tcl cannot
     * make the variable (`can't set "::nosuchns::v": parent namespace
     * doesn't exist`).
     */
    void link(const QString &varName, QObject *object, const char *property);
    /** @p varName in UTF-8. */
    void link(const char *varName, QObject *object, const char *property);

    /**
     * Inside a long typed command: lets the host run (paint, take a click on
     * Stop) at the same safe point that scripts have, when it is due; does
     * nothing outside a typed command.
     * @throws Error once the command is to stop ("eval unwound" after the
     * user pressed Stop), or on a limit of the interpreter's that was reached.
     */
    static void checkpoint();

Q_SIGNALS:
    /**
     * @p text was written to the `stdout` or `stderr` of the interpreter's
     * console, by a script or a program redirected there: every write as it
     * came, decoded with the channel's encoding, carriage returns and all,
     * whether the console is shown or not. Emitted once the pane has it,
     * from inside Tcl's write: a receiver may delete the console but must
     * not write to its channels itself.
     */
    void output(Zolvan::Tcl::Host::Interp::Channel channel, const QString &text);
    /**
     * A script that no command waited for failed: an `after` script, a Tk
     * binding, a file event or a signal's callback. Emitted before the
     * interpreter's own handling shows it (the console's pane, `bgerror`),
     * unless a script has put a handler of its own in place with `interp
     * bgerror`. A receiver may delete the console.
     */
    void backgroundError(const Zolvan::Tcl::Host::Error &error);

private:
    friend class InterpPrivate;
    Interp(Tcl_Interp *interp, Tcl_ThreadId thread);
    ~Interp() override;
    // Throws Error on a thread other than the interpreter's.
    void checkThread() const;

    Command addCommand(const QString &name, std::unique_ptr<Detail::CommandBody> body);
    static Value evaluate(Tcl_Interp *interp, const QString &script);
    // Takes the words' references: each may have a count of 0.
    static Value evaluateWords(Tcl_Interp *interp, Tcl_Obj *const *words, int count);
    [[noreturn]] static void throwConversionError(Tcl_Interp *interp);

    template<typename T>
    static T converted(Tcl_Interp *interp, const Value &result)
    {
        if constexpr (std::is_same_v<T, Value>) {
            static_cast<void>(interp);
            return result;
        } else if constexpr (std::is_void_v<T>) {
            static_cast<void>(interp);
            static_cast<void>(result);
        } else {
            T value{};
            // Tried quietly first: only a failure touches the interpreter's result.
            if (!Conversion<T>::fromTcl(nullptr, result.object(), value, "value")) {
                Tcl_ResetResult(interp);
                Conversion<T>::fromTcl(interp, result.object(), value, "value");
                throwConversionError(interp);
            }
            return value;
        }
    }

    template<typename A>
    static Tcl_Obj *word(const A &argument)
    {
        return Conversion<std::decay_t<A>>::toTcl(argument);
    }

    template<typename Object, typename Method, typename... A>
    static auto bindMethod(Object *object, Method method, std::tuple<A...> *)
    {
        return [object, method](A... arguments) { return (object->*method)(std::move(arguments)...); };
    }

    std::unique_ptr<InterpPrivate> d;
};

} // namespace Host
} // namespace Zolvan::Tcl

#endif
