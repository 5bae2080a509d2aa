// Every text the console and the Tcl console show a user goes through Qt's
// translation, under its class's context; with no translator installed each
// reads exactly as it always has.

#include "consolefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QScrollBar>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QTranslator>

#include <functional>

using Zolvan::Tcl::Console::Console;

namespace {

// Translates every text of the library's contexts to itself in brackets.
class MarkingTranslator : public QTranslator
{
public:
    // A null string tells Qt that this translator has no entry, so the source text is used as it
    // stands. For a text with %n, Qt puts the number in after this returns, so the brackets go
    // around the unfilled text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Only the contexts of the library's own classes are marked. Texts that Qt's widgets
        // translate under their own contexts stay plain, so brackets in a reading prove that the
        // library asked for the translation.
        if (!QByteArray(context).startsWith("Zolvan::")) {
            return QString();
        }
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    // A QTranslator with no file loaded counts as empty, and installTranslator() returns false for
    // an empty one. Without this override the QVERIFY around the installation would fail.
    bool isEmpty() const override { return false; }
};

// Does what makes a text show and reads it.
using Reading = std::function<QString(ConsoleFixture &)>;

#ifdef _WIN32
// The pattern for all files differs by platform and is part of the translated text, so the
// expected source has to differ with it.
const char tclScriptsFilter[] = "Tcl Files (*.tcl);;All Files (*.*)";
const char textFilesFilter[] = "Text Files (*.txt);;All Files (*.*)";
#else
const char tclScriptsFilter[] = "Tcl Files (*.tcl);;All Files (*)";
const char textFilesFilter[] = "Text Files (*.txt);;All Files (*)";
#endif

// Empty parts are skipped because output ending in a newline would otherwise give an empty last
// line. Without any output the result is a null string.
QString lastLine(const ConsoleFixture &fixture)
{
    const QStringList lines = fixture.console->outputText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Finds the action by its Ctrl+Pause shortcut instead of by its text, since the text is what the
// test reads and it changes with the translator. Returns null when no action of the console has
// that shortcut.
QAction *stopAction(const ConsoleFixture &fixture)
{
    for (QAction *action : fixture.console->actions()) {
        if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Pause))) {
            return action;
        }
    }
    return nullptr;
}

// The pane's find bar, opened.
QWidget *findBar(const ConsoleFixture &fixture)
{
    // Each call triggers Find again, so a reading that uses the bar more than once keeps the
    // pointer instead of calling this repeatedly.
    fixture.console->paneAction(Console::PaneAction::Find)->trigger();
    for (QWidget *widget : fixture.console->findChildren<QWidget *>()) {
        // inherits() compares class names from the meta-object, so the bar is found without its
        // type being known here. The name must match the class with its full namespace.
        if (widget->inherits("Zolvan::Tcl::Console::ConsoleFindBar")) {
            return widget;
        }
    }
    return nullptr;
}

// Previous, Next and Close, in that order.
QToolButton *findBarButton(const ConsoleFixture &fixture, int index)
{
    // The index counts only buttons that have a text, in the order findChildren() returns them.
    // Reordering the bar's buttons or giving one an empty text shifts the indexes the readings
    // rely on.
    QList<QToolButton *> buttons;
    for (QToolButton *button : findBar(fixture)->findChildren<QToolButton *>()) {
        // The field's own clear button has no text.
        if (!button->text().isEmpty()) {
            buttons << button;
        }
    }
    // value() gives null for an index past the end, where operator[] would assert or read out of
    // range.
    return buttons.value(index);
}

} // namespace

// Lets a Reading travel in a QVariant, which the test table's column and QFETCH need. It has to
// stand at global scope and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(Reading)

class TclConsoleTranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with texts() by the _data suffix and runs it first, then calls texts()
    // once for each row.
    void texts_data();
    void texts();
};

void TclConsoleTranslationTest::texts_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("translated");

    // The dialogs answer nothing: the user cancels.
    const auto runScript = [](ConsoleFixture &fixture) { fixture.toolbar()->actions().first()->trigger(); };
    const auto saveOutput = [](ConsoleFixture &fixture) { fixture.console->paneAction(Console::PaneAction::SaveOutput)->trigger(); };
    // One text to check. The reading receives a fresh fixture, so it has to bring about by itself
    // whatever state makes the text appear.
    struct Text {
        const char *name;
        Reading reading;
        // The text as it is handed to the translation, with its placeholders still unfilled.
        QString source;
        // Values for the placeholders, in ascending order of their numbers; empty for a text that
        // has none.
        QStringList arguments;
    };
    QList<Text> texts{
        {"Run Script's action", [](ConsoleFixture &fixture) { return fixture.toolbar()->actions().first()->text(); },
         QStringLiteral("Run Script"), {}},
        {"Run Script's dialog",
         [runScript](ConsoleFixture &fixture) {
             runScript(fixture);
             return fixture.fileDialog.lastCaption;
         },
         QStringLiteral("Execute Tcl File"), {}},
        {"Run Script's filter",
         [runScript](ConsoleFixture &fixture) {
             runScript(fixture);
             return fixture.fileDialog.lastFilter;
         },
         QString::fromLatin1(tclScriptsFilter), {}},
        {"Save Output's dialog",
         [saveOutput](ConsoleFixture &fixture) {
             saveOutput(fixture);
             return fixture.fileDialog.lastSaveCaption;
         },
         QStringLiteral("Save Output"), {}},
        {"Save Output's filter",
         [saveOutput](ConsoleFixture &fixture) {
             saveOutput(fixture);
             return fixture.fileDialog.lastSaveFilter;
         },
         QString::fromLatin1(textFilesFilter), {}},
        {"a failed completion",
         [](ConsoleFixture &fixture) {
             // Replacing glob with a procedure that raises an error makes completing a path fail
             // with a known message, which then fills %1.
             fixture.interpreter().executeCommand(QStringLiteral("proc ::glob args {error {no globbing here}}"));
             fixture.lineEdit()->setText(QStringLiteral("puts ./x"));
             QTest::keyClick(fixture.lineEdit(), Qt::Key_Tab);
             return lastLine(fixture);
         },
         QStringLiteral("Completion failed: %1"), {QStringLiteral("no globbing here")}},
        {"the toolbar's title", [](ConsoleFixture &fixture) { return fixture.toolbar()->windowTitle(); }, QStringLiteral("Default Actions"), {}},
        {"Help", [](ConsoleFixture &fixture) { return fixture.toolbar()->actions().at(2)->text(); }, QStringLiteral("Help"), {}},
        {"Clear", [](ConsoleFixture &fixture) { return fixture.toolbar()->actions().at(3)->text(); }, QStringLiteral("Clear"), {}},
        {"Stop", [](ConsoleFixture &fixture) { return stopAction(fixture)->text(); }, QStringLiteral("Stop"), {}},
        {"a stopped command",
         [](ConsoleFixture &fixture) {
             // The timer has to be started before the command, because executeCommand() does not
             // return until the endless loop is stopped. The shot fires while the script is
             // running and triggers the Stop action.
             QTimer::singleShot(50, fixture.console.get(), [&fixture] { stopAction(fixture)->trigger(); });
             fixture.console->executeCommand(QStringLiteral("while 1 {}"));
             return lastLine(fixture);
         },
         QStringLiteral("Command stopped"), {}},
        {"a file Save Output cannot write",
         [saveOutput](ConsoleFixture &fixture) {
             fixture.fileDialog.saveAnswer = QStringLiteral("/nonexistent-folder/output.txt");
             saveOutput(fixture);
             // The system's wording for the failure varies, so a second attempt to open the same
             // path supplies it, and that part of the line is replaced with ERROR, the value the
             // row expects for %2.
             QFile probe(fixture.fileDialog.saveAnswer);
             probe.open(QIODevice::WriteOnly);
             return lastLine(fixture).replace(probe.errorString(), QStringLiteral("ERROR"));
         },
         QStringLiteral("Could not save the output to %1: %2"), {QStringLiteral("/nonexistent-folder/output.txt"), QStringLiteral("ERROR")}},
        {"the find field", [](ConsoleFixture &fixture) { return findBar(fixture)->findChild<QLineEdit *>()->placeholderText(); },
         QStringLiteral("Find"), {}},
        {"the find bar's Previous", [](ConsoleFixture &fixture) { return findBarButton(fixture, 0)->text(); }, QStringLiteral("Previous"), {}},
        {"its tooltip", [](ConsoleFixture &fixture) { return findBarButton(fixture, 0)->toolTip(); },
         QStringLiteral("Previous match (Shift+Return)"), {}},
        {"the find bar's Next", [](ConsoleFixture &fixture) { return findBarButton(fixture, 1)->text(); }, QStringLiteral("Next"), {}},
        {"its tooltip", [](ConsoleFixture &fixture) { return findBarButton(fixture, 1)->toolTip(); }, QStringLiteral("Next match (Return)"), {}},
        {"the find bar's Close", [](ConsoleFixture &fixture) { return findBarButton(fixture, 2)->text(); }, QStringLiteral("Close"), {}},
        {"its tooltip", [](ConsoleFixture &fixture) { return findBarButton(fixture, 2)->toolTip(); },
         QStringLiteral("Close the find bar (Escape)"), {}},
        {"Match case", [](ConsoleFixture &fixture) { return findBar(fixture)->findChild<QCheckBox *>()->text(); }, QStringLiteral("Match case"), {}},
        {"a search without a match",
         [](ConsoleFixture &fixture) {
             QWidget *bar = findBar(fixture);
             QTest::keyClicks(bar->findChild<QLineEdit *>(), QStringLiteral("zzz"));
             for (QLabel *label : bar->findChildren<QLabel *>()) {
                 // Labels without a text are passed over, so what is returned is the message the
                 // search itself has put up.
                 if (!label->text().isEmpty()) {
                     return label->text();
                 }
             }
             return QString();
         },
         QStringLiteral("No matches"), {}},
        {"more candidates than shown",
         [](ConsoleFixture &fixture) {
             // Defines 150 procedures sharing the prefix zz_. The row expects 50 not shown, so it
             // relies on the console listing 100 candidates; a change of that limit changes the
             // expected number.
             fixture.interpreter().executeCommand(QStringLiteral("for {set i 0} {$i < 150} {incr i} {proc zz_$i {} {}}"));
             fixture.lineEdit()->setText(QStringLiteral("zz_"));
             QTest::keyClick(fixture.lineEdit(), Qt::Key_Tab);
             // What follows the last candidate shown.
             const QString line = lastLine(fixture);
             // In a line ending in "zz_7 (50 more not shown)" the last "zz_" leads to the space
             // after that name, and the rest is "(50 more not shown)". A translated text keeps its
             // opening bracket, as the cut is made at the space and not at the parenthesis.
             return line.mid(line.indexOf(QLatin1Char(' '), line.lastIndexOf(QLatin1String("zz_"))) + 1);
         },
         QStringLiteral("(%n more not shown)"), {QStringLiteral("50")}},
        {"the history search",
         [](ConsoleFixture &fixture) {
             QTest::keyClick(fixture.lineEdit(), Qt::Key_R, Qt::ControlModifier);
             return fixture.promptText();
         },
         QStringLiteral("(reverse-i-search)'%1':"), {QString()}},
        {"a failed history search",
         [](ConsoleFixture &fixture) {
             QTest::keyClick(fixture.lineEdit(), Qt::Key_R, Qt::ControlModifier);
             // The failed form appears only if no history entry matches, so the fixture must not
             // have run a command containing q before this.
             QTest::keyClicks(fixture.lineEdit(), QStringLiteral("q"));
             return fixture.promptText();
         },
         QStringLiteral("(failed reverse-i-search)'%1':"), {QStringLiteral("q")}},
        {"a history event not found",
         [](ConsoleFixture &fixture) {
             // The whole word, exclamation mark included, is what fills %1.
             fixture.type(QStringLiteral("!zz"));
             return lastLine(fixture);
         },
         QStringLiteral("%1: event not found"), {QStringLiteral("!zz")}},
        {"the keyboard shortcuts' title",
         [](ConsoleFixture &fixture) {
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
             QApplication::sendEvent(fixture.pane()->viewport(), &event);
             // The menu is reached as the active popup, which works only because it is shown
             // without blocking sendEvent(). The shortcuts entry has to be the last action in it.
             auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
             menu->actions().constLast()->trigger();
             menu->close();
             return fixture.console->findChild<QDialog *>()->windowTitle();
         },
         QStringLiteral("Keyboard Shortcuts"), {}},
        {"the new output bar",
         [](ConsoleFixture &fixture) {
             // The small pane and the hundred lines give the scroll bar a range, so the top is
             // away from the end. The lock and the move to the top come before the seven further
             // lines, which then arrive out of view and are the ones counted.
             fixture.console->resize(400, 200);
             for (int i = 0; i < 100; ++i) {
                 fixture.console->echoOutput(QStringLiteral("line"));
             }
             fixture.console->setScrollLocked(true);
             fixture.pane()->verticalScrollBar()->setValue(0);
             for (int i = 0; i < 7; ++i) {
                 fixture.console->echoOutput(QStringLiteral("new"));
             }
             return fixture.pane()->findChild<QAbstractButton *>(QStringLiteral("newOutputBar"))->text();
         },
         QStringLiteral("\u25BC New output (%1 lines)"), {QStringLiteral("7")}},
    };
    const std::pair<Console::PaneAction, const char *> paneActions[] = {
        {Console::PaneAction::Copy, "Copy"},
        {Console::PaneAction::CopyAll, "Copy All"},
        {Console::PaneAction::SelectAll, "Select All"},
        {Console::PaneAction::Find, "Find"},
        {Console::PaneAction::FindNext, "Find Next"},
        {Console::PaneAction::FindPrevious, "Find Previous"},
        {Console::PaneAction::ScrollLock, "Scroll Lock"},
        {Console::PaneAction::SaveOutput, "Save Output\u2026"},
        {Console::PaneAction::ZoomIn, "Zoom In"},
        {Console::PaneAction::ZoomOut, "Zoom Out"},
        {Console::PaneAction::ResetZoom, "Reset Zoom"},
        {Console::PaneAction::ScrollPageUp, "Scroll Page Up"},
        {Console::PaneAction::ScrollPageDown, "Scroll Page Down"},
        {Console::PaneAction::ScrollToTop, "Scroll to Top"},
        {Console::PaneAction::ScrollToEnd, "Scroll to End"},
    };
    for (const auto &action : paneActions) {
        // The enum value is copied because the reading runs after this function has returned, when
        // the local array is gone.
        const Console::PaneAction which = action.first;
        texts.push_back({action.second, [which](ConsoleFixture &fixture) { return fixture.console->paneAction(which)->text(); },
                         QString::fromUtf8(action.second), {}});
    }
    // Each text gives two rows, one expecting the plain source and one expecting it in brackets.
    // The first catches a changed wording, the second a text that bypasses translation.
    for (const Text &text : texts) {
        QTest::addRow("%s, no translator", text.name) << text.reading << text.source << text.arguments << false;
        QTest::addRow("%s, translated", text.name) << text.reading << text.source << text.arguments << true;
    }
}

void TclConsoleTranslationTest::texts()
{
    QFETCH(Reading, reading);
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);
    QFETCH(bool, translated);

    // Declared before the fixture, so it outlives the console. Its destructor takes it out of the
    // application, so the next row starts without it.
    MarkingTranslator translator;
    if (translated) {
        // Installed before the fixture is built, so that texts set while the console is being
        // constructed are translated as well.
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // The brackets go around the source before the arguments are filled in: "Completion failed:
    // %1" becomes "[Completion failed: %1]" and then "[Completion failed: no globbing here]".
    QString expected = translated ? QLatin1Char('[') + source + QLatin1Char(']') : source;
    for (const QString &argument : arguments) {
        // arg() knows only numbered placeholders, so %n is replaced by hand. Each arg() call fills
        // the lowest number left, so with two arguments the path goes into %1 and ERROR into %2.
        expected = expected.contains(QLatin1String("%n")) ? expected.replace(QLatin1String("%n"), argument) : expected.arg(argument);
    }
    ConsoleFixture fixture;
    QCOMPARE(reading(fixture), expected);
}

QTEST_MAIN(TclConsoleTranslationTest)
#include "tst_tclconsoletranslation.moc"
