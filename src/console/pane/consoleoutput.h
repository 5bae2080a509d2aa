#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUT_H

#include "console/pane/carriagereturnwriter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <vector>

class QColor;
class QFont;
class QWidget;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleDocumentLayout;
class ConsoleOutputPane;

// What the console writes into its output pane: the pane and its layout, the
// cursor kept at the end of its document, the scrollback limit and Scroll Lock.
//
// Outside a command a write shows at once. While a command runs, its writes
// collect as runs of one format outside the document and go in together, in
// one short edit block, when flush() is called and when Qt's event loop
// wakes or is about to block: the pane is laid out and painted once per
// safe point of the command, never once per write, and the document is
// never left inside an edit block while events are dispatched. The pane
// scrolls to what went in at most every endShownInterval ms meanwhile: a
// program's output wakes the loop for each piece read, and laying out and
// painting the end each time cost more than putting the text in. Output goes
// in as a terminal shows it (CarriageReturnWriter): a carriage return
// returns to the start of the line.
class ConsoleOutput : public QObject
{
public:
    // A pane for @p console in @p font.
    ConsoleOutput(QWidget *console, const QFont &font);
    ~ConsoleOutput() override;

    ConsoleOutputPane *pane() const { return outputPane; }

    // A line of its own: an open line is ended first, in @p lineEndFormat.
    void echoLine(const QString &text, const QTextCharFormat &format, const QTextCharFormat &lineEndFormat);
    // A piece of output: text after its last line break stays open, and the
    // next piece continues it; after a carriage return it overwrites the line.
    void write(const QString &text, const QTextCharFormat &format);
    // Ends the line that write() left open, if any.
    void endOpenLine(const QTextCharFormat &format);

    // While on (a command runs), writes wait for the next flush.
    void setCollecting(bool collecting);
    // Puts in what waits, trims the scrollback and shows the end unless
    // Scroll Lock is on.
    void flush();
    // As flush(), leaving the view where it is; false when nothing waited.
    bool flushWithoutScrolling();
    // Shows the end unless Scroll Lock is on.
    void scrollToEnd();

    // Everything the pane shows, with what waits after it.
    QString text() const;
    void clear();

    int scrollbackLimit() const { return limit; }
    void setScrollbackLimit(int lines);
    void setScrollLocked(bool locked);
    // Shows the end of the pane, whatever Scroll Lock says.
    void showEnd();

    // The pane's font; a view at the end stays there.
    void setFont(const QFont &font);
    // The pane's own background, whatever the application's palette says.
    void setBackgroundColor(const QColor &color);

private:
    // Text of one format, echoed (inserted as it stands) or output (written
    // as a terminal shows it).
    struct Run {
        QTextCharFormat format;
        QString text;
        bool output = false;
    };

    // flush() as the event loop wakes or is about to block; the end shows
    // at once, or when endShownInterval has passed since it last did.
    void flushOnWaking();
    void append(const QString &text, const QTextCharFormat &format, bool output);
    static void putIn(QTextCursor &cursor, CarriageReturnWriter &carriageReturns, const std::vector<Run> &runs);
    bool waitsForTheLastLine() const;
    // Drops the oldest lines once the pane holds a batch more than its limit.
    void trimScrollback();

    ConsoleOutputPane *outputPane = nullptr;
    ConsoleDocumentLayout *documentLayout = nullptr;
    // Kept on the document at its end; the pane's own cursor would re-lay
    // out and scroll after every insertion.
    QTextCursor appendCursor;
    std::vector<Run> runs;
    // Where the next output goes in the last line, as the runs put in left it.
    CarriageReturnWriter carriageReturns;
    // Some 25 times a second, as a terminal keeps up with a flood.
    static constexpr qint64 endShownInterval = 40;
    // Due while what went in waits to be scrolled to.
    QTimer endShownTimer;
    QElapsedTimer sinceWakeShowedEnd;
    bool collecting = false;
    bool lineOpen = false;
    bool scrollLocked = false;
    int limit = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
