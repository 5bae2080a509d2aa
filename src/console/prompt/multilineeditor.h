#ifndef ZOLVAN_TCL_CONSOLE_MULTILINEEDITOR_H
#define ZOLVAN_TCL_CONSOLE_MULTILINEEDITOR_H

#include <QPlainTextEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The editor of the prompt row while the command has more than one line, a
// plain text editor: what a key does at the prompt, PromptKeyFilter decides.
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

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
