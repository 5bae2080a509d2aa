// The prompt's colours on arbitrary commands, in the line edit and in the
// multi-line editor: the scan never runs past the text, the formats stay
// inside it, in order and apart, and colouring never changes the text or
// leaves an edit to undo.
//
// Input: the first byte places the cursor (0 at the start, 255 at the end),
// the rest is the command, decoded as UTF-8.

#include "fuzzconsole.h"

#include <cstdint>

namespace {

ConsoleFixture *fixture = nullptr;

QString checkFormats(const QString &text)
{
    int end = 0;
    for (const QTextLayout::FormatRange &range : promptFormats(*fixture->console)) {
        if (range.start < end || range.length <= 0 || range.start + range.length > text.size()) {
            return QStringLiteral("format at %1, %2 long, after %3").arg(range.start).arg(range.length).arg(end);
        }
        end = range.start + range.length;
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzStartApplication(argc, argv);
    fixture = new ConsoleFixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    QString command = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    command.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int cursor = int(data[0]) * int(command.size()) / 255;

    QLineEdit *lineEdit = fixture->lineEdit();
    QString oneLine = command;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lineEdit->setText(oneLine);
    lineEdit->setCursorPosition(cursor);
    const QString lineDetail = QStringLiteral("line: %1\ncursor: %2").arg(oneLine).arg(cursor);
    fuzzCheck(lineEdit->text() == oneLine, "colouring changed the line edit's text", lineDetail);
    const QString lineFault = checkFormats(oneLine);
    fuzzCheck(lineFault.isEmpty(), "the line edit's formats are wrong", lineDetail + QLatin1Char('\n') + lineFault);

    // A blank command is never recorded, so never recalled.
    if (command.contains(QLatin1Char('\n')) && !command.trimmed().isEmpty()) {
        fixture->console->setHistory({command});
        QTest::keyClick(lineEdit, Qt::Key_Up);
        QPlainTextEdit *editor = fixture->multiLineEditor();
        QTextCursor textCursor = editor->textCursor();
        textCursor.setPosition(qMin(cursor, int(editor->toPlainText().size())));
        editor->setTextCursor(textCursor);
        const QString detail = QStringLiteral("command: %1\ncursor: %2").arg(command).arg(cursor);
        const QString shown = editor->toPlainText();
        fuzzCheck(shown == command, "the multi-line editor does not hold the recalled command", detail + QStringLiteral("\nshown: ") + shown);
        fuzzCheck(!editor->document()->isUndoAvailable(), "colouring left an edit to undo", detail);
        const QString fault = checkFormats(shown);
        fuzzCheck(fault.isEmpty(), "the multi-line editor's formats are wrong", detail + QLatin1Char('\n') + fault);
        // Emptied, the command goes back to the line edit.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        fuzzCheck(!fixture->multiLineEditor()->isVisibleTo(fixture->console.get()), "the emptied command stays in the multi-line editor", detail);
    }
    fixture->console->clearContent();
    return 0;
}
