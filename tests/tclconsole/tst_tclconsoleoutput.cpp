#include "consolefixture.h"

#include <QAction>
#include <QSignalSpy>
#include <QTextLayout>

#include <functional>

using namespace Zolvan::Tcl::Console;

namespace {

// The pane has laid out its last line and shows it; a document held in an
// open edit block is not laid out.
bool showsItsEnd(const QTextEdit *pane)
{
    const QTextDocument *document = pane->document();
    const QTextLayout *lastLayout = document->lastBlock().layout();
    if (!lastLayout || lastLayout->lineCount() == 0) {
        return false;
    }
    if (pane->textCursor().position() != document->characterCount() - 1) {
        return false;
    }
    return pane->viewport()->rect().contains(pane->cursorRect());
}

// A host command that runs whatever the test puts in it.
int hostCommand(ClientData clientData, Tcl_Interp *, int, const char **)
{
    (*static_cast<std::function<void()> *>(clientData))();
    return TCL_OK;
}

QStringList blueLines(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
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

private:
    void addHostCommand(const QString &name, std::function<void()> *body);

    std::unique_ptr<ConsoleFixture> fixture;
};

void TclConsoleOutputTest::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    fixture->console->resize(500, 300);
    QVERIFY(QTest::qWaitForWindowExposed(fixture->console.get()));
}

void TclConsoleOutputTest::cleanup()
{
    fixture.reset();
}

void TclConsoleOutputTest::addHostCommand(const QString &name, std::function<void()> *body)
{
    fixture->interpreter().addCommand(name, &hostCommand, body, QStringLiteral("test command"));
}

void TclConsoleOutputTest::scriptThatEntersTclEventLoopKeepsItsOutput_data()
{
    QTest::addColumn<QString>("wait");

    QTest::newRow("update") << QStringLiteral("update");
    QTest::newRow("vwait") << QStringLiteral("after 20 {set ::done 1}; vwait ::done");
    QTest::newRow("tkwait on a dialog") << QStringLiteral("toplevel .d; after 20 {destroy .d}; tkwait window .d");
}

void TclConsoleOutputTest::scriptThatEntersTclEventLoopKeepsItsOutput()
{
    // Output around Tcl's own event loop stands in order and in view when the command returns.
    QFETCH(QString, wait);

    const QString script = QStringLiteral("for {set i 0} {$i < 100} {incr i} {puts \"before $i\"}; %1; puts stderr after").arg(wait);
    fixture->console->executeCommand(script, true);

    QCOMPARE(fixture->lines(), QStringList{QStringLiteral("black:>>> ") + script} + blueLines(QStringLiteral("before"), 100)
                                   + QStringList{QStringLiteral("red:after")});
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::outputIsShownWhileAHostCommandRunsAnEventLoop()
{
    // What a script wrote before a host command runs Qt's event loop is laid out and in view during that loop.
    bool shownInLoop = false;
    std::function<void()> wait = [&] {
        QTest::qWait(30);
        shownInLoop = showsItsEnd(fixture->pane());
    };
    addHostCommand(QStringLiteral("host_wait"), &wait);

    fixture->type(QStringLiteral("for {set i 0} {$i < 200} {incr i} {puts \"line $i\"}; host_wait; puts done"));

    QVERIFY(shownInLoop);
    QCOMPARE(fixture->lines().constLast(), QStringLiteral("blue:done"));
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::commandEndingInAnErrorLeavesNoEditOpen()
{
    // A script that fails after writing shows its output and error, and a later host echo changes the pane at once.
    fixture->type(QStringLiteral("puts written; error boom"));

    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts written; error boom"), QStringLiteral("blue:written"),
                                            QStringLiteral("red:boom")}));
    QVERIFY(showsItsEnd(fixture->pane()));

    QSignalSpy changes(fixture->pane()->document(), &QTextDocument::contentsChanged);
    fixture->console->echoOutput(QStringLiteral("host"));
    QCOMPARE(changes.count(), 1);
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::toolbarCallbackRunFromInsideACommand()
{
    // A toolbar callback triggered while a command runs executes as a command of its own, in order.
    fixture->console->executeCommand(QStringLiteral("add_toolbar_action Press {puts from-callback}"), false);
    QAction *press = fixture->toolbarAction(QStringLiteral("Press"));
    QVERIFY(press);
    std::function<void()> trigger = [press] {
        press->trigger();
    };
    addHostCommand(QStringLiteral("press"), &trigger);

    fixture->console->executeCommand(QStringLiteral("puts before; press; puts after"), false);

    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("blue:before"), QStringLiteral("black:>>> puts from-callback"),
                                            QStringLiteral("blue:from-callback"), QStringLiteral("blue:after")}));
    QVERIFY(showsItsEnd(fixture->pane()));
}

void TclConsoleOutputTest::hostCommandThatExecutesACommand()
{
    // A command that executes another through the console keeps every line in order; each command ends in view.
    bool shownAfterInner = false;
    std::function<void()> nested = [&] {
        fixture->console->executeCommand(QStringLiteral("puts stderr inner"), true);
        shownAfterInner = showsItsEnd(fixture->pane());
    };
    addHostCommand(QStringLiteral("nested"), &nested);

    fixture->type(QStringLiteral("puts outer; nested; puts again"));

    QCOMPARE(fixture->lines(), (QStringList{QStringLiteral("black:>>> puts outer; nested; puts again"), QStringLiteral("blue:outer"),
                                            QStringLiteral("black:>>> puts stderr inner"), QStringLiteral("red:inner"),
                                            QStringLiteral("blue:again")}));
    QVERIFY(shownAfterInner);
    QVERIFY(showsItsEnd(fixture->pane()));
}

QTEST_MAIN(TclConsoleOutputTest)

#include "tst_tclconsoleoutput.moc"
