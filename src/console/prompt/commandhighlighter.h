#ifndef ZOLVAN_TCL_CONSOLE_COMMANDHIGHLIGHTER_H
#define ZOLVAN_TCL_CONSOLE_COMMANDHIGHLIGHTER_H

#include "console/commandsyntax.h"

#include <QObject>
#include <QTextLayout>
#include <QVector>

#include <functional>

class QPlainTextEdit;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleLineEdit;

// Colours the command in the prompt row's two editors as the user types,
// from the scan the console's subclass provides: each part of the command
// in a colour of a theme chosen for the editor's background, the bracket,
// brace or quote matching the one at the cursor highlighted and those that
// match nothing marked. The line edit takes its colours as input-method
// attributes, the multi-line editor as formats of its blocks. Formats cost
// the layout of the whole line on every change, shown or not: in the line
// edit only the stretch around the cursor that it can show is coloured, and
// in the multi-line editor only the blocks whose colours change are laid out
// again.
class CommandHighlighter : public QObject
{
    Q_OBJECT

public:
    // Longer commands stay uncoloured: a key press in them would take
    // longer than the user notices.
    static constexpr int maximumColouredLength = 100000;

    CommandHighlighter(ConsoleLineEdit *lineEdit, QPlainTextEdit *multiLineEditor);
    ~CommandHighlighter() override;

    // Scans a command; no colours while unset.
    void setScanner(std::function<CommandSyntax(const QString &command)> scanner);

    // The colours the line edit or the multi-line editor shows, positions
    // counted in its whole text.
    QVector<QTextLayout::FormatRange> lineEditFormats() const { return lineEditColouring.formats; }
    QVector<QTextLayout::FormatRange> multiLineFormats() const { return multiLineColouring.formats; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Colouring {
        CommandSyntax syntax;
        bool stale = true;
        QVector<QTextLayout::FormatRange> formats;
    };

    void colourLineEdit();
    void colourMultiLineEditor();
    // The formats of the characters from @p from to @p to of @p text.
    QVector<QTextLayout::FormatRange> formatsFor(Colouring &colouring, const QString &text, int cursor, int from, int to,
                                                 const QWidget *editor);

    ConsoleLineEdit *const lineEdit;
    QPlainTextEdit *const multiLineEditor;
    std::function<CommandSyntax(const QString &command)> scanner;
    Colouring lineEditColouring;
    Colouring multiLineColouring;
    // An input method is composing text in the line edit: an event of ours
    // would cancel it.
    bool composing = false;
    bool applying = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
