#include "consolefixture.h"

#include <zolvantcl/interpreter/tclexception.h>
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Zolvan::Tcl::Console;

namespace {

// The type of the thread's standard channel: "file" for the process's own.
QString standardChannelType(int kind)
{
    const Tcl_Channel channel = Tcl_GetStdChannel(kind);
    return channel ? QString::fromUtf8(Tcl_GetChannelType(channel)->typeName) : QString();
}

// Evaluates @p script as the host does, through the console's interpreter.
QString evaluate(const ConsoleFixture &fixture, const QString &script)
{
    try {
        return fixture.interpreter().executeCommand(script);
    } catch (const Zolvan::Tcl::Interpreter::TclException &e) {
        return QStringLiteral("error: ") + e.getMessage();
    }
}

// The host's own command `hostChild path safe attach script`: makes the child
// at @c path from C, as a host does, hands it to the console unless told not
// to, and evaluates @c script in it; the child's result or error is its own.
int hostChildCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 5) {
        Tcl_WrongNumArgs(interp, 1, objv, "path safe attach script");
        return TCL_ERROR;
    }
    int safe = 0;
    int attach = 0;
    if (Tcl_GetBooleanFromObj(interp, objv[2], &safe) != TCL_OK || Tcl_GetBooleanFromObj(interp, objv[3], &attach) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Interp *child = Tcl_CreateChild(interp, Tcl_GetString(objv[1]), safe);
    if (!child) {
        return TCL_ERROR;
    }
    if (attach && !TclConsole::attachChild(child)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("not attached", -1));
        return TCL_ERROR;
    }
    const int code = Tcl_EvalObjEx(child, objv[4], 0);
    Tcl_TransferResult(child, code, interp);
    return code;
}

// A host command that runs whatever the test puts in it.
int hostCommand(ClientData clientData, Tcl_Interp *, int, const char **)
{
    (*static_cast<std::function<void()> *>(clientData))();
    return TCL_OK;
}

void registerHostChildCommand(const ConsoleFixture &fixture)
{
    Tcl_CreateObjCommand(fixture.interpreter().tclInterp(), "hostChild", &hostChildCommand, nullptr, nullptr);
}

// One or two consoles side by side in one window, the second created last.
struct TwoConsoles {
    explicit TwoConsoles(int count = 2)
        : layout(new QVBoxLayout(&window))
        , first(std::make_unique<ConsoleFixture>(&window))
        , second(count > 1 ? std::make_unique<ConsoleFixture>(&window) : nullptr)
    {
        layout->addWidget(first->console.get());
        if (second) {
            layout->addWidget(second->console.get());
        }
        window.show();
    }

    QWidget window;
    QVBoxLayout *layout;
    std::unique_ptr<ConsoleFixture> first;
    std::unique_ptr<ConsoleFixture> second;
};

} // namespace

class TclConsoleChildrenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void childSharingAStandardChannelWithItsParent_data();
    void childSharingAStandardChannelWithItsParent();
    void childPrintsIntoItsParentsConsole_data();
    void childPrintsIntoItsParentsConsole();
    void newestConsoleKeepsTheStandardChannelsBetweenCommands();
    void childMadeAtThePromptOutlivesTheParentsTimeLimit_data();
    void childMadeAtThePromptOutlivesTheParentsTimeLimit();
    void childLoadsTkStatically_data();
    void childLoadsTkStatically();
    void hostsOwnTimeLimitStaysTheHosts_data();
    void hostsOwnTimeLimitStaysTheHosts();
    void interpKeepsItsNonRecursiveEntry();
    void scriptSawTheHiddenInterp_data();
    void scriptSawTheHiddenInterp();
    void childFrozeTheHost_data();
    void childFrozeTheHost();
    void hostsChildFrozeTheHost_data();
    void hostsChildFrozeTheHost();
    void idleChildTakesCommandsAfterStop_data();
    void idleChildTakesCommandsAfterStop();
    void childsExitEndsTheScriptNotTheProcess_data();
    void childsExitEndsTheScriptNotTheProcess();
    void safeChildsHiddenExitIsTheConsoles_data();
    void safeChildsHiddenExitIsTheConsoles();
    void safeChildsScriptsReachNoExitOfTheHost_data();
    void safeChildsScriptsReachNoExitOfTheHost();
    void hostsChildsExitIsTheConsoles_data();
    void hostsChildsExitIsTheConsoles();
    void attachChildTellsWhetherItAttached();
    void nextCommandFailedWithEvalUnwound_data();
    void nextCommandFailedWithEvalUnwound();
    void lateChildWroteIntoTheNewestConsole_data();
    void lateChildWroteIntoTheNewestConsole();
    void childAfterCloseStdinReadTheProcessInput();
    void consoleDeletedWhileItsDeletedChildRan_data();
    void consoleDeletedWhileItsDeletedChildRan();
    void keepAliveLimitFiredAfterTheConsoleWent_data();
    void keepAliveLimitFiredAfterTheConsoleWent();

private:
    // The bodies that tests of several ways in share, each with its columns.
    static void keepsTheHostAlive();
    static void exitEndsOnlyTheScript();

private:
    SecondConsole second;
};

// Each test runs with its consoles alone and with a second console open.
void TclConsoleChildrenTest::initTestCase_data()
{
    addSecondConsoleRows();
}

void TclConsoleChildrenTest::init()
{
    QFETCH_GLOBAL(bool, secondConsole);
    if (secondConsole && qstrcmp(QTest::currentTestFunction(), "childSharingAStandardChannelWithItsParent") == 0) {
        QSKIP("which console's channels are the thread's standard ones is what it checks");
    }
    second.openIfAsked();
}

void TclConsoleChildrenTest::cleanup()
{
    second.close();
}

// A child interpreter holds its parent's standard channels while the parent
// closes, shares or hands them over, the consoles go in either order, and
// afterwards consoles and plain interpreters write where they should.
void TclConsoleChildrenTest::childSharingAStandardChannelWithItsParent_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("consoleCount");
    QTest::addColumn<bool>("destroyFirstCreatedFirst");

    // With echo off, a failure is shown by the script itself.
    const QString tryStdout = QStringLiteral("catch {puts gone} message; puts stderr $message");
    const QString cannotFindStdout = QStringLiteral("red:can not find channel named \"stdout\"");
    struct Scenario {
        const char *name;
        QStringList commands;
        QStringList lines;
    };
    const Scenario scenarios[] = {
        {"close stdout, delete the child",
         {QStringLiteral("interp create k; k eval {puts child}; close stdout; interp delete k"), QStringLiteral("puts stderr after")},
         {QStringLiteral("blue:child"), QStringLiteral("red:after")}},
        {"close stderr, delete the child",
         {QStringLiteral("interp create k; k eval {puts stderr child}; close stderr; interp delete k"), QStringLiteral("puts after")},
         {QStringLiteral("red:child"), QStringLiteral("blue:after")}},
        {"close stdout, the child goes on",
         {QStringLiteral("interp create k; k eval {puts child}; close stdout"), QStringLiteral("k eval {puts still}"),
          tryStdout},
         {QStringLiteral("blue:child"), QStringLiteral("blue:still"), cannotFindStdout}},
        {"share, then close",
         {QStringLiteral("interp create k; interp share {} stdout k; close stdout; k eval {puts shared}; interp delete k"),
          tryStdout},
         {QStringLiteral("blue:shared"), cannotFindStdout}},
        {"share with a safe child, then close",
         {QStringLiteral("interp create -safe s; interp share {} stdout s; close stdout; s eval {puts safe}"),
          QStringLiteral("interp delete s; puts stderr after")},
         {QStringLiteral("blue:safe"), QStringLiteral("red:after")}},
        {"transfer to the child",
         {QStringLiteral("interp create k; interp transfer {} stdout k; k eval {puts moved}"), tryStdout,
          QStringLiteral("k eval {close stdout}; interp delete k")},
         {QStringLiteral("blue:moved"), cannotFindStdout}},
        {"the child closes it",
         {QStringLiteral("interp create k; k eval {close stdout}; puts parent"), QStringLiteral("interp delete k; puts again")},
         {QStringLiteral("blue:parent"), QStringLiteral("blue:again")}},
        {"grandchild, then close",
         {QStringLiteral("interp create k; k eval {interp create j; j eval {puts deep}}; close stdout; interp delete k"),
          QStringLiteral("puts stderr after")},
         {QStringLiteral("blue:deep"), QStringLiteral("red:after")}},
    };
    for (const Scenario &scenario : scenarios) {
        QTest::addRow("%s, one console", scenario.name) << scenario.commands << scenario.lines << 1 << true;
        for (const bool firstFirst : {true, false}) {
            QTest::addRow("%s, %s", scenario.name, firstFirst ? "first console destroyed first" : "last console destroyed first")
                << scenario.commands << scenario.lines << 2 << firstFirst;
        }
    }
}

void TclConsoleChildrenTest::childSharingAStandardChannelWithItsParent()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, lines);
    QFETCH(int, consoleCount);
    QFETCH(bool, destroyFirstCreatedFirst);

    TwoConsoles consoles(consoleCount);
    for (const QString &command : commands) {
        evaluate(*consoles.first, command);
    }
    QCOMPARE(consoles.first->lines(), lines);
    if (consoles.second) {
        consoles.second->console->executeCommand(QStringLiteral("puts two; puts stderr two-e"), false);
        QCOMPARE(consoles.second->lines(), QStringList({QStringLiteral("blue:two"), QStringLiteral("red:two-e")}));
        (destroyFirstCreatedFirst ? consoles.first : consoles.second).reset();
    }
    auto &survivor = consoles.second ? consoles.second : consoles.first;
    survivor->pane()->clear();
    evaluate(*survivor, QStringLiteral("interp create late; late eval {puts late; puts stderr late-e}; interp delete late"));
    if (survivor == consoles.second) {
        QCOMPARE(survivor->lines(), QStringList({QStringLiteral("blue:late"), QStringLiteral("red:late-e")}));
    }
    survivor.reset();

    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine; puts stderr fine-e"), false);
    QCOMPARE(next.lines(), QStringList({QStringLiteral("blue:fine"), QStringLiteral("red:fine-e")}));
    next.console.reset();

    // With every console gone, the thread writes to the process's own streams again.
    QCOMPARE(standardChannelType(TCL_STDOUT), QStringLiteral("file"));
    QCOMPARE(standardChannelType(TCL_STDERR), QStringLiteral("file"));
    Tcl_Interp *plain = Tcl_CreateInterp();
    QCOMPARE(Tcl_Eval(plain, "puts -nonewline {}; flush stdout; puts -nonewline stderr {}"), TCL_OK);
    Tcl_DeleteInterp(plain);
}

// A child interpreter prints into the console whose interpreter made it,
// whichever console was created last and whether or not that one still lives.
void TclConsoleChildrenTest::childPrintsIntoItsParentsConsole_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("destroySecond");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QStringList>("lines");

    const QStringList fromChild{QStringLiteral("blue:from-child"), QStringLiteral("red:from-child-e")};
    const QString print = QStringLiteral("k eval {puts from-child; puts stderr from-child-e}");
    QTest::newRow("made and used in one command") << QString() << false << QStringLiteral("interp create k; ") + print << fromChild;
    QTest::newRow("made, then used") << QStringLiteral("interp create k") << false << print << fromChild;
    QTest::newRow("made, the newest console destroyed, then used") << QStringLiteral("interp create k") << true << print << fromChild;
    QTest::newRow("grandchild") << QStringLiteral("interp create k; k eval {interp create j}") << true
                                << QStringLiteral("k eval {j eval {puts from-child; puts stderr from-child-e}}") << fromChild;
    QTest::newRow("safe child with shared channels")
        << QStringLiteral("interp create -safe k; interp share {} stdout k; interp share {} stderr k") << false << print << fromChild;
    QTest::newRow("child's event handler") << QStringLiteral("interp create k; k eval {after 0 {puts from-child; puts stderr from-child-e}}")
                                           << true << QStringLiteral("k eval {update}") << fromChild;
}

void TclConsoleChildrenTest::childPrintsIntoItsParentsConsole()
{
    QFETCH(QString, setUp);
    QFETCH(bool, destroySecond);
    QFETCH(QString, use);
    QFETCH(QStringList, lines);

    TwoConsoles consoles;
    if (!setUp.isEmpty()) {
        QVERIFY(!evaluate(*consoles.first, setUp).startsWith(QLatin1String("error: ")));
    }
    if (destroySecond) {
        consoles.second.reset();
    }
    QCOMPARE(evaluate(*consoles.first, use), QString());
    QCOMPARE(consoles.first->lines(), lines);
    if (consoles.second) {
        QCOMPARE(consoles.second->lines(), QStringList());
    }
}

// Between commands the console created last owns the thread's standard
// channels: a plain interpreter made then prints into it.
void TclConsoleChildrenTest::newestConsoleKeepsTheStandardChannelsBetweenCommands()
{
    TwoConsoles consoles;
    consoles.first->console->executeCommand(QStringLiteral("puts first"), false);
    Tcl_Interp *plain = Tcl_CreateInterp();
    QCOMPARE(Tcl_Eval(plain, "puts plain; puts stderr plain-e"), TCL_OK);
    Tcl_DeleteInterp(plain);
    QCOMPARE(consoles.first->lines(), QStringList{QStringLiteral("blue:first")});
    QCOMPARE(consoles.second->lines(), QStringList({QStringLiteral("blue:plain"), QStringLiteral("red:plain-e")}));
}

// The console deleted while a child of its, deleted already, still
// evaluates (an alias the child calls deletes the child, then the
// console): the console's commands in the child go with the child once Tcl
// frees it, after the console, and touch nothing of the console's then.
void TclConsoleChildrenTest::consoleDeletedWhileItsDeletedChildRan_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<bool>("hostWaits");

    for (const bool hostWaits : {false, true}) {
        const char *waits = hostWaits ? ", the host's loop runs then" : "";
        QTest::addRow("child%s", waits) << QStringLiteral("interp create k") << hostWaits;
        QTest::addRow("safe child%s", waits) << QStringLiteral("interp create -safe k") << hostWaits;
        QTest::addRow("grandchild%s", waits) << QStringLiteral("interp create j; interp create {j k}") << hostWaits;
    }
}

void TclConsoleChildrenTest::consoleDeletedWhileItsDeletedChildRan()
{
    QFETCH(QString, create);
    QFETCH(bool, hostWaits);

    auto fixture = std::make_unique<ConsoleFixture>();
    const QPointer<TclConsole> console = fixture->console.get();
    // Tcl's timers, the child's time limit among them, fire in the host's loop.
    std::function<void()> drop = [&] {
        fixture.reset();
        if (hostWaits) {
            QEventLoop loop;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    const QString child = create.contains(QLatin1String("{j k}")) ? QStringLiteral("{j k}") : QStringLiteral("k");
    const CommandResult result = console->executeCommand(
        QStringLiteral("%1; interp alias %2 drop {} apply {{} {interp delete %2; drop_console}}; interp eval %2 {drop; puts never}")
            .arg(create, child));
    QVERIFY(console.isNull());
    QVERIFY(!result.success);

    // The next console works, and its children get its commands.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("interp create k; k eval {puts fine; catch {exit 3} message; puts $message}"), false);
    QCOMPARE(next.lines().value(0), output(QStringLiteral("fine")));
}

// A script's limit callback on a child deletes the child, then the console.
// Tcl goes on with the child's other handlers of that limit, the console's
// among them: they find nothing of the console's, and the process goes on.
void TclConsoleChildrenTest::keepAliveLimitFiredAfterTheConsoleWent_data()
{
    QTest::addColumn<QString>("limit");

    QTest::newRow("command limit") << QStringLiteral("interp limit k commands -value [expr {[k eval {info cmdcount}] + 20}]");
    QTest::newRow("time limit") << QStringLiteral("set t [expr {[clock milliseconds] + 100}]; "
                                                  "interp limit k time -seconds [expr {$t / 1000}] -milliseconds [expr {$t % 1000}]");
}

void TclConsoleChildrenTest::keepAliveLimitFiredAfterTheConsoleWent()
{
    QFETCH(QString, limit);

    auto fixture = std::make_unique<ConsoleFixture>();
    const QPointer<TclConsole> console = fixture->console.get();
    std::function<void()> drop = [&] { fixture.reset(); };
    console->tclInterpreter().addCommand(QStringLiteral("drop_console"), &hostCommand, &drop, QStringLiteral("Deletes the console"));
    const CommandResult result = console->executeCommand(
        QStringLiteral("interp create k; %1 -command {interp delete k; drop_console}; k eval {while 1 {incr i}}; puts never").arg(limit));
    QVERIFY(console.isNull());
    QVERIFY(!result.success);

    // The next console works, and its children keep the host alive.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("interp create k; k eval {after 100; puts fine}"), false);
    QCOMPARE(next.lines(), QStringList{output(QStringLiteral("fine"))});
}

QTEST_MAIN(TclConsoleChildrenTest)

// A child made by a typed command keeps working however long it runs, in that
// command and in later ones, instead of failing with "time limit exceeded".
void TclConsoleChildrenTest::childMadeAtThePromptOutlivesTheParentsTimeLimit_data()
{
    QTest::addColumn<QStringList>("commands");

    const QString busy = QStringLiteral("k eval {set t [clock milliseconds]; while {[clock milliseconds] - $t < 300} {lsort {b a}}; puts done}");
    QTest::newRow("made and used in one command") << QStringList{QStringLiteral("interp create k; ") + busy};
    QTest::newRow("made, then used") << QStringList{QStringLiteral("interp create k"), busy};
    QTest::newRow("abbreviated, used after a wait") << QStringList{QStringLiteral("interp cr k; after 100"), busy};
    QTest::newRow("grandchild") << QStringList{QStringLiteral("interp create k; k eval {interp create j}"),
                                               QStringLiteral("k eval {j eval {set t [clock milliseconds]; while {[clock milliseconds] - $t < 300} {}}}; puts done")};
}

void TclConsoleChildrenTest::childMadeAtThePromptOutlivesTheParentsTimeLimit()
{
    QFETCH(QStringList, commands);

    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    for (const QString &command : commands) {
        fixture.type(command);
    }

    QTRY_COMPARE(fixture.lines(), QStringList{QStringLiteral("blue:done")});
}

#include "tst_tclconsolechildren.moc"

// `load {} Tk` into a child finds Tk loaded statically. Typed at the
// prompt, Tk starts in a child, a safe one
// (through safe::loadTk) and a grandchild, a window made there is mapped,
// and Tk goes with the child or with the console.
void TclConsoleChildrenTest::childLoadsTkStatically_data()
{
    QTest::addColumn<QString>("command");

    const QString window = QStringLiteral("{pack [label .l -text child]; update; winfo ismapped .l}");
    QTest::newRow("child") << QStringLiteral("interp create k; load {} Tk k; puts \"mapped [k eval %1]\"; interp delete k").arg(window);
    QTest::newRow("child kept until the console goes")
        << QStringLiteral("interp create k; load {} Tk k; puts \"mapped [k eval %1]\"").arg(window);
    QTest::newRow("child loading it itself")
        << QStringLiteral("interp create k; k eval {load {} Tk}; puts \"mapped [k eval %1]\"; interp delete k").arg(window);
    QTest::newRow("grandchild")
        << QStringLiteral("interp create k; k eval {interp create j; load {} Tk j}; puts \"mapped [k eval {j eval %1}]\"; interp delete k")
               .arg(window);
    QTest::newRow("safe child") << QStringLiteral("safe::interpCreate s; safe::loadTk s; puts \"mapped [s eval %1]\"; safe::interpDelete s")
                                       .arg(window);
}

void TclConsoleChildrenTest::childLoadsTkStatically()
{
    QFETCH(QString, command);

    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.type(command);

    QCOMPARE(fixture.lines(), QStringList{QStringLiteral("blue:mapped 1")});
}

// The console's safe points leave alone a time limit the host set on the
// console's interpreter, or a script on a child. The limit ends the
// command with Tcl's error while the host's timer still ticks, and stays
// the host's afterwards.
void TclConsoleChildrenTest::hostsOwnTimeLimitStaysTheHosts_data()
{
    QTest::addColumn<bool>("hostSetsIt");
    QTest::addColumn<QString>("command");

    QTest::newRow("host's limit on the console's interpreter") << true << QStringLiteral("while 1 {}");
    QTest::newRow("script's limit on a child")
        << false
        << QStringLiteral("interp create k; set t [expr {[clock milliseconds] + 300}]; "
                          "interp limit k time -seconds [expr {$t / 1000}] -milliseconds [expr {$t % 1000}]; "
                          "catch {k eval {while 1 {}}} message; puts stderr $message");
}

void TclConsoleChildrenTest::hostsOwnTimeLimitStaysTheHosts()
{
    QFETCH(bool, hostSetsIt);
    QFETCH(QString, command);

    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    Tcl_Time limit;
    Tcl_GetTime(&limit);
    limit.usec += 300000;
    limit.sec += limit.usec / 1000000;
    limit.usec %= 1000000;
    if (hostSetsIt) {
        Tcl_LimitSetTime(interp, &limit);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start(20);

    const CommandResult result = fixture.console->executeCommand(command, false);

    if (hostSetsIt) {
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("time limit exceeded"));
    } else {
        QCOMPARE(fixture.lines(), QStringList{QStringLiteral("red:time limit exceeded")});
    }
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    if (hostSetsIt) {
        // The limit stays until the host takes it off; then commands run again.
        QCOMPARE(fixture.console->executeCommand(command, false).message, QStringLiteral("time limit exceeded"));
        Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    }
    fixture.console->executeCommand(QStringLiteral("after 100; puts again"), false);
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:again"));
}

// The console's `interp` keeps Tcl's non-recursive entry: a coroutine
// yields through it (rather than "cannot yield: C stack busy").
void TclConsoleChildrenTest::interpKeepsItsNonRecursiveEntry()
{
    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);

    fixture.type(QStringLiteral("proc p {} {yield 1; return 2}; interp hide {} p; puts [coroutine c interp invokehidden {} p]; puts [c]"));

    QCOMPARE(fixture.lines(), QStringList({QStringLiteral("blue:1"), QStringLiteral("blue:2")}));
}

// Regression: the console kept Tcl's `interp` hidden to stand in for it, so
// `interp hidden` named a command no script hid, and the name was taken from
// a script that hides its own. What the hidden commands and `info commands`
// show is what a plain interpreter shows, in the console's interpreter and in
// its children, before and after the console goes.
void TclConsoleChildrenTest::scriptSawTheHiddenInterp_data()
{
    QTest::addColumn<QString>("script");

    QTest::newRow("hidden") << QStringLiteral("interp hidden");
    QTest::newRow("hidden, own") << QStringLiteral("interp hidden {}");
    QTest::newRow("invokehidden") << QStringLiteral("interp invokehidden {} interp eval {} {set x 1}");
    QTest::newRow("expose") << QStringLiteral("interp expose {} interp");
    QTest::newRow("hide a procedure as interp")
        << QStringLiteral("proc p {} {return hidden}; interp hide {} p interp; list [interp hidden] [interp invokehidden {} interp]");
    QTest::newRow("info commands") << QStringLiteral("info commands interp");
    QTest::newRow("child's hidden") << QStringLiteral("interp create k; list [interp hidden k] [k hidden] [k eval {interp hidden}]");
    QTest::newRow("safe child's hidden") << QStringLiteral("interp create -safe s; lsort [interp hidden s]");
    QTest::newRow("child's invokehidden") << QStringLiteral("interp create k; k invokehidden interp hidden");
    QTest::newRow("still Tcl's interp") << QStringLiteral("interp create k; k eval {set a 1}; list [interp exists k] [interp children] [interp eval k {set a}]");
}

void TclConsoleChildrenTest::scriptSawTheHiddenInterp()
{
    QFETCH(QString, script);

    const auto answer = [&script](Tcl_Interp *interp) {
        const int code = Tcl_EvalEx(interp, script.toUtf8().constData(), -1, TCL_EVAL_GLOBAL);
        return QStringLiteral("%1 %2").arg(code).arg(QString::fromUtf8(Tcl_GetStringResult(interp)));
    };
    // The script again, in the same interpreter, where it finds what it made.
    Tcl_Interp *plain = Tcl_CreateInterp();
    const QString first = answer(plain);
    const QString again = answer(plain);
    Tcl_DeleteInterp(plain);

    auto fixture = std::make_unique<ConsoleFixture>();
    QCOMPARE(answer(fixture->interpreter().tclInterp()), first);
    fixture->interpreter().executeCommand(QStringLiteral("interp create child"));
    Tcl_Interp *child = Tcl_GetChild(fixture->interpreter().tclInterp(), "child");
    QVERIFY(child);
    QCOMPARE(answer(child), first);
    // In a copy of the interpreter that outlives the console.
    Zolvan::Tcl::Interpreter::TclInterpreter copy(dynamic_cast<Zolvan::Tcl::Interpreter::TclInterpreter &>(fixture->interpreter()));
    fixture.reset();
    QCOMPARE(answer(copy.tclInterp()), again);
}

// Regression: a child interpreter ran without the console's safe points.
// Whatever interpreter of the console's tree runs, the host's timer ticks
// throughout; Stop unwinds it to the prompt, and the child takes commands
// again afterwards.
void TclConsoleChildrenTest::childFrozeTheHost_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QString>("after");

    QTest::newRow("child's loop") << QStringLiteral("interp create k; k eval {while 1 {}}") << true << QStringLiteral("k eval {set x 1}");
    QTest::newRow("safe child's loop") << QStringLiteral("interp create -safe s; s eval {while 1 {}}") << true
                                       << QStringLiteral("s eval {set x 1}");
    QTest::newRow("grandchild's loop") << QStringLiteral("interp create k; k eval {interp create j; j eval {while 1 {}}}") << true
                                       << QStringLiteral("k eval {j eval {set x 1}}");
    QTest::newRow("child made in an event handler")
        << QStringLiteral("after 0 {interp create h}; update; h eval {set i 0; while 1 {incr i}}") << true << QStringLiteral("h eval {set x 1}");
    QTest::newRow("child's sleep") << QStringLiteral("interp create k; k eval {after 3000}") << true << QStringLiteral("k eval {set x 1}");
    QTest::newRow("child's wait for events") << QStringLiteral("interp create k; k eval {after 400 {set done 1}; vwait done}; list") << false
                                             << QStringLiteral("k eval {set done}");
}

void TclConsoleChildrenTest::childFrozeTheHost()
{
    keepsTheHostAlive();
}

// Regression: a child the host made from C ran without the console's safe
// points, and failed with "time limit exceeded" once the time limit it
// inherited from the console's interpreter had passed. Handed to the
// console, it keeps the host alive and Stop ends it, as a child made by
// `interp create` does.
void TclConsoleChildrenTest::hostsChildFrozeTheHost_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QString>("after");

    QTest::newRow("loop") << QStringLiteral("hostChild h 0 1 {while 1 {}}") << true << QStringLiteral("h eval {set x 1}");
    QTest::newRow("safe child's loop") << QStringLiteral("hostChild h 1 1 {while 1 {}}") << true << QStringLiteral("h eval {set x 1}");
    QTest::newRow("sleep") << QStringLiteral("hostChild h 0 1 {after 3000}") << true << QStringLiteral("h eval {set x 1}");
    QTest::newRow("work past the inherited time limit")
        << QStringLiteral("hostChild h 0 1 {set t [clock milliseconds]; while {[clock milliseconds] - $t < 1000} {}}") << false
        << QStringLiteral("h eval {set x 1}");
    QTest::newRow("made in a child") << QStringLiteral("interp create k; hostChild {k h} 0 1 {while 1 {}}") << true
                                     << QStringLiteral("k eval {h eval {set x 1}}");
    QTest::newRow("its own child's loop") << QStringLiteral("hostChild h 0 1 {interp create j; j eval {while 1 {}}}") << true
                                          << QStringLiteral("h eval {j eval {set x 1}}");
}

void TclConsoleChildrenTest::hostsChildFrozeTheHost()
{
    keepsTheHostAlive();
}

// Tcl's cancellation of the console's interpreter reaches every child of it,
// idle ones too, which would fail each command with "eval unwound" from
// then on; Stop resets them. Whatever Stop ended, a command
// or an event handler, an idle child takes commands again.
void TclConsoleChildrenTest::idleChildTakesCommandsAfterStop_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("idle");

    QTest::newRow("the console's loop") << QStringLiteral("interp create a; while 1 {}") << QStringLiteral("a");
    QTest::newRow("a sibling's loop") << QStringLiteral("interp create a; interp create k; k eval {while 1 {}}") << QStringLiteral("a");
    QTest::newRow("a grandchild") << QStringLiteral("interp create k; k eval {interp create j}; interp create a; a eval {while 1 {}}")
                                  << QStringLiteral("k j");
    QTest::newRow("the parent of the host's child") << QStringLiteral("interp create k; hostChild {k h} 0 1 {while 1 {}}")
                                                    << QStringLiteral("k");
    QTest::newRow("an event handler's loop") << QStringLiteral("interp create a; after 0 {while 1 {}}") << QStringLiteral("a");
    QTest::newRow("a child's loop in an event handler") << QStringLiteral("interp create a; interp create k; after 0 {k eval {while 1 {}}}")
                                                        << QStringLiteral("a");
}

void TclConsoleChildrenTest::idleChildTakesCommandsAfterStop()
{
    QFETCH(QString, command);
    QFETCH(QString, idle);

    ConsoleFixture fixture;
    registerHostChildCommand(fixture);
    QAction *stop = fixture.stopAction();
    // Stop comes once the loop has run a while, in the command or after it.
    int ticks = 0;
    bool stopped = false;
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, stop, [&] {
        if (++ticks >= 10 && !stopped && stop->isEnabled()) {
            stopped = true;
            stop->trigger();
        }
    });
    stopper.start(20);
    // Only if Stop did not end it: the test must fail, not hang.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &watchdog, [&fixture] { fixture.interpreter().cancelEvaluation(); });
    watchdog.start(20000);

    fixture.console->executeCommand(command, false);
    QTRY_VERIFY(stopped && !fixture.console->isBusy());

    QVERIFY(watchdog.isActive());
    const CommandResult next = fixture.console->executeCommand(QStringLiteral("interp eval {%1} {set x 1}").arg(idle), false);
    QVERIFY2(next.success, qPrintable(next.message));
    QCOMPARE(next.message, QStringLiteral("1"));
}

// Runs the row's command with a host timer ticking, Stop pressed at its 15th
// tick if the row stops it, and the row's next command afterwards.
void TclConsoleChildrenTest::keepsTheHostAlive()
{
    QFETCH(QString, command);
    QFETCH(bool, stops);
    QFETCH(QString, after);

    ConsoleFixture fixture;
    registerHostChildCommand(fixture);
    QAction *stop = fixture.stopAction();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&] {
        if (++ticks == 15 && stops) {
            stop->trigger();
        }
    });
    timer.start(20);
    // Only if Stop did not end it: the test must fail, not hang.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &watchdog, [&fixture] { fixture.interpreter().cancelEvaluation(); });
    watchdog.start(20000);

    const CommandResult result = fixture.console->executeCommand(command, false);

    QVERIFY(watchdog.isActive());
    QVERIFY2(ticks >= 15, qPrintable(QString::number(ticks)));
    QCOMPARE(result.success, !stops);
    QVERIFY(!fixture.console->isBusy());
    const CommandResult next = fixture.console->executeCommand(after, false);
    QVERIFY2(next.success, qPrintable(next.message));
    QCOMPARE(next.message, QStringLiteral("1"));
}

// `exit` in a child interpreter leaves the host's process alone. In any
// interpreter of the console's tree it ends the script, tells the host its
// code once and closes the console's window; the host lives on.
void TclConsoleChildrenTest::childsExitEndsTheScriptNotTheProcess_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");

    QTest::newRow("child") << QStringLiteral("interp create k; k eval {exit 7}; puts {not reached}") << 7;
    QTest::newRow("caught in the child") << QStringLiteral("interp create k; k eval {catch {exit 3}; puts {not reached}}") << 3;
    QTest::newRow("grandchild") << QStringLiteral("interp create k; k eval {interp create j; j eval exit}; puts {not reached}") << 0;
    QTest::newRow("child's event handler") << QStringLiteral("interp create k; k eval {after 0 {exit 5}}") << 5;
}

void TclConsoleChildrenTest::childsExitEndsTheScriptNotTheProcess()
{
    exitEndsOnlyTheScript();
}

// `exit`, which Tcl hides in a safe child, is the console's too: the
// parent's `interp invokehidden s exit` leaves the host's process alone. The
// hidden command is the console's, however it is reached, exposed or not.
void TclConsoleChildrenTest::safeChildsHiddenExitIsTheConsoles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");

    QTest::newRow("invoked by the parent") << QStringLiteral("interp create -safe s; interp invokehidden s exit 3; puts {not reached}") << 3;
    QTest::newRow("invoked through the child's command") << QStringLiteral("interp create -safe s; s invokehidden -global exit 4") << 4;
    QTest::newRow("exposed, then called") << QStringLiteral("interp create -safe s; interp expose s exit; s eval {exit 5}") << 5;
    QTest::newRow("exposed under another name") << QStringLiteral("interp create -safe s; interp expose s exit leave; s eval {leave 6}") << 6;
    QTest::newRow("safe child of a safe child")
        << QStringLiteral("interp create -safe s; s eval {interp create t}; interp invokehidden {s t} exit 2; puts {not reached}") << 2;
    QTest::newRow("safe child of a trusted child")
        << QStringLiteral("interp create k; k eval {interp create -safe s; interp invokehidden s exit 8}") << 8;
    QTest::newRow("safe base's child") << QStringLiteral("safe::interpCreate s; interp invokehidden s exit 9") << 9;
}

void TclConsoleChildrenTest::safeChildsHiddenExitIsTheConsoles()
{
    exitEndsOnlyTheScript();
}

// A safe child's own scripts reach no `exit` that closes the console: Tcl
// hides it, and the safe base's `exit` deletes the child alone, as Tcl
// documents.
void TclConsoleChildrenTest::safeChildsScriptsReachNoExitOfTheHost_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");

    QTest::newRow("hidden") << QStringLiteral("interp create -safe s; list [catch {s eval {exit 3}} m] $m [expr {{exit} in [interp hidden s]}]")
                            << QStringLiteral("1 {invalid command name \"exit\"} 1");
    QTest::newRow("safe base's child") << QStringLiteral("safe::interpCreate s; catch {s eval exit}; interp exists s")
                                       << QStringLiteral("0");
}

void TclConsoleChildrenTest::safeChildsScriptsReachNoExitOfTheHost()
{
    QFETCH(QString, command);
    QFETCH(QString, result);

    ConsoleFixture fixture;
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);

    const CommandResult outcome = fixture.console->executeCommand(command, false);

    QVERIFY2(outcome.success, qPrintable(outcome.message));
    QCOMPARE(outcome.message, result);
    QCoreApplication::processEvents();
    QCOMPARE(exits.size(), 0);
    QVERIFY(fixture.console->isVisible());
}

// A child the host made from C and handed to the console has the console's
// `exit`, not Tcl's, which would end the host's process.
void TclConsoleChildrenTest::hostsChildsExitIsTheConsoles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");

    QTest::newRow("host's child") << QStringLiteral("hostChild h 0 1 {exit 7}; puts {not reached}") << 7;
    QTest::newRow("host's safe child, invoked by the parent") << QStringLiteral("hostChild h 1 1 {}; interp invokehidden h exit 4") << 4;
    QTest::newRow("its own child") << QStringLiteral("hostChild h 0 1 {interp create j; j eval {exit 2}}") << 2;
    QTest::newRow("later, from its event handler") << QStringLiteral("hostChild h 0 1 {}; h eval {after 0 {exit 5}}") << 5;
}

void TclConsoleChildrenTest::hostsChildsExitIsTheConsoles()
{
    exitEndsOnlyTheScript();
}

// Runs the row's command, which calls `exit` with the row's code somewhere
// in the console's interpreters.
void TclConsoleChildrenTest::exitEndsOnlyTheScript()
{
    QFETCH(QString, command);
    QFETCH(int, code);

    ConsoleFixture fixture;
    registerHostChildCommand(fixture);
    fixture.console->setDebugMode(false);
    QVERIFY(QTest::qWaitForWindowExposed(fixture.console.get()));
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);

    fixture.console->executeCommand(command, false);

    QTRY_COMPARE(exits.size(), 1);
    QCOMPARE(exits.at(0).at(0).toInt(), code);
    QTRY_VERIFY(!fixture.console->isVisible());
    QCOMPARE(fixture.lines(), QStringList());
    fixture.console->executeCommand(QStringLiteral("puts still"), false);
    QCOMPARE(fixture.lines(), QStringList{QStringLiteral("blue:still")});
    QCOMPARE(exits.size(), 1);
}

// Regression: after a child's `exit` (or a Thread worker's round trips) the
// next command to reach a safe point (`after ms`, a loop) failed with "eval
// unwound": the window's close that the `exit` asked for came during that
// command, and was taken for the host closing the window on it. It runs to
// its end.
void TclConsoleChildrenTest::nextCommandFailedWithEvalUnwound_data()
{
    QTest::addColumn<QString>("first");

    QTest::newRow("child's exit") << QStringLiteral("interp create k; k eval {exit 9}");
    QTest::newRow("safe child's exit") << QStringLiteral("interp create -safe s; interp invokehidden s exit 3");
    QTest::newRow("child's exit in its event handler") << QStringLiteral("interp create k; k eval {after 0 {exit 5}}; after 100");
    QTest::newRow("worker's round trips")
        << QStringLiteral("package require Thread; set w [thread::create]; "
                          "thread::send $w {set x 1}; thread::send $w {after 50; set x 2}; thread::release -wait $w");
}

void TclConsoleChildrenTest::nextCommandFailedWithEvalUnwound()
{
    QFETCH(QString, first);

    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.console->executeCommand(first, false);
    // Whatever the first command left for Qt's loop has run.
    QTest::qWait(0);
    QTRY_VERIFY(!fixture.console->isBusy());

    const CommandResult next = fixture.console->executeCommand(
        QStringLiteral("after 60; set i 0; set t [clock milliseconds]; while {[clock milliseconds] - $t < 120} {incr i}; list done"), false);
    QVERIFY2(next.success, qPrintable(next.message));
    QCOMPARE(next.message, QStringLiteral("done"));
}

// attachChild() takes a child of any of a console's interpreters, once, and
// refuses one whose parent belongs to no console.
void TclConsoleChildrenTest::attachChildTellsWhetherItAttached()
{
    ConsoleFixture fixture;
    Tcl_Interp *interp = fixture.interpreter().tclInterp();
    Tcl_Interp *child = Tcl_CreateChild(interp, "h", 0);
    QVERIFY(TclConsole::attachChild(child));
    // A second time, and for a child that `interp create` attached, it is one already.
    QVERIFY(TclConsole::attachChild(child));
    fixture.console->executeCommand(QStringLiteral("interp create k"), false);
    QVERIFY(TclConsole::attachChild(Tcl_GetChild(interp, "k")));
    QVERIFY(TclConsole::attachChild(Tcl_CreateChild(interp, "k j", 1)));
    const CommandResult result = fixture.console->executeCommand(
        QStringLiteral("h eval {set t [clock milliseconds]; while {[clock milliseconds] - $t < 200} {}}; k eval {j eval {set x 1}}"), false);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(result.message, QStringLiteral("1"));

    // Neither the console's interpreter, which is no child, nor a plain interpreter or its child.
    QVERIFY(!TclConsole::attachChild(interp));
    Tcl_Interp *plain = Tcl_CreateInterp();
    QVERIFY(!TclConsole::attachChild(plain));
    QVERIFY(!TclConsole::attachChild(Tcl_CreateChild(plain, "p", 0)));
    Tcl_DeleteInterp(plain);
    QVERIFY(!TclConsole::attachChild(nullptr));
}

// Regression: a child of the first console whose channels were first used
// outside its commands (an event handler) wrote into the console made
// last. Wherever the child is made or writes, its output, with `puts
// stderr` beside an alias to the parent's `puts`, reaches its own console.
void TclConsoleChildrenTest::lateChildWroteIntoTheNewestConsole_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("child made in an event handler")
        << QStringLiteral("after 0 {interp create k; k eval {puts late; puts stderr late-e}; set ::done 1}");
    QTest::newRow("child's event handler")
        << QStringLiteral("interp create k; k eval {after 0 {puts late; puts stderr late-e}}; after 50 {set ::done 1}");
    QTest::newRow("child with an alias, made in an event handler")
        << QStringLiteral("after 0 {interp create k; interp alias k parentsPuts {} puts; k eval {parentsPuts late; puts stderr late-e}; "
                          "set ::done 1}");
    QTest::newRow("grandchild made in an event handler")
        << QStringLiteral("interp create k; after 0 {k eval {interp create j; j eval {puts late; puts stderr late-e}}; set ::done 1}");
}

void TclConsoleChildrenTest::lateChildWroteIntoTheNewestConsole()
{
    QFETCH(QString, command);

    TwoConsoles consoles;
    consoles.first->console->executeCommand(command, false);
    QTRY_VERIFY(Tcl_GetVar(consoles.first->interpreter().tclInterp(), "::done", TCL_GLOBAL_ONLY));
    consoles.first->console->executeCommand(QStringLiteral("k eval {puts again}"), false);

    QTRY_COMPARE(consoles.first->lines(), QStringList({QStringLiteral("blue:late"), QStringLiteral("red:late-e"), QStringLiteral("blue:again")}));
    QCOMPARE(consoles.second->lines(), QStringList());
}

// Regression: after `close stdin` a child made later read the host
// process's own standard input. No interpreter of the console's tree reads
// it: the child has no `stdin`, as the console's interpreter has none.
void TclConsoleChildrenTest::childAfterCloseStdinReadTheProcessInput()
{
#ifdef Q_OS_UNIX
    // A line waits in the process's standard input.
    int input[2];
    QCOMPARE(pipe(input), 0);
    QCOMPARE(write(input[1], "from the process\n", 17), ssize_t(17));
    const int savedInput = dup(0);
    QVERIFY(dup2(input[0], 0) == 0);
    close(input[0]);

    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.type(QStringLiteral("close stdin; interp create k; puts [catch {k eval {gets stdin}} message]$message; puts [lsort [k eval {chan names std*}]]"));
    const QStringList lines = fixture.lines();

    dup2(savedInput, 0);
    close(savedInput);
    close(input[1]);
    QCOMPARE(lines, QStringList({QStringLiteral("blue:1can not find channel named \"stdin\""), QStringLiteral("blue:stderr stdout")}));
#else
    QSKIP("The process's standard input is made a pipe with POSIX calls");
#endif
}
