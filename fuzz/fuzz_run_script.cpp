// Run Script with arbitrary file names: the command the console runs must
// be, to Tcl, exactly two words, `source` and the chosen path, with nothing
// substituted.
//
// Input: the path's bytes (a NUL, which no file name holds, ends it). The
// console gets the path as a file dialog would give it, decoded as UTF-8.

#include "fuzzconsole.h"

#include <QAction>

#include <cstdint>

namespace {

ConsoleFixture *fixture = nullptr;
Tcl_Interp *interp = nullptr;
QAction *runScript = nullptr;

// Tcl's own parser on the command: one command of two words, both plain
// text (backslash escapes allowed), and nothing after it.
void checkParsedCommand(const QByteArray &command, const QString &detail)
{
    Tcl_Parse parse;
    const int code = Tcl_ParseCommand(interp, command.constData(), command.size(), 0, &parse);
    Tcl_ResetResult(interp);
    fuzzCheck(code == TCL_OK, "Tcl cannot parse the command", detail);
    const QByteArray rest = QByteArray(parse.commandStart + parse.commandSize, command.constData() + command.size() - (parse.commandStart + parse.commandSize));
    const int words = parse.numWords;
    bool substitutes = false;
    for (int i = 0; i < parse.numTokens; ++i) {
        const int type = parse.tokenPtr[i].type;
        if (type == TCL_TOKEN_COMMAND || type == TCL_TOKEN_VARIABLE) {
            substitutes = true;
        }
    }
    Tcl_FreeParse(&parse);
    fuzzCheck(words == 2, "the command is not two words", detail);
    fuzzCheck(!substitutes, "the command substitutes a command or a variable", detail);
    fuzzCheck(rest.trimmed().isEmpty(), "the command is followed by more", detail);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzStartApplication(argc, argv);
    fixture = new ConsoleFixture;
    interp = fuzzTclInterp(*fixture);
    runScript = fixture->toolbarAction(QStringLiteral("Run Script"));
    fuzzCheck(runScript, "no Run Script action");
    // `source` records what it was given instead of reading a file.
    fixture->interpreter().executeCommand(QStringLiteral("proc source args {set ::sourced $args; return}"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    const QString path = QString::fromUtf8(bytes);

    FuzzHistory::clear(*fixture->console);
    fixture->console->clearContent();
    Tcl_UnsetVar(interp, "sourced", TCL_GLOBAL_ONLY);
    fixture->fileDialog.answer = path;
    runScript->trigger();

    const QStringList history = FuzzHistory::of(*fixture->console);
    const QString detail = QStringLiteral("path: %1\nhistory: %2").arg(QString::fromLatin1(path.toUtf8().toHex(' ')), history.join(QLatin1Char('\n')));
    if (path.isEmpty()) {
        fuzzCheck(history.isEmpty(), "an empty path ran a command", detail);
        return 0;
    }
    fuzzCheck(history.size() == 1, "Run Script did not record one command", detail);
    checkParsedCommand(history.at(0).toUtf8(), detail);

    // The recording `source` got exactly one argument, the path.
    Tcl_Obj *sourced = Tcl_GetVar2Ex(interp, "sourced", nullptr, TCL_GLOBAL_ONLY);
    fuzzCheck(sourced, "source did not run", detail);
    int count = 0;
    Tcl_Obj **arguments = nullptr;
    fuzzCheck(Tcl_ListObjGetElements(interp, sourced, &count, &arguments) == TCL_OK && count == 1, "source got other than one argument",
              detail + QStringLiteral("\nsourced: ") + QString::fromUtf8(fuzzVariable(interp, "sourced")));
    int length = 0;
    const char *argument = Tcl_GetStringFromObj(arguments[0], &length);
    fuzzCheck(tclText(QByteArray(argument, length)) == path, "source got another path",
              detail + QStringLiteral("\ngot: ") + QString::fromLatin1(QByteArray(argument, length).toHex(' ')));
    return 0;
}
