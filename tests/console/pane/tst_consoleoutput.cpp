/*
 * Drives a console widget through its public calls and compares the text, colours, scroll position
 * and pixels of its output pane with expected values. A test that needs a running command stores a
 * lambda in whileRunning, which executeCommand calls, and the lambda writes to the same console.
 * Text goes in by two routes: the echo calls put it on lines of its own, while the write calls
 * continue the open line and let a carriage return go back over it. What a lambda sees in
 * mid-command leaves it through locals captured by reference, which the test checks once
 * executeCommand has returned. Many checks follow a call with no event handling in between, so
 * they hold only if the pane was brought up to date before that call returned.
 */
#include "../paintcounter.h"
#include "../recordingconsole.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QEventLoop>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using Writes = QList<QPair<bool, QString>>; // error?, text
using WriteSequence = std::function<void(RecordingConsole *)>;

// The text of the rows the pane paints, top to bottom, found as a user finds
// them: by the character at the left edge of each row of pixels. Rows that
// wrap one line are joined back into it.
QStringList paintedLines(const QTextEdit *pane)
{
    // Plain text has one character for each cursor position, a block break being one line feed, so
    // the positions found below can index it directly.
    const QString text = pane->toPlainText();
    QList<int> rowStarts;
    // Steps of half a text height keep a row from falling between two samples. With a height of 16
    // the samples are at y = 1, 9, 17 and so on, about two for each row; the repeats are dropped
    // below. The lower bound of 1 keeps the loop moving.
    const int rowHeight = qMax(1, pane->fontMetrics().height() / 2);
    for (int y = 1; y < pane->viewport()->height(); y += rowHeight) {
        const QTextCursor at = pane->cursorForPosition(QPoint(1, y));
        const QRect rect = pane->cursorRect(at);
        // cursorForPosition gives the nearest position even for a point below the text, so a row
        // that ends well above y was not really hit. The second test drops a row already found by
        // an earlier sample and keeps the starts strictly rising, which the slicing below relies
        // on.
        if (rect.bottom() < y - rowHeight || (!rowStarts.isEmpty() && rowStarts.last() >= at.position())) {
            continue;
        }
        rowStarts.append(at.position());
    }
    QStringList lines;
    for (int i = 0; i < rowStarts.size(); ++i) {
        const int start = rowStarts.at(i);
        // A row reaches to the start of the next one and so includes its line feed. The last row
        // takes all the remaining text, so the result matches the view only when the pane is
        // scrolled to its end.
        const int end = i + 1 < rowStarts.size() ? rowStarts.at(i + 1) : int(text.size());
        const QString row = text.mid(start, end - start);
        // A row not preceded by a line feed continues a wrapped line. If the topmost visible row
        // is such a continuation, there is nothing to join it to and it starts an entry of its
        // own.
        if (start > 0 && text.at(start - 1) != QLatin1Char('\n') && !lines.isEmpty()) {
            lines.last() += row;
        } else {
            lines.append(row);
        }
    }
    for (QString &line : lines) {
        // Only one line feed goes: an empty line, held as "\n", becomes an empty string, and the
        // empty row after a final line feed is already one.
        if (line.endsWith(QLatin1Char('\n'))) {
            line.chop(1);
        }
    }
    return lines;
}

// Writes, then lets Qt's loop wake once, @p rounds times: the wakes come
// far quicker than the pane scrolls to its end.
void writeInQuickWakes(RecordingConsole *console, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 100; ++i) {
            console->writeOutput(QStringLiteral("round %1 line %2\n").arg(round).arg(i));
        }
        // This handles what is pending and returns without waiting, so a timer that is not yet due
        // stays pending into the next round.
        QCoreApplication::processEvents();
    }
}

} // namespace

// Test columns hold their values through Qt's meta-type system, which has to know these two types
// before addColumn and QFETCH use them. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(WriteSequence)

class ConsoleOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, and again for each data
    // row. It takes the private slots as tests, and a slot with the suffix _data as the table of
    // rows for the test of the same name.
    void init();
    void cleanup();

    void writesOfOneCommandKeepTextColourAndOrder_data();
    void writesOfOneCommandKeepTextColourAndOrder();
    void textEndingInCarriageReturnKeepsItsOwnLineBreak();
    void commandShowsTheEndOfThePane_data();
    void commandShowsTheEndOfThePane();
    void echoOutsideACommandShowsAtOnce();
    void commandThatWritesNothingLeavesTheSelection();
    void outputIsShownInsideAnEventLoopOfTheCommand_data();
    void outputIsShownInsideAnEventLoopOfTheCommand();
    void echoFromInsideAnEventLoopOfTheCommandIsShown();
    void outputOfQuickWakesReachesTheViewWhileTheCommandRuns();
    void endLeftToScrollToIsShownWhenTheCommandReturns();
    void exceptionLeavesNoEditOpen();
    void outputTextWhileACommandRunsLeavesThePaneAlone_data();
    void outputTextWhileACommandRunsLeavesThePaneAlone();
    void nestedCommandsShowTheirOutputInOrder();
    void clearContentDuringACommand();
    void scrolledPaneShowsWhatAFreshPaintShows();
    void paneShowsAndGivesBackWhatWasWritten_data();
    void paneShowsAndGivesBackWhatWasWritten();

private:
    // Owned here and replaced for each run. A lambda left in whileRunning may still refer to
    // locals of a test that has returned, so no command may be executed between the end of a test
    // and cleanup().
    std::unique_ptr<RecordingConsole> console;
};

// The size fixes where long lines wrap and how many rows fit, and the tests of scrolling need more
// lines than that. Waiting for exposure matters because the tests count paints and read geometry,
// which a window not yet on screen would not give. If the wait fails, Qt Test skips the test
// function.
void ConsoleOutputTest::init()
{
    console = std::make_unique<RecordingConsole>();
    console->resize(400, 300);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));
}

// Destroying the widget keeps text, colours, the scrollback limit and the stored lambda from
// reaching the next run.
void ConsoleOutputTest::cleanup()
{
    console.reset();
}

void ConsoleOutputTest::writesOfOneCommandKeepTextColourAndOrder_data()
{
    // Column names and types must match the QFETCH calls in the test exactly, and each row streams
    // its values in this column order.
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("plainText");
    // Each entry is a run of text in one colour, followed by that colour in brackets. Empty lines
    // have no run and so do not appear here, which is why the plain text is compared as well.
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("output then error") << Writes{{false, QStringLiteral("out")}, {true, QStringLiteral("err")}}
                                       << QStringLiteral(">>> cmd\nout\nerr\n")
                                       << QStringList{QStringLiteral(">>> cmd [#000000]"), QStringLiteral("out [#0000ff]"),
                                                      QStringLiteral("err [#ff0000]")};
    // An empty echo still ends a line: the break after the command, then the one from the empty
    // text, gives the two line feeds in a row before "after".
    QTest::newRow("empty text is an empty line") << Writes{{false, QString()}, {false, QStringLiteral("after")}}
                                                 << QStringLiteral(">>> cmd\n\nafter\n")
                                                 << QStringList{QStringLiteral(">>> cmd [#000000]"), QStringLiteral("after [#0000ff]")};
    // The echo adds its own break even though the text ends in one: "a\nb\n" becomes "a", "b" and
    // an empty line, hence the two line feeds at the end.
    QTest::newRow("line feeds inside a write") << Writes{{true, QStringLiteral("a\nb\n")}}
                                               << QStringLiteral(">>> cmd\na\nb\n\n")
                                               << QStringList{QStringLiteral(">>> cmd [#000000]"), QStringLiteral("a [#ff0000]"),
                                                              QStringLiteral("b [#ff0000]")};
    QTest::newRow("alternating colours") << Writes{{false, QStringLiteral("1")}, {true, QStringLiteral("2")}, {false, QStringLiteral("3")}}
                                         << QStringLiteral(">>> cmd\n1\n2\n3\n")
                                         << QStringList{QStringLiteral(">>> cmd [#000000]"), QStringLiteral("1 [#0000ff]"),
                                                        QStringLiteral("2 [#ff0000]"), QStringLiteral("3 [#0000ff]")};
}

void ConsoleOutputTest::writesOfOneCommandKeepTextColourAndOrder()
{
    // Every write of a command stands in the document, in its colour and order, when executeCommand returns.
    QFETCH(Writes, writes);
    QFETCH(QString, plainText);
    QFETCH(QStringList, fragments);

    // The writes are captured by value and replayed in list order inside the command. The command
    // itself is echoed first, in black, because executeCommand is called with true.
    console->whileRunning = [this, writes](const QString &) {
        for (const auto &write : writes) {
            write.first ? console->echoError(write.second) : console->echoOutput(write.second);
        }
    };
    console->executeCommand(QStringLiteral("cmd"), true);

    QCOMPARE(console->outputPane()->toPlainText(), plainText);
    QCOMPARE(paneFragments(console->outputPane()), fragments);
}

void ConsoleOutputTest::textEndingInCarriageReturnKeepsItsOwnLineBreak()
{
    // A text ending in "\r" still gets a line break of its own, inside a command and outside.
    console->whileRunning = [this](const QString &) {
        console->echoOutput(QStringLiteral("in\r"));
    };
    console->executeCommand(QStringLiteral("cmd"), false);
    console->echoOutput(QStringLiteral("out\r"));

    // Echoed text takes "\r" as a line break, and the break that the echo adds must not merge with
    // it into a single "\r\n". So "in\r" gives "in" and an empty line, "out\r" gives the same, and
    // the last entry is the empty line after the final break.
    QCOMPARE(paneLines(console->outputPane()), (QStringList{QStringLiteral("in"), QString(), QStringLiteral("out"), QString(), QString()}));
}

void ConsoleOutputTest::commandShowsTheEndOfThePane_data()
{
    QTest::addColumn<bool>("echo");
    // 3 lines are meant to fit the pane, where the end is in view without scrolling; 500 force it
    // to scroll.
    QTest::addColumn<int>("lines");

    QTest::newRow("echoed, a few lines") << true << 3;
    QTest::newRow("echoed, more than the pane holds") << true << 500;
    QTest::newRow("not echoed, more than the pane holds") << false << 500;
}

void ConsoleOutputTest::commandShowsTheEndOfThePane()
{
    // When executeCommand returns, the output is laid out, the selection is still there and the last line is in view.
    QFETCH(bool, echo);
    QFETCH(int, lines);

    console->echoOutput(QStringLiteral("line to select"));
    QTextCursor selection(console->outputPane()->document());
    // Anchor at 0 and cursor at 4 select "line" from "line to select". The selection is made
    // before the command, so output that moved the pane's own text cursor in order to write or
    // scroll would lose it.
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    console->outputPane()->setTextCursor(selection);

    console->whileRunning = [this, lines](const QString &) {
        for (int i = 0; i < lines; ++i) {
            console->echoOutput(QStringLiteral("line %1").arg(i));
        }
    };
    console->executeCommand(QStringLiteral("cmd"), echo);

    // No event has been handled since the command returned, so layout and scrolling must already
    // be complete here. A retrying check would hide a pane that only catches up later.
    QVERIFY(showsItsEnd(console->outputPane()));
    QCOMPARE(lastPaneLine(console->outputPane()), QStringLiteral("line %1").arg(lines - 1));
    QCOMPARE(console->outputPane()->textCursor().selectedText(), QStringLiteral("line"));
}

void ConsoleOutputTest::echoOutsideACommandShowsAtOnce()
{
    // A host's echo outside any command is laid out and scrolled into view before echoOutput returns.
    for (int i = 0; i < 300; ++i) {
        console->echoOutput(QStringLiteral("host line %1").arg(i));
        if (i % 100 == 0) {
            QVERIFY(showsItsEnd(console->outputPane()));
        }
    }
    console->echoError(QStringLiteral("host error"));
    QVERIFY(showsItsEnd(console->outputPane()));
    // Without this, a pane tall enough for all the lines would pass the checks above without ever
    // scrolling.
    QVERIFY(console->outputPane()->verticalScrollBar()->value() > 0);
}

void ConsoleOutputTest::commandThatWritesNothingLeavesTheSelection()
{
    // A command without echo or output does not touch the pane: the user's selection stays.
    console->echoOutput(QStringLiteral("line to select"));
    QTextCursor selection(console->outputPane()->document());
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    console->outputPane()->setTextCursor(selection);

    // No lambda is set, no result is stored for this command and echo is off, so nothing reaches
    // the pane. The selection must survive even the work done around an empty command.
    console->executeCommand(QStringLiteral("quiet"), false);

    QCOMPARE(console->outputPane()->textCursor().selectedText(), QStringLiteral("line"));
}

void ConsoleOutputTest::outputIsShownInsideAnEventLoopOfTheCommand_data()
{
    // The value picks the branch in the test. Text other than the first two names falls through to
    // the dialog, so a new kind of loop needs a branch of its own.
    QTest::addColumn<QString>("loop");

    QTest::newRow("processEvents") << QStringLiteral("processEvents");
    QTest::newRow("event loop") << QStringLiteral("event loop");
    QTest::newRow("modal dialog") << QStringLiteral("modal dialog");
}

void ConsoleOutputTest::outputIsShownInsideAnEventLoopOfTheCommand()
{
    // Output written before a command enters an event loop is laid out, in view and painted while the loop runs.
    QFETCH(QString, loop);

    PaintCounter counter(console->outputPane()->viewport());
    // These start as failures, so a look that never happens fails the test.
    bool shownInLoop = false;
    int paintsInLoop = 0;
    // Has to be called while the loop is still running: once executeCommand returns, the end is in
    // view anyway and the result would prove nothing.
    const auto look = [&] {
        shownInLoop = showsItsEnd(console->outputPane());
        paintsInLoop = counter.paints;
    };
    console->whileRunning = [&](const QString &) {
        for (int i = 0; i < 200; ++i) {
            console->echoOutput(QStringLiteral("before the loop %1").arg(i));
        }
        // Drops the paints counted up to now, so that only those made after the 200 writes are
        // counted.
        counter.paints = 0;
        if (loop == QLatin1String("processEvents")) {
            // QTRY_VERIFY handles events itself while it retries, and so serves as the event loop
            // here. If it times out it returns from the lambda only; look() is then skipped and
            // the checks after the command fail as well.
            QTRY_VERIFY(showsItsEnd(console->outputPane()) && counter.paints > 0);
            look();
        } else if (loop == QLatin1String("event loop")) {
            QEventLoop eventLoop;
            // The timer belongs to the loop object, so it cannot fire after that object is gone.
            // The 50 ms give the pane time to lay out, scroll and paint before look() runs.
            QTimer::singleShot(50, &eventLoop, [&] {
                look();
                eventLoop.quit();
            });
            eventLoop.exec();
        } else {
            QDialog dialog(console.get());
            // exec() blocks in a loop of its own until reject() ends it, so the look has to come
            // from a timer, and before the reject.
            QTimer::singleShot(50, &dialog, [&] {
                look();
                dialog.reject();
            });
            dialog.exec();
        }
        // Output written after the loop has ended must still go through the command's normal path
        // and be in view at the return, which the last two checks confirm.
        console->echoOutput(QStringLiteral("after the loop"));
    };
    console->executeCommand(QStringLiteral("cmd"), true);

    QVERIFY(shownInLoop);
    QVERIFY(paintsInLoop > 0);
    QCOMPARE(lastPaneLine(console->outputPane()), QStringLiteral("after the loop"));
    QVERIFY(showsItsEnd(console->outputPane()));
}

void ConsoleOutputTest::echoFromInsideAnEventLoopOfTheCommandIsShown()
{
    // A host echo made by a timer while a command waits in an event loop shows before the loop ends.
    bool shownInLoop = false;
    console->whileRunning = [&](const QString &) {
        QEventLoop eventLoop;
        // The echo comes at 10 ms and the look at 100 ms, both from the same loop. The 90 ms
        // between them are the time the pane has to show text that arrived while the command was
        // only waiting.
        QTimer::singleShot(10, &eventLoop, [this] {
            console->echoOutput(QStringLiteral("from the timer"));
        });
        QTimer::singleShot(100, &eventLoop, [&] {
            shownInLoop = showsItsEnd(console->outputPane());
            eventLoop.quit();
        });
        eventLoop.exec();
    };
    console->executeCommand(QStringLiteral("cmd"), false);

    QVERIFY(shownInLoop);
    // Echo is off and the command writes nothing itself, so the timer's line must be the whole
    // content.
    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral("from the timer\n"));
}

void ConsoleOutputTest::outputOfQuickWakesReachesTheViewWhileTheCommandRuns()
{
    // Output that went in at wakes too close together to scroll at each is scrolled to while the command still runs.
    bool shownInLoop = false;
    QString lastLineInLoop;
    console->whileRunning = [&](const QString &) {
        writeInQuickWakes(console.get(), 3);
        // Events are handled here with no further writes, so a scroll put off during the quick
        // rounds has to happen by itself. The command is still running, which means its return
        // cannot be what brings the end into view.
        QTRY_VERIFY(showsItsEnd(console->outputPane()));
        shownInLoop = true;
        lastLineInLoop = lastPaneLine(console->outputPane());
    };
    console->executeCommand(QStringLiteral("cmd"), false);

    QVERIFY(shownInLoop);
    QCOMPARE(lastLineInLoop, QStringLiteral("round 2 line 99"));
}

void ConsoleOutputTest::endLeftToScrollToIsShownWhenTheCommandReturns()
{
    // When executeCommand returns, the end is in view even if nothing waited any more and its scroll had been put off.
    console->whileRunning = [this](const QString &) { writeInQuickWakes(console.get(), 3); };
    console->executeCommand(QStringLiteral("cmd"), false);

    QVERIFY(showsItsEnd(console->outputPane()));
    QCOMPARE(lastPaneLine(console->outputPane()), QStringLiteral("round 2 line 99"));
}

void ConsoleOutputTest::exceptionLeavesNoEditOpen()
{
    // After an exception passed through executeCommand, the output is shown and later echoes change the document at once.
    console->whileRunning = [this](const QString &) {
        for (int i = 0; i < 100; ++i) {
            console->echoOutput(QStringLiteral("before the throw %1").arg(i));
        }
        // Thrown after output has been written, so executeCommand is left by unwinding while it
        // has text to show.
        throw std::runtime_error("thrown");
    };
    QVERIFY_EXCEPTION_THROWN(console->executeCommand(QStringLiteral("throw"), true), std::runtime_error);
    QVERIFY(showsItsEnd(console->outputPane()));

    // An edit block left open would hold this signal back.
    QSignalSpy changes(console->outputPane()->document(), &QTextDocument::contentsChanged);
    console->echoOutput(QStringLiteral("later"));
    QCOMPARE(changes.count(), 1);
    QVERIFY(showsItsEnd(console->outputPane()));
}

void ConsoleOutputTest::outputTextWhileACommandRunsLeavesThePaneAlone_data()
{
    QTest::addColumn<bool>("asOutput");
    QTest::addColumn<QStringList>("written");

    const QList<QPair<const char *, QStringList>> texts = {
        {"plain", {QStringLiteral("abc")}},
        {"carriage return and line feed", {QStringLiteral("a\r\nb")}},
        {"carriage return alone", {QStringLiteral("a\rb")}},
        {"carriage return at the end", {QStringLiteral("a\r")}},
        {"paragraph separator", {QStringLiteral("a\u2029b")}},
        {"line separator", {QStringLiteral("a\u2028b")}},
        {"no-break space", {QStringLiteral("a\u00a0b")}},
        {"progress in place", {QStringLiteral("\r10%"), QStringLiteral("\r20%"), QStringLiteral("\r30%")}},
        {"shorter text over a line", {QStringLiteral("abcdef"), QStringLiteral("\rxy")}},
        {"carriage return, then a line feed in the next write", {QStringLiteral("abc\r"), QStringLiteral("\nnext")}},
    };
    // Each text gives two rows, 20 in all: one through the echo calls and one through the write
    // calls, since the two treat line ends and carriage returns differently.
    for (const auto &text : texts) {
        QTest::addRow("echoed, %s", text.first) << false << text.second;
        QTest::addRow("written, %s", text.first) << true << text.second;
    }
}

void ConsoleOutputTest::outputTextWhileACommandRunsLeavesThePaneAlone()
{
    // While a command runs, outputText() already holds what it echoed or wrote, carriage returns included,
    // exactly as the pane shows it once the command has ended, and asking for it changes nothing in the pane.
    QFETCH(bool, asOutput);
    QFETCH(QStringList, written);

    console->echoOutput(QStringLiteral("before"));
    // Leaves a line without a break, so the command's first write has something to continue or
    // overwrite. Written as output, "\r10%" replaces the first three characters of "open line" and
    // leaves "10%n line".
    console->writeOutput(QStringLiteral("open line"));
    QString textWhileRunning;
    // The two start out different, so the comparison fails if the lambda never runs.
    int revisionBefore = -1;
    int revisionAfter = -2;
    console->whileRunning = [&](const QString &) {
        // Each text goes in twice, as output and then as an error, before the next one. A carriage
        // return left at the end of a write therefore also meets a write in another colour.
        for (const QString &text : written) {
            if (asOutput) {
                console->writeOutput(text);
                console->writeError(text);
            } else {
                console->echoOutput(text);
                console->echoError(text);
            }
        }
        QTextDocument *document = console->outputPane()->document();
        // A document's revision rises when it is edited. Reading it right before and right after
        // outputText() shows whether the question itself pushed waiting text into the pane.
        revisionBefore = document->revision();
        textWhileRunning = console->outputText();
        revisionAfter = document->revision();
    };
    console->executeCommand(QStringLiteral("cmd"), false);

    QCOMPARE(revisionAfter, revisionBefore);
    // Nothing is written between taking this text and the command's end, so the pane may differ
    // from it only if outputText() missed or misread something still waiting.
    QCOMPARE(textWhileRunning, console->outputPane()->toPlainText());
    QCOMPARE(console->outputText(), console->outputPane()->toPlainText());
}

void ConsoleOutputTest::nestedCommandsShowTheirOutputInOrder()
{
    // A command run from inside another keeps the order of all output and shows the pane's end when it returns.
    bool shownAfterInner = false;
    // Both commands call this same lambda, so it branches on the command name; without the branch,
    // "inner" would start itself again without end.
    console->whileRunning = [&](const QString &command) {
        if (command == QLatin1String("outer")) {
            console->echoOutput(QStringLiteral("outer before"));
            console->executeCommand(QStringLiteral("inner"), true);
            // Taken while the outer command is still running: the inner return alone has to bring
            // the end into view.
            shownAfterInner = showsItsEnd(console->outputPane());
            console->echoError(QStringLiteral("outer after"));
        } else {
            console->echoOutput(QStringLiteral("inner output"));
        }
    };
    // Has to be stored before the outer command starts, because the inner one runs within it. The
    // result text appears after the inner command's own output and in the output colour; "outer"
    // has no entry and shows no result line.
    console->results.insert(QStringLiteral("inner"), CommandResult{true, QStringLiteral("inner result")});
    console->executeCommand(QStringLiteral("outer"), true);

    QVERIFY(shownAfterInner);
    QCOMPARE(paneFragments(console->outputPane()),
             (QStringList{QStringLiteral(">>> outer [#000000]"), QStringLiteral("outer before [#0000ff]"), QStringLiteral(">>> inner [#000000]"),
                          QStringLiteral("inner output [#0000ff]"), QStringLiteral("inner result [#0000ff]"),
                          QStringLiteral("outer after [#ff0000]")}));
    QVERIFY(showsItsEnd(console->outputPane()));
    // A single change for a later echo shows that the nested commands left no edit block open,
    // neither the inner nor the outer.
    QSignalSpy changes(console->outputPane()->document(), &QTextDocument::contentsChanged);
    console->echoOutput(QStringLiteral("later"));
    QCOMPARE(changes.count(), 1);
}

void ConsoleOutputTest::clearContentDuringACommand()
{
    // Clearing in the middle of a command drops what came before; what follows is shown.
    console->whileRunning = [this](const QString &) {
        for (int i = 0; i < 50; ++i) {
            console->echoOutput(QStringLiteral("gone %1").arg(i));
        }
        // The 50 lines may be in the document or still waiting to go in when this runs; both must
        // be dropped, or "gone" lines would turn up before "kept".
        console->clearContent();
        console->echoError(QStringLiteral("kept"));
    };
    console->executeCommand(QStringLiteral("cmd"), false);

    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral("kept\n"));
    QCOMPARE(paneFragments(console->outputPane()), QStringList{QStringLiteral("kept [#ff0000]")});
    QVERIFY(showsItsEnd(console->outputPane()));
}

// What the display shows after lines have scrolled in, pixels moved rather
// than repainted, is what painting the console afresh gives.
void ConsoleOutputTest::scrolledPaneShowsWhatAFreshPaintShows()
{
    // Other platforms, such as an offscreen one, have no server-side window whose pixels could be
    // read back.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("Needs a display server to read the shown pixels back from");
    }
    console->resize(420, 260);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));
    PaintCounter counter(console->outputPane()->viewport());
    for (int i = 0; i < 40; ++i) {
        // Waiting for a new paint in each round makes the lines scroll in step by step. Without
        // the wait, all 40 rounds could end in one full repaint and moved pixels would never be
        // tested.
        const int paints = counter.paints;
        console->executeCommand(QStringLiteral("command %1").arg(i), true);
        // The text is repeated 1 to 7 times depending on i, so row lengths vary and leftovers of a
        // longer row would show beside a shorter one.
        console->echoOutput(QStringLiteral("output %1 ").arg(i).repeated(i % 7 + 1));
        console->echoError(QStringLiteral("error %1").arg(i));
        QTRY_VERIFY(counter.paints > paints);
    }

    // Reads the window back from the screen. Both images are converted to one format because
    // QImage compares images of different formats as unequal.
    const auto shown = [&] {
        return console->screen()->grabWindow(console->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage painted = console->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Checked first because images of different size could never become equal, and the retry below
    // would only run into its timeout.
    QCOMPARE(shown().size(), painted.size());
    // The display server may still be drawing what it was sent.
    QTRY_VERIFY(shown() == painted);
}

void ConsoleOutputTest::paneShowsAndGivesBackWhatWasWritten_data()
{
    // The rows hold functions that take the console as an argument because Qt Test builds the
    // table before init() creates one. The explicit WriteSequence(...) is needed since a bare
    // lambda would not have the column's type.
    QTest::addColumn<WriteSequence>("writes");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QStringList>("colours");
    // Holds whole lines, not wrapped rows, and includes the empty line after a final break, which
    // the colours leave out.
    QTest::addColumn<QStringList>("painted");

    const QString blue = QStringLiteral(" [#0000ff]");
    const QString red = QStringLiteral(" [#ff0000]");
    const QString black = QStringLiteral(" [#000000]");
    // 700 characters, far too wide for the pane, so the line wraps over several rows.
    const QString longLine = QStringLiteral("0123456789").repeated(70);

    QTest::newRow("short lines") << WriteSequence([](RecordingConsole *console) {
        console->whileRunning = [console](const QString &) {
            console->echoOutput(QStringLiteral("one"));
            console->echoOutput(QString());
            console->echoError(QStringLiteral("two"));
        };
        console->executeCommand(QStringLiteral("cmd"), true);
    }) << QStringLiteral(">>> cmd\none\n\ntwo\n")
         << QStringList{QStringLiteral(">>> cmd") + black, QStringLiteral("one") + blue, QStringLiteral("two") + red}
         << QStringList{QStringLiteral(">>> cmd"), QStringLiteral("one"), QString(), QStringLiteral("two"), QString()};

    QTest::newRow("long line") << WriteSequence([longLine](RecordingConsole *console) {
        console->echoOutput(QStringLiteral("before"));
        // The line arrives as 300 and then 400 characters, yet it must end up as one line and one
        // run of colour, with no seam where the writes meet.
        console->writeOutput(longLine.left(300));
        console->writeOutput(longLine.mid(300) + QLatin1Char('\n'));
        console->echoOutput(QStringLiteral("after"));
    }) << QStringLiteral("before\n%1\nafter\n").arg(longLine)
         << QStringList{QStringLiteral("before") + blue, longLine + blue, QStringLiteral("after") + blue}
         << QStringList{QStringLiteral("before"), longLine, QStringLiteral("after"), QString()};

    QTest::newRow("paragraph separator, then line feeds") << WriteSequence([](RecordingConsole *console) {
        // A paragraph separator ends a line just as a line feed does, so it comes back as "\n" in
        // the plain text, also when both occur in one write.
        console->writeOutput(QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b\nc\n"));
        console->writeError(QStringLiteral("d\ne") + QChar(QChar::ParagraphSeparator) + QStringLiteral("f\n"));
    }) << QStringLiteral("a\nb\nc\nd\ne\nf\n")
         << QStringList{QStringLiteral("a") + blue, QStringLiteral("b") + blue, QStringLiteral("c") + blue, QStringLiteral("d") + red,
                        QStringLiteral("e") + red, QStringLiteral("f") + red}
         << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                        QStringLiteral("f"), QString()};

    QTest::newRow("carriage returns") << WriteSequence([](RecordingConsole *console) {
        // Each return goes back to the start of the line: "20%" covers "10%", and "30%" covers
        // that in the next write.
        console->writeOutput(QStringLiteral("10%\r20%"));
        console->writeOutput(QStringLiteral("\r30%\n"));
        // "XY" covers "ab" and gives "XYcdef". The error's "Z" goes on from there and replaces "c"
        // in red, which splits the line into three runs. Its line feed ends the line after "def"
        // and does not cut it at the cursor.
        console->writeOutput(QStringLiteral("abcdef\rXY"));
        console->writeError(QStringLiteral("Z\n"));
        // Written "\r\n" counts as one break, while the echoed "\r" below is a break of its own
        // followed by the echo's.
        console->writeOutput(QStringLiteral("keep\r\n"));
        console->echoOutput(QStringLiteral("echo\r"));
    }) << QStringLiteral("30%\nXYZdef\nkeep\necho\n\n")
         << QStringList{QStringLiteral("30%") + blue, QStringLiteral("XY") + blue, QStringLiteral("Z") + red,
                        QStringLiteral("def") + blue, QStringLiteral("keep") + blue, QStringLiteral("echo") + blue}
         << QStringList{QStringLiteral("30%"), QStringLiteral("XYZdef"), QStringLiteral("keep"), QStringLiteral("echo"), QString(),
                        QString()};

    QTest::newRow("colours in one line") << WriteSequence([](RecordingConsole *console) {
        console->setOutputColor(QColor(0, 128, 0));
        // The run ends in a space and the colour suffix starts with one, hence the two spaces in
        // the expected "out  [#008000]".
        console->writeOutput(QStringLiteral("out "));
        console->writeError(QStringLiteral("err "));
        console->writeOutput(QStringLiteral("out\nnext"));
        // An echo does not continue the open line "next" but starts a new one, unlike the writes
        // before it.
        console->echoError(QStringLiteral("own line"));
    }) << QStringLiteral("out err out\nnext\nown line\n")
         << QStringList{QStringLiteral("out  [#008000]"), QStringLiteral("err ") + red, QStringLiteral("out [#008000]"),
                        QStringLiteral("next [#008000]"), QStringLiteral("own line") + red}
         << QStringList{QStringLiteral("out err out"), QStringLiteral("next"), QStringLiteral("own line"), QString()};

    QTest::newRow("error details unfolded") << WriteSequence([](RecordingConsole *console) {
        console->echoOutput(QStringLiteral("before"));
        // The details stay out of the text until the error line is clicked. They end in a line
        // feed, and unfolding them must not add an empty line before "after".
        console->echoError(QStringLiteral("it failed"), QStringLiteral("    while executing\n\"fail\"\n"));
        console->echoOutput(QStringLiteral("after"));
        QTextEdit *pane = console->outputPane();
        QTextCursor error(pane->document());
        error.setPosition(pane->toPlainText().indexOf(QStringLiteral("failed")));
        // cursorRect() is in viewport coordinates, so the click has to be sent to the viewport and
        // not to the pane around it.
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, pane->cursorRect(error).center());
    }) << QStringLiteral("before\nit failed\n    while executing\n\"fail\"\nafter\n")
         << QStringList{QStringLiteral("before") + blue, QStringLiteral("it failed") + red,
                        QStringLiteral("    while executing") + red, QStringLiteral("\"fail\"") + red, QStringLiteral("after") + blue}
         << QStringList{QStringLiteral("before"), QStringLiteral("it failed"), QStringLiteral("    while executing"),
                        QStringLiteral("\"fail\""), QStringLiteral("after"), QString()};

    QTest::newRow("error details folded again") << WriteSequence([](RecordingConsole *console) {
        console->echoError(QStringLiteral("it failed"), QStringLiteral("trace"));
        console->echoOutput(QStringLiteral("after"));
        QTextEdit *pane = console->outputPane();
        QTextCursor error(pane->document());
        error.setPosition(2);
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, pane->cursorRect(error).center());
        QTextCursor details(pane->document());
        // Can be looked up only after the first click has put the details into the text. The text
        // is then "it failed\ntrace\nafter\n", so "trace" starts at 10 and the click lands at 12,
        // inside the word; a click there folds the details again.
        details.setPosition(pane->toPlainText().indexOf(QStringLiteral("trace")) + 2);
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, pane->cursorRect(details).center());
    }) << QStringLiteral("it failed\nafter\n") << QStringList{QStringLiteral("it failed") + red, QStringLiteral("after") + blue}
         << QStringList{QStringLiteral("it failed"), QStringLiteral("after"), QString()};

    QTest::newRow("scrollback trimmed by whole lines") << WriteSequence([](RecordingConsole *console) {
        console->setScrollbackLimit(10);
        console->whileRunning = [console](const QString &) {
            for (int i = 0; i < 25; ++i) {
                console->writeOutput(QStringLiteral("line %1\n").arg(i));
            }
            console->writeError(QStringLiteral("open"));
        };
        console->executeCommand(QStringLiteral("cmd"), false);
    }) << QStringLiteral("line 16\nline 17\nline 18\nline 19\nline 20\nline 21\nline 22\nline 23\nline 24\nopen")
         << QStringList{QStringLiteral("line 16") + blue, QStringLiteral("line 17") + blue, QStringLiteral("line 18") + blue,
                        QStringLiteral("line 19") + blue, QStringLiteral("line 20") + blue, QStringLiteral("line 21") + blue,
                        QStringLiteral("line 22") + blue, QStringLiteral("line 23") + blue, QStringLiteral("line 24") + blue,
                        QStringLiteral("open") + red}
         << QStringList{QStringLiteral("line 16"), QStringLiteral("line 17"), QStringLiteral("line 18"), QStringLiteral("line 19"),
                        QStringLiteral("line 20"), QStringLiteral("line 21"), QStringLiteral("line 22"), QStringLiteral("line 23"),
                        QStringLiteral("line 24"), QStringLiteral("open")};

    QTest::newRow("cleared") << WriteSequence([](RecordingConsole *console) {
        for (int i = 0; i < 50; ++i) {
            console->echoOutput(QStringLiteral("gone %1").arg(i));
        }
        // Clearing comes while a line is open with a carriage return waiting, and neither may
        // carry over. Afterwards "x\r" followed by "y" must leave just "y", so returns have to
        // work on the first line of an emptied pane too.
        console->writeOutput(QStringLiteral("open\r"));
        console->clearContent();
        console->writeOutput(QStringLiteral("x\r"));
        console->writeError(QStringLiteral("y\n"));
    }) << QStringLiteral("y\n") << QStringList{QStringLiteral("y") + red} << QStringList{QStringLiteral("y"), QString()};
}

void ConsoleOutputTest::paneShowsAndGivesBackWhatWasWritten()
{
    // The same writes give the same text, colours, painted lines, copy and find, however the pane keeps its lines.
    QFETCH(WriteSequence, writes);
    QFETCH(QString, plainText);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, painted);

    writes(console.get());
    QTextEdit *pane = console->outputPane();
    QCOMPARE(pane->toPlainText(), plainText);
    QCOMPARE(console->outputText(), plainText);
    QCOMPARE(paneFragments(pane), colours);
    // Has to hold before paintedLines() is used, which counts on the end of the text being in
    // view.
    QVERIFY(showsItsEnd(pane));
    // Retried because rows may still move while events are being handled.
    QTRY_COMPARE(paintedLines(pane), painted);

    // Copying all of it gives the text back with its line breaks.
    pane->selectAll();
    pane->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), plainText);

    // Find reaches the last line from the top, and the first line back from the end.
    const QString lastLine = plainText.split(QLatin1Char('\n'), Qt::SkipEmptyParts).last();
    pane->moveCursor(QTextCursor::Start);
    QVERIFY(pane->find(lastLine));
    // A search from the top stops at the first match, so a row's last line must not occur earlier
    // in its text, not even in other letter case, which find() ignores by default.
    QCOMPARE(pane->textCursor().selectionStart(), int(plainText.lastIndexOf(lastLine)));
    pane->moveCursor(QTextCursor::End);
    // Searching backward stops at the last match, so for position 0 the first line must not be
    // empty or occur again further down.
    QVERIFY(pane->find(plainText.section(QLatin1Char('\n'), 0, 0), QTextDocument::FindBackward));
    QCOMPARE(pane->textCursor().selectionStart(), 0);
}

// Supplies main() with an application object and runs the tests. The moc file has to be included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ConsoleOutputTest)

#include "tst_consoleoutput.moc"
