/*
 * Routes Tcl_Exit through a procedure that picks, by the calling thread, between Tcl's normal exit
 * and an immediate end of the process.
 */
#include "evaluation/workerexit.h"

#include <QCoreApplication>
#include <QThread>

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

namespace {

bool isApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, any thread counts as the application's.
    return !app || app->thread() == QThread::currentThread();
}

void exitProcess(ClientData clientData)
{
    const int status = int(reinterpret_cast<std::intptr_t>(clientData));
    if (isApplicationThread()) {
        // With this procedure still set, Tcl_Exit would call it again instead of exiting.
        Tcl_SetExitProc(nullptr);
        Tcl_Exit(status);
    }
    // What a worker wrote through C's streams still reaches its files.
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

void WorkerExit::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Tcl_SetExitProc returns the procedure it replaced; a non-null one is put back.
        if (Tcl_ExitProc *hostsOwn = Tcl_SetExitProc(&exitProcess)) {
            Tcl_SetExitProc(hostsOwn);
        }
    });
}

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan
