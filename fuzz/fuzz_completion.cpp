// Tab at the prompt on arbitrary lines: the completion replaces only the
// word before the cursor, leaves the rest of the line as it was, never takes
// the focus away, and leaves the interpreter's result, errorInfo and
// errorCode as they were.
//
// Input: the first byte places the cursor (0 at the start, 255 at the end),
// the rest is the line, decoded as UTF-8.

#include "fuzzconsole.h"

#include <cstdint>

namespace {

ConsoleFixture *fixture = nullptr;
Tcl_Interp *interp = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzStartApplication(argc, argv);
    fixture = new ConsoleFixture;
    interp = fuzzTclInterp(*fixture);
    // Something of every kind to complete.
    fixture->interpreter().executeCommand(QStringLiteral(
        "namespace eval ::fuzz {namespace export one two; proc one {} {}; proc two {} {}; namespace ensemble create}\n"
        "namespace eval ::fuzz::inner {variable value 1}\n"
        "array set ::fuzzArray {alpha 1 beta 2 {with space} 3}\n"
        "set ::fuzzVariable 1"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    const int cursor = int(data[0]) * int(line.size()) / 255;

    fixture->console->clearContent();
    QLineEdit *lineEdit = fixture->lineEdit();
    lineEdit->setText(line);
    lineEdit->setCursorPosition(cursor);
    Tcl_SetVar2(interp, "errorInfo", nullptr, "fuzz errorInfo", TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "errorCode", nullptr, "FUZZ", TCL_GLOBAL_ONLY);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("fuzz result", -1));

    QTest::keyClick(lineEdit, Qt::Key_Tab);

    const QString detail = QStringLiteral("line: %1\ncursor: %2\nnow: %3").arg(line).arg(cursor).arg(lineEdit->text());
    const QString after = line.mid(cursor);
    fuzzCheck(lineEdit->text().endsWith(after), "the text after the cursor changed", detail);
    fuzzCheck(lineEdit->cursorPosition() == lineEdit->text().size() - after.size(), "the cursor is not after the completed word", detail);
    fuzzCheck(QString::fromUtf8(Tcl_GetStringResult(interp)) == QLatin1String("fuzz result"), "the interpreter's result changed", detail);
    fuzzCheck(fuzzVariable(interp, "errorInfo") == "fuzz errorInfo", "errorInfo changed", detail);
    fuzzCheck(fuzzVariable(interp, "errorCode") == "FUZZ", "errorCode changed", detail);
    fuzzCheck(fixture->console->history().isEmpty(), "completion ran a command", detail);
    return 0;
}
