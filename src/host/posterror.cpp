/*
 * Carries an Error across threads: clone() and raise() copy the whole PostError, where
 * QException's own would slice it.
 */
#include "host/posterror.h"

namespace Zolvan::Tcl::Host {

PostError::PostError(const Error &error)
    : m_error(error)
{
}

const char *PostError::what() const noexcept
{
    return m_error.what();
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
