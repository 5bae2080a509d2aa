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
    : fileHandle(handle)
{
}

ChildOutputFile::~ChildOutputFile()
{
    closeFile(fileHandle);
}

ClientData ChildOutputFile::handle() const
{
    return fileHandle;
}

bool ChildOutputFile::readNew(QByteArray &bytes, qint64 maximum)
{
    const qint64 size = fileSize(fileHandle);
    if (size < readUpTo) {
        // A program cut the file short; what it writes next starts at its new end.
        readUpTo = size;
        releasedUpTo = qMin(releasedUpTo, size);
    }
    const qint64 wanted = qMin(size - readUpTo, maximum);
    if (wanted <= 0) {
        return false;
    }
    const int before = int(bytes.size());
    bytes.resize(before + int(wanted));
    qint64 got = 0;
    while (got < wanted) {
        const qint64 read = readAt(fileHandle, bytes.data() + before + got, wanted - got, readUpTo + got);
        if (read <= 0) {
            break;
        }
        got += read;
    }
    bytes.resize(before + int(got));
    readUpTo += got;
    if (readUpTo - releasedUpTo >= releaseStep) {
        releaseSpace(fileHandle, releasedUpTo, readUpTo);
        releasedUpTo = readUpTo;
    }
    return got > 0;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
