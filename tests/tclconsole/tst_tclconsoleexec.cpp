/*
 * Runs Tcl scripts in a real console widget and checks what its pane then shows, above all for
 * exec with program output redirected into the console's stdout or stderr. Each test gets a fresh
 * fixture, evaluates a script through the console or directly on its interpreter, and compares the
 * pane's lines, each prefixed with its colour, with the expected ones. The data-driven tests pair
 * a table of rows with one short body. Others watch timing: output during a command, after it, or
 * as the console is torn down. The last group covers carriage returns, which overwrite the open
 * line.
 */
#include "consolefixture.h"
#include "../eventloop.h"
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::TclInterpreter;

namespace {

// What the pane shows of a command run without echo, and what it returned.
struct Outcome {
    // Blue marks stdout and red marks stderr, so "blue:before" is the line "before" written to
    // stdout. Black, seen only where a line is typed at the prompt, marks the echo.
    QStringList lines;
    // Tells about the script as a whole: a script that catches an error of exec still succeeds.
    bool success;
    // The script's result on success, the error message on failure.
    QString message;
};

} // namespace

class TclConsoleExecTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // added there.
    void redirectionsIntoTheConsoleWorkAsInTclsh_data();
    void redirectionsIntoTheConsoleWorkAsInTclsh();
    void largeOutputIsShownWhole_data();
    void largeOutputIsShownWhole();
    void programOutputShowsWhileTheCommandRuns();
    void backgroundProgramOutputShowsLater();
    void programOutputShowsBeforeTheChannelCloses();
    void fileThatCannotBeMadeIsExecsError();
    void programRunByTheHostShowsOnceTheLoopRuns();
    void programOutputIsShownBeforeTeardown();
    void redirectionAfterTheConsoleWentFails();
    void carriageReturnRedrawsTheLine_data();
    void carriageReturnRedrawsTheLine();
    void echoAfterACarriageReturnKeepsTheLine();

private:
    // Evaluates the script through the console and takes the pane's lines as soon as it returns,
    // so output that arrives later is not in the Outcome.
    Outcome run(const QString &script) const;

    // Owned here and replaced for each test. A test may reset it early to see what teardown does.
    std::unique_ptr<ConsoleFixture> fixture;
};

void TclConsoleExecTest::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip in initTestCase skips every test of the class, not just this function.
    QSKIP("The programs run here (sh, echo, seq, printf) are Unix ones");
#endif
}

void TclConsoleExecTest::init()
{
    // A new console for each test keeps channel settings such as -buffering or -translation, and a
    // closed stdout, from reaching the next one.
    fixture = std::make_unique<ConsoleFixture>();
    fixture->console->resize(500, 300);
    // A failure here makes Qt Test pass over the test function, so no test runs against a window
    // that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(fixture->console.get()));
}

void TclConsoleExecTest::cleanup()
{
    // Runs after failed tests too, and does nothing where the test has already reset the fixture.
    fixture.reset();
}

Outcome TclConsoleExecTest::run(const QString &script) const
{
    const CommandResult result = fixture->console->executeCommand(script, false);
    return {fixture->lines(), result.success, result.message};
}

void TclConsoleExecTest::redirectionsIntoTheConsoleWorkAsInTclsh_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    // The process id in an -errorcode reads as "pid".
    const QString errorOf = QStringLiteral("catch {%1} message options; list $message [lreplace [dict get $options -errorcode] 1 1 pid]");

    QTest::newRow("stdout, between the script's lines") << QStringLiteral("puts before; exec echo program >@stdout; puts after")
                                                        << QStringList{QStringLiteral("blue:before"), QStringLiteral("blue:program"), QStringLiteral("blue:after")}
                                                        << true << QString();
    QTest::newRow("stderr, between the script's lines")
        << QStringLiteral("puts stderr before; exec sh -c {echo program >&2} 2>@stderr; puts stderr after")
        << QStringList{QStringLiteral("red:before"), QStringLiteral("red:program"), QStringLiteral("red:after")} << true << QString();
    // Neither the script's first write nor the program ends the line, so three writes from two
    // sources must join into one: "a " + "b" + " c".
    QTest::newRow("continues the open line") << QStringLiteral("puts -nonewline {a }; exec printf b >@stdout; puts { c}")
                                             << QStringList{QStringLiteral("blue:a b c")} << true << QString();
    // With full buffering "before" is still in Tcl's channel buffer when exec starts. It has to be
    // flushed first, or the program's line would come ahead of it.
    QTest::newRow("after output the script buffered")
        << QStringLiteral("fconfigure stdout -buffering full; puts before; exec echo program >@stdout; puts after")
        << QStringList{QStringLiteral("blue:before"), QStringLiteral("blue:program"), QStringLiteral("blue:after")} << true << QString();
    // The program wrote to stdout and the script then writes to stderr, so the order has to hold
    // across the two channels, not just within one.
    QTest::newRow("after a write to the other channel")
        << QStringLiteral("exec echo program >@stdout; puts stderr after")
        << QStringList{QStringLiteral("blue:program"), QStringLiteral("red:after")} << true << QString();
    // Both streams go to one destination, so the order of the writes survives, and the line from
    // the program's stderr is blue because it went into stdout.
    QTest::newRow(">&@stdout keeps both streams in order")
        << QStringLiteral("exec sh -c {echo 1; echo 2 >&2; echo 3} >&@stdout")
        << QStringList{QStringLiteral("blue:1"), QStringLiteral("blue:2"), QStringLiteral("blue:3")} << true << QString();
    QTest::newRow("2>@1 keeps both streams in order")
        << QStringLiteral("exec sh -c {echo 1; echo 2 >&2; echo 3} >@stdout 2>@1")
        << QStringList{QStringLiteral("blue:1"), QStringLiteral("blue:2"), QStringLiteral("blue:3")} << true << QString();
    // With two destinations the order between them is not kept: o1, e1, o2, e2 are written and o1,
    // o2, e1, e2 are shown.
    QTest::newRow("both channels: stdout's lines, then stderr's")
        << QStringLiteral("exec sh -c {echo o1; echo e1 >&2; echo o2; echo e2 >&2} >@stdout 2>@stderr")
        << QStringList{QStringLiteral("blue:o1"), QStringLiteral("blue:o2"), QStringLiteral("red:e1"), QStringLiteral("red:e2")} << true << QString();
    // The braces keep Tcl from touching the backslashes, so printf itself turns \n into line ends.
    // Only the last program of the pipeline writes into the console.
    QTest::newRow("a pipeline") << QStringLiteral("exec printf {b\\na\\n} | sort >@stdout")
                                << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")} << true << QString();
    // Tcl's exec fails when a program writes to a stderr that is not redirected, even if it exits
    // with 0. What went to stdout is shown all the same.
    QTest::newRow("stderr not redirected is exec's error")
        << QStringLiteral("exec sh -c {echo out; echo warning >&2} >@stdout") << QStringList{QStringLiteral("blue:out")} << false
        << QStringLiteral("warning");
    // exec captures the stdout that is not redirected and drops its final newline, so the message
    // is "result" and the pane shows only the note.
    QTest::newRow("stdout not redirected is exec's result")
        << QStringLiteral("exec sh -c {echo result; echo note >&2} 2>@stderr") << QStringList{QStringLiteral("red:note")} << true
        << QStringLiteral("result");
    // The catch makes the script succeed, and its result is a list of exec's message and error
    // code. An error code of CHILDSTATUS 4711 3 reads CHILDSTATUS pid 3, since lreplace swaps the
    // element at index 1.
    QTest::newRow("a program that fails") << errorOf.arg(QStringLiteral("exec sh -c {echo partial; exit 3} >@stdout"))
                                          << QStringList{QStringLiteral("blue:partial")} << true
                                          << QStringLiteral("{child process exited abnormally} {CHILDSTATUS pid 3}");
    // The shell kills itself: $$ is its own process id, which the braces hide from Tcl's variable
    // substitution.
    QTest::newRow("a program that is killed") << errorOf.arg(QStringLiteral("exec sh -c {echo partial; kill -TERM $$} >&@stdout"))
                                              << QStringList{QStringLiteral("blue:partial")} << true
                                              << QStringLiteral("{child killed: software termination signal} "
                                                                "{CHILDKILLED pid SIGTERM {software termination signal}}");
    // Does not use errorOf: this error code has no process id, and replacing its element at index
    // 1 would overwrite ENOENT.
    QTest::newRow("a program that does not exist")
        << QStringLiteral("catch {exec no-such-program-here >@stdout} message options; list $message [dict get $options -errorcode]")
        << QStringList() << true
        << QStringLiteral("{couldn't execute \"no-such-program-here\": no such file or directory} {POSIX ENOENT {no such file or directory}}");
    // Written out for the same reason: the element at index 1 is OPERATION here.
    QTest::newRow("stdout cannot be read")
        << QStringLiteral("catch {exec cat <@stdout} message options; list $message [dict get $options -errorcode]") << QStringList() << true
        << QStringLiteral("{channel \"stdout\" wasn't opened for reading} {TCL OPERATION EXEC BADCHAN}");
}

void TclConsoleExecTest::redirectionsIntoTheConsoleWorkAsInTclsh()
{
    // A program redirected into the console's stdout or stderr shows in the channel's colour, in order with the script's
    // own writes, and exec returns and fails exactly as in tclsh.
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    QFETCH(bool, success);
    QFETCH(QString, message);

    const Outcome outcome = run(script);

    QCOMPARE(outcome.lines, lines);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.success, success);
}

void TclConsoleExecTest::largeOutputIsShownWhole_data()
{
    QTest::addColumn<QString>("script");
    // Both counts include the line "end" that the script writes after the program, in the colour
    // of the channel it goes to.
    QTest::addColumn<int>("blueLines");
    QTest::addColumn<int>("redLines");
    QTest::addColumn<QString>("lastLine");

    // Far more than a pipe holds: a program writing into one that only this thread drains would never end.
    QTest::newRow("200,000 lines on stdout") << QStringLiteral("exec seq 1 200000 >@stdout; puts end") << 200001 << 0
                                              << QStringLiteral("blue:end");
    // The red count is 100001 because "end" goes to stderr here: 100000 numbers on each channel,
    // plus that line.
    QTest::newRow("200,000 lines on both channels")
        << QStringLiteral("exec sh -c {seq 1 100000; seq 100001 200000 >&2} >@stdout 2>@stderr; puts stderr end") << 100000 << 100001
        << QStringLiteral("red:end");
    // Each line is 999 characters and a newline, so 50000 lines make 50 MB. The double quotes let
    // Tcl expand string repeat before the shell sees the command.
    QTest::newRow("50 MB in long lines") << QStringLiteral("exec sh -c \"yes [string repeat x 999] | head -n 50000\" >@stdout; puts end")
                                         << 50001 << 0 << QStringLiteral("blue:end");
}

void TclConsoleExecTest::largeOutputIsShownWhole()
{
    // Whatever a program writes reaches the pane whole and in order, and the script goes on after it.
    QFETCH(QString, script);
    QFETCH(int, blueLines);
    QFETCH(int, redLines);
    QFETCH(QString, lastLine);

    const CommandResult result = fixture->console->executeCommand(script, false);

    QVERIFY2(result.success, qPrintable(result.message));
    const QStringList lines = fixture->lines();
    // Comes before the looks at the first and last line, which need a list that is not empty. A
    // failed QCOMPARE leaves the function.
    QCOMPARE(lines.size(), blueLines + redLines);
    QCOMPARE(lines.constLast(), lastLine);
    // Index of the first red line. A final blue "end" is counted in blueLines but is no numbered
    // line, so it is taken off: 200001 gives 200000. With a red "end" the 100000 blue lines stay
    // as they are, and index 100000 holds "red:100001".
    const int firstRed = blueLines - (lastLine.startsWith(QLatin1String("blue")) ? 1 : 0);
    // Tells the two kinds of row apart: "blue:1" has 6 characters, a line of the 50 MB row 1004.
    if (lines.constFirst().size() < 100) {
        // Numbered lines: each once, in order.
        for (int i = 0; i < lines.size() - 1; ++i) {
            const QString colour = i < firstRed ? QStringLiteral("blue:") : QStringLiteral("red:");
            QCOMPARE(lines.at(i), colour + QString::number(i + 1));
        }
    } else {
        const QString line = QStringLiteral("blue:") + QString(999, QLatin1Char('x'));
        // Stops one short of the end, because the last line is "end" and was compared above.
        QVERIFY(std::all_of(lines.cbegin(), lines.cend() - 1, [&](const QString &each) { return each == line; }));
    }
}

void TclConsoleExecTest::programOutputShowsWhileTheCommandRuns()
{
    // What a program wrote shows at the next safe point, before the script that ran it ends.
    bool shownWhileRunning = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Counts only while the command is busy. Without that check, a line that appears as the
        // command ends would pass as well.
        if (fixture->console->isBusy() && fixture->lines() == QStringList{QStringLiteral("blue:early")}) {
            shownWhileRunning = true;
        }
    });
    watch.start(10);

    // The after 300 keeps the script running once the program has ended, which gives the 10 ms
    // timer time to see the line.
    const Outcome outcome = run(QStringLiteral("exec echo early >@stdout; after 300"));

    QVERIFY(shownWhileRunning);
    QCOMPARE(outcome.lines, QStringList{QStringLiteral("blue:early")});
}

void TclConsoleExecTest::backgroundProgramOutputShowsLater()
{
    // A program left running in the background shows what it writes after its command has returned.
    const Outcome outcome = run(QStringLiteral("exec sh -c {sleep 0.2; echo late} >@stdout &; puts now"));

    QVERIFY2(outcome.success, qPrintable(outcome.message));
    // The program sleeps 0.2 s before it writes, so only the script's own line is there when the
    // command returns.
    QCOMPARE(outcome.lines, QStringList{QStringLiteral("blue:now")});
    // The event loop has to run for the late line to appear, so this polls instead of comparing
    // once.
    QVERIFY(runEventLoopUntil([&] { return fixture->lines() == QStringList{QStringLiteral("blue:now"), QStringLiteral("blue:late")}; }));
}

void TclConsoleExecTest::programOutputShowsBeforeTheChannelCloses()
{
    // A script that closes the console's stdout after a program wrote into it loses none of the program's output.
    const Outcome outcome = run(QStringLiteral("exec echo last >@stdout; close stdout"));

    QVERIFY2(outcome.success, qPrintable(outcome.message));
    QCOMPARE(outcome.lines, QStringList{QStringLiteral("blue:last")});
}

void TclConsoleExecTest::fileThatCannotBeMadeIsExecsError()
{
    // With a temporary folder that is none, exec says why it cannot redirect into the console, and starts nothing.
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    // The test's own executable exists but is a file, so making a file beneath it fails with "not
    // a directory".
    qputenv("TMPDIR", QFile::encodeName(QCoreApplication::applicationFilePath()));
    const Outcome outcome = run(QStringLiteral("exec sh -c {echo ran} >@stdout"));
    // Restored before the checks, because a failed one returns at once and would leave the bad
    // folder to later tests. A null value means the variable was not set, which differs from set
    // but empty.
    temporaryFolder.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporaryFolder);

    QVERIFY(!outcome.success);
    QCOMPARE(outcome.message, QStringLiteral("couldn't create the temporary file that \"stdout\" hands to programs: not a directory"));
    QCOMPARE(outcome.lines, QStringList());
    // The next redirection, with a temporary folder, works.
    QCOMPARE(run(QStringLiteral("exec echo ran >@stdout")).lines, QStringList{QStringLiteral("blue:ran")});
}

void TclConsoleExecTest::programRunByTheHostShowsOnceTheLoopRuns()
{
    // A program the host's own evaluation runs shows once Qt's loop runs, as the script's buffered output does.
    fixture->interpreter().executeCommand(QStringLiteral("exec echo host >@stdout"));

    // The host's call bypasses the console's executeCommand, so the line is waited for with the
    // loop running.
    QVERIFY(runEventLoopUntil([&] { return fixture->lines() == QStringList{QStringLiteral("blue:host")}; }));
}

void TclConsoleExecTest::programOutputIsShownBeforeTeardown()
{
    // What a program wrote and nothing read back yet reaches the pane before the console goes.
    QTextDocument *document = fixture->pane()->document();
    QString lastText;
    // The text is copied at each change because the document goes with the console. With the
    // document as context, the connection ends with it too.
    connect(document, &QTextDocument::contentsChanged, document, [&] { lastText = document->toPlainText(); });
    fixture->interpreter().executeCommand(QStringLiteral("exec echo last >@stdout"));

    // The test runs no event loop between the command and this reset, so teardown itself has to
    // bring out whatever is still unread.
    fixture.reset();

    // Read straight from the document, so there is no colour prefix, and the final line end is
    // kept.
    QCOMPARE(lastText, QStringLiteral("last\n"));
}

void TclConsoleExecTest::redirectionAfterTheConsoleWentFails()
{
    // An interpreter that outlives its console keeps the console's channels, which then take no program: exec fails
    // as for any channel without a file, and nothing breaks.
    auto *tclInterpreter = dynamic_cast<TclInterpreter *>(&fixture->interpreter());
    // The cast gives null for any other kind of interpreter, and the copy below dereferences it.
    QVERIFY(tclInterpreter);
    TclInterpreter copy(*tclInterpreter);
    copy.executeCommand(QStringLiteral("exec echo before >@stdout"));

    fixture.reset();

    // The script ends with set message, so its result is the error text and not the 1 that catch
    // returns.
    QCOMPARE(copy.executeCommand(QStringLiteral("catch {exec echo after >@stdout} message; set message")),
             QStringLiteral("channel \"stdout\" wasn't opened for writing"));
}

void TclConsoleExecTest::carriageReturnRedrawsTheLine_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // Each value is at least as long as the one before, from 0% to 100%, so nothing of an older
    // one is left over.
    QTest::newRow("a counter") << QStringLiteral("for {set i 0} {$i <= 100} {incr i 25} {puts -nonewline \"\\r$i%\"}; puts {}")
                               << QStringList{QStringLiteral("blue:100%")};
    // Only as many characters as are written get replaced: "xy" takes the place of "ab", and
    // "cdef" stays.
    QTest::newRow("overwrites character by character") << QStringLiteral("puts -nonewline abcdef; puts \"\\rxy\"")
                                                        << QStringList{QStringLiteral("blue:xycdef")};
    // The return has to be remembered from one write to the next: the x of the second write lands
    // on the a.
    QTest::newRow("at a write's end") << QStringLiteral("puts -nonewline \"abc\\r\"; puts x") << QStringList{QStringLiteral("blue:xbc")};
    // A return followed by a line feed is a plain line end, even when the two come in separate
    // writes, so "abc" is kept whole.
    QTest::newRow("\\r\\n across two writes") << QStringLiteral("puts -nonewline \"abc\\r\"; puts -nonewline \"\\ndef\"; puts {}")
                                              << QStringList{QStringLiteral("blue:abc"), QStringLiteral("blue:def")};
    QTest::newRow("\\r\\n in one write") << QStringLiteral("puts \"abc\\r\"; puts def")
                                         << QStringList{QStringLiteral("blue:abc"), QStringLiteral("blue:def")};
    QTest::newRow("crlf translation") << QStringLiteral("fconfigure stdout -translation crlf; puts a; puts b")
                                      << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")};
    // The overwriting text brings its own colour: "ok" replaces the red "ER", and the remaining
    // "ROR" stays red on the same line.
    QTest::newRow("after a coloured piece") << QStringLiteral("puts -nonewline stderr ERROR; puts \"\\rok\"")
                                            << QStringList{QStringLiteral("blue:okred:ROR")};
    QTest::newRow("past the line's end") << QStringLiteral("puts -nonewline ab; puts \"\\rwxyz\"") << QStringList{QStringLiteral("blue:wxyz")};
    // The line feed does not cut the line where the writing stands: "bcdef" stays behind the x,
    // and y starts the next line.
    QTest::newRow("a line feed keeps the rest") << QStringLiteral("puts -nonewline abcdef; puts \"\\rx\\ny\"")
                                                << QStringList{QStringLiteral("blue:xbcdef"), QStringLiteral("blue:y")};
    QTest::newRow("on an empty line") << QStringLiteral("puts -nonewline \"\\r\"; puts a") << QStringList{QStringLiteral("blue:a")};
    QTest::newRow("only the last line") << QStringLiteral("puts first; puts -nonewline second; puts \"\\rSEC\"")
                                        << QStringList{QStringLiteral("blue:first"), QStringLiteral("blue:SECond")};
    // Such a character takes two QChars. Each of x and y must replace a whole one, leaving "b";
    // counting QChars, both would be used up on the first.
    QTest::newRow("a character beyond U+FFFF counts once") << QStringLiteral("puts -nonewline \"\\U1F600\\U1F600b\"; puts \"\\rxy\"")
                                                           << QStringList{QStringLiteral("blue:xyb")};
    // With this translation each puts ends in a return instead of a line feed, so "ab" overwrites
    // the start of "long". The switch back to lf lets the last puts end the line.
    QTest::newRow("cr translation") << QStringLiteral("fconfigure stdout -translation cr; puts long; puts ab; fconfigure stdout -translation lf; puts {}")
                                    << QStringList{QStringLiteral("blue:abng")};
    // Here the returns come from a program: printf makes them from \r, and prints %% as a single
    // percent sign.
    QTest::newRow("a program's progress") << QStringLiteral("exec printf {10%%\\r50%%\\r100%%\\n} >@stdout")
                                          << QStringList{QStringLiteral("blue:100%")};
}

void TclConsoleExecTest::carriageReturnRedrawsTheLine()
{
    // A carriage return goes back to the start of the open line and what follows overwrites it, as in a terminal.
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    const Outcome outcome = run(script);

    QVERIFY2(outcome.success, qPrintable(outcome.message));
    QCOMPARE(outcome.lines, lines);
}

void TclConsoleExecTest::echoAfterACarriageReturnKeepsTheLine()
{
    // A line left after a carriage return is kept when the next command's echo starts a line of its own.
    fixture->type(QStringLiteral("puts -nonewline \"50%\\r\""));
    fixture->type(QStringLiteral("puts done"));

    // The echo must neither overwrite "50%" nor continue its line. The parentheses round the list
    // keep the QCOMPARE macro from splitting it at its commas.
    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts -nonewline \"50%\\r\""), QStringLiteral("blue:50%"),
                                            QStringLiteral("black:>>> puts done"), QStringLiteral("blue:done")}));
}

QTEST_MAIN(TclConsoleExecTest)

#include "tst_tclconsoleexec.moc"
