// The notifier itself: installed by the first interpreter, Tcl threads of
// their own beside Qt's, servicing held back and resumed, no thread of Tcl's
// default notifier.

#include "../eventloop.h"
#include <zolvantcl/interpreter/tclinterpreter.h>
#include <zolvantcl/notifier/tclnotifier.h>

#include <QDir>
#include <QTest>

#include <tcl.h>

#include <atomic>
#include <memory>

using Zolvan::Tcl::Interpreter::TclInterpreter;
using Zolvan::Tcl::Notifier::TclNotifier;

namespace {

// What a worker thread and the GUI thread tell each other.
struct WorkerJob {
    Tcl_ThreadId guiThread = nullptr;
    int eventsToPost = 0;
    std::atomic<bool> workerTimerFired{false};
    std::atomic<bool> workerReady{false};
    std::atomic<bool> pinged{false};
    std::atomic<int> eventsReceived{0};
};

enum class EventKind { Ready, Ping, Count };

struct JobEvent {
    Tcl_Event header;
    WorkerJob *job;
    EventKind kind;
};

int jobEventProc(Tcl_Event *event, int)
{
    auto *jobEvent = reinterpret_cast<JobEvent *>(event);
    switch (jobEvent->kind) {
    case EventKind::Ready:
        jobEvent->job->workerReady = true;
        break;
    case EventKind::Ping:
        jobEvent->job->pinged = true;
        break;
    case EventKind::Count:
        ++jobEvent->job->eventsReceived;
        break;
    }
    return 1;
}

void post(Tcl_ThreadId thread, WorkerJob *job, EventKind kind)
{
    auto *event = reinterpret_cast<JobEvent *>(Tcl_Alloc(sizeof(JobEvent)));
    event->header.proc = &jobEventProc;
    event->job = job;
    event->kind = kind;
    Tcl_ThreadQueueEvent(thread, &event->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(thread);
}

// A Tcl thread with an interpreter of its own: it waits for a timer, tells
// the GUI thread it is ready, waits for the GUI thread's ping and answers
// with the events the job asks for.
Tcl_ThreadCreateType workerMain(ClientData clientData)
{
    auto *job = static_cast<WorkerJob *>(clientData);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Eval(interp, "after 20 {set done 1}; vwait done") == TCL_OK) {
        job->workerTimerFired = true;
    }
    post(job->guiThread, job, EventKind::Ready);
    while (!job->pinged) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    }
    for (int i = 0; i < job->eventsToPost; ++i) {
        post(job->guiThread, job, EventKind::Count);
    }
    Tcl_DeleteInterp(interp);
    Tcl_FinalizeThread();
    TCL_THREAD_CREATE_RETURN;
}

// What a Tcl thread that waits for file events found.
struct FileEventJob {
    QByteArray script;
    QByteArray result;
};

// A Tcl thread that runs a script waiting for file events on an interpreter of its own.
Tcl_ThreadCreateType fileEventWorkerMain(ClientData clientData)
{
    auto *job = static_cast<FileEventJob *>(clientData);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Eval(interp, job->script.constData());
    job->result = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    Tcl_FinalizeThread();
    TCL_THREAD_CREATE_RETURN;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int notifyCommand(ClientData clientData, Tcl_Interp *, int, Tcl_Obj *const *)
{
    ++*static_cast<int *>(clientData);
    return TCL_OK;
}

} // namespace

class TclNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstInterpreterInstallsIt();
    void tclsOwnNotifierThreadNeverStarts();
    void workerThreadsWaitOnTheirOwn_data();
    void workerThreadsWaitOnTheirOwn();
    void workerThreadsServeFileEvents_data();
    void workerThreadsServeFileEvents();
    void eventsHeldWhileServicingIsOffRunOnceItIsOn();
};

// The first interpreter installs the notifier, and an opt-out comes too late after it.
void TclNotifierTest::firstInterpreterInstallsIt()
{
    TclInterpreter interpreter("tst_tclnotifier");
    QVERIFY(TclNotifier::isInstalled());
    QVERIFY(!TclNotifier::disable());
    QVERIFY(TclNotifier::isInstalled());
    QVERIFY(TclNotifier::install());
}

// With the notifier in place, Tcl starts no notifier thread of its own, not
// for Tk's display connection and not when a script waits.
void TclNotifierTest::tclsOwnNotifierThreadNeverStarts()
{
#ifndef Q_OS_LINUX
    QSKIP("Counts the threads in /proc");
#endif
    const int before = threadCount();
    TclInterpreter interpreter("tst_tclnotifier");
    interpreter.initInterpreter();
    QCOMPARE(interpreter.executeCommand(QStringLiteral("after 20 {set done 1}; vwait done; update; set done")), QStringLiteral("1"));
    QCOMPARE(threadCount(), before);
}

// A Tcl thread beside Qt's waits for its timers and for events from the GUI
// thread on a notifier of its own; its events reach the GUI thread through
// Qt's running loop, however many there are.
void TclNotifierTest::workerThreadsWaitOnTheirOwn_data()
{
    QTest::addColumn<int>("events");

    QTest::newRow("one event") << 1;
    QTest::newRow("a thousand events") << 1000;
}

void TclNotifierTest::workerThreadsWaitOnTheirOwn()
{
    QFETCH(int, events);

    // Sets Tcl up in the GUI thread, with the notifier.
    TclInterpreter interpreter("tst_tclnotifier");
    WorkerJob job;
    job.guiThread = Tcl_GetCurrentThread();
    job.eventsToPost = events;
    Tcl_ThreadId worker;
    QCOMPARE(Tcl_CreateThread(&worker, &workerMain, &job, TCL_THREAD_STACK_DEFAULT, TCL_THREAD_JOINABLE), TCL_OK);

    QVERIFY(runEventLoopUntil([&] { return job.workerReady.load(); }));
    QVERIFY(job.workerTimerFired);
    post(worker, &job, EventKind::Ping);
    QVERIFY(runEventLoopUntil([&] { return job.eventsReceived == events; }));

    int result = 0;
    QCOMPARE(Tcl_JoinThread(worker, &result), TCL_OK);
}

// A Tcl thread beside Qt's serves its own channels' events while it waits,
// whether a deadline of its own is pending or none.
void TclNotifierTest::workerThreadsServeFileEvents_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("result");

    const QByteArray timeout = "after 10000 {set got timeout}; ";
    QTest::newRow("readable pipe") << timeout + "lassign [chan pipe] r w; chan event $r readable {set got [gets $r]};"
                                                " puts $w line; flush $w; vwait got; set got"
                                   << QByteArray("line");
    QTest::newRow("writable pipe") << timeout + "lassign [chan pipe] r w; chan event $w writable {set got writable}; vwait got; set got"
                                   << QByteArray("writable");
    QTest::newRow("end of file") << timeout + "lassign [chan pipe] r w; chan event $r readable {set got eof[read $r][eof $r]};"
                                              " after 20 {close $w}; vwait got; set got"
                                 << QByteArray("eof1");
#ifdef Q_OS_UNIX
    // Nothing but the descriptor can end this wait.
    QTest::newRow("no deadline") << QByteArray("set p [open {|sh -c \"sleep 0.05; echo late\"}]; chan event $p readable {set got [gets $p]};"
                                               " vwait got; close $p; set got")
                                 << QByteArray("late");
#endif
    QTest::newRow("socket served and read") << timeout + "set server [socket -server {apply {{ch a p} {puts $ch hi; close $ch}}} -myaddr 127.0.0.1 0];"
                                                         " set c [socket -async 127.0.0.1 [lindex [chan configure $server -sockname] 2]];"
                                                         " chan event $c readable {set got [gets $c]}; vwait got; set got"
                                            << QByteArray("hi");
}

void TclNotifierTest::workerThreadsServeFileEvents()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, result);

    TclInterpreter interpreter("tst_tclnotifier");
    FileEventJob job;
    job.script = script;
    Tcl_ThreadId worker;
    QCOMPARE(Tcl_CreateThread(&worker, &fileEventWorkerMain, &job, TCL_THREAD_STACK_DEFAULT, TCL_THREAD_JOINABLE), TCL_OK);
    int status = 0;
    QCOMPARE(Tcl_JoinThread(worker, &status), TCL_OK);
    QCOMPARE(job.result, result);
}

// Tcl events that come due while a host has servicing off (as it does while
// it lets Qt run inside a command) run once servicing is back on.
void TclNotifierTest::eventsHeldWhileServicingIsOffRunOnceItIsOn()
{
    TclInterpreter interpreter("tst_tclnotifier");
    interpreter.initInterpreter();
    int notified = 0;
    interpreter.addCommand(QStringLiteral("notify"), &notifyCommand, &notified, QStringLiteral("Counts its calls"));
    interpreter.executeCommand(QStringLiteral("after 10 notify"));

    const int oldMode = Tcl_SetServiceMode(TCL_SERVICE_NONE);
    bool waited = false;
    QTimer::singleShot(50, [&] { waited = true; });
    QVERIFY(runEventLoopUntil([&] { return waited; }));
    const int notifiedWhileOff = notified;
    Tcl_SetServiceMode(oldMode);

    QCOMPARE(notifiedWhileOff, 0);
    QVERIFY(runEventLoopUntil([&] { return notified == 1; }));
}

QTEST_GUILESS_MAIN(TclNotifierTest)
#include "tst_tclnotifier.moc"
