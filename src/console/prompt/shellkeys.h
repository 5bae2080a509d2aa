#ifndef ZOLVAN_TCL_CONSOLE_SHELLKEYS_H
#define ZOLVAN_TCL_CONSOLE_SHELLKEYS_H

#include <QString>

#include <optional>

class QKeyEvent;

namespace Zolvan {
namespace Tcl {
namespace Console {

// The editing keys of a shell's line editor, as readline's Emacs mode has
// them: Ctrl+A and Ctrl+E go to the start and the end of the line, Alt+B
// and Alt+F move a word, Alt+D, Alt+Backspace and Ctrl+W delete
// one, Ctrl+T transposes two characters, Ctrl+K and Ctrl+U kill to the end
// or the start of the line, Ctrl+Y yanks. Each edit works on a line's text
// and cursor and answers with one change for the editor to make, so that any
// editor can serve them. Every deletion but Ctrl+T's goes to a kill ring of
// its own, never to the clipboard; kills in a row make one entry, as in a shell.
class ShellKeys
{
public:
    enum class Edit {
        StartOfLine,
        EndOfLine,
        WordLeft,
        WordRight,
        DeleteWordAfter,
        DeleteWordBefore,
        // Ctrl+W: the word before the cursor up to the whitespace before it.
        DeleteSpaceDelimitedWordBefore,
        TransposeCharacters,
        KillToEnd,
        KillToStart,
        Yank,
    };

    // Replace the @c removed characters from @c position with @c inserted,
    // then put the cursor at @c cursor (a position in the changed text).
    struct Change {
        int position = 0;
        int removed = 0;
        QString inserted;
        int cursor = 0;
    };

    ShellKeys();
    ~ShellKeys();

    // The edit @p event asks for, if any.
    static std::optional<Edit> editFor(const QKeyEvent *event);

    Change apply(Edit edit, const QString &text, int cursor);
    // Something other than these edits happened to the line (a key, a
    // click): the next kill starts an entry of its own.
    void endKillSequence();

private:
    Change kill(int from, int to, const QString &text, int cursor);

    // The kill ring's newest entry, the one Ctrl+Y yanks.
    QString lastKill;
    // The line as the last kill left it, while the next one may join it.
    bool killSequenceOpen = false;
    QString textAfterKill;
    int cursorAfterKill = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
