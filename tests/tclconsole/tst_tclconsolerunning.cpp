#include "consolefixture.h"
#include "../eventloop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Zolvan::Tcl::Console;

namespace {

const QString stoppedLine = QStringLiteral("red:Command stopped");

QAction *stopActionOf(const ConsoleFixture &fixture)
{
    const QList<QAction *> actions = fixture.console->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == QStringLiteral("Stop")) {
            return action;
        }
    }
    return nullptr;
}

QToolButton *buttonOf(const ConsoleFixture &fixture, const QAction *action)
{
    const QList<QToolButton *> buttons = fixture.console->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->defaultAction() == action) {
            return button;
        }
    }
    return nullptr;
}

// Runs @p step once the host's events run in the middle of the next command.
void whileRunning(const ConsoleFixture &fixture, std::function<void()> step)
{
    QTimer::singleShot(0, fixture.console.get(), std::move(step));
}

// Unwinds a command that a test failed to stop, so that the test fails
// instead of hanging.
class Watchdog
{
public:
    explicit Watchdog(const ConsoleFixture &fixture)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, &fixture] {
            fired = true;
            fixture.interpreter().cancelEvaluation();
        });
        timer.start(20000);
    }

    QTimer timer;
    bool fired = false;
};

// The console's window active and the prompt focused, as when a user types.
bool focusPrompt(const ConsoleFixture &fixture)
{
    if (!QTest::qWaitForWindowExposed(fixture.console.get())) {
        return false;
    }
    fixture.console->activateWindow();
    fixture.lineEdit()->setFocus();
    return QTest::qWaitForWindowActive(fixture.console.get());
}

// Counts the paints of a widget and the pane lines shown at the first one.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget *widget, const QTextEdit *pane)
        : pane(pane)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            shownLines.append(int(paneLines(pane).size()));
        }
        return false;
    }

    const QTextEdit *const pane;
    int paints = 0;
    QList<int> shownLines;
};

enum class StopBy { Action, CtrlC, CtrlBreak };

// A host window that accepts or refuses to close, as a "save changes?" would.
class HostWindow : public QWidget
{
public:
    explicit HostWindow(bool acceptsClose)
        : acceptsClose(acceptsClose)
    {
    }

    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        event->setAccepted(acceptsClose);
    }

    const bool acceptsClose;
    int closeRequests = 0;
};

} // namespace

Q_DECLARE_METATYPE(StopBy)

class TclConsoleRunningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void hostStaysAliveDuringALongCommand_data();
    void hostStaysAliveDuringALongCommand();
    void tclEventsWaitUntilTheScriptWaits_data();
    void tclEventsWaitUntilTheScriptWaits();
    void stopEndsTheCommand_data();
    void stopEndsTheCommand();
    void stopKeysInTheMultiLineEditor_data();
    void stopKeysInTheMultiLineEditor();
    void stopIsEnabledOnlyWhileACommandRuns();
    void returnDuringARunKeepsTheTypedText();
    void toolbarActionsRunNothingDuringARun();
    void ctrlCWithASelectionInThePromptCopies();
    void stopEndsALongEventHandler_data();
    void stopEndsALongEventHandler();
    void exitGoesThroughTheHostsClosePath_data();
    void exitGoesThroughTheHostsClosePath();
    void exitWithoutClosingTheWindow();
    void exitRefusesWrongArguments_data();
    void exitRefusesWrongArguments();
    void hostMayDeleteTheConsoleOnExit();
    void tcltestFileEndsWithItsSummary();
    void consoleDeletedDuringARun_data();
    void consoleDeletedDuringARun();

private:
    SecondConsole second;
};

// Each test runs with its consoles alone and with a second console open.
void TclConsoleRunningTest::initTestCase_data()
{
    addSecondConsoleRows();
}

void TclConsoleRunningTest::init()
{
    second.openIfAsked();
}

void TclConsoleRunningTest::cleanup()
{
    second.close();
}

// A host timer ticks and the pane repaints with the lines written so far while a command runs.
void TclConsoleRunningTest::hostStaysAliveDuringALongCommand_data()
{
    QTest::addColumn<QString>("script");
    // A line every 50 ms of a busy loop, however fast the loop runs.
    QTest::newRow("computing") << QStringLiteral(
        "set end [expr {[clock milliseconds] + 1500}]; set next 0; set n 0\n"
        "while {[clock milliseconds] < $end} {if {[clock milliseconds] >= $next} {puts line[incr n]; set next [expr {[clock milliseconds] + 50}]}}");
    QTest::newRow("sleeping") << QStringLiteral("foreach i {1 2 3 4 5 6 7 8 9 10} {puts line$i; after 150}");
}

void TclConsoleRunningTest::hostStaysAliveDuringALongCommand()
{
    QFETCH(QString, script);
    ConsoleFixture fixture;
    QVERIFY(QTest::qWaitForWindowExposed(fixture.console.get()));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start();
    PaintCounter counter(fixture.pane()->viewport(), fixture.pane());

    fixture.console->executeCommand(script, false);
    const int finalLines = int(paneLines(fixture.pane()).size());

    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY2(counter.paints >= 3, qPrintable(QString::number(counter.paints)));
    // Some paint showed part of the output, not only all of it or none.
    const bool partShown = std::any_of(counter.shownLines.cbegin(), counter.shownLines.cend(),
                                       [finalLines](int lines) { return lines > 1 && lines < finalLines; });
    QVERIFY(partShown);
}

// At a safe point only the host's events run: an after script waits until the
// script itself waits, as in tclsh, while the host's timer ticks throughout.
void TclConsoleRunningTest::tclEventsWaitUntilTheScriptWaits_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("fired");
    QTest::newRow("sleep") << QStringLiteral("after 300") << QStringLiteral("0");
    QTest::newRow("loop") << QStringLiteral("set end [expr {[clock milliseconds] + 300}]; while {[clock milliseconds] < $end} {}")
                          << QStringLiteral("0");
    QTest::newRow("sleep, then update") << QStringLiteral("after 300; update") << QStringLiteral("1");
}

void TclConsoleRunningTest::tclEventsWaitUntilTheScriptWaits()
{
    QFETCH(QString, wait);
    QFETCH(QString, fired);
    ConsoleFixture fixture;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start(20);
    const CommandResult result =
        fixture.console->executeCommand(QStringLiteral("unset -nocomplain ::fired; after 0 {set ::fired 1}; %1; info exists ::fired").arg(wait), false);
    QCOMPARE(result.message, fired);
    QVERIFY(ticks > 0);
}

// Stop unwinds every kind of run, caught or not, from each of its three triggers;
// the pane says so once and the console takes the next command at once.
void TclConsoleRunningTest::stopEndsTheCommand_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<StopBy>("stopBy");
    const QList<QPair<const char *, QString>> scripts = {
        {"empty loop", QStringLiteral("while 1 {}")},
        {"counting loop", QStringLiteral("set i 0; while 1 {incr i}")},
        {"sleep", QStringLiteral("after 20000")},
        {"caught loop", QStringLiteral("catch {while 1 {}}; puts {not reached}")},
        {"loop in a procedure", QStringLiteral("proc spin {} {while 1 {}}; spin")},
        {"event loop", QStringLiteral("vwait forever")},
        {"loop on update", QStringLiteral("while 1 {update}")},
        {"wait for input", QStringLiteral("gets stdin")},
    };
    for (const auto &row : scripts) {
        QTest::addRow("%s, action", row.first) << row.second << StopBy::Action;
        QTest::addRow("%s, Ctrl+C", row.first) << row.second << StopBy::CtrlC;
        QTest::addRow("%s, Ctrl+Break", row.first) << row.second << StopBy::CtrlBreak;
    }
}

void TclConsoleRunningTest::stopEndsTheCommand()
{
    QFETCH(QString, script);
    QFETCH(StopBy, stopBy);
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    const Watchdog watchdog(fixture);
    QAction *stop = stopActionOf(fixture);
    QVERIFY(stop);
    bool wasEnabled = false;
    whileRunning(fixture, [&] {
        wasEnabled = stop->isEnabled();
        switch (stopBy) {
        case StopBy::Action:
            QTest::mouseClick(buttonOf(fixture, stop), Qt::LeftButton);
            break;
        case StopBy::CtrlC:
            QTest::keyClick(fixture.lineEdit(), Qt::Key_C, Qt::ControlModifier);
            break;
        case StopBy::CtrlBreak:
            QTest::keyClick(fixture.lineEdit(), Qt::Key_Pause, Qt::ControlModifier);
            break;
        }
    });
    fixture.type(script);

    QVERIFY(!watchdog.fired);
    QVERIFY(wasEnabled);
    QCOMPARE(fixture.lines(), QStringList({echoed(script), stoppedLine}));
    QVERIFY(!stop->isEnabled());
    fixture.type(QStringLiteral("puts usable"));
    QCOMPARE(fixture.lines().mid(2), QStringList({echoed(QStringLiteral("puts usable")), QStringLiteral("blue:usable")}));
}

void TclConsoleRunningTest::stopKeysInTheMultiLineEditor_data()
{
    QTest::addColumn<StopBy>("stopBy");
    QTest::newRow("Ctrl+C") << StopBy::CtrlC;
    QTest::newRow("Ctrl+Break") << StopBy::CtrlBreak;
}

// Text of several lines pasted while a command runs waits in the multi-line
// editor, where Stop's keys stop the command and leave the text as it was.
void TclConsoleRunningTest::stopKeysInTheMultiLineEditor()
{
    QFETCH(StopBy, stopBy);
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    const Watchdog watchdog(fixture);
    bool waitedInTheEditor = false;
    whileRunning(fixture, [&] {
        QApplication::clipboard()->setText(QStringLiteral("set a 1\nset b 2"));
        QTest::keyClick(fixture.lineEdit(), Qt::Key_V, Qt::ControlModifier);
        QPlainTextEdit *editor = fixture.multiLineEditor();
        waitedInTheEditor = editor->isVisible() && editor->hasFocus();
        // Return while the command runs only adds a line.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Backspace);
        if (stopBy == StopBy::CtrlC) {
            QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        } else {
            QTest::keyClick(editor, Qt::Key_Pause, Qt::ControlModifier);
        }
    });
    fixture.type(QStringLiteral("while 1 {}"));

    QVERIFY(!watchdog.fired);
    QVERIFY(waitedInTheEditor);
    QCOMPARE(fixture.lines(), QStringList({echoed(QStringLiteral("while 1 {}")), stoppedLine}));
    QCOMPARE(fixture.multiLineEditor()->toPlainText(), QStringLiteral("set a 1\nset b 2"));
    // Return at its end now runs it whole.
    QTest::keyClick(fixture.multiLineEditor(), Qt::Key_Return);
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("list $a $b")), QStringLiteral("1 2"));
}

// Stop is disabled before and after a command; a quick command never leaves it enabled.
void TclConsoleRunningTest::stopIsEnabledOnlyWhileACommandRuns()
{
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    QAction *stop = stopActionOf(fixture);
    QVERIFY(!stop->isEnabled());
    fixture.type(QStringLiteral("set x 1"));
    QVERIFY(!stop->isEnabled());
    // Stop with nothing running changes nothing.
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Pause, Qt::ControlModifier);
    fixture.type(QStringLiteral("puts after"));
    QCOMPARE(fixture.lines(), QStringList({echoed(QStringLiteral("set x 1")), QStringLiteral("blue:1"), echoed(QStringLiteral("puts after")),
                                           QStringLiteral("blue:after")}));
}

// Return during a run starts nothing: the text stays in the prompt, out of the history.
void TclConsoleRunningTest::returnDuringARunKeepsTheTypedText()
{
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    QString textAfterReturn;
    whileRunning(fixture, [&] {
        for (const char c : QByteArrayLiteral("set typed 1")) {
            QTest::keyClick(fixture.lineEdit(), c);
        }
        QTest::keyClick(fixture.lineEdit(), Qt::Key_Return);
        textAfterReturn = fixture.lineEdit()->text();
        stopActionOf(fixture)->trigger();
    });
    fixture.type(QStringLiteral("while 1 {}"));

    QCOMPARE(textAfterReturn, QStringLiteral("set typed 1"));
    QCOMPARE(fixture.lineEdit()->text(), QStringLiteral("set typed 1"));
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("info exists typed")), QStringLiteral("0"));
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list"), false).message,
             QStringLiteral("   1  while 1 {}\n   2  history list\n"));
    // Return now runs what was kept.
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Return);
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("set typed")), QStringLiteral("1"));
}

// The toolbar's actions are disabled while the host's events run in a command, and
// a click on any of them runs nothing; afterwards they all work again.
void TclConsoleRunningTest::toolbarActionsRunNothingDuringARun()
{
    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.type(QStringLiteral("add_toolbar_action Mark {set marked 1}"));
    QStringList enabledDuringRun;
    whileRunning(fixture, [&] {
        for (QAction *action : fixture.toolbar()->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                enabledDuringRun << action->text();
            }
            if (QWidget *button = fixture.toolbar()->widgetForAction(action)) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        stopActionOf(fixture)->trigger();
    });
    fixture.type(QStringLiteral("puts before; while 1 {}"));

    QCOMPARE(enabledDuringRun, QStringList());
    QCOMPARE(fixture.fileDialog.calls, 0);
    QCOMPARE(fixture.lines(), QStringList({QStringLiteral("blue:before"), stoppedLine}));
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("info exists marked")), QStringLiteral("0"));
    for (QAction *action : fixture.toolbar()->actions()) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    fixture.toolbarAction(QStringLiteral("Mark"))->trigger();
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("set marked")), QStringLiteral("1"));
}

// Ctrl+C with text selected in the prompt copies it and stops nothing.
void TclConsoleRunningTest::ctrlCWithASelectionInThePromptCopies()
{
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    QApplication::clipboard()->clear();
    bool stillBusy = false;
    whileRunning(fixture, [&] {
        fixture.lineEdit()->setText(QStringLiteral("copied text"));
        fixture.lineEdit()->selectAll();
        QTest::keyClick(fixture.lineEdit(), Qt::Key_C, Qt::ControlModifier);
        stillBusy = fixture.console->isBusy();
        stopActionOf(fixture)->trigger();
    });
    fixture.type(QStringLiteral("while 1 {}"));

    QVERIFY(stillBusy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied text"));
    QCOMPARE(fixture.lines().constLast(), stoppedLine);
}

// An event handler that runs long makes the console busy; Stop unwinds it and the
// console says so once, with nothing of Tcl's unwinding shown as a background error.
void TclConsoleRunningTest::stopEndsALongEventHandler_data()
{
    QTest::addColumn<QString>("script");
    // Each ends with an empty result, not the after identifier.
    QTest::newRow("after script") << QStringLiteral("after 0 {while 1 {}}; list");
    QTest::newRow("sleep in an after script") << QStringLiteral("after 0 {after 20000}; list");
    QTest::newRow("idle callback") << QStringLiteral("after idle {set i 0; while 1 {incr i}}; list");
}

void TclConsoleRunningTest::stopEndsALongEventHandler()
{
    QFETCH(QString, script);
    ConsoleFixture fixture;
    QVERIFY(focusPrompt(fixture));
    const Watchdog watchdog(fixture);
    QAction *stop = stopActionOf(fixture);
    // The handler runs inside the host's loop; the click comes while it runs.
    bool clicked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!clicked && stop->isEnabled()) {
            clicked = true;
            QTest::mouseClick(buttonOf(fixture, stop), Qt::LeftButton);
        }
    });
    poll.start(10);
    fixture.type(script);
    QVERIFY(runEventLoopUntil([&] { return clicked && !fixture.console->isBusy(); }));

    QVERIFY(!watchdog.fired);
    QVERIFY(!stop->isEnabled());
    fixture.type(QStringLiteral("puts usable"));
    QCOMPARE(fixture.lines(), QStringList({echoed(script), stoppedLine, echoed(QStringLiteral("puts usable")), QStringLiteral("blue:usable")}));
}

// exit unwinds its script, catch or not, tells the host its code and then asks the
// host's window to close, which the window may refuse; the console stays usable.
void TclConsoleRunningTest::exitGoesThroughTheHostsClosePath_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("acceptsClose");
    const QList<bool> answers = {true, false};
    for (const bool accepts : answers) {
        const char *window = accepts ? "accepting window" : "refusing window";
        QTest::addRow("exit, %s", window) << QStringLiteral("exit") << QStringList() << 0 << accepts;
        QTest::addRow("exit 3, %s", window) << QStringLiteral("puts a; exit 3; puts b") << QStringList{QStringLiteral("blue:a")} << 3 << accepts;
        QTest::addRow("caught exit, %s", window) << QStringLiteral("catch {exit 2}; puts b") << QStringList() << 2 << accepts;
        QTest::addRow("exit in a procedure, %s", window) << QStringLiteral("proc quit {} {exit 1}; quit") << QStringList() << 1 << accepts;
        QTest::addRow("exit from an after script, %s", window) << QStringLiteral("after 0 {exit 4}; list") << QStringList() << 4 << accepts;
    }
}

void TclConsoleRunningTest::exitGoesThroughTheHostsClosePath()
{
    QFETCH(QString, script);
    QFETCH(QStringList, output);
    QFETCH(int, code);
    QFETCH(bool, acceptsClose);
    HostWindow window(acceptsClose);
    auto *layout = new QVBoxLayout(&window);
    ConsoleFixture fixture(&window);
    layout->addWidget(fixture.console.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);

    fixture.type(script);
    QVERIFY(runEventLoopUntil([&exits] { return !exits.isEmpty(); }));

    QCOMPARE(exits.size(), 1);
    QCOMPARE(exits.at(0).at(0).toInt(), code);
    QCOMPARE(window.closeRequests, 1);
    QCOMPARE(window.isVisible(), !acceptsClose);
    QCOMPARE(fixture.lines(), QStringList{echoed(script)} + output);
    fixture.type(QStringLiteral("puts still"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:still"));
    QCOMPARE(exits.size(), 1);
}

// With closing turned off, the signal alone tells the host.
void TclConsoleRunningTest::exitWithoutClosingTheWindow()
{
    HostWindow window(true);
    auto *layout = new QVBoxLayout(&window);
    ConsoleFixture fixture(&window);
    layout->addWidget(fixture.console.get());
    window.show();
    QVERIFY(fixture.console->closesWindowOnExit());
    fixture.console->setClosesWindowOnExit(false);
    QVERIFY(!fixture.console->closesWindowOnExit());
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);
    fixture.type(QStringLiteral("exit 5"));
    QVERIFY(exits.wait());
    QCOMPARE(exits.at(0).at(0).toInt(), 5);
    QCOMPARE(window.closeRequests, 0);
    QVERIFY(window.isVisible());
}

// exit with a wrong argument fails as Tcl's own does and announces nothing.
void TclConsoleRunningTest::exitRefusesWrongArguments_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("two words") << QStringLiteral("exit 1 2") << QStringLiteral("red:wrong # args: should be \"exit ?returnCode?\"");
    QTest::newRow("not a number") << QStringLiteral("exit now") << QStringLiteral("red:expected integer but got \"now\"");
}

void TclConsoleRunningTest::exitRefusesWrongArguments()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    HostWindow window(true);
    ConsoleFixture fixture(&window);
    window.show();
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);
    fixture.type(script);
    QCoreApplication::processEvents();
    QCOMPARE(fixture.lines(), QStringList({echoed(script), error}));
    QVERIFY(exits.isEmpty());
    QCOMPARE(window.closeRequests, 0);
}

// A host that deletes the console when it hears of the exit goes on safely.
void TclConsoleRunningTest::hostMayDeleteTheConsoleOnExit()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto fixture = std::make_unique<ConsoleFixture>(&window);
    layout->addWidget(fixture->console.get());
    window.show();
    QPointer<TclConsole> console(fixture->console.get());
    connect(console.data(), &TclConsole::exitRequested, &window, [&fixture] { fixture->console.reset(); });
    fixture->type(QStringLiteral("exit"));
    QVERIFY(runEventLoopUntil([&console] { return console.isNull(); }));

    ConsoleFixture next;
    next.type(QStringLiteral("puts alive"));
    QCOMPARE(next.lines().constLast(), QStringLiteral("blue:alive"));
}

// A tcltest file run from the console ends with its summary, and the host lives on.
void TclConsoleRunningTest::tcltestFileEndsWithItsSummary()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("sample.test")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("package require tcltest\n"
               "namespace import ::tcltest::*\n"
               "test passing {} {expr {1 + 1}} 2\n"
               "test failing {} {expr {1 + 1}} 3\n"
               "cleanupTests\n");
    file.close();

    HostWindow window(true);
    auto *layout = new QVBoxLayout(&window);
    ConsoleFixture fixture(&window);
    layout->addWidget(fixture.console.get());
    window.show();
    QSignalSpy exits(fixture.console.get(), &TclConsole::exitRequested);
    fixture.fileDialog.answer = file.fileName();
    fixture.toolbarAction(QStringLiteral("Run Script"))->trigger();
    QCoreApplication::processEvents();

    const QString summary = QStringLiteral("blue:sample.test:\tTotal\t2\tPassed\t1\tSkipped\t0\tFailed\t1");
    QVERIFY2(fixture.lines().contains(summary), qPrintable(fixture.lines().join(QLatin1Char('\n'))));
    QVERIFY(exits.isEmpty());
    QCOMPARE(window.closeRequests, 0);
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("set tcl_interactive")), QStringLiteral("1"));
}

// The console deleted, at once or by deleteLater(), while its command runs, from
// a toolbar callback run by the command's vwait or from a host timer at a safe
// point: the console goes, its command ends, the host and a new console go on.
void TclConsoleRunningTest::consoleDeletedDuringARun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("fromToolbar");
    QTest::addColumn<bool>("later");
    QTest::newRow("toolbar callback during vwait") << QStringLiteral("vwait forever") << true << true;
    QTest::newRow("toolbar callback during a loop on update") << QStringLiteral("while 1 {update}") << true << true;
    QTest::newRow("host timer during a loop") << QStringLiteral("while 1 {}") << false << true;
    QTest::newRow("host timer during a sleep") << QStringLiteral("after 20000") << false << true;
    QTest::newRow("host timer deleting at once during a loop") << QStringLiteral("while 1 {}") << false << false;
    QTest::newRow("toolbar callback deleting at once during vwait") << QStringLiteral("vwait forever") << true << false;
}

void TclConsoleRunningTest::consoleDeletedDuringARun()
{
    QFETCH(QString, script);
    QFETCH(bool, fromToolbar);
    QFETCH(bool, later);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto fixture = std::make_unique<ConsoleFixture>(&window);
    layout->addWidget(fixture->console.get());
    window.show();
    fixture->console->executeCommand(QStringLiteral("add_toolbar_action Delete delete_console_later"), false);
    QWidget *deleteButton = fixture->toolbar()->widgetForAction(fixture->toolbarAction(QStringLiteral("Delete")));
    // Qt owns the console from here: deleteLater() takes it.
    QPointer<TclConsole> console(fixture->console.release());
    static std::function<void()> deleteConsole;
    deleteConsole = [&console, later] {
        if (later) {
            console->deleteLater();
        } else {
            delete console.data();
        }
    };
    console->tclInterpreter().addCommand(QStringLiteral("delete_console_later"), [](ClientData, Tcl_Interp *, int, const char **) {
        deleteConsole();
        return TCL_OK;
    }, nullptr, QStringLiteral("Deletes the console later"));
    QTimer::singleShot(50, console.data(), [&] {
        if (fromToolbar) {
            QTest::mouseClick(deleteButton, Qt::LeftButton);
        } else {
            deleteConsole();
        }
    });
    console->executeCommand(script, true);
    QVERIFY(runEventLoopUntil([&console] { return console.isNull(); }));

    ConsoleFixture next;
    next.type(QStringLiteral("puts alive"));
    QCOMPARE(next.lines().constLast(), QStringLiteral("blue:alive"));
}

QTEST_MAIN(TclConsoleRunningTest)

#include "tst_tclconsolerunning.moc"
