/*
 * Constructors delegate to the one that fills the fields; it encodes the message to UTF-8 once, so
 * what() can return a pointer into the object's own bytes.
 */
#include "host/error.h"

namespace Zolvan::Tcl::Host {

Error::Error()
    : Error(QString())
{
}

Error::Error(const QString &message, const QStringList &errorCode, const QString &errorInfo, int errorLine)
    : TclException(message)
    , errorCodeWords(errorCode)
    , errorTrace(errorInfo)
    , errorLineNumber(errorLine)
    , utf8Message(message.toUtf8())
{
}

Error::Error(const char *message, const QStringList &errorCode)
    : Error(QString::fromUtf8(message), errorCode)
{
}

const char *Error::what() const noexcept
{
    return utf8Message.constData();
}

} // namespace Zolvan::Tcl::Host
