#ifndef ZOLVAN_TCL_CONSOLE_CHILDOUTPUTFILE_H
#define ZOLVAN_TCL_CONSOLE_CHILDOUTPUTFILE_H

#include <QByteArray>
#include <QString>

#include <tcl.h>

#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * A temporary file that programs started by `exec` write into in place of a
 * console channel (`>@stdout`), and that the console reads back.
 *
 * A pipe drained by the thread that waits for the program would fill up and
 * hold both for ever; a file takes whatever the program writes without
 * blocking it. The file is in the system's temporary folder and gone from it
 * as soon as it is made (on Windows, deleted when its last handle closes), so
 * nothing is left behind. Every write goes to its end, whoever writes, and
 * the space of what was read back is given back to the file system where it
 * allows that.
 */
class ChildOutputFile
{
public:
    /** A new, empty file; null with the reason in @p error when none could be made. */
    static std::unique_ptr<ChildOutputFile> create(QString *error);
    ~ChildOutputFile();
    ChildOutputFile(const ChildOutputFile &) = delete;
    ChildOutputFile &operator=(const ChildOutputFile &) = delete;

    /** The operating-system handle that Tcl hands a program: a file descriptor, or a HANDLE on Windows. */
    ClientData handle() const;

    /** Appends to @p bytes at most @p maximum bytes written since the last read; false when none were. */
    bool readNew(QByteArray &bytes, qint64 maximum);

private:
    explicit ChildOutputFile(ClientData handle);

    // What each platform does, in childoutputfile_unix.cpp or childoutputfile_win.cpp.
    static bool createFile(ClientData *handle, QString *error);
    static void closeFile(ClientData handle);
    // -1 on failure.
    static qint64 fileSize(ClientData handle);
    // What was read at @p offset, at most @p length bytes; -1 on failure.
    static qint64 readAt(ClientData handle, char *buffer, qint64 length, qint64 offset);
    // Frees the disk space of [@p from, @p to) without moving what follows; the file system may refuse.
    static void releaseSpace(ClientData handle, qint64 from, qint64 to);

    const ClientData fileHandle;
    qint64 readUpTo = 0;
    // Where the space already given back ends.
    qint64 releasedUpTo = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
