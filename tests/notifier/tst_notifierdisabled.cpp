// A host that drives Tcl's events itself opts out before the first
// interpreter: Tcl keeps its own notifier, and its own loop still works.

#include <zolvantcl/host/interp.h>
#include <zolvantcl/interpreter/tclinterpreter.h>
#include <zolvantcl/notifier/tclnotifier.h>

#include "../loggedmessages.h"

#include <QTest>

#include <thread>

using Zolvan::Tcl::Interpreter::TclInterpreter;
using Zolvan::Tcl::Notifier::TclNotifier;

class NotifierDisabledTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tclKeepsItsOwnNotifier();
    void postedScriptsWaitForTclsEvents();
    void refusedInstallIsLoggedWhenAsked();
};

void NotifierDisabledTest::initTestCase()
{
    QVERIFY(TclNotifier::disable());
}

// Neither an interpreter nor a late install() puts the notifier in; Tcl's own waits still end.
void NotifierDisabledTest::tclKeepsItsOwnNotifier()
{
    TclInterpreter interpreter("tst_notifierdisabled");
    interpreter.initInterpreter();
    QVERIFY(!TclNotifier::isInstalled());
    QVERIFY(!TclNotifier::install());
    QCOMPARE(interpreter.executeCommand(QStringLiteral("after 20 {set done 1}; vwait done; update; set done")), QStringLiteral("1"));
}

// Qt's loop alone runs no posted script; the host's own servicing of
// Tcl's events does, woken by the post from another thread.
void NotifierDisabledTest::postedScriptsWaitForTclsEvents()
{
    TclInterpreter interpreter("tst_notifierdisabled");
    interpreter.initInterpreter();
    const Zolvan::Tcl::Host::Poster poster = Zolvan::Tcl::Host::Interp::of(interpreter).poster();
    const QFuture<QVariant> early = poster.post("set ::early 1");
    QCoreApplication::processEvents();
    QVERIFY(!early.isFinished());

    QVariant answer;
    std::thread worker([&] { answer = poster.post("set ::posted [expr {6*7}]").result(); });
    QCOMPARE(interpreter.executeCommand(QStringLiteral("after 5000 {set ::posted timeout}; vwait ::posted; set ::posted")),
             QStringLiteral("42"));
    worker.join();
    QCOMPARE(answer, QVariant(qint64(42)));
    QVERIFY(early.isFinished());
}

// Why Tcl's events do not run from Qt's loop shows in the notifier's category, when turned on.
void NotifierDisabledTest::refusedInstallIsLoggedWhenAsked()
{
    LoggedMessages log(QStringLiteral("zolvan.tcl.notifier.debug=true"));
    QVERIFY(!TclNotifier::install());
    QCOMPARE(log.messages, QStringList{QStringLiteral("zolvan.tcl.notifier: not installed, as disabled: Tcl's events run only while Tcl waits")});
}

QTEST_GUILESS_MAIN(NotifierDisabledTest)
#include "tst_notifierdisabled.moc"
