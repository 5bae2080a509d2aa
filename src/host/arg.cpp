/*
 * Fills in one parameter's declaration: each setter overwrites its field and returns the same
 * object for chaining, and the const char * forms decode UTF-8 first.
 */
#include "host/arg.h"

namespace Zolvan::Tcl::Host {

Arg::Arg(const QString &name)
    : argName(name)
{
}

Arg::Arg(const char *name)
    : argName(QString::fromUtf8(name))
{
}

Arg &Arg::help(const QString &text)
{
    helpText = text;
    return *this;
}

Arg &Arg::help(const char *text)
{
    return help(QString::fromUtf8(text));
}

Arg &Arg::defaultValue(const QVariant &value)
{
    defaultVariant = value;
    // Kept apart from the value, so an invalid QVariant can be a default too.
    hasDefault = true;
    return *this;
}

Arg &Arg::choices(const QStringList &words)
{
    allowedChoices = words;
    return *this;
}

Arg &Arg::option(const QString &name)
{
    optionName = name;
    return *this;
}

Arg &Arg::option(const char *name)
{
    return option(QString::fromUtf8(name));
}

} // namespace Zolvan::Tcl::Host
