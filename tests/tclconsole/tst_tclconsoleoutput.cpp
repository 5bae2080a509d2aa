#include "consolefixture.h"
#include "../eventloop.h"
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QAction>
#include <QEventLoop>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextLayout>
#include <QTimer>

#include <functional>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::TclInterpreter;

namespace {

// A host command that runs whatever the test puts in it.
int hostCommand(ClientData clientData, Tcl_Interp *, int, const char **)
{
    (*static_cast<std::function<void()> *>(clientData))();
    // The script goes on with its next command whatever the closure found, so a closure hands its
    // findings back through captured variables.
    return TCL_OK;
}

// Builds the expected pane lines of a counting loop: blueLines("before", 2) gives "blue:before 0"
// and "blue:before 1", and a count of 0 gives an empty list.
QStringList blueLines(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        // The second arg() works on the result of the first, so a prefix must not contain a place
        // marker such as %2.
        lines << QStringLiteral("blue:%1 %2").arg(prefix).arg(i);
    }
    return lines;
}

} // namespace

class TclConsoleOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scriptThatEntersTclEventLoopKeepsItsOutput_data();
    void scriptThatEntersTclEventLoopKeepsItsOutput();
    void outputIsShownWhileAHostCommandRunsAnEventLoop();
    void commandEndingInAnErrorLeavesNoEditOpen();
    void toolbarCallbackRunFromInsideACommand();
    void hostCommandThatExecutesACommand();
    void piecesOfALineShowAsOneLine_data();
    void piecesOfALineShowAsOneLine();
    void echoAfterAnOpenLineStartsALineOfItsOwn();
    void channelSettingsShowWhatTheScriptWrote_data();
    void channelSettingsShowWhatTheScriptWrote();
    void bufferedOutputShowsBeforeTheHostWaits();
    void bufferedOutputIsWrittenBeforeTeardown();
    void writableHandlerOnAnOutputChannelNeverFired_data();
    void writableHandlerOnAnOutputChannelNeverFired();
    void backgroundErrorsShowInThePane_data();
    void backgroundErrorsShowInThePane();
    void backgroundErrorInQtsLoopShowsInThePane();
    void backgroundErrorCommandGoesWithItsConsole();
    void scriptsTkerrorAnswersBackgroundErrors_data();
    void scriptsTkerrorAnswersBackgroundErrors();
    void tkerrorDeletingTheConsole_data();
    void tkerrorDeletingTheConsole();
    void eventHandlersOutputShowsFromQtsLoop_data();
    void eventHandlersOutputShowsFromQtsLoop();

private:
    // The interpreter is handed the bare pointer, so the closure must stay alive for as long as a
    // script can still call the command. The tests keep it in a local variable that outlasts their
    // last script.
    void addHostCommand(const QString &name, std::function<void()> *body);
    // Clicks the first character of a line of the pane, as a user unfolds an error.
    void clickOnLine(int line) const;

    // Owns the console under test. Some tests reset it themselves to watch the teardown, so it can
    // be null by the time cleanup() runs.
    std::unique_ptr<ConsoleFixture> fixture;
};

void TclConsoleOutputTest::clickOnLine(int line) const
{
    const QTextCursor start = paneLine(fixture->pane(), line);
    QTest::mouseClick(fixture->pane()->viewport(), Qt::LeftButton, Qt::NoModifier, fixture->pane()->cursorRect(start).center() + QPoint(4, 0));
}

void TclConsoleOutputTest::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    // At this height the 100 or 200 lines some tests write cannot fit, so finding the end in view
    // means that the pane really scrolled.
    fixture->console->resize(500, 300);
    // Layout, scroll positions and mouse clicks need a window that is on screen. If this fails,
    // QtTest skips the test function but still calls cleanup().
    QVERIFY(QTest::qWaitForWindowExposed(fixture->console.get()));
}

void TclConsoleOutputTest::cleanup()
{
    // Resetting an already empty pointer does nothing, which covers the tests that delete the
    // console themselves.
    fixture.reset();
}

void TclConsoleOutputTest::addHostCommand(const QString &name, std::function<void()> *body)
{
    // The closure's address travels as client data, and hostCommand casts it back to exactly this
    // type; any other pointer type here would break that cast.
    fixture->interpreter().addCommand(name, &hostCommand, body, QStringLiteral("test command"));
}

void TclConsoleOutputTest::scriptThatEntersTclEventLoopKeepsItsOutput_data()
{
    QTest::addColumn<QString>("wait");

    // This row handles the events that are pending and returns, while the next two block in Tcl's
    // loop until a timer fires 20 ms later.
    QTest::newRow("update") << QStringLiteral("update");
    QTest::newRow("vwait") << QStringLiteral("after 20 {set ::done 1}; vwait ::done");
    // The dialog is destroyed by the timer while tkwait is waiting for it, so no window is left
    // over.
    QTest::newRow("tkwait on a dialog") << QStringLiteral("toplevel .d; after 20 {destroy .d}; tkwait window .d");
}

void TclConsoleOutputTest::scriptThatEntersTclEventLoopKeepsItsOutput()
{
    // Output around Tcl's own event loop stands in order and in view when the command returns.
    QFETCH(QString, wait);

    // The error line comes after the wait, so the expected order also shows that output from
    // before the loop is not pushed behind it.
    const QString script = QStringLiteral("for {set i 0} {$i < 100} {incr i} {puts \"before $i\"}; %1; puts stderr after").arg(wait);
    // With true the command is echoed to the pane. With false, as other tests pass it, neither the
    // command nor its result appears, and the expected lines hold just what the script wrote.
    fixture->console->executeCommand(script, true);

    // 102 lines in all: the echo, 100 numbered lines and the red one.
    QCOMPARE(fixture->lines(), QStringList{echoed(script)} + blueLines(QStringLiteral("before"), 100)
                                   + QStringList{QStringLiteral("red:after")});
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::outputIsShownWhileAHostCommandRunsAnEventLoop()
{
    // What a script wrote before a host command runs Qt's event loop is laid out and in view during that loop.
    bool shownInLoop = false;
    // QTRY_VERIFY spins Qt's event loop until the condition holds or its time runs out. On a
    // timeout it returns from the closure alone, so the flag stays false and the script carries
    // on.
    std::function<void()> wait = [&] {
        QTRY_VERIFY(showsItsEnd(fixture->pane()));
        shownInLoop = true;
    };
    addHostCommand(QStringLiteral("host_wait"), &wait);

    fixture->type(QStringLiteral("for {set i 0} {$i < 200} {incr i} {puts \"line $i\"}; host_wait; puts done"));

    // Also fails if the script never reached host_wait, which the closure could not report by
    // itself.
    QVERIFY(shownInLoop);
    // The line written after the loop must still arrive, so the pane has to take output again once
    // the host command has returned.
    QCOMPARE(fixture->lines().constLast(), QStringLiteral("blue:done"));
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::commandEndingInAnErrorLeavesNoEditOpen()
{
    // A script that fails after writing shows its output and error, and a later host echo changes the pane at once.
    fixture->type(QStringLiteral("puts written; error boom"));

    // The text written before the failure stays, and the message follows on a red line of its own.
    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts written; error boom"), QStringLiteral("blue:written"),
                                            QStringLiteral("red:boom")}));
    QVERIFY(showsItsEnd(fixture->pane()));

    // A document inside an edit block holds this signal back until the block is closed, so the
    // count shows whether the failed command left one open.
    QSignalSpy changes(fixture->pane()->document(), &QTextDocument::contentsChanged);
    fixture->console->echoOutput(QStringLiteral("host"));
    // Zero would mean that the change is still held back, and more than one that a single echo
    // reaches the document in several steps.
    QCOMPARE(changes.count(), 1);
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::toolbarCallbackRunFromInsideACommand()
{
    // A toolbar callback triggered while a command runs executes as a command of its own, in order.
    fixture->console->executeCommand(QStringLiteral("add_toolbar_action Press {puts from-callback}"), false);
    // The action exists only after the script above has run, so it is looked up here and not in
    // init().
    QAction *press = fixture->toolbarAction(QStringLiteral("Press"));
    QVERIFY(press);
    // trigger() runs the callback at once, so its command starts and ends while the outer script
    // is still inside press.
    std::function<void()> trigger = [press] {
        press->trigger();
    };
    addHostCommand(QStringLiteral("press"), &trigger);

    fixture->console->executeCommand(QStringLiteral("puts before; press; puts after"), false);

    // The callback's command is echoed in black although the outer one, run with false, is not.
    // Its lines stand between "before" and "after", where the script triggered it.
    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("blue:before"), QStringLiteral("black:>>> puts from-callback"),
                                            QStringLiteral("blue:from-callback"), QStringLiteral("blue:after")}));
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::hostCommandThatExecutesACommand()
{
    // A command that executes another through the console keeps every line in order; each command ends in view.
    bool shownAfterInner = false;
    // The view is checked right after the inner command returns, before the outer script writes
    // again, so a later scroll cannot make up for a missing one.
    std::function<void()> nested = [&] {
        fixture->console->executeCommand(QStringLiteral("puts stderr inner"), true);
        shownAfterInner = showsItsEnd(fixture->pane());
    };
    addHostCommand(QStringLiteral("nested"), &nested);

    fixture->type(QStringLiteral("puts outer; nested; puts again"));

    // The inner echo starts after "outer" has been shown. If the outer command's output were kept
    // until its end, "outer" would land below "inner".
    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts outer; nested; puts again"), QStringLiteral("blue:outer"),
                                            QStringLiteral("black:>>> puts stderr inner"), QStringLiteral("red:inner"),
                                            QStringLiteral("blue:again")}));
    QVERIFY(shownAfterInner);
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::piecesOfALineShowAsOneLine_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // In these rows puts adds the line feed and -nonewline leaves it out, so "A" followed by "B\n"
    // is one line, AB.
    QTest::newRow("two pieces") << QStringLiteral("puts -nonewline A; puts B") << QStringList{QStringLiteral("blue:AB")};
    QTest::newRow("a prompt") << QStringLiteral("puts -nonewline {Name: }; puts Tcl") << QStringList{QStringLiteral("blue:Name: Tcl")};
    // Four writes make one line: three single dots and then "done" with its line feed.
    QTest::newRow("progress dots") << QStringLiteral("foreach i {1 2 3} {puts -nonewline .}; puts done") << QStringList{QStringLiteral("blue:...done")};
    // The puts {} at the end of each row writes nothing but a line feed. The blank after each cell
    // is part of the text, so the expected lines end in one.
    QTest::newRow("a table cell by cell") << QStringLiteral("foreach r {1 2} {foreach c {a b} {puts -nonewline \"$c$r \"}; puts {}}")
                                          << QStringList{QStringLiteral("blue:a1 b1 "), QStringLiteral("blue:a2 b2 ")};
    // Both channels share the open line. The second colour name marks where the red piece begins,
    // not a new line.
    QTest::newRow("error after output") << QStringLiteral("puts -nonewline stdout O; puts stderr E")
                                        << QStringList{QStringLiteral("blue:Ored:E")};
    QTest::newRow("output after error") << QStringLiteral("puts -nonewline stderr E; puts O") << QStringList{QStringLiteral("red:Eblue:O")};
    QTest::newRow("a line feed ends the open line") << QStringLiteral("puts -nonewline A; puts {}; puts B")
                                                    << QStringList{QStringLiteral("blue:A"), QStringLiteral("blue:B")};
    // After "A\n" the lone line feed closes a line that has no text. Such a line has no colour
    // either, hence the plain empty string.
    QTest::newRow("a line feed alone makes an empty line") << QStringLiteral("puts A; puts -nonewline \"\\n\"; puts B")
                                                           << QStringList{QStringLiteral("blue:A"), QString(), QStringLiteral("blue:B")};
    // One write can both end a line and open another: A is finished, and B waits for the C of the
    // next puts.
    QTest::newRow("text after the last line feed stays open") << QStringLiteral("puts -nonewline \"A\\nB\"; puts C")
                                                              << QStringList{QStringLiteral("blue:A"), QStringLiteral("blue:BC")};
    // A command's result is not a continuation of its output: 5 goes below the open A instead of
    // making A5.
    QTest::newRow("the result starts a line") << QStringLiteral("puts -nonewline A; set x 5") << QStringList{QStringLiteral("blue:A"), QStringLiteral("blue:5")};
    QTest::newRow("the error starts a line") << QStringLiteral("puts -nonewline A; error boom")
                                             << QStringList{QStringLiteral("blue:A"), QStringLiteral("red:boom")};
}

void TclConsoleOutputTest::piecesOfALineShowAsOneLine()
{
    // Writes that do not end their line continue it, each piece in its channel's colour, as in a terminal.
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    fixture->type(script);

    // The echo of the typed script comes first and is built by the same helper in each row, so the
    // tables list the output alone.
    QCOMPARE(fixture->lines(), QStringList{echoed(script)} + lines);
}

void TclConsoleOutputTest::echoAfterAnOpenLineStartsALineOfItsOwn()
{
    // A typed command and a host's echo start on a fresh line after an open one; the next write opens a line again.
    fixture->type(QStringLiteral("puts -nonewline A"));
    // The echo of this command has to close the line left open by A, or the prompt would be glued
    // to it.
    fixture->type(QStringLiteral("puts -nonewline B"));
    fixture->console->echoError(QStringLiteral("host"));
    // The echoed "host" has ended its line, so C opens a new one. As the next command is not
    // echoed, D joins it: a line stays open across two commands.
    fixture->console->executeCommand(QStringLiteral("puts -nonewline C"), false);
    fixture->console->executeCommand(QStringLiteral("puts D"), false);
    fixture->console->echoOutput(QStringLiteral("again"));

    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts -nonewline A"), QStringLiteral("blue:A"),
                                            QStringLiteral("black:>>> puts -nonewline B"), QStringLiteral("blue:B"), QStringLiteral("red:host"),
                                            QStringLiteral("blue:CD"), QStringLiteral("blue:again")}));
}

void TclConsoleOutputTest::channelSettingsShowWhatTheScriptWrote_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // The last character is one byte, E9, in iso8859-1 and two, C3 A9, in UTF-8, so decoding with
    // the wrong encoding changes the text.
    const QString cafe = QStringLiteral("caf\u00e9");
    // Nothing in the script flushes the channel, so the line can show only if the buffer is
    // emptied for it.
    QTest::newRow("full buffering") << QStringLiteral("fconfigure stdout -buffering full") << QStringLiteral("puts kept")
                                    << QStringList{QStringLiteral("blue:kept")};
    // The script writes e first, but it waits in the full buffer of stderr. The order between
    // channels follows when the text leaves the buffers, not the order of the puts calls.
    QTest::newRow("full buffering, two channels") << QStringLiteral("fconfigure stderr -buffering full")
                                                  << QStringLiteral("puts stderr e; puts o")
                                                  << QStringList{QStringLiteral("blue:o"), QStringLiteral("red:e")};
    // Line buffering lets text go at a line feed, and this prompt has none, so without a flush it
    // would stay unseen.
    QTest::newRow("line buffering, line left open") << QStringLiteral("fconfigure stdout -buffering line")
                                                    << QStringLiteral("puts -nonewline {Name: }") << QStringList{QStringLiteral("blue:Name: ")};
    // 40 characters and a line feed are 41 bytes, more than four buffers of 10, and the pieces
    // have to join into one line again.
    QTest::newRow("a small buffer") << QStringLiteral("fconfigure stdout -buffering full -buffersize 10")
                                    << QStringLiteral("puts [string repeat x 40]") << QStringList{QStringLiteral("blue:") + QString(40, QLatin1Char('x'))};
    // The euro sign takes three bytes in UTF-8, so a cut after five bytes falls inside the second
    // character. Its first bytes have to be kept until the rest arrives.
    QTest::newRow("a small buffer cuts characters") << QStringLiteral("fconfigure stdout -buffering full -buffersize 5")
                                                    << QStringLiteral("puts \u20ac\u20ac\u20ac\u20ac") << QStringList{QStringLiteral("blue:\u20ac\u20ac\u20ac\u20ac")};
    QTest::newRow("iso8859-1") << QStringLiteral("fconfigure stdout -encoding iso8859-1") << QStringLiteral("puts ") + cafe
                               << QStringList{QStringLiteral("blue:") + cafe};
    // Binary writes one byte for each character, here E9 for the last, which is not a complete
    // UTF-8 sequence by itself.
    QTest::newRow("binary") << QStringLiteral("fconfigure stdout -encoding binary") << QStringLiteral("puts ") + cafe
                            << QStringList{QStringLiteral("blue:") + cafe};
    QTest::newRow("iso8859-1 on stderr") << QStringLiteral("fconfigure stderr -encoding iso8859-1") << QStringLiteral("puts stderr ") + cafe
                                         << QStringList{QStringLiteral("red:") + cafe};
    // Each of these characters takes two bytes in Shift_JIS, so a cut after five bytes splits the
    // third one. Decoding has to carry state from one piece to the next here as well.
    QTest::newRow("shift_jis cut by the buffer") << QStringLiteral("fconfigure stdout -encoding shiftjis -buffering full -buffersize 5")
                                                 << QStringLiteral("puts \u65e5\u672c\u8a9e\u65e5\u672c\u8a9e")
                                                 << QStringList{QStringLiteral("blue:\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e")};
    // The same word leaves as different bytes before and after the change, on one open line. Each
    // piece has to be read in the encoding that was set when it was written.
    QTest::newRow("encoding changed between writes") << QStringLiteral("fconfigure stdout -encoding iso8859-1")
                                                     << QStringLiteral("puts -nonewline ") + cafe + QStringLiteral("; fconfigure stdout -encoding utf-8; puts ") + cafe
                                                     << QStringList{QStringLiteral("blue:") + cafe + cafe};
    // The pair of carriage return and line feed counts as one line end: no empty line between a
    // and b, and no stray character after them.
    QTest::newRow("crlf") << QStringLiteral("fconfigure stdout -translation crlf") << QStringLiteral("puts a; puts b")
                          << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")};
    // Nine letters and the carriage return fill the 10 bytes exactly, so the line feed comes in
    // the next piece. A carriage return at the end of a piece cannot be judged until the next byte
    // is known.
    QTest::newRow("crlf cut by the buffer") << QStringLiteral("fconfigure stdout -translation crlf -buffering full -buffersize 10")
                                            << QStringLiteral("puts aaaaaaaaa; puts b")
                                            << QStringList{QStringLiteral("blue:aaaaaaaaa"), QStringLiteral("blue:b")};
    // Each line end returns to the start of the line, as on a terminal.
    QTest::newRow("cr") << QStringLiteral("fconfigure stdout -translation cr") << QStringLiteral("puts a; puts b")
                        << QStringList{QStringLiteral("blue:b")};
    // Tcl turns \0 into a NUL character. QStringLiteral takes its length from the array, so the
    // expected text keeps the b, and output cut at the NUL would not match.
    QTest::newRow("NUL") << QString() << QStringLiteral("puts a\\0b") << QStringList{QStringLiteral("blue:a\u0000b")};
    // The script stacks its own transform on stdout, so what reaches the pane is its upper-case
    // output. The two writes must still join into one line.
    QTest::newRow("a transform") << QStringLiteral("namespace eval upper {namespace export *; namespace ensemble create;"
                                                   " proc initialize {h m} {return {initialize finalize write}};"
                                                   " proc finalize h {}; proc write {h d} {string toupper $d}};"
                                                   " chan push stdout upper")
                                 << QStringLiteral("puts -nonewline a; puts b") << QStringList{QStringLiteral("blue:AB")};
    // Bytes outside any valid sequence read as Tcl reads them, one character each, and the line end after them is not held back.
    QTest::newRow("bytes that are not UTF-8 before a line end")
        << QStringLiteral("namespace eval raw {namespace export *; namespace ensemble create;"
                          " proc initialize {h m} {return {initialize finalize write}};"
                          " proc finalize h {}; proc write {h d} {return [binary format H* f4908080]$d}};"
                          " chan push stdout raw")
        << QStringLiteral("puts a")
        << QStringList{QStringLiteral("blue:\u00f4\u0090\u0080\u0080a\u00f4\u0090\u0080\u0080")};
}

void TclConsoleOutputTest::channelSettingsShowWhatTheScriptWrote()
{
    // Whatever a script sets on its channels, the pane shows the text it wrote, whole lines as one.
    QFETCH(QString, settings);
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    // The settings run as a command of their own, which shows that they stay in force for the next
    // one. The NUL row passes an empty command here.
    fixture->console->executeCommand(settings, false);
    fixture->console->executeCommand(script, false);

    QCOMPARE(fixture->lines(), lines);
}

void TclConsoleOutputTest::bufferedOutputShowsBeforeTheHostWaits()
{
    // What a host's own evaluation leaves in a buffer shows once Qt's loop waits for events.
    fixture->interpreter().executeCommand(QStringLiteral("fconfigure stdout -buffering full; puts -nonewline waiting"));
    // Makes sure that the text is still held back; otherwise the check after the loop would prove
    // nothing.
    QVERIFY(fixture->lines().isEmpty());

    QEventLoop loop;
    // A zero timer ends the loop almost as soon as it starts, so the text has to come out without
    // waiting for user input or a later timer.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();

    QCOMPARE(fixture->lines(), QStringList{QStringLiteral("blue:waiting")});
}

void TclConsoleOutputTest::bufferedOutputIsWrittenBeforeTeardown()
{
    // Output still buffered when the console is deleted reaches the pane before it goes.
    QTextDocument *document = fixture->pane()->document();
    QString lastText;
    // Copies the text at each change, as the document cannot be asked once it is deleted. Having
    // the document as context ends the connection with it.
    connect(document, &QTextDocument::contentsChanged, document, [&] { lastText = document->toPlainText(); });
    // Written through the interpreter, without a line feed and on a fully buffered channel, so
    // nothing but the teardown can bring it out.
    fixture->interpreter().executeCommand(QStringLiteral("fconfigure stderr -buffering full; puts -nonewline stderr last"));

    fixture.reset();

    QCOMPARE(lastText, QStringLiteral("last"));
}

// Regression: the output channels' watch procedure did nothing, so a
// writable handler on stdout or stderr never fired and a script waiting for
// it hung. Both are always writable, as Tcl's own channels of the kind: a
// handler fires at once and again while it stays, in the console's
// interpreter and a child's; neither is readable. Once no handler is left,
// nothing wakes the idle host for them.
void TclConsoleOutputTest::writableHandlerOnAnOutputChannelNeverFired_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");

    for (const char *channel : {"stdout", "stderr"}) {
        const QString name = QString::fromLatin1(channel);
        QTest::addRow("%s, vwait", channel)
            << QStringLiteral("set w 0; after 1000 {set w timeout}; fileevent %1 writable {set w fired}; vwait w; "
                              "fileevent %1 writable {}; set w")
                   .arg(name)
            << QStringLiteral("fired");
        QTest::addRow("%s, again while it stays", channel)
            << QStringLiteral("set n 0; fileevent %1 writable {if {[incr ::n] == 3} {fileevent %1 writable {}; set ::w 1}}; vwait w; set n")
                   .arg(name)
            << QStringLiteral("3");
        QTest::addRow("%s, writes from the handler", channel)
            << QStringLiteral("chan event %1 writable {puts %1 written; chan event %1 writable {}; set ::w 1}; vwait w; set w").arg(name)
            << QStringLiteral("1");
        QTest::addRow("%s, in a child", channel)
            << QStringLiteral("interp create k; k eval {set w 0; after 1000 {set w timeout}; fileevent %1 writable {set w fired}; vwait w; "
                              "fileevent %1 writable {}; set w}")
                   .arg(name)
            << QStringLiteral("fired");
        QTest::addRow("%s, readable", channel) << QStringLiteral("catch {fileevent %1 readable {set r 1}} m; set m").arg(name)
                                               << QStringLiteral("channel is not readable");
    }
}

void TclConsoleOutputTest::writableHandlerOnAnOutputChannelNeverFired()
{
    QFETCH(QString, script);
    QFETCH(QString, result);

    // How often the idle host wakes in 300 ms.
    const auto idleWakeUps = [] {
        int wakeUps = 0;
        QEventLoop idle;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &idle, [&wakeUps] { ++wakeUps; });
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        return wakeUps;
    };
    ConsoleFixture fixture;
    const int before = idleWakeUps();
    const CommandResult outcome = fixture.console->executeCommand(script, false);
    QCOMPARE(outcome.message, result);
    QVERIFY(outcome.success);

    // A timer left armed would wake the host tens of thousands of times; a
    // loaded machine delivers the window system's late events in between.
    const int after = idleWakeUps();
    QVERIFY2(after <= 2 * before + 500, qPrintable(QStringLiteral("%1 before, %2 after").arg(before).arg(after)));
}

void TclConsoleOutputTest::backgroundErrorsShowInThePane_data()
{
    // "folded" is the pane before a click on its first line and "lines" the pane after it. Rows
    // without a trace give the same list twice.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("folded");
    QTest::addColumn<QStringList>("lines");

    // The timer fires inside update, which also runs the idle work where Tcl reports background
    // errors, so the report is complete before the command returns.
    QTest::newRow("after script") << QStringLiteral("after 0 {error boom}; update") << QStringList{QStringLiteral("red:boom")}
                                  << QStringList{QStringLiteral("red:boom"), QStringLiteral("red:    while executing"),
                                                 QStringLiteral("red:\"error boom\""), QStringLiteral("red:    (\"after\" script)")};
    // vwait ends as soon as the handler sets ::got, before the error is reported; the update after
    // it lets the report run. Tcl removes a channel handler that fails, so the data still unread
    // in the pipe does not raise the error again.
    QTest::newRow("channel event") << QStringLiteral("lassign [chan pipe] r w; chan event $r readable {set ::got 1; error readable};"
                                                     " puts $w x; flush $w; vwait ::got; update")
                                   << QStringList{QStringLiteral("red:readable")}
                                   << QStringList{QStringLiteral("red:readable"), QStringLiteral("red:    while executing"),
                                                  QStringLiteral("red:\"error readable\"")};
    // The second argument of error gives the start of the trace, so "while executing" is missing
    // and Tcl adds just the line about the after script.
    QTest::newRow("trace of the script's own") << QStringLiteral("after 0 {error boom {in my code}}; update")
                                               << QStringList{QStringLiteral("red:boom")}
                                               << QStringList{QStringLiteral("red:boom"), QStringLiteral("red:in my code"),
                                                              QStringLiteral("red:    (\"after\" script)")};
    QTest::newRow("a script's own bgerror") << QStringLiteral("proc bgerror m {puts \"mine: $m\"}; after 0 {error boom}; update")
                                            << QStringList{QStringLiteral("blue:mine: boom")} << QStringList{QStringLiteral("blue:mine: boom")};
    // A handler set with interp bgerror receives the message and the dictionary of return options,
    // so the lambda takes two parameters.
    QTest::newRow("a script's own handler") << QStringLiteral("interp bgerror {} {apply {{m o} {puts \"handler: $m\"}}}; after 0 {error boom}; update")
                                            << QStringList{QStringLiteral("blue:handler: boom")}
                                            << QStringList{QStringLiteral("blue:handler: boom")};
    // With the break code, Tcl drops the reports still waiting, so "two" does not appear.
    QTest::newRow("break drops the queued errors")
        << QStringLiteral("proc bgerror m {puts \"first: $m\"; return -code break}; after 0 {error one}; after 0 {error two}; update")
        << QStringList{QStringLiteral("blue:first: one")} << QStringList{QStringLiteral("blue:first: one")};
    // The handler's own message, "not mine", is not shown: the pane reports the error that started
    // it, with its trace.
    QTest::newRow("a failing tkerror leaves the error to the console")
        << QStringLiteral("proc tkerror m {error {not mine}}; after 0 {error boom}; update") << QStringList{QStringLiteral("red:boom")}
        << QStringList{QStringLiteral("red:boom"), QStringLiteral("red:    while executing"), QStringLiteral("red:\"error boom\""),
                       QStringLiteral("red:    (\"after\" script)")};
}

void TclConsoleOutputTest::backgroundErrorsShowInThePane()
{
    // A background error shows in the pane, in the error colour with its stack trace folded, and opens no Tk window;
    // a script's own bgerror or handler comes first, with Tcl's rules.
    QFETCH(QString, script);
    QFETCH(QStringList, folded);
    QFETCH(QStringList, lines);

    const CommandResult result = fixture->console->executeCommand(script, false);

    // An error in an event handler does not fail the command whose update ran it.
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(fixture->lines(), folded);
    // Asked of the interpreter directly, so the question leaves no trace in the pane. An error
    // dialog of Tk would be listed as a child of the main window.
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("winfo children .")), QString());
    // The stack trace unfolds under the message on a click.
    clickOnLine(0);
    // For the rows with a handler of their own this shows that a click on ordinary output changes
    // nothing.
    QCOMPARE(fixture->lines(), lines);
}

void TclConsoleOutputTest::backgroundErrorInQtsLoopShowsInThePane()
{
    // An after script that fails once the command has returned shows its error while the host's loop runs, without a dialog.
    fixture->type(QStringLiteral("after 0 {error late}"));

    // The full unfolded text; the wait below compares just its first line, because the trace
    // starts out folded.
    const QStringList error{QStringLiteral("red:late"), QStringLiteral("red:    while executing"), QStringLiteral("red:\"error late\""),
                            QStringLiteral("red:    (\"after\" script)")};
    // After the echoed command and the timer's name, its trace folded.
    QVERIFY(runEventLoopUntil([&] { return fixture->lines().mid(2) == error.mid(0, 1); }));
    clickOnLine(2);
    QCOMPARE(fixture->lines().mid(2), error);
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("winfo children .")), QString());
}

void TclConsoleOutputTest::backgroundErrorCommandGoesWithItsConsole()
{
    // The console's bgerror, renamed, is gone with the console from an interpreter that outlives it.
    auto *tclInterpreter = dynamic_cast<TclInterpreter *>(&fixture->interpreter());
    // The copy needs the concrete type, and the cast gives null if the fixture uses another
    // interpreter class.
    QVERIFY(tclInterpreter);
    // Gives the test a way to ask about the commands once the console and its fixture are gone.
    TclInterpreter copy(*tclInterpreter);
    // Under its new name the command can no longer be removed by deleting "bgerror", so the
    // console has to keep track of the command itself.
    copy.executeCommand(QStringLiteral("rename bgerror report_in_background"));
    // Shows that the rename found a command to move. Without this, the empty answer at the end
    // could mean that there never was one.
    QCOMPARE(copy.executeCommand(QStringLiteral("info commands report_in_background")), QStringLiteral("report_in_background"));

    fixture.reset();

    // info commands answers with an empty string when no command has the name.
    QCOMPARE(copy.executeCommand(QStringLiteral("info commands report_in_background")), QString());
}

// The console's background error handler calls a script's `tkerror`, as
// Tk's own does. Three errors queued together reach it
// from Qt's loop, one by one, and its `break` drops those still queued.
void TclConsoleOutputTest::scriptsTkerrorAnswersBackgroundErrors_data()
{
    QTest::addColumn<QString>("tkerror");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("three queued errors") << QStringLiteral("proc tkerror m {puts \"tkerror: $m\"}")
                                         << QStringList{QStringLiteral("blue:tkerror: one"), QStringLiteral("blue:tkerror: two"),
                                                        QStringLiteral("blue:tkerror: three")};
    QTest::newRow("break drops the rest") << QStringLiteral("proc tkerror m {puts \"tkerror: $m\"; return -code break}")
                                          << QStringList{QStringLiteral("blue:tkerror: one")};
}

void TclConsoleOutputTest::scriptsTkerrorAnswersBackgroundErrors()
{
    QFETCH(QString, tkerror);
    QFETCH(QStringList, lines);

    fixture->console->executeCommand(tkerror + QStringLiteral("; after 0 {error one}; after 0 {error two}; after 0 {error three}"), false);

    QVERIFY2(runEventLoopUntil([&] { return fixture->lines() == lines; }), qPrintable(fixture->lines().join(QLatin1Char('\n'))));
    // Nothing follows, and Tk opened no dialog.
    fixture->console->executeCommand(QStringLiteral("update"), false);
    QCOMPARE(fixture->lines(), lines);
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("winfo children .")), QString());
}

// A tkerror that deletes the console, and then answers or fails: the
// console goes, nothing touches it afterwards, and the next one works.
void TclConsoleOutputTest::tkerrorDeletingTheConsole_data()
{
    QTest::addColumn<QString>("tkerror");

    // The two rows differ in how the handler ends after the console is gone: by returning normally
    // or by raising an error of its own, which must not be reported to the deleted pane.
    QTest::newRow("then answers") << QStringLiteral("proc tkerror m {drop_console}");
    QTest::newRow("then fails") << QStringLiteral("proc tkerror m {drop_console; error {not mine}}");
}

void TclConsoleOutputTest::tkerrorDeletingTheConsole()
{
    QFETCH(QString, tkerror);

    // This runs inside the tkerror procedure, so the console is deleted while the call that
    // reports the error is still on the stack.
    std::function<void()> drop = [this] { fixture.reset(); };
    addHostCommand(QStringLiteral("drop_console"), &drop);
    // The second error is queued so that there is still one to report when the console goes.
    fixture->console->executeCommand(tkerror + QStringLiteral("; after 0 {error one}; after 0 {error two}"), false);

    // Spins Qt's loop, where the timers fire. The loop gets control back after the handler has
    // returned, so the unwinding is over as well.
    QTRY_VERIFY(!fixture);
    // A second console in the same process would suffer from shared state that the first one left
    // damaged.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("after 0 {error three}; update"), false);
    // Only the new error is there: neither "one" nor "two" finds its way into the second console.
    QCOMPARE(next.lines(), QStringList{QStringLiteral("red:three")});
}

void TclConsoleOutputTest::eventHandlersOutputShowsFromQtsLoop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // The handler runs after the command has ended, so no end of a command empties the buffer for
    // it.
    QTest::newRow("left in a buffer") << QStringLiteral("fconfigure stdout -buffering full; after 0 {puts -nonewline late}")
                                      << QStringList{QStringLiteral("blue:late")};
    // The line left open by the first timer is continued by the second one 20 ms later, on the
    // other channel, giving "blue:Ared:B".
    QTest::newRow("a line in two handlers") << QStringLiteral("after 0 {puts -nonewline A}; after 20 {puts stderr B}")
                                            << QStringList{QStringLiteral("blue:Ared:B")};
}

void TclConsoleOutputTest::eventHandlersOutputShowsFromQtsLoop()
{
    // What event handlers write after their command returned shows while the host's loop waits, lines joined as written.
    QFETCH(QString, script);
    QFETCH(QStringList, lines);

    fixture->console->executeCommand(script, false);

    // In between the pane can rightly show "blue:A", so the test waits for the final state and
    // does not compare the first change.
    QVERIFY(runEventLoopUntil([&] { return fixture->lines() == lines; }));
}

// Creates a QApplication, which widgets need, and hands the test object to QtTest. The include
// below brings in the meta-object code of a Q_OBJECT class defined in a source file.
QTEST_MAIN(TclConsoleOutputTest)

#include "tst_tclconsoleoutput.moc"
