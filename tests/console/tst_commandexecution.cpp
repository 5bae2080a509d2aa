/*
 * Drives a console through its public calls and through simulated key presses, then checks what
 * ran, what the history holds, what the line edit shows and what the output pane displays. The
 * test double records each command it is given and returns a result the test has set up
 * beforehand, or an empty success. Tests that need something to happen in the middle of a command
 * install a hook, which the double calls between recording the command and returning its result.
 * Slots ending in _data supply the rows for the slot of the same name, and each row starts on a
 * console of its own.
 */
#include "recordingconsole.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <stdexcept>

// Qt Test finds the cases through the private slots, so a new case has to be declared there to
// run, and a data slot has to be named after its test plus "_data".
class CommandExecutionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void blankCommandLeavesEverythingUnchanged_data();
    void blankCommandLeavesEverythingUnchanged();
    void commandIsStoredEchoedAndRunAsGiven();
    void resultIsEchoedInItsColour_data();
    void resultIsEchoedInItsColour();
    void outputWrittenWhileRunningLandsBetweenCommandAndResult();
    void echoFollowsDebugMode_data();
    void echoFollowsDebugMode();
    void promptWithPlaceholderIsEchoedAsItStands_data();
    void promptWithPlaceholderIsEchoedAsItStands();
    void echoUsesThePromptFromBeforeTheCommand();
    void exceptionFromRunCommandPassesThrough();
    void historyKeepsOrderAndRepeats();
    void historyDropsTheOldestBeyondHundred();
    void historyWalk_data();
    void historyWalk();
    void executionResetsTheRecall();
    void recallWithoutHistoryDoesNothing_data();
    void recallWithoutHistoryDoesNothing();
    void recalledCommandCanBeEditedAndRun();
    void onlyTypedCommandsExpandHistory();
    void setHistoryReplacesTheRecordedCommands();
    void lineTypedWhileBusyRunsOnlyWhenTakenNested_data();
    void lineTypedWhileBusyRunsOnlyWhenTakenNested();

private:
    // Kept out of the slots section, because Qt Test would otherwise treat a helper there as a
    // test.
    void executeAll(const QStringList &commands);

    // A member rather than a local, so that the hooks can reach the running console through the
    // captured this.
    std::unique_ptr<RecordingConsole> console;
};

void CommandExecutionTest::init()
{
    // Qt Test calls this before every test and every data row, so history, recall position, debug
    // mode, hook and pane text cannot carry over from one row to the next.
    console = std::make_unique<RecordingConsole>();
}

void CommandExecutionTest::cleanup()
{
    // Also runs after a failed check, which merely returns from the test function, so the widgets
    // are gone before the next row builds its own.
    console.reset();
}

void CommandExecutionTest::executeAll(const QStringList &commands)
{
    for (const QString &command : commands) {
        // With echo off the pane stays as it was, while the command still enters the history and
        // ranCommands. Tests that use this as a mere way to fill the history clear ranCommands
        // before checking it.
        console->executeCommand(command, false);
    }
}

void CommandExecutionTest::blankCommandLeavesEverythingUnchanged_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("   ");
    QTest::newRow("tabs") << QStringLiteral("\t\t");
    // Line breaks count as white space too, not just spaces and tabs.
    QTest::newRow("mixed white space") << QStringLiteral(" \t\n\r ");
}

void CommandExecutionTest::blankCommandLeavesEverythingUnchanged()
{
    // A blank command fails without echo, history entry, recall reset or call of runCommand.
    QFETCH(QString, command);

    executeAll({QStringLiteral("a"), QStringLiteral("b")});
    // Moves the recall to "b", so that both the text in the line edit and the recall position are
    // in a state that a wrongful reset would visibly change.
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("b"));
    console->echoOutput(QStringLiteral("before"));
    const QStringList fragments = paneFragments(console->outputPane());
    // The two set-up commands are in the list by now; without clearing it the isEmpty check below
    // could not pass.
    console->ranCommands.clear();

    // Echo is asked for explicitly, so an unchanged pane shows that the blank command was refused
    // early and not that echoing was off.
    const CommandResult result = console->executeCommand(command, true);

    QCOMPARE(result.success, false);
    QCOMPARE(result.message, QStringLiteral("Command cannot be blank"));
    QVERIFY(console->ranCommands.isEmpty());
    QCOMPARE(console->getHistory(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(paneFragments(console->outputPane()), fragments);
    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral("before\n"));
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("b"));

    // The recall position survived: the next Up goes on to the older entry.
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    // Had the recall been reset, this Up would have started from the newest entry and shown "b"
    // again.
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("a"));
}

void CommandExecutionTest::commandIsStoredEchoedAndRunAsGiven()
{
    // Surrounding spaces reach the history, the echo line and runCommand untrimmed.
    const QString command = QStringLiteral("  puts hi  ");
    // Typed rather than passed to executeCommand, so the path from the line edit is covered as
    // well. The echo checked below relies on a new console starting in debug mode, since typed
    // commands are echoed only then.
    QTest::keyClicks(console->lineEdit(), command);
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);

    QCOMPARE(console->ranCommands, QStringList{command});
    QCOMPARE(console->getHistory(), QStringList{command});
    // The three spaces after the prompt are one separator plus the command's own two leading
    // spaces. No result was registered, so the command succeeds with an empty message and adds no
    // second line.
    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral(">>>   puts hi  \n"));
    QCOMPARE(paneFragments(console->outputPane()), QStringList{QStringLiteral(">>>   puts hi   [#000000]")});
}

void CommandExecutionTest::resultIsEchoedInItsColour_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QStringList>("fragments");

    // The echoed command line is the same in every row; only what follows it depends on the
    // result.
    const QString line = QStringLiteral(">>> cmd [#000000]");
    QTest::newRow("success with message") << true << QStringLiteral("42") << QStringLiteral(">>> cmd\n42\n")
                                          << QStringList{line, QStringLiteral("42 [#0000ff]")};
    QTest::newRow("failure with message") << false << QStringLiteral("invalid command name \"cmd\"")
                                          << QStringLiteral(">>> cmd\ninvalid command name \"cmd\"\n")
                                          << QStringList{line, QStringLiteral("invalid command name \"cmd\" [#ff0000]")};
    QTest::newRow("success without message") << true << QString() << QStringLiteral(">>> cmd\n") << QStringList{line};
    // An empty message adds no line, so in the pane this failure looks exactly like the success
    // above; only the returned result tells them apart.
    QTest::newRow("failure without message") << false << QString() << QStringLiteral(">>> cmd\n") << QStringList{line};
}

void CommandExecutionTest::resultIsEchoedInItsColour()
{
    // The command line is echoed in black, a non-empty result in blue on success and red on failure.
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, plainText);
    QFETCH(QStringList, fragments);

    // Results are looked up by the exact command text, so the key has to match what is executed
    // below, spaces included.
    console->results.insert(QStringLiteral("cmd"), CommandResult{success, message});
    const CommandResult result = console->executeCommand(QStringLiteral("cmd"), true);

    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QCOMPARE(console->outputPane()->toPlainText(), plainText);
    QCOMPARE(paneFragments(console->outputPane()), fragments);
}

void CommandExecutionTest::outputWrittenWhileRunningLandsBetweenCommandAndResult()
{
    // What a command writes to the console appears after its command line and before its result.
    console->results.insert(QStringLiteral("work"), CommandResult{false, QStringLiteral("failed")});
    // Runs inside runCommand, when the command line has already been echoed and the result is not
    // yet known to the console; that fixes the order of the four lines.
    console->whileRunning = [this](const QString &) {
        console->echoOutput(QStringLiteral("written"));
        console->echoError(QStringLiteral("warned"));
    };
    console->executeCommand(QStringLiteral("work"), true);

    // "warned" and "failed" are both red and adjacent, yet count as two fragments, because a run
    // ends at each line break.
    QCOMPARE(paneFragments(console->outputPane()),
             QStringList({QStringLiteral(">>> work [#000000]"), QStringLiteral("written [#0000ff]"), QStringLiteral("warned [#ff0000]"),
                          QStringLiteral("failed [#ff0000]")}));
}

void CommandExecutionTest::echoFollowsDebugMode_data()
{
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("echoed");

    // Two modes times four routes give eight rows. For the first two routes the expected echo
    // equals the debug mode, for the explicit flags it is fixed whatever the mode.
    for (const bool debugMode : {true, false}) {
        const char *mode = debugMode ? "debug on" : "debug off";
        QTest::addRow("%s, typed", mode) << debugMode << QStringLiteral("typed") << debugMode;
        QTest::addRow("%s, one argument", mode) << debugMode << QStringLiteral("one argument") << debugMode;
        QTest::addRow("%s, echo on", mode) << debugMode << QStringLiteral("echo on") << true;
        QTest::addRow("%s, echo off", mode) << debugMode << QStringLiteral("echo off") << false;
    }
}

void CommandExecutionTest::echoFollowsDebugMode()
{
    // Typed commands and the one-argument executeCommand echo only in debug mode; an explicit echo flag wins.
    QFETCH(bool, debugMode);
    QFETCH(QString, route);
    QFETCH(bool, echoed);

    const QString command = QStringLiteral("cmd");
    // A failure with a message is used so that the rows without echo also show that the error text
    // is held back, not just the command line.
    console->results.insert(command, CommandResult{false, QStringLiteral("oops")});
    console->setDebugMode(debugMode);

    if (route == QLatin1String("typed")) {
        QTest::keyClicks(console->lineEdit(), command);
        QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    } else if (route == QLatin1String("one argument")) {
        console->executeCommand(command);
    } else {
        // Serves both explicit routes: "echo on" gives true, and the remaining "echo off" gives
        // false.
        console->executeCommand(command, route == QLatin1String("echo on"));
    }

    // Echo is only about the pane: the command runs and is recorded in all eight rows.
    QCOMPARE(console->ranCommands, QStringList{command});
    QCOMPARE(console->getHistory(), QStringList{command});
    QCOMPARE(console->outputPane()->toPlainText(), echoed ? QStringLiteral(">>> cmd\noops\n") : QString());
}

void CommandExecutionTest::promptWithPlaceholderIsEchoedAsItStands_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("command");

    // Filling "%1 %2" in two steps would go wrong here: inserting the prompt "%1" leaves "%1 %2",
    // and inserting "cmd" then gives "cmd %2" instead of "%1 cmd".
    QTest::newRow("prompt %1") << QStringLiteral("%1") << QStringLiteral("cmd");
    QTest::newRow("prompt %2") << QStringLiteral("%2>") << QStringLiteral("cmd");
    QTest::newRow("prompt %1%2") << QStringLiteral("%1%2") << QStringLiteral("cmd");
    QTest::newRow("prompt and command with places") << QStringLiteral("a %2 b") << QStringLiteral("puts %1 %2");
    QTest::newRow("command %1") << QStringLiteral(">>>") << QStringLiteral("format %1 x");
}

void CommandExecutionTest::promptWithPlaceholderIsEchoedAsItStands()
{
    // "%1" or "%2" in the prompt or the command is text, not a place to fill.
    QFETCH(QString, prompt);
    QFETCH(QString, command);

    console->setPrompt(prompt);
    console->executeCommand(command, true);

    // The expected text is joined piece by piece, because building it with arg() could alter the
    // very placeholders under test.
    QCOMPARE(console->outputPane()->toPlainText(), prompt + QLatin1Char(' ') + command + QLatin1Char('\n'));
}

void CommandExecutionTest::echoUsesThePromptFromBeforeTheCommand()
{
    // A command that changes the prompt is echoed after the old prompt; the next one after the new.
    console->whileRunning = [this](const QString &command) {
        // Only the first command changes the prompt; the second must find it already changed and
        // leave it alone.
        if (command == QLatin1String("change")) {
            console->setPrompt(QStringLiteral("new>"));
        }
    };
    console->executeCommand(QStringLiteral("change"), true);
    console->executeCommand(QStringLiteral("next"), true);

    // The prompt for "change" is taken before the command runs, so it still reads ">>>", and the
    // new one first appears on the following command.
    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral(">>> change\nnew> next\n"));
}

void CommandExecutionTest::exceptionFromRunCommandPassesThrough()
{
    // An exception from runCommand reaches the caller after the command was recorded and echoed.
    console->whileRunning = [](const QString &) {
        throw std::runtime_error("thrown");
    };
    // Stays empty if nothing is thrown, so the comparison after the try block also fails when the
    // exception is swallowed on the way.
    QString caught;
    try {
        console->executeCommand(QStringLiteral("throw"), true);
    } catch (const std::runtime_error &e) {
        caught = QString::fromUtf8(e.what());
    }
    QCOMPARE(caught, QStringLiteral("thrown"));
    QCOMPARE(console->getHistory(), QStringList{QStringLiteral("throw")});
    // There is only the command line: the exception left runCommand before there was a result to
    // echo.
    QCOMPARE(console->outputPane()->toPlainText(), QStringLiteral(">>> throw\n"));
}

void CommandExecutionTest::historyKeepsOrderAndRepeats()
{
    // The history lists commands oldest first, a repeated command twice; clearHistory empties it.
    executeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    // Held by value, so that the size check at the end can show that clearing the console's
    // history leaves a list taken earlier intact.
    const QStringList copy = console->getHistory();
    QCOMPARE(copy, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}));

    console->clearHistory();
    QVERIFY(console->getHistory().isEmpty());
    QCOMPARE(copy.size(), 3);
}

void CommandExecutionTest::historyDropsTheOldestBeyondHundred()
{
    // The 101st command pushes out the first, and Up then walks back to the second at most.
    QStringList commands;
    // Runs from "cmd 1" to "cmd 101", one more than the history holds, so exactly "cmd 1" has to
    // go.
    for (int i = 1; i <= 101; ++i) {
        commands.append(QStringLiteral("cmd %1").arg(i));
    }
    executeAll(commands);

    const QStringList history = console->getHistory();
    QCOMPARE(history.size(), 100);
    QCOMPARE(history.first(), QStringLiteral("cmd 2"));
    QCOMPARE(history.last(), QStringLiteral("cmd 101"));

    // The first Up shows "cmd 101" and the hundredth "cmd 2"; the last one has nowhere to go. The
    // Down afterwards must give "cmd 3" at once, which shows that surplus presses are not counted.
    for (int i = 0; i < 101; ++i) {
        QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    }
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("cmd 2"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Down);
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("cmd 3"));
}

void CommandExecutionTest::historyWalk_data()
{
    // Keys are "U" (Up) and "D" (Down); after each, the line edit shows the matching entry of "shown".
    // The line edit holds "draft" before the first key.
    QTest::addColumn<QString>("keys");
    // One entry per key, in the order pressed, for a history of a, b, c with c the newest.
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("up to the oldest and no further") << QStringLiteral("UUUU")
                                                     << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")};
    // Down past the newest entry brings back what was typed, and stays there.
    QTest::newRow("down back to the newest, then the draft")
        << QStringLiteral("UUUDDDD")
        << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("draft"),
                       QStringLiteral("draft")};
    QTest::newRow("down with nothing recalled") << QStringLiteral("DD") << QStringList{QStringLiteral("draft"), QStringLiteral("draft")};
    QTest::newRow("down from the newest brings the draft back") << QStringLiteral("UD") << QStringList{QStringLiteral("c"), QStringLiteral("draft")};
    // Returning to the draft ends the walk, so the next Up begins at the newest entry again.
    QTest::newRow("the draft, then up again") << QStringLiteral("UDU") << QStringList{QStringLiteral("c"), QStringLiteral("draft"), QStringLiteral("c")};
    QTest::newRow("down first, then up") << QStringLiteral("DUU") << QStringList{QStringLiteral("draft"), QStringLiteral("c"), QStringLiteral("b")};
    QTest::newRow("zigzag") << QStringLiteral("UUDUUDD")
                            << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("b"),
                                           QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void CommandExecutionTest::historyWalk()
{
    // Up recalls older entries, Down newer ones and then the draft, both stopping at the ends.
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    // Keeps shown.at(i) within bounds in the loop below, should a row list too few or too many
    // texts.
    QCOMPARE(keys.size(), shown.size());

    executeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QLineEdit *lineEdit = console->lineEdit();
    // Set after the commands have run, so it is the text standing in the line edit when the walk
    // begins.
    lineEdit->setText(QStringLiteral("draft"));

    for (int i = 0; i < keys.size(); ++i) {
        // Anything other than "U" counts as Down, so a mistyped letter in a row would not be
        // reported as such.
        QTest::keyClick(lineEdit, keys.at(i) == QLatin1Char('U') ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(lineEdit->text(), shown.at(i));
    }
}

void CommandExecutionTest::executionResetsTheRecall()
{
    // After any execution Down does nothing and Up shows the command just executed.
    executeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QLineEdit *lineEdit = console->lineEdit();
    QTest::keyClick(lineEdit, Qt::Key_Up);
    QTest::keyClick(lineEdit, Qt::Key_Up);
    QCOMPARE(lineEdit->text(), QStringLiteral("b"));

    // Runs the recalled "b" again, which makes the history a, b, c, b.
    QTest::keyClick(lineEdit, Qt::Key_Return);
    QCOMPARE(console->getHistory().last(), QStringLiteral("b"));
    QVERIFY(lineEdit->text().isEmpty());

    // With the old position kept, Down would move from the first "b" to "c".
    QTest::keyClick(lineEdit, Qt::Key_Down);
    QVERIFY(lineEdit->text().isEmpty());
    QTest::keyClick(lineEdit, Qt::Key_Up);
    QCOMPARE(lineEdit->text(), QStringLiteral("b"));
    // Continues from the new last entry to "c" before it. From the old position the walk would
    // have reached "a" instead.
    QTest::keyClick(lineEdit, Qt::Key_Up);
    QCOMPARE(lineEdit->text(), QStringLiteral("c"));
}

void CommandExecutionTest::recallWithoutHistoryDoesNothing_data()
{
    QTest::addColumn<bool>("clearedHistory");
    QTest::newRow("fresh console") << false;
    QTest::newRow("after clearHistory") << true;
}

void CommandExecutionTest::recallWithoutHistoryDoesNothing()
{
    // With an empty history Up and Down leave the line edit alone.
    QFETCH(bool, clearedHistory);

    QLineEdit *lineEdit = console->lineEdit();
    if (clearedHistory) {
        executeAll({QStringLiteral("a"), QStringLiteral("b")});
        // Leaves a recall in progress when the history is cleared, so the row also covers a
        // position whose entry no longer exists.
        QTest::keyClick(lineEdit, Qt::Key_Up);
        console->clearHistory();
    }
    // Replaces whatever the recall put there, so both rows go on from the same text.
    lineEdit->setText(QStringLiteral("draft"));

    QTest::keyClick(lineEdit, Qt::Key_Up);
    QCOMPARE(lineEdit->text(), QStringLiteral("draft"));
    QTest::keyClick(lineEdit, Qt::Key_Down);
    QCOMPARE(lineEdit->text(), QStringLiteral("draft"));

    // The recall has to work normally again as soon as there is an entry, whichever way the
    // history became empty.
    executeAll({QStringLiteral("later")});
    QTest::keyClick(lineEdit, Qt::Key_Up);
    QCOMPARE(lineEdit->text(), QStringLiteral("later"));
}

void CommandExecutionTest::recalledCommandCanBeEditedAndRun()
{
    // A recalled entry is ordinary text: edits to it are part of the command that Return runs.
    executeAll({QStringLiteral("puts a")});
    console->ranCommands.clear();
    QLineEdit *lineEdit = console->lineEdit();
    QTest::keyClick(lineEdit, Qt::Key_Up);
    // Typing inserts at the cursor, so the expected "puts ab" also requires the recall to leave
    // the cursor at the end of the text.
    QTest::keyClicks(lineEdit, QStringLiteral("b"));
    QTest::keyClick(lineEdit, Qt::Key_Return);

    QCOMPARE(console->ranCommands, QStringList{QStringLiteral("puts ab")});
    // The edited text is added as a new entry, and the entry it was recalled from stays as it was.
    QCOMPARE(console->getHistory(), QStringList({QStringLiteral("puts a"), QStringLiteral("puts ab")}));
}

void CommandExecutionTest::onlyTypedCommandsExpandHistory()
{
    // A host's "!!" runs as it stands; the same typed runs the newest entry.
    executeAll({QStringLiteral("puts a"), QStringLiteral("!!")});
    QCOMPARE(console->ranCommands, QStringList({QStringLiteral("puts a"), QStringLiteral("!!")}));
    console->ranCommands.clear();
    // "!p" selects the newest entry that begins with "p". The newest entry of all is "!!", which
    // does not match, so the search goes back to "puts a".
    QTest::keyClicks(console->lineEdit(), QStringLiteral("!p"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    QCOMPARE(console->ranCommands, QStringList{QStringLiteral("puts a")});
    // The history takes the expanded command, not the "!p" that was typed.
    QCOMPARE(console->getHistory(), QStringList({QStringLiteral("puts a"), QStringLiteral("!!"), QStringLiteral("puts a")}));
}

void CommandExecutionTest::setHistoryReplacesTheRecordedCommands()
{
    // A host's list replaces what was recorded, blank entries left out, the
    // newest 100 kept, and the recall starts again from its newest entry.
    executeAll({QStringLiteral("old")});
    // Starts a recall in the old list, so that a position surviving the replacement would show up
    // in the walk below.
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QStringList restored{QStringLiteral(" "), QString()};
    for (int i = 0; i < 101; ++i) {
        restored << QStringLiteral("c%1").arg(i);
    }
    console->setHistory(restored);
    // The list has 103 entries: two blank ones and c0 to c100. Dropping the blanks leaves 101, and
    // keeping the newest 100 drops c0, so the first three are missing and c1 to c100 remain.
    QCOMPARE(console->history(), restored.mid(3));
    QCOMPARE(console->getHistory(), console->history());

    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("c100"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("c99"));

    // An empty list is valid and leaves no history.
    console->setHistory({});
    QVERIFY(console->history().isEmpty());
}

// While a command runs, a line typed or pasted at the prompt runs nested in
// it only when the subclass takes nested commands, and then not while
// commands are blocked or a Stop is under way: otherwise it stays in the
// prompt, out of the history.
void CommandExecutionTest::lineTypedWhileBusyRunsOnlyWhenTakenNested_data()
{
    QTest::addColumn<bool>("takesNested");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("pasted");
    // True only in the rows where nested commands are taken and neither a block nor a Stop is in
    // force; pasting instead of typing makes no difference.
    QTest::addColumn<bool>("runs");

    QTest::newRow("not taken") << false << false << false << false << false;
    QTest::newRow("not taken, pasted") << false << false << false << true << false;
    QTest::newRow("taken") << true << false << false << false << true;
    QTest::newRow("taken, pasted") << true << false << false << true << true;
    QTest::newRow("taken, commands blocked") << true << true << false << false << false;
    QTest::newRow("taken, commands blocked, pasted") << true << true << false << true << false;
    QTest::newRow("taken, during a Stop") << true << false << true << false << false;
}

void CommandExecutionTest::lineTypedWhileBusyRunsOnlyWhenTakenNested()
{
    QFETCH(bool, takesNested);
    QFETCH(bool, blocked);
    QFETCH(bool, stopped);
    QFETCH(bool, pasted);
    QFETCH(bool, runs);

    console->setTakesNestedCommands(takesNested);
    console->stops = true;
    QAction *stop = nullptr;
    // The action is found by its visible text, so the test depends on the label being exactly
    // "Stop".
    for (QAction *action : console->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Stop")) {
            stop = action;
        }
    }
    // Ends the test here if there is no such action, before the hook could call trigger() on a
    // null pointer.
    QVERIFY(stop);
    QString left;
    bool busyInNested = false;
    // Captures locals by reference, which is sound because every command that can reach the hook,
    // including the one started by the last Return, runs before this function ends.
    console->whileRunning = [&](const QString &command) {
        // A nested command enters this same hook. It only notes whether the console is busy and
        // returns; otherwise it would type or paste again and nest without end.
        if (command != QStringLiteral("outer")) {
            busyInNested = console->isBusy();
            return;
        }
        // Blocked from within the running command and released at the end of the hook, so the
        // block meets just the input entered in between and not "outer" itself or the final
        // Return.
        console->setCommandsBlocked(blocked);
        if (stopped) {
            stop->trigger();
        }
        if (pasted) {
            // This is the application's clipboard, not part of the console, so its content
            // outlasts the row.
            QApplication::clipboard()->setText(QStringLiteral("one\ntwo\n"));
            QTest::keyClick(console->lineEdit(), Qt::Key_V, Qt::ControlModifier);
            // Pasted lines that do not run may be held in either editor, so both texts are joined;
            // the sum is empty only if nothing was left in either one.
            left = console->lineEdit()->text() + widgetsOf(*console).multiLineEditor->toPlainText();
        } else {
            QTest::keyClicks(console->lineEdit(), QStringLiteral("one"));
            QTest::keyClick(console->lineEdit(), Qt::Key_Return);
            left = console->lineEdit()->text();
        }
        console->setCommandsBlocked(false);
    };
    // Returns only after the hook and any command nested in it have finished, so everything below
    // looks at an idle console.
    console->executeCommand(QStringLiteral("outer"), false);

    // When taken, each pasted line runs as a command of its own, so two lines give two nested
    // commands.
    const QStringList nested = pasted ? QStringList{QStringLiteral("one"), QStringLiteral("two")} : QStringList{QStringLiteral("one")};
    // "outer" comes first because a command is recorded before its hook runs, and so before
    // anything nested in it.
    QCOMPARE(console->ranCommands, runs ? QStringList{QStringLiteral("outer")} + nested : QStringList{QStringLiteral("outer")});
    QCOMPARE(console->getHistory(), console->ranCommands);
    QCOMPARE(left.isEmpty(), runs);
    // Has to be checked before the final Return, which runs the hook once more and would set the
    // flag in the other rows too.
    QCOMPARE(busyInNested, runs);
    QVERIFY(!console->isBusy());
    // Once nothing runs, Return runs what was left.
    if (!runs) {
        // The cast gives both branches a common pointer type. Pasted lines wait in the multi-line
        // editor, a typed line in the line edit, so Return goes to the one that holds the text.
        QTest::keyClick(pasted ? static_cast<QWidget *>(widgetsOf(*console).multiLineEditor) : console->lineEdit(), Qt::Key_Return);
        // Skips "outer". Left-over pasted lines run as one command containing a line break, unlike
        // the two separate commands of the nested case.
        QCOMPARE(console->ranCommands.mid(1), pasted ? QStringList{QStringLiteral("one\ntwo")} : nested);
    }
}

// Supplies main() with the application object the widgets need. The moc include below is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CommandExecutionTest)

#include "tst_commandexecution.moc"
