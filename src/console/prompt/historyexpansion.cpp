/*
 * Rewrites a typed command that refers to the history, or hands it back unchanged. expand() looks
 * at the first two characters and picks expandSubstitution() for "^" or expandEvent() for "!",
 * which finds its entry through eventIndex(). A failure returns the typed text together with a
 * message, and that non-empty message is what marks it as failed.
 */
#include "console/prompt/historyexpansion.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// The end of the event word that starts at @p start: the next blank.
int wordEnd(const QString &text, int start)
{
    int end = start;
    while (end < text.size() && !text.at(end).isSpace()) {
        ++end;
    }
    return end;
}

// The entry an event designator (the word after "!") names, or -1.
int eventIndex(const QString &designator, const QStringList &history)
{
    const int size = int(history.size());
    if (designator == QLatin1String("!")) {
        return size - 1;
    }
    bool isNumber = false;
    const int number = designator.toInt(&isNumber);
    // toInt() would accept "+3" as 3; the test leaves it to the prefix search. A number out of
    // range fails without trying it as a prefix.
    if (isNumber && designator.at(0) != QLatin1Char('+')) {
        // "!-n" counts back from the newest, "!n" from the oldest.
        const int index = number < 0 ? size + number : number - 1;
        // With 5 entries, "!-1" gives index 4, "!2" gives 1, and "!0" and "!-6" give -1.
        return index >= 0 && index < size && number != 0 ? index : -1;
    }
    for (int i = size - 1; i >= 0; --i) {
        if (history.at(i).startsWith(designator)) {
            return i;
        }
    }
    return -1;
}

HistoryExpansion::Result expandEvent(const QString &typed, const QStringList &history)
{
    const int end = wordEnd(typed, 1);
    // "!!" ends where its second "!" does, so "!!x" is the newest entry and "x".
    const int designatorEnd = typed.startsWith(QLatin1String("!!")) ? 2 : end;
    const QString designator = typed.mid(1, designatorEnd - 1);
    const int index = eventIndex(designator, history);
    if (index < 0) {
        return HistoryExpansion::Result{typed, HistoryExpansion::tr("%1: event not found").arg(typed.left(designatorEnd))};
    }
    // The rest keeps its leading blank: "!2 x" appends " x" to entry 2.
    return HistoryExpansion::Result{history.at(index) + typed.mid(designatorEnd), QString()};
}

HistoryExpansion::Result expandSubstitution(const QString &typed, const QStringList &history)
{
    const int second = int(typed.indexOf(QLatin1Char('^'), 1));
    if (second < 0) {
        return HistoryExpansion::Result{typed, QString()};
    }
    const int third = int(typed.indexOf(QLatin1Char('^'), second + 1));
    const QString old = typed.mid(1, second - 1);
    // For "^ab^cd^ -x", second is 3 and third is 6, so "ab" becomes "cd" and " -x" is appended:
    // "ab ab" turns into "cd ab -x". Without a third "^", the length -1 takes everything to the
    // end.
    const QString replacement = typed.mid(second + 1, third < 0 ? -1 : third - second - 1);
    const QString rest = third < 0 ? QString() : typed.mid(third + 1);
    const QString shown = third < 0 ? typed : typed.left(third + 1);
    if (history.isEmpty()) {
        return HistoryExpansion::Result{typed, HistoryExpansion::tr("%1: event not found").arg(shown)};
    }
    QString command = history.last();
    const int at = int(command.indexOf(old));
    // indexOf() finds an empty string at 0, so "^^x" needs its own test to fail.
    if (old.isEmpty() || at < 0) {
        return HistoryExpansion::Result{typed, HistoryExpansion::tr("%1: substitution failed").arg(shown)};
    }
    command.replace(at, old.size(), replacement);
    return HistoryExpansion::Result{command + rest, QString()};
}

} // namespace

HistoryExpansion::Result HistoryExpansion::expand(const QString &typed, const QStringList &history)
{
    // A lone "!" or "^" stands for itself, and typed.at(1) below needs a second character.
    if (typed.size() < 2) {
        return Result{typed, QString()};
    }
    if (typed.at(0) == QLatin1Char('^')) {
        return expandSubstitution(typed, history);
    }
    const QChar next = typed.at(1);
    if (typed.at(0) != QLatin1Char('!') || next.isSpace() || next == QLatin1Char('=') || next == QLatin1Char('(')) {
        return Result{typed, QString()};
    }
    return expandEvent(typed, history);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
