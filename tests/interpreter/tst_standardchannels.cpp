/*
 * Checks where text written to stdout and stderr ends up when several interpreters on one thread
 * each route these channels into drivers of their own. A RoutedInterpreter joins a TclInterpreter
 * to two RecordingDrivers; Tcl calls recordOutput for each write, and the tests read back what the
 * drivers collected. The state shared between interpreters is the pair of standard channels Tcl
 * keeps for the thread: registering a channel changes it, and a newly made interpreter may take
 * its channels from it. The tests therefore vary the order in which interpreters are created,
 * close their channels and are destroyed.
 */
#include <zolvantcl/interpreter/tclexception.h>
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QTest>

#include <memory>

using namespace Zolvan::Tcl::Interpreter;

namespace {

// A channel driver that keeps every write it is handed.
struct RecordingDriver {
    // One entry for each call of the output procedure, so a test can see how the text was split;
    // joined() drops these boundaries for tests that care only about the content.
    QList<QByteArray> writes;
    QByteArray joined() const { return writes.join(); }
};

// instanceData is the pointer given when the channel was registered. It must be a RecordingDriver
// that is still alive, as the cast checks nothing.
int recordOutput(ClientData instanceData, const char *buffer, int toWrite, int *errorCode)
{
    *errorCode = 0;
    // QByteArray copies the bytes, which is needed because the buffer belongs to Tcl and may be
    // reused after the return.
    static_cast<RecordingDriver *>(instanceData)->writes.append(QByteArray(buffer, toWrite));
    // Reports everything as taken; a smaller count would make Tcl hand over the rest in a further
    // call and so change the number of entries.
    return toWrite;
}

// Reports success and frees nothing, because the driver belongs to the test and is still read
// after the channel is closed.
int closeChannel(ClientData, Tcl_Interp *)
{
    return 0;
}

// Zero bytes read means end of file to Tcl.
int noInput(ClientData, char *, int, int *)
{
    return 0;
}

void noWatch(ClientData, int)
{
}

// No operating system handle stands behind a recording driver, and TCL_ERROR tells Tcl so.
int noHandle(ClientData, int, ClientData *)
{
    return TCL_ERROR;
}

Tcl_ChannelType *recordingChannelType()
{
    // Tcl keeps the pointer to the type for as long as a channel uses it, so the structure is
    // static. It is zeroed first, which leaves the procedures not set below absent instead of
    // undefined.
    static Tcl_ChannelType type = [] {
        Tcl_ChannelType t{};
        t.typeName = "recording";
        t.version = TCL_CHANNEL_VERSION_2;
        t.closeProc = closeChannel;
        t.inputProc = noInput;
        t.outputProc = recordOutput;
        t.watchProc = noWatch;
        t.getHandleProc = noHandle;
        return t;
    }();
    return &type;
}

// An initialised interpreter whose stdout and stderr lead into two drivers of its own.
struct RoutedInterpreter {
    RoutedInterpreter()
        : interpreter(std::make_unique<TclInterpreter>("tst_standardchannels"))
    {
        // Must come before the two registrations, which throw on an interpreter that has not been
        // initialised.
        interpreter->initInterpreter();
        interpreter->registerStdOutChannel(recordingChannelType(), &out);
        interpreter->registerStdErrChannel(recordingChannelType(), &err);
    }
    QString run(const QString &script) { return interpreter->executeCommand(script); }

    RecordingDriver out;
    RecordingDriver err;
    // Declared after the drivers so that it is destroyed before them: whatever closing the
    // channels still calls finds both drivers alive.
    std::unique_ptr<TclInterpreter> interpreter;
};

} // namespace

class StandardChannelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesReachTheDriverBeforeReturn_data();
    void writesReachTheDriverBeforeReturn();
    void longLinesArriveInOneWrite_data();
    void longLinesArriveInOneWrite();
    void twoInterpretersKeepTheirOwnChannels_data();
    void twoInterpretersKeepTheirOwnChannels();
    void noChannelLeadsIntoADestroyedInterpreter();
    void closedStandardChannelIsNeverRestored();
    void channelAdoptedFromADestroyedInterpreterIsReplaced();
    void childKeepsAChannelItsParentCloses_data();
    void childKeepsAChannelItsParentCloses();
    void childWritesIntoItsParentsDriver();
};

// puts hands its text, then a bare line feed, to the driver of the channel it names.
void StandardChannelsTest::writesReachTheDriverBeforeReturn_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<QByteArray>>("out");
    QTest::addColumn<QList<QByteArray>>("err");
    QTest::newRow("puts") << QStringLiteral("puts hello") << QList<QByteArray>{"hello", "\n"} << QList<QByteArray>{};
    QTest::newRow("puts stdout") << QStringLiteral("puts stdout hello") << QList<QByteArray>{"hello", "\n"} << QList<QByteArray>{};
    QTest::newRow("puts stderr") << QStringLiteral("puts stderr oops") << QList<QByteArray>{} << QList<QByteArray>{"oops", "\n"};
    // The carriage return is the script's own. Line end translation would show as "a\r\r\nb" or as
    // a final "\r\n".
    QTest::newRow("no carriage return") << QStringLiteral("puts \"a\\r\\nb\"") << QList<QByteArray>{"a\r\nb", "\n"} << QList<QByteArray>{};
    // x has no line feed after it, yet arrives as a write of its own instead of waiting to be
    // joined with y.
    QTest::newRow("nonewline") << QStringLiteral("puts -nonewline x; puts y") << QList<QByteArray>{"x", "y", "\n"} << QList<QByteArray>{};
    // The euro sign reaches the driver as its three UTF-8 bytes.
    QTest::newRow("utf-8") << QStringLiteral("puts \u20ac") << QList<QByteArray>{"\xe2\x82\xac", "\n"} << QList<QByteArray>{};
}

void StandardChannelsTest::writesReachTheDriverBeforeReturn()
{
    QFETCH(QString, script);
    QFETCH(QList<QByteArray>, out);
    QFETCH(QList<QByteArray>, err);
    RoutedInterpreter routed;
    routed.run(script);
    QCOMPARE(routed.out.writes, out);
    QCOMPARE(routed.err.writes, err);
}

// A line of up to the channel's buffer size reaches the driver whole, multi-byte characters intact.
void StandardChannelsTest::longLinesArriveInOneWrite_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("10000 ASCII characters") << QString(10000, QLatin1Char('x'));
    // 3000 signs of three bytes each make 9000 bytes. With Tcl's default buffer of 4096 bytes a
    // cut would come after 1365 signs and one byte more, in the middle of a character.
    QTest::newRow("3000 euro signs") << QString(3000, QChar(0x20ac));
}

void StandardChannelsTest::longLinesArriveInOneWrite()
{
    QFETCH(QString, line);
    RoutedInterpreter routed;
    routed.interpreter->executeCommand(QStringLiteral("set line \"%1\"").arg(line));
    routed.run(QStringLiteral("puts $line"));
    // The whole line is one write and its line feed the other.
    QCOMPARE(routed.out.writes.size(), 2);
    QCOMPARE(routed.out.writes.at(0), line.toUtf8());
    QCOMPARE(routed.out.writes.at(1), QByteArray("\n"));
}

// Two interpreters on one thread write into their own drivers only, destroyed in either order.
void StandardChannelsTest::twoInterpretersKeepTheirOwnChannels_data()
{
    QTest::addColumn<bool>("destroyFirstCreatedFirst");
    QTest::newRow("first created destroyed first") << true;
    QTest::newRow("last created destroyed first") << false;
}

void StandardChannelsTest::twoInterpretersKeepTheirOwnChannels()
{
    QFETCH(bool, destroyFirstCreatedFirst);
    auto first = std::make_unique<RoutedInterpreter>();
    // Registered last, so the thread's standard channels are now those of second; first has to go
    // on using its own.
    auto second = std::make_unique<RoutedInterpreter>();

    first->run(QStringLiteral("puts one; puts stderr err-one"));
    second->run(QStringLiteral("puts two; puts stderr err-two"));
    first->run(QStringLiteral("puts one-again"));
    QCOMPARE(first->out.joined(), QByteArray("one\none-again\n"));
    QCOMPARE(first->err.joined(), QByteArray("err-one\n"));
    QCOMPARE(second->out.joined(), QByteArray("two\n"));
    QCOMPARE(second->err.joined(), QByteArray("err-two\n"));

    auto &goner = destroyFirstCreatedFirst ? first : second;
    auto &survivor = destroyFirstCreatedFirst ? second : first;
    goner.reset();
    // Only stdout is cleared. The stderr recording keeps its earlier line, which the comparison
    // below takes into account.
    survivor->out.writes.clear();
    survivor->run(QStringLiteral("puts still-here; puts stderr still-err"));
    QCOMPARE(survivor->out.joined(), QByteArray("still-here\n"));
    // %1 is replaced by the name of the survivor: if first is destroyed, second is left and the
    // text is "err-two", then "still-err".
    QCOMPARE(survivor->err.joined(), QByteArray("err-%1\nstill-err\n").replace("%1", destroyFirstCreatedFirst ? "two" : "one"));

    // An interpreter registered after a destruction must get its own channels without drawing the
    // survivor's output to itself.
    RoutedInterpreter third;
    third.run(QStringLiteral("puts three"));
    survivor->run(QStringLiteral("puts survivor"));
    QCOMPARE(third.out.joined(), QByteArray("three\n"));
    QCOMPARE(survivor->out.joined(), QByteArray("still-here\nsurvivor\n"));
    QVERIFY(third.err.writes.isEmpty());
}

// Regression: the thread's standard channels led into a destroyed interpreter's driver.
void StandardChannelsTest::noChannelLeadsIntoADestroyedInterpreter()
{
    auto routed = std::make_unique<RoutedInterpreter>();
    // Stays valid to the end of the test, because only the interpreter is moved out of routed
    // below and the drivers stay in it.
    RecordingDriver &out = routed->out;
    routed->run(QStringLiteral("puts before"));
    const Tcl_Channel routedChannel = Tcl_GetStdChannel(TCL_STDOUT);
    // Makes sure the test starts from the state it is about: the thread's stdout leads into this
    // driver.
    QVERIFY(Tcl_GetChannelInstanceData(routedChannel) == &out);

    // Keep the drivers alive past the interpreter, so a stray write shows instead of crashing.
    RecordingDriver keptOut = out;
    auto interpreter = std::move(routed->interpreter);
    interpreter.reset();
    // The old channel may be freed by now, so its pointer is only compared and not followed.
    QVERIFY(Tcl_GetStdChannel(TCL_STDOUT) != routedChannel);
    QVERIFY(Tcl_GetStdChannel(TCL_STDERR) == nullptr || Tcl_GetChannelInstanceData(Tcl_GetStdChannel(TCL_STDERR)) != &routed->err);

    // A bare Tcl interpreter falls back on the thread's standard channels. Writing empty text uses
    // stdout without adding anything to the test's own output.
    Tcl_Interp *plain = Tcl_CreateInterp();
    QCOMPARE(Tcl_Eval(plain, "puts -nonewline {}; flush stdout"), TCL_OK);
    Tcl_DeleteInterp(plain);
    // keptOut was copied before the destruction, so equal sizes mean that neither the destruction
    // nor the bare interpreter wrote into the old driver.
    QCOMPARE(out.writes.size(), keptOut.writes.size());
    QVERIFY(routed->err.writes.isEmpty());
}

// Regression: a channel a script had closed was later made the thread's standard channel again.
void StandardChannelsTest::closedStandardChannelIsNeverRestored()
{
    auto other = std::make_unique<RoutedInterpreter>();
    // Read before the next two interpreters register, while the thread's stdout is still the one
    // of other.
    const Tcl_Channel otherChannel = Tcl_GetStdChannel(TCL_STDOUT);
    auto closer = std::make_unique<RoutedInterpreter>();
    // The registrations now stand in the order other, closer, last. When last goes, closer's
    // channel would be next in line, but by then it is closed.
    auto last = std::make_unique<RoutedInterpreter>();
    closer->run(QStringLiteral("close stdout"));
    QVERIFY(closer->out.writes.isEmpty());

    // Falling back from the last registration must skip the closed channel.
    last.reset();
    QCOMPARE(Tcl_GetStdChannel(TCL_STDOUT), otherChannel);
    other->run(QStringLiteral("puts other"));
    QCOMPARE(other->out.joined(), QByteArray("other\n"));
    // Destroys the remaining two, so that fresh registers after all the earlier interpreters are
    // gone.
    other.reset();
    closer.reset();

    RoutedInterpreter fresh;
    fresh.run(QStringLiteral("puts fresh"));
    QCOMPARE(fresh.out.joined(), QByteArray("fresh\n"));
}

// Regression: an interpreter that had adopted a destroyed interpreter's stdout
// aborted the process (duplicate channel name) when it registered its own.
void StandardChannelsTest::channelAdoptedFromADestroyedInterpreterIsReplaced()
{
    auto first = std::make_unique<RoutedInterpreter>();
    TclInterpreter adopter("tst_standardchannels");
    // Initialised while the channels of first are the thread's, and without registering any of its
    // own yet.
    adopter.initInterpreter();
    first.reset();

    RecordingDriver out;
    adopter.registerStdOutChannel(recordingChannelType(), &out);
    adopter.executeCommand(QStringLiteral("puts adopted"));
    QCOMPARE(out.joined(), QByteArray("adopted\n"));
}

// Regression: the thread's standard channel held no reference of its own, so
// a parent closing it freed the channel its child still held.
void StandardChannelsTest::childKeepsAChannelItsParentCloses_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("close stdout") << QStringLiteral("interp create k; k eval {puts child}; close stdout; k eval {puts still}; interp delete k")
                                  << QByteArray("child\nstill\n") << QByteArray();
    QTest::newRow("close stderr") << QStringLiteral("interp create k; k eval {puts stderr child}; close stderr; k eval {puts stderr still}; interp delete k")
                                  << QByteArray() << QByteArray("child\nstill\n");
    // Here the child has not written before the close, so it depends on the explicitly shared
    // channel alone.
    QTest::newRow("share, then close") << QStringLiteral("interp create k; interp share {} stdout k; close stdout; k eval {puts shared}; interp delete k")
                                       << QByteArray("shared\n") << QByteArray();
    // The script leaves the child in place, so it is still there when the parent is destroyed
    // below.
    QTest::newRow("close, child lives on") << QStringLiteral("interp create k; k eval {puts child}; close stdout") << QByteArray("child\n") << QByteArray();
}

void StandardChannelsTest::childKeepsAChannelItsParentCloses()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    auto routed = std::make_unique<RoutedInterpreter>();
    routed->run(script);
    QCOMPARE(routed->out.joined(), out);
    QCOMPARE(routed->err.joined(), err);
    // Destroyed before the thread's channels are looked at, as they could otherwise rightly be
    // this interpreter's.
    routed.reset();

    // The thread is left with live channels, the process's own once no interpreter has any.
    for (int kind : {TCL_STDOUT, TCL_STDERR}) {
        // A channel still leading into one of the test's drivers would report the type name
        // "recording".
        QCOMPARE(QByteArray(Tcl_GetChannelType(Tcl_GetStdChannel(kind))->typeName), QByteArray("file"));
    }
    // After all this, a new interpreter and a child of it must still reach the new drivers.
    RoutedInterpreter fresh;
    fresh.run(QStringLiteral("interp create k; k eval {puts fresh; puts stderr fresh}"));
    QCOMPARE(fresh.out.joined(), QByteArray("fresh\n"));
    QCOMPARE(fresh.err.joined(), QByteArray("fresh\n"));
}

// Regression: a child took the thread's standard channels, those of the
// interpreter registered last, instead of its parent's.
void StandardChannelsTest::childWritesIntoItsParentsDriver()
{
    RoutedInterpreter parent;
    // Registered after parent, so when the child is created the thread's standard channels are the
    // wrong ones for it.
    RoutedInterpreter newest;
    parent.run(QStringLiteral("interp create k; k eval {puts child; puts stderr child}"));
    newest.run(QStringLiteral("puts newest"));
    // Repeated after newest has written, to show that the child's channels do not follow the
    // latest writer.
    parent.run(QStringLiteral("k eval {puts again}"));
    QCOMPARE(parent.out.joined(), QByteArray("child\nagain\n"));
    QCOMPARE(parent.err.joined(), QByteArray("child\n"));
    QCOMPARE(newest.out.joined(), QByteArray("newest\n"));
    QVERIFY(newest.err.writes.isEmpty());
}

QTEST_GUILESS_MAIN(StandardChannelsTest)

#include "tst_standardchannels.moc"
