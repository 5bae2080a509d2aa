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

// Text as Tcl reads a string of its own: Tcl's strings are its own form of
// UTF-8 (NUL as C0 80, a byte outside a valid sequence taken for the
// Latin-1 character of that value), which Qt's UTF-8 codec reads otherwise.
// Tcl's UTF-8 encoding; each Tcl_GetEncoding takes a reference, so the
// targets take one for the whole run.
inline Tcl_Encoding utf8Encoding()
{
    static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

inline QString tclText(const QByteArray &string)
{
    Tcl_DString external;
    Tcl_UtfToExternalDString(utf8Encoding(), string.constData(), int(string.size()), &external);
    // A leading character keeps Qt 5 from taking a byte order mark for a signature.
    const QByteArray utf8 = QByteArray("x") + QByteArray(Tcl_DStringValue(&external), Tcl_DStringLength(&external));
    Tcl_DStringFree(&external);
    return QString::fromUtf8(utf8.constData(), int(utf8.size())).mid(1);
}

// @p text in Tcl's own form of UTF-8, as the console hands it to Tcl.
inline QByteArray tclString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Tcl_DString internal;
    Tcl_ExternalToUtfDString(utf8Encoding(), utf8.constData(), int(utf8.size()), &internal);
    const QByteArray string(Tcl_DStringValue(&internal), Tcl_DStringLength(&internal));
    Tcl_DStringFree(&internal);
    return string;
}

// The bytes of global variable @p name, or "<unset>".
inline QByteArray fuzzVariable(Tcl_Interp *interp, const char *name)
{
    Tcl_Obj *value = Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY);
    if (!value) {
        return QByteArray("<unset>");
    }
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(value, &length);
    return QByteArray(bytes, length);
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
