// The console's properties, through Qt's property system as a host or a
// designer reads and writes them, their change notifications, and the
// signals around every command.

#include "recordingconsole.h"

#include <QAction>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Zolvan::Tcl::Console::Console;

// Each test builds its own console, so no state passes from one test, or one row, to the next. Qt
// Test runs the private slots as tests and takes a slot ending in _data as the table for its
// namesake, which then runs once per row.
class ConsolePropertiesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void propertiesReadWhatWasWritten_data();
    void propertiesReadWhatWasWritten();
    void busyIsReadOnly();
    void userChangesNotify();
    void signalsAroundACommand_data();
    void signalsAroundACommand();
    void blankCommandEmitsNothing();
    void commandFinishedCrossesAQueuedConnection();
    void consoleDeletedFromASlot_data();
    void consoleDeletedFromASlot();
};

// Each property reads back through its getter what was written through Qt's
// property system, bounded where the setter bounds it; a property that
// notifies does so once per change and not for the same value again.
void ConsolePropertiesTest::propertiesReadWhatWasWritten_data()
{
    // QFETCH finds a column by name and type, so both must match the fetches in the test. The
    // values are QVariants so that one table can hold strings, colours, fonts, numbers and flags.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("notifies");

    // Where the last column is true, the written value must differ from what a new console holds,
    // or the first write would be no change and the count of one would fail.
    QTest::newRow("prompt") << QByteArray("prompt") << QVariant(QStringLiteral("tcl>")) << QVariant(QStringLiteral("tcl>")) << true;
    QTest::newRow("continuationPrompt") << QByteArray("continuationPrompt") << QVariant(QStringLiteral("more>"))
                                        << QVariant(QStringLiteral("more>")) << false;
    QTest::newRow("debugMode") << QByteArray("debugMode") << QVariant(false) << QVariant(false) << false;
    QTest::newRow("commandColor") << QByteArray("commandColor") << QVariant(QColor(Qt::darkGreen)) << QVariant(QColor(Qt::darkGreen)) << false;
    QTest::newRow("outputColor") << QByteArray("outputColor") << QVariant(QColor(Qt::darkBlue)) << QVariant(QColor(Qt::darkBlue)) << false;
    QTest::newRow("errorColor") << QByteArray("errorColor") << QVariant(QColor(Qt::magenta)) << QVariant(QColor(Qt::magenta)) << false;
    QTest::newRow("backgroundColor") << QByteArray("backgroundColor") << QVariant(QColor(30, 30, 30)) << QVariant(QColor(30, 30, 30))
                                     << false;
    // QFont compares the attributes asked for, not the font found for them, so the row does not
    // need this family to be installed.
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    QTest::newRow("consoleFont") << QByteArray("consoleFont") << QVariant(font) << QVariant(font) << false;
    QTest::newRow("zoomLevel") << QByteArray("zoomLevel") << QVariant(3) << QVariant(3) << true;
    // 1000 is stored as 64. The second write of 1000 must count as no change, so the setter has to
    // compare the bounded value, 64 with 64, and not the value passed in.
    QTest::newRow("zoomLevel, bounded") << QByteArray("zoomLevel") << QVariant(1000) << QVariant(72 - 8) << true;
    QTest::newRow("scrollLocked") << QByteArray("scrollLocked") << QVariant(true) << QVariant(true) << true;
    QTest::newRow("scrollbackLimit") << QByteArray("scrollbackLimit") << QVariant(500) << QVariant(500) << false;
    // A negative limit is raised to 0 rather than refused: -5 is written and 0 is read back.
    QTest::newRow("scrollbackLimit, negative") << QByteArray("scrollbackLimit") << QVariant(-5) << QVariant(0) << false;
}

void ConsolePropertiesTest::propertiesReadWhatWasWritten()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, written);
    QFETCH(QVariant, expected);
    QFETCH(bool, notifies);

    RecordingConsole console;
    // The lookup covers inherited properties too, so the test can go through the subclass it
    // creates.
    const QMetaObject *meta = console.metaObject();
    const int index = meta->indexOfProperty(name.constData());
    // An unknown name gives -1. Stopping here with the name in the message makes a renamed
    // property easy to find.
    QVERIFY2(index >= 0, name.constData());
    const QMetaProperty property = meta->property(index);
    QVERIFY(property.isReadable());
    QVERIFY(property.isWritable());
    QCOMPARE(property.hasNotifySignal(), notifies);

    // The spy is made only for rows that notify, as the other properties have no signal to give
    // it.
    std::unique_ptr<QSignalSpy> changes;
    if (notifies) {
        changes = std::make_unique<QSignalSpy>(&console, property.notifySignal());
        QVERIFY(changes->isValid());
    }
    // setProperty() returns false for a name that is not a declared property, and for a value it
    // cannot convert, so the result is checked as well as the value read back.
    QVERIFY(console.setProperty(name.constData(), written));
    QCOMPARE(console.property(name.constData()), expected);
    if (notifies) {
        QCOMPARE(changes->count(), 1);
        // The signal's first argument has to be the value stored, not the one requested: for the
        // bounded zoom row that is 64, not 1000.
        QCOMPARE(changes->at(0).at(0), expected);
        QVERIFY(console.setProperty(name.constData(), written));
        QCOMPARE(changes->count(), 1);
    }
}

void ConsolePropertiesTest::busyIsReadOnly()
{
    RecordingConsole console;
    // A missing property needs no check of its own: index -1 yields an invalid QMetaProperty,
    // which is not readable, and the next line fails.
    const QMetaProperty busy = console.metaObject()->property(console.metaObject()->indexOfProperty("busy"));
    QVERIFY(busy.isReadable());
    QVERIFY(!busy.isWritable());
    QVERIFY(busy.hasNotifySignal());
    QCOMPARE(console.property("busy"), QVariant(false));
}

// What the user changes, with a key or an action, or a command, with the
// console's setters, notifies as the host's own writes do.
void ConsolePropertiesTest::userChangesNotify()
{
    RecordingConsole console;
    console.show();
    // Keyboard focus takes effect only in an active window, so the activation is awaited before
    // the line edit is given the focus.
    console.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&console));
    console.lineEdit()->setFocus();
    QSignalSpy zoom(&console, &Console::zoomLevelChanged);
    QSignalSpy lock(&console, &Console::scrollLockedChanged);
    QSignalSpy prompt(&console, &Console::promptChanged);

    // One step up from a new console's level gives 1, both in the signal and in the getter.
    QTest::keyClick(console.lineEdit(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom.count(), 1);
    QCOMPARE(zoom.at(0).at(0).toInt(), 1);
    QCOMPARE(console.zoomLevel(), 1);

    console.paneAction(Console::PaneAction::ScrollLock)->trigger();
    QCOMPARE(lock.count(), 1);
    QCOMPARE(lock.at(0).at(0).toBool(), true);
    QVERIFY(console.isScrollLocked());

    // The prompt is changed from inside the running command, so the setter has to work and notify
    // while the console is busy.
    console.whileRunning = [&console](const QString &) { console.setPrompt(QStringLiteral("changed>")); };
    console.executeCommand(QStringLiteral("anything"));
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(prompt.at(0).at(0).toString(), QStringLiteral("changed>"));
    QCOMPARE(console.prompt(), QStringLiteral("changed>"));
}

// busyChanged(true), commandStarted, commandFinished and busyChanged(false),
// in that order, for every command that runs, typed or not; the command runs
// between the start and the end, and the console is busy meanwhile.
void ConsolePropertiesTest::signalsAroundACommand_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("success");
    QTest::newRow("succeeds") << false << true;
    QTest::newRow("fails") << false << false;
    QTest::newRow("typed, succeeds") << true << true;
    QTest::newRow("typed, fails") << true << false;
}

void ConsolePropertiesTest::signalsAroundACommand()
{
    QFETCH(bool, typed);
    QFETCH(bool, success);

    RecordingConsole console;
    const QString command = QStringLiteral("set x 1");
    console.results.insert(command, CommandResult{success, QStringLiteral("the message")});
    // One list takes the events of all the signals and of the command itself. Separate spies would
    // give counts but not the order between them.
    QStringList events;
    connect(&console, &Console::busyChanged, &console, [&](bool busy) { events << QStringLiteral("busy %1").arg(busy); });
    // isBusy() is read inside the slot, since the state during the emission is what matters. A
    // bool is formatted as a number, so true appears as "busy 1".
    connect(&console, &Console::commandStarted, &console, [&](const QString &started) {
        events << QStringLiteral("started %1, busy %2").arg(started).arg(console.isBusy());
    });
    connect(&console, &Console::commandFinished, &console, [&](const CommandResult &result) {
        events << QStringLiteral("finished %1 %2").arg(result.success).arg(result.message);
    });
    console.whileRunning = [&events](const QString &running) { events << QStringLiteral("runs %1").arg(running); };

    // Return in the line edit and a direct call must produce the same list, so both branches share
    // the expectation below.
    if (typed) {
        console.lineEdit()->setText(command);
        QTest::keyClick(console.lineEdit(), Qt::Key_Return);
    } else {
        console.executeCommand(command);
    }
    // Comparing whole lists catches a missing, repeated or misplaced event alike. For a failing
    // command the fourth entry reads "finished 0 the message".
    QCOMPARE(events, QStringList({QStringLiteral("busy 1"), QStringLiteral("started set x 1, busy 1"), QStringLiteral("runs set x 1"),
                                  QStringLiteral("finished %1 the message").arg(success), QStringLiteral("busy 0")}));
    QVERIFY(!console.isBusy());
}

// A blank command is refused before it starts: nothing is signalled.
void ConsolePropertiesTest::blankCommandEmitsNothing()
{
    RecordingConsole console;
    QSignalSpy started(&console, &Console::commandStarted);
    QSignalSpy finished(&console, &Console::commandFinished);
    QSignalSpy busy(&console, &Console::busyChanged);
    // The caller still gets a result, one that reports failure, although no commandFinished
    // carries it.
    QVERIFY(!console.executeCommand(QStringLiteral("   ")).success);
    // Counts cannot be negative, so a sum of 0 means that each of the three is 0.
    QCOMPARE(started.count() + finished.count() + busy.count(), 0);
}

// CommandResult is a registered metatype: QSignalSpy keeps it, and a queued
// connection delivers it from the event loop.
void ConsolePropertiesTest::commandFinishedCrossesAQueuedConnection()
{
    RecordingConsole console;
    console.results.insert(QStringLiteral("fail"), CommandResult{false, QStringLiteral("it failed")});
    QSignalSpy spy(&console, &Console::commandFinished);
    QVERIFY(spy.isValid());
    QList<CommandResult> delivered;
    connect(&console, &Console::commandFinished, this, [&delivered](const CommandResult &result) { delivered << result; },
            Qt::QueuedConnection);

    console.executeCommand(QStringLiteral("fail"));
    QCOMPARE(spy.count(), 1);
    // value() gives a default-constructed result if the variant holds another type, so the message
    // is compared too and not just the flag.
    const CommandResult spied = spy.at(0).at(0).value<CommandResult>();
    QCOMPARE(spied.success, false);
    QCOMPARE(spied.message, QStringLiteral("it failed"));
    // Still empty after executeCommand() has returned: the queued call waits for the event loop,
    // which QTRY_COMPARE then runs until the result arrives or the time is up.
    QVERIFY(delivered.isEmpty());
    QTRY_COMPARE(delivered.size(), 1);
    QCOMPARE(delivered.at(0).success, false);
    QCOMPARE(delivered.at(0).message, QStringLiteral("it failed"));
}

// A receiver connected directly may delete the console in its slot: the
// console touches nothing of itself afterwards.
void ConsolePropertiesTest::consoleDeletedFromASlot_data()
{
    // The strings in this column must equal those the lambdas in the test pass to deleteOn; the
    // row names serve only the report.
    QTest::addColumn<QString>("deletingSignal");
    QTest::newRow("commandStarted") << QStringLiteral("commandStarted");
    QTest::newRow("commandFinished") << QStringLiteral("commandFinished");
    QTest::newRow("busyChanged(true)") << QStringLiteral("busyChanged true");
    QTest::newRow("busyChanged(false)") << QStringLiteral("busyChanged false");
}

void ConsolePropertiesTest::consoleDeletedFromASlot()
{
    QFETCH(QString, deletingSignal);

    // The console is on the heap because a slot deletes it, and the QPointer turns null when that
    // happens.
    QPointer<RecordingConsole> console = new RecordingConsole;
    console->show();
    const auto deleteOn = [&console, deletingSignal](const QString &emitted) {
        if (emitted == deletingSignal) {
            delete console.data();
        }
    };
    // Sender and receiver share a thread, so these connections are direct and the delete happens
    // in the middle of the emission. A queued one would delete only after the command had unwound.
    connect(console, &Console::commandStarted, this, [deleteOn] { deleteOn(QStringLiteral("commandStarted")); });
    connect(console, &Console::commandFinished, this, [deleteOn] { deleteOn(QStringLiteral("commandFinished")); });
    connect(console, &Console::busyChanged, this,
            [deleteOn](bool busy) { deleteOn(busy ? QStringLiteral("busyChanged true") : QStringLiteral("busyChanged false")); });
    console->lineEdit()->setText(QStringLiteral("puts hello"));
    // Typing the command puts the line edit's own key handling on the stack as well, so that has
    // to survive the deletion too.
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    // This also proves that the row's signal was emitted, since otherwise nothing would have
    // deleted the console.
    QVERIFY(console.isNull());
}

QTEST_MAIN(ConsolePropertiesTest)
#include "tst_consoleproperties.moc"
