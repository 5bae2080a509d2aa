#ifndef ZOLVAN_TCL_CONSOLE_CONSOLECANDIDATELINE_H
#define ZOLVAN_TCL_CONSOLE_CONSOLECANDIDATELINE_H

#include <QStringList>
#include <QVector>

class QTextBlock;
class QTextCharFormat;

namespace Zolvan {
namespace Tcl {
namespace Console {

// The line of completion candidates in the output pane, the candidates
// separated by spaces. A candidate may hold spaces of its own (a quoted
// file name), so where each starts lives in the line's character format;
// the pane's layout wraps the line there only.
class ConsoleCandidateLine
{
public:
    // The text of the line for @p candidates; @p format, the format of its
    // text, is marked with where each candidate starts.
    static QString text(const QStringList &candidates, QTextCharFormat &format);

    // Where the candidates after the first start on each candidate line of
    // @p block, in order; empty when the block holds none.
    static QVector<int> candidateStarts(const QTextBlock &block);

    ConsoleCandidateLine() = delete;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
