#include "childoutputfile.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Space is given back in steps this large, not after every read.
constexpr qint64 releaseStep = qint64(4) << 20;

} // namespace

std::unique_ptr<ChildOutputFile> ChildOutputFile::create(QString *error)
{
    ClientData handle = nullptr;
    return createFile(&handle, error) ? std::unique_ptr<ChildOutputFile>(new ChildOutputFile(handle)) : nullptr;
}

ChildOutputFile::ChildOutputFile(ClientData handle)
    : m_handle(handle)
{
}

ChildOutputFile::~ChildOutputFile()
{
    closeFile(m_handle);
}

ClientData ChildOutputFile::handle() const
{
    return m_handle;
}

bool ChildOutputFile::readNew(QByteArray &bytes, qint64 maximum)
{
    const qint64 size = fileSize(m_handle);
    if (size < m_readUpTo) {
        // A program cut the file short; what it writes next starts at its new end.
        m_readUpTo = size;
        m_releasedUpTo = qMin(m_releasedUpTo, size);
    }
    const qint64 wanted = qMin(size - m_readUpTo, maximum);
    if (wanted <= 0) {
        return false;
    }
    const int before = int(bytes.size());
    bytes.resize(before + int(wanted));
    qint64 got = 0;
    while (got < wanted) {
        const qint64 read = readAt(m_handle, bytes.data() + before + got, wanted - got, m_readUpTo + got);
        if (read <= 0) {
            break;
        }
        got += read;
    }
    bytes.resize(before + int(got));
    m_readUpTo += got;
    if (m_readUpTo - m_releasedUpTo >= releaseStep) {
        releaseSpace(m_handle, m_releasedUpTo, m_readUpTo);
        m_releasedUpTo = m_readUpTo;
    }
    return got > 0;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
