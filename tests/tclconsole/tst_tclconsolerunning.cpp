#include "consolefixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace Zolvan::Tcl::Console;

namespace {

QString echoed(const QString &command)
{
    return QStringLiteral("black:>>> ") + command;
}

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
            shownLines.append(pane->document()->blockCount());
        }
        return false;
    }

    const QTextEdit *const pane;
    int paints = 0;
    QList<int> shownLines;
};

enum class StopBy { Action, CtrlC, CtrlBreak };

} // namespace

Q_DECLARE_METATYPE(StopBy)

class TclConsoleRunningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostStaysAliveDuringALongCommand_data();
    void hostStaysAliveDuringALongCommand();
    void stopEndsTheCommand_data();
    void stopEndsTheCommand();
    void stopIsEnabledOnlyWhileACommandRuns();
    void returnDuringARunKeepsTheTypedText();
    void toolbarActionsRunNothingDuringARun();
    void ctrlCWithASelectionInThePromptCopies();
};

// A host timer ticks and the pane repaints with the lines written so far while a command runs.
void TclConsoleRunningTest::hostStaysAliveDuringALongCommand_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("computing") << QStringLiteral(
        "set end [expr {[clock milliseconds] + 1500}]; set n 0\n"
        "while {[clock milliseconds] < $end} {if {[incr n] % 20000 == 0} {puts line$n}}");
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
    const int finalLines = fixture.pane()->document()->blockCount();

    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY2(counter.paints >= 3, qPrintable(QString::number(counter.paints)));
    // Some paint showed part of the output, not only all of it or none.
    const bool partShown = std::any_of(counter.shownLines.cbegin(), counter.shownLines.cend(),
                                       [finalLines](int lines) { return lines > 1 && lines < finalLines; });
    QVERIFY(partShown);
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

QTEST_MAIN(TclConsoleRunningTest)

#include "tst_tclconsolerunning.moc"
