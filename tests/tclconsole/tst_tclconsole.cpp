/*
 * Checks a Tcl console widget by driving it as a user or host would, through its prompt, toolbar,
 * file dialog and signals, and comparing the pane, the history and returned results with exact
 * expected texts. Pane lines are compared with a colour in front: "blue:" for output and results,
 * "red:" for errors, "black:" for echoes. A function ending in _data supplies rows, and the
 * function of the same name runs once per row, fetching columns by name. Tests build their own
 * consoles, so the state that could leak between them is the process's: environment variables, the
 * clipboard and Tcl's standard channels.
 */
#include "consolefixture.h"

#include <zolvantcl/interpreter/tclexception.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::ITclInterpreter;

namespace {

// Has the string-argument signature of a Tcl command. It ignores its client data and words, so the
// nullptr passed at registration is enough, and it answers through the interpreter's result.
int hostCommand(ClientData, Tcl_Interp *interp, int, const char **)
{
    // The argument list is variadic and ends at the null pointer; without it Tcl would go on
    // reading arguments that were not passed.
    Tcl_AppendResult(interp, "host result", nullptr);
    return TCL_OK;
}

// An environment variable as it was, put back on destruction.
class SavedVariable
{
public:
    // Presence is recorded apart from the value because qgetenv gives an empty array both for an
    // unset variable and for one set to nothing.
    explicit SavedVariable(const char *name)
        : name(name)
        , wasSet(qEnvironmentVariableIsSet(name))
        , value(qgetenv(name))
    {
    }

    // A variable that did not exist is removed again rather than left behind with an empty value,
    // since a program may treat the two differently.
    ~SavedVariable()
    {
        if (wasSet) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }

    // A copy would restore the variable a second time, possibly over a newer value, so copying is
    // ruled out.
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; the string literals
    // used below do.
    const char *const name;
    const bool wasSet;
    const QByteArray value;
};

// While it exists, Tcl's script library is one of its own: its init.tcl runs
// Tcl's real one and then a preparation, in every new interpreter before Tk
// starts. Tk's -display also sets env(DISPLAY), as wish does for its children;
// that is put back too.
class PreparingScriptLibrary
{
public:
    // The order matters: a plain interpreter first finds the real library, the replacement
    // init.tcl is then written to point back at it, and only then does TCL_LIBRARY name the
    // temporary directory. The object must exist before the interpreter under test is created,
    // because the variable is read when that interpreter initialises.
    explicit PreparingScriptLibrary(const QByteArray &preparation)
    {
        // Tcl expects this call before the first interpreter is created, and here no console need
        // have been built yet.
        Tcl_FindExecutable("tst_tclconsole");
        Tcl_Interp *plain = Tcl_CreateInterp();
        // If the real library cannot be found nothing is written and ready stays false, which the
        // test checks before going on.
        if (Tcl_Init(plain) == TCL_OK) {
            // The returned text belongs to the interpreter's variable, so the interpreter is
            // deleted only after the path has been merged into the script.
            const char *library = Tcl_GetVar(plain, "tcl_library", TCL_GLOBAL_ONLY);
            // Merging a single element quotes the path as one Tcl word, so a directory with spaces
            // or braces survives in the set command. The buffer comes from Tcl's allocator and has
            // to go back through Tcl_Free.
            char *quoted = Tcl_Merge(1, &library);
            // For a real library in /usr/lib/tcl the script reads "set tcl_library /usr/lib/tcl",
            // then sources init.tcl from there, then runs the preparation. Without the first line,
            // tcl_library would still name the temporary directory and the script would source
            // itself.
            QByteArray script("set tcl_library ");
            script.append(quoted).append("\nsource [file join $tcl_library init.tcl]\n").append(preparation).append('\n');
            Tcl_Free(quoted);
            QFile init(directory.filePath(QStringLiteral("init.tcl")));
            // A short write counts as failure. The QFile closes at the end of this block, so the
            // script is flushed to disk before an interpreter can read it.
            ready = init.open(QIODevice::WriteOnly) && init.write(script) == script.size();
        }
        Tcl_DeleteInterp(plain);
        // Set after the plain interpreter has initialised; earlier, that interpreter would have
        // been sent to the still empty directory instead of the real library.
        qputenv("TCL_LIBRARY", QFile::encodeName(directory.path()));
    }

    // True once the replacement init.tcl has been written in full. The constructor cannot report
    // failure otherwise, so check this before relying on the preparation.
    bool ready = false;

private:
    // These initialisers run before the constructor's body, so both variables are saved before
    // TCL_LIBRARY is changed. Destruction goes in reverse: the directory is removed first, then
    // DISPLAY and TCL_LIBRARY get their old state back.
    SavedVariable library{"TCL_LIBRARY"};
    SavedVariable display{"DISPLAY"};
    QTemporaryDir directory;
};

// Expected text shared by the rows where history is given no subcommand or an option in its place.
// The closing line feed is part of the comparison.
QString historyUsage()
{
    return QStringLiteral("# Usage: history -help        | This message.\n"
                          "#        clear                | Clears the recent history\n"
                          "#        list                 | Displays the previous executed commands.\n");
}

// Stands in for a host whose factory yields nothing, so that the console's constructor can be made
// to refuse it.
class NullFactory : public IConsoleFactory
{
public:
    ITclInterpreter *createInterpreter() const override { return nullptr; }
};

} // namespace

// QtTest calls the private slots in the order they are declared and pairs each _data slot with its
// namesake. The class has no fields, so one test cannot hand state to the next through it.
class TclConsoleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolbarStartsWithRunScript();
    void scriptsAndButtonsNotify();
    void helpListsEveryCommand();
    void typedCommandsLandInThePane_data();
    void typedCommandsLandInThePane();
    void longLinesStayWhole_data();
    void longLinesStayWhole();
    void lineOverTheChannelBufferKeepsEveryCharacter();
    void deepNestingOverflowedTheStack_data();
    void deepNestingOverflowedTheStack();
    void historyTexts_data();
    void historyTexts();
    void historyListWidensAtTenEntries();
    void historyClearEmptiesTheHistory();
    void historyClearHelpKeepsTheHistory_data();
    void historyClearHelpKeepsTheHistory();
    void setPrompt_data();
    void setPrompt();
    void clearCommandIgnoresItsWords();
    void clearActionEmptiesThePane();
    void helpActionShowsTheListing();
    void toolbarCommandUsage_data();
    void toolbarCommandUsage();
    void toolbarPlacement_data();
    void toolbarPlacement();
    void toolbarActionRunsItsCallback();
    void failingToolbarCallbackIsReportedEachTime();
    void blankToolbarCallbackDoesNothing();
    void factoryReturningNoInterpreterThrows();
    void runScriptAsksTheFileDialog();
    void cancelledRunScriptChangesNothing();
    void runScriptSourcesTheChosenFile_data();
    void runScriptSourcesTheChosenFile();
    void runScriptTwiceRecordsTwice();
    void runScriptShowsTheFileResultAfterItsOutput();
    void consolesKeepTheirOwnOutput_data();
    void consolesKeepTheirOwnOutput();
    void failedTkInitialisationIsShownInThePane_data();
    void failedTkInitialisationIsShownInThePane();
};

// Run Script, a separator, then the console's own Help and Clear.
void TclConsoleTest::toolbarStartsWithRunScript()
{
    ConsoleFixture fixture;
    // A separator shows up as "|" in the fixture's list of toolbar texts, so its position is
    // checked along with the actions.
    QCOMPARE(fixture.toolbarTexts(), QStringList({QStringLiteral("Run Script"), QStringLiteral("|"), QStringLiteral("Help"), QStringLiteral("Clear")}));
    // Building a console successfully writes nothing to the pane; the failed Tk start tested
    // further down does.
    QVERIFY(fixture.pane()->toPlainText().isEmpty());
}

// help lists the console's commands, its own entry and a host's command, in name order.
void TclConsoleTest::helpListsEveryCommand()
{
    ConsoleFixture fixture;
    // Registered after the console's own commands, yet expected between history and set_prompt
    // below, which shows that the listing is sorted and not in order of registration.
    fixture.interpreter().addCommand(QStringLiteral("host_command"), &hostCommand, nullptr, QStringLiteral("A command of the host"));
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("host_command")), QStringLiteral("host result"));
    // Names are padded to 30 columns: add_toolbar_action has 18 characters and is followed by 12
    // spaces, help has 4 and is followed by 26.
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("help")),
             QStringLiteral("# Available Commands :\n"
                            "# add_toolbar_action            | Adds a callback action to the tcl console toolbar\n"
                            "# add_toolbar_separator         | Adds a separator to the tcl console toolbar\n"
                            "# clear                         | Clear the screen\n"
                            "# help                          | Display help\n"
                            "# history                       | Display command history\n"
                            "# host_command                  | A command of the host\n"
                            "# set_prompt                    | Change the console prompt\n"));
}

// What a typed command echoes, writes and returns, line by line with its colour.
void TclConsoleTest::typedCommandsLandInThePane_data()
{
    QTest::addColumn<QString>("command");
    // Holds the lines after the echo. An empty string stands for an empty line in the pane, which
    // carries no colour, whereas an empty list means that nothing is added.
    QTest::addColumn<QStringList>("output");
    QTest::newRow("puts") << QStringLiteral("puts hi") << QStringList{QStringLiteral("blue:hi")};
    QTest::newRow("puts stderr") << QStringLiteral("puts stderr oops") << QStringList{QStringLiteral("red:oops")};
    QTest::newRow("result") << QStringLiteral("set x 5") << QStringList{QStringLiteral("blue:5")};
    // An empty result adds no line, unlike "puts {}" below, which does write an empty one.
    QTest::newRow("empty result") << QStringLiteral("set x {}") << QStringList{};
    QTest::newRow("error") << QStringLiteral("error boom") << QStringList{QStringLiteral("red:boom")};
    QTest::newRow("output then result") << QStringLiteral("puts a; set b 2") << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:2")};
    // The first puts leaves its line open, so the second one continues it and a single line "ab"
    // results.
    QTest::newRow("nonewline then puts") << QStringLiteral("puts -nonewline a; puts b") << QStringList{QStringLiteral("blue:ab")};
    QTest::newRow("leading line feed") << QStringLiteral("puts \"\\nTotal: 5\"") << QStringList{QString(), QStringLiteral("blue:Total: 5")};
    QTest::newRow("empty line") << QStringLiteral("puts {}") << QStringList{QString()};
    QTest::newRow("two empty lines") << QStringLiteral("puts {}; puts {}") << QStringList{QString(), QString()};
    QTest::newRow("embedded line feed") << QStringLiteral("puts \"a\\nb\"") << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")};
    // Two line feeds are written here, one in the text and one by puts. The first ends "a" and the
    // second makes an empty line; the final line feed of ordinary output, as in "puts hi", shows
    // no extra line.
    QTest::newRow("trailing line feed") << QStringLiteral("puts \"a\\n\"") << QStringList{QStringLiteral("blue:a"), QString()};
    // With -nonewline the only line feed after "a" is the one in the text, so "b" follows directly
    // with no empty line between.
    QTest::newRow("nonewline line feed") << QStringLiteral("puts -nonewline \"a\\n\"; puts b") << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")};
    QTest::newRow("nonewline lone line feed") << QStringLiteral("puts -nonewline a; puts -nonewline \"\\n\"; puts b")
                                              << QStringList{QStringLiteral("blue:a"), QStringLiteral("blue:b")};
    // The text on stderr joins the line that stdout left open but keeps its own colour, hence
    // "blue:ared:e" as one line. The line feed from stderr closes it, and "puts {}" then adds the
    // empty line.
    QTest::newRow("channels share the open line") << QStringLiteral("puts -nonewline a; puts stderr e; puts {}")
                                                  << QStringList{QStringLiteral("blue:ared:e"), QString()};
    QTest::newRow("non-ASCII") << QStringLiteral("puts \"Gr\u00fc\u00dfe \u20ac\"") << QStringList{QStringLiteral("blue:Gr\u00fc\u00dfe \u20ac")};
    // Tcl turns \0 into a NUL character. The result must be carried by length and not as a C
    // string, or it would end after "a".
    QTest::newRow("NUL in a result") << QStringLiteral("set x a\\0b") << QStringList{QStringLiteral("blue:a\u0000b")};
    // Text that went through QString::arg as a pattern could have its markers replaced; here they
    // must arrive as typed.
    QTest::newRow("percent place markers") << QStringLiteral("puts {%1 %2}") << QStringList{QStringLiteral("blue:%1 %2")};
}

void TclConsoleTest::typedCommandsLandInThePane()
{
    QFETCH(QString, command);
    QFETCH(QStringList, output);
    ConsoleFixture fixture;
    fixture.type(command);
    // The echo comes first, then output in the order it was written, then the result or error.
    QCOMPARE(fixture.lines(), QStringList{echoed(command)} + output);
    QVERIFY(fixture.lineEdit()->text().isEmpty());
}

// A long line is one line of the pane, every character intact.
void TclConsoleTest::longLinesStayWhole_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('x'));
    // Each euro sign takes three bytes in UTF-8, so this line is 9000 bytes long for 3000
    // characters and a mix-up of the two counts would show.
    QTest::newRow("3000 euro signs") << QString(3000, QChar(0x20ac));
}

void TclConsoleTest::longLinesStayWhole()
{
    QFETCH(QString, line);
    ConsoleFixture fixture;
    // Run directly on the interpreter, so the long value comes back as a return value and does not
    // appear in the pane as a result.
    fixture.interpreter().executeCommand(QStringLiteral("set line \"%1\"").arg(line));
    // Passing false leaves out the echo, so the expected list holds the output alone. The command
    // still goes into the history, as the history tests rely on.
    fixture.console->executeCommand(QStringLiteral("puts $line"), false);
    QCOMPARE(fixture.lines(), QStringList{QStringLiteral("blue:") + line});
}

// Regression: a line longer than the channel's buffer cut a character in two.
void TclConsoleTest::lineOverTheChannelBufferKeepsEveryCharacter()
{
    ConsoleFixture fixture;
    // 1 MiB + 1 byte of ASCII first, so the cut falls inside a three-byte character.
    const QString line = QString(1024 * 1024 + 1, QLatin1Char('a')) + QString(1000, QChar(0x20ac));
    // Tcl builds the line itself, which keeps the command short. It comes to 1048577 bytes of
    // ASCII plus 3000 bytes of euro signs, the same text as the QString above.
    fixture.interpreter().executeCommand(QStringLiteral("set line [string repeat a %1][string repeat \u20ac 1000]").arg(1024 * 1024 + 1));
    fixture.console->executeCommand(QStringLiteral("puts $line"), false);
    QString shown = fixture.pane()->toPlainText();
    // A decoder puts U+FFFD where it meets part of a character, so finding one means that a euro
    // sign was split.
    QVERIFY(!shown.contains(QChar(QChar::ReplacementCharacter)));
    // Line feeds are dropped because this test is about characters and their order, not about
    // where the pane breaks so long a line.
    shown.remove(QLatin1Char('\n'));
    // The sizes are compared first so that a lost character is reported as two numbers before the
    // two very long texts are compared.
    QCOMPARE(shown.size(), line.size());
    QCOMPARE(shown, line);
}

// The exact texts of history, typed at the prompt after two commands.
// Nesting so deep that Tcl's parser, which recurses into each level, would
// exhaust the stack: typed, pasted, completed with Tab or inside a braced
// body, the command is refused in the pane, stays in the history for Up, and
// the console goes on. Nesting Tcl can follow still gets Tcl's own answer.
void TclConsoleTest::deepNestingOverflowedTheStack_data()
{
    QTest::addColumn<QString>("command");
    // Tells the test how to enter the command: "pasted" through the clipboard, "tab" with a Tab
    // key press before Return, and "typed" with Return alone.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("command nested too deeply");
    const QString brackets = QString(99000, QLatin1Char('['));
    QTest::newRow("99,000 [ typed") << brackets << QStringLiteral("typed") << refused;
    QTest::newRow("99,000 [ pasted") << brackets << QStringLiteral("pasted") << refused;
    // Tab hands the text to completion before Return hands it to execution, so both have to cope
    // with the depth.
    QTest::newRow("99,000 [ completed first") << brackets << QStringLiteral("tab") << refused;
    // The backslash at the end of the first line continues the command, so the deep part starts on
    // the second line of one command.
    QTest::newRow("99,000 [ after a first line") << QStringLiteral("list \\\n") + brackets << QStringLiteral("pasted") << refused;
    // Tcl takes a braced word as plain text at first and parses it only when if runs the body, so
    // the depth has to be noticed inside the braces too.
    QTest::newRow("inside a braced body") << QStringLiteral("if 1 {") + brackets + QLatin1Char('}') << QStringLiteral("typed") << refused;
    // Each "$a(" opens an array index that contains the next variable, which nests without a
    // single bracket: 99,000 repeats make 297,000 characters.
    QTest::newRow("array indices") << QStringLiteral("$a(").repeated(99000) << QStringLiteral("typed") << refused;
    // Balanced brackets show that the refusal depends on depth and not on missing closers. At 1001
    // levels it is refused, while the next row with 1000 is passed on to Tcl.
    QTest::newRow("closed again") << QString(1001, QLatin1Char('[')) + QStringLiteral("list") + QString(1001, QLatin1Char(']'))
                                  << QStringLiteral("typed") << refused;
    // The console lets this through, and the message is the one Tcl gives when its own limit on
    // nested evaluations is reached.
    QTest::newRow("as deep as Tcl follows") << QString(1000, QLatin1Char('[')) + QStringLiteral("list") + QString(1000, QLatin1Char(']'))
                                            << QStringLiteral("typed") << QStringLiteral("too many nested evaluations (infinite loop?)");
}

void TclConsoleTest::deepNestingOverflowedTheStack()
{
    QFETCH(QString, command);
    QFETCH(QString, entry);
    QFETCH(QString, message);

    ConsoleFixture fixture;
    QLineEdit *lineEdit = fixture.lineEdit();
    if (entry == QLatin1String("pasted")) {
        // The line feed at the end of the pasted text submits the command, which is why this
        // branch sends no Return key.
        QApplication::clipboard()->setText(command + QLatin1Char('\n'));
        lineEdit->paste();
    } else {
        lineEdit->setText(command);
        if (entry == QLatin1String("tab")) {
            QTest::keyClick(lineEdit, Qt::Key_Tab);
        }
        QTest::keyClick(lineEdit, Qt::Key_Return);
    }
    // Only the last line is compared, because the echo of the long command stands before it.
    QCOMPARE(fixture.lines().constLast(), error(message));
    QCOMPARE(fixture.console->history().constLast(), command);

    // Up brings it back whole; the console goes on.
    fixture.lineEdit()->clear();
    // The row with two lines skips the recall through Up; its place in the history has already
    // been checked above.
    if (!command.contains(QLatin1Char('\n'))) {
        QTest::keyClick(lineEdit, Qt::Key_Up);
        QCOMPARE(promptCommand(*fixture.console), command);
        lineEdit->clear();
    }
    fixture.type(QStringLiteral("puts fine"));
    QCOMPARE(fixture.lines().constLast(), output(QStringLiteral("fine")));
}

void TclConsoleTest::historyTexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("success");
    QTest::newRow("alone") << QStringLiteral("history") << historyUsage() << true;
    QTest::newRow("-help") << QStringLiteral("history -help") << historyUsage() << true;
    QTest::newRow("-h") << QStringLiteral("history -h") << historyUsage() << true;
    // A lone dash and "-h" are accepted as shortened forms of -help, and the row after this one
    // shows that words following the option are ignored.
    QTest::newRow("-") << QStringLiteral("history -") << historyUsage() << true;
    QTest::newRow("-help and more") << QStringLiteral("history -help list x") << historyUsage() << true;
    // A command is recorded before it runs, so the list contains its own call as the last entry.
    // The second entry also shows that place markers in recorded commands are left alone.
    QTest::newRow("list") << QStringLiteral("history list") << QStringLiteral("   1  set a 1\n   2  puts {%1 %2}\n   3  history list\n") << true;
    // Subcommands may be shortened, but the history keeps what was typed: the third entry reads
    // "history l".
    QTest::newRow("l") << QStringLiteral("history l") << QStringLiteral("   1  set a 1\n   2  puts {%1 %2}\n   3  history l\n") << true;
    QTest::newRow("list -help") << QStringLiteral("history list -help") << QStringLiteral("# Usage: history list\n") << true;
    QTest::newRow("list -h") << QStringLiteral("history list -h") << QStringLiteral("# Usage: history list\n") << true;
    QTest::newRow("list other") << QStringLiteral("history list all") << QStringLiteral("bad option \"all\": must be -help") << false;
    QTest::newRow("unknown") << QStringLiteral("history show") << QStringLiteral("bad command \"show\": must be clear or list") << false;
    // Shortening does not extend to upper case, so LIST is an unknown word and not another
    // spelling of list.
    QTest::newRow("case matters") << QStringLiteral("history LIST") << QStringLiteral("bad command \"LIST\": must be clear or list") << false;
}

void TclConsoleTest::historyTexts()
{
    QFETCH(QString, command);
    QFETCH(QString, result);
    QFETCH(bool, success);
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("set a 1"));
    fixture.type(QStringLiteral("puts {%1 %2}"));
    // Goes through the console and not straight to the interpreter, since it is the console that
    // records the command the list is expected to contain.
    const CommandResult outcome = fixture.console->executeCommand(command);
    QCOMPARE(outcome.message, result);
    QCOMPARE(outcome.success, success);
}

// With ten entries or more, every number takes five places.
void TclConsoleTest::historyListWidensAtTenEntries()
{
    ConsoleFixture fixture;
    for (int i = 1; i <= 8; ++i) {
        fixture.type(QStringLiteral("set v %1").arg(i));
    }
    // Eight commands plus this call make nine entries, so the numbers still take four places.
    // Section 8 counts from zero and picks the ninth line.
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list")).message.section(QLatin1Char('\n'), 8, 8),
             QStringLiteral("   9  history list"));
    // The second call is itself the tenth entry, and from here on the first line is padded to five
    // places as well.
    const QStringList lines = fixture.console->executeCommand(QStringLiteral("history list")).message.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("    1  set v 1"));
    QCOMPARE(lines.at(9), QStringLiteral("   10  history list"));
}

// Typed at the prompt, history clear leaves nothing, its own entry included.
void TclConsoleTest::historyClearEmptiesTheHistory()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("set a 1"));
    fixture.type(QStringLiteral("history c"));
    // Had "history c" recorded itself after clearing, this call would be number 2 and not 1.
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list"), false).message, QStringLiteral("   1  history list\n"));
    // Up reaches the call just made although it ran without an echo, so leaving out the echo does
    // not keep a command out of the history.
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Up);
    QCOMPARE(fixture.lineEdit()->text(), QStringLiteral("history list"));
}

// history clear followed by a word clears nothing, whether the word is -help or not.
void TclConsoleTest::historyClearHelpKeepsTheHistory_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");
    QTest::newRow("-help") << QStringLiteral("history clear -help") << QStringLiteral("# Usage: history clear\n");
    QTest::newRow("other word") << QStringLiteral("history clear now") << QStringLiteral("bad option \"now\": must be -help");
}

void TclConsoleTest::historyClearHelpKeepsTheHistory()
{
    QFETCH(QString, command);
    QFETCH(QString, result);
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("set a 1"));
    QCOMPARE(fixture.console->executeCommand(command).message, result);
    // The refused or help-only call is recorded like any other command, so it stands as entry 2
    // between the surviving first command and the list itself.
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list"), false).message,
             QStringLiteral("   1  set a 1\n   2  %1\n   3  history list\n").arg(command));
}

// set_prompt changes the prompt row and later echoes; its failures change nothing.
void TclConsoleTest::setPrompt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("output");
    QTest::newRow("new prompt") << QStringLiteral("set_prompt tcl>") << QStringLiteral("tcl>") << QStringList{};
    // Only an empty prompt is refused; a single space counts as text.
    QTest::newRow("a space") << QStringLiteral("set_prompt { }") << QStringLiteral(" ") << QStringList{};
    QTest::newRow("place markers") << QStringLiteral("set_prompt %1>") << QStringLiteral("%1>") << QStringList{};
    // ">>>" is the prompt a console starts with, so the rows that expect it show that a failed
    // call left it in place.
    QTest::newRow("empty") << QStringLiteral("set_prompt {}") << QStringLiteral(">>>") << QStringList{QStringLiteral("red:Prompt cannot be blank")};
    // The wrong-count message is followed by an empty line in the pane, unlike the error for a
    // blank prompt in the row above.
    QTest::newRow("no text") << QStringLiteral("set_prompt") << QStringLiteral(">>>")
                             << QStringList{QStringLiteral("red:wrong # args: should be \"set_prompt string\""), QString()};
    QTest::newRow("two texts") << QStringLiteral("set_prompt a b") << QStringLiteral(">>>")
                               << QStringList{QStringLiteral("red:wrong # args: should be \"set_prompt string\""), QString()};
}

void TclConsoleTest::setPrompt()
{
    QFETCH(QString, command);
    QFETCH(QString, prompt);
    QFETCH(QStringList, output);
    ConsoleFixture fixture;
    fixture.type(command);
    QCOMPARE(fixture.promptLabel()->text(), prompt);
    fixture.type(QStringLiteral("puts hi"));
    // The command that changes the prompt is echoed with the prompt it replaced.
    const QStringList expected = QStringList{echoed(command)} + output + QStringList{QStringLiteral("black:") + prompt + QStringLiteral(" puts hi"), QStringLiteral("blue:hi")};
    QCOMPARE(fixture.lines(), expected);
}

// clear empties the pane whatever words follow it, and returns nothing.
void TclConsoleTest::clearCommandIgnoresItsWords()
{
    ConsoleFixture fixture;
    fixture.type(QStringLiteral("puts hi"));
    // An echo written before the command runs is wiped together with the earlier output, so the
    // pane has to be completely empty afterwards.
    const CommandResult result = fixture.console->executeCommand(QStringLiteral("clear a b c"));
    QVERIFY(result.success);
    QCOMPARE(result.message, QString());
    QVERIFY(fixture.pane()->toPlainText().isEmpty());
}

// The toolbar's Clear runs the clear command: the pane empties and the history records it.
void TclConsoleTest::clearActionEmptiesThePane()
{
    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.type(QStringLiteral("puts hi"));
    fixture.toolbarAction(QStringLiteral("Clear"))->trigger();
    QVERIFY(fixture.pane()->toPlainText().isEmpty());
    const QString history = fixture.console->executeCommand(QStringLiteral("history list")).message;
    // The click is recorded under the command's own name, between the typed command and the list,
    // just as if clear had been typed.
    QCOMPARE(history, QStringLiteral("   1  puts hi\n   2  clear\n   3  history list\n"));
}

// The toolbar's Help shows the command line and the listing, echo on whatever the debug flag.
void TclConsoleTest::helpActionShowsTheListing()
{
    ConsoleFixture fixture;
    fixture.console->setDebugMode(false);
    fixture.toolbarAction(QStringLiteral("Help"))->trigger();
    // Asking the interpreter directly returns the listing without writing to the pane, so it can
    // serve as the expected text.
    const QString listing = fixture.interpreter().executeCommand(QStringLiteral("help"));
    // The listing already ends with a line feed and the pane holds one more after it, hence the
    // extra character at the end.
    QCOMPARE(fixture.pane()->toPlainText(), QStringLiteral(">>> help\n") + listing + QLatin1Char('\n'));
    QCOMPARE(fixture.lines().at(1), QStringLiteral("blue:# Available Commands :"));
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Up);
    QCOMPARE(fixture.lineEdit()->text(), QStringLiteral("help"));
}

// Wrong word counts fail with the usage text and add nothing.
void TclConsoleTest::toolbarCommandUsage_data()
{
    // Both usage texts are compared character for character, so tabs and doubled spaces count.
    const QString actionUsage = QStringLiteral("wrong # args: add_toolbar_action \"name\" \"action\" [-start]\n"
                                               "\tuse -start to  add to the beginning of the toolbar:\n"
                                               "\t  name:  name of the action\n"
                                               "\taction:  tcl callback function when the action is triggered\n");
    const QString separatorUsage = QStringLiteral("wrong # args: add_toolbar_separator [-start]\n"
                                                  "\tuse -start to  add to the beginning of the toolbar:\n");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("usage");
    // An action needs a name and a callback and may take one option, so two or three words are
    // valid; these rows try none, one and four. A separator takes at most one word.
    QTest::newRow("action without words") << QStringLiteral("add_toolbar_action") << actionUsage;
    QTest::newRow("action with a name only") << QStringLiteral("add_toolbar_action name") << actionUsage;
    QTest::newRow("action with four words") << QStringLiteral("add_toolbar_action name cb -start more") << actionUsage;
    QTest::newRow("separator with two words") << QStringLiteral("add_toolbar_separator -start more") << separatorUsage;
}

void TclConsoleTest::toolbarCommandUsage()
{
    QFETCH(QString, command);
    QFETCH(QString, usage);
    ConsoleFixture fixture;
    // Taken before the call, so the comparison at the end shows that the failed command left no
    // entry behind.
    const QStringList before = fixture.toolbarTexts();
    const CommandResult result = fixture.console->executeCommand(command);
    QVERIFY(!result.success);
    QCOMPARE(result.message, usage);
    QCOMPARE(fixture.toolbarTexts(), before);
}

// Entries go last unless the option lower-cases to -start; other words are accepted silently.
void TclConsoleTest::toolbarPlacement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("toolbar");
    const QString runScript = QStringLiteral("Run Script");
    const QString help = QStringLiteral("Help");
    const QString clear = QStringLiteral("Clear");
    const QString bar = QStringLiteral("|");
    QTest::newRow("action at the end") << QStringLiteral("add_toolbar_action Go go") << QStringList{runScript, bar, help, clear, QStringLiteral("Go")};
    QTest::newRow("-START") << QStringLiteral("add_toolbar_action Go go -START") << QStringList{QStringLiteral("Go"), runScript, bar, help, clear};
    QTest::newRow("-Start") << QStringLiteral("add_toolbar_action Go go -Start") << QStringList{QStringLiteral("Go"), runScript, bar, help, clear};
    // Without the dash the third word is not the option: the command still succeeds and the action
    // goes last.
    QTest::newRow("start without dash") << QStringLiteral("add_toolbar_action Go go start")
                                        << QStringList{runScript, bar, help, clear, QStringLiteral("Go")};
    QTest::newRow("separator at the end") << QStringLiteral("add_toolbar_separator") << QStringList{runScript, bar, help, clear, bar};
    QTest::newRow("separator -start") << QStringLiteral("add_toolbar_separator -sTaRt") << QStringList{bar, runScript, bar, help, clear};
    QTest::newRow("separator other word") << QStringLiteral("add_toolbar_separator first") << QStringList{runScript, bar, help, clear, bar};
    // Each -start puts its entry at the very front, so the order is reversed: A, then a bar before
    // it, then B before the bar, giving "B | A" ahead of Run Script.
    QTest::newRow("several at the start") << QStringLiteral("add_toolbar_action A a -start; add_toolbar_separator -start; add_toolbar_action B b -start")
                                          << QStringList{QStringLiteral("B"), bar, QStringLiteral("A"), runScript, bar, help, clear};
    // The name is only a label and not a key, so a second action with the same name is added and
    // does not replace the first.
    QTest::newRow("same name twice") << QStringLiteral("add_toolbar_action Go a; add_toolbar_action Go b")
                                     << QStringList{runScript, bar, help, clear, QStringLiteral("Go"), QStringLiteral("Go")};
}

void TclConsoleTest::toolbarPlacement()
{
    QFETCH(QString, script);
    QFETCH(QStringList, toolbar);
    ConsoleFixture fixture;
    const CommandResult result = fixture.console->executeCommand(script);
    QVERIFY(result.success);
    QCOMPARE(result.message, QString());
    QCOMPARE(fixture.toolbarTexts(), toolbar);
}

// A click echoes the callback, records it and runs its procedure as it is defined at that moment.
void TclConsoleTest::toolbarActionRunsItsCallback()
{
    ConsoleFixture fixture;
    // With the debug flag off typed commands leave no echo, which is why the second proc command
    // is missing from the expected lines, while both clicks are still echoed.
    fixture.console->setDebugMode(false);
    // The button is added before greet exists, so the callback is looked up when it is clicked and
    // not when it is added.
    fixture.type(QStringLiteral("add_toolbar_action Greet greet"));
    fixture.type(QStringLiteral("proc greet {} { puts hello; return done }"));
    // Clears the widget alone; the history keeps both commands, so the first click becomes entry
    // 3.
    fixture.pane()->clear();

    QAction *greet = fixture.toolbarAction(QStringLiteral("Greet"));
    QVERIFY(greet);
    // The first run goes through the real toolbar button and the second through the action, so
    // both ways of setting it off are covered.
    QTest::mouseClick(fixture.toolbar()->widgetForAction(greet), Qt::LeftButton);
    fixture.type(QStringLiteral("proc greet {} { puts bonjour }"));
    greet->trigger();

    // The first version prints hello and returns done, which gives two lines. The second ends with
    // puts, whose result is empty, so only bonjour appears.
    QCOMPARE(fixture.lines(), QStringList({echoed(QStringLiteral("greet")), QStringLiteral("blue:hello"), QStringLiteral("blue:done"),
                                           echoed(QStringLiteral("greet")), QStringLiteral("blue:bonjour")}));
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list")).message.section(QLatin1Char('\n'), 2, 4),
             QStringLiteral("   3  greet\n   4  proc greet {} { puts bonjour }\n   5  greet"));
}

// A failing callback shows its error in the error colour on every click and stays usable.
void TclConsoleTest::failingToolbarCallbackIsReportedEachTime()
{
    ConsoleFixture fixture;
    // Adding an action whose procedure does not exist succeeds; the error comes only when the
    // button is used.
    fixture.console->executeCommand(QStringLiteral("add_toolbar_action Broken missing_proc"), false);
    QAction *broken = fixture.toolbarAction(QStringLiteral("Broken"));
    broken->trigger();
    broken->trigger();
    const QString error = QStringLiteral("red:invalid command name \"missing_proc\"");
    QCOMPARE(fixture.lines(), QStringList({echoed(QStringLiteral("missing_proc")), error, echoed(QStringLiteral("missing_proc")), error}));
}

// A blank callback is refused by the console: a click leaves no trace.
void TclConsoleTest::blankToolbarCallbackDoesNothing()
{
    ConsoleFixture fixture;
    // The blank callback is accepted when the action is added and refused when it is clicked, so
    // the button exists but the history gains nothing from it.
    fixture.console->executeCommand(QStringLiteral("add_toolbar_action Blank {  }"), false);
    fixture.toolbarAction(QStringLiteral("Blank"))->trigger();
    QVERIFY(fixture.pane()->toPlainText().isEmpty());
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list"), false).message,
             QStringLiteral("   1  add_toolbar_action Blank {  }\n   2  history list\n"));
}

// A factory that yields no interpreter is a programming error of the host.
void TclConsoleTest::factoryReturningNoInterpreterThrows()
{
    NullFactory factory;
    FakeFileDialog dialog;
    QWidget window;
    try {
        TclConsole console(factory, dialog, &window);
        // Reached only if the constructor returns normally. QFAIL then leaves the test function,
        // so the check after the catch is not run.
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("The console factory returned no interpreter"));
    }
    // The console was given the window as parent. Unwinding the half-built object has to take it
    // out of the window's children again, or the window would later delete it a second time.
    QVERIFY(window.children().isEmpty());
}

// Run Script asks the host's service for a Tcl file, with the console as parent.
void TclConsoleTest::runScriptAsksTheFileDialog()
{
    ConsoleFixture fixture;
    fixture.toolbarAction(QStringLiteral("Run Script"))->trigger();
    QCOMPARE(fixture.fileDialog.calls, 1);
    QCOMPARE(fixture.fileDialog.lastParent, fixture.console.get());
    QCOMPARE(fixture.fileDialog.lastCaption, QStringLiteral("Execute Tcl File"));
    QCOMPARE(fixture.fileDialog.lastDir, QString());
#ifdef _WIN32
    QCOMPARE(fixture.fileDialog.lastFilter, QStringLiteral("Tcl Files (*.tcl);;All Files (*.*)"));
#else
    // "*.*" matches only names with a dot outside Windows.
    QCOMPARE(fixture.fileDialog.lastFilter, QStringLiteral("Tcl Files (*.tcl);;All Files (*)"));
#endif
    QVERIFY(!fixture.fileDialog.lastSelectedFilter);
    QCOMPARE(fixture.fileDialog.lastOptions, 1);
    // The fake also counts requests to save, so asking for the wrong kind of dialog would be
    // noticed.
    QCOMPARE(fixture.fileDialog.saveCalls, 0);
}

// Cancelling the dialog leaves the pane and the history as they were.
void TclConsoleTest::cancelledRunScriptChangesNothing()
{
    ConsoleFixture fixture;
    // The fake dialog's answer is left as it starts, which acts as a cancelled choice. The list
    // below then holds only its own call.
    fixture.toolbarAction(QStringLiteral("Run Script"))->trigger();
    QVERIFY(fixture.pane()->toPlainText().isEmpty());
    QCOMPARE(fixture.console->executeCommand(QStringLiteral("history list"), false).message, QStringLiteral("   1  history list\n"));
}

// Whatever the file is called, exactly that file is sourced and nothing else runs.
void TclConsoleTest::runScriptSourcesTheChosenFile_data()
{
    QTest::addColumn<QString>("fileName");
    // The command expected in the echo, with %1 standing for the temporary directory, which is
    // known only when the test runs.
    QTest::addColumn<QString>("command");
    QTest::newRow("plain") << QStringLiteral("plain.tcl") << QStringLiteral("source \"%1/plain.tcl\"");
    QTest::newRow("spaces") << QStringLiteral("with some spaces.tcl") << QStringLiteral("source \"%1/with some spaces.tcl\"");
    // Inside double quotes Tcl still acts on "[", "$" and the backslash, and a quote would end the
    // word, so these four get a backslash. Unescaped, this name would run "set ran 1" and look for
    // a1.tcl.
    QTest::newRow("command substitution") << QStringLiteral("a[set ran 1].tcl") << QStringLiteral("source \"%1/a\\[set ran 1].tcl\"");
    QTest::newRow("variable") << QStringLiteral("$ran.tcl") << QStringLiteral("source \"%1/\\$ran.tcl\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\".tcl") << QStringLiteral("source \"%1/say \\\"hi\\\".tcl\"");
    QTest::newRow("backslash") << QStringLiteral("back\\slash\\n.tcl") << QStringLiteral("source \"%1/back\\\\slash\\\\n.tcl\"");
    // Braces, a closing bracket and a semicolon have no special meaning inside a quoted word, so
    // they stay as they are in this row and the next.
    QTest::newRow("braces") << QStringLiteral("{braced} }.tcl") << QStringLiteral("source \"%1/{braced} }.tcl\"");
    QTest::newRow("everything") << QStringLiteral("x[]$\"\\{};.tcl") << QStringLiteral("source \"%1/x\\[]\\$\\\"\\\\{};.tcl\"");
}

void TclConsoleTest::runScriptSourcesTheChosenFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, command);
#ifdef Q_OS_WIN
    if (fileName.contains(QLatin1Char('"')) || fileName.contains(QLatin1Char('\\'))) {
        QSKIP("Windows file names cannot hold \" or \\");
    }
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file prints its own name as Tcl knows it, so the output shows which file was really
    // sourced.
    file.write("puts \"sourced [file tail [info script]]\"\n");
    file.close();

    ConsoleFixture fixture;
    // Running a file is echoed even with the debug flag off, as the first expected line shows.
    fixture.console->setDebugMode(false);
    fixture.fileDialog.answer = file.fileName();
    fixture.toolbarAction(QStringLiteral("Run Script"))->trigger();

    QCOMPARE(fixture.lines(), QStringList({echoed(command.arg(dir.path())), QStringLiteral("blue:sourced ") + fileName}));
    // The variable ran would exist only if part of the file name had been executed as a command.
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("info exists ran")), QStringLiteral("0"));
}

// Each run is echoed and recorded, so Up and Return run the file again.
void TclConsoleTest::runScriptTwiceRecordsTwice()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("count.tcl")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // incr starts a missing variable from 0, so the value counts the runs: 1 and 2 for the two
    // clicks, 3 for the recall through Up.
    file.write("incr runs\n");
    file.close();

    ConsoleFixture fixture;
    fixture.fileDialog.answer = file.fileName();
    QAction *runScript = fixture.toolbarAction(QStringLiteral("Run Script"));
    runScript->trigger();
    runScript->trigger();
    const QString command = QStringLiteral("source \"%1\"").arg(file.fileName());
    QCOMPARE(fixture.lines(), QStringList({echoed(command), QStringLiteral("blue:1"), echoed(command), QStringLiteral("blue:2")}));
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Up);
    QCOMPARE(fixture.lineEdit()->text(), command);
    QTest::keyClick(fixture.lineEdit(), Qt::Key_Return);
    // Read through the interpreter directly, so this check does not add to the pane or the
    // history.
    QCOMPARE(fixture.interpreter().executeCommand(QStringLiteral("set runs")), QStringLiteral("3"));
}

// A file's last value comes after what it printed; a failing file reports in the error colour.
void TclConsoleTest::runScriptShowsTheFileResultAfterItsOutput()
{
    QTemporaryDir dir;
    QFile good(dir.filePath(QStringLiteral("good.tcl")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    // Covers both channels and a final value: the two lines come in the order written, then 42 as
    // the result of 6 * 7.
    good.write("puts first\nputs stderr second\nexpr {6 * 7}\n");
    good.close();
    QFile bad(dir.filePath(QStringLiteral("bad.tcl")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The error stops the file, so "never" must not appear, while the line printed before it stays
    // in the pane.
    bad.write("puts before\nerror {it failed}\nputs never\n");
    bad.close();

    ConsoleFixture fixture;
    QAction *runScript = fixture.toolbarAction(QStringLiteral("Run Script"));
    fixture.fileDialog.answer = good.fileName();
    runScript->trigger();
    fixture.fileDialog.answer = bad.fileName();
    runScript->trigger();
    // Names a file that was not created, so the error comes from source itself. The answer keeps
    // this path, which is why the expected lines below can read it back.
    fixture.fileDialog.answer = dir.filePath(QStringLiteral("missing.tcl"));
    runScript->trigger();

    QCOMPARE(fixture.lines(),
             QStringList({echoed(QStringLiteral("source \"%1\"").arg(good.fileName())), QStringLiteral("blue:first"), QStringLiteral("red:second"),
                          QStringLiteral("blue:42"), echoed(QStringLiteral("source \"%1\"").arg(bad.fileName())), QStringLiteral("blue:before"),
                          QStringLiteral("red:it failed"), echoed(QStringLiteral("source \"%1\"").arg(fixture.fileDialog.answer)),
                          QStringLiteral("red:couldn't read file \"%1\": no such file or directory").arg(fixture.fileDialog.answer)}));
    // After a failing file and a missing one the console still has to run ordinary commands.
    fixture.type(QStringLiteral("puts usable"));
    QCOMPARE(fixture.lines().constLast(), QStringLiteral("blue:usable"));
}

// Two consoles in one window write into their own panes, destroyed in either order;
// then a third console and a plain interpreter write where they should.
void TclConsoleTest::consolesKeepTheirOwnOutput_data()
{
    QTest::addColumn<bool>("destroyFirstCreatedFirst");
    QTest::newRow("first created destroyed first") << true;
    QTest::newRow("last created destroyed first") << false;
}

void TclConsoleTest::consolesKeepTheirOwnOutput()
{
    QFETCH(bool, destroyFirstCreatedFirst);
    // Declared before the fixtures, so it is destroyed after them. A console that goes first
    // removes itself from its parent, and the window does not delete it again.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto first = std::make_unique<ConsoleFixture>(&window);
    auto second = std::make_unique<ConsoleFixture>(&window);
    layout->addWidget(first->console.get());
    layout->addWidget(second->console.get());
    window.show();

    first->console->executeCommand(QStringLiteral("puts one; puts stderr e-one"), false);
    second->console->executeCommand(QStringLiteral("puts two; puts stderr e-two"), false);
    // Returning to the first console after the second has written shows that output follows the
    // interpreter in use and not the console used or created last.
    first->console->executeCommand(QStringLiteral("puts one-again"), false);
    QCOMPARE(first->lines(), QStringList({QStringLiteral("blue:one"), QStringLiteral("red:e-one"), QStringLiteral("blue:one-again")}));
    QCOMPARE(second->lines(), QStringList({QStringLiteral("blue:two"), QStringLiteral("red:e-two")}));

    // These are references to the two pointers, so the reset below destroys the chosen fixture
    // itself.
    auto &goner = destroyFirstCreatedFirst ? first : second;
    auto &survivor = destroyFirstCreatedFirst ? second : first;
    goner.reset();
    survivor->pane()->clear();
    // The survivor must still own both channels after the other console has been torn down.
    survivor->console->executeCommand(QStringLiteral("puts still; puts stderr still-e"), false);
    QCOMPARE(survivor->lines(), QStringList({QStringLiteral("blue:still"), QStringLiteral("red:still-e")}));

    // Created while the survivor still lives, so a new console is set up after one has gone and
    // before the last has.
    ConsoleFixture third;
    third.console->executeCommand(QStringLiteral("puts three"), false);
    QCOMPARE(third.lines(), QStringList{QStringLiteral("blue:three")});
    survivor.reset();
    // Destroying the survivor must neither write to the third console nor disturb what it shows.
    QCOMPARE(third.lines(), QStringList{QStringLiteral("blue:three")});
    third.console.reset();

    // With every console gone, a plain interpreter writes to the process's own stdout.
    Tcl_Interp *plain = Tcl_CreateInterp();
    // Nothing visible is written: the empty texts and the flush only check that both standard
    // channels still work without a console.
    QCOMPARE(Tcl_Eval(plain, "puts -nonewline {}; flush stdout; puts -nonewline stderr {}"), TCL_OK);
    Tcl_DeleteInterp(plain);
}

// When Tk cannot start the console still comes up, shows Tcl's error and refuses commands.
void TclConsoleTest::failedTkInitialisationIsShownInThePane_data()
{
    QTest::addColumn<QByteArray>("preparation");
    QTest::addColumn<bool>("x11Only");
    QTest::addColumn<QString>("errorPart");

    // Tk takes its options from the interpreter's argv, as wish takes them from its command line.
    QTest::newRow("no display") << QByteArray("set argv {-display no-such-display}") << true << QStringLiteral("display");
    // This option names a window that does not exist and needs no X11, so the failure is covered
    // on every platform.
    QTest::newRow("colormap of no window") << QByteArray("set argv {-colormap .nowhere}") << false
                                           << QStringLiteral("bad window path name \".nowhere\"");
}

void TclConsoleTest::failedTkInitialisationIsShownInThePane()
{
    QFETCH(QByteArray, preparation);
    QFETCH(bool, x11Only);
    QFETCH(QString, errorPart);
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    if (x11Only) {
        // Elsewhere the -display row would not produce the expected error, so it is skipped and
        // the other row still runs.
        QSKIP("Tk opens a display of its own only on X11");
    }
#else
    // On X11 both rows run and the fetched flag is not read, so this keeps the compiler from
    // warning about it.
    Q_UNUSED(x11Only)
#endif

    auto library = std::make_unique<PreparingScriptLibrary>(preparation);
    // Without the replacement script Tk would start normally and the checks below would fail for a
    // misleading reason.
    QVERIFY(library->ready);
    auto fixture = std::make_unique<ConsoleFixture>();
    // The preparation is needed only while the console starts. Restoring the environment now lets
    // the working console at the end find Tcl's real library.
    library.reset();

    const QStringList lines = fixture->lines();
    // The start-up error is the only line: it belongs to no command, so no echo stands before it.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("red:")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).contains(errorPart), qPrintable(lines.at(0)));
    QCOMPARE(fixture->toolbarTexts(), QStringList({QStringLiteral("Run Script"), QStringLiteral("|"), QStringLiteral("Help"), QStringLiteral("Clear")}));

    fixture->type(QStringLiteral("puts hi"));
    // Leaves out the start-up error at index 0. The refused command is still echoed before its
    // error.
    QCOMPARE(fixture->lines().mid(1), QStringList({echoed(QStringLiteral("puts hi")), QStringLiteral("red:Tcl Interpreter has not been initialized")}));
    fixture->toolbarAction(QStringLiteral("Help"))->trigger();
    QCOMPARE(fixture->lines().constLast(), QStringLiteral("red:Tcl Interpreter has not been initialized"));
    fixture.reset();

    // A second console in the same process, with the environment restored, has to work: the failed
    // start may leave nothing behind that stops later ones.
    ConsoleFixture working;
    working.type(QStringLiteral("puts fine"));
    QCOMPARE(working.lines().constLast(), QStringLiteral("blue:fine"));
}

// What a script or a toolbar button does shows in the console's signals as
// a host's own calls do: set_prompt changes the prompt, Help runs a command.
void TclConsoleTest::scriptsAndButtonsNotify()
{
    ConsoleFixture fixture;
    // The spies are attached before the first command, so the indexes below count from it: 0 is
    // set_prompt, 1 is Help and 2 is the failing command.
    QSignalSpy prompt(fixture.console.get(), &Console::promptChanged);
    QSignalSpy started(fixture.console.get(), &Console::commandStarted);
    QSignalSpy finished(fixture.console.get(), &Console::commandFinished);

    fixture.type(QStringLiteral("set_prompt tcl%"));
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(prompt.at(0).at(0).toString(), QStringLiteral("tcl%"));
    QCOMPARE(fixture.console->prompt(), QStringLiteral("tcl%"));

    fixture.toolbarAction(QStringLiteral("Help"))->trigger();
    // The typed set_prompt has already started and finished once, so the button accounts for the
    // second signal of each kind.
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.at(1).at(0).toString(), QStringLiteral("help"));
    QCOMPARE(finished.count(), 2);
    const auto help = finished.at(1).at(0).value<CommandResult>();
    QVERIFY(help.success);
    QVERIFY(help.message.startsWith(QStringLiteral("# Available Commands :")));

    fixture.type(QStringLiteral("error oops"));
    // A failing command also finishes: the signal carries success as false and the error as its
    // message.
    const auto failed = finished.at(2).at(0).value<CommandResult>();
    QVERIFY(!failed.success);
    QCOMPARE(failed.message, QStringLiteral("oops"));
}

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the generated meta-object code, required here because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TclConsoleTest)

#include "tst_tclconsole.moc"
