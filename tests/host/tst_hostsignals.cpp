/*
 * Checks the two signals a Host::Interp sends out: output, for text written to stdout or stderr,
 * and backgroundError, for errors raised from the event loop. QtTest runs init and cleanup around
 * each data row, so every row types its command into a console and interpreter of its own. A
 * QSignalSpy or a lambda is connected before the command is typed, as emissions made earlier would
 * be missed. Two tests delete the console from inside a receiver, while the script or error that
 * caused the signal is still being dealt with.
 */
#include "../eventloop.h"
#include "../tclconsole/consolefixture.h"

#include <zolvantcl/host/interp.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Zolvan::Tcl;

namespace {

// Each output() as "Output:text" or "Error:text".
QStringList writesOf(const QSignalSpy &spy)
{
    QStringList writes;
    // A spy holds one argument list per emission: the channel at 0, the text at 1.
    for (const QList<QVariant> &arguments : spy) {
        const auto channel = arguments.at(0).value<Host::Interp::Channel>();
        writes << (channel == Host::Interp::Channel::Output ? QStringLiteral("Output:") : QStringLiteral("Error:"))
                      + arguments.at(1).toString();
    }
    return writes;
}

} // namespace

class TestHostSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void output_data();
    void output();
    void outputReceiverDeletesConsole();
    void backgroundError_data();
    void backgroundError();
    void backgroundErrorReachesScriptsBgerror();
    void backgroundErrorReceiverDeletesConsole();

private:
    // Goes through the fixture's console on each call, so it must not be called once a test has
    // reset that console.
    Host::Interp &tcl() const { return Host::Interp::of(fixture->console->tclInterpreter()); }

    std::unique_ptr<ConsoleFixture> fixture;
};

void TestHostSignals::init()
{
    fixture = std::make_unique<ConsoleFixture>();
}

void TestHostSignals::cleanup()
{
    fixture.reset();
}

void TestHostSignals::output_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("writes");

    // puts makes two writes, the text and then the line feed, hence two entries.
    QTest::newRow("puts") << true << "puts hello" << QStringList{QStringLiteral("Output:hello"), QStringLiteral("Output:\n")};
    QTest::newRow("puts stderr") << true << "puts stderr oops" << QStringList{QStringLiteral("Error:oops"), QStringLiteral("Error:\n")};
    QTest::newRow("-nonewline piece") << true << "puts -nonewline piece" << QStringList{QStringLiteral("Output:piece")};
    QTest::newRow("carriage return kept") << true << "puts -nonewline \"50%\\r100%\"" << QStringList{QStringLiteral("Output:50%\r100%")};
    QTest::newRow("another encoding") << true << "fconfigure stdout -encoding cp1252; puts -nonewline \"\\u20ac\\u00e9\""
                                      << QStringList{QStringLiteral("Output:\u20ac\u00e9")};
    // Both characters are the single byte 0xC6 in their own code page. A decoder kept from the
    // first write would turn the second into U+0416 again.
    QTest::newRow("encodings of the same length in turn")
        << true << "fconfigure stdout -encoding cp1251; puts -nonewline \"\u0416\"; fconfigure stdout -encoding cp1252; puts -nonewline \"\u00c6\""
        << QStringList{QStringLiteral("Output:\u0416"), QStringLiteral("Output:\u00c6")};
    QTest::newRow("console not shown") << false << "puts -nonewline unseen" << QStringList{QStringLiteral("Output:unseen")};
#ifndef Q_OS_WIN
    QTest::newRow("program redirected into stdout") << true << "exec sh -c {printf hi} >@stdout" << QStringList{QStringLiteral("Output:hi")};
    // printf is no Tcl command, so the typed line has to be run as a program and its output still
    // be told.
    QTest::newRow("program typed at the prompt") << true << "printf typed" << QStringList{QStringLiteral("Output:typed")};
#endif
}

// Every write to the console's channels is told, as written, shown or not.
void TestHostSignals::output()
{
    QFETCH(bool, shown);
    QFETCH(QString, command);
    QFETCH(QStringList, writes);
    if (!shown) {
        fixture->console->hide();
    }
    QSignalSpy spy(&tcl(), &Host::Interp::output);
    fixture->type(command);
    QCOMPARE(writesOf(spy), writes);
}

// A receiver that deletes the console leaves the rest of the script writing nowhere.
void TestHostSignals::outputReceiverDeletesConsole()
{
    // Taken while the console exists; it dangles once the receiver has run, so nothing below the
    // eval uses it.
    Host::Interp &interp = tcl();
    int told = 0;
    // The first write is "first" without its line feed. The count stays at 1 only if neither that
    // line feed nor "second" gets here.
    QObject::connect(&interp, &Host::Interp::output, fixture->console.get(), [&] {
        ++told;
        fixture->console.reset();
    });
    try {
        interp.eval("puts first; puts second");
    } catch (const Host::Error &) {
        // The interpreter went with the console.
    }
    QVERIFY(!fixture->console);
    QCOMPARE(told, 1);
}

void TestHostSignals::backgroundError_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errorCode");

    // The third argument of error sets the error code, here a list of two elements.
    QTest::newRow("after") << "after 0 {error boom {} {MY CODE}}" << "boom" << QStringList{QStringLiteral("MY"), QStringLiteral("CODE")};
    // Tk hands events only to mapped windows.
    QTest::newRow("binding") << "toplevel .t; update; bind .t <<Poke>> {error poked}; event generate .t <<Poke>>; destroy .t"
                             << "poked" << QStringList{QStringLiteral("NONE")};
}

// An error no command waited for is told with its code and trace, and the pane still shows it.
void TestHostSignals::backgroundError()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(QStringList, errorCode);
    QSignalSpy spy(&tcl(), &Host::Interp::backgroundError);
    fixture->type(command);
    // The error is raised by the event loop and not by the typed command, so the loop has to run
    // before the signal can be seen.
    QVERIFY(runEventLoopUntil([&] { return spy.count() > 0; }));
    QCOMPARE(spy.count(), 1);
    const auto error = spy.at(0).at(0).value<Host::Error>();
    QCOMPARE(error.getMessage(), message);
    QCOMPARE(error.errorCode(), errorCode);
    // Only the start of the trace is compared; for the "after" row that is "boom", a line break
    // and "    while executing".
    QVERIFY2(error.errorInfo().startsWith(message + QStringLiteral("\n    while executing")), qPrintable(error.errorInfo()));
    QVERIFY(fixture->lines().contains(QStringLiteral("red:") + message));
}

// A script's own bgerror is still the one that handles the error after the signal.
void TestHostSignals::backgroundErrorReachesScriptsBgerror()
{
    QSignalSpy spy(&tcl(), &Host::Interp::backgroundError);
    // The timer can fire only once the event loop runs, so bgerror is defined by then.
    fixture->type(QStringLiteral("proc bgerror {message} {set ::handled $message}; after 0 {error late}"));
    // Waits for the variable and not for the signal, because bgerror runs after the signal.
    QVERIFY(runEventLoopUntil([&] { return tcl().eval<bool>("info exists ::handled"); }));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tcl().eval<QString>("set ::handled"), QStringLiteral("late"));
}

// A receiver may delete the console; the error's handling ends there.
void TestHostSignals::backgroundErrorReceiverDeletesConsole()
{
    QObject::connect(&tcl(), &Host::Interp::backgroundError, fixture->console.get(), [&] { fixture->console.reset(); });
    fixture->type(QStringLiteral("after 0 {error late}"));
    // The condition looks at the pointer alone, since tcl() would dereference a console that is
    // gone.
    QVERIFY(runEventLoopUntil([&] { return !fixture->console; }));
}

QTEST_MAIN(TestHostSignals)
#include "tst_hostsignals.moc"
