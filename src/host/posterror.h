#ifndef ZOLVAN_TCL_HOST_POSTERROR_H
#define ZOLVAN_TCL_HOST_POSTERROR_H

#include "zolvantcl/host/error.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QByteArray>
#include <QException>
#include <QString>
#include <QStringList>

namespace Zolvan::Tcl::Host {

/**
 * The failure of a script posted with Poster::post(), as QFuture::result()
 * throws it in the thread that waits: Tcl's message, `-errorcode`,
 * `-errorinfo` and `-errorline`, as Error has them.
 *
 * A script that could not run, because its interpreter has gone or the
 * Poster refers to none, fails with "attempt to call eval in deleted
 * interpreter" and the code `{TCL IDELETE}`.
 */
class ZOLVANTCL_EXPORT PostError : public QException
{
public:
    /** The failure @p error, carried to the thread that waits for the script. */
    explicit PostError(const Error &error);

    /** The message in UTF-8. */
    const char *what() const noexcept override;
    /** Throws a copy, as QFuture does across threads. */
    void raise() const override;
    /** A copy, as QFuture keeps one. */
    PostError *clone() const override;

    /** Tcl's message. */
    QString message() const { return postedError.getMessage(); }
    /** The error code as a list of words, `{TCL LOOKUP COMMAND nosuch}` say. */
    QStringList errorCode() const { return postedError.errorCode(); }
    /** Tcl's stack trace, the message first. */
    QString errorInfo() const { return postedError.errorInfo(); }
    /** The line of the failing command in the posted script, counted from 1; 0 when not known. */
    int errorLine() const { return postedError.errorLine(); }
    /** The same error, to throw on as a Tcl error of the receiving side's own. */
    Error error() const { return postedError; }

private:
    Error postedError;
};

} // namespace Zolvan::Tcl::Host

#endif
