#ifndef ZOLVAN_TCL_CONSOLE_HISTORYSEARCH_H
#define ZOLVAN_TCL_CONSOLE_HISTORYSEARCH_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace Zolvan {
namespace Tcl {
namespace Console {

// A reverse incremental search through the command history, as a shell's
// Ctrl+R: each change of the query looks for the newest command that contains
// it, older() for the next older one. It keeps what was typed before the
// search started, to give it back when the search is cancelled.
class HistorySearch
{
    Q_DECLARE_TR_FUNCTIONS(Zolvan::Tcl::Console::HistorySearch)

public:
    void start(const QStringList &history, const QString &typed, int typedCursor);
    void stop();
    bool isActive() const;

    void appendToQuery(const QString &text);
    void removeLastFromQuery();
    void older();

    // The text to show in the line edit: the match, or what was typed while
    // nothing has matched yet.
    QString shownText() const;
    // Where the query stands in the shown text, or the typed cursor.
    int shownCursor() const;
    QString label() const;

    QString typedText() const;
    int typedCursor() const;

private:
    void findFrom(int index);

    bool active = false;
    QStringList history;
    QString query;
    // Position in history of the shown match; -1 while none is shown.
    int matchIndex = -1;
    bool failed = false;
    QString typed;
    int typedCursorPosition = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
