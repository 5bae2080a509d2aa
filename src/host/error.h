#ifndef ZOLVAN_TCL_HOST_ERROR_H
#define ZOLVAN_TCL_HOST_ERROR_H

#include "zolvantcl/interpreter/tclexception.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Zolvan::Tcl::Host {

/**
 * A Tcl error with what Tcl knows of it: the message, `-errorcode`,
 * `-errorinfo` (the stack trace) and `-errorline`.
 *
 * eval() and call() throw it when Tcl reports an error or the result does
 * not convert; a typed command may throw it, and Tcl then sees its message,
 * its code (NONE when it has none) and, for one that came out of a nested
 * eval(), its whole trace. It is a TclException, which a handler of
 * TclException catches; what() is the message in UTF-8.
 */
class ZOLVANTCL_EXPORT Error : public Interpreter::TclException
{
public:
    /** An error with no message: what Qt's meta-type system needs to queue one in a signal. */
    Error();
    /** An error with Tcl's message, code, stack trace and line, as eval() and call() report it. */
    explicit Error(const QString &message, const QStringList &errorCode = QStringList(), const QString &errorInfo = QString(),
                   int errorLine = 0);
    /** @p message in UTF-8. */
    explicit Error(const char *message, const QStringList &errorCode = QStringList());

    /** The message in UTF-8. */
    const char *what() const noexcept override;

    /** The error code as a list of words, `{TCL VALUE INTEGER}` say; empty when the error has none. */
    QStringList errorCode() const { return errorCodeWords; }
    /** Tcl's stack trace, the message first; empty for an error made in C++. */
    QString errorInfo() const { return errorTrace; }
    /** The line of the failing command in the script, counted from 1; 0 when not known. */
    int errorLine() const { return errorLineNumber; }

private:
    QStringList errorCodeWords;
    QString errorTrace;
    int errorLineNumber;
    QByteArray utf8Message;
};

} // namespace Zolvan::Tcl::Host

Q_DECLARE_METATYPE(Zolvan::Tcl::Host::Error)

#endif
