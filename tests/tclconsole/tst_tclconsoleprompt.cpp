/*
 * Drives a Tcl console's prompt with synthetic key events and checks what the user would see: the
 * lines of the output pane, the prompt label, the text of whichever editor is shown, and the
 * recorded history. init() gives a test a new console with the focus in its line edit and a
 * temporary directory, and cleanup() drops both. Most tests describe typing as a list of strings
 * that run() turns into keys, pastes or a restored history. Qt Test fills a table from a slot
 * ending in _data and calls the slot of the same name once per row, and the two agree through the
 * column names.
 */
#include "consolefixture.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Zolvan::Tcl::Console;
using Zolvan::Tcl::Interpreter::ITclInterpreter;

namespace {

// Steps of a typed sequence: a key by name, "paste:" and the text to paste,
// or text to type.
const QString Return = QStringLiteral("{Return}");
// run() compares these names with a whole step, so a key has to stand as a step of its own:
// "a{Return}" would be typed letter by letter, braces included. A new name needs a branch in run()
// too, or it is typed as text.
const QString Escape = QStringLiteral("{Escape}");
const QString Tab = QStringLiteral("{Tab}");
const QString Up = QStringLiteral("{Up}");
const QString Backspace = QStringLiteral("{Backspace}");
const QString CtrlR = QStringLiteral("{Ctrl+R}");
const QString CtrlD = QStringLiteral("{Ctrl+D}");
const QString CtrlC = QStringLiteral("{Ctrl+C}");
const QString CtrlU = QStringLiteral("{Ctrl+U}");
const QString CtrlA = QStringLiteral("{Ctrl+A}");
const QString CtrlE = QStringLiteral("{Ctrl+E}");
const QString Down = QStringLiteral("{Down}");
const QString End = QStringLiteral("{End}");
const QString CtrlHome = QStringLiteral("{Ctrl+Home}");
const QString CtrlEnd = QStringLiteral("{Ctrl+End}");
const QString ShiftReturn = QStringLiteral("{Shift+Return}");

// A step that puts @p commands into the history, as a host restoring it does.
QString history(const QStringList &commands)
{
    // The separator is a control character because a command may itself hold line breaks, so a
    // newline could not tell two entries from one. run() splits at the same character; the two
    // have to change together.
    return QStringLiteral("history:") + commands.join(QChar(0x1e));
}

// run() puts the text after the prefix on the clipboard and presses Ctrl+V, so a paste takes the
// path a user's would, and replaces what the clipboard held.
QString paste(const QString &text)
{
    return QStringLiteral("paste:") + text;
}

// The pane line expected for the second and later lines of a command: the colour, the default
// continuation prompt, a space and the text, so continued("}") is "black:... }". The first line of
// a command is expected through echoed() instead.
QString continued(const QString &text)
{
    return QStringLiteral("black:... ") + text;
}

// Sends one key event per QChar to a fixed widget. The widget is not looked up again between
// characters, so text that moves the focus halfway would still go to the first one.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // The keyClick() overload for a char maps ASCII to key codes. Other characters have no
        // such code here, so they go out as Qt::Key_unknown with the character as the event's
        // text, which is what a text editor inserts.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each row of a
// table, so variables, procedures and history from one row are gone in the next. The clipboard
// belongs to the application and does carry over.
class TclConsolePromptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void typedSequence_data();
    void typedSequence();
    void recalledCommandKeepsItsLineBreaks();
    void continuationPromptIsSettable();
    void pastedCommandOverTheLineEditDefaultLimitRunsWhole();
    void megabyteCommandEditedWhole_data();
    void megabyteCommandEditedWhole();
    void megabyteCommandRunsWhole();
    void megabyteCommandReadWholeByAssistiveTechnology();
    void manyCandidatesAreCappedAndSaid();
    void tabCandidateLineWrittenOnEveryTab_data();
    void tabCandidateLineWrittenOnEveryTab();
    void tabCandidateLineWrapsInsideACandidate();
    void completionLeavesTheInterpreterStateAlone();
    void completionInABrokenNamespaceKeepsThePrompt();
    void completionOfAnUnusualLine_data();
    void completionOfAnUnusualLine();
    void ctrlTabAndShiftTabStillMoveTheFocus_data();
    void ctrlTabAndShiftTabStillMoveTheFocus();
    void hostShortcutsStayTheHosts();
    void historyRestoredFromAHostsList();
    void standardInput_data();
    void standardInput();
    void standardInputIsNoTerminal();

private:
    // Plays the steps in order, delivering the events directly rather than posting them. A Return
    // that starts a script therefore comes back when the script has ended, and a nested call, as
    // in standardInput(), can play further steps meanwhile; the function keeps no state between
    // steps that this could disturb.
    void run(const QStringList &steps);

    // The console under test with its interpreter, replaced for every row. The tests that embed a
    // console in a window of their own make a second fixture beside it.
    std::unique_ptr<ConsoleFixture> fixture;
    // Holds the files that path completion is tried on. Its path differs between rows, which is
    // why the tables write %DIR% in its place.
    std::unique_ptr<QTemporaryDir> directory;
};

void TclConsolePromptTest::init()
{
    // A new fixture brings a new console, so a test starts with an empty pane and no history.
    fixture = std::make_unique<ConsoleFixture>();
    // As wide as a console in a host's window, so that the search shows whole in the prompt label.
    fixture->console->resize(900, 400);
    // Activation and focus arrive through the window system some time after they are asked for.
    // run() sends keys to the widget that has the focus, and the tests check the focus at their
    // end, so both are waited for before a test begins.
    fixture->console->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture->console.get()));
    fixture->lineEdit()->setFocus();
    QTRY_VERIFY(fixture->lineEdit()->hasFocus());
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    // mkpath() makes "my dir" as well as "sub dir" inside it. The spaces in the names matter: the
    // completion rows check that they are escaped outside quotes and left alone inside them.
    QVERIFY(QDir(directory->path()).mkpath(QStringLiteral("my dir/sub dir")));
    QFile file(directory->filePath(QStringLiteral("my dir/file one.txt")));
    // Opening for writing is enough to create the file, which stays empty; completion needs just
    // its name. The QFile closes it when init() returns.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The console goes before the directory, so it is no longer there when the files it may have
// listed are removed.
void TclConsolePromptTest::cleanup()
{
    fixture.reset();
    directory.reset();
}

// Each key goes to the editor that has the focus, as the user's would.
void TclConsolePromptTest::run(const QStringList &steps)
{
    // The step is a copy because %DIR% is replaced in it; the caller's list stays as the table
    // gave it.
    for (QString step : steps) {
        // Looked up again for each step, since a Return or a recall can swap the line edit for the
        // multi-line editor and move the focus with it. The line edit is the fallback for when no
        // widget of the application has the focus.
        QWidget *lineEdit = QApplication::focusWidget() ? QApplication::focusWidget() : fixture->lineEdit();
        // Done before the step is told apart, so the placeholder works in pasted text and in
        // history entries as well as in typed text.
        step.replace(QStringLiteral("%DIR%"), directory->path());
        if (step.startsWith(QLatin1String("history:"))) {
            // Skips the eight characters of "history:". Splitting an empty rest gives one empty
            // entry, not an empty list.
            fixture->console->setHistory(step.mid(8).split(QChar(0x1e)));
        } else if (step == Return) {
            QTest::keyClick(lineEdit, Qt::Key_Return);
        } else if (step == Escape) {
            QTest::keyClick(lineEdit, Qt::Key_Escape);
        } else if (step == Tab) {
            QTest::keyClick(lineEdit, Qt::Key_Tab);
        } else if (step == Up) {
            QTest::keyClick(lineEdit, Qt::Key_Up);
        } else if (step == Backspace) {
            QTest::keyClick(lineEdit, Qt::Key_Backspace);
        } else if (step == CtrlR) {
            QTest::keyClick(lineEdit, Qt::Key_R, Qt::ControlModifier);
        } else if (step == CtrlD) {
            QTest::keyClick(lineEdit, Qt::Key_D, Qt::ControlModifier);
        } else if (step == CtrlC) {
            QTest::keyClick(lineEdit, Qt::Key_C, Qt::ControlModifier);
        } else if (step == CtrlU) {
            QTest::keyClick(lineEdit, Qt::Key_U, Qt::ControlModifier);
        } else if (step == CtrlA) {
            QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
        } else if (step == CtrlE) {
            QTest::keyClick(lineEdit, Qt::Key_E, Qt::ControlModifier);
        } else if (step == Down) {
            QTest::keyClick(lineEdit, Qt::Key_Down);
        } else if (step == End) {
            QTest::keyClick(lineEdit, Qt::Key_End);
        } else if (step == CtrlHome) {
            QTest::keyClick(lineEdit, Qt::Key_Home, Qt::ControlModifier);
        } else if (step == CtrlEnd) {
            QTest::keyClick(lineEdit, Qt::Key_End, Qt::ControlModifier);
        } else if (step == ShiftReturn) {
            QTest::keyClick(lineEdit, Qt::Key_Return, Qt::ShiftModifier);
        } else if (step.startsWith(QLatin1String("paste:"))) {
            // Skips the six characters of "paste:". The line breaks in the rest reach the console
            // unchanged, and it is up to the console to run or keep the pieces.
            QApplication::clipboard()->setText(step.mid(6));
            QTest::keyClick(lineEdit, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Whatever is no key name and has no prefix is text, so a lone "}" or "{" is typed as
            // such.
            typeText(lineEdit, step);
        }
    }
}

// Every row gives the steps and then the state expected after the last of them: the pane from its
// first line, the prompt label, the text still in the editor and the recorded history. Since the
// pane is compared whole, a row also proves that nothing else was written.
void TclConsolePromptTest::typedSequence_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("pane");
    QTest::addColumn<QString>("prompt");
    // What the prompt row's editor holds: the multi-line editor when it has
    // more than one line, otherwise the line edit.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("history");

    // Three lines that make one command: the history is expected to hold them as a single entry
    // with its line breaks. Defining a procedure has an empty result, so the rows using it expect
    // no output line after the echo.
    const QString procF = QStringLiteral("proc f {} {\nreturn ok\n}");

    // Continuation: the lines join until the command is complete, and run as one.
    QTest::newRow("braces") << QStringList{QStringLiteral("proc f {} {"), Return, QStringLiteral("return ok"), Return, QStringLiteral("}"), Return,
                                           QStringLiteral("f"), Return}
                            << QStringList{echoed(QStringLiteral("proc f {} {")), continued(QStringLiteral("return ok")), continued(QStringLiteral("}")),
                                           echoed(QStringLiteral("f")), output(QStringLiteral("ok"))}
                            << QStringLiteral(">>>") << QString() << QStringList{procF, QStringLiteral("f")};
    // An open bracket keeps the command incomplete just as a brace does; the newline inside it
    // ends no word of the outer command, so x becomes the list's result "a b".
    QTest::newRow("brackets") << QStringList{QStringLiteral("set x ["), Return, QStringLiteral("list a b]"), Return}
                              << QStringList{echoed(QStringLiteral("set x [")), continued(QStringLiteral("list a b]")), output(QStringLiteral("a b"))}
                              << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set x [\nlist a b]")};
    // The line break is part of the quoted value here, so the result is two lines long and fills
    // two output lines of the pane.
    QTest::newRow("quotes") << QStringList{QStringLiteral("set y \"one"), Return, QStringLiteral("two\""), Return}
                            << QStringList{echoed(QStringLiteral("set y \"one")), continued(QStringLiteral("two\"")), output(QStringLiteral("one")),
                                           output(QStringLiteral("two"))}
                            << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set y \"one\ntwo\"")};
    // Tcl reads a backslash before a newline as a space, so the command that runs is "list a b",
    // while the history keeps the backslash and the line break as typed.
    QTest::newRow("trailing backslash") << QStringList{QStringLiteral("list a \\"), Return, QStringLiteral("b"), Return}
                                        << QStringList{echoed(QStringLiteral("list a \\")), continued(QStringLiteral("b")), output(QStringLiteral("a b"))}
                                        << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("list a \\\nb")};
    // The lines of an unfinished command stay in the multi-line editor; they are echoed when the
    // command runs, so the pane is still empty and the label still shows the ordinary prompt.
    QTest::newRow("pending") << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("puts x")} << QStringList() << QStringLiteral(">>>")
                             << QStringLiteral("proc g {} {\nputs x") << QStringList();
    // Escape drops the pending lines and says so in the pane. They were not run, so they do not
    // enter the history, and the next command starts on an empty prompt.
    QTest::newRow("escape abandons") << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("puts x"), Escape, QStringLiteral("set a 1"), Return}
                                     << QStringList{QStringLiteral("black:Command abandoned"), echoed(QStringLiteral("set a 1")), output(QStringLiteral("1"))}
                                     << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1")};
    // With no continuation lines there is no pending command to abandon: the typed text stays and
    // the pane gets no message.
    QTest::newRow("escape without continuation") << QStringList{QStringLiteral("set a"), Escape} << QStringList() << QStringLiteral(">>>")
                                                 << QStringLiteral("set a") << QStringList();
    // An abandoned command can be brought back with Up although the recorded history does not list
    // it, which is why the expected history is empty while the editor holds both lines.
    QTest::newRow("escape then up") << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("puts x"), Escape, Up}
                                    << QStringList{QStringLiteral("black:Command abandoned")} << QStringLiteral(">>>")
                                    << QStringLiteral("proc g {} {\nputs x") << QStringList();
    // Recalling leaves the cursor at the end of the text, so Return runs the command at once. A
    // repeated command is recorded again, hence procF twice.
    QTest::newRow("recalled and run again") << QStringList{QStringLiteral("proc f {} {"), Return, QStringLiteral("return ok"), Return, QStringLiteral("}"), Return,
                                                           Up, Return}
                                            << QStringList{echoed(QStringLiteral("proc f {} {")), continued(QStringLiteral("return ok")),
                                                           continued(QStringLiteral("}")), echoed(QStringLiteral("proc f {} {")),
                                                           continued(QStringLiteral("return ok")), continued(QStringLiteral("}"))}
                                            << QStringLiteral(">>>") << QString() << QStringList{procF, procF};

    // Regression: Up then Down lost the line being typed; Down past the newest entry brings it back.
    const QString twoEntries = history({QStringLiteral("set a 1"), QStringLiteral("set b 2")});
    // What the history should still be after the walking below: moving through the entries and
    // back changes nothing in it.
    const QStringList twoEntriesHistory{QStringLiteral("set a 1"), QStringLiteral("set b 2")};
    QTest::newRow("up then down brings the draft back") << QStringList{twoEntries, QStringLiteral("set draft 2"), Up, Down} << QStringList()
                                                        << QStringLiteral(">>>") << QStringLiteral("set draft 2") << twoEntriesHistory;
    // The two Ups show "set b 2" and then "set a 1"; the first Down returns to "set b 2" and the
    // second to the text that was being typed.
    QTest::newRow("down walks back to the draft") << QStringList{twoEntries, QStringLiteral("set draft 2"), Up, Up, Down, Down} << QStringList()
                                                  << QStringLiteral(">>>") << QStringLiteral("set draft 2") << twoEntriesHistory;
    // The draft is the lower end of the walk, so one Down too many neither clears the line nor
    // wraps around to the oldest entry.
    QTest::newRow("down at the draft stays") << QStringList{twoEntries, QStringLiteral("set draft 2"), Up, Down, Down} << QStringList()
                                             << QStringLiteral(">>>") << QStringLiteral("set draft 2") << twoEntriesHistory;
    QTest::newRow("empty draft comes back empty") << QStringList{twoEntries, Up, Down} << QStringList() << QStringLiteral(">>>") << QString()
                                                  << twoEntriesHistory;
    // Regression: an abandoned command stayed first for Up after newer commands had run.
    QTest::newRow("abandoned command gone once another runs")
        << QStringList{QStringLiteral("foreach x {1 2} {"), Return, QStringLiteral("puts $x"), Escape, QStringLiteral("puts one"), Return,
                       QStringLiteral("puts two"), Return, Up}
        << QStringList{QStringLiteral("black:Command abandoned"), echoed(QStringLiteral("puts one")), output(QStringLiteral("one")),
                       echoed(QStringLiteral("puts two")), output(QStringLiteral("two"))}
        << QStringLiteral(">>>") << QStringLiteral("puts two") << QStringList{QStringLiteral("puts one"), QStringLiteral("puts two")};
    // The first Up brings back the two abandoned lines with the cursor on the last, the second
    // moves up to the first line, and the third leaves the command for the newest entry, "set b
    // 2".
    QTest::newRow("abandoned command comes before the newest")
        << QStringList{twoEntries, QStringLiteral("foreach x {1 2} {"), Return, QStringLiteral("puts $x"), Escape, Up, Up, Up}
        << QStringList{QStringLiteral("black:Command abandoned")} << QStringLiteral(">>>") << QStringLiteral("set b 2") << twoEntriesHistory;

    // History expansion of a typed command: what it expands to is echoed, run and recorded.
    const QString listAndPuts = history({QStringLiteral("list a"), QStringLiteral("puts hello"), QStringLiteral("set b 2")});
    // The events below count from one at the oldest: entry 1 is "list a", entry 3 is "set b 2",
    // and -1 is the newest.
    const QStringList listAndPutsHistory{QStringLiteral("list a"), QStringLiteral("puts hello"), QStringLiteral("set b 2")};
    QTest::newRow("!! runs the newest") << QStringList{listAndPuts, QStringLiteral("!!"), Return}
                                        << QStringList{echoed(QStringLiteral("set b 2")), output(QStringLiteral("2"))} << QStringLiteral(">>>")
                                        << QString() << listAndPutsHistory + QStringList{QStringLiteral("set b 2")};
    // What follows the event is appended to the entry: "!1 b" becomes "list a" and " b", so "list
    // a b" is what is echoed, run and recorded.
    QTest::newRow("!n runs entry n") << QStringList{listAndPuts, QStringLiteral("!1 b"), Return}
                                     << QStringList{echoed(QStringLiteral("list a b")), output(QStringLiteral("a b"))} << QStringLiteral(">>>") << QString()
                                     << listAndPutsHistory + QStringList{QStringLiteral("list a b")};
    // Counting back from the newest, -1 is "set b 2" and -2 is "puts hello".
    QTest::newRow("!-n counts back") << QStringList{listAndPuts, QStringLiteral("!-2"), Return}
                                     << QStringList{echoed(QStringLiteral("puts hello")), output(QStringLiteral("hello"))} << QStringLiteral(">>>")
                                     << QString() << listAndPutsHistory + QStringList{QStringLiteral("puts hello")};
    QTest::newRow("!prefix runs the newest that starts so") << QStringList{listAndPuts, QStringLiteral("!pu"), Return}
                                                            << QStringList{echoed(QStringLiteral("puts hello")), output(QStringLiteral("hello"))}
                                                            << QStringLiteral(">>>") << QString()
                                                            << listAndPutsHistory + QStringList{QStringLiteral("puts hello")};
    // The substitution works on the newest entry, "set b 2", and gives "set b 3"; the original
    // stays in the history and the result is added after it.
    QTest::newRow("^old^new edits the newest") << QStringList{listAndPuts, QStringLiteral("^2^3"), Return}
                                               << QStringList{echoed(QStringLiteral("set b 3")), output(QStringLiteral("3"))} << QStringLiteral(">>>")
                                               << QString() << listAndPutsHistory + QStringList{QStringLiteral("set b 3")};
    // The procedure has not run in this interpreter, only been put into the history, so f answers
    // "ok" only if the expansion kept the line breaks and ran the whole definition.
    QTest::newRow("!! of a command of several lines") << QStringList{history({procF}), QStringLiteral("!!"), Return, QStringLiteral("f"), Return}
                                                      << QStringList{echoed(QStringLiteral("proc f {} {")), continued(QStringLiteral("return ok")),
                                                                     continued(QStringLiteral("}")), echoed(QStringLiteral("f")), output(QStringLiteral("ok"))}
                                                      << QStringLiteral(">>>") << QString() << QStringList{procF, procF, QStringLiteral("f")};
    // The message names just the event, "!xyz", without the argument after it. The failed line
    // stays in the editor for correction and is not recorded.
    QTest::newRow("event not found keeps the text") << QStringList{listAndPuts, QStringLiteral("!xyz a"), Return}
                                                    << QStringList{error(QStringLiteral("!xyz: event not found"))} << QStringLiteral(">>>")
                                                    << QStringLiteral("!xyz a") << listAndPutsHistory;
    QTest::newRow("!! with no history") << QStringList{QStringLiteral("!!"), Return} << QStringList{error(QStringLiteral("!!: event not found"))}
                                        << QStringLiteral(">>>") << QStringLiteral("!!") << QStringList();
    // With three entries the highest number is 3, so 4 is reported just like an unknown prefix.
    QTest::newRow("!n beyond the history") << QStringList{listAndPuts, QStringLiteral("!4"), Return}
                                           << QStringList{error(QStringLiteral("!4: event not found"))} << QStringLiteral(">>>") << QStringLiteral("!4")
                                           << listAndPutsHistory;
    // Nothing in "set b 2" matches "zz"; the newest command must not run unchanged, so the line is
    // refused and kept.
    QTest::newRow("substitution that finds nothing") << QStringList{listAndPuts, QStringLiteral("^zz^y"), Return}
                                                     << QStringList{error(QStringLiteral("^zz^y: substitution failed"))} << QStringLiteral(">>>")
                                                     << QStringLiteral("^zz^y") << listAndPutsHistory;
    // A "!" inside the command is Tcl's.
    QTest::newRow("! inside a command stays") << QStringList{listAndPuts, QStringLiteral("expr {!0}"), Return}
                                              << QStringList{echoed(QStringLiteral("expr {!0}")), output(QStringLiteral("1"))} << QStringLiteral(">>>")
                                              << QString() << listAndPutsHistory + QStringList{QStringLiteral("expr {!0}")};

    // Paste: each complete command runs as if typed; the rest stays.
    QTest::newRow("paste complete") << QStringList{paste(QStringLiteral("set a 1\nset b 2\n"))}
                                    << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1")), echoed(QStringLiteral("set b 2")),
                                                   output(QStringLiteral("2"))}
                                    << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1"), QStringLiteral("set b 2")};
    // "set a 1" is complete and runs. The procedure lacks its closing brace, so both of its lines
    // go into the editor and wait.
    QTest::newRow("paste incomplete") << QStringList{paste(QStringLiteral("set a 1\nproc f {} {\nreturn 1"))}
                                      << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1"))} << QStringLiteral(">>>")
                                      << QStringLiteral("proc f {} {\nreturn 1") << QStringList{QStringLiteral("set a 1")};
    // The pasted rest is continued like a typed one: Return on the incomplete command opens a new
    // line, and the Return after "}" runs the three lines as one command.
    QTest::newRow("paste incomplete, then its end typed")
        << QStringList{paste(QStringLiteral("set a 1\nproc f {} {\nreturn 1")), Return, QStringLiteral("}"), Return, QStringLiteral("f"), Return}
        << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1")), echoed(QStringLiteral("proc f {} {")),
                       continued(QStringLiteral("return 1")), continued(QStringLiteral("}")), echoed(QStringLiteral("f")), output(QStringLiteral("1"))}
        << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1"), QStringLiteral("proc f {} {\nreturn 1\n}"), QStringLiteral("f")};
    // The empty pieces before, between and after the command are dropped: they leave no echo and
    // no history entry.
    QTest::newRow("paste empty parts") << QStringList{paste(QStringLiteral("\n\nset a 1\n\n"))}
                                       << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1"))} << QStringLiteral(">>>") << QString()
                                       << QStringList{QStringLiteral("set a 1")};
    // The carriage returns must go with the line ends; left in, they would show up in the echo and
    // in the recorded commands compared here.
    QTest::newRow("paste windows line ends") << QStringList{paste(QStringLiteral("set a 1\r\nset b 2\r\n"))}
                                             << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1")), echoed(QStringLiteral("set b 2")),
                                                            output(QStringLiteral("2"))}
                                             << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1"), QStringLiteral("set b 2")};
    // The paste is joined with the text around the cursor: "set " and "a 1" form the first
    // command, while "set b" stays in the editor and becomes "set b 2" with what is typed next.
    QTest::newRow("paste into typed text") << QStringList{QStringLiteral("set "), paste(QStringLiteral("a 1\nset b")), QStringLiteral(" 2"), Return}
                                           << QStringList{echoed(QStringLiteral("set a 1")), output(QStringLiteral("1")), echoed(QStringLiteral("set b 2")),
                                                          output(QStringLiteral("2"))}
                                           << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1"), QStringLiteral("set b 2")};
    // The split is at complete commands, not at lines: the three lines of the procedure stay
    // together and "f" runs after them as a command of its own.
    QTest::newRow("paste a whole procedure") << QStringList{paste(procF + QStringLiteral("\nf\n"))}
                                             << QStringList{echoed(QStringLiteral("proc f {} {")), continued(QStringLiteral("return ok")),
                                                            continued(QStringLiteral("}")), echoed(QStringLiteral("f")), output(QStringLiteral("ok"))}
                                             << QStringLiteral(">>>") << QString() << QStringList{procF, QStringLiteral("f")};

    // The multi-line editor: Up and Down move between its lines and recall
    // only from its first and last; Return runs only at the end of a
    // complete command.
    const QString procP = QStringLiteral("proc p {} {\nset a 1\nreturn $a\n}");
    // procP after a 0 is typed at the end of its second line; running p then returns 10 instead of
    // 1, which shows that the edited text ran.
    const QString editedP = QStringLiteral("proc p {} {\nset a 10\nreturn $a\n}");
    // The first Up recalls the procedure with the cursor after the closing brace; two more reach
    // "set a 1", where End and 0 make it "set a 10". Ctrl+End is needed before Return, because
    // inside the command Return would add a line instead of running it.
    QTest::newRow("four-line proc recalled, edited and run")
        << QStringList{QStringLiteral("proc p {} {"), Return, QStringLiteral("set a 1"), Return, QStringLiteral("return $a"), Return, QStringLiteral("}"), Return,
                       Up, Up, Up, End, QStringLiteral("0"), CtrlEnd, Return, QStringLiteral("p"), Return}
        << QStringList{echoed(QStringLiteral("proc p {} {")), continued(QStringLiteral("set a 1")), continued(QStringLiteral("return $a")),
                       continued(QStringLiteral("}")), echoed(QStringLiteral("proc p {} {")), continued(QStringLiteral("set a 10")),
                       continued(QStringLiteral("return $a")), continued(QStringLiteral("}")), echoed(QStringLiteral("p")), output(QStringLiteral("10"))}
        << QStringLiteral(">>>") << QString() << QStringList{procP, editedP, QStringLiteral("p")};
    // The entry of several lines stands between two of one line, so walking past it in either
    // direction has to cross the multi-line editor and come back to the line edit.
    const QString threeEntries = history({QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")});
    // The first Up shows "set b 2", the second the procedure with the cursor after its "}", at
    // column 1. The third moves up to column 1 of "return ok", so the X lands after the r.
    QTest::newRow("up inside moves up a line") << QStringList{threeEntries, Up, Up, Up, QStringLiteral("X")} << QStringList() << QStringLiteral(">>>")
                                               << QStringLiteral("proc f {} {\nrXeturn ok\n}") << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};
    // Two Ups reach the procedure's last line, two more its first line, and the fifth, having no
    // line above, recalls "set a 1".
    QTest::newRow("up on the first line recalls") << QStringList{threeEntries, Up, Up, Up, Up, Up} << QStringList() << QStringLiteral(">>>")
                                                  << QStringLiteral("set a 1") << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};
    // After the five Ups have reached "set a 1", one Down recalls the procedure with the cursor on
    // its last line, so the next Down leaves it at once for "set b 2".
    QTest::newRow("down on the last line recalls") << QStringList{threeEntries, Up, Up, Up, Up, Up, Down, Down} << QStringList() << QStringLiteral(">>>")
                                                   << QStringLiteral("set b 2") << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};
    // Ctrl+Home goes to the start of the whole command, not of its line, so Down arrives at column
    // 0 of the second line.
    QTest::newRow("down inside moves down a line") << QStringList{threeEntries, Up, Up, CtrlHome, Down, QStringLiteral("X")} << QStringList()
                                                   << QStringLiteral(">>>") << QStringLiteral("proc f {} {\nXreturn ok\n}")
                                                   << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};
    // The command is complete, yet Return at the end of its first line does not run it: an empty
    // line appears there and the pane stays empty.
    QTest::newRow("return inside a complete command adds a line") << QStringList{threeEntries, Up, Up, CtrlHome, End, Return} << QStringList()
                                                                  << QStringLiteral(">>>") << QStringLiteral("proc f {} {\n\nreturn ok\n}")
                                                                  << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};
    // Shift+Return adds a line even though "set a 1" could run. Both commands then run as one
    // script, so there is one history entry and just the result of the last, 2.
    QTest::newRow("shift return adds a line") << QStringList{QStringLiteral("set a 1"), ShiftReturn, QStringLiteral("set b 2"), Return}
                                              << QStringList{echoed(QStringLiteral("set a 1")), continued(QStringLiteral("set b 2")), output(QStringLiteral("2"))}
                                              << QStringLiteral(">>>") << QString() << QStringList{QStringLiteral("set a 1\nset b 2")};
    // Backspace joins the empty second line to the first. With one line left the line edit must be
    // the visible editor again and have the focus, which typedSequence() checks.
    QTest::newRow("back to one line, back to the line edit") << QStringList{QStringLiteral("proc g {} {"), Return, Backspace} << QStringList()
                                                             << QStringLiteral(">>>") << QStringLiteral("proc g {} {") << QStringList();
    QTest::newRow("tab completes in its line") << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("string tol"), Tab} << QStringList()
                                               << QStringLiteral(">>>") << QStringLiteral("proc g {} {\nstring tolower") << QStringList();
    // Ctrl+U clears its own line up to the cursor; the line above has to survive it.
    QTest::newRow("shell keys edit its line") << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("puts x"), CtrlU, QStringLiteral("y")}
                                              << QStringList() << QStringLiteral(">>>") << QStringLiteral("proc g {} {\ny") << QStringList();
    // Ctrl+A and Ctrl+E stop at the ends of the second line, so y goes before "puts x" and z after
    // it while the first line stays untouched.
    QTest::newRow("ctrl+a and ctrl+e go to its line's ends")
        << QStringList{QStringLiteral("proc g {} {"), Return, QStringLiteral("puts x"), CtrlA, QStringLiteral("y"), CtrlE, QStringLiteral("z")}
        << QStringList() << QStringLiteral(">>>") << QStringLiteral("proc g {} {\nyputs xz") << QStringList();
    // The query "retu" occurs in the second line of the entry, so the search has to look past its
    // first line; the match is shown whole in the multi-line editor while the label shows the
    // search.
    QTest::newRow("search finds a command of several lines") << QStringList{threeEntries, CtrlR, QStringLiteral("retu")} << QStringList()
                                                             << QStringLiteral("(reverse-i-search)'retu':") << procF
                                                             << QStringList{QStringLiteral("set a 1"), procF, QStringLiteral("set b 2")};

    // Completion from the interpreter's answers.
    QTest::newRow("unique command") << QStringList{QStringLiteral("set_pro"), Tab} << QStringList() << QStringLiteral(">>>") << QStringLiteral("set_prompt")
                                    << QStringList();
    QTest::newRow("namespaced command") << QStringList{QStringLiteral("tcl::mathfunc::ab"), Tab} << QStringList() << QStringLiteral(">>>")
                                        << QStringLiteral("tcl::mathfunc::abs") << QStringList();
    // A namespace is completed with its trailing "::" so that the name of a command in it can be
    // typed straight on.
    QTest::newRow("namespace") << QStringList{QStringLiteral("::tcl::mathf"), Tab} << QStringList() << QStringLiteral(">>>")
                               << QStringLiteral("::tcl::mathfunc::") << QStringList();
    // The open bracket starts a new command, so "string" is taken as the command and "tol" as its
    // subcommand, not as an argument of puts.
    QTest::newRow("command in brackets") << QStringList{QStringLiteral("puts [string tol"), Tab} << QStringList() << QStringLiteral(">>>")
                                         << QStringLiteral("puts [string tolower") << QStringList();
    QTest::newRow("variable") << QStringList{QStringLiteral("set completionVariable 1"), Return, QStringLiteral("puts $completionVar"), Tab}
                              << QStringList{echoed(QStringLiteral("set completionVariable 1")), output(QStringLiteral("1"))} << QStringLiteral(">>>")
                              << QStringLiteral("puts $completionVariable") << QStringList{QStringLiteral("set completionVariable 1")};
    // An array is completed with its opening parenthesis, ready for an element's name. The "array
    // set" before it has no result, so its echo stands alone.
    QTest::newRow("array") << QStringList{QStringLiteral("array set completionArray {key v}"), Return, QStringLiteral("puts $completionArr"), Tab}
                           << QStringList{echoed(QStringLiteral("array set completionArray {key v}"))} << QStringLiteral(">>>")
                           << QStringLiteral("puts $completionArray(") << QStringList{QStringLiteral("array set completionArray {key v}")};
    // An element that is the sole match gets its closing parenthesis as well.
    QTest::newRow("array element") << QStringList{QStringLiteral("array set completionArray {key v}"), Return, QStringLiteral("puts $completionArray(k"), Tab}
                                   << QStringList{echoed(QStringLiteral("array set completionArray {key v}"))} << QStringLiteral(">>>")
                                   << QStringLiteral("puts $completionArray(key)") << QStringList{QStringLiteral("array set completionArray {key v}")};
    // The candidates share nothing beyond the "to" already typed, so the line stays as it is and
    // they are listed in the pane.
    QTest::newRow("subcommand") << QStringList{QStringLiteral("string to"), Tab} << QStringList{output(QStringLiteral("tolower totitle toupper"))}
                                << QStringLiteral(">>>") << QStringLiteral("string to") << QStringList();
    QTest::newRow("subcommand then unique") << QStringList{QStringLiteral("string to"), Tab, QStringLiteral("u"), Tab}
                                            << QStringList{output(QStringLiteral("tolower totitle toupper"))} << QStringLiteral(">>>")
                                            << QStringLiteral("string toupper") << QStringList();
    // init() makes the directory after this function has built the rows, so its path is not known
    // here; run() and typedSequence() put it in place of %DIR%. Inside the open quote the space
    // stays bare, and a directory ends in "/" so that the path can go on.
    QTest::newRow("path with spaces, quoted") << QStringList{QStringLiteral("puts \"%DIR%/my d"), Tab} << QStringList() << QStringLiteral(">>>")
                                              << QStringLiteral("puts \"%DIR%/my dir/") << QStringList();
    // Outside quotes a bare space would end the word, so the one in the completed file name gets a
    // backslash.
    QTest::newRow("path with spaces, escaped") << QStringList{QStringLiteral("puts %DIR%/my\\ dir/fi"), Tab} << QStringList() << QStringLiteral(">>>")
                                               << QStringLiteral("puts %DIR%/my\\ dir/file\\ one.txt") << QStringList();
    // The candidates are listed by their last part, without the path before it, and a directory is
    // marked by its "/". They have no common start, so the line does not change.
    QTest::newRow("several paths") << QStringList{QStringLiteral("puts \"%DIR%/my dir/"), Tab} << QStringList{output(QStringLiteral("file one.txt sub dir/"))}
                                   << QStringLiteral(">>>") << QStringLiteral("puts \"%DIR%/my dir/") << QStringList();
    // No candidate leaves no trace: no message in the pane and no change to the line.
    QTest::newRow("no match") << QStringList{QStringLiteral("zzznothing"), Tab} << QStringList() << QStringLiteral(">>>") << QStringLiteral("zzznothing")
                              << QStringList();
    // Here the common start goes further than the typed text: "ma" grows to "many", and both names
    // are listed as well.
    QTest::newRow("many matches") << QStringList{QStringLiteral("proc many1 {} {}"), Return, QStringLiteral("proc many2 {} {}"), Return, QStringLiteral("ma"), Tab}
                                  << QStringList{echoed(QStringLiteral("proc many1 {} {}")), echoed(QStringLiteral("proc many2 {} {}")),
                                                 output(QStringLiteral("many1 many2"))}
                                  << QStringLiteral(">>>") << QStringLiteral("many") << QStringList{QStringLiteral("proc many1 {} {}"), QStringLiteral("proc many2 {} {}")};

    // Ctrl+R searches the history backwards.
    const QStringList twoCommands{QStringLiteral("set alpha 1"), Return, QStringLiteral("set beta 2"), Return};
    // What the pane holds before the search begins. Searching adds nothing to it until a match is
    // run.
    const QStringList twoCommandsPane{echoed(QStringLiteral("set alpha 1")), output(QStringLiteral("1")), echoed(QStringLiteral("set beta 2")),
                                      output(QStringLiteral("2"))};
    const QStringList twoCommandsHistory{QStringLiteral("set alpha 1"), QStringLiteral("set beta 2")};
    QTest::newRow("search found") << twoCommands + QStringList{CtrlR, QStringLiteral("alp")} << twoCommandsPane << QStringLiteral("(reverse-i-search)'alp':")
                                  << QStringLiteral("set alpha 1") << twoCommandsHistory;
    // Return on a match ends the search and runs the command shown, which is then recorded once
    // more as the newest.
    QTest::newRow("search runs the match") << twoCommands + QStringList{CtrlR, QStringLiteral("alp"), Return}
                                           << twoCommandsPane + QStringList{echoed(QStringLiteral("set alpha 1")), output(QStringLiteral("1"))}
                                           << QStringLiteral(">>>") << QString() << twoCommandsHistory + QStringList{QStringLiteral("set alpha 1")};
    // "set" first matches the newest entry, "set beta 2"; Ctrl+R again with the same query goes on
    // to the older "set alpha 1".
    QTest::newRow("search again goes older") << twoCommands + QStringList{CtrlR, QStringLiteral("set"), CtrlR} << twoCommandsPane
                                             << QStringLiteral("(reverse-i-search)'set':") << QStringLiteral("set alpha 1") << twoCommandsHistory;
    // The x makes the query match nothing. Taking it back searches for "alp" again and finds the
    // entry again.
    QTest::newRow("search narrowed back") << twoCommands + QStringList{CtrlR, QStringLiteral("alpx"), Backspace} << twoCommandsPane
                                          << QStringLiteral("(reverse-i-search)'alp':") << QStringLiteral("set alpha 1") << twoCommandsHistory;
    // A query without a match turns the label to "failed" and leaves the text that was there
    // before the search.
    QTest::newRow("search not found") << twoCommands + QStringList{QStringLiteral("typed"), CtrlR, QStringLiteral("zz")} << twoCommandsPane
                                      << QStringLiteral("(failed reverse-i-search)'zz':") << QStringLiteral("typed") << twoCommandsHistory;
    // Regression: Return on a match of several lines broke its line at the query instead of running it.
    const QString multiOk = QStringLiteral("if 1 {\nputs multi-ok\n}");
    // The pane of one run; the next row runs the command twice, once typed and once found by the
    // search, and expects these lines twice.
    const QStringList multiOkPane{echoed(QStringLiteral("if 1 {")), continued(QStringLiteral("puts multi-ok")), continued(QStringLiteral("}")),
                                  output(QStringLiteral("multi-ok"))};
    QTest::newRow("search runs a match of several lines")
        << QStringList{QStringLiteral("if 1 {"), Return, QStringLiteral("puts multi-ok"), Return, QStringLiteral("}"), Return, CtrlR, QStringLiteral("multi"),
                       Return}
        << multiOkPane + multiOkPane << QStringLiteral(">>>") << QString() << QStringList{multiOk, multiOk};
    // End leaves the search without running anything: the prompt is back to normal and the match
    // stays in the editor for editing, with its three lines.
    QTest::newRow("search ended keeps a match of several lines whole")
        << QStringList{history({multiOk}), CtrlR, QStringLiteral("multi"), End} << QStringList() << QStringLiteral(">>>") << multiOk
        << QStringList{multiOk};

    // Escape gives up the match too and restores the text typed before the search.
    QTest::newRow("search escaped") << twoCommands + QStringList{QStringLiteral("typed"), CtrlR, QStringLiteral("alp"), Escape} << twoCommandsPane
                                    << QStringLiteral(">>>") << QStringLiteral("typed") << twoCommandsHistory;
}

void TclConsolePromptTest::typedSequence()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, pane);
    QFETCH(QString, prompt);
    QFETCH(QString, line);
    // From here on the name stands for the fetched column and hides the function history() above.
    QFETCH(QStringList, history);

    run(steps);

    // The placeholder is replaced in the expected line only; the pane is compared as the table
    // gives it, so a row cannot expect the directory's path there.
    line.replace(QStringLiteral("%DIR%"), directory->path());
    QCOMPARE(fixture->lines(), pane);
    QCOMPARE(fixture->promptLabel()->text(), prompt);
    // A line break in the expected text decides which editor is to be seen. The console keeps both
    // and shows one of them, so the visibility of both is checked before the text is read from the
    // right one.
    const bool multiLine = line.contains(QLatin1Char('\n'));
    QCOMPARE(fixture->multiLineEditor()->isVisible(), multiLine);
    QCOMPARE(fixture->lineEdit()->isVisible(), !multiLine);
    QCOMPARE(multiLine ? fixture->multiLineEditor()->toPlainText() : fixture->lineEdit()->text(), line);
    QCOMPARE(fixture->console->history(), history);
    // Tab and the other keys leave the focus in the prompt.
    QVERIFY(multiLine ? fixture->multiLineEditor()->hasFocus() : fixture->lineEdit()->hasFocus());
}

// Regression: a recalled command of several lines ran with its line breaks
// turned into spaces.
void TclConsolePromptTest::recalledCommandKeepsItsLineBreaks()
{
    // The last step recalls the command just run, which puts its two lines into the multi-line
    // editor.
    run({QStringLiteral("set y \"one"), Return, QStringLiteral("two\""), Return, Up});
    QCOMPARE(fixture->multiLineEditor()->toPlainText(), QStringLiteral("set y \"one\ntwo\""));
    run({Return});
    // The second run overwrote y, so its value tells what the recalled text really was: with a
    // space for the line break it would be "one two".
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("set y")), QStringLiteral("one\ntwo"));
}

void TclConsolePromptTest::continuationPromptIsSettable()
{
    // The prompt takes effect in the echo of continued lines, where the console adds the space
    // before the text itself; the label beside the editor keeps ">>>".
    fixture->console->setContinuationPrompt(QStringLiteral("cont>"));
    run({QStringLiteral("list a \\"), Return, QStringLiteral("b"), Return});
    QCOMPARE(fixture->lines(),
             (QStringList{echoed(QStringLiteral("list a \\")), QStringLiteral("black:cont> b"), output(QStringLiteral("a b"))}));
    QCOMPARE(fixture->promptLabel()->text(), QStringLiteral(">>>"));
    // An empty continuation prompt is refused with an exception and not taken as a request for the
    // default.
    QVERIFY_EXCEPTION_THROWN(fixture->console->setContinuationPrompt(QString()), std::invalid_argument);
}

// Regression: the line edit's default maximum of 32,767 characters cut a
// pasted command, and the cut text ran.
void TclConsolePromptTest::pastedCommandOverTheLineEditDefaultLimitRunsWhole()
{
    // Long enough to pass 32,767. With the nine characters of "set long " in front the command has
    // 40,009, the size expected below; the pasted line break ends the command and is not part of
    // its entry.
    const QString value(40000, QLatin1Char('x'));
    run({paste(QStringLiteral("set long %1\n").arg(value))});
    // Asks Tcl for the length, which checks the text that ran and not just the text that was
    // recorded or shown.
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("string length $long")), QStringLiteral("40000"));
    QCOMPARE(fixture->console->history().value(0).size(), 40009);
    // A recalled command takes another way into the line edit than a pasted one, so the limit is
    // checked here once more.
    run({Up});
    QCOMPARE(fixture->lineEdit()->text().size(), 40009);
}

namespace {

// A command of a megabyte in which every character tells where it is: the
// offset of each eight-character piece, in its first seven.
QString megabyteCommand()
{
    // 2^20 characters are exactly 131,072 pieces of eight, so the length is 1,048,576 with no
    // remainder. The tests rely on that, and on the final character being a space.
    QString command;
    command.reserve(1 << 20);
    while (command.size() < (1 << 20)) {
        // The size before appending is the piece's own offset, padded to seven digits: "0000000 ",
        // "0000008 ", up to "1048568 ", which still fits. A piece that is lost, doubled or moved
        // therefore shows in a comparison.
        command += QStringLiteral("%1 ").arg(command.size(), 7, 10, QLatin1Char('0'));
    }
    return command;
}

// Keys as QKeySequence reads them, "Left*6000" repeated, "text:" and text to type.
void pressKeys(QWidget *editor, const QStringList &keys)
{
    // Unlike run(), this sends everything to the editor it was given, whichever widget has the
    // focus.
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("text:"))) {
            typeText(editor, key.mid(5));
            continue;
        }
        // "Left*20000" splits into the key and its count, and a key without a count is pressed
        // once. The star is taken by this notation, so a shortcut on the star key itself cannot be
        // written here.
        const QStringList parts = key.split(QLatin1Char('*'));
        const QKeySequence sequence(parts.constFirst());
        const int times = parts.size() > 1 ? parts.at(1).toInt() : 1;
        for (int i = 0; i < times; ++i) {
            QTest::keySequence(editor, sequence);
        }
    }
}

} // namespace

// A recalled command of a megabyte, edited with the keys that move, select,
// copy, kill and undo across its whole length, gives exactly the text and
// cursor a plain line edit would, and the clipboard the whole selection.
void TclConsolePromptTest::megabyteCommandEditedWhole_data()
{
    // The steps start from the recalled command with the cursor at its end, position n. The
    // expected text and cursor are offsets in the whole command, whatever part of it the line edit
    // holds.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("cursor");
    // Not compared when null.
    QTest::addColumn<QString>("clipboard");

    const QString whole = megabyteCommand();
    const int n = int(whole.size());
    // The whole command with a text put in at an offset, as the expected result of typing there.
    const auto insertedAt = [&whole](int position, const QString &text) {
        return whole.left(position) + text + whole.mid(position);
    };

    QTest::newRow("typed at the end") << QStringList{QStringLiteral("text:xy")} << whole + QStringLiteral("xy") << n + 2 << QString();
    QTest::newRow("Home, typed") << QStringList{QStringLiteral("Home"), QStringLiteral("text:ab")} << QStringLiteral("ab") + whole << 2
                                 << QString();
    QTest::newRow("Ctrl+A, typed") << QStringList{QStringLiteral("Ctrl+A"), QStringLiteral("text:ab")} << QStringLiteral("ab") + whole
                                   << 2 << QString();
    QTest::newRow("Home, End, typed") << QStringList{QStringLiteral("Home"), QStringLiteral("End"), QStringLiteral("text:z")}
                                      << whole + QStringLiteral("z") << n + 1 << QString();
    QTest::newRow("Ctrl+E after Ctrl+A") << QStringList{QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+E"), QStringLiteral("text:z")}
                                         << whole + QStringLiteral("z") << n + 1 << QString();
    // The cursor goes from n to n - 20000, and typing one character there moves it on by one, to n
    // - 19999.
    QTest::newRow("left a long way, typed") << QStringList{QStringLiteral("Left*20000"), QStringLiteral("text:q")}
                                            << insertedAt(n - 20000, QStringLiteral("q")) << n - 19999 << QString();
    // A word is one piece, seven digits and a space, so 3000 words back are 24,000 characters. The
    // text ends in a space, so the first step already goes a full piece back.
    QTest::newRow("word left a long way, typed") << QStringList{QStringLiteral("Ctrl+Left*3000"), QStringLiteral("text:q")}
                                                 << insertedAt(n - 24000, QStringLiteral("q")) << n - 23999 << QString();
    QTest::newRow("right a long way from Home, typed")
        << QStringList{QStringLiteral("Home"), QStringLiteral("Right*20000"), QStringLiteral("text:q")} << insertedAt(20000, QStringLiteral("q"))
        << 20001 << QString();
    // From n - 3000, Backspace takes the character before the cursor and Delete the one after it.
    // The text loses offsets n - 3001 and n - 3000, and the cursor ends at n - 3001.
    QTest::newRow("Backspace and Delete in the middle") << QStringList{QStringLiteral("Left*3000"), QStringLiteral("Backspace"),
                                                                       QStringLiteral("Delete")}
                                                        << whole.left(n - 3001) + whole.mid(n - 2999) << n - 3001 << QString();
    // Ctrl+A is taken for the start of the line here, so selecting everything needs Shift as well.
    // Copying leaves text and cursor alone, and the clipboard must hold the full megabyte.
    QTest::newRow("all selected and copied") << QStringList{QStringLiteral("Ctrl+Shift+A"), QStringLiteral("Ctrl+C")} << whole << n << whole;
    QTest::newRow("all selected and typed over") << QStringList{QStringLiteral("Ctrl+Shift+A"), QStringLiteral("text:z")}
                                                 << QStringLiteral("z") << 1 << QString();
    // The selection runs from ten characters before the end to the start, across the whole length;
    // cutting leaves those ten, with the cursor at 0.
    QTest::newRow("selected to the start and cut") << QStringList{QStringLiteral("Left*10"), QStringLiteral("Shift+Home"),
                                                                  QStringLiteral("Ctrl+X")}
                                                   << whole.right(10) << 0 << whole.left(n - 10);
    QTest::newRow("selected to the end from Home and copied")
        << QStringList{QStringLiteral("Home"), QStringLiteral("Right*10"), QStringLiteral("Shift+End"), QStringLiteral("Ctrl+C")} << whole << n
        << whole.mid(10);
    QTest::newRow("killed to the end") << QStringList{QStringLiteral("Home"), QStringLiteral("Right*5"), QStringLiteral("Ctrl+K")}
                                       << whole.left(5) << 5 << QString();
    // What Ctrl+K removed, nearly the whole command, comes back at the cursor, which ends behind
    // the inserted text and so at n.
    QTest::newRow("killed to the end and yanked") << QStringList{QStringLiteral("Home"), QStringLiteral("Right*5"), QStringLiteral("Ctrl+K"),
                                                                 QStringLiteral("Ctrl+Y")}
                                                  << whole << n << QString();
    QTest::newRow("killed to the start") << QStringList{QStringLiteral("Left*5"), QStringLiteral("Ctrl+U")} << whole.right(5) << 0 << QString();
    QTest::newRow("typing undone") << QStringList{QStringLiteral("text:xy"), QStringLiteral("Ctrl+Z")} << whole << n << QString();
    // Undo has to work at the place of the edit, not where the cursor is now: the typed "xy" goes
    // and the cursor returns to n.
    QTest::newRow("typing undone a long way from it")
        << QStringList{QStringLiteral("text:xy"), QStringLiteral("Left*20000"), QStringLiteral("Ctrl+Z")} << whole << n << QString();
    // The reverse case: the cursor is at the end while the edit was at the start, so undo takes it
    // back to 0.
    QTest::newRow("an edit at the start undone from the end")
        << QStringList{QStringLiteral("Home"), QStringLiteral("text:ab"), QStringLiteral("End"), QStringLiteral("Ctrl+Z")} << whole << 0
        << QString();
    // Redo puts the two characters back and leaves the cursor behind them, at n + 2.
    QTest::newRow("undone a long way from it and redone")
        << QStringList{QStringLiteral("text:xy"), QStringLiteral("Left*20000"), QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Shift+Z")}
        << whole + QStringLiteral("xy") << n + 2 << QString();
    // The line was empty when Up recalled the command, so the draft that Down returns to is empty.
    QTest::newRow("Down back to the empty prompt") << QStringList{QStringLiteral("Down")} << QString() << 0 << QString();
}

void TclConsolePromptTest::megabyteCommandEditedWhole()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, command);
    QFETCH(int, cursor);
    QFETCH(QString, clipboard);

    // Gives the clipboard a known content, because it outlives a row: a copy that did nothing
    // could otherwise pass on what an earlier row had left there.
    QApplication::clipboard()->setText(QStringLiteral("copied before"));
    fixture->console->setHistory({megabyteCommand()});
    run({Up});
    pressKeys(fixture->lineEdit(), keys);
    // The command and cursor are asked for through the fixture's helpers, as the line edit may
    // hold just a part of so long a command and its own text and position would then be those of
    // the part.
    QCOMPARE(promptCommand(*fixture->console), command);
    QCOMPARE(promptCursor(*fixture->console), cursor);
    if (!clipboard.isNull()) {
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }
}

// Return runs the whole of a pasted command of a megabyte, edited at its
// end and, recalled, at its start; undo brings back what Return took away.
void TclConsolePromptTest::megabyteCommandRunsWhole()
{
    const QString value = megabyteCommand();
    const QString command = QStringLiteral("set long {%1}").arg(value);
    // The paste has no line break at its end, so the command stays in the editor and can be
    // changed before it runs.
    run({paste(command)});
    // Left steps back over the closing brace, so the y becomes the last character of the value. In
    // the line edit Return runs the command with the cursor anywhere in it.
    pressKeys(fixture->lineEdit(), {QStringLiteral("Left"), QStringLiteral("text:y"), QStringLiteral("Return")});
    QCOMPARE(fixture->console->history().constLast(), QStringLiteral("set long {%1y}").arg(value));
    QVERIFY(promptCommand(*fixture->console).isEmpty());
    // The comparison is made inside Tcl against the full value, so a command that was cut or run
    // from the visible part alone would give 0.
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("string equal $long {%1y}").arg(value)), QStringLiteral("1"));
    // Ctrl+Z gives the whole of it back, as it does a short command.
    pressKeys(fixture->lineEdit(), {QStringLiteral("Ctrl+Z")});
    QCOMPARE(promptCommand(*fixture->console), QStringLiteral("set long {%1y}").arg(value));

    run({Up});
    // "set long {" has ten characters, so the z goes directly behind the brace and becomes the
    // first character of the value; the y from the first run is still at its end.
    pressKeys(fixture->lineEdit(), {QStringLiteral("Home"), QStringLiteral("Right*10"), QStringLiteral("text:z"), QStringLiteral("Return")});
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("string equal $long {z%1y}").arg(value)), QStringLiteral("1"));
}

// Assistive technology reads the whole of a command of a megabyte, not the
// part the line edit holds, and selects and edits it by offsets in the whole.
void TclConsolePromptTest::megabyteCommandReadWholeByAssistiveTechnology()
{
    const QString whole = megabyteCommand();
    fixture->console->setHistory({whole});
    run({Up});
    // Qt keeps the interface and deletes it with the widget, so the test does not free it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fixture->lineEdit());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Value), whole);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(whole.size()));
    QCOMPARE(text->cursorPosition(), int(whole.size()));
    // The end offset is exclusive: 8 to 15 are the seven digits of the second piece, which spell
    // their own offset.
    QCOMPARE(text->text(8, 15), QStringLiteral("0000008"));

    // A selection at the far end from the cursor, copied with the keys.
    text->setSelection(0, 16, 23);
    // Values that no selection has, so a call that left them unset would fail the comparisons.
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 16);
    QCOMPARE(end, 23);
    // The selection was made through the accessibility interface and is copied with the keyboard,
    // which shows that both work on the same one.
    QTest::keyClick(fixture->lineEdit(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0000016"));

    // A character's place on screen leads back to its offset.
    text->setCursorPosition(500000);
    QCOMPARE(text->cursorPosition(), 500000);
    // 500,000 is a multiple of eight, so a piece starts at the cursor and this is its fourth
    // digit, near enough to the cursor to be on screen.
    const QRect rect = text->characterRect(500003);
    QVERIFY(!rect.isEmpty());
    // The point is one pixel inside the character's left edge, clear of the border where it could
    // count for the neighbour.
    QCOMPARE(text->offsetAtPoint(QPoint(rect.left() + 1, rect.center().y())), 500003);

    // Edits by offsets in the whole command.
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    editable->insertText(8, QStringLiteral("ab"));
    // The two inserted characters have moved everything behind them, so the last piece now lies
    // from size - 8 + 2 to size + 2. What is left is the first piece, "ab", and the rest without
    // its final eight characters.
    editable->deleteText(int(whole.size()) - 8 + 2, int(whole.size()) + 2);
    QCOMPARE(promptCommand(*fixture->console), whole.left(8) + QStringLiteral("ab") + whole.mid(8, whole.size() - 16));
}

void TclConsolePromptTest::manyCandidatesAreCappedAndSaid()
{
    // Run on the interpreter directly, so the pane stays empty and its one line can only come from
    // the completion.
    fixture->interpreter().executeCommand(QStringLiteral("for {set i 0} {$i < 150} {incr i} {proc capped$i {} {}}"));
    run({QStringLiteral("capp"), Tab});
    const QStringList lines = fixture->lines();
    QCOMPARE(lines.size(), 1);
    // Of the 150 procedures 100 are listed, and the end of the line tells how many were left out.
    QVERIFY2(lines.first().endsWith(QLatin1String(" (50 more not shown)")), qPrintable(lines.first()));
    // The cap affects the list, not the completion: the common start of the names, "capped", is
    // still filled in.
    QCOMPARE(fixture->lineEdit()->text(), QStringLiteral("capped"));
}

void TclConsolePromptTest::tabCandidateLineWrittenOnEveryTab_data()
{
    // The steps use a word with several candidates that cannot grow, so the line shows the same
    // text at each Tab and the number of candidate lines is what differs.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("candidateLines");

    QTest::newRow("one Tab") << QStringList{QStringLiteral("string to"), Tab} << 1;
    QTest::newRow("Tab again on the same word") << QStringList{QStringLiteral("string to"), Tab, Tab, Tab} << 1;
    // The word is the same again after x and Backspace, but it has changed in between, and that is
    // enough for the list to be written again.
    QTest::newRow("Tab again after the word changed") << QStringList{QStringLiteral("string to"), Tab, QStringLiteral("x"), Backspace, Tab} << 2;
    // Running a command starts a new line, so the same word typed again counts as new.
    QTest::newRow("Tab again after a command") << QStringList{QStringLiteral("string to"), Tab, Return, QStringLiteral("string to"), Tab} << 2;
}

void TclConsolePromptTest::tabCandidateLineWrittenOnEveryTab()
{
    // Repeated Tabs on an unchanged word show its candidates once; a changed word shows them again.
    QFETCH(QStringList, steps);
    QFETCH(int, candidateLines);
    run(steps);
    // Counts the pane lines equal to the candidate line; the echo and the message from running
    // "string to" do not match and are left out.
    QCOMPARE(fixture->lines().count(output(QStringLiteral("tolower totitle toupper"))), candidateLines);
}

void TclConsolePromptTest::tabCandidateLineWrapsInsideACandidate()
{
    // A candidate line wider than the pane wraps between candidates only, at any width of the pane.
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // The tail has 1 to 11 x's, in a mixed order: i = 1 gives 8 and i = 3 gives 11. Names of
        // uneven length put the wrapping point in a different place on each line.
        names << QStringLiteral("wrapcheck_%1_%2").arg(i).arg(QString(i * 7 % 11 + 1, QLatin1Char('x')));
    }
    fixture->interpreter().executeCommand(QStringLiteral("foreach name {%1} {proc $name {} {}}").arg(names.join(QLatin1Char(' '))));
    run({QStringLiteral("wrapch"), Tab});
    // The candidates are expected sorted by character code, where a digit comes before the
    // underscore: "wrapcheck_10_" stands before "wrapcheck_1_".
    names.sort();
    const QString candidates = names.join(QLatin1Char(' '));
    QCOMPARE(paneLines(fixture->pane()).first(), candidates);
    // The candidates are the pane's first block, since the procedures were made without the
    // prompt. The test wraps this one block again at each width and does not change its text.
    const QTextBlock line = fixture->pane()->document()->firstBlock();
    QSet<int> candidateStarts;
    // Adds up the names and the single space after each: the first, "wrapcheck_0_x", has 13
    // characters, so the second candidate starts at 14. A wrapped line may start at these offsets
    // only.
    for (int at = 0, i = 0; i < names.size(); at += names.at(i).size() + 1, ++i) {
        candidateStarts.insert(at);
    }

    for (const int width : {400, 523, 610, 900}) {
        fixture->console->resize(width, 400);
        // The resize may reach the widget later, so its width is waited for before the wrapping is
        // looked at.
        QTRY_COMPARE(fixture->console->width(), width);
        // The result is not needed: asking for the rectangle makes the document lay the block out,
        // so that the lines read below are those of the new width.
        fixture->pane()->document()->documentLayout()->blockBoundingRect(line);
        const QTextLayout *layout = line.layout();
        // Without a second line there would be no wrapping to check and the loop would prove
        // nothing.
        QVERIFY2(layout->lineCount() > 1, qPrintable(QString::number(width)));
        // Stops where the candidates end, as the block may hold text after them whose wrapping is
        // not tested here.
        for (int i = 0; i < layout->lineCount() && layout->lineAt(i).textStart() < candidates.size(); ++i) {
            const QTextLine shown = layout->lineAt(i);
            QVERIFY2(candidateStarts.contains(shown.textStart()),
                     qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(line.text().mid(shown.textStart(), shown.textLength()))));
            // Breaking between candidates must not be bought with a line that runs out of view.
            QVERIFY(shown.naturalTextWidth() <= fixture->pane()->viewport()->width());
        }
    }
}

// Completing asks the interpreter questions; what a script sees afterwards
// must be what it saw before.
void TclConsolePromptTest::completionLeavesTheInterpreterStateAlone()
{
    ITclInterpreter &interpreter = fixture->interpreter();
    // Leaves a known error behind: errorInfo gets a trace and errorCode the value NONE, which the
    // end of the test looks for again.
    interpreter.executeCommand(QStringLiteral("catch {error boom} message"));
    const QString errorInfo = interpreter.executeCommand(QStringLiteral("set errorInfo"));
    interpreter.executeCommand(QStringLiteral("namespace eval exported {namespace export one; proc one {} {}; namespace ensemble create}"));
    Tcl_Interp *interp = interpreter.tclInterp();
    // Set by hand and after the last command of the preparation, because a further
    // executeCommand() would replace the result that the completion is to leave alone.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("kept", -1));

    // A query that fails (the ensemble asked with a wrong subcommand) and one
    // into a namespace that does not exist.
    run({QStringLiteral("exported o"), Tab});
    QCOMPARE(fixture->lineEdit()->text(), QStringLiteral("exported one"));
    // Emptied directly, not with a key, so the next word starts on a clean line and nothing but
    // completion touches the interpreter.
    fixture->lineEdit()->clear();
    run({QStringLiteral("zzz::none::x"), Tab});

    // Has to be read first: the two commands below run in the same interpreter and leave results
    // of their own.
    QCOMPARE(QString::fromUtf8(Tcl_GetStringResult(interp)), QStringLiteral("kept"));
    QCOMPARE(interpreter.executeCommand(QStringLiteral("set errorInfo")), errorInfo);
    QCOMPARE(interpreter.executeCommand(QStringLiteral("set errorCode")), QStringLiteral("NONE"));
}

void TclConsolePromptTest::completionInABrokenNamespaceKeepsThePrompt()
{
    // An ensemble whose map names what cannot be listed, and a command whose
    // name lookup fails, leave the prompt as it was.
    fixture->interpreter().executeCommand(QStringLiteral("namespace eval broken {namespace ensemble create -subcommands {one two} -unknown {error x}}"));
    // The subcommands one and two have no commands behind them, but completion can still offer
    // them by name: "t" fits two alone.
    run({QStringLiteral("broken t"), Tab});
    QCOMPARE(fixture->lineEdit()->text(), QStringLiteral("broken two"));
    fixture->lineEdit()->clear();
    // Path completion asks the interpreter's glob, so a glob that fails makes the query fail.
    // Renaming keeps the real one and affects this test's interpreter only.
    fixture->interpreter().executeCommand(QStringLiteral("rename ::glob ::realGlob; proc ::glob args {error {no globbing here}}"));
    run({QStringLiteral("puts ./x"), Tab});
    QCOMPARE(fixture->lineEdit()->text(), QStringLiteral("puts ./x"));
    // The single line is the reason for the second failure, in the error colour; the completion of
    // "broken t" before it wrote nothing.
    QCOMPARE(fixture->lines(), QStringList{QStringLiteral("red:Completion failed: no globbing here")});
    QVERIFY(fixture->lineEdit()->hasFocus());
}

void TclConsolePromptTest::completionOfAnUnusualLine_data()
{
    QTest::addColumn<QString>("before");

    // Regression: each open bracket was followed to the line's end by a call
    // of its own, so a long pasted line held the host for minutes or
    // overflowed the stack.
    QTest::newRow("many open brackets") << QString(100000, QLatin1Char('['));
    // Regression: a NUL character was taken for the closer of the line itself,
    // and the reading went past its bottom.
    QTest::newRow("nul character") << QStringLiteral("x") + QChar(0) + QStringLiteral("; ");
}

void TclConsolePromptTest::completionOfAnUnusualLine()
{
    QFETCH(QString, before);

    // Put in whole, so the Tab is the sole key involved. The text before "set_pro" ends in a place
    // where a command can start, behind an open bracket or a semicolon.
    fixture->lineEdit()->setText(before + QStringLiteral("set_pro"));
    run({Tab});
    // The completion still finds the command at the end of the line and leaves everything before
    // it as it was.
    QCOMPARE(fixture->lineEdit()->text(), before + QStringLiteral("set_prompt"));
}

void TclConsolePromptTest::ctrlTabAndShiftTabStillMoveTheFocus_data()
{
    // Key and modifiers are stored as plain numbers and cast back in the test, so the table needs
    // no column types of Qt's enums.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("ctrl+tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
    // Qt delivers Tab with Shift held as Key_Backtab, so that is the key to send.
    QTest::newRow("shift+tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+shift+tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
}

void TclConsolePromptTest::ctrlTabAndShiftTabStillMoveTheFocus()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // The console stands between two buttons, so the focus has somewhere to go forwards and
    // backwards.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QPushButton(QStringLiteral("before"));
    layout->addWidget(before);
    ConsoleFixture embedded(&window);
    layout->addWidget(embedded.console.get());
    auto *after = new QPushButton(QStringLiteral("after"));
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    embedded.lineEdit()->setFocus();
    QTRY_VERIFY(embedded.lineEdit()->hasFocus());

    // Plain Tab belongs to completion, even on an empty line, and must not move the focus; this is
    // the contrast to the key under test.
    QTest::keyClick(embedded.lineEdit(), Qt::Key_Tab);
    QVERIFY(embedded.lineEdit()->hasFocus());

    QTest::keyClick(embedded.lineEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!embedded.lineEdit()->hasFocus());
    // Adding the console to the layout made it a child of the window, which deletes its children;
    // the fixture gives up its ownership here.
    embedded.console.release();
}

// The prompt takes a key of the host's only while the focus is in it and the
// key means something there: Ctrl+R always, Escape with a command pending.
void TclConsolePromptTest::hostShortcutsStayTheHosts()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("host"));
    layout->addWidget(button);
    ConsoleFixture embedded(&window);
    layout->addWidget(embedded.console.get());
    // Count how often the host's own actions fire, so a count that stays still means that the
    // prompt took the key.
    int searches = 0;
    int escapes = 0;
    auto *search = new QAction(&window);
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(search, &QAction::triggered, &window, [&searches] { ++searches; });
    window.addAction(search);
    auto *escape = new QAction(&window);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, &window, [&escapes] { ++escapes; });
    window.addAction(escape);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit *lineEdit = embedded.lineEdit();
    lineEdit->setFocus();
    QTRY_VERIFY(lineEdit->hasFocus());

    // Qt Test offers a key press to the application's shortcuts, as a real one would be, so the
    // prompt has to claim Ctrl+R before the host's action gets it.
    QTest::keyClick(lineEdit, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(searches, 0);
    // This Escape ends the search started by the line above, so it is still the prompt's.
    QTest::keyClick(lineEdit, Qt::Key_Escape);
    QCOMPARE(escapes, 0);
    // Nothing pending nor searched any more: Escape is the host's.
    QTest::keyClick(lineEdit, Qt::Key_Escape);
    QCOMPARE(escapes, 1);

    // The open brace and Return leave a command pending, which makes the next Escape the prompt's
    // once more: the count stays at 1.
    typeText(lineEdit, QStringLiteral("proc f {} {"));
    QTest::keyClick(lineEdit, Qt::Key_Return);
    QTest::keyClick(lineEdit, Qt::Key_Escape);
    QCOMPARE(escapes, 1);
    QCOMPARE(embedded.promptLabel()->text(), QStringLiteral(">>>"));

    // With the focus outside the prompt the same Ctrl+R reaches the host's action, although the
    // console is in the same window.
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(searches, 1);
    embedded.console.release();
}

void TclConsolePromptTest::historyRestoredFromAHostsList()
{
    // The entry of blanks is dropped on the way in, so two of the three remain, in their order.
    fixture->console->setHistory({QStringLiteral("set restored 1"), QStringLiteral("  "), QStringLiteral("proc p {} {\nreturn 2\n}")});
    QCOMPARE(fixture->console->history(), (QStringList{QStringLiteral("set restored 1"), QStringLiteral("proc p {} {\nreturn 2\n}")}));
    // Up recalls the procedure, moves up its two lines, then recalls the older one.
    run({Up, Up, Up, Up, Return});
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("set restored")), QStringLiteral("1"));
    run({QStringLiteral("history list"), Return});
    // Skips the echo and the result of "set restored 1". The list holds the restored entries as 1
    // and 2, the run from Up as 3 and the listing command itself as 4, so a command is recorded
    // before it runs. Later lines of the procedure carry no number, and the list ends in an empty
    // line.
    QCOMPARE(fixture->lines().mid(2),
             (QStringList{echoed(QStringLiteral("history list")), output(QStringLiteral("   1  set restored 1")),
                          output(QStringLiteral("   2  proc p {} {")), output(QStringLiteral("return 2")), output(QStringLiteral("}")),
                          output(QStringLiteral("   3  set restored 1")), output(QStringLiteral("   4  history list")), QString()}));

    QStringList many;
    for (int i = 0; i < 120; ++i) {
        many << QStringLiteral("set i %1").arg(i);
    }
    fixture->console->setHistory(many);
    // The history keeps the newest 100: of 120 entries the first 20 go, and "set i 20" is now the
    // oldest.
    QCOMPARE(fixture->console->history(), many.mid(20));
}

void TclConsolePromptTest::standardInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("typedWhileReading");
    QTest::addColumn<QStringList>("pane");

    // The script's prompt has no line break, so the answer is expected on the same pane line, each
    // part in its own colour. The variable's value then follows as the result.
    const QString prompted = QStringLiteral("puts -nonewline \"Name: \"; flush stdout; gets stdin name; set name");
    QTest::newRow("gets answered") << prompted << QStringList{QStringLiteral("Bob"), Return}
                                   << QStringList{echoed(prompted), QStringLiteral("blue:Name: black:Bob"), output(QStringLiteral("Bob"))};
    // read goes on until the end of the input, which Ctrl+D on an empty line gives. Mapping the
    // line breaks to "|" puts the result on one line and shows that each Return added one: "a|b|".
    const QString readAll = QStringLiteral("string map {\\n |} [read stdin]");
    QTest::newRow("read until ctrl+d") << readAll << QStringList{QStringLiteral("a"), Return, QStringLiteral("b"), Return, CtrlD}
                                       << QStringList{echoed(readAll), QStringLiteral("black:a"), QStringLiteral("black:b"), output(QStringLiteral("a|b|"))};
    // Ctrl+D makes the first gets return -1 with eof at 1. That end holds for one read: the next
    // gets waits again, returns 1 as the length of "c", and eof is back to 0.
    const QString endOfFile = QStringLiteral("list [gets stdin line] [eof stdin] [gets stdin line] $line [eof stdin]");
    QTest::newRow("end of file once") << endOfFile << QStringList{CtrlD, QStringLiteral("c"), Return}
                                      << QStringList{echoed(endOfFile), QStringLiteral("black:c"), output(QStringLiteral("-1 1 1 c 0"))};
    // Both lines arrive in one paste while the first gets is waiting; the second line is kept
    // until the second gets asks for it.
    const QString twoLines = QStringLiteral("list [gets stdin] [gets stdin]");
    QTest::newRow("pasted lines typed ahead") << twoLines << QStringList{paste(QStringLiteral("x\ny\n"))}
                                              << QStringList{echoed(twoLines), QStringLiteral("black:x"), QStringLiteral("black:y"), output(QStringLiteral("x y"))};
    // Ctrl+C ends the waiting command itself: gets gives no result, and the pane shows that it was
    // stopped.
    QTest::newRow("stopped") << QStringLiteral("gets stdin") << QStringList{CtrlC}
                             << QStringList{echoed(QStringLiteral("gets stdin")), QStringLiteral("red:Command stopped")};
}

void TclConsolePromptTest::standardInput()
{
    // A script reading stdin waits, with Qt's events running, for what is
    // typed at the prompt; the lines it reads are shown but not recorded.
    QFETCH(QString, command);
    QFETCH(QStringList, typedWhileReading);
    QFETCH(QStringList, pane);

    // Set by the nested typing; without it a command that did not wait at all would not be told
    // apart from one that was answered.
    bool typed = false;
    // Queued before the command starts, because the call below does not return while the script
    // waits. The timer needs running events, and the wait provides them, so the typing falls into
    // the middle of the read.
    QTimer::singleShot(0, fixture->console.get(), [&] {
        run(typedWhileReading);
        typed = true;
    });
    // Comes back when the script has read its input and ended, so everything below sees the
    // finished state.
    run({command, Return});
    QVERIFY(typed);
    QCOMPARE(fixture->lines(), pane);
    // The command is recorded; the lines it read from the prompt are input, not commands, and must
    // not be.
    QCOMPARE(fixture->console->history(), QStringList{command});
    QCOMPARE(fixture->lineEdit()->text(), QString());

    // The prompt takes commands again.
    run({QStringLiteral("set next 1"), Return});
    QCOMPARE(fixture->lines().constLast(), output(QStringLiteral("1")));
}

// Regression: `gets stdin` read the process's own terminal, or returned at
// once when there was none.
void TclConsolePromptTest::standardInputIsNoTerminal()
{
    // With blocking off, gets must return an empty line at once. fblocked 1 and eof 0 then tell
    // that there is no input yet, not that it has ended; the first {} is the empty result of
    // fconfigure.
    QCOMPARE(fixture->interpreter().executeCommand(QStringLiteral("list [fconfigure stdin -blocking 0] [gets stdin] [fblocked stdin] [eof stdin]")),
             QStringLiteral("{} {} 1 0"));
}

// Provides main() with the application object that widgets, focus and clipboard need. The moc
// output is included after it because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(TclConsolePromptTest)
#include "tst_tclconsoleprompt.moc"
