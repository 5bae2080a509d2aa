#ifndef ZOLVAN_TCL_HOST_ARG_H
#define ZOLVAN_TCL_HOST_ARG_H

#include "zolvantcl/zolvantcl_export.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Zolvan::Tcl::Host {

/**
 * The declaration of one parameter of a typed command, given to
 * Command::args() in the order of the callable's parameters.
 *
 * A parameter is a positional word unless option() makes it a `-name value`
 * pair, or for a `bool` parameter a switch (`-bold` alone). Options come
 * before the positional words, as with Tcl's own commands; `--` ends them.
 * A positional parameter with a defaultValue(), or of type std::optional,
 * may be left out (`?name?` in the usage).
 */
class ZOLVANTCL_EXPORT Arg
{
public:
    /** A positional parameter called @p name, as usage texts and errors show it. */
    explicit Arg(const QString &name);
    /** @p name in UTF-8. */
    explicit Arg(const char *name);

    /** One line on the parameter, shown under a usage error's trace. */
    Arg &help(const QString &text);
    /** @p text in UTF-8. */
    Arg &help(const char *text);
    /** The value taken when the word is left out, converted as a word would be. */
    Arg &defaultValue(const QVariant &value);
    /** The words the parameter takes; unique prefixes select one, as in Tcl_GetIndexFromObj. */
    Arg &choices(const QStringList &words);
    /** Makes the parameter the option @p name (`-bold`), a switch for a `bool` parameter. */
    Arg &option(const QString &name);
    /** @p name in UTF-8. */
    Arg &option(const char *name);

    /** The parameter's name. */
    QString name() const { return argName; }
    /** The line set with help(), or empty. */
    QString help() const { return helpText; }
    /** The value set with defaultValue(), or an invalid QVariant. */
    QVariant defaultValue() const { return defaultVariant; }
    /** Whether defaultValue() was set. */
    bool hasDefaultValue() const { return hasDefault; }
    /** The words set with choices(), or none: any word. */
    QStringList choices() const { return allowedChoices; }
    /** The option's name with its dash, or empty for a positional parameter. */
    QString option() const { return optionName; }

private:
    QString argName;
    QString helpText;
    QVariant defaultVariant;
    QStringList allowedChoices;
    QString optionName;
    bool hasDefault = false;
};

} // namespace Zolvan::Tcl::Host

#endif
