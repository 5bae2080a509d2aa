#ifndef ZOLVAN_TCL_CONSOLE_MULTILINEEDITOR_H
#define ZOLVAN_TCL_CONSOLE_MULTILINEEDITOR_H

#include <QPlainTextEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The editor of the prompt row while the command has more than one line.
// Up on its first line and Down on its last become history requests, Return
// a request that the prompt row answers (run the command or add a line),
// Shift+Return adds a line.
class MultiLineEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The most lines it grows to before it scrolls.
    static constexpr int maximumShownLines = 12;

    MultiLineEditor();
    ~MultiLineEditor() override;

    // Adds a line break at the cursor.
    void addLine();
    // Tall enough for its lines, up to maximumShownLines.
    void fitHeightToLines();

Q_SIGNALS:
    void keyUpPressed();
    void keyDownPressed();
    void returnPressed();
    // Ctrl+C (the platform's copy keys) with nothing selected to copy.
    void interruptRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
