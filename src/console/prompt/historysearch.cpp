/*
 * Keeps the state of one search through a copy of the history taken by start(), so matchIndex
 * stays valid whatever happens to the caller's list. Changes of the query and older() go through
 * findFrom(), which walks towards older entries. stop() empties the copy, so a shown match must be
 * read before it; the typed text stays readable.
 */
#include "console/prompt/historysearch.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

void HistorySearch::start(const QStringList &history, const QString &typed, int typedCursor)
{
    active = true;
    this->history = history;
    query.clear();
    matchIndex = -1;
    failed = false;
    this->typed = typed;
    typedCursorPosition = typedCursor;
}

void HistorySearch::stop()
{
    active = false;
    history.clear();
}

bool HistorySearch::isActive() const
{
    return active;
}

void HistorySearch::appendToQuery(const QString &text)
{
    query += text;
    // A longer query can only match the shown command or older ones.
    findFrom(matchIndex < 0 ? history.size() - 1 : matchIndex);
}

void HistorySearch::removeLastFromQuery()
{
    if (query.isEmpty()) {
        return;
    }
    query.chop(1);
    // A shorter query may match newer entries again, so the search restarts from the newest.
    matchIndex = -1;
    failed = false;
    if (!query.isEmpty()) {
        findFrom(history.size() - 1);
    }
}

void HistorySearch::older()
{
    if (query.isEmpty()) {
        return;
    }
    // At entry 0 this passes -1: nothing is searched, and the search counts as failed with entry 0
    // still shown.
    findFrom(matchIndex < 0 ? history.size() - 1 : matchIndex - 1);
}

void HistorySearch::findFrom(int index)
{
    for (int i = index; i >= 0; --i) {
        if (history.at(i).contains(query)) {
            matchIndex = i;
            failed = false;
            return;
        }
    }
    // As in a shell, a failed search keeps showing the last match.
    failed = true;
}

QString HistorySearch::shownText() const
{
    return matchIndex < 0 ? typed : history.at(matchIndex);
}

int HistorySearch::shownCursor() const
{
    return matchIndex < 0 ? typedCursorPosition : history.at(matchIndex).indexOf(query);
}

QString HistorySearch::label() const
{
    return failed ? tr("(failed reverse-i-search)'%1':").arg(query) : tr("(reverse-i-search)'%1':").arg(query);
}

QString HistorySearch::typedText() const
{
    return typed;
}

int HistorySearch::typedCursor() const
{
    return typedCursorPosition;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
