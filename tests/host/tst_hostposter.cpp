#include "../eventloop.h"
#include "../tclconsole/consolefixture.h"

#include <zolvantcl/host/interp.h>
#include <zolvantcl/host/poster.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Zolvan::Tcl;

namespace {

// What a posted script came back with, read on the thread that waited for it.
struct Outcome {
    bool failed = false;
    QVariant value;
    QString message;
    QStringList errorCode;
    QString errorInfo;
    int errorLine = 0;
};

Outcome outcomeOf(const QFuture<QVariant> &future)
{
    Outcome outcome;
    try {
        outcome.value = future.result();
    } catch (const Host::PostError &error) {
        outcome.failed = true;
        outcome.message = error.message();
        outcome.errorCode = error.errorCode();
        outcome.errorInfo = error.errorInfo();
        outcome.errorLine = error.errorLine();
    }
    return outcome;
}

// Runs @p work on a thread of the given kind while this thread runs Qt's
// loop, as a host does; returns whether it finished in time.
bool runOnWorker(const QString &kind, const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    const auto body = [&] {
        work();
        done = true;
    };
    if (kind == QLatin1String("QThread")) {
        std::unique_ptr<QThread> thread(QThread::create(body));
        thread->start();
        const bool finished = runEventLoopUntil([&] { return done.load(); });
        thread->wait();
        return finished;
    }
    std::thread thread(body);
    const bool finished = runEventLoopUntil([&] { return done.load(); });
    thread.join();
    return finished;
}

const QStringList deletedCode{QStringLiteral("TCL"), QStringLiteral("IDELETE")};
const QString deletedMessage = QStringLiteral("attempt to call eval in deleted interpreter");

} // namespace

class TestHostPoster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void postFromWorker_data();
    void postFromWorker();
    void postedErrors_data();
    void postedErrors();
    void postAfterConsoleDeleted();
    void queuedPostsWhenConsoleGoes();
    void postedScriptDeletesConsole();
    void postsRacingConsolesGoing();
    void notAtSafePoint();
    void whileScriptWaits_data();
    void whileScriptWaits();
    void wrongThread_data();
    void wrongThread();
    void posterTakenOnWorker();
    void firstOfFromWorkerTakesOverInterpreter();

private:
    Host::Interp &tcl() const { return Host::Interp::of(fixture->console->tclInterpreter()); }

    std::unique_ptr<ConsoleFixture> fixture;
};

void TestHostPoster::init()
{
    fixture = std::make_unique<ConsoleFixture>();
}

void TestHostPoster::cleanup()
{
    fixture.reset();
}

void TestHostPoster::postFromWorker_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("QThread") << "QThread";
    QTest::newRow("std::thread") << "std::thread";
}

// A worker posts, waits for each result, and the posted scripts' output shows in the pane.
void TestHostPoster::postFromWorker()
{
    QFETCH(QString, kind);
    const Host::Poster poster = tcl().poster();
    Outcome number;
    Outcome list;
    Outcome text;
    QVERIFY(runOnWorker(kind, [&] {
        // A copy of its own, as a worker would keep.
        const Host::Poster copy = poster;
        number = outcomeOf(copy.post("expr {6*7}"));
        list = outcomeOf(copy.post(QStringLiteral("list a {b c} %1").arg(QStringLiteral("\u00e9"))));
        text = outcomeOf(copy.post("puts \"from the worker\"; error late"));
    }));
    QVERIFY(!number.failed);
    QCOMPARE(number.value, QVariant(qint64(42)));
    QCOMPARE(list.value, QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("\u00e9")}));
    // The third script fails after its puts.
    QVERIFY(text.failed);
    QCOMPARE(text.message, QStringLiteral("late"));
    QVERIFY(fixture->lines().contains(QStringLiteral("blue:from the worker")));
}

void TestHostPoster::postedErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errorCode");
    QTest::addColumn<int>("errorLine");

    QTest::newRow("error with a code") << "error boom {} {MY CODE}" << "boom" << QStringList{QStringLiteral("MY"), QStringLiteral("CODE")} << 1;
    QTest::newRow("unknown command") << "nosuch"
                                     << "invalid command name \"nosuch\""
                                     << QStringList{QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("COMMAND"),
                                                    QStringLiteral("nosuch")}
                                     << 1;
    QTest::newRow("second line") << "set x 1\nexpr {1 / 0}" << "divide by zero"
                                 << QStringList{QStringLiteral("ARITH"), QStringLiteral("DIVZERO"), QStringLiteral("divide by zero")} << 2;
}

// A failed script throws PostError in the worker, with Tcl's message, code, line and trace.
void TestHostPoster::postedErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QStringList, errorCode);
    QFETCH(int, errorLine);
    const Host::Poster poster = tcl().poster();
    Outcome outcome;
    QString what;
    QVERIFY(runOnWorker(QStringLiteral("std::thread"), [&] {
        outcome = outcomeOf(poster.post(script));
        try {
            poster.post(script).waitForFinished();
        } catch (const std::exception &error) {
            what = QString::fromUtf8(error.what());
        }
    }));
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.errorCode, errorCode);
    QCOMPARE(outcome.errorLine, errorLine);
    QVERIFY2(outcome.errorInfo.startsWith(message + QStringLiteral("\n    while executing")), qPrintable(outcome.errorInfo));
    QCOMPARE(what, message);
}

// Once the console has gone, a post resolves at once, with no event loop running.
void TestHostPoster::postAfterConsoleDeleted()
{
    const Host::Poster poster = tcl().poster();
    fixture.reset();
    Outcome outcome;
    std::thread worker([&] { outcome = outcomeOf(poster.post("expr 1")); });
    worker.join();
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.message, deletedMessage);
    QCOMPARE(outcome.errorCode, deletedCode);

    // One that refers to no interpreter at all fails the same way.
    const Outcome none = outcomeOf(Host::Poster().post("expr 1"));
    QVERIFY(none.failed);
    QCOMPARE(none.errorCode, deletedCode);
}

// Scripts still queued when the console goes resolve as it goes, and never run.
void TestHostPoster::queuedPostsWhenConsoleGoes()
{
    tcl().eval("set ::ran 0");
    const Host::Poster poster = tcl().poster();
    QList<QFuture<QVariant>> futures;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            futures << poster.post("incr ::ran");
        }
    });
    worker.join();
    fixture.reset();
    for (const QFuture<QVariant> &future : qAsConst(futures)) {
        QVERIFY(future.isFinished());
        const Outcome outcome = outcomeOf(future);
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.errorCode, deletedCode);
    }
}

// A posted script that deletes the console finishes; the one queued behind it fails.
void TestHostPoster::postedScriptDeletesConsole()
{
    tcl().command("drop_console", [this] { fixture->console.reset(); });
    const Host::Poster poster = tcl().poster();
    const QFuture<QVariant> dropping = poster.post("drop_console; set after dropping");
    const QFuture<QVariant> behind = poster.post("expr 2");
    QVERIFY(runEventLoopUntil([&] { return dropping.isFinished() && behind.isFinished(); }));
    QVERIFY(!fixture->console);
    const Outcome outcome = outcomeOf(behind);
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.errorCode, deletedCode);
}

// Workers that post while the console goes get an answer to every post, this
// thread running no event loop after it went: none waits forever.
void TestHostPoster::postsRacingConsolesGoing()
{
    const Host::Poster poster = tcl().poster();
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!outcomeOf(poster.post("expr 1")).failed) {
                ++answered;
            }
        });
    }
    QVERIFY(runEventLoopUntil([&] { return answered >= 100; }));
    fixture.reset();
    for (std::thread &worker : workers) {
        worker.join();
    }
    // What was queued after the queue was cleared goes with the next round.
    QCoreApplication::processEvents();
}

// A command's safe points let the host run but no posted script: it runs once the command has ended.
void TestHostPoster::notAtSafePoint()
{
    const Host::Poster poster = tcl().poster();
    tcl().eval("set ::ran {}");
    QFuture<QVariant> posted;
    bool postedDuringCommand = false;
    QTimer::singleShot(50, fixture->console.get(), [&] {
        std::thread worker([&] { posted = poster.post("lappend ::ran posted"); });
        worker.join();
        postedDuringCommand = true;
    });
    fixture->type(QStringLiteral("set t [clock milliseconds]; while {[clock milliseconds] - $t < 400} {}; lappend ::ran command"));
    QVERIFY(postedDuringCommand);
    QVERIFY(!posted.isFinished());
    QVERIFY(runEventLoopUntil([&] { return posted.isFinished(); }));
    QCOMPARE(outcomeOf(posted).value, QVariant(QVariantList{QStringLiteral("command"), QStringLiteral("posted")}));
}

void TestHostPoster::whileScriptWaits_data()
{
    QTest::addColumn<QString>("command");
    // Whether the user types a line once the script has run, which the command reads.
    QTest::addColumn<bool>("typesLine");
    // Each gives up after a while, should the script never come.
    QTest::newRow("vwait") << "after 5000 {set ::released timeout}; vwait ::released" << false;
    QTest::newRow("update") << "after 5000 {set ::released timeout}; while {![info exists ::released]} {update}" << false;
    QTest::newRow("gets stdin") << "gets stdin ::line" << true;
}

// A command that waits for events runs posted scripts meanwhile.
void TestHostPoster::whileScriptWaits()
{
    QFETCH(QString, command);
    QFETCH(bool, typesLine);
    const Host::Poster poster = tcl().poster();
    std::atomic<bool> posted{false};
    QTimer typist;
    QElapsedTimer waited;
    waited.start();
    // The line comes after a while in any case, should the script never come.
    QObject::connect(&typist, &QTimer::timeout, fixture->console.get(), [&] {
        if (posted || waited.hasExpired(5000)) {
            typist.stop();
            fixture->type(QStringLiteral("typed"));
        }
    });
    if (typesLine) {
        typist.start(10);
    }
    std::thread worker([&] {
        poster.post("set ::released yes").waitForFinished();
        posted = true;
    });
    fixture->type(command);
    worker.join();
    QVERIFY(posted);
    QCOMPARE(tcl().eval<QString>("set ::released"), QStringLiteral("yes"));
}

void TestHostPoster::wrongThread_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("eval") << "eval";
    QTest::newRow("call") << "call";
    QTest::newRow("command") << "command";
    QTest::newRow("expose") << "expose";
    QTest::newRow("link") << "link";
    QTest::newRow("tclInterp") << "tclInterp";
    QTest::newRow("of") << "of";
}

// From another thread every call throws before Tcl is touched; the interpreter stays as it was.
void TestHostPoster::wrongThread()
{
    QFETCH(QString, call);
    Host::Interp &interp = tcl();
    Interpreter::ITclInterpreter &interpreter = fixture->console->tclInterpreter();
    QObject exposed;
    QString message;
    QStringList errorCode;
    std::thread worker([&] {
        try {
            if (call == QLatin1String("eval")) {
                interp.eval("set ::touched 1");
            } else if (call == QLatin1String("call")) {
                interp.call("set", QStringLiteral("::touched"), 1);
            } else if (call == QLatin1String("command")) {
                interp.command("touched", [] { return 1; });
            } else if (call == QLatin1String("expose")) {
                interp.expose("touched", &exposed);
            } else if (call == QLatin1String("link")) {
                interp.link("::touched", &exposed, "objectName");
            } else if (call == QLatin1String("tclInterp")) {
                interp.tclInterp();
            } else {
                Host::Interp::of(interpreter);
            }
        } catch (const Host::Error &error) {
            message = error.getMessage();
            errorCode = error.errorCode();
        }
    });
    worker.join();
    QCOMPARE(message, QStringLiteral("the Tcl interpreter belongs to another thread: post scripts to it with a Host::Poster"));
    QCOMPARE(errorCode, (QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("THREAD")}));
    QCOMPARE(tcl().eval<int>("expr {[info exists ::touched] + [llength [info commands touched]]}"), 0);
}

// poster() is the one call a worker may make: it takes its own Poster.
void TestHostPoster::posterTakenOnWorker()
{
    Host::Interp &interp = tcl();
    Outcome number;
    QVERIFY(runOnWorker(QStringLiteral("std::thread"), [&] { number = outcomeOf(interp.poster().post("expr {6*7}")); }));
    QVERIFY(!number.failed);
    QCOMPARE(number.value, QVariant(qint64(42)));
}

// The interpreter's thread is the one that made it: a worker that asks for
// its Interp first is refused, and the interpreter's own thread is not.
void TestHostPoster::firstOfFromWorkerTakesOverInterpreter()
{
    Interpreter::ITclInterpreter &interpreter = fixture->console->tclInterpreter();
    QStringList errorCode;
    std::thread worker([&] {
        try {
            Host::Interp::of(interpreter);
        } catch (const Host::Error &error) {
            errorCode = error.errorCode();
        }
    });
    worker.join();
    QCOMPARE(errorCode, (QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("THREAD")}));
    QCOMPARE(Host::Interp::of(interpreter).eval<int>("expr {6*7}"), 42);
}

QTEST_MAIN(TestHostPoster)
#include "tst_hostposter.moc"
