#include "consolefixture.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <random>
#include <vector>

using namespace Zolvan::Tcl::Console;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZOLVAN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOLVAN_ADDRESS_SANITIZER 1
#endif
#endif

// Resident memory in bytes, or -1 where /proc does not tell or the address
// sanitizer's shadow memory and quarantine would be counted with it.
qint64 residentBytes()
{
#ifdef ZOLVAN_ADDRESS_SANITIZER
    return -1;
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// Resident memory may grow by this much per line the pane holds.
constexpr qint64 residentBytesPerLine = 600;

// The type of the thread's standard channel: "file" for the process's own.
QString standardChannelType(int kind)
{
    const Tcl_Channel channel = Tcl_GetStdChannel(kind);
    return channel ? QString::fromUtf8(Tcl_GetChannelType(channel)->typeName) : QString();
}

} // namespace

class TclConsoleStressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tenConsolesInRandomOrder();
    void floodOfShortLinesLosesNothing();
    void fiveMebibyteLineLosesNothing();
    void cutWritesShowWhatTheScriptWrote_data();
    void cutWritesShowWhatTheScriptWrote();
    void closedStandardChannelTakesNoOtherChannel_data();
    void closedStandardChannelTakesNoOtherChannel();
    void scriptsBreakingTheConsolesCommands_data();
    void scriptsBreakingTheConsolesCommands();
    void failuresInToolbarCallbacksAreReported_data();
    void failuresInToolbarCallbacksAreReported();
    void failuresInSourcedFilesAreReported_data();
    void failuresInSourcedFilesAreReported();
};

// Ten consoles come and go in a shuffled order; each pane only ever holds its
// own console's output, and afterwards plain interpreters write to the process.
void TclConsoleStressTest::tenConsolesInRandomOrder()
{
    std::mt19937 random(20261222);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    window.show();

    struct Live {
        int number;
        std::unique_ptr<ConsoleFixture> fixture;
        QStringList expected;
    };
    std::vector<Live> live;
    int created = 0;
    while (created < 10 || !live.empty()) {
        const bool create = created < 10 && (live.empty() || random() % 3 != 0);
        if (create) {
            auto fixture = std::make_unique<ConsoleFixture>(&window);
            layout->addWidget(fixture->console.get());
            live.push_back({created++, std::move(fixture), {}});
        } else {
            live.erase(live.begin() + random() % live.size());
        }
        for (Live &entry : live) {
            const QString word = QStringLiteral("c%1-%2").arg(entry.number).arg(entry.expected.size());
            entry.fixture->console->executeCommand(QStringLiteral("puts %1; puts stderr %1-e").arg(word), false);
            entry.expected << QStringLiteral("blue:") + word << QStringLiteral("red:") + word + QStringLiteral("-e");
            QCOMPARE(entry.fixture->lines(), entry.expected);
        }
    }

    QCOMPARE(standardChannelType(TCL_STDOUT), QStringLiteral("file"));
    QCOMPARE(standardChannelType(TCL_STDERR), QStringLiteral("file"));
    for (int i = 0; i < 3; ++i) {
        Tcl_Interp *plain = Tcl_CreateInterp();
        QCOMPARE(Tcl_Eval(plain, "puts -nonewline {}; flush stdout; puts -nonewline stderr {}; flush stderr"), TCL_OK);
        Tcl_DeleteInterp(plain);
    }
}

// A flood of short lines: the pane holds every one of them, memory stays
// within its bound, and the console goes on working, resized too.
void TclConsoleStressTest::floodOfShortLinesLosesNothing()
{
    // A million lines at the pane's font stand some 14 million pixels tall,
    // past the height that hung Qt's own document layout. Tcl takes a fresh
    // channel buffer (1 MiB) for every write of an unbuffered channel, which
    // the address sanitizer maps from the system and poisons each time: at
    // a quarter of a millisecond a write there, its build floods a tenth as
    // many lines.
#ifdef ZOLVAN_ADDRESS_SANITIZER
    const int lineCount = 100000;
#else
    const int lineCount = 1000000;
#endif
    ConsoleFixture fixture;
    const qint64 residentBefore = residentBytes();
    const CommandResult result =
        fixture.console->executeCommand(QStringLiteral("for {set i 0} {$i < %1} {incr i} {puts line$i}").arg(lineCount), false);
    const qint64 residentAfter = residentBytes();
    QVERIFY2(result.success, qPrintable(result.message));

    QString expected;
    for (int i = 0; i < lineCount; ++i) {
        expected += QStringLiteral("line%1\n").arg(i);
    }
    QCOMPARE(paneLines(fixture.pane()).size(), lineCount + 1);
    QVERIFY(fixture.pane()->toPlainText() == expected);
    if (residentBefore >= 0 && residentAfter >= 0) {
        const qint64 perLine = (residentAfter - residentBefore) / lineCount;
        QVERIFY2(perLine <= residentBytesPerLine, qPrintable(QStringLiteral("%1 bytes per line").arg(perLine)));
    }

    // A new width lays the pane out again: Qt's own layout never came back
    // from that for a document this tall.
    fixture.console->resize(fixture.console->width() + 50, fixture.console->height());
    QCoreApplication::processEvents();
    fixture.type(QStringLiteral("puts after"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:after"));
    QVERIFY(fixture.pane()->viewport()->rect().contains(fixture.pane()->cursorRect()));
}

// One line of 5 MiB, longer than five channel buffers and with multi-byte
// characters across every cut, arrives whole.
void TclConsoleStressTest::fiveMebibyteLineLosesNothing()
{
    ConsoleFixture fixture;
    // Seven bytes per repetition, so the buffer cuts fall inside characters.
    const int repetitions = 5 * 1024 * 1024 / 7;
    const CommandResult result = fixture.console->executeCommand(QStringLiteral("puts [string repeat \"ab\\u20acxy\" %1]").arg(repetitions), false);
    QVERIFY2(result.success, qPrintable(result.message));

    // Every write of the channel's 1 MiB buffer is an echo of its own, so the
    // line stands in the pane as five.
    const QString line = QStringLiteral("ab\u20acxy").repeated(repetitions);
    QString shown = fixture.pane()->toPlainText();
    QVERIFY(!shown.contains(QChar(QChar::ReplacementCharacter)));
    shown.remove(QLatin1Char('\n'));
    QCOMPARE(shown.size(), line.size());
    QVERIFY(shown == line);

    fixture.type(QStringLiteral("puts after"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:after"));
}

// Characters cut in pieces by the script's writes or the channel's buffer are
// decoded as one stream per channel, into exactly the characters written.
void TclConsoleStressTest::cutWritesShowWhatTheScriptWrote_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    // Both of Qt's stateful decoders, and Qt 5's plain one, drop a byte order mark at the start.
    QTest::newRow("byte order mark at the start is kept") << QStringLiteral("puts \\ufeffhi") << QStringList{QStringLiteral("blue:\ufeffhi")};
    // A channel without an encoding writes each character's low byte: those are the characters shown.
    QTest::newRow("binary writes are the characters written")
        << QStringLiteral("fconfigure stdout -encoding binary; puts -nonewline \\xe2\\x82; puts A; puts -nonewline \\xc2; puts \\xc2\\xa9")
        << QStringList{QStringLiteral("blue:\u00e2\u0082A"), QStringLiteral("blue:\u00c2\u00c2\u00a9")};
    QTest::newRow("character cut in three") << QStringLiteral("fconfigure stderr -buffering full -buffersize 1; puts stderr \U0001F600")
                                            << QStringList{QStringLiteral("red:\U0001F600")};
    QTest::newRow("channels decode apart")
        << QStringLiteral("fconfigure stdout -buffering full -buffersize 2; fconfigure stderr -buffering full -buffersize 2; "
                          "puts -nonewline \u20ac; puts -nonewline stderr \u20ac; flush stdout; flush stderr")
        << QStringList{QStringLiteral("blue:\u20acred:\u20ac")};
}

void TclConsoleStressTest::cutWritesShowWhatTheScriptWrote()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    ConsoleFixture fixture;
    const CommandResult result = fixture.console->executeCommand(script, false);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(fixture.lines(), lines);
}

// Once a script closed a standard channel, Tcl made the next channel anyone
// created the thread's standard channel, another console's stdout among them;
// consoles created after that crashed inside Tcl.
void TclConsoleStressTest::closedStandardChannelTakesNoOtherChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("kind");
    QTest::newRow("stdout") << QStringLiteral("stdout") << int(TCL_STDOUT);
    QTest::newRow("stderr") << QStringLiteral("stderr") << int(TCL_STDERR);
}

void TclConsoleStressTest::closedStandardChannelTakesNoOtherChannel()
{
    QFETCH(QString, channel);
    QFETCH(int, kind);
    const QStringList ownOutput({QStringLiteral("blue:out"), QStringLiteral("red:err")});
    const QString script = QStringLiteral("puts out; puts stderr err");

    auto closing = std::make_unique<ConsoleFixture>();
    QVERIFY(closing->console->executeCommand(QStringLiteral("close ") + channel, false).success);
    {
        ConsoleFixture other;
        other.console->executeCommand(script, false);
        QCOMPARE(other.lines(), ownOutput);
    }
    const CommandResult orphaned = closing->console->executeCommand(QStringLiteral("puts %1 lost").arg(channel), false);
    QVERIFY(!orphaned.success);
    QCOMPARE(orphaned.message, QStringLiteral("can not find channel named \"%1\"").arg(channel));
    closing.reset();

    for (int i = 0; i < 3; ++i) {
        ConsoleFixture later;
        later.console->executeCommand(script, false);
        QCOMPARE(later.lines(), ownOutput);
    }
    QCOMPARE(standardChannelType(kind), QStringLiteral("file"));
}

// A script takes away what the console relies on: what is left keeps
// working, what is gone fails with a clear Tcl error, and the console goes cleanly.
void TclConsoleStressTest::scriptsBreakingTheConsolesCommands_data()
{
    QTest::addColumn<QString>("breaking");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("workingLines");

    const QString tclHistoryError =
        QStringLiteral("unknown or ambiguous subcommand \"list\": must be add, change, clear, event, info, keep, nextid, or redo");

    QTest::newRow("puts renamed away") << QStringLiteral("rename puts {}") << QStringLiteral("puts hi")
                                       << QStringLiteral("invalid command name \"puts\"") << QStringLiteral("string length abc")
                                       << QStringList{QStringLiteral("blue:3")};
    // Tcl's own history command, loaded on demand, stands in for the console's.
    QTest::newRow("history renamed away") << QStringLiteral("rename history {}") << QStringLiteral("history list")
                                          << tclHistoryError << QStringLiteral("puts still")
                                          << QStringList{QStringLiteral("blue:still")};
    QTest::newRow("history moved") << QStringLiteral("rename history old_history") << QStringLiteral("history list") << tclHistoryError
                                   << QStringLiteral("llength [split [old_history list] \\n]") << QStringList{QStringLiteral("blue:4")};
    QTest::newRow("stdout closed") << QStringLiteral("close stdout") << QStringLiteral("puts hi")
                                   << QStringLiteral("can not find channel named \"stdout\"") << QStringLiteral("puts stderr still")
                                   << QStringList{QStringLiteral("red:still")};
    QTest::newRow("stderr closed") << QStringLiteral("close stderr") << QStringLiteral("puts stderr hi")
                                   << QStringLiteral("can not find channel named \"stderr\"") << QStringLiteral("puts still")
                                   << QStringList{QStringLiteral("blue:still")};
    QTest::newRow("help redefined") << QStringLiteral("proc help args {error {my own help}}") << QStringLiteral("help")
                                    << QStringLiteral("my own help") << QStringLiteral("set_prompt %") << QStringList{};
    QTest::newRow("help renamed away") << QStringLiteral("rename help {}") << QStringLiteral("help")
                                       << QStringLiteral("invalid command name \"help\"") << QStringLiteral("puts still")
                                       << QStringList{QStringLiteral("blue:still")};
    // The interactive interpreter's unknown would run a program called clear.
    QTest::newRow("clear renamed away") << QStringLiteral("rename clear {}; set ::auto_noexec 1") << QStringLiteral("clear")
                                        << QStringLiteral("invalid command name \"clear\"") << QStringLiteral("puts still")
                                        << QStringList{QStringLiteral("blue:still")};
    QTest::newRow("Tk's main window destroyed") << QStringLiteral("destroy .") << QStringLiteral("wm withdraw .")
                                                << QStringLiteral("can't invoke \"wm\" command: application has been destroyed") << QStringLiteral("puts still")
                                                << QStringList{QStringLiteral("blue:still")};
}

void TclConsoleStressTest::scriptsBreakingTheConsolesCommands()
{
    QFETCH(QString, breaking);
    QFETCH(QString, failing);
    QFETCH(QString, error);
    QFETCH(QString, working);
    QFETCH(QStringList, workingLines);

    auto fixture = std::make_unique<ConsoleFixture>();
    fixture->console->setDebugMode(true);
    fixture->type(breaking);
    fixture->pane()->clear();

    fixture->type(failing);
    QCOMPARE(fixture->lines(), QStringList({echoed(failing), QStringLiteral("red:") + error}));
    fixture->pane()->clear();

    // The toolbar's actions run the same commands.
    if (failing == QLatin1String("help") || failing == QLatin1String("clear")) {
        fixture->toolbarAction(failing == QLatin1String("help") ? QStringLiteral("Help") : QStringLiteral("Clear"))->trigger();
        QCOMPARE(fixture->lines(), QStringList({echoed(failing), QStringLiteral("red:") + error}));
        fixture->pane()->clear();
    }

    fixture->type(working);
    QCOMPARE(fixture->lines(), QStringList{echoed(working)} + workingLines);
    fixture.reset();

    // Nothing of the broken console is left behind for the next one.
    ConsoleFixture next;
    next.console->executeCommand(QStringLiteral("puts fine; puts stderr fine-e"), false);
    QCOMPARE(next.lines(), QStringList({QStringLiteral("blue:fine"), QStringLiteral("red:fine-e")}));
}

// Runaway recursion and errors inside a toolbar callback are reported in the
// error colour on every click, and the console goes on working.
void TclConsoleStressTest::failuresInToolbarCallbacksAreReported_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("error");

    QTest::newRow("runaway recursion") << QStringLiteral("proc callback {{n 0}} {callback [incr n]}")
                                       << QStringLiteral("too many nested evaluations (infinite loop?)");
    QTest::newRow("error deep down") << QStringLiteral("proc callback {{n 0}} {if {$n < 500} {callback [incr n]} else {error \"down at $n\"}}")
                                     << QStringLiteral("down at 500");
    QTest::newRow("runaway recursion through the toolbar")
        << QStringLiteral("proc callback {} {add_toolbar_separator; callback}") << QStringLiteral("too many nested evaluations (infinite loop?)");
    QTest::newRow("runaway uplevel") << QStringLiteral("proc callback {} {uplevel 1 callback}")
                                     << QStringLiteral("too many nested evaluations (infinite loop?)");
}

void TclConsoleStressTest::failuresInToolbarCallbacksAreReported()
{
    QFETCH(QString, definition);
    QFETCH(QString, error);
    ConsoleFixture fixture;
    QVERIFY(fixture.console->executeCommand(definition, false).success);
    QVERIFY(fixture.console->executeCommand(QStringLiteral("add_toolbar_action Run callback"), false).success);
    QAction *run = fixture.toolbarAction(QStringLiteral("Run"));
    run->trigger();
    run->trigger();
    QCOMPARE(fixture.lines(), QStringList({echoed(QStringLiteral("callback")), QStringLiteral("red:") + error,
                                           echoed(QStringLiteral("callback")), QStringLiteral("red:") + error}));

    fixture.type(QStringLiteral("puts after"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:after"));
}

// Runaway recursion, errors and syntax errors inside a sourced file are
// reported in the error colour after the file's own output.
void TclConsoleStressTest::failuresInSourcedFilesAreReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    QTest::newRow("runaway recursion") << QByteArray("puts before\nproc r {} {r}\nr\n") << QStringLiteral("too many nested evaluations (infinite loop?)");
    QTest::newRow("sourcing itself") << QByteArray("puts before\nsource [info script]\n") << QStringLiteral("too many nested evaluations (infinite loop?)");
    QTest::newRow("error") << QByteArray("puts before\nerror {broken file}\nputs never\n") << QStringLiteral("broken file");
    QTest::newRow("unbalanced brace") << QByteArray("puts before\nproc p {} {\n") << QStringLiteral("missing close-brace");
}

void TclConsoleStressTest::failuresInSourcedFilesAreReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("failing.tcl")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    ConsoleFixture fixture;
    fixture.fileDialog.answer = file.fileName();
    QAction *runScript = fixture.toolbarAction(QStringLiteral("Run Script"));
    runScript->trigger();
    // A file that sources itself prints its line once per level.
    QStringList lines = fixture.lines();
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.takeFirst(), echoed(QStringLiteral("source \"%1\"").arg(file.fileName())));
    QCOMPARE(lines.takeLast(), QStringLiteral("red:") + error);
    QCOMPARE(lines.count(QStringLiteral("blue:before")), lines.size());

    fixture.type(QStringLiteral("puts after"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:after"));
}

QTEST_MAIN(TclConsoleStressTest)

#include "tst_tclconsolestress.moc"
