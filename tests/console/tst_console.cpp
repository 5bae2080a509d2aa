/*
 * Drives a console widget through Qt Test, by calling it directly or sending it key events, and
 * compares what its pane, prompt row, toolbar and history then hold. Each data row starts with a
 * console built in init() and ends with its destruction in cleanup(), so that one member is the
 * only state the tests share. A slot whose name ends in _data fills a table, and the slot of the
 * same name without the suffix runs once per row, fetching the columns by name. Expected pane
 * contents are written as strings of the form "text [#rrggbb]", one for each coloured stretch of
 * text.
 */
#include "recordingconsole.h"

#include <QAction>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

// Qt Test finds the private slots through the meta-object, so a new test needs only a slot
// declared here. Column names are matched as strings at run time, so a QFETCH must repeat the name
// and type given to addColumn.
class ConsoleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void freshConsoleHasItsWidgetTree();
    void freshConsoleUsesMonospacedFont();
    void echoAppendsLinesInTheirColours_data();
    void echoAppendsLinesInTheirColours();
    void colourChangeAffectsOnlyLaterText_data();
    void colourChangeAffectsOnlyLaterText();
    void echoAfterSelectionLandsAtTheEndAndKeepsIt();
    void setPrompt_data();
    void setPrompt();
    void clearContentKeepsHistoryPromptAndColours();
    void longPromptLeavesRoomToType_data();
    void longPromptLeavesRoomToType();
    void toolbarOrder_data();
    void toolbarOrder();
    void defaultActionsCallTheSubclass_data();
    void defaultActionsCallTheSubclass();
    void returnEmitsTypedTextAndEmptiesTheLine_data();
    void returnEmitsTypedTextAndEmptiesTheLine();
    void upAndDownRequestHistoryWithoutMovingTheCursor_data();
    void upAndDownRequestHistoryWithoutMovingTheCursor();
    void otherKeysEditTheLine();

private:
    // Owns the console under test. Pointers the tests take from it, such as the pane or line edit,
    // are valid only until cleanup().
    std::unique_ptr<RecordingConsole> console;
};

// Called by Qt Test before each test function and again before each data row, so changed prompts,
// colours and history never reach the next row.
void ConsoleTest::init()
{
    console = std::make_unique<RecordingConsole>();
}

// Runs after a failed check too, so a console that a test has shown does not stay open beside the
// next one.
void ConsoleTest::cleanup()
{
    console.reset();
}

void ConsoleTest::freshConsoleHasItsWidgetTree()
{
    // A new console: toolbar on top, empty read-only pane, prompt row below it.
    QToolBar *toolbar = console->toolbar();
    QVERIFY(toolbar);
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Default Actions"));
    // Comparing the whole list fixes both number and order of the actions; a stray separator would
    // show up as an extra entry.
    QStringList texts;
    for (QAction *action : toolbar->actions()) {
        texts.append(action->text());
    }
    QCOMPARE(texts, QStringList({QStringLiteral("Help"), QStringLiteral("Clear")}));

    QTextEdit *pane = console->outputPane();
    QVERIFY(pane);
    QVERIFY(pane->toPlainText().isEmpty());
    QVERIFY(pane->isReadOnly());
    // Without a focus policy the pane cannot take the keyboard from the line edit when it is
    // clicked. The flags below are compared exactly, so adding editing or link handling fails the
    // check.
    QCOMPARE(pane->focusPolicy(), Qt::NoFocus);
    QCOMPARE(pane->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    QWidget *promptRow = console->promptRow();
    QVERIFY(promptRow);
    QCOMPARE(promptRow->parent(), console.get());
    QCOMPARE(console->promptLabel()->text(), QStringLiteral(">>>"));
    QVERIFY(console->lineEdit()->text().isEmpty());
    // Comparing class names avoids needing the headers of these classes. It works only while each
    // of them carries Q_OBJECT, since className() otherwise gives the nearest base class that has
    // it.
    QCOMPARE(promptRow->metaObject()->className(), "Zolvan::Tcl::Console::ConsolePrompt");
    QCOMPARE(console->lineEdit()->metaObject()->className(), "Zolvan::Tcl::Console::ConsoleLineEdit");
    QCOMPARE(console->lineEdit()->parent(), promptRow);
    QCOMPARE(console->promptLabel()->parent(), promptRow);

    auto *layout = qobject_cast<QVBoxLayout *>(console->layout());
    QVERIFY(layout);
    // A widget set as the layout's menu bar is not one of its items, which is why the count below
    // is 2 and not 3.
    QCOMPARE(layout->menuBar(), toolbar);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), pane);
    QCOMPARE(layout->itemAt(1)->widget(), promptRow);

    auto *rowLayout = qobject_cast<QHBoxLayout *>(promptRow->layout());
    QVERIFY(rowLayout);
    QCOMPARE(rowLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(rowLayout->spacing(), 0);
    QCOMPARE(rowLayout->count(), 4);
    QCOMPARE(rowLayout->itemAt(0)->widget(), console->promptLabel());
    QCOMPARE(rowLayout->itemAt(1)->widget(), console->lineEdit());
    // The multi-line editor, hidden until a command has more than one line.
    QWidget *multiLineEditor = widgetsOf(*console).multiLineEditor;
    QCOMPARE(rowLayout->itemAt(2)->widget(), multiLineEditor);
    QCOMPARE(multiLineEditor->metaObject()->className(), "Zolvan::Tcl::Console::MultiLineEditor");
    // The console is not shown here, so isVisible() would be false for every child. isHidden() is
    // true only for a widget that was hidden explicitly.
    QVERIFY(multiLineEditor->isHidden());
    // The row ends with the Stop button, disabled while nothing runs.
    auto *stopButton = qobject_cast<QToolButton *>(rowLayout->itemAt(3)->widget());
    QVERIFY(stopButton);
    QCOMPARE(stopButton->defaultAction()->text(), QStringLiteral("Stop"));
    QVERIFY(!stopButton->isEnabled());

    // Later tests build on these defaults: blue appears in their expected fragments as #0000ff and
    // red as #ff0000.
    QCOMPARE(console->commandColor(), QColor(Qt::black));
    QCOMPARE(console->outputColor(), QColor(Qt::blue));
    QCOMPARE(console->errorColor(), QColor(Qt::red));
}

void ConsoleTest::freshConsoleUsesMonospacedFont()
{
    // Pane, prompt label and line edit share the 8-point fixed-pitch Courier font.
    const QList<QWidget *> widgets = {console->outputPane(), console->promptLabel(), console->lineEdit()};
    for (const QWidget *widget : widgets) {
        // A QFont reports the family and size that were requested, not the font the platform
        // substitutes, so this holds on machines without Courier.
        const QFont font = widget->font();
        QCOMPARE(font.family(), QStringLiteral("Courier"));
        QCOMPARE(font.pointSize(), 8);
        QVERIFY(font.fixedPitch());
        QCOMPARE(font.styleHint(), QFont::Monospace);
    }
}

// The fragments column lists coloured stretches in pane order. A line without characters has no
// fragment, so it shows only in plainText.
void ConsoleTest::echoAppendsLinesInTheirColours_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("output then error") << QStringList{QStringLiteral("first")} << QStringList{QStringLiteral("second")}
                                       << QStringLiteral("first\nsecond\n")
                                       << QStringList{QStringLiteral("first [#0000ff]"), QStringLiteral("second [#ff0000]")};
    // The echo of an empty text still writes its line break, giving "\n", but there is no
    // character to carry a colour.
    QTest::newRow("empty output adds an empty line") << QStringList{QString()} << QStringList() << QStringLiteral("\n") << QStringList();
    // The text's own break is kept and the echo's is added: "line\n" becomes "line\n\n", with a
    // single coloured fragment.
    QTest::newRow("text ending in a line break gets another")
        << QStringList{QStringLiteral("line\n")} << QStringList() << QStringLiteral("line\n\n") << QStringList{QStringLiteral("line [#0000ff]")};
    // Inserted as HTML, the tags would vanish and the entity would turn into "&"; both have to
    // survive literally.
    QTest::newRow("markup stays plain text")
        << QStringList() << QStringList{QStringLiteral("<b>bold</b> &amp;")} << QStringLiteral("<b>bold</b> &amp;\n")
        << QStringList{QStringLiteral("<b>bold</b> &amp; [#ff0000]")};
    // Two echoes make three lines here. The break inside "one\ntwo" starts a new text block, so
    // that one call yields two fragments.
    QTest::newRow("several lines in one text")
        << QStringList{QStringLiteral("one\ntwo"), QStringLiteral("three")} << QStringList() << QStringLiteral("one\ntwo\nthree\n")
        << QStringList{QStringLiteral("one [#0000ff]"), QStringLiteral("two [#0000ff]"), QStringLiteral("three [#0000ff]")};
}

void ConsoleTest::echoAppendsLinesInTheirColours()
{
    // Each echo appends its text and one line break in its role's colour.
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, errors);
    QFETCH(QString, plainText);
    QFETCH(QStringList, fragments);

    // Outputs are echoed before errors, so a row's expected text must list them in that order.
    for (const QString &text : outputs) {
        console->echoOutput(text);
    }
    for (const QString &text : errors) {
        console->echoError(text);
    }
    QCOMPARE(console->outputPane()->toPlainText(), plainText);
    QCOMPARE(paneFragments(console->outputPane()), fragments);
}

// The role picks the echo call, the colour getter and the setter in the test. Whatever is neither
// "output" nor "error" is handled as a command.
void ConsoleTest::colourChangeAffectsOnlyLaterText_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("output") << QStringLiteral("output");
    QTest::newRow("error") << QStringLiteral("error");
    QTest::newRow("command") << QStringLiteral("command");
}

void ConsoleTest::colourChangeAffectsOnlyLaterText()
{
    // Text already in the pane keeps its colour; the new colour applies from the next echo on.
    QFETCH(QString, role);
    const QColor green(0, 128, 0);

    // A command reaches the pane through executeCommand() with true as its second argument, which
    // writes the prompt in front of the text.
    const std::function<void(const QString &)> echo = [&](const QString &text) {
        if (role == QLatin1String("output")) {
            console->echoOutput(text);
        } else if (role == QLatin1String("error")) {
            console->echoError(text);
        } else {
            console->executeCommand(text, true);
        }
    };
    const std::function<QColor()> colour = [&]() {
        return role == QLatin1String("output") ? console->outputColor()
            : role == QLatin1String("error")   ? console->errorColor()
                                                : console->commandColor();
    };

    echo(QStringLiteral("before"));
    // Built from the pane itself because a command line includes the prompt: the output row gives
    // "before [#0000ff]", the command row ">>> before [#000000]". trimmed() drops the line break
    // at the end.
    const QString before = QStringLiteral("%1 [%2]").arg(console->outputPane()->toPlainText().trimmed(), colour().name());
    if (role == QLatin1String("output")) {
        console->setOutputColor(green);
    } else if (role == QLatin1String("error")) {
        console->setErrorColor(green);
    } else {
        console->setCommandColor(green);
    }
    QCOMPARE(colour(), green);
    echo(QStringLiteral("after"));

    const QStringList fragments = paneFragments(console->outputPane());
    QCOMPARE(fragments.size(), 2);
    QCOMPARE(fragments.at(0), before);
    // Only the end is compared, again because of the prompt. QColor(0, 128, 0) has the name
    // #008000, and the message prints the whole fragment on failure.
    QVERIFY2(fragments.at(1).endsWith(QStringLiteral("after [#008000]")), qPrintable(fragments.at(1)));
}

void ConsoleTest::echoAfterSelectionLandsAtTheEndAndKeepsIt()
{
    // A selection made in the pane neither receives echoed text nor goes, and the end is scrolled into view.
    console->resize(300, 200);
    // The pane gets its real size and scroll range from being shown. A hundred lines do not fit a
    // window 200 pixels high, so there is something to scroll.
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));

    QTextEdit *pane = console->outputPane();
    QString expected;
    for (int i = 0; i < 100; ++i) {
        const QString line = QStringLiteral("line %1").arg(i);
        console->echoOutput(line);
        expected += line + QLatin1Char('\n');
    }
    QTextCursor selection(pane->document());
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    pane->setTextCursor(selection);
    QCOMPARE(pane->textCursor().selectedText(), QStringLiteral("line"));
    // Starting from the top makes the later check on value() prove that the echo did the
    // scrolling.
    pane->verticalScrollBar()->setValue(0);

    // Inserted at the pane's own cursor, this text would replace the selected "line". Its red
    // colour also sets it apart from the blue lines before it.
    console->echoError(QStringLiteral("last"));
    expected += QStringLiteral("last\n");

    QCOMPARE(pane->toPlainText(), expected);
    QCOMPARE(paneFragments(pane).last(), QStringLiteral("last [#ff0000]"));
    QCOMPARE(pane->textCursor().selectedText(), QStringLiteral("line"));
    QVERIFY(pane->verticalScrollBar()->value() > 0);
    QVERIFY(showsItsEnd(pane));
}

// The first two rows differ only in isNull(): both strings are empty, and both are refused. A
// single space counts as a prompt and is accepted.
void ConsoleTest::setPrompt_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("empty but not null") << QStringLiteral("") << false;
    QTest::newRow("single space") << QStringLiteral(" ") << true;
    QTest::newRow("word") << QStringLiteral("tcl%") << true;
}

void ConsoleTest::setPrompt()
{
    // Only an empty prompt is refused, with the prompt row left as it was.
    QFETCH(QString, prompt);
    QFETCH(bool, accepted);

    // Setting a prompt other than the default first shows that a refusal keeps the current prompt
    // and does not fall back to ">>>".
    console->setPrompt(QStringLiteral("old>"));
    // Stays null if nothing is thrown, which is what an accepted row expects. An exception of
    // another type is not caught here.
    QString thrown;
    try {
        console->setPrompt(prompt);
    } catch (const std::invalid_argument &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, accepted ? QString() : QStringLiteral("Prompt cannot be blank"));
    QCOMPARE(console->promptLabel()->text(), accepted ? prompt : QStringLiteral("old>"));
}

// The second row has 1024 * 1024 = 1048576 characters, so the label also has to cope with a prompt
// far beyond any screen width.
void ConsoleTest::longPromptLeavesRoomToType_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("400 characters") << 400;
    QTest::newRow("a mebibyte") << 1024 * 1024;
}

void ConsoleTest::longPromptLeavesRoomToType()
{
    // A long prompt is shown elided in at most about a third of the row, in full in its tooltip and in the echo.
    QFETCH(int, length);
    // Gives exactly length characters: for 400, 399 times 'p' and a closing '>'. The different
    // last character makes a cut-off end detectable.
    const QString prompt = QString(length - 1, QLatin1Char('p')) + QLatin1Char('>');
    console->resize(600, 300);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));

    console->setPrompt(prompt);

    QWidget *row = console->promptRow();
    // The layout settles in later events, hence the retry. The extra pixel allows for integer
    // division: a row 590 wide gives 590 / 3 = 196, so up to 197 passes.
    QTRY_VERIFY(console->promptLabel()->width() <= row->width() / 3 + 1);
    QVERIFY(console->lineEdit()->width() >= row->width() / 2);
    // U+2026 is the ellipsis. Standing at the end, it means that the beginning of the prompt is
    // what stays visible.
    QVERIFY(console->promptLabel()->text().endsWith(QChar(0x2026)));
    QCOMPARE(console->promptLabel()->toolTip(), prompt);

    // The echo has to take the stored prompt, not the label's shortened text.
    console->executeCommand(QStringLiteral("run"), true);
    QCOMPARE(paneLines(console->outputPane()).first(), prompt + QStringLiteral(" run"));

    // Widened, the row shows more of the prompt, still within its third.
    const int shownBefore = console->promptLabel()->text().size();
    // Doubling the window's width must make the label elide anew, not keep the text computed for
    // the narrow row. The length is polled because the resize takes effect through events.
    console->resize(1200, 300);
    QTRY_VERIFY(console->promptLabel()->text().size() > shownBefore);
    QVERIFY(console->promptLabel()->width() <= row->width() / 3 + 1);
}

void ConsoleTest::clearContentKeepsHistoryPromptAndColours()
{
    // Clearing the pane touches nothing but the pane.
    console->setPrompt(QStringLiteral("tcl>"));
    console->setOutputColor(Qt::darkGreen);
    // Puts "kept" into the history as well as the pane, so the checks after clearing can tell the
    // two apart.
    console->executeCommand(QStringLiteral("kept"), true);
    console->echoOutput(QStringLiteral("text"));

    console->clearContent();

    QVERIFY(console->outputPane()->toPlainText().isEmpty());
    QCOMPARE(console->getHistory(), QStringList{QStringLiteral("kept")});
    QCOMPARE(console->promptLabel()->text(), QStringLiteral("tcl>"));
    QCOMPARE(console->outputColor(), QColor(Qt::darkGreen));

    // A single green fragment shows both that nothing older is left in the pane and that the
    // output colour outlived the clearing.
    console->echoOutput(QStringLiteral("again"));
    QCOMPARE(paneFragments(console->outputPane()), QStringList{QStringLiteral("again [#008000]")});
}

void ConsoleTest::toolbarOrder_data()
{
    // Each call is "<name>@start" or "<name>@end"; "|" stands for a separator.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("one action at the end") << QStringList{QStringLiteral("a@end")}
                                           << QStringList{QStringLiteral("Help"), QStringLiteral("Clear"), QStringLiteral("a")};
    // After a@start the order is a, Help, Clear; b@start then goes before a, giving b, a, Help,
    // Clear.
    QTest::newRow("two actions at the start reverse")
        << QStringList{QStringLiteral("a@start"), QStringLiteral("b@start")}
        << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("Help"), QStringLiteral("Clear")};
    QTest::newRow("separator then action at the start")
        << QStringList{QStringLiteral("|@start"), QStringLiteral("x@start")}
        << QStringList{QStringLiteral("x"), QStringLiteral("|"), QStringLiteral("Help"), QStringLiteral("Clear")};
    // Step by step: "Help Clear a", "| Help Clear a", "| Help Clear a |", "b | Help Clear a |",
    // and last "b | Help Clear a | c".
    QTest::newRow("mixed start and end")
        << QStringList{QStringLiteral("a@end"), QStringLiteral("|@start"), QStringLiteral("|@end"), QStringLiteral("b@start"), QStringLiteral("c@end")}
        << QStringList{QStringLiteral("b"), QStringLiteral("|"), QStringLiteral("Help"), QStringLiteral("Clear"),
                       QStringLiteral("a"), QStringLiteral("|"), QStringLiteral("c")};
}

void ConsoleTest::toolbarOrder()
{
    // Items put at the start go before whatever is first at that moment; items at the end go last.
    QFETCH(QStringList, calls);
    QFETCH(QStringList, order);

    for (const QString &call : calls) {
        // The part before '@' is the name, so "a@end" gives "a" and "|@start" gives "|". A call
        // that does not end in "@start" counts as one for the end.
        const QString name = call.section(QLatin1Char('@'), 0, 0);
        const bool atStart = call.endsWith(QLatin1String("@start"));
        if (name == QLatin1String("|")) {
            console->addToolbarSeparator(atStart);
        } else {
            // With the console as parent the action is deleted along with it in cleanup().
            console->addToolbarAction(new QAction(name, console.get()), atStart);
        }
    }

    QStringList actual;
    for (QAction *action : console->toolbar()->actions()) {
        actual.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    QCOMPARE(actual, order);
}

void ConsoleTest::defaultActionsCallTheSubclass_data()
{
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<int>("helpCalls");
    QTest::addColumn<int>("clearCalls");
    QTest::newRow("Help") << QStringLiteral("Help") << 1 << 0;
    QTest::newRow("Clear") << QStringLiteral("Clear") << 0 << 1;
}

void ConsoleTest::defaultActionsCallTheSubclass()
{
    // Triggering Help or Clear calls the subclass's help() or clear() once, and nothing else.
    QFETCH(QString, actionText);
    QFETCH(int, helpCalls);
    QFETCH(int, clearCalls);

    // Zero at the start shows that building the console does not already call either method.
    QCOMPARE(console->helpCalls, 0);
    QCOMPARE(console->clearCalls, 0);
    // If no action had the wanted text, nothing would be triggered and the counts below would
    // fail, as each row expects one call.
    for (QAction *action : console->toolbar()->actions()) {
        if (action->text() == actionText) {
            action->trigger();
        }
    }
    QCOMPARE(console->helpCalls, helpCalls);
    QCOMPARE(console->clearCalls, clearCalls);
    QVERIFY(console->ranCommands.isEmpty());
}

// A line that is empty or holds only spaces is not run and not stored, yet Return still empties
// the line edit.
void ConsoleTest::returnEmitsTypedTextAndEmptiesTheLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("runs");
    QTest::newRow("empty line") << QString() << false;
    QTest::newRow("only spaces") << QStringLiteral("   ") << false;
    QTest::newRow("plain command") << QStringLiteral("puts hi") << true;
    QTest::newRow("surrounding and inner spaces") << QStringLiteral("  puts   hi  ") << true;
}

void ConsoleTest::returnEmitsTypedTextAndEmptiesTheLine()
{
    // Return hands the typed text on untouched, spaces included, and leaves the line edit empty.
    QFETCH(QString, typed);
    QFETCH(bool, runs);

    QLineEdit *lineEdit = console->lineEdit();
    // The key events go straight to the line edit, so the console need not be shown or active. The
    // comparison that follows makes sure the keys arrived before Return is pressed.
    QTest::keyClicks(lineEdit, typed);
    QCOMPARE(lineEdit->text(), typed);
    QTest::keyClick(lineEdit, Qt::Key_Return);

    QVERIFY(lineEdit->text().isEmpty());
    QCOMPARE(console->ranCommands, runs ? QStringList{typed} : QStringList());
    QCOMPARE(console->history(), runs ? QStringList{typed} : QStringList());
}

void ConsoleTest::upAndDownRequestHistoryWithoutMovingTheCursor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Seven modifier sets times two keys give 14 rows, named for example "up, shift+control". Keys
    // and modifiers travel as int and are cast back in the test.
    const QList<QPair<const char *, int>> modifiers = {
        {"none", Qt::NoModifier},
        {"shift", Qt::ShiftModifier},
        {"control", Qt::ControlModifier},
        {"alt", Qt::AltModifier},
        {"meta", Qt::MetaModifier},
        {"keypad", Qt::KeypadModifier},
        {"shift+control", Qt::ShiftModifier | Qt::ControlModifier},
    };
    for (const auto &modifier : modifiers) {
        QTest::addRow("up, %s", modifier.first) << int(Qt::Key_Up) << modifier.second;
        QTest::addRow("down, %s", modifier.first) << int(Qt::Key_Down) << modifier.second;
    }
}

void ConsoleTest::upAndDownRequestHistoryWithoutMovingTheCursor()
{
    // Up and Down, with any modifiers, make one history request and leave the text, cursor and selection alone
    // where there is nothing to recall: Up recalls the newest command, Down one newer after two Ups.
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // The newest command is last in the list, so the first Up gives "newer" and the second
    // "older".
    console->setHistory({QStringLiteral("older"), QStringLiteral("newer")});
    QLineEdit *lineEdit = console->lineEdit();
    QTest::keyClicks(lineEdit, QStringLiteral("abcdef"));
    // Position 3 is neither end of "abcdef", so a jump to the start or the end would be noticed.
    lineEdit->setCursorPosition(3);

    if (key == Qt::Key_Down) {
        // Before any Up there is nothing newer to recall.
        QTest::keyClick(lineEdit, Qt::Key_Down, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(lineEdit->text(), QStringLiteral("abcdef"));
        QCOMPARE(lineEdit->cursorPosition(), 3);
        QVERIFY(!lineEdit->hasSelectedText());
        // For Down the text goes from "abcdef" to "newer", then "older", and the final Down
        // returns to "newer". Both keys therefore share the closing checks.
        QTest::keyClick(lineEdit, Qt::Key_Up);
        QTest::keyClick(lineEdit, Qt::Key_Up);
        QCOMPARE(lineEdit->text(), QStringLiteral("older"));
    }
    QTest::keyClick(lineEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(lineEdit->text(), QStringLiteral("newer"));
    // Shift with an arrow key can extend a selection in a line edit; here it must not.
    QVERIFY(!lineEdit->hasSelectedText());
}

void ConsoleTest::otherKeysEditTheLine()
{
    // Keys other than Up and Down reach QLineEdit and edit as usual.
    QLineEdit *lineEdit = console->lineEdit();
    // Left puts the cursor before 'd', so 'c' makes "abcd". Home and Delete then remove 'a', End
    // and Backspace remove 'd', which leaves "bc".
    QTest::keyClicks(lineEdit, QStringLiteral("abd"));
    QTest::keyClick(lineEdit, Qt::Key_Left);
    QTest::keyClicks(lineEdit, QStringLiteral("c"));
    QCOMPARE(lineEdit->text(), QStringLiteral("abcd"));
    QTest::keyClick(lineEdit, Qt::Key_Home);
    QTest::keyClick(lineEdit, Qt::Key_Delete);
    QTest::keyClick(lineEdit, Qt::Key_End);
    QTest::keyClick(lineEdit, Qt::Key_Backspace);
    QCOMPARE(lineEdit->text(), QStringLiteral("bc"));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ConsoleTest)

#include "tst_console.moc"
