#ifndef ZOLVAN_TCL_HOST_COMMANDBODY_H
#define ZOLVAN_TCL_HOST_COMMANDBODY_H

#include "zolvantcl/host/conversions.h"
#include "zolvantcl/zolvantcl_export.h"

#include <tcl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Zolvan::Tcl::Host::Detail {

// What the parsing of a command's words needs to know of one parameter's type.
struct ParameterType {
    bool isBool;
    bool isOptional;
};

template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The parameter and result types of a callable with one non-template call
// operator, a function or a function pointer.
template<typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template<typename R, typename... A>
struct CallableTraits<R (*)(A...)> {
    using Result = R;
    using Parameters = std::tuple<std::decay_t<A>...>;
};
template<typename R, typename... A>
struct CallableTraits<R(A...)> : CallableTraits<R (*)(A...)> {};
template<typename R, typename... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (*)(A...)> {};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (*)(A...)> {};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template<typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (*)(A...)> {};

/**
 * The callable of one typed command, with its parameters' types. The
 * command's words have been sorted out before invoke(): one value for each
 * parameter, null for an std::optional left out.
 */
class ZOLVANTCL_EXPORT CommandBody
{
public:
    explicit CommandBody(std::vector<ParameterType> parameters);
    virtual ~CommandBody();
    CommandBody(const CommandBody &) = delete;
    CommandBody &operator=(const CommandBody &) = delete;

    const std::vector<ParameterType> &parameters() const { return declaredParameters; }

    // Converts @p words and calls; on a conversion error returns TCL_ERROR
    // with the parameter's index in @p failed. @p names are the parameters' names.
    virtual int invoke(Tcl_Interp *interp, Tcl_Obj *const *words, const char *const *names, std::size_t &failed) = 0;

private:
    std::vector<ParameterType> declaredParameters;
};

template<typename F>
class CallableBody final : public CommandBody
{
    using Traits = CallableTraits<F>;
    using Parameters = typename Traits::Parameters;
    using Result = typename Traits::Result;
    static constexpr std::size_t arity = std::tuple_size_v<Parameters>;

public:
    explicit CallableBody(F callable)
        : CommandBody(parameterTypes(std::make_index_sequence<arity>()))
        , callable(std::move(callable))
    {
    }

    int invoke(Tcl_Interp *interp, Tcl_Obj *const *words, const char *const *names, std::size_t &failed) override
    {
        return invokeWith(interp, words, names, failed, std::make_index_sequence<arity>());
    }

private:
    template<std::size_t... I>
    static std::vector<ParameterType> parameterTypes(std::index_sequence<I...>)
    {
        return {ParameterType{std::is_same_v<std::tuple_element_t<I, Parameters>, bool>,
                              IsOptional<std::tuple_element_t<I, Parameters>>::value}...};
    }

    template<std::size_t... I>
    int invokeWith(Tcl_Interp *interp, Tcl_Obj *const *words, const char *const *names, std::size_t &failed, std::index_sequence<I...>)
    {
        Parameters values;
        bool converted = true;
        // In order, up to the first that fails.
        static_cast<void>(((converted = converted && convert(interp, words[I], std::get<I>(values), names[I], I, failed)), ...));
        static_cast<void>(words);
        static_cast<void>(names);
        static_cast<void>(failed);
        if (!converted) {
            return TCL_ERROR;
        }
        if constexpr (std::is_void_v<Result>) {
            std::invoke(callable, std::move(std::get<I>(values))...);
            Tcl_ResetResult(interp);
        } else {
            Tcl_SetObjResult(interp, Conversion<std::decay_t<Result>>::toTcl(std::invoke(callable, std::move(std::get<I>(values))...)));
        }
        return TCL_OK;
    }

    template<typename T>
    static bool convert(Tcl_Interp *interp, Tcl_Obj *word, T &value, const char *name, std::size_t index, std::size_t &failed)
    {
        if (Conversion<T>::fromTcl(interp, word, value, name)) {
            return true;
        }
        failed = index;
        return false;
    }

    F callable;
};

} // namespace Zolvan::Tcl::Host::Detail

#endif
