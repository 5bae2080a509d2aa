// A host that drives Tcl's events itself opts out before the first
// interpreter: Tcl keeps its own notifier, and its own loop still works.

#include "interpreter/tclinterpreter.h"
#include "notifier/tclnotifier.h"

#include "../loggedmessages.h"

#include <QTest>

using Zolvan::Tcl::Interpreter::TclInterpreter;
using Zolvan::Tcl::Notifier::TclNotifier;

class NotifierDisabledTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tclKeepsItsOwnNotifier();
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

// Why Tcl's events do not run from Qt's loop shows in the notifier's category, when turned on.
void NotifierDisabledTest::refusedInstallIsLoggedWhenAsked()
{
    LoggedMessages log(QStringLiteral("zolvan.tcl.notifier.debug=true"));
    QVERIFY(!TclNotifier::install());
    QCOMPARE(log.messages, QStringList{QStringLiteral("zolvan.tcl.notifier: not installed, as disabled: Tcl's events run only while Tcl waits")});
}

QTEST_GUILESS_MAIN(NotifierDisabledTest)
#include "tst_notifierdisabled.moc"
