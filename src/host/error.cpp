/*
 * Builds the exception from Tcl's error details, or from UTF-8 text alone.
 */
#include "host/error.h"

namespace Zolvan::Tcl::Host {

Error::Error(const QString &message, const QStringList &errorCode, const QString &errorInfo, int errorLine)
    : TclException(message)
    , m_errorCode(errorCode)
    , m_errorInfo(errorInfo)
    , m_errorLine(errorLine)
    , m_what(message.toUtf8())
{
}

Error::Error(const char *message, const QStringList &errorCode)
    : Error(QString::fromUtf8(message), errorCode)
{
}

const char *Error::what() const noexcept
{
    // Points into m_what, kept as a member so the text lives as long as the exception.
    return m_what.constData();
}

} // namespace Zolvan::Tcl::Host
