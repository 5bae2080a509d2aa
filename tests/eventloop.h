#ifndef ZOLVAN_TESTS_EVENTLOOP_H
#define ZOLVAN_TESTS_EVENTLOOP_H

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs Qt's event loop until @p done holds, for at most @p timeoutMs; returns
// done(). Unlike QTRY_*, which only polls, the loop blocks between events,
// as a host's does.
inline bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    return done();
}

#endif
