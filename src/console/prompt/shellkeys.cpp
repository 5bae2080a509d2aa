/*
 * Turns key events into shell-style edits and works each one out as a change to a line: where it
 * applies, what it removes and inserts, and where the cursor ends up. Nothing here touches an
 * editor: PromptKeyFilter asks editFor about a key, passes the line the cursor is on to apply, and
 * carries out the result itself. Killed text is kept for a later yank, and kills that follow each
 * other directly build one entry. For that to hold, the caller has to end the kill sequence on
 * other keys; apply does so for edits that don't kill.
 */
#include "console/prompt/shellkeys.h"

#include <QKeyEvent>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Positions step over whole code points, never into a surrogate pair.
int nextPosition(const QString &text, int position)
{
    if (position >= text.size()) {
        return int(text.size());
    }
    // A surrogate without its partner counts as one position, so the loops below still advance
    // over malformed text.
    if (text.at(position).isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate()) {
        return position + 2;
    }
    return position + 1;
}

int previousPosition(const QString &text, int position)
{
    if (position <= 0) {
        return 0;
    }
    if (text.at(position - 1).isLowSurrogate() && position >= 2 && text.at(position - 2).isHighSurrogate()) {
        return position - 2;
    }
    return position - 1;
}

// Needs a position inside the text; the loops below check their bounds before they ask.
char32_t codePointAt(const QString &text, int position)
{
    const QChar first = text.at(position);
    if (first.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(position + 1));
    }
    return first.unicode();
}

// A word is a run of letters and digits, as in readline (a mark stays with
// its letter).
bool isWordCharacter(const QString &text, int position)
{
    const char32_t c = codePointAt(text, position);
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isSpace(const QString &text, int position)
{
    return QChar::isSpace(codePointAt(text, position));
}

// The end of the word at or after @p position.
int wordEndAfter(const QString &text, int position)
{
    // In "set foo-bar" from position 3, the first loop skips the space and the second stops at 7,
    // before the hyphen.
    while (position < text.size() && !isWordCharacter(text, position)) {
        position = nextPosition(text, position);
    }
    while (position < text.size() && isWordCharacter(text, position)) {
        position = nextPosition(text, position);
    }
    return position;
}

// The start of the word before @p position.
int wordStartBefore(const QString &text, int position)
{
    // From the end of "set foo-bar" this gives 8; from 8 it skips the hyphen and gives 4.
    while (position > 0 && !isWordCharacter(text, previousPosition(text, position))) {
        position = previousPosition(text, position);
    }
    while (position > 0 && isWordCharacter(text, previousPosition(text, position))) {
        position = previousPosition(text, position);
    }
    return position;
}

// Only white space ends the word here: from the end of "puts $a(x)" it goes back to 5, where
// wordStartBefore would stop at 8.
int spaceDelimitedWordStartBefore(const QString &text, int position)
{
    while (position > 0 && isSpace(text, previousPosition(text, position))) {
        position = previousPosition(text, position);
    }
    while (position > 0 && !isSpace(text, previousPosition(text, position))) {
        position = previousPosition(text, position);
    }
    return position;
}

ShellKeys::Change moveTo(int cursor)
{
    ShellKeys::Change change;
    // The position follows the cursor too, so that text a yank adds to this change goes in there.
    change.position = cursor;
    change.cursor = cursor;
    return change;
}

// The character before the cursor goes over the one at it and the cursor
// moves on; at the end of the line the last two change places. Nothing
// happens at the start or on a line shorter than two characters.
ShellKeys::Change transposeCharacters(const QString &text, int cursor)
{
    if (cursor <= 0) {
        return moveTo(cursor);
    }
    // With the cursor at 1 in "abc", "ab" becomes "ba" and the cursor moves to 2. At the end,
    // middle is 2, so "bc" becomes "cb" and the cursor stays at 3.
    const int middle = cursor >= text.size() ? previousPosition(text, int(text.size())) : cursor;
    const int start = previousPosition(text, middle);
    const int end = nextPosition(text, middle);
    // On a line of one character with the cursor at its end, middle is 0 and has nothing before it
    // to swap with.
    if (start == middle) {
        return moveTo(cursor);
    }
    ShellKeys::Change change;
    change.position = start;
    change.removed = end - start;
    change.inserted = text.mid(middle, end - middle) + text.mid(start, middle - start);
    change.cursor = end;
    return change;
}

// An edit that kills has to be listed here, or apply closes the sequence before it and its text
// never joins the previous kill.
bool isKill(ShellKeys::Edit edit)
{
    switch (edit) {
    case ShellKeys::Edit::DeleteWordAfter:
    case ShellKeys::Edit::DeleteWordBefore:
    case ShellKeys::Edit::DeleteSpaceDelimitedWordBefore:
    case ShellKeys::Edit::KillToEnd:
    case ShellKeys::Edit::KillToStart:
        return true;
    default:
        return false;
    }
}

} // namespace

ShellKeys::ShellKeys() = default;

ShellKeys::~ShellKeys() = default;

std::optional<ShellKeys::Edit> ShellKeys::editFor(const QKeyEvent *event)
{
    // Modifiers must match exactly, the keypad flag aside: Ctrl+Shift+A is no edit here, which
    // leaves it to PromptKeyFilter's select-all.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier) {
        switch (event->key()) {
        case Qt::Key_B:
            return Edit::WordLeft;
        case Qt::Key_F:
            return Edit::WordRight;
        case Qt::Key_D:
            return Edit::DeleteWordAfter;
        case Qt::Key_Backspace:
            return Edit::DeleteWordBefore;
        default:
            return std::nullopt;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_A:
            return Edit::StartOfLine;
        case Qt::Key_E:
            return Edit::EndOfLine;
        case Qt::Key_W:
            return Edit::DeleteSpaceDelimitedWordBefore;
        case Qt::Key_T:
            return Edit::TransposeCharacters;
        case Qt::Key_K:
            return Edit::KillToEnd;
        case Qt::Key_U:
            return Edit::KillToStart;
        case Qt::Key_Y:
            return Edit::Yank;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ShellKeys::Change ShellKeys::apply(Edit edit, const QString &text, int cursor)
{
    cursor = qBound(0, cursor, int(text.size()));
    if (!isKill(edit)) {
        endKillSequence();
    }
    switch (edit) {
    case Edit::StartOfLine:
        return moveTo(0);
    case Edit::EndOfLine:
        return moveTo(int(text.size()));
    case Edit::WordLeft:
        return moveTo(wordStartBefore(text, cursor));
    case Edit::WordRight:
        return moveTo(wordEndAfter(text, cursor));
    case Edit::DeleteWordAfter:
        return kill(cursor, wordEndAfter(text, cursor), text, cursor);
    case Edit::DeleteWordBefore:
        return kill(wordStartBefore(text, cursor), cursor, text, cursor);
    case Edit::DeleteSpaceDelimitedWordBefore:
        return kill(spaceDelimitedWordStartBefore(text, cursor), cursor, text, cursor);
    case Edit::TransposeCharacters:
        return transposeCharacters(text, cursor);
    case Edit::KillToEnd:
        return kill(cursor, int(text.size()), text, cursor);
    case Edit::KillToStart:
        return kill(0, cursor, text, cursor);
    case Edit::Yank: {
        Change change = moveTo(cursor);
        change.inserted = lastKill;
        change.cursor = cursor + int(lastKill.size());
        return change;
    }
    }
    return moveTo(cursor);
}

// The killed text itself stays, so it can still be yanked; the next kill that takes text replaces
// it instead of joining it.
void ShellKeys::endKillSequence()
{
    killSequenceOpen = false;
    textAfterKill.clear();
}

// Kills the text from @p from to @p to, on one side of @p cursor. Right after
// another kill, with the line as that one left it, the text joins its entry on
// the side it was taken from.
ShellKeys::Change ShellKeys::kill(int from, int to, const QString &text, int cursor)
{
    const QString killed = text.mid(from, to - from);
    // Comparing the text and cursor also catches changes that came without a key press, such as a
    // mouse click that moved the cursor.
    const bool joins = killSequenceOpen && text == textAfterKill && cursor == cursorAfterKill;
    // A kill at the edge of the line takes nothing and must not wipe what an earlier one saved.
    if (!killed.isEmpty()) {
        if (!joins) {
            lastKill = killed;
        } else if (to == cursor) {
            // Killing "one two" backwards word by word takes "two", then "one ", and prepending
            // keeps them in reading order.
            lastKill.prepend(killed);
        } else {
            lastKill.append(killed);
        }
    }
    Change change;
    change.position = from;
    change.removed = to - from;
    change.cursor = from;
    killSequenceOpen = true;
    // The line as it will be once the caller has made the change, for the next kill to compare
    // with.
    textAfterKill = text;
    textAfterKill.remove(from, to - from);
    cursorAfterKill = from;
    return change;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
