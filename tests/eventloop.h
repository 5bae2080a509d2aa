#ifndef ZOLVAN_TESTS_EVENTLOOP_H
#define ZOLVAN_TESTS_EVENTLOOP_H

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs Qt's event loop until @p done holds, for at most @p timeoutMs; returns
// done(). Unlike QTRY_*, which polls, the loop blocks between events, as a
// host's does: @p done is checked each time it is about to block.
inline bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QEventLoop loop;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    return done();
}

#endif
