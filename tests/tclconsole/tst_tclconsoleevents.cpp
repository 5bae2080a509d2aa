// Tcl's event loop inside the host's: what a user types at a shown console
// runs its events while Qt's loop runs, and Qt keeps running while Tcl waits.
// Every wait below is a running QEventLoop with no Tcl call of the test's own.

#include "consolefixture.h"
#include "../eventloop.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTextDocument>
#include <QTimer>

namespace {

// The argument that makes this program a host whose console has a Thread
// worker run `exit 13`.
constexpr char workerExitsArgument[] = "--worker-exits";

int runHostWhoseWorkerExits(int argc, char **argv)
{
    QApplication app(argc, argv);
    ConsoleFixture fixture;
    fixture.console->executeCommand(QStringLiteral("package require Thread; set w [thread::create]; thread::send -async $w {exit 13}"), false);
    // Qt's loop runs, as in a host, until the worker's exit ends the process.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

QStringList paneLines(const ConsoleFixture &fixture)
{
    return fixture.pane()->toPlainText().split(QLatin1Char('\n'));
}

// Runs Qt's loop until every line of @p expected stands in the pane, in that order.
bool waitForLines(const ConsoleFixture &fixture, const QStringList &expected)
{
    const auto shown = [&] {
        const QStringList lines = paneLines(fixture);
        int from = 0;
        for (const QString &line : expected) {
            from = lines.indexOf(line, from);
            if (from < 0) {
                return false;
            }
            ++from;
        }
        return true;
    };
    return runEventLoopUntil(shown);
}

} // namespace

class TclConsoleEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void eventsRunInQtsLoop_data();
    void eventsRunInQtsLoop();
    void tkToplevelIsMapped();
    void queuedVirtualEventFiresItsBinding();
    void tkButtonRunsItsCommandOnAQueuedClick();
    void serverAcceptsAndClientReadsByEvents();
    void workerThreadWaitedForeverOnItsSocket_data();
    void workerThreadWaitedForeverOnItsSocket();
    void hostTimerTicksWhileTclWaits_data();
    void hostTimerTicksWhileTclWaits();
    void tclTimersFireInsideAModalDialog();
    void timerWaitedForTheDialogDuringVwait_data();
    void timerWaitedForTheDialogDuringVwait();
    void toolbarCallbackDuringVwaitRunsAtGlobalLevel();
    void twoConsolesRunTheirOwnTimers();
    void workerExitCrashedTheHost();
    void updateNeverReturnedWithASecondConsole_data();
    void updateNeverReturnedWithASecondConsole();
    void nestedReadLeavesTheWaitingReadItsLine_data();
    void nestedReadLeavesTheWaitingReadItsLine();
    void nestedCommandTypedWhileHandlerWaitsNeverRan_data();
    void nestedCommandTypedWhileHandlerWaitsNeverRan();
    void nestedTypedCommandsAreBounded();

private:
    SecondConsole second;
};

// Each test runs with its consoles alone and with a second console open.
void TclConsoleEventsTest::initTestCase_data()
{
    addSecondConsoleRows();
}

void TclConsoleEventsTest::init()
{
    second.openIfAsked();
}

void TclConsoleEventsTest::cleanup()
{
    second.close();
}

// Timers, idle callbacks and events a script queues itself run once the command has returned.
void TclConsoleEventsTest::eventsRunInQtsLoop_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("after") << QStringLiteral("after 50 {puts fired}") << QStringList{QStringLiteral("fired")};
    QTest::newRow("periodic after")
        << QStringLiteral("proc tick {n} {puts tick$n; if {$n < 3} {after 20 [list tick [incr n]]}}; after 20 {tick 1}")
        << QStringList{QStringLiteral("tick1"), QStringLiteral("tick2"), QStringLiteral("tick3")};
    QTest::newRow("after idle") << QStringLiteral("after idle {puts idle}") << QStringList{QStringLiteral("idle")};
}

void TclConsoleEventsTest::eventsRunInQtsLoop()
{
    QFETCH(QString, command);
    QFETCH(QStringList, expected);

    ConsoleFixture fixture;
    fixture.type(command);
    QVERIFY2(waitForLines(fixture, expected), qPrintable(fixture.pane()->toPlainText()));
}

// A toplevel made at the prompt is mapped by Tk's own events.
void TclConsoleEventsTest::tkToplevelIsMapped()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("toplevel .t; bind .t <Map> {puts mapped}; pack [label .t.l -text hello]"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("mapped")}), qPrintable(fixture.pane()->toPlainText()));
}

// An event a script queues itself wakes nothing; it runs once Qt's loop is idle.
void TclConsoleEventsTest::queuedVirtualEventFiresItsBinding()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("toplevel .e; bind .e <Map> {puts mapped}; bind .e <<Ping>> {puts ping}"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("mapped")}), qPrintable(fixture.pane()->toPlainText()));
    fixture.type(QStringLiteral("event generate .e <<Ping>> -when tail"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("ping")}), qPrintable(fixture.pane()->toPlainText()));
}

// A click queued to a Tk button runs its -command through Tk's own bindings.
void TclConsoleEventsTest::tkButtonRunsItsCommandOnAQueuedClick()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("toplevel .b; pack [button .b.go -text Go -command {puts clicked}]; bind .b.go <Map> {puts shown}"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("shown")}), qPrintable(fixture.pane()->toPlainText()));
    fixture.type(QStringLiteral("foreach e {<Enter> <ButtonPress-1> <ButtonRelease-1>} {event generate .b.go $e -x 2 -y 2 -when tail}"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("clicked")}), qPrintable(fixture.pane()->toPlainText()));
}

// A server socket accepts a client, and the client's readable event delivers the greeting.
void TclConsoleEventsTest::serverAcceptsAndClientReadsByEvents()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("proc greet {ch addr port} {puts accepted; puts $ch hello; close $ch}; "
                                "set server [socket -server greet -myaddr 127.0.0.1 0]; "
                                "set client [socket 127.0.0.1 [lindex [chan configure $server -sockname] 2]]; "
                                "chan event $client readable {if {[gets $client line] >= 0} {puts \"got $line\"}"
                                " elseif {[eof $client]} {close $client; puts closed}}"));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("accepted"), QStringLiteral("got hello"), QStringLiteral("closed")}),
             qPrintable(fixture.pane()->toPlainText()));
}

// Regression: the notifier of a worker thread served no file events, so a
// worker of the Thread package that served a socket in its event loop waited
// for ever. A worker serves a socket on 127.0.0.1 by `chan event`, and the
// console's interpreter talks to it: reading the answer blocked (only the
// worker's events run), by an event of its own, or serving the worker.
void TclConsoleEventsTest::workerThreadWaitedForeverOnItsSocket_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");

    // The worker echoes each line it reads on the connections it accepts; a
    // client not accepted in time sees its connection closed, not a wait for ever.
    const QString echoingWorker = QStringLiteral(
        "package require Thread; "
        "set worker [thread::create {"
        " proc accept {ch addr port} {chan configure $ch -buffering line; chan event $ch readable [list echo $ch]};"
        " proc echo {ch} {if {[gets $ch line] >= 0} {puts $ch \"worker: $line\"} elseif {[eof $ch]} {close $ch}};"
        " set server [socket -server accept -myaddr 127.0.0.1 0]; after 10000 {close $server}; thread::wait}]; "
        "set client [socket 127.0.0.1 [thread::send $worker {lindex [chan configure $server -sockname] 2}]]; "
        "chan configure $client -buffering line; puts $client hello; ");
    const QString ending = QStringLiteral("; close $client; thread::release -wait $worker; puts \"answer: $reply\"");

    QTest::newRow("console reads blocked") << echoingWorker + QStringLiteral("gets $client reply") + ending
                                           << QStringLiteral("answer: worker: hello");
    QTest::newRow("console reads by an event")
        << echoingWorker + QStringLiteral("after 10000 {set reply timeout}; chan event $client readable {gets $client reply}; vwait reply")
               + ending
        << QStringLiteral("answer: worker: hello");
    // The worker connects to the console's server and waits for its answer.
    QTest::newRow("worker reads the console's answer")
        << QStringLiteral("package require Thread; "
                          "proc accept {ch addr port} {chan configure $ch -buffering line;"
                          " chan event $ch readable [list apply {ch {if {[gets $ch line] >= 0} {puts $ch \"console: $line\"}"
                          " else {close $ch}}} $ch]}; "
                          "set server [socket -server accept -myaddr 127.0.0.1 0]; "
                          "set worker [thread::create]; after 10000 {set reply timeout}; "
                          "thread::send -async $worker [list apply {{port main} {"
                          " set s [socket 127.0.0.1 $port]; chan configure $s -buffering line;"
                          " chan event $s readable [list apply {{s main} {gets $s line; close $s; thread::send -async $main [list set reply $line]}} $s $main];"
                          " puts $s hello}} [lindex [chan configure $server -sockname] 2] [thread::id]]; "
                          "vwait reply; close $server; thread::release -wait $worker; puts \"answer: $reply\"")
        << QStringLiteral("answer: console: hello");
}

void TclConsoleEventsTest::workerThreadWaitedForeverOnItsSocket()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    if (second.fixture && qstrcmp(QTest::currentDataTag(), "worker reads the console's answer") == 0) {
        QSKIP("the Thread package runs what a worker sends the main thread in one interpreter of that thread, "
              "which need not be this console's");
    }

    ConsoleFixture fixture;
    fixture.type(command);
    QVERIFY2(paneLines(fixture).contains(answer), qPrintable(fixture.pane()->toPlainText()));
}

// While a typed command waits for Tcl events, the host's timer goes on
// ticking; on its third tick the host sets the variable the command waits for.
void TclConsoleEventsTest::hostTimerTicksWhileTclWaits_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("vwait") << QStringLiteral("set ::hostFlag {}; after 10000 {set ::hostFlag timeout}; vwait ::hostFlag; puts $::hostFlag");
    QTest::newRow("update loop") << QStringLiteral("set ::hostFlag {}; set t [clock milliseconds]; "
                                                   "while {$::hostFlag eq {} && [clock milliseconds] - $t < 10000} {update}; "
                                                   "puts $::hostFlag");
}

void TclConsoleEventsTest::hostTimerTicksWhileTclWaits()
{
    QFETCH(QString, command);

    ConsoleFixture fixture;
    int ticks = 0;
    QTimer hostTimer;
    QObject::connect(&hostTimer, &QTimer::timeout, &hostTimer, [&] {
        if (++ticks == 3) {
            fixture.interpreter().executeCommand(QStringLiteral("set ::hostFlag ticked"));
        }
    });
    hostTimer.start(10);
    fixture.type(command);
    QCOMPARE(paneLines(fixture).count(QStringLiteral("ticked")), 1);
    QVERIFY(ticks >= 3);
}

// A host's modal dialog runs Qt's loop, and Tcl's timers fire inside it.
void TclConsoleEventsTest::tclTimersFireInsideAModalDialog()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("proc tick {n} {puts dialog$n; if {$n < 3} {after 20 [list tick [incr n]]}}; after 20 {tick 1}"));

    QDialog dialog(fixture.console.get());
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &dialog, [&] {
        if (paneLines(fixture).contains(QStringLiteral("dialog3"))) {
            dialog.accept();
        }
    });
    check.start(10);
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

// Regression: an `after` script that came due while the host showed a modal
// dialog during `vwait` (or a loop on `update`) ran only once the dialog had
// closed. It runs inside the dialog, as it does without the wait.
void TclConsoleEventsTest::timerWaitedForTheDialogDuringVwait_data()
{
    QTest::addColumn<QString>("wait");

    QTest::newRow("vwait") << QStringLiteral("vwait ::done");
    QTest::newRow("loop on update") << QStringLiteral("while {![info exists ::done]} {update}");
}

void TclConsoleEventsTest::timerWaitedForTheDialogDuringVwait()
{
    QFETCH(QString, wait);

    ConsoleFixture fixture;
    QDialog dialog(fixture.console.get());
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &dialog, [&] {
        if (fixture.interpreter().executeCommand(QStringLiteral("info exists ::fired")) == QStringLiteral("1")) {
            dialog.accept();
        }
    });
    int shown = -1;
    // The host opens its dialog while the command waits, and ends the wait once it has closed.
    QTimer::singleShot(50, &dialog, [&] {
        check.start(10);
        QTimer::singleShot(3000, &dialog, &QDialog::reject);
        shown = dialog.exec();
        check.stop();
        fixture.interpreter().executeCommand(QStringLiteral("set ::done 1"));
    });
    fixture.type(QStringLiteral("after 150 {set ::fired 1}; %1; puts waited").arg(wait));
    QVERIFY(paneLines(fixture).contains(QStringLiteral("waited")));
    QCOMPARE(shown, int(QDialog::Accepted));
}

// A toolbar callback clicked while a proc waits in vwait sets the global
// variable, not one of the proc's frame, and the wait ends.
void TclConsoleEventsTest::toolbarCallbackDuringVwaitRunsAtGlobalLevel()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("add_toolbar_action Finish {set done clicked}"));
    QAction *finish = fixture.toolbarAction(QStringLiteral("Finish"));
    QVERIFY(finish);

    QTimer::singleShot(50, finish, &QAction::trigger);
    fixture.type(QStringLiteral("proc waiter {} {after 10000 {set ::done timeout}; vwait ::done; puts \"finished $::done\"}; waiter"));
    QCOMPARE(paneLines(fixture).count(QStringLiteral("finished clicked")), 1);
}

// Two consoles side by side each get their own timer's output.
void TclConsoleEventsTest::twoConsolesRunTheirOwnTimers()
{
    ConsoleFixture first;
    ConsoleFixture second;
    first.type(QStringLiteral("after 40 {puts first}"));
    second.type(QStringLiteral("after 20 {puts second}"));
    QVERIFY(waitForLines(first, {QStringLiteral("first")}));
    QVERIFY(waitForLines(second, {QStringLiteral("second")}));
    QVERIFY(!paneLines(first).contains(QStringLiteral("second")));
    QVERIFY(!paneLines(second).contains(QStringLiteral("first")));
}

// Regression: `exit` in a worker thread of the Thread package, which ends the
// process as in tclsh, crashed it instead. A host whose console's worker
// runs `exit 13` ends with status 13.
void TclConsoleEventsTest::workerExitCrashedTheHost()
{
    QProcess host;
    host.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(workerExitsArgument)});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 13);
}

// Regression: with a second console open, each round of `update` found an
// idle callback of that console's to run, so `update` never ended: a loop on
// `update`, Tk code that calls it, and `update` after `destroy .` in the
// other console all hung the host. Each ends beside another console.
void TclConsoleEventsTest::updateNeverReturnedWithASecondConsole_data()
{
    QTest::addColumn<QString>("inOther");
    QTest::addColumn<QString>("command");

    QTest::newRow("update") << QString() << QStringLiteral("update; set done 1");
    QTest::newRow("update idletasks") << QString() << QStringLiteral("update idletasks; set done 1");
    QTest::newRow("loop on update") << QString() << QStringLiteral("set u 0; after 50 {set u 1}; while {!$u} {update}; set done 1");
    QTest::newRow("Tk code that calls update")
        << QString() << QStringLiteral("toplevel .u; pack [label .u.l -text hello]; update; destroy .u; set done 1");
    QTest::newRow("update after destroy . in the other") << QStringLiteral("destroy .") << QStringLiteral("update; set done 1");
    QTest::newRow("update in an event handler")
        << QString() << QStringLiteral("after 0 {update; set ::done 1}; vwait ::done");
}

void TclConsoleEventsTest::updateNeverReturnedWithASecondConsole()
{
    QFETCH(QString, inOther);
    QFETCH(QString, command);

    ConsoleFixture other;
    ConsoleFixture fixture;
    if (!inOther.isEmpty()) {
        other.type(inOther);
    }
    // A wait that never ends fails the test instead of hanging it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, fixture.stopAction(), &QAction::trigger);
    watchdog.start(10000);
    fixture.type(command + QStringLiteral("; puts \"done $done\""));
    QVERIFY2(paneLines(fixture).contains(QStringLiteral("done 1")), qPrintable(fixture.pane()->toPlainText()));
    QVERIFY(watchdog.isActive());
}

// While a command waits in `gets stdin`, an event handler's own read of
// stdin, and its `close stdin`, are refused before they reach the channel,
// which would drop the waiting read's buffer or free the channel under it:
// the line typed afterwards reaches the waiting read.
void TclConsoleEventsTest::nestedReadLeavesTheWaitingReadItsLine_data()
{
    QTest::addColumn<QString>("nestedRead");
    QTest::addColumn<QString>("refusal");

    const QString reading = QStringLiteral("error reading \"stdin\": file busy");

    QTest::newRow("gets") << QStringLiteral("gets stdin") << reading;
    QTest::newRow("gets into a variable") << QStringLiteral("gets stdin line") << reading;
    QTest::newRow("read") << QStringLiteral("read stdin") << reading;
    QTest::newRow("read a count") << QStringLiteral("read stdin 3") << reading;
    QTest::newRow("chan gets") << QStringLiteral("chan gets stdin") << reading;
    QTest::newRow("chan read") << QStringLiteral("chan read -nonewline stdin") << reading;
    QTest::newRow("close") << QStringLiteral("close stdin") << QStringLiteral("error closing \"stdin\": file busy");
    QTest::newRow("copy") << QStringLiteral("chan copy stdin stdout") << reading;
    QTest::newRow("non-blocking") << QStringLiteral("fconfigure stdin -blocking 0; gets stdin") << reading;
    QTest::newRow("a child's gets") << QStringLiteral("interp create k; k eval {gets stdin}") << reading;
    QTest::newRow("renamed gets") << QStringLiteral("rename gets readLine; try {readLine stdin} finally {rename readLine gets}") << reading;
}

void TclConsoleEventsTest::nestedReadLeavesTheWaitingReadItsLine()
{
    QFETCH(QString, nestedRead);
    QFETCH(QString, refusal);

    ConsoleFixture fixture;
    // The line is typed once the handler has written, from Qt's loop inside
    // the waiting read; a read that never returns would be ended by Stop.
    bool nestedReadDone = false;
    QObject typing;
    QObject::connect(fixture.pane()->document(), &QTextDocument::contentsChanged, &typing, [&] {
        if (!nestedReadDone && paneLines(fixture).contains(QStringLiteral("nested done"))) {
            nestedReadDone = true;
            QTimer::singleShot(0, &typing, [&] { fixture.type(QStringLiteral("hello")); });
        }
    });
    QTimer::singleShot(10000, &typing, [&] { fixture.stopAction()->trigger(); });
    fixture.type(QStringLiteral("after 20 {puts \"nested [catch {%1} message] $message\"; puts {nested done}}; "
                                "puts \"waited: [gets stdin]\"; fconfigure stdin -blocking 1")
                     .arg(nestedRead));
    const QStringList lines = paneLines(fixture);
    QVERIFY2(nestedReadDone, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.contains(QStringLiteral("waited: hello")), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.contains(QStringLiteral("nested 1 ") + refusal), qPrintable(lines.join(QLatin1Char('\n'))));

    // Nothing else is left in the channel: the next read waits for what is typed next.
    QTimer::singleShot(0, fixture.console.get(), [&] { fixture.type(QStringLiteral("again")); });
    fixture.type(QStringLiteral("puts \"next: [gets stdin]\""));
    QVERIFY(paneLines(fixture).contains(QStringLiteral("next: again")));
}

// A line typed while an event handler or a typed command waits in Tcl's
// event loop (vwait, an update loop, a Tk dialog) runs nested in the wait,
// to its end, as in Tk's own console, also when the handler had run long
// before it waited; the wait goes on afterwards, and Stop still ends it.
void TclConsoleEventsTest::nestedCommandTypedWhileHandlerWaitsNeverRan_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<bool>("inHandler");
    QTest::addColumn<bool>("endedByStop");

    const QString longRun = QStringLiteral("set t [clock milliseconds]; while {[clock milliseconds] - $t < 300} {}; ");
    const QString vwait = QStringLiteral("vwait ::release");
    const QString updateLoop = QStringLiteral("while {![info exists ::release]} {update}");
    const QString dialog = QStringLiteral("tk_messageBox -message hello");
    for (const bool inHandler : {true, false}) {
        const char *where = inHandler ? "after script" : "typed command";
        QTest::addRow("%s in vwait", where) << QString() << vwait << inHandler << false;
        QTest::addRow("%s in vwait after a long run", where) << longRun << vwait << inHandler << false;
        QTest::addRow("%s in an update loop", where) << QString() << updateLoop << inHandler << false;
        QTest::addRow("%s in an update loop after a long run", where) << longRun << updateLoop << inHandler << false;
        QTest::addRow("%s in a Tk dialog", where) << QString() << dialog << inHandler << true;
        QTest::addRow("%s in a Tk dialog after a long run", where) << longRun << dialog << inHandler << true;
    }
}

void TclConsoleEventsTest::nestedCommandTypedWhileHandlerWaitsNeverRan()
{
    QFETCH(QString, before);
    QFETCH(QString, wait);
    QFETCH(bool, inHandler);
    QFETCH(bool, endedByStop);

    ConsoleFixture fixture;
    QAction *stop = fixture.stopAction();
    QAction *help = fixture.toolbarAction(QStringLiteral("Help"));
    const QString outer = QStringLiteral("%1puts waiting; flush stdout; %2; puts \"outer saw $::nested\"").arg(before, wait);
    const QString nested = QStringLiteral("after 100 {set ::later 1}; vwait ::later; set ::nested 1; set ::release 1; puts {nested ran}");
    // Typed once the wait has begun and the console is busy with it: Stop
    // is enabled, and so is the toolbar, which the safe points of a run
    // (Tk building its dialog) disable.
    bool typed = false;
    bool stopEnabledAfterNested = false;
    QString promptAfterNested;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        if (typed || !stop->isEnabled() || !help->isEnabled() || !paneLines(fixture).contains(QStringLiteral("waiting"))) {
            return;
        }
        typed = true;
        fixture.type(nested);
        promptAfterNested = fixture.lineEdit()->text();
        stopEnabledAfterNested = stop->isEnabled();
        if (endedByStop) {
            stop->trigger();
        }
    });
    host.start(20);
    // A wait that never ends fails the test instead of hanging it; Tk builds
    // its dialog slowly under valgrind.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, stop, &QAction::trigger);
    watchdog.start(60000);

    if (inHandler) {
        fixture.type(QStringLiteral("after 0 {%1}").arg(outer));
    } else {
        fixture.type(outer);
    }
    const QString ended = endedByStop ? QStringLiteral("Command stopped") : QStringLiteral("outer saw 1");
    QVERIFY2(runEventLoopUntil([&] { return paneLines(fixture).contains(ended); }, 90000), qPrintable(fixture.pane()->toPlainText()));
    QVERIFY2(waitForLines(fixture, {QStringLiteral("waiting"), QStringLiteral("nested ran"), ended}), qPrintable(fixture.pane()->toPlainText()));
    QVERIFY(watchdog.isActive());
    QVERIFY(paneLines(fixture).contains(QStringLiteral(">>> ") + nested));
    QCOMPARE(promptAfterNested, QString());
    // The nested command ended, what it ran in goes on: Stop still stops it.
    QVERIFY(stopEnabledAfterNested);
    QVERIFY(runEventLoopUntil([&] { return !fixture.console->isBusy(); }));
    QVERIFY(!stop->isEnabled());
    // Nothing is left behind: no dialog, no cancellation.
    fixture.type(QStringLiteral("puts \"after: $::nested [winfo exists .__tk__messagebox]\""));
    QCOMPARE(fixture.lines().constLast(), output(QStringLiteral("after: 1 0")));
}

// Commands typed into waits nest no deeper than the console's bound: past
// it, the line stays in the prompt. Stop then ends them all.
void TclConsoleEventsTest::nestedTypedCommandsAreBounded()
{
    ConsoleFixture fixture;
    QAction *stop = fixture.stopAction();
    const QString nested = QStringLiteral("incr ::depth; vwait ::release");
    // Each line is typed from Qt's loop inside the wait of the one before.
    QString refused;
    std::function<void()> typeNext = [&] {
        if (!refused.isEmpty()) {
            return;
        }
        QTimer::singleShot(10, fixture.console.get(), typeNext);
        fixture.type(nested);
        if (refused.isEmpty() && !fixture.lineEdit()->text().isEmpty()) {
            refused = fixture.lineEdit()->text();
            stop->trigger();
        }
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, stop, &QAction::trigger);
    watchdog.start(60000);
    QTimer::singleShot(10, fixture.console.get(), typeNext);
    fixture.type(QStringLiteral("set ::depth 0; vwait ::release"));

    QVERIFY(watchdog.isActive());
    QCOMPARE(refused, nested);
    QCOMPARE(fixture.lines().constLast(), error(QStringLiteral("Command stopped")));
    // The outer command and the nested ones make 16 commands running.
    fixture.lineEdit()->clear();
    fixture.type(QStringLiteral("set ::depth"));
    QCOMPARE(fixture.lines().constLast(), output(QStringLiteral("15")));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], workerExitsArgument) == 0) {
        return runHostWhoseWorkerExits(argc, argv);
    }
    QApplication app(argc, argv);
    TclConsoleEventsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tclconsoleevents.moc"
