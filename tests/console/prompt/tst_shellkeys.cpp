/*
 * Checks the shell-style editing keys of a console's prompt by sending key presses to an active
 * window and reading back the line, cursor, selection, clipboard, output pane and history. A host
 * window whose own shortcuts clash with those keys is built before each test and each table row
 * and destroyed after it, so kills, history and output start empty, while the system clipboard
 * outlives it and is filled afresh by the tests that check it. One table covers the single keys
 * and short key runs. The other tests cover what a row cannot express: focus outside the prompt,
 * undo steps, a command in progress and two consoles at once. Window activation and focus must
 * come before any key, since shortcuts depend on both.
 */
#include "../recordingconsole.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The clipboard and the X11 selection get different texts, so a key that writes to one, or copies
// one over the other, shows up in the comparison.
const QString copiedText = QStringLiteral("copied before");
const QString selectedText = QStringLiteral("selected before");
const QString earlierOutput = QStringLiteral("earlier output");

// Keys separated by spaces, each as QKeySequence reads it ("Alt+Backspace").
void typeKeys(QWidget *widget, const QString &keys)
{
    // Skipping empty parts means a doubled space yields no empty name, which would otherwise
    // become an empty key sequence.
    const QStringList names = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        QTest::keySequence(widget, QKeySequence(name));
    }
}

} // namespace

// A host's window: a File menu, its own Ctrl+W and Ctrl+L, a button to take
// the focus, and a console.
class HostWindow : public QMainWindow
{
public:
    // Child widgets are handed to Qt's parent ownership: the menu to the menu bar, the button and
    // console to the central widget through its layout, and the central widget to the window. The
    // public pointers are therefore valid only as long as the window is.
    HostWindow()
    {
        // Keeps the menu bar a widget inside the window even on platforms with a system-wide one,
        // so that Alt+F reaches it and its menu can be watched.
        menuBar()->setNativeMenuBar(false);
        // The ampersand makes Alt+F the menu's mnemonic, the same chord the prompt uses to move
        // forward a word.
        fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
        fileMenu->addAction(QStringLiteral("&Quit"));
        closeAction = addShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        clearAction = addShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        button = new QPushButton(QStringLiteral("host"));
        layout->addWidget(button);
        console = new RecordingConsole;
        layout->addWidget(console);
        setCentralWidget(central);
        resize(600, 400);
    }

    QMenu *fileMenu = nullptr;
    QAction *closeAction = nullptr;
    QAction *clearAction = nullptr;
    QPushButton *button = nullptr;
    RecordingConsole *console = nullptr;

private:
    // The action is added to the window itself and to no menu. With QAction's default window
    // context its shortcut fires whichever widget in the window has the focus, unless that widget
    // claims the key first.
    QAction *addShortcut(const QKeySequence &keys)
    {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        addAction(action);
        return action;
    }
};

class ShellKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these two slots by name and runs them around each test function, and around
    // each row of a data-driven one.
    void init();
    void cleanup();

    // Paired with the next slot by its _data suffix: it fills the table, and the test then runs
    // once per row.
    void keysEditTheLineAndLeaveTheClipboard_data();
    void keysEditTheLineAndLeaveTheClipboard();
    void hostKeysFireWhenTheFocusIsElsewhere();
    void undoAndRedoTakeAnEditBackAndForth();
    void ctrlLDoesNothingWhileACommandRuns();
    void killRingIsEachConsolesOwn();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test.
    void focusPrompt();

    std::unique_ptr<HostWindow> window;
};

void ShellKeysTest::init()
{
    window = std::make_unique<HostWindow>();
    window->show();
    window->activateWindow();
    // Activation is asynchronous on many platforms. Without the wait, setting the focus and
    // sending shortcut keys could happen while another window is still active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    focusPrompt();
}

void ShellKeysTest::cleanup()
{
    // Runs after a failed test as well, so a check that returns early still leaves no window
    // behind to take the focus from the next test.
    window.reset();
}

void ShellKeysTest::focusPrompt()
{
    window->console->lineEdit()->setFocus();
    QTRY_VERIFY(window->console->lineEdit()->hasFocus());
}

// Values are streamed in the order the columns are added, and the names must match the QFETCH
// calls in the test. Plain literals such as "Alt+B" are turned into QString by Qt Test. Cursor
// positions count UTF-16 units, as QLineEdit does.
void ShellKeysTest::keysEditTheLineAndLeaveTheClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedCursor");
    // What is selected afterwards; only Ctrl+Shift+A selects.
    QTest::addColumn<QString>("expectedSelection");
    QTest::addColumn<bool>("paneCleared");

    const QString line = QStringLiteral("puts [lindex $argv 0]");
    // Positions in line: 0 its start, 16 the middle of "$argv" (after "$ar"), 21 its end.
    QTest::newRow("Alt+B at start") << line << 0 << "Alt+B" << line << 0 << QString() << false;
    // Back from 16 the word part is "ar", so the cursor stops at 14, after the "$", which is not
    // part of a word.
    QTest::newRow("Alt+B in middle") << line << 16 << "Alt+B" << line << 14 << QString() << false;
    // The second press starts at 14, skips the "$" and the space, then crosses "lindex" to 6, just
    // after the bracket.
    QTest::newRow("Alt+B in a word") << line << 16 << "Alt+B Alt+B" << line << 6 << QString() << false;
    QTest::newRow("Alt+B at end") << line << 21 << "Alt+B" << line << 19 << QString() << false;
    // Forward movement stops at the end of a word, not at the start of the next: 0 goes to 4,
    // before the space.
    QTest::newRow("Alt+F at start") << line << 0 << "Alt+F" << line << 4 << QString() << false;
    QTest::newRow("Alt+F in middle") << line << 16 << "Alt+F" << line << 18 << QString() << false;
    QTest::newRow("Alt+F at end") << line << 21 << "Alt+F" << line << 21 << QString() << false;

    QTest::newRow("Alt+D at start") << line << 0 << "Alt+D" << QStringLiteral(" [lindex $argv 0]") << 0 << QString() << false;
    QTest::newRow("Alt+D in middle") << line << 16 << "Alt+D" << QStringLiteral("puts [lindex $ar 0]") << 16 << QString() << false;
    // From 12 the kill takes the space and the "$" along with "argv", up to 18. What is left joins
    // "puts [lindex" to " 0]".
    QTest::newRow("Alt+D over punctuation") << line << 12 << "Alt+D" << QStringLiteral("puts [lindex 0]") << 12 << QString() << false;
    QTest::newRow("Alt+D at end") << line << 21 << "Alt+D" << line << 21 << QString() << false;

    QTest::newRow("Alt+Backspace at start") << line << 0 << "Alt+Backspace" << line << 0 << QString() << false;
    // Only "ar" goes, from 14 to 16, and the "$" stays. Ctrl+W from the same place takes the "$"
    // too and ends at 13.
    QTest::newRow("Alt+Backspace in middle") << line << 16 << "Alt+Backspace" << QStringLiteral("puts [lindex $gv 0]") << 14 << QString()
                                             << false;
    QTest::newRow("Alt+Backspace at end") << line << 21 << "Alt+Backspace" << QStringLiteral("puts [lindex $argv ") << 19 << QString()
                                          << false;

    // Ctrl+W takes everything back to the whitespace, brackets and $ too.
    QTest::newRow("Ctrl+W at start") << line << 0 << "Ctrl+W" << line << 0 << QString() << false;
    QTest::newRow("Ctrl+W in middle") << line << 16 << "Ctrl+W" << QStringLiteral("puts [lindex gv 0]") << 13 << QString() << false;
    QTest::newRow("Ctrl+W at end") << line << 21 << "Ctrl+W" << QStringLiteral("puts [lindex $argv ") << 19 << QString() << false;
    // Whitespace directly before the cursor goes first, then the word: from 8 back over three
    // spaces and the "a" to 4.
    QTest::newRow("Ctrl+W after spaces") << QStringLiteral("set a   ") << 8 << "Ctrl+W" << QStringLiteral("set ") << 4 << QString()
                                         << false;

    QTest::newRow("Ctrl+T at start") << QStringLiteral("sl") << 0 << "Ctrl+T" << QStringLiteral("sl") << 0 << QString() << false;
    // Swaps the characters on either side of the cursor and steps past them: at 3 the "s" and "t"
    // change places and the cursor goes to 4.
    QTest::newRow("Ctrl+T in middle") << QStringLiteral("pust") << 3 << "Ctrl+T" << QStringLiteral("puts") << 4 << QString() << false;
    // Because the cursor advances each time, repeats carry one character along: "abcd" becomes
    // "bacd", "bcad", then "bcda", with the cursor at 2, 3 and 4.
    QTest::newRow("Ctrl+T drags on") << QStringLiteral("abcd") << 1 << "Ctrl+T Ctrl+T Ctrl+T" << QStringLiteral("bcda") << 4 << QString()
                                     << false;
    // With nothing to the right, the two characters before the cursor are swapped and the cursor
    // stays put.
    QTest::newRow("Ctrl+T at end") << QStringLiteral("ls -la") << 6 << "Ctrl+T" << QStringLiteral("ls -al") << 6 << QString() << false;
    QTest::newRow("Ctrl+T on one character") << QStringLiteral("x") << 1 << "Ctrl+T" << QStringLiteral("x") << 1 << QString() << false;
    // The emoji takes two UTF-16 units, so the text is 3 long. Swapping single units would split
    // the pair and leave invalid text.
    QTest::newRow("Ctrl+T keeps a surrogate pair whole")
        << QStringLiteral("a\U0001F600") << 3 << "Ctrl+T" << QStringLiteral("\U0001F600a") << 3 << QString() << false;

    QTest::newRow("Ctrl+K at start") << line << 0 << "Ctrl+K" << QString() << 0 << QString() << false;
    QTest::newRow("Ctrl+K in middle") << line << 16 << "Ctrl+K" << QStringLiteral("puts [lindex $ar") << 16 << QString() << false;
    QTest::newRow("Ctrl+K at end") << line << 21 << "Ctrl+K" << line << 21 << QString() << false;
    QTest::newRow("Ctrl+U at start") << line << 0 << "Ctrl+U" << line << 0 << QString() << false;
    // Kills from the start of the line up to the cursor, not the whole line: the first 16
    // characters go and "gv 0]" stays, with the cursor at 0.
    QTest::newRow("Ctrl+U in middle") << line << 16 << "Ctrl+U" << QStringLiteral("gv 0]") << 0 << QString() << false;
    QTest::newRow("Ctrl+U at end") << line << 21 << "Ctrl+U" << QString() << 0 << QString() << false;

    // Ctrl+Y yanks the last kill, never the clipboard.
    QTest::newRow("Ctrl+Y with nothing killed") << line << 5 << "Ctrl+Y" << line << 5 << QString() << false;
    // Ctrl+K at 4 kills " hello" with its leading space, so yanking it at the start gives "
    // helloputs" and leaves the cursor after the six yanked characters.
    QTest::newRow("Ctrl+Y at start") << QStringLiteral("puts hello") << 4 << "Ctrl+K Home Ctrl+Y" << QStringLiteral(" helloputs") << 6
                                     << QString() << false;
    // Ctrl+W leaves "puts " with the cursor at 5. Two steps left put it at 3, and the five
    // characters of "hello" move it to 8.
    QTest::newRow("Ctrl+Y in middle") << QStringLiteral("puts hello") << 10 << "Ctrl+W Left Left Ctrl+Y" << QStringLiteral("puthellos ")
                                      << 8 << QString() << false;
    QTest::newRow("Ctrl+Y at end") << QStringLiteral("puts hello") << 0 << "Alt+D End Ctrl+Y" << QStringLiteral(" helloputs") << 10
                                   << QString() << false;
    // A yank does not use up the entry: the second one inserts "ab" again.
    QTest::newRow("Ctrl+Y twice") << QStringLiteral("ab") << 2 << "Ctrl+U Ctrl+Y Ctrl+Y" << QStringLiteral("abab") << 4 << QString()
                                  << false;
    // Kills in a row are one entry, each in its place; anything between starts another.
    QTest::newRow("kills in a row yank as one") << QStringLiteral("set a b c") << 9 << "Ctrl+W Ctrl+W Ctrl+Y"
                                                << QStringLiteral("set a b c") << 9 << QString() << false;
    // Alt+D appends and Ctrl+U prepends. From 4, "two" is killed first, then "one " goes in front
    // of it, so the entry reads "one two" and the yank restores the line with the cursor at 7.
    QTest::newRow("kills both ways yank as one") << QStringLiteral("one two three") << 4 << "Alt+D Ctrl+U Ctrl+Y"
                                                 << QStringLiteral("one two three") << 7 << QString() << false;
    // Left and Right return the cursor to 8 but still end the run. The second Ctrl+W kills "b " as
    // an entry of its own, so the yank brings back "b " without the "c".
    QTest::newRow("a move between kills starts a new entry")
        << QStringLiteral("set a b c") << 9 << "Ctrl+W Left Right Ctrl+W Ctrl+Y" << QStringLiteral("set a b ") << 8 << QString() << false;
    // A recalled command keeps its line breaks; yanking them back runs nothing.
    QTest::newRow("yanked line breaks do not run") << QStringLiteral("proc p {} {\nreturn 1\n}") << 22 << "Ctrl+U Ctrl+Y"
                                                   << QStringLiteral("proc p {} {\nreturn 1\n}") << 22 << QString() << false;

    // Ctrl+L clears the pane and keeps the line as it is.
    QTest::newRow("Ctrl+L at start") << line << 0 << "Ctrl+L" << line << 0 << QString() << true;
    QTest::newRow("Ctrl+L in middle") << line << 16 << "Ctrl+L" << line << 16 << QString() << true;
    QTest::newRow("Ctrl+L at end") << line << 21 << "Ctrl+L" << line << 21 << QString() << true;

    // Ctrl+A and Ctrl+E go to the ends of the line; the next key types there.
    QTest::newRow("Ctrl+A at start") << line << 0 << "Ctrl+A" << line << 0 << QString() << false;
    QTest::newRow("Ctrl+A in middle") << line << 16 << "Ctrl+A" << line << 0 << QString() << false;
    QTest::newRow("Ctrl+A at end") << line << 21 << "Ctrl+A" << line << 0 << QString() << false;
    // The typed key arrives without Shift, hence the lower-case "x" in front of the line.
    QTest::newRow("Ctrl+A then a key") << line << 16 << "Ctrl+A X" << QStringLiteral("x") + line << 1 << QString() << false;
    QTest::newRow("Ctrl+E at start") << line << 0 << "Ctrl+E" << line << 21 << QString() << false;
    QTest::newRow("Ctrl+E in middle") << line << 16 << "Ctrl+E" << line << 21 << QString() << false;
    QTest::newRow("Ctrl+E at end") << line << 21 << "Ctrl+E" << line << 21 << QString() << false;
    // Select-all moves to Ctrl+Shift+A.
    QTest::newRow("Ctrl+Shift+A selects all") << line << 16 << "Ctrl+Shift+A" << line << 21 << line << false;
}

void ShellKeysTest::keysEditTheLineAndLeaveTheClipboard()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedCursor);
    QFETCH(QString, expectedSelection);
    QFETCH(bool, paneCleared);

    RecordingConsole *console = window->console;
    QLineEdit *lineEdit = console->lineEdit();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(copiedText);
    // Only some platforms, X11 among them, have a separate selection buffer; elsewhere that part
    // is left out here and in the check below.
    if (clipboard->supportsSelection()) {
        clipboard->setText(selectedText, QClipboard::Selection);
    }
    // Puts something in the pane, so that both clearing it and leaving it alone can be told apart.
    console->echoOutput(earlierOutput);
    lineEdit->setText(text);
    // Has to follow setText, which moves the cursor to the end.
    lineEdit->setCursorPosition(cursor);
    // The spies start just before the keys, so the zero counts below speak for the row's keys
    // alone.
    QSignalSpy hostClosed(window->closeAction, &QAction::triggered);
    QSignalSpy hostCleared(window->clearAction, &QAction::triggered);
    QSignalSpy menuShown(window->fileMenu, &QMenu::aboutToShow);

    typeKeys(lineEdit, keys);

    // The line as a shell's editor leaves it.
    QCOMPARE(lineEdit->text(), expectedText);
    QCOMPARE(lineEdit->cursorPosition(), expectedCursor);
    QCOMPARE(lineEdit->selectedText(), expectedSelection);
    // The clipboard holds what it held, and so does the X11 selection unless
    // the line's text was selected (which on X11 makes it the selection).
    QCOMPARE(clipboard->text(), copiedText);
    if (clipboard->supportsSelection()) {
        QCOMPARE(clipboard->text(QClipboard::Selection), expectedSelection.isEmpty() ? selectedText : expectedSelection);
    }
    // The keys were the prompt's, not the host's.
    QCOMPARE(hostClosed.count(), 0);
    QCOMPARE(hostCleared.count(), 0);
    QCOMPARE(menuShown.count(), 0);
    QVERIFY(!window->fileMenu->isVisible());
    QVERIFY(lineEdit->hasFocus());
    // Nothing ran nor went into the history; only Ctrl+L cleared the pane.
    QVERIFY(console->ranCommands.isEmpty());
    QVERIFY(console->history().isEmpty());
    QCOMPARE(console->outputPane()->toPlainText(), paneCleared ? QString() : earlierOutput + QLatin1Char('\n'));
}

void ShellKeysTest::hostKeysFireWhenTheFocusIsElsewhere()
{
    // Outside the prompt, Ctrl+W, Ctrl+L and Alt+F are the host's.
    QSignalSpy hostClosed(window->closeAction, &QAction::triggered);
    QSignalSpy hostCleared(window->clearAction, &QAction::triggered);
    QSignalSpy menuShown(window->fileMenu, &QMenu::aboutToShow);
    window->console->echoOutput(earlierOutput);
    window->button->setFocus();
    QTRY_VERIFY(window->button->hasFocus());

    // These clicks also show that simulated keys do trigger the window's shortcuts, which gives
    // the zero counts in the other tests their meaning.
    QTest::keyClick(window->button, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(hostClosed.count(), 1);
    QTest::keyClick(window->button, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(hostCleared.count(), 1);
    QCOMPARE(window->console->outputPane()->toPlainText(), earlierOutput + QLatin1Char('\n'));
    QTest::keyClick(window->button, Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(menuShown.count(), 1);
    QTRY_VERIFY(window->fileMenu->isVisible());
    // An open popup menu takes keyboard input, so it has to be gone before the focus returns to
    // the prompt.
    window->fileMenu->close();
    QTRY_VERIFY(!window->fileMenu->isVisible());

    // Back in the prompt, they are the prompt's again.
    focusPrompt();
    QLineEdit *lineEdit = window->console->lineEdit();
    lineEdit->setText(QStringLiteral("set a b"));
    QTest::keyClick(lineEdit, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(lineEdit, Qt::Key_L, Qt::ControlModifier);
    // Alt held down and let go around F, as typed: no menu, nor the menu bar's keyboard navigation.
    QTest::keyPress(lineEdit, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(lineEdit, Qt::Key_F, Qt::AltModifier);
    QTest::keyRelease(lineEdit, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(lineEdit->text(), QStringLiteral("set a "));
    QVERIFY(!window->menuBar()->activeAction());
    QVERIFY(lineEdit->hasFocus());
    // The spies have been running since the start, so a count still at 1 means the second round of
    // keys added nothing.
    QCOMPARE(hostClosed.count(), 1);
    QCOMPARE(hostCleared.count(), 1);
    QCOMPARE(menuShown.count(), 1);
    QVERIFY(window->console->outputPane()->toPlainText().isEmpty());
}

void ShellKeysTest::undoAndRedoTakeAnEditBackAndForth()
{
    // The edits go through the line edit's own undo, the clipboard untouched.
    QLineEdit *lineEdit = window->console->lineEdit();
    QGuiApplication::clipboard()->setText(copiedText);
    // setText also clears the undo history, so the steps undone below are only those made by the
    // keys that follow.
    lineEdit->setText(QStringLiteral("puts hello world"));
    // Ctrl+W kills "world" and leaves "puts hello " with the cursor at the end. Ctrl+T swaps the
    // "o" and the space, giving "puts hell o", and Ctrl+Y then adds "world". Undo takes the swap
    // and the yank back together, then the kill.
    typeKeys(lineEdit, QStringLiteral("Ctrl+W Ctrl+T Ctrl+Y"));
    QCOMPARE(lineEdit->text(), QStringLiteral("puts hell oworld"));
    // As with typed text, edits in a row at the same place are one step.
    typeKeys(lineEdit, QStringLiteral("Ctrl+Z"));
    QCOMPARE(lineEdit->text(), QStringLiteral("puts hello "));
    typeKeys(lineEdit, QStringLiteral("Ctrl+Z"));
    QCOMPARE(lineEdit->text(), QStringLiteral("puts hello world"));
    typeKeys(lineEdit, QStringLiteral("Ctrl+Shift+Z"));
    QCOMPARE(lineEdit->text(), QStringLiteral("puts hello "));
    typeKeys(lineEdit, QStringLiteral("Ctrl+Shift+Z"));
    QCOMPARE(lineEdit->text(), QStringLiteral("puts hell oworld"));
    QCOMPARE(QGuiApplication::clipboard()->text(), copiedText);
}

void ShellKeysTest::ctrlLDoesNothingWhileACommandRuns()
{
    // Ctrl+L under a running command keeps the pane, and is not the host's either.
    RecordingConsole *console = window->console;
    QLineEdit *lineEdit = console->lineEdit();
    QSignalSpy hostCleared(window->clearAction, &QAction::triggered);
    console->echoOutput(earlierOutput);
    // Presses Ctrl+L from within the running command. The captured pointer stays valid because the
    // window owns the line edit until cleanup.
    console->whileRunning = [lineEdit](const QString &) {
        QTest::keyClick(lineEdit, Qt::Key_L, Qt::ControlModifier);
    };
    lineEdit->setText(QStringLiteral("after 100"));
    QTest::keyClick(lineEdit, Qt::Key_Return);

    QCOMPARE(console->ranCommands, QStringList{QStringLiteral("after 100")});
    // Both the earlier output and the command's echo are still there, so the key press in the
    // middle cleared neither.
    QCOMPARE(console->outputPane()->toPlainText(), earlierOutput + QStringLiteral("\n>>> after 100\n"));
    QCOMPARE(hostCleared.count(), 0);

    // Once it has run, Ctrl+L clears again.
    console->whileRunning = nullptr;
    QTest::keyClick(lineEdit, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(console->outputPane()->toPlainText().isEmpty());
    // Clearing the pane leaves the history alone: the one command that ran is still in it.
    QCOMPARE(console->history(), QStringList{QStringLiteral("after 100")});
}

void ShellKeysTest::killRingIsEachConsolesOwn()
{
    // What one console killed, another does not yank.
    RecordingConsole other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QLineEdit *lineEdit = window->console->lineEdit();
    QLineEdit *otherLineEdit = other.lineEdit();
    otherLineEdit->setFocus();
    QTRY_VERIFY(otherLineEdit->hasFocus());
    otherLineEdit->setText(QStringLiteral("other"));
    // setText left the cursor at the end, so Ctrl+U kills the whole text and this console's entry
    // is "other".
    QTest::keyClick(otherLineEdit, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(otherLineEdit->text().isEmpty());

    // Each switch between the consoles needs activation as well as focus, since each sits in its
    // own top-level window.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    focusPrompt();
    lineEdit->setText(QStringLiteral("mine"));
    QTest::keyClick(lineEdit, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(lineEdit, Qt::Key_Y, Qt::ControlModifier);
    // The second yank shows that this console's entry is "mine", killed after the other console's.
    QTest::keyClick(lineEdit, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(lineEdit->text(), QStringLiteral("minemine"));

    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(otherLineEdit->hasFocus());
    // With a shared kill ring this would yank "mine", the latest kill in the process.
    QTest::keyClick(otherLineEdit, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(otherLineEdit->text(), QStringLiteral("other"));
}

// Supplies main with the application object that widgets and the clipboard need. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(ShellKeysTest)

#include "tst_shellkeys.moc"
