/*
 * Wraps an Error as a QException; raise() and clone() copy the full PostError, so its details
 * survive.
 */
#include "host/posterror.h"

namespace Zolvan::Tcl::Host {

PostError::PostError(const Error &error)
    : postedError(error)
{
}

const char *PostError::what() const noexcept
{
    return postedError.what();
}

void PostError::raise() const
{
    throw *this;
}

PostError *PostError::clone() const
{
    return new PostError(*this);
}

} // namespace Zolvan::Tcl::Host
