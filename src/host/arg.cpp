/*
 * Fills in a parameter's declaration through chained setters that return the same object; a
 * repeated call replaces the earlier value.
 */
#include "host/arg.h"

namespace Zolvan::Tcl::Host {

Arg::Arg(const QString &name)
    : m_name(name)
{
}

Arg::Arg(const char *name)
    : m_name(QString::fromUtf8(name))
{
}

Arg &Arg::help(const QString &text)
{
    m_help = text;
    return *this;
}

Arg &Arg::help(const char *text)
{
    return help(QString::fromUtf8(text));
}

Arg &Arg::defaultValue(const QVariant &value)
{
    m_defaultValue = value;
    // Kept apart from the value, so that even an invalid QVariant counts as a default.
    m_hasDefaultValue = true;
    return *this;
}

Arg &Arg::choices(const QStringList &words)
{
    m_choices = words;
    return *this;
}

Arg &Arg::option(const QString &name)
{
    // Stored as given: the caller includes the dash, as in `-bold`.
    m_option = name;
    return *this;
}

Arg &Arg::option(const char *name)
{
    return option(QString::fromUtf8(name));
}

} // namespace Zolvan::Tcl::Host
