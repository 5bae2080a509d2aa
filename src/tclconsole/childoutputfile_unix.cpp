#include "childoutputfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

int descriptorOf(ClientData handle)
{
    return int(reinterpret_cast<intptr_t>(handle));
}

} // namespace

// Opened for appending: the programs' descriptors share the open file, so
// every write, theirs or a grandchild's, lands at the end whatever the console
// has read. Closed on exec: only the programs that Tcl redirects into it get it.
bool ChildOutputFile::createFile(ClientData *handle, QString *error)
{
    QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        // Qt names none when TMPDIR names no folder that exists; Tcl takes /tmp then.
        folder = QStringLiteral("/tmp");
    }
    QByteArray path = QFile::encodeName(folder) + "/zolvantcl-exec-XXXXXX";
    const int descriptor = mkostemp(path.data(), O_APPEND | O_CLOEXEC);
    if (descriptor < 0) {
        // In Tcl's words, as its own errors read.
        *error = QString::fromUtf8(Tcl_ErrnoMsg(errno));
        return false;
    }
    unlink(path.constData());
    *handle = reinterpret_cast<ClientData>(intptr_t(descriptor));
    return true;
}

void ChildOutputFile::closeFile(ClientData handle)
{
    close(descriptorOf(handle));
}

qint64 ChildOutputFile::fileSize(ClientData handle)
{
    struct stat status;
    return fstat(descriptorOf(handle), &status) == 0 ? qint64(status.st_size) : -1;
}

qint64 ChildOutputFile::readAt(ClientData handle, char *buffer, qint64 length, qint64 offset)
{
    ssize_t read;
    do {
        read = pread(descriptorOf(handle), buffer, size_t(length), off_t(offset));
    } while (read < 0 && errno == EINTR);
    return qint64(read);
}

void ChildOutputFile::releaseSpace(ClientData handle, qint64 from, qint64 to)
{
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
    fallocate(descriptorOf(handle), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from));
#else
    Q_UNUSED(handle);
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
