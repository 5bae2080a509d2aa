#include "consolefixture.h"

#include <zolvantcl/interpreter/tclexception.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::TclException;

namespace Host {
// A host's own exception type, named with its namespace.
struct QuotaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace Host

namespace {

// A host's file dialog: it runs an event loop of its own while it is open,
// in which Qt's and Tcl's timers fire, and answers with a path.
class LoopingFileDialog : public Zolvan::Common::Widgets::Dialogs::IGuiFileDialog
{
public:
    QString getOpenFileName(QWidget *, const QString &, const QString &, const QString &, QString *, int) const override
    {
        runLoop();
        return openAnswer;
    }

    QString getSaveFileName(QWidget *, const QString &, const QString &, const QString &, QString *, int) const override
    {
        runLoop();
        return saveAnswer;
    }

    QString openAnswer;
    QString saveAnswer;

private:
    static void runLoop()
    {
        QEventLoop loop;
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

// A host command that runs whatever the test puts in it.
int hostCommand(ClientData clientData, Tcl_Interp *, int, const char **)
{
    (*static_cast<std::function<void()> *>(clientData))();
    return TCL_OK;
}

enum class Thrown { RuntimeError, InvalidArgument, HostType, Integer };

int throwingObjectCommand(ClientData clientData, Tcl_Interp *, int, Tcl_Obj *const[])
{
    switch (*static_cast<Thrown *>(clientData)) {
    case Thrown::RuntimeError:
        throw std::runtime_error("disk d\xc3\xa9j\xc3\xa0 full");
    case Thrown::InvalidArgument:
        throw std::invalid_argument("bad size");
    case Thrown::HostType:
        throw Host::QuotaError("over quota");
    case Thrown::Integer:
        throw 42;
    }
    return TCL_OK;
}

int throwingStringCommand(ClientData clientData, Tcl_Interp *interp, int, const char **)
{
    return throwingObjectCommand(clientData, interp, 0, nullptr);
}

QAction *stopActionOf(const TclConsole *console)
{
    for (QAction *action : console->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Stop")) {
            return action;
        }
    }
    return nullptr;
}

// A console inside a window of its own, both deletable by what runs.
struct WindowedConsole {
    WindowedConsole()
    {
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        TclConsolefactory factory("tst_tclconsoleguards");
        console = new TclConsole(factory, fileDialog, window);
        layout->addWidget(console);
        window->show();
    }
    ~WindowedConsole() { delete window; }

    LoopingFileDialog fileDialog;
    QPointer<QWidget> window;
    QPointer<TclConsole> console;
};

// Whether the next console works: a sign that the last one left Tcl sound.
void verifyNextConsoleWorks()
{
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine"), false);
    QCOMPARE(next.lines(), QStringList{QStringLiteral("blue:fine")});
}

// Reads a global variable of @p interp without evaluating anything.
QString globalVariable(Tcl_Interp *interp, const char *name)
{
    const char *value = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
    return value ? QString::fromUtf8(value) : QString();
}

// Eats the application's Quit, so that the test goes on after one.
class QuitCatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Quit) {
            ++quits;
            return true;
        }
        return false;
    }
    int quits = 0;
};

} // namespace

enum class Dialog { RunScript, SaveOutput };
enum class Deleter { HostCommand, ExitSlot };
enum class Nester { Interpreter, Console };
enum class Outer { Command, EventHandler };
enum class Closing { WindowClosed, ApplicationQuit };

Q_DECLARE_METATYPE(Dialog)
Q_DECLARE_METATYPE(Deleter)
Q_DECLARE_METATYPE(Thrown)
Q_DECLARE_METATYPE(Nester)
Q_DECLARE_METATYPE(Outer)
Q_DECLARE_METATYPE(Closing)

class TclConsoleGuardsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void consoleDeletedWhileHostDialogOpen_data();
    void consoleDeletedWhileHostDialogOpen();
    void consoleDeletedDuringTabCompletion_data();
    void consoleDeletedDuringTabCompletion();
    void consoleDeletedInsideBackgroundErrorHandler_data();
    void consoleDeletedInsideBackgroundErrorHandler();
    void cxxExceptionThroughHostCommand_data();
    void cxxExceptionThroughHostCommand();
    void lateAfterHandlerHasNoSafePoint_data();
    void lateAfterHandlerHasNoSafePoint();
    void nestedCommandAtSafePointFails_data();
    void nestedCommandAtSafePointFails();
    void lineTypedInEventHandlerRunsNested();
    void lateStopCancelsNextCommand_data();
    void lateStopCancelsNextCommand();
    void closingWindowLeavesCommandRunning_data();
    void closingWindowLeavesCommandRunning();
    void stopDuringTkDialogLeavesDialog_data();
    void stopDuringTkDialogLeavesDialog();
    void waitRightAfterStopReturns_data();
    void waitRightAfterStopReturns();
};

// A timer of the script deletes the console while a host dialog of the
// console's is open, by a host command or by the host's exitRequested slot:
// the console goes when the dialog returns, and nothing uses it after.
void TclConsoleGuardsTest::consoleDeletedWhileHostDialogOpen_data()
{
    QTest::addColumn<Dialog>("dialog");
    QTest::addColumn<Deleter>("deleter");

    QTest::newRow("run script, host command") << Dialog::RunScript << Deleter::HostCommand;
    QTest::newRow("run script, exit") << Dialog::RunScript << Deleter::ExitSlot;
    QTest::newRow("save output, host command") << Dialog::SaveOutput << Deleter::HostCommand;
    QTest::newRow("save output, exit") << Dialog::SaveOutput << Deleter::ExitSlot;
}

void TclConsoleGuardsTest::consoleDeletedWhileHostDialogOpen()
{
    QFETCH(Dialog, dialog);
    QFETCH(Deleter, deleter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowedConsole host;
    host.fileDialog.openAnswer = dir.filePath(QStringLiteral("script.tcl"));
    host.fileDialog.saveAnswer = dir.filePath(QStringLiteral("saved.txt"));
    QFile script(host.fileDialog.openAnswer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("set ran 1\n");
    script.close();

    std::function<void()> drop = [&] { delete host.console; };
    host.console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    QObject::connect(host.console, &TclConsole::exitRequested, host.console, [&] { delete host.console; });
    host.console->executeCommand(deleter == Deleter::HostCommand ? QStringLiteral("after 50 drop_console") : QStringLiteral("after 50 exit"));

    if (dialog == Dialog::RunScript) {
        widgetsOf(*host.console).toolbar->actions().constFirst()->trigger();
    } else {
        host.console->paneAction(Console::PaneAction::SaveOutput)->trigger();
    }
    QVERIFY(host.console.isNull());
    QVERIFY(!QFile::exists(host.fileDialog.saveAnswer));
    verifyNextConsoleWorks();
}

// A console deleted while Tab completion asks its interpreter (a trace that
// calls a host command, or a host timer while the trace waits in vwait), on
// an array the completion reads or on ::info, which it calls first, with the
// prompt idle or Tab typed while the host itself waits in vwait: the
// completion ends quietly, the host's wait ends, and Tcl does not panic.
void TclConsoleGuardsTest::consoleDeletedDuringTabCompletion_data()
{
    QTest::addColumn<QString>("traced");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<bool>("byTimer");
    QTest::addColumn<bool>("hostWaits");

    const QString arrayTrace = QStringLiteral("array set ::colours {red 1 rose 2}; trace add variable ::colours array {apply {args {%1}}}");
    const QString infoTrace = QStringLiteral("trace add execution ::info enter {apply {args {%1}}}");
    const QString drop = QStringLiteral("drop_console");
    const QString wait = QStringLiteral("after 300 {set ::waited 1}; vwait ::waited");
    const QString array = QStringLiteral("puts $colours(r");
    const QString command = QStringLiteral("pu");
    for (const bool hostWaits : {false, true}) {
        const char *host = hostWaits ? ", host in vwait" : "";
        QTest::addRow("host command in a trace%s", host) << arrayTrace << array << drop << false << hostWaits;
        QTest::addRow("host timer while the trace waits%s", host) << arrayTrace << array << wait << true << hostWaits;
        QTest::addRow("host command in a trace on ::info%s", host) << infoTrace << command << drop << false << hostWaits;
        QTest::addRow("host timer while a trace on ::info waits%s", host) << infoTrace << command << wait << true << hostWaits;
        QTest::addRow("host command in a trace on ::info, a variable%s", host)
            << infoTrace << QStringLiteral("puts $tcl_v") << drop << false << hostWaits;
    }
}

void TclConsoleGuardsTest::consoleDeletedDuringTabCompletion()
{
    QFETCH(QString, traced);
    QFETCH(QString, line);
    QFETCH(QString, trace);
    QFETCH(bool, byTimer);
    QFETCH(bool, hostWaits);

    auto fixture = std::make_unique<ConsoleFixture>();
    QPointer<TclConsole> console = fixture->console.get();
    std::function<void()> drop = [&] { fixture.reset(); };
    console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    QVERIFY(console->executeCommand(traced.arg(trace)).success);

    QPointer<QLineEdit> lineEdit = fixture->lineEdit();
    lineEdit->setText(line);
    const auto pressTab = [&] {
        if (byTimer) {
            QTimer::singleShot(50, [&] { fixture.reset(); });
        }
        QTest::keyClick(lineEdit, Qt::Key_Tab);
    };
    if (hostWaits) {
        // The wait ends with the console, long before its own timer.
        QTimer::singleShot(0, pressTab);
        QElapsedTimer waited;
        waited.start();
        try {
            fixture->interpreter().executeCommand(QStringLiteral("after 5000 {set ::done 1}; vwait ::done"));
        } catch (const TclException &) {
            // The deleted console's interpreter refuses the rest.
        }
        QVERIFY(waited.elapsed() < 5000);
    } else {
        pressTab();
    }
    QTRY_VERIFY(console.isNull());
    QTRY_VERIFY(lineEdit.isNull());
    verifyNextConsoleWorks();
}

// The console's bgerror reads ::errorInfo, whose read trace deletes the
// console, or calls a script's tkerror that deletes it: the handler ends
// without touching it. Its deletion unwinds the handler, and Tcl, finding the
// console's bgerror failed and gone, would write ::errorInfo to the thread's
// stderr (read through the trace once more, which fails): a crash, or the
// deleted console's error in the other console's pane.
void TclConsoleGuardsTest::consoleDeletedInsideBackgroundErrorHandler_data()
{
    QTest::addColumn<QString>("deleter");
    QTest::addColumn<bool>("otherConsole");

    for (const bool otherConsole : {false, true}) {
        const char *consoles = otherConsole ? "other console open" : "one console";
        QTest::addRow("read trace on errorInfo, %s", consoles)
            << QStringLiteral("trace add variable ::errorInfo read {apply {args drop_console}}") << otherConsole;
        QTest::addRow("tkerror, %s", consoles) << QStringLiteral("proc ::tkerror message drop_console") << otherConsole;
    }
}

void TclConsoleGuardsTest::consoleDeletedInsideBackgroundErrorHandler()
{
    QFETCH(QString, deleter);
    QFETCH(bool, otherConsole);

    std::unique_ptr<ConsoleFixture> other;
    if (otherConsole) {
        other = std::make_unique<ConsoleFixture>();
    }
    WindowedConsole host;
    std::function<void()> drop = [&] { delete host.console; };
    host.console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    host.console->executeCommand(deleter + QStringLiteral("; after 0 {error boom}"));
    QTRY_VERIFY(host.console.isNull());
    if (other) {
        // The other console shows nothing of it, and goes on working.
        QCoreApplication::processEvents();
        QCOMPARE(other->lines(), QStringList());
        other->console->executeCommand(QStringLiteral("puts fine"), false);
        QCOMPARE(other->lines(), QStringList{output(QStringLiteral("fine"))});
    }
    verifyNextConsoleWorks();
}

// A C++ exception thrown by a host command becomes a Tcl error that catch
// sees, with what() as its message and the type in its error code; the
// console can be deleted afterwards.
void TclConsoleGuardsTest::cxxExceptionThroughHostCommand_data()
{
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<bool>("objectForm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode");

    for (const bool objectForm : {true, false}) {
        const char *form = objectForm ? "object form" : "string form";
        QTest::addRow("std::runtime_error, %s", form)
            << Thrown::RuntimeError << objectForm << QStringLiteral("disk d\u00e9j\u00e0 full") << QStringLiteral("ZOLVAN CXX std::runtime_error");
        QTest::addRow("std::invalid_argument, %s", form)
            << Thrown::InvalidArgument << objectForm << QStringLiteral("bad size") << QStringLiteral("ZOLVAN CXX std::invalid_argument");
        QTest::addRow("host's type, %s", form) << Thrown::HostType << objectForm << QStringLiteral("over quota")
                                               << QStringLiteral("ZOLVAN CXX Host::QuotaError");
        QTest::addRow("int, %s", form) << Thrown::Integer << objectForm << QStringLiteral("unknown C++ exception")
                                       << QStringLiteral("ZOLVAN CXX UNKNOWN");
    }
}

void TclConsoleGuardsTest::cxxExceptionThroughHostCommand()
{
    QFETCH(Thrown, thrown);
    QFETCH(bool, objectForm);
    QFETCH(QString, message);
    QFETCH(QString, errorCode);

    auto fixture = std::make_unique<ConsoleFixture>();
    auto &interpreter = fixture->interpreter();
    if (objectForm) {
        interpreter.addCommand(QStringLiteral("thrower"), &throwingObjectCommand, &thrown, QStringLiteral("Throws"));
    } else {
        interpreter.addCommand(QStringLiteral("thrower"), &throwingStringCommand, &thrown, QStringLiteral("Throws"));
    }

    const CommandResult caught =
        fixture->console->executeCommand(QStringLiteral("list [catch thrower m o] $m [dict get $o -errorcode]"));
    QVERIFY(caught.success);
    QCOMPARE(caught.message, QStringLiteral("1 {%1} {%2}").arg(message, errorCode));

    // Uncaught, it fails the command as any Tcl error does.
    const CommandResult uncaught = fixture->console->executeCommand(QStringLiteral("thrower"));
    QVERIFY(!uncaught.success);
    QCOMPARE(uncaught.message, message);
    bool thrownAtHost = false;
    try {
        interpreter.executeCommand(QStringLiteral("thrower"));
    } catch (const TclException &e) {
        QCOMPARE(e.getMessage(), message);
        thrownAtHost = true;
    }
    QVERIFY(thrownAtHost);

    fixture.reset();
    verifyNextConsoleWorks();
}

// An after script that comes due while another handler's keep-alive is
// still armed, or just after it went, has safe points from its start: the
// host's timer fires in it and Stop is enabled.
void TclConsoleGuardsTest::lateAfterHandlerHasNoSafePoint_data()
{
    QTest::addColumn<int>("delay");

    for (const int delay : {20, 37, 39, 40, 41, 60}) {
        QTest::addRow("%d ms", delay) << delay;
    }
}

void TclConsoleGuardsTest::lateAfterHandlerHasNoSafePoint()
{
    QFETCH(int, delay);

    ConsoleFixture fixture;
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    QAction *stop = stopActionOf(fixture.console.get());
    int ticksInHandler = 0;
    bool stopEnabledInHandler = false;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        if (globalVariable(interp, "::state") == QLatin1String("busy")) {
            ++ticksInHandler;
            stopEnabledInHandler = stopEnabledInHandler || stop->isEnabled();
        }
    });
    host.start(10);
    fixture.console->executeCommand(QStringLiteral("after 100 {after %1 {set ::state busy; set t [clock milliseconds]; "
                                                   "while {[clock milliseconds] - $t < 300} {}; set ::state done}}")
                                        .arg(delay));
    QTRY_COMPARE_WITH_TIMEOUT(globalVariable(interp, "::state"), QStringLiteral("done"), 10000);
    QVERIFY2(ticksInHandler >= 3, qPrintable(QString::number(ticksInHandler)));
    QVERIFY(stopEnabledInHandler);
}

// The host evaluates a command of its own from a timer at a safe point of a
// busy command or of a long after script: it runs, with safe points of its
// own, as it would inside vwait.
void TclConsoleGuardsTest::nestedCommandAtSafePointFails_data()
{
    QTest::addColumn<Nester>("nester");
    QTest::addColumn<Outer>("outer");

    QTest::newRow("interpreter, in a command") << Nester::Interpreter << Outer::Command;
    QTest::newRow("interpreter, in an after script") << Nester::Interpreter << Outer::EventHandler;
    QTest::newRow("console, in a command") << Nester::Console << Outer::Command;
    QTest::newRow("console, in an after script") << Nester::Console << Outer::EventHandler;
}

void TclConsoleGuardsTest::nestedCommandAtSafePointFails()
{
    QFETCH(Nester, nester);
    QFETCH(Outer, outer);

    ConsoleFixture fixture;
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    QStringList results;
    int ticksInNested = 0;
    const auto run = [&](const QString &command) {
        if (nester == Nester::Console) {
            const CommandResult result = fixture.console->executeCommand(command, false);
            results << (result.success ? result.message : QStringLiteral("error: ") + result.message);
            return;
        }
        try {
            results << fixture.interpreter().executeCommand(command);
        } catch (const TclException &e) {
            results << QStringLiteral("error: ") + e.getMessage();
        }
    };
    // A timer does not fire again while its own slot runs: another one counts.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        if (globalVariable(interp, "::state") == QLatin1String("nested")) {
            ++ticksInNested;
        }
    });
    ticker.start(10);
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        if (globalVariable(interp, "::state") != QLatin1String("busy") || !results.isEmpty()) {
            return;
        }
        run(QStringLiteral("expr {6 * 7}"));
        run(QStringLiteral("set ::state nested; set t [clock milliseconds]; while {[clock milliseconds] - $t < 200} {}; "
                           "set ::state busy; expr 1"));
    });
    host.start(10);

    const QString busy = QStringLiteral("set ::state busy; set t [clock milliseconds]; "
                                        "while {[clock milliseconds] - $t < 600} {}; set ::state done");
    if (outer == Outer::Command) {
        fixture.console->executeCommand(busy);
    } else {
        fixture.console->executeCommand(QStringLiteral("after 0 {%1}").arg(busy));
    }
    QTRY_COMPARE_WITH_TIMEOUT(globalVariable(interp, "::state"), QStringLiteral("done"), 10000);
    QCOMPARE(results, QStringList({QStringLiteral("42"), QStringLiteral("1")}));
    QVERIFY2(ticksInNested >= 3, qPrintable(QString::number(ticksInNested)));
}

// A line entered at the prompt early in a long after script stays in the
// prompt, as it does while a typed command runs, instead of running nested.
void TclConsoleGuardsTest::lineTypedInEventHandlerRunsNested()
{
    ConsoleFixture fixture;
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    bool typed = false;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        if (!typed && globalVariable(interp, "::state") == QLatin1String("busy")) {
            typed = true;
            fixture.type(QStringLiteral("set typed 1"));
        }
    });
    host.start(5);
    fixture.console->executeCommand(QStringLiteral("after 0 {set ::state busy; set t [clock milliseconds]; "
                                                   "while {[clock milliseconds] - $t < 300} {}; set ::state done}"));
    QTRY_COMPARE_WITH_TIMEOUT(globalVariable(interp, "::state"), QStringLiteral("done"), 10000);
    QVERIFY(typed);
    QCOMPARE(fixture.lineEdit()->text(), QStringLiteral("set typed 1"));
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("info exists typed")).message, QStringLiteral("0"));
}

// Stop pressed while the command waits in a call that does not return to
// Tcl, or once what ran has ended, leaves no cancellation behind: what the
// host and the user run next runs to its end.
void TclConsoleGuardsTest::lateStopCancelsNextCommand_data()
{
    QTest::addColumn<QString>("blocking");

    QTest::newRow("host's nested loop") << QStringLiteral("block");
    QTest::newRow("thread::send") << QStringLiteral("package require Thread; thread::send [thread::create] {after 300}");
    QTest::newRow("exec") << QStringLiteral("exec sleep 0.3");
    QTest::newRow("after script that has ended") << QStringLiteral("after 0 {set t [clock milliseconds]; "
                                                                   "while {[clock milliseconds] - $t < 150} {}; set ::state done}");
}

void TclConsoleGuardsTest::lateStopCancelsNextCommand()
{
    QFETCH(QString, blocking);

    ConsoleFixture fixture;
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    QAction *stop = stopActionOf(fixture.console.get());
    std::function<void()> block = [] {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    };
    fixture.interpreter().addCommand(QStringLiteral("block"), &hostCommand, &block, QStringLiteral("Blocks"));
    // The Stop comes while the command waits, or as soon as the after script has ended.
    int hostEvaluation = TCL_OK;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        const bool handlerEnded = globalVariable(interp, "::state") == QLatin1String("done");
        if (stop->isEnabled() && (handlerEnded || !blocking.startsWith(QLatin1String("after")))) {
            host.stop();
            stop->trigger();
            if (handlerEnded) {
                hostEvaluation = Tcl_Eval(interp, "set ::host 1");
            }
        }
    });
    host.start(5);
    fixture.console->executeCommand(blocking);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.console->isBusy() && globalVariable(interp, "::t").isEmpty() == !blocking.startsWith(QLatin1String("after"))
                                 && (!blocking.startsWith(QLatin1String("after")) || globalVariable(interp, "::state") == QLatin1String("done")),
                             5000);
    QTest::qWait(100);
    host.stop();
    QCOMPARE(hostEvaluation, TCL_OK);
    QVERIFY(fixture.console->executeCommand(QStringLiteral("after 0 {set ::later 1}")).success);
    QTRY_COMPARE(globalVariable(interp, "::later"), QStringLiteral("1"));
    const CommandResult next = fixture.console->executeCommand(
        QStringLiteral("set t [clock milliseconds]; while {[clock milliseconds] - $t < 100} {}; set ok 1"));
    QCOMPARE(next.message, QStringLiteral("1"));
    QVERIFY(next.success);
}

// The console's window closed, or the application told to quit, while a
// command runs: the command is stopped, so the host's close path goes on.
void TclConsoleGuardsTest::closingWindowLeavesCommandRunning_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<QString>("command");

    for (const QString &command : {QStringLiteral("while 1 {}"), QStringLiteral("vwait forever")}) {
        QTest::addRow("window closed, %s", qPrintable(command)) << Closing::WindowClosed << command;
        QTest::addRow("application quit, %s", qPrintable(command)) << Closing::ApplicationQuit << command;
    }
}

void TclConsoleGuardsTest::closingWindowLeavesCommandRunning()
{
    QFETCH(Closing, closing);
    QFETCH(QString, command);

    QuitCatcher quitCatcher;
    qApp->installEventFilter(&quitCatcher);
    WindowedConsole host;
    QAction *stop = stopActionOf(host.console);
    QTimer::singleShot(100, host.window, [&] {
        if (closing == Closing::WindowClosed) {
            host.window->close();
        } else {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
    });
    // Only if the close did not stop it: the test must not hang.
    bool stoppedByTest = false;
    QTimer::singleShot(5000, stop, [&] {
        stoppedByTest = true;
        stop->trigger();
    });
    const CommandResult result = host.console->executeCommand(command);
    qApp->removeEventFilter(&quitCatcher);
    QVERIFY(!stoppedByTest);
    QVERIFY(!result.success);
    QCOMPARE(quitCatcher.quits, closing == Closing::ApplicationQuit ? 1 : 0);
    if (closing == Closing::WindowClosed) {
        QVERIFY(!host.window->isVisible());
    }
    // The console takes the next command.
    QCOMPARE(host.console->executeCommand(QStringLiteral("expr 1")).message, QStringLiteral("1"));
}

// Stop while a Tk dialog waits: the dialog goes from the screen and holds
// no grab.
void TclConsoleGuardsTest::stopDuringTkDialogLeavesDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("inAfterScript");

    for (const bool inAfterScript : {false, true}) {
        const char *where = inAfterScript ? "after script" : "command";
        QTest::addRow("tk_messageBox, %s", where) << QStringLiteral("tk_messageBox -message hello") << inAfterScript;
        QTest::addRow("tk_getOpenFile, %s", where) << QStringLiteral("tk_getOpenFile") << inAfterScript;
        QTest::addRow("tk_dialog, %s", where) << QStringLiteral("tk_dialog .question Question {Go on?} {} 0 Yes No") << inAfterScript;
    }
}

void TclConsoleGuardsTest::stopDuringTkDialogLeavesDialog()
{
    QFETCH(QString, command);
    QFETCH(bool, inAfterScript);

    ConsoleFixture fixture;
    QAction *stop = stopActionOf(fixture.console.get());
    // Asked by the host while the dialog runs, so in a procedure of its own.
    const QString mappedToplevels = QStringLiteral("apply {{} {lmap w [winfo children .] "
                                                   "{if {[winfo toplevel $w] eq $w && [winfo ismapped $w]} {set w} else continue}}}");
    // Stop once the dialog has been built and waits: Stop in the middle of
    // Tk's building it (its idle callbacks still due) leaves those callbacks
    // failing on a half-made dialog, as any interrupted script may.
    const QString waitingDialog = QStringLiteral("if {[llength [after info]] == 0} {%1}").arg(mappedToplevels);
    QString shownWhileOpen;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        if (!stop->isEnabled()) {
            return;
        }
        const QString shown = fixture.interpreter().executeCommand(waitingDialog);
        if (!shown.isEmpty()) {
            host.stop();
            shownWhileOpen = shown;
            stop->trigger();
        }
    });
    host.start(20);
    if (inAfterScript) {
        fixture.console->executeCommand(QStringLiteral("after 0 {%1}").arg(command));
        // Tk's file dialog takes long to build under valgrind.
        QTRY_VERIFY2_WITH_TIMEOUT(!shownWhileOpen.isEmpty() && !fixture.console->isBusy(), qPrintable(fixture.lines().join(QLatin1Char('\n'))),
                                  60000);
    } else {
        const CommandResult result = fixture.console->executeCommand(command);
        QVERIFY2(!result.success && !shownWhileOpen.isEmpty(), qPrintable(result.message));
    }
    const QString stopped = QStringLiteral("red:Command stopped");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.lines().constLast(), stopped, 30000);
    QVERIFY2(!fixture.lines().join(QLatin1Char('\n')).contains(QLatin1String("eval unwound")), qPrintable(fixture.lines().join(QLatin1Char('\n'))));
    QCOMPARE(fixture.console->executeCommand(mappedToplevels).message, QString());
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("grab current")).message, QString());
}

// A wait that begins right after Stop, before the interpreters are reset (a
// host's command from its commandFinished slot), blocks as any wait does,
// and Tk's idle handling inside it returns: the reset waits until nothing
// evaluates instead of queueing itself again.
void TclConsoleGuardsTest::waitRightAfterStopReturns_data()
{
    QTest::addColumn<QString>("stopped");

    QTest::newRow("console's loop") << QStringLiteral("while 1 {}");
    QTest::newRow("child's loop") << QStringLiteral("interp create k; k eval {while 1 {}}");
}

void TclConsoleGuardsTest::waitRightAfterStopReturns()
{
    QFETCH(QString, stopped);

    ConsoleFixture fixture;
    QString followUp;
    bool ran = false;
    QObject::connect(fixture.console.get(), &Zolvan::Tcl::Console::Console::commandFinished, fixture.console.get(),
                     [&](const CommandResult &) {
                         if (ran) {
                             return;
                         }
                         ran = true;
                         followUp = fixture.console->executeCommand(QStringLiteral("after 50 {set ::x 1}; vwait ::x; update idletasks; set ::x")).message;
                     });
    QTimer::singleShot(100, fixture.console.get(), [&] { fixture.stopAction()->trigger(); });
    fixture.type(stopped);
    QTRY_VERIFY(ran);
    QCOMPARE(followUp, QStringLiteral("1"));
}

QTEST_MAIN(TclConsoleGuardsTest)

#include "tst_tclconsoleguards.moc"
