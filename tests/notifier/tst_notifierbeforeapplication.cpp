// An interpreter made before the application object: its Tcl events wait
// until the application exists and then run in Qt's loop, and the
// interpreter outlives the application safely. Without the application,
// what Tcl waits for (timers, file events) runs while it waits.

#include "../eventloop.h"
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>

using Zolvan::Tcl::Interpreter::TclInterpreter;

namespace {

int notifyCommand(ClientData clientData, Tcl_Interp *, int, Tcl_Obj *const *)
{
    ++*static_cast<int *>(clientData);
    return TCL_OK;
}

// Waits in Tcl for a timer and a pipe's readable event; false when either failed.
bool eventsRunWhileTclWaits(TclInterpreter &interpreter)
{
    return interpreter.executeCommand(QStringLiteral("after 10 {set done 1}; vwait done; after 10000 {set got timeout}; "
                                                     "lassign [chan pipe] r w; chan event $r readable {set got [gets $r]}; "
                                                     "puts $w line; flush $w; vwait got; close $r; close $w; set got"))
        == QStringLiteral("line");
}

} // namespace

class NotifierBeforeApplicationTest : public QObject
{
    Q_OBJECT

public:
    explicit NotifierBeforeApplicationTest(TclInterpreter &interpreter)
        : interpreter(interpreter)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void eventsRunInTheApplicationsLoop_data();
    void eventsRunInTheApplicationsLoop();

private:
    TclInterpreter &interpreter;
    int notified = 0;
};

void NotifierBeforeApplicationTest::initTestCase()
{
    interpreter.addCommand(QStringLiteral("notify"), &notifyCommand, &notified, QStringLiteral("Counts its calls"));
}

// A timer, and a Tk window whose display connection was opened before the application.
void NotifierBeforeApplicationTest::eventsRunInTheApplicationsLoop_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("after") << QStringLiteral("after 20 notify");
    QTest::newRow("toplevel mapped") << QStringLiteral("toplevel .t; bind .t <Map> notify; pack [label .t.l -text hello]");
}

void NotifierBeforeApplicationTest::eventsRunInTheApplicationsLoop()
{
    QFETCH(QString, command);

    notified = 0;
    interpreter.executeCommand(command);
    QVERIFY(runEventLoopUntil([this] { return notified > 0; }));
}

int main(int argc, char **argv)
{
    TclInterpreter interpreter(argv[0]);
    interpreter.initInterpreter();
    int status = eventsRunWhileTclWaits(interpreter) ? 0 : 1;
    {
        QCoreApplication app(argc, argv);
        NotifierBeforeApplicationTest test(interpreter);
        status |= QTest::qExec(&test, argc, argv);
    }
    // After the application: Tcl's events go on without Qt.
    if (!eventsRunWhileTclWaits(interpreter)) {
        status = 1;
    }
    return status;
}

#include "tst_notifierbeforeapplication.moc"
