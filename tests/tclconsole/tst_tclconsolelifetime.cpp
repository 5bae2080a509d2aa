#include "consolefixture.h"

#include <zolvantcl/interpreter/tclexception.h>
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QAction>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::TclException;
using Zolvan::Tcl::Interpreter::TclInterpreter;

namespace {

// A host command that runs whatever the test puts in it.
int hostCommand(ClientData clientData, Tcl_Interp *, int, const char **)
{
    (*static_cast<std::function<void()> *>(clientData))();
    return TCL_OK;
}

// What an idle callback of Tk's does: it evaluates a script without
// preserving the interpreter.
struct UnpreservedEvaluation {
    Tcl_Interp *interp;
    QByteArray script;
};

void evaluateUnpreserved(ClientData clientData)
{
    const auto *evaluation = static_cast<UnpreservedEvaluation *>(clientData);
    Tcl_EvalEx(evaluation->interp, evaluation->script.constData(), -1, TCL_EVAL_GLOBAL);
}

// How the host deletes the console from inside a command of that console.
enum class Deletion { Console, Window, ConsoleLater, WindowLater };
// How the command that deletes it was started.
enum class Start { Typed, TypedIntoWait, TypedIntoWaitingHandler, ToolbarClick, ToolbarTrigger, ConsoleExecute, HostEvaluation, EventInsideCommand, QtEventInsideCommand, EventLoop, UnpreservedIdleCallback };

// The message the built-in help lists for a console's interpreter.
QString consoleHelp()
{
    return QStringLiteral("# Available Commands :\n"
                          "# add_toolbar_action            | Adds a callback action to the tcl console toolbar\n"
                          "# add_toolbar_separator         | Adds a separator to the tcl console toolbar\n"
                          "# clear                         | Clear the screen\n"
                          "# help                          | Display help\n"
                          "# history                       | Display command history\n"
                          "# set_prompt                    | Change the console prompt\n");
}

} // namespace

Q_DECLARE_METATYPE(Deletion)
Q_DECLARE_METATYPE(Start)

class TclConsoleLifetimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void consoleDeletedByItsOwnCommand_data();
    void consoleDeletedByItsOwnCommand();
    void consoleDeletedInsideExecutionTrace_data();
    void consoleDeletedInsideExecutionTrace();
    void builtInOfADeadConsoleOnACopy_data();
    void builtInOfADeadConsoleOnACopy();
    void consoleDeletedWhenItSignals_data();
    void consoleDeletedWhenItSignals();
    void hostLoopAfterDeletingTheConsoleNeverEnded();
};

// A host command deletes the console, or the window that holds it, from
// inside a command of that console however it was started: the console goes,
// the rest of the script touches nothing of it, and the process goes on.
void TclConsoleLifetimeTest::consoleDeletedByItsOwnCommand_data()
{
    QTest::addColumn<Deletion>("deletion");
    QTest::addColumn<Start>("start");

    const std::pair<Deletion, const char *> deletions[] = {
        {Deletion::Console, "delete console"},
        {Deletion::Window, "delete window"},
        {Deletion::ConsoleLater, "console deleteLater"},
        {Deletion::WindowLater, "window deleteLater"},
    };
    const std::pair<Start, const char *> starts[] = {
        {Start::Typed, "typed"},
        {Start::TypedIntoWait, "typed while a typed command waits"},
        {Start::TypedIntoWaitingHandler, "typed while an event handler waits"},
        {Start::ToolbarClick, "toolbar button clicked"},
        {Start::ToolbarTrigger, "toolbar action triggered"},
        {Start::ConsoleExecute, "console executeCommand"},
        {Start::HostEvaluation, "interpreter executeCommand"},
        {Start::EventInsideCommand, "event handler inside a command"},
        {Start::QtEventInsideCommand, "host's timer inside a busy command"},
        {Start::EventLoop, "event handler run by Qt's event loop"},
        {Start::UnpreservedIdleCallback, "idle callback that does not preserve the interpreter"},
    };
    for (const auto &deletion : deletions) {
        for (const auto &start : starts) {
            QTest::addRow("%s, %s", deletion.second, start.second) << deletion.first << start.first;
        }
    }
}

void TclConsoleLifetimeTest::consoleDeletedByItsOwnCommand()
{
    QFETCH(Deletion, deletion);
    QFETCH(Start, start);

    FakeFileDialog fileDialog;
    TclConsolefactory factory("tst_tclconsolelifetime");
    QPointer<QWidget> window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    QPointer<TclConsole> console = new TclConsole(factory, fileDialog, window);
    layout->addWidget(console);
    window->show();

    std::function<void()> drop = [&] {
        switch (deletion) {
        case Deletion::Console:
            delete console;
            break;
        case Deletion::Window:
            delete window;
            break;
        case Deletion::ConsoleLater:
            console->deleteLater();
            break;
        case Deletion::WindowLater:
            window->deleteLater();
            break;
        }
    };
    console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    // What runs after the deletion uses the console's commands, its channels and the history.
    const QString script = QStringLiteral("drop_console; puts after; puts stderr after; history list; set_prompt x; clear");

    UnpreservedEvaluation unpreserved{nullptr, QByteArray()};
    // A line typed from Qt's loop inside a wait runs nested in it.
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, &typing, [&] {
        QLineEdit *lineEdit = widgetsOf(*console).lineEdit;
        if (console->isBusy() && Tcl_GetVar(console->tclInterpreter().tclInterp(), "::waiting", TCL_GLOBAL_ONLY)) {
            typing.stop();
            lineEdit->setText(script);
            QTest::keyClick(lineEdit, Qt::Key_Return);
        }
    });
    switch (start) {
    case Start::Typed: {
        QLineEdit *lineEdit = widgetsOf(*console).lineEdit;
        lineEdit->setText(script);
        QTest::keyClick(lineEdit, Qt::Key_Return);
        break;
    }
    case Start::TypedIntoWait:
        typing.start(10);
        console->executeCommand(QStringLiteral("set ::waiting 1; vwait ::forever"));
        break;
    case Start::TypedIntoWaitingHandler:
        typing.start(10);
        console->executeCommand(QStringLiteral("after 0 {set ::waiting 1; vwait ::forever}"));
        break;
    case Start::ToolbarClick:
    case Start::ToolbarTrigger: {
        console->executeCommand(QStringLiteral("add_toolbar_action Drop {%1}").arg(script));
        QToolBar *toolbar = widgetsOf(*console).toolbar;
        QAction *action = toolbar->actions().constLast();
        if (start == Start::ToolbarClick) {
            QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
        } else {
            action->trigger();
        }
        break;
    }
    case Start::ConsoleExecute:
        console->executeCommand(script);
        break;
    case Start::HostEvaluation:
        try {
            console->tclInterpreter().executeCommand(script);
        } catch (const TclException &) {
            // The rest of a script whose interpreter was deleted fails.
        }
        break;
    case Start::EventInsideCommand:
        console->executeCommand(QStringLiteral("after 0 {%1}; update; puts more").arg(script));
        break;
    case Start::QtEventInsideCommand:
        // The host's events run while the command keeps Tcl busy; the loop
        // ends at the first command after the deletion.
        QTimer::singleShot(0, console, drop);
        console->executeCommand(QStringLiteral("while {[incr i] < 100000000} {}; puts more"));
        break;
    case Start::EventLoop:
        console->executeCommand(QStringLiteral("after 0 {%1}").arg(script));
        break;
    case Start::UnpreservedIdleCallback:
        unpreserved = UnpreservedEvaluation{console->tclInterpreter().tclInterp(), script.toUtf8()};
        Tcl_DoWhenIdle(evaluateUnpreserved, &unpreserved);
        break;
    }

    QTRY_VERIFY(console.isNull());
    if (deletion == Deletion::Window || deletion == Deletion::WindowLater) {
        QTRY_VERIFY(window.isNull());
    }
    delete window;

    // The next console works and has the standard channels.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine; puts stderr fine-e"), false);
    QCOMPARE(next.lines(), QStringList({QStringLiteral("blue:fine"), QStringLiteral("red:fine-e")}));
    Tcl_Interp *plain = Tcl_CreateInterp();
    QCOMPARE(Tcl_Eval(plain, "puts plain"), TCL_OK);
    Tcl_DeleteInterp(plain);
    QCOMPARE(next.lines().constLast(), QStringLiteral("blue:plain"));
}

// An execution trace deletes the console. Tcl gives the interpreter back the
// flags it had before the trace's script, a deletion's mark among them: the
// process goes on all the same, and nothing after the deletion runs.
void TclConsoleLifetimeTest::consoleDeletedInsideExecutionTrace_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("typed");

    const QString traces[][2] = {
        {QStringLiteral("enter"), QStringLiteral("trace add execution ::list enter {apply {args drop_console}}; list 1")},
        {QStringLiteral("leave"), QStringLiteral("trace add execution ::list leave {apply {args drop_console}}; list 1")},
        {QStringLiteral("enterstep"),
         QStringLiteral("proc p {} {list 1; list 2}; trace add execution p enterstep {apply {args drop_console}}; p")},
        {QStringLiteral("waiting in the trace"),
         QStringLiteral("after 0 drop_console; trace add execution ::list enter {apply {args {vwait ::forever}}}; list 1")},
    };
    for (const auto &trace : traces) {
        for (const bool typed : {true, false}) {
            QTest::addRow("%s, %s", qPrintable(trace[0]), typed ? "typed" : "event handler")
                << trace[1] + QStringLiteral("; ran_on; puts after") << typed;
        }
    }
}

void TclConsoleLifetimeTest::consoleDeletedInsideExecutionTrace()
{
    QFETCH(QString, script);
    QFETCH(bool, typed);

    auto fixture = std::make_unique<ConsoleFixture>();
    QPointer<TclConsole> console = fixture->console.get();
    std::function<void()> drop = [&] { fixture.reset(); };
    bool ranOn = false;
    std::function<void()> runOn = [&] { ranOn = true; };
    console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    console->tclInterpreter().addCommand(QStringLiteral("ran_on"), &hostCommand, &runOn, QStringLiteral("Runs after the deletion"));
    if (typed) {
        fixture->lineEdit()->setText(script);
        QTest::keyClick(fixture->lineEdit(), Qt::Key_Return);
    } else {
        console->executeCommand(QStringLiteral("after 0 {%1}").arg(script));
    }
    QTRY_VERIFY(console.isNull());
    QVERIFY(!ranOn);

    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine"), false);
    QCOMPARE(next.lines(), QStringList{QStringLiteral("blue:fine")});
}

// A copy of the interpreter outlives its console: the console's built-ins are
// gone from it whatever a script renamed them to, and what the script made of
// its own stays.
void TclConsoleLifetimeTest::builtInOfADeadConsoleOnACopy_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    const auto gone = [](const char *name) { return QStringLiteral("invalid command name \"%1\"").arg(QLatin1String(name)); };
    QTest::newRow("history renamed") << QStringLiteral("rename history h2") << QStringLiteral("h2 list") << false << gone("h2");
    QTest::newRow("clear renamed") << QStringLiteral("rename clear c2") << QStringLiteral("c2") << false << gone("c2");
    QTest::newRow("set_prompt renamed") << QStringLiteral("rename set_prompt p2") << QStringLiteral("p2 x") << false << gone("p2");
    QTest::newRow("add_toolbar_separator renamed") << QStringLiteral("rename add_toolbar_separator s2") << QStringLiteral("s2") << false
                                                   << gone("s2");
    QTest::newRow("add_toolbar_action renamed") << QStringLiteral("rename add_toolbar_action a2") << QStringLiteral("a2 Go go") << false
                                                << gone("a2");
    QTest::newRow("moved into a namespace") << QStringLiteral("namespace eval ns {}; rename history ::ns::h") << QStringLiteral("ns::h list")
                                            << false << gone("ns::h");
    QTest::newRow("history replaced by a procedure") << QStringLiteral("proc history args {return mine}") << QStringLiteral("history") << true
                                                     << QStringLiteral("mine");
    QTest::newRow("help renamed") << QStringLiteral("rename help h3") << QStringLiteral("h3") << true << consoleHelp();
}

void TclConsoleLifetimeTest::builtInOfADeadConsoleOnACopy()
{
    QFETCH(QString, script);
    QFETCH(QString, call);
    QFETCH(bool, success);
    QFETCH(QString, message);

    auto fixture = std::make_unique<ConsoleFixture>();
    auto copy = std::make_unique<TclInterpreter>(dynamic_cast<TclInterpreter &>(fixture->interpreter()));
    QVERIFY(fixture->console->executeCommand(script).success);
    fixture.reset();

    bool succeeded = true;
    QString result;
    try {
        result = copy->executeCommand(call);
    } catch (const TclException &e) {
        succeeded = false;
        result = e.getMessage();
    }
    QCOMPARE(result, message);
    QCOMPARE(succeeded, success);
    // What the dead console wrote to goes nowhere, and the copy goes on.
    QCOMPARE(copy->executeCommand(QStringLiteral("puts lost; puts stderr lost; set x 1")), QStringLiteral("1"));
    copy.reset();

    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine"), false);
    QCOMPARE(next.lines(), QStringList{QStringLiteral("blue:fine")});
}

// The host deletes the console in a slot of its signals, connected
// directly: when a command starts or ends, and when an event handler has run
// long enough for the console to say it is busy. The console goes, and
// whatever still runs in it touches nothing of it.
void TclConsoleLifetimeTest::consoleDeletedWhenItSignals_data()
{
    QTest::addColumn<QString>("deletingSignal");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("typed");
    QTest::newRow("commandStarted, typed") << QStringLiteral("commandStarted") << QStringLiteral("puts hello") << true;
    QTest::newRow("commandFinished, typed") << QStringLiteral("commandFinished") << QStringLiteral("puts hello") << true;
    QTest::newRow("commandFinished, executed") << QStringLiteral("commandFinished") << QStringLiteral("puts hello") << false;
    QTest::newRow("busyChanged, a long event handler")
        << QStringLiteral("busyChanged") << QStringLiteral("after 0 {while {[incr ::i] < 100000000} {}}") << false;
}

void TclConsoleLifetimeTest::consoleDeletedWhenItSignals()
{
    QFETCH(QString, deletingSignal);
    QFETCH(QString, command);
    QFETCH(bool, typed);

    FakeFileDialog fileDialog;
    TclConsolefactory factory("tst_tclconsolelifetime");
    QPointer<TclConsole> console = new TclConsole(factory, fileDialog, nullptr);
    console->show();
    // The command itself starts and ends before the event handler runs.
    bool armed = deletingSignal != QStringLiteral("busyChanged");
    const auto deleteOn = [&](const QString &emitted) {
        if (armed && emitted == deletingSignal) {
            delete console.data();
        }
    };
    connect(console, &Console::commandStarted, this, [deleteOn] { deleteOn(QStringLiteral("commandStarted")); });
    connect(console, &Console::commandFinished, this, [deleteOn] { deleteOn(QStringLiteral("commandFinished")); });
    connect(console, &Console::busyChanged, this, [deleteOn](bool busy) {
        if (busy) {
            deleteOn(QStringLiteral("busyChanged"));
        }
    });

    if (typed) {
        auto *lineEdit = console->findChild<QLineEdit *>();
        lineEdit->setText(command);
        QTest::keyClick(lineEdit, Qt::Key_Return);
    } else {
        console->executeCommand(command);
        armed = true;
    }
    QTRY_VERIFY(console.isNull());

    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine"), false);
    QCOMPARE(next.lines(), QStringList{QStringLiteral("blue:fine")});
}

// A host command deletes the console and then runs Qt's loop (a dialog of
// its own, say) while the console's interpreter still evaluates the
// command: Tk's idle work runs and ends, the loop returns, and the
// interpreter goes once the command has returned.
void TclConsoleLifetimeTest::hostLoopAfterDeletingTheConsoleNeverEnded()
{
    auto fixture = std::make_unique<ConsoleFixture>();
    const QPointer<TclConsole> console = fixture->console.get();
    bool loopEnded = false;
    std::function<void()> dropAndWait = [&] {
        fixture.reset();
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        loopEnded = true;
    };
    console->tclInterpreter().addCommand(QStringLiteral("drop_and_wait"), &hostCommand, &dropAndWait, QStringLiteral("Deletes the console, then waits"));
    console->executeCommand(QStringLiteral("drop_and_wait; puts never"));
    QVERIFY(console.isNull());
    QVERIFY(loopEnded);

    // Tcl's idle callbacks end again: `update idletasks` of the next console returns.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("after idle {puts idle}; update idletasks; puts fine"), false);
    QCOMPARE(next.lines(), QStringList({QStringLiteral("blue:idle"), QStringLiteral("blue:fine")}));
}

QTEST_MAIN(TclConsoleLifetimeTest)

#include "tst_tclconsolelifetime.moc"
