#ifndef ZOLVAN_TESTS_PANELINES_H
#define ZOLVAN_TESTS_PANELINES_H

#include <QList>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

// The output pane's lines as a user sees them, whether a block break or a
// line separator ends each: the runs of one format on each line, the last
// line (empty after a final line break) included.
struct PaneRun {
    QString text;
    QTextCharFormat format;
};

inline QList<QList<PaneRun>> paneLineRuns(const QTextEdit *pane)
{
    QList<QList<PaneRun>> lines;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        lines.append(QList<PaneRun>());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList pieces = fragment.text().split(QChar::LineSeparator);
            for (int i = 0; i < pieces.size(); ++i) {
                if (i > 0) {
                    lines.append(QList<PaneRun>());
                }
                if (!pieces.at(i).isEmpty()) {
                    lines.last().append(PaneRun{pieces.at(i), fragment.charFormat()});
                }
            }
        }
    }
    return lines;
}

inline QStringList paneLines(const QTextEdit *pane)
{
    return pane->toPlainText().split(QLatin1Char('\n'));
}

// A cursor at the start of line @p line (from 0).
inline QTextCursor paneLine(const QTextEdit *pane, int line)
{
    const QString text = pane->toPlainText();
    int position = 0;
    for (int i = 0; i < line && position >= 0; ++i) {
        position = int(text.indexOf(QLatin1Char('\n'), position));
        position = position < 0 ? -1 : position + 1;
    }
    QTextCursor cursor(pane->document());
    cursor.setPosition(position < 0 ? int(text.size()) : position);
    return cursor;
}

// The text of the last line before the final line break.
inline QString lastPaneLine(const QTextEdit *pane)
{
    const QStringList lines = paneLines(pane);
    return lines.size() < 2 ? QString() : lines.at(lines.size() - 2);
}

// The number (from 0) and the text of the line holding @p position.
inline int paneLineNumber(const QTextEdit *pane, int position)
{
    return int(pane->toPlainText().left(position).count(QLatin1Char('\n')));
}

inline QString paneLineAt(const QTextEdit *pane, int position)
{
    return paneLines(pane).at(paneLineNumber(pane, position));
}

// The pane has laid out its last line and shows it, the way a user sees the
// end of the output. A document held in an open edit block is not laid out.
inline bool showsItsEnd(const QTextEdit *pane)
{
    const QTextDocument *document = pane->document();
    const QTextLayout *lastLayout = document->lastBlock().layout();
    if (!lastLayout || lastLayout->lineCount() == 0) {
        return false;
    }
    const QScrollBar *bar = pane->verticalScrollBar();
    if (bar->value() != bar->maximum()) {
        return false;
    }
    QTextCursor end(document->lastBlock());
    end.movePosition(QTextCursor::EndOfBlock);
    return pane->viewport()->rect().contains(pane->cursorRect(end));
}

#endif
