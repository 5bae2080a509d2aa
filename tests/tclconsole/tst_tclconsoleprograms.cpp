#include "consolefixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <unistd.h>

using namespace Zolvan::Tcl::Console;

namespace {

// How long a program may take to start and answer: under valgrind on a
// loaded machine, forking the test process alone can take seconds.
constexpr int programWaitMs = 30000;

// One process of /proc: its parent, its group and whether it has ended.
struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    pid_t group;
    bool ended;
};

QList<ProcessEntry> processes()
{
    QList<ProcessEntry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2) {
            entries.append({pid, pid_t(fields.at(1).toInt()), pid_t(fields.at(2).toInt()), fields.at(0) == "Z" || fields.at(0) == "X"});
        }
    }
    return entries;
}

// The live processes of @p group.
int processesOfGroup(pid_t group)
{
    int count = 0;
    for (const ProcessEntry &entry : processes()) {
        count += entry.group == group && !entry.ended;
    }
    return count;
}

// The one live child of this process, 0 while there is none.
pid_t childProcess()
{
    for (const ProcessEntry &entry : processes()) {
        if (entry.parent == ::getpid() && !entry.ended) {
            return entry.pid;
        }
    }
    return 0;
}

// The process group of that child, 0 while there is none (getpgid(0) would
// be this process's own).
pid_t childGroup()
{
    const pid_t child = childProcess();
    return child > 0 ? ::getpgid(child) : 0;
}

// Calls @p step from @p poll's timeouts once the console's program has
// started. The host's events run at the command's safe points before that
// too (under valgrind, Tcl's `unknown` takes a while to find the program),
// and a step that waited there for the program would keep Tcl from starting it.
void callOnceTheProgramRuns(QTimer &poll, std::function<void()> step)
{
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, step] {
        if (childProcess() != 0) {
            poll.stop();
            step();
        }
    });
    poll.start(5);
}

enum class StopBy { Action, CtrlC, CtrlBreak };

} // namespace

Q_DECLARE_METATYPE(StopBy)

class TclConsoleProgramsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void outputShowsWhileTheProgramRuns();
    void floodOfOutputShowsItsEndWhileTheProgramWaits();
    void outputAndErrorInTheirColours();
    void stopEndsTheProgramAndItsGroup_data();
    void stopEndsTheProgramAndItsGroup();
    void typedLinesAreTheProgramsInput();
    void failedProgramFailsAsInTclsh_data();
    void failedProgramFailsAsInTclsh();
    void programNamesRunOnlyForTypedCommands_data();
    void programNamesRunOnlyForTypedCommands();
    void unknownsOtherWorkStaysTcls_data();
    void unknownsOtherWorkStaysTcls();
    void pipelinesAndRedirectionsRun_data();
    void pipelinesAndRedirectionsRun();
    void failedPipelineFailsAsInTclsh_data();
    void failedPipelineFailsAsInTclsh();
    void stopEndsTheWholePipeline();
    void typedLinesAreThePipelinesInput();
    void backgroundPipelinesStayTcls();
    void deletingTheConsoleEndsTheProgram();

private:
    // Types @p command and, once its program runs, calls @p step from the host's events.
    void typeAndWhileRunning(const QString &command, std::function<void()> step);

    std::unique_ptr<ConsoleFixture> fixture;
};

void TclConsoleProgramsTest::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    fixture->console->resize(900, 400);
    fixture->console->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture->console.get()));
    fixture->lineEdit()->setFocus();
    QTRY_VERIFY(fixture->lineEdit()->hasFocus());
}

void TclConsoleProgramsTest::cleanup()
{
    fixture.reset();
}

void TclConsoleProgramsTest::typeAndWhileRunning(const QString &command, std::function<void()> step)
{
    bool stepRan = false;
    QTimer programStarted;
    callOnceTheProgramRuns(programStarted, [&] {
        step();
        stepRan = true;
    });
    // A step that fails leaves the program running: the watchdog ends it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [this] { fixture->interpreter().cancelEvaluation(); });
    watchdog.start(2 * programWaitMs);
    fixture->type(command);
    QVERIFY(stepRan);
    QVERIFY(watchdog.isActive());
}

void TclConsoleProgramsTest::outputShowsWhileTheProgramRuns()
{
    // The first line shows while the program still runs, and the host's
    // timer keeps ticking meanwhile.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(5);
    const QString command = QStringLiteral("sh -c {echo first; read answer; echo \"second $answer\"}");
    bool busyAtFirstLine = false;
    int ticksAtFirstLine = -1;
    typeAndWhileRunning(command, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(fixture->lines().contains(output(QStringLiteral("first"))), programWaitMs);
        busyAtFirstLine = fixture->console->isBusy();
        ticksAtFirstLine = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks > ticksAtFirstLine + 3, programWaitMs);
        fixture->type(QStringLiteral("go"));
    });
    QVERIFY(busyAtFirstLine);
    QVERIFY(ticksAtFirstLine >= 0);
    QCOMPARE(fixture->lines(), QStringList({echoed(command), output(QStringLiteral("first")), typed(QStringLiteral("go")),
                                            output(QStringLiteral("second go"))}));
    QCOMPARE(fixture->console->history(), QStringList{command});
    QVERIFY(!fixture->console->isBusy());
}

void TclConsoleProgramsTest::floodOfOutputShowsItsEndWhileTheProgramWaits()
{
    // Lines written faster than the pane scrolls, read from the pipe at
    // many wakes: the last one is in view while the program still runs.
    const QString command = QStringLiteral("sh -c {seq 1 50000; read answer; echo \"after $answer\"}");
    QString lastLineWhileWaiting;
    typeAndWhileRunning(command, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(lastPaneLine(fixture->pane()) == QLatin1String("50000") && showsItsEnd(fixture->pane()), programWaitMs);
        lastLineWhileWaiting = lastPaneLine(fixture->pane());
        fixture->type(QStringLiteral("go"));
    });
    QCOMPARE(lastLineWhileWaiting, QStringLiteral("50000"));
    QVERIFY(fixture->lines().endsWith(output(QStringLiteral("after go"))));
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleProgramsTest::outputAndErrorInTheirColours()
{
    // stdout in the output colour, stderr in the error colour; a successful
    // program leaves an empty result.
    const QString command = QStringLiteral("sh -c {echo out; echo err >&2}");
    fixture->type(command);
    QStringList lines = fixture->lines();
    QCOMPARE(lines.takeFirst(), echoed(command));
    lines.sort();
    QCOMPARE(lines, QStringList({output(QStringLiteral("out")), error(QStringLiteral("err"))}));
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("set ::tcl::UnknownResult")), QString());
}

void TclConsoleProgramsTest::stopEndsTheProgramAndItsGroup_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<StopBy>("stopBy");
    QTest::newRow("sleep, action") << QStringLiteral("sleep 30") << StopBy::Action;
    QTest::newRow("sleep, Ctrl+C") << QStringLiteral("sleep 30") << StopBy::CtrlC;
    QTest::newRow("sleep, Ctrl+Break") << QStringLiteral("sleep 30") << StopBy::CtrlBreak;
    QTest::newRow("program with a child of its own") << QStringLiteral("sh -c {sleep 30 & sleep 30}") << StopBy::Action;
}

void TclConsoleProgramsTest::stopEndsTheProgramAndItsGroup()
{
    // Stop ends the program and what it started, none of it left in its
    // process group, which is not the host's; the console says so and
    // takes commands again.
    QFETCH(QString, command);
    QFETCH(StopBy, stopBy);
    QAction *stop = fixture->stopAction();
    QVERIFY(stop);
    pid_t group = 0;
    typeAndWhileRunning(command, [&] {
        QTRY_VERIFY_WITH_TIMEOUT((group = childGroup()) > 0, programWaitMs);
        QVERIFY(group != ::getpgrp());
        if (command.startsWith(QLatin1String("sh"))) {
            QTRY_COMPARE_WITH_TIMEOUT(processesOfGroup(group), 3, programWaitMs);
        }
        QVERIFY(stop->isEnabled());
        switch (stopBy) {
        case StopBy::Action:
            QTest::mouseClick(fixture->buttonOf(stop), Qt::LeftButton);
            break;
        case StopBy::CtrlC:
            QTest::keyClick(fixture->lineEdit(), Qt::Key_C, Qt::ControlModifier);
            break;
        case StopBy::CtrlBreak:
            QTest::keyClick(fixture->lineEdit(), Qt::Key_Pause, Qt::ControlModifier);
            break;
        }
    });
    QVERIFY(group > 0);
    QCOMPARE(processesOfGroup(group), 0);
    QCOMPARE(fixture->lines(), QStringList({echoed(command), error(QStringLiteral("Command stopped"))}));
    QVERIFY(!stop->isEnabled());
    fixture->type(QStringLiteral("puts usable"));
    QCOMPARE(fixture->lines().constLast(), output(QStringLiteral("usable")));
}

void TclConsoleProgramsTest::typedLinesAreTheProgramsInput()
{
    // A typed `cat` reads what is typed at the prompt, shown as `gets stdin`
    // shows it and not recorded, until Ctrl+D at an empty prompt ends its input.
    typeAndWhileRunning(QStringLiteral("cat"), [&] {
        fixture->type(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture->lines().contains(output(QStringLiteral("hello"))), programWaitMs);
        fixture->type(QStringLiteral("wörld"));
        QTRY_VERIFY_WITH_TIMEOUT(fixture->lines().contains(output(QStringLiteral("wörld"))), programWaitMs);
        QTest::keyClick(fixture->lineEdit(), Qt::Key_D, Qt::ControlModifier);
    });
    QCOMPARE(fixture->lines(), QStringList({echoed(QStringLiteral("cat")), typed(QStringLiteral("hello")), output(QStringLiteral("hello")),
                                            typed(QStringLiteral("wörld")), output(QStringLiteral("wörld"))}));
    QCOMPARE(fixture->console->history(), QStringList{QStringLiteral("cat")});
    // The prompt takes commands again, and stdin is the console's.
    QTimer::singleShot(0, fixture->console.get(), [this] { fixture->type(QStringLiteral("again")); });
    fixture->type(QStringLiteral("gets stdin"));
    QCOMPARE(fixture->lines().constLast(), output(QStringLiteral("again")));
}

void TclConsoleProgramsTest::failedProgramFailsAsInTclsh_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode");
    QTest::newRow("exit status") << QStringLiteral("sh -c {echo partial; read x; exit 3}") << QStringLiteral("child process exited abnormally")
                                 << QStringLiteral("CHILDSTATUS %1 3");
    QTest::newRow("killed") << QStringLiteral("sh -c {echo partial; read x; kill -KILL $$}") << QStringLiteral("child killed: kill signal")
                            << QStringLiteral("CHILDKILLED %1 SIGKILL {kill signal}");
}

void TclConsoleProgramsTest::failedProgramFailsAsInTclsh()
{
    // What the program wrote stays; its end is the command's error, with the
    // error code tclsh gives.
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(QString, errorCode);
    pid_t pid = 0;
    typeAndWhileRunning(command, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(fixture->lines().contains(output(QStringLiteral("partial"))), programWaitMs);
        pid = childProcess();
        fixture->type(QStringLiteral("go"));
    });
    QCOMPARE(fixture->lines(), QStringList({echoed(command), output(QStringLiteral("partial")), typed(QStringLiteral("go")), error(message)}));
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("set errorCode")), errorCode.arg(pid));
}

void TclConsoleProgramsTest::programNamesRunOnlyForTypedCommands_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    const QString notACommand = QStringLiteral("invalid command name \"true\"");
    QTest::newRow("sourced script") << QStringLiteral("source $file") << notACommand;
    QTest::newRow("procedure") << QStringLiteral("proc p {} {true}; p") << notACommand;
    QTest::newRow("not interactive") << QStringLiteral("set tcl_interactive 0; true") << notACommand;
    QTest::newRow("auto_noexec") << QStringLiteral("set auto_noexec 1; true") << notACommand;
}

void TclConsoleProgramsTest::programNamesRunOnlyForTypedCommands()
{
    // Only where tclsh runs a program for an unknown command does the
    // console: in a sourced script or a procedure the name stays unknown.
    QFETCH(QString, script);
    QFETCH(QString, message);
    QTemporaryDir directory;
    QFile file(directory.filePath(QStringLiteral("script.tcl")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("true\n");
    file.close();
    fixture->interpreter().executeCommand(QStringLiteral("set file {%1}").arg(file.fileName()));
    fixture->type(script);
    QCOMPARE(fixture->lines(), QStringList({echoed(script), error(message)}));
}

void TclConsoleProgramsTest::unknownsOtherWorkStaysTcls_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");
    QTest::newRow("auto-loading") << QStringLiteral("set auto_index(zolvanLoaded) {proc zolvanLoaded {} {return loaded}}")
                                  << QStringLiteral("zolvanLoaded") << QStringLiteral("loaded");
    QTest::newRow("unique abbreviation") << QStringLiteral("proc zolvanAbbreviated {} {return whole}") << QStringLiteral("zolvanAbbrev")
                                         << QStringLiteral("whole");
    QTest::newRow("auto-loading before a program") << QStringLiteral("set auto_index(true) {proc true {} {return procedure}}")
                                                   << QStringLiteral("true") << QStringLiteral("procedure");
}

void TclConsoleProgramsTest::unknownsOtherWorkStaysTcls()
{
    // What `unknown` does besides running programs is still its own, in its order.
    QFETCH(QString, setUp);
    QFETCH(QString, command);
    QFETCH(QString, result);
    fixture->interpreter().executeCommand(setUp);
    fixture->type(command);
    QCOMPARE(fixture->lines(), QStringList({echoed(command), output(result)}));
}

void TclConsoleProgramsTest::pipelinesAndRedirectionsRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("lines");
    // What the file "f" in the test's directory holds afterwards; it holds "b\na\n" before.
    QTest::addColumn<QString>("file");

    const QString before = QStringLiteral("b\na\n");
    QTest::newRow("pipe") << QStringLiteral("printf {b\\na\\n} | sort") << QStringList{output(QStringLiteral("a")), output(QStringLiteral("b"))} << before;
    QTest::newRow("three programs") << QStringLiteral("printf {b\\na\\nc\\n} | sort | tail -n 1") << QStringList{output(QStringLiteral("c"))} << before;
    QTest::newRow("output into a file") << QStringLiteral("echo written > %DIR%/f") << QStringList() << QStringLiteral("written\n");
    QTest::newRow("output into a file, word apart") << QStringLiteral("echo written >%DIR%/f") << QStringList() << QStringLiteral("written\n");
    QTest::newRow("output appended") << QStringLiteral("echo c >> %DIR%/f") << QStringList() << QStringLiteral("b\na\nc\n");
    QTest::newRow("input from a file") << QStringLiteral("sort < %DIR%/f") << QStringList{output(QStringLiteral("a")), output(QStringLiteral("b"))} << before;
    QTest::newRow("input from a text") << QStringLiteral("cat << {x y}") << QStringList{output(QStringLiteral("x y"))} << before;
    // Errors of every program stay in the error colour unless redirected.
    QTest::newRow("errors of the first program") << QStringLiteral("sh -c {echo err >&2} | cat") << QStringList{error(QStringLiteral("err"))} << before;
    QTest::newRow("2>&1 as in a shell") << QStringLiteral("sh -c {echo out; echo err >&2} 2>&1 | cat")
                                        << QStringList{output(QStringLiteral("out")), output(QStringLiteral("err"))} << before;
    QTest::newRow("|& as in Tcl") << QStringLiteral("sh -c {echo out; echo err >&2} |& cat")
                                  << QStringList{output(QStringLiteral("out")), output(QStringLiteral("err"))} << before;
    QTest::newRow("2>@1 as in Tcl") << QStringLiteral("sh -c {echo err >&2}  2>@1") << QStringList{output(QStringLiteral("err"))} << before;
    QTest::newRow("errors into a file") << QStringLiteral("sh -c {echo out; echo err >&2} 2> %DIR%/f") << QStringList{output(QStringLiteral("out"))}
                                        << QStringLiteral("err\n");
    QTest::newRow("both into a file") << QStringLiteral("sh -c {echo out; echo err >&2} >& %DIR%/f") << QStringList() << QStringLiteral("out\nerr\n");
    QTest::newRow("into the console's stderr") << QStringLiteral("echo shown >@stderr") << QStringList{error(QStringLiteral("shown"))} << before;
}

void TclConsoleProgramsTest::pipelinesAndRedirectionsRun()
{
    // A typed pipeline or redirection runs as a typed program does: into the
    // pane in both colours, or into its files, and leaves an empty result.
    QFETCH(QString, command);
    QFETCH(QStringList, lines);
    QFETCH(QString, file);
    QTemporaryDir directory;
    QFile f(directory.filePath(QStringLiteral("f")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("b\na\n");
    f.close();
    command.replace(QStringLiteral("%DIR%"), directory.path());

    fixture->type(command);

    QCOMPARE(fixture->lines(), QStringList{echoed(command)} + lines);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), file);
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("set ::tcl::UnknownResult")), QString());
    QCOMPARE(fixture->console->history(), QStringList{command});
}

void TclConsoleProgramsTest::failedPipelineFailsAsInTclsh_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode");
    QTest::newRow("first program fails") << QStringLiteral("sh -c {exit 3} | cat") << QStringLiteral("child process exited abnormally")
                                         << QStringLiteral("CHILDSTATUS * 3");
    QTest::newRow("last program fails") << QStringLiteral("echo x | sh -c {cat; exit 4}") << QStringLiteral("child process exited abnormally")
                                        << QStringLiteral("CHILDSTATUS * 4");
    QTest::newRow("program killed") << QStringLiteral("echo x | sh -c {kill -KILL $$}") << QStringLiteral("child killed: kill signal")
                                    << QStringLiteral("CHILDKILLED * SIGKILL {kill signal}");
    QTest::newRow("no such program") << QStringLiteral("echo x | no-such-program-here")
                                     << QStringLiteral("couldn't execute \"no-such-program-here\": no such file or directory")
                                     << QStringLiteral("POSIX ENOENT {no such file or directory}");
    QTest::newRow("no such input file") << QStringLiteral("cat < /no/such/file") << QStringLiteral("couldn't read file \"/no/such/file\": no such file or directory")
                                        << QStringLiteral("POSIX ENOENT {no such file or directory}");
    QTest::newRow("output file not writable") << QStringLiteral("echo x > /no/such/dir/f")
                                              << QStringLiteral("couldn't write file \"/no/such/dir/f\": no such file or directory")
                                              << QStringLiteral("POSIX ENOENT {no such file or directory}");
    QTest::newRow("pipe at the end") << QStringLiteral("echo x |") << QStringLiteral("illegal use of | or |& in command")
                                     << QStringLiteral("TCL OPERATION EXEC PIPE_SYNTAX");
    QTest::newRow("redirection without a file") << QStringLiteral("echo x >") << QStringLiteral("can't specify \">\" as last word in command")
                                                << QStringLiteral("TCL OPERATION EXEC PIPE_SYNTAX");
}

void TclConsoleProgramsTest::failedPipelineFailsAsInTclsh()
{
    // A pipeline fails with the result and error code tclsh's `exec` gives.
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(QString, errorCode);
    fixture->type(command);
    QCOMPARE(fixture->lines().constLast(), error(message));
    const QString code = fixture->interpreter().executeCommand(QStringLiteral("set errorCode"));
    QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(errorCode)).match(code).hasMatch(), qPrintable(code));
    QVERIFY(!fixture->console->isBusy());
}

void TclConsoleProgramsTest::stopEndsTheWholePipeline()
{
    // Stop ends every program of the pipeline and what they started, none of
    // them in the host's group.
    pid_t group = 0;
    const QString command = QStringLiteral("sleep 30 | sh -c {sleep 30 & sleep 30}");
    typeAndWhileRunning(command, [&] {
        QTRY_VERIFY_WITH_TIMEOUT((group = childGroup()) > 0, programWaitMs);
        QVERIFY(group != ::getpgrp());
        QTRY_COMPARE_WITH_TIMEOUT(processesOfGroup(group), 4, programWaitMs);
        QTest::mouseClick(fixture->buttonOf(fixture->stopAction()), Qt::LeftButton);
    });
    QCOMPARE(processesOfGroup(group), 0);
    QCOMPARE(childProcess(), pid_t(0));
    QCOMPARE(fixture->lines(), QStringList({echoed(command), error(QStringLiteral("Command stopped"))}));
}

void TclConsoleProgramsTest::typedLinesAreThePipelinesInput()
{
    // The first program reads what is typed, until Ctrl+D.
    typeAndWhileRunning(QStringLiteral("cat | sort"), [&] {
        fixture->type(QStringLiteral("b"));
        fixture->type(QStringLiteral("a"));
        QTest::keyClick(fixture->lineEdit(), Qt::Key_D, Qt::ControlModifier);
    });
    QCOMPARE(fixture->lines(), QStringList({echoed(QStringLiteral("cat | sort")), typed(QStringLiteral("b")), typed(QStringLiteral("a")),
                                            output(QStringLiteral("a")), output(QStringLiteral("b"))}));
}

void TclConsoleProgramsTest::backgroundPipelinesStayTcls()
{
    // A pipeline run in the background is left to Tcl's own `exec`: it ends
    // as that `exec` does when a procedure runs it.
    fixture->interpreter().executeCommand(
        QStringLiteral("proc viaTcl {} {catch {exec >&@stdout <@stdin echo piped | cat &} message; return $message}"));
    const QString tclsMessage = fixture->interpreter().executeCommand(QStringLiteral("viaTcl"));
    const QString command = QStringLiteral("echo piped | cat &");
    fixture->type(command);
    QCOMPARE(fixture->lines().mid(1).join(QLatin1Char('\n')).section(QLatin1Char(':'), 1), tclsMessage);
}

void TclConsoleProgramsTest::deletingTheConsoleEndsTheProgram()
{
    // The host deletes the console while its program runs: the program and
    // its group end with it, and the host goes on.
    pid_t group = 0;
    QTimer programStarted;
    callOnceTheProgramRuns(programStarted, [&] {
        QTRY_VERIFY_WITH_TIMEOUT((group = childGroup()) > 0, programWaitMs);
        fixture->console.reset();
    });
    fixture->type(QStringLiteral("sleep 30"));
    QVERIFY(!fixture->console);
    QVERIFY(group > 0);
    QCOMPARE(processesOfGroup(group), 0);
}

QTEST_MAIN(TclConsoleProgramsTest)
#include "tst_tclconsoleprograms.moc"
