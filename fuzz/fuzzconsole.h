#ifndef ZOLVAN_FUZZ_FUZZCONSOLE_H
#define ZOLVAN_FUZZ_FUZZCONSOLE_H

#include "consolefixture.h"

#include <QApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

// What every target needs: a QApplication (offscreen unless the caller chose
// a platform), a real TclConsole, and the Tcl interpreter behind it.

inline void fuzzStartApplication(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int applicationArgc = 1;
    static char *applicationArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QApplication(applicationArgc, applicationArgv);
}

[[noreturn]] inline void fuzzFail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void fuzzCheck(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        fuzzFail(what, detail);
    }
}

namespace FuzzConsole {

inline int captureInterp(ClientData clientData, Tcl_Interp *interp, int, Tcl_Obj *const *)
{
    *static_cast<Tcl_Interp **>(clientData) = interp;
    return TCL_OK;
}

} // namespace FuzzConsole

// The Tcl interpreter of @p fixture, reached through a host command.
inline Tcl_Interp *fuzzTclInterp(ConsoleFixture &fixture)
{
    Tcl_Interp *interp = nullptr;
    fixture.interpreter().addCommand(QStringLiteral("fuzz_capture_interp"), &FuzzConsole::captureInterp, &interp, QStringLiteral("fuzzing"));
    fixture.interpreter().executeCommand(QStringLiteral("fuzz_capture_interp"));
    fixture.interpreter().removeCommand(QStringLiteral("fuzz_capture_interp"));
    fuzzCheck(interp, "no Tcl interpreter behind the console");
    return interp;
}

// The console's history, which only a subclass may read and clear.
struct FuzzHistory : Zolvan::Tcl::Console::Console {
    static QStringList of(const Zolvan::Tcl::Console::Console &console) { return (console.*(&FuzzHistory::getHistory))(); }
    static void clear(Zolvan::Tcl::Console::Console &console) { (console.*(&FuzzHistory::clearHistory))(); }
};

#endif
