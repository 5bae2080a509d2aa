// An idle host: shown consoles with nothing to do wake the process no more
// often than no console does. What wakes it is counted, not timed: Qt's
// loop waking, the timer, socket and queued-call events it delivers (the
// notifier's deadline, its file handlers and alerts, and the keep-alive's
// timers all come as one of them) and the rounds of Tcl's event loop.

#include "consolefixture.h"
#include "../eventloop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>

#include <tcl.h>

#include <memory>
#include <vector>

namespace {

struct WakeCounts {
    int loopWakes = 0;
    int eventsDelivered = 0;
    int tclRounds = 0;
};

// Counts, while it lives, what wakes the thread that runs Qt's loop.
class WakeCounter : public QObject
{
public:
    WakeCounter()
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [this] { ++counts.loopWakes; });
        qApp->installEventFilter(this);
        Tcl_CreateEventSource(&WakeCounter::roundStarts, nullptr, this);
    }
    ~WakeCounter() override { Tcl_DeleteEventSource(&WakeCounter::roundStarts, nullptr, this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer || type == QEvent::SockAct || type == QEvent::MetaCall) {
            ++counts.eventsDelivered;
        }
        return false;
    }

    WakeCounts counts;

private:
    static void roundStarts(ClientData clientData, int) { ++static_cast<WakeCounter *>(clientData)->counts.tclRounds; }
};

// Runs Qt's loop for @p ms, as an idle host does.
void idleFor(int ms)
{
    runEventLoopUntil([] { return false; }, ms);
}

WakeCounts countWhileIdle()
{
    // What opening the consoles set off settles first.
    idleFor(500);
    WakeCounter counter;
    idleFor(2000);
    return counter.counts;
}

} // namespace

class TclConsoleIdleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void idleHostBurnedACore();
};

void TclConsoleIdleTest::initTestCase()
{
    // A focused prompt's blinking cursor would wake the host twice a second.
    QApplication::setCursorFlashTime(0);
}

// Regression: a round of Tcl's event loop armed the consoles' safe points
// and queued an idle callback to disarm them, which asked Qt's loop for the
// next round at once: with one console open an idle host used a whole core.
// With none, one and two shown consoles nothing to do for 2 s, the counts
// stay those of none.
void TclConsoleIdleTest::idleHostBurnedACore()
{
    // A console opened and closed first: Tcl and its notifier are in, as in
    // a host whose last console has gone.
    ConsoleFixture{};
    const WakeCounts none = countWhileIdle();

    std::vector<std::unique_ptr<ConsoleFixture>> open;
    for (int consoles = 1; consoles <= 2; ++consoles) {
        open.push_back(std::make_unique<ConsoleFixture>());
        QVERIFY(QTest::qWaitForWindowExposed(open.back()->console.get()));
        // A command run and returned: what it armed is gone.
        open.back()->type(QStringLiteral("set x 1"));
        const WakeCounts idle = countWhileIdle();
        const QString counts = QStringLiteral("%1 consoles: %2 wakes, %3 events, %4 rounds; none: %5, %6, %7")
                                   .arg(consoles)
                                   .arg(idle.loopWakes)
                                   .arg(idle.eventsDelivered)
                                   .arg(idle.tclRounds)
                                   .arg(none.loopWakes)
                                   .arg(none.eventsDelivered)
                                   .arg(none.tclRounds);
        // A stray event of the display server may come in any window.
        constexpr int stray = 2;
        QVERIFY2(idle.loopWakes <= none.loopWakes + stray, qPrintable(counts));
        QVERIFY2(idle.eventsDelivered <= none.eventsDelivered + stray, qPrintable(counts));
        QVERIFY2(idle.tclRounds <= none.tclRounds + stray, qPrintable(counts));
    }
}

QTEST_MAIN(TclConsoleIdleTest)
#include "tst_tclconsoleidle.moc"
