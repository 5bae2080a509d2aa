/*
 * Drives a Tcl console widget through typed commands, mouse clicks, key presses and dialogs, and
 * compares what its output pane then shows. Qt Test calls init() before a test or data row and
 * cleanup() after it, so the shared fixture is a new console each time. Pane lines are compared as
 * strings with a colour prefix such as "red:boom". Commands block until they end, so checks made
 * during a command run from a timer or from a Tcl command that calls back into the test. Two tests
 * build their own console, because they need a different interpreter factory or a real file
 * dialog.
 */
#include "consolefixture.h"

#include <zolvantcl/dialogs/guifiledialog.h>
#include <zolvantcl/interpreter/tclinterpreter.h>
#include <zolvantcl/tclconsole/iconsolefactory.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QClipboard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>

#include <memory>

using Zolvan::Tcl::Console::Console;
using Zolvan::Tcl::Interpreter::ITclInterpreter;
using Zolvan::Tcl::Interpreter::TclInterpreter;

namespace {

// A host's own interpreter written before errorInfo() existed: the basic
// operations only, each handed to a real Tcl interpreter.
class BasicInterpreter : public ITclInterpreter
{
public:
    void initInterpreter() override { tcl.initInterpreter(); }
    QString executeCommand(const QString &command) override { return tcl.executeCommand(command); }
    void registerStdOutChannel(Tcl_ChannelType *type, void *instanceData) override { tcl.registerStdOutChannel(type, instanceData); }
    void registerStdErrChannel(Tcl_ChannelType *type, void *instanceData) override { tcl.registerStdErrChannel(type, instanceData); }
    void addCommand(const QString &name, Tcl_ObjCmdProc *procedure, void *clientData, const QString &description) override
    {
        tcl.addCommand(name, procedure, clientData, description);
    }
    void addCommand(const QString &name, Tcl_CmdProc *procedure, void *clientData, const QString &description) override
    {
        tcl.addCommand(name, procedure, clientData, description);
    }
    void removeCommand(const QString &name) override { tcl.removeCommand(name); }
    QString getHelpCommand() const override { return tcl.getHelpCommand(); }

private:
    // Held by value, so the real interpreter lives exactly as long as the wrapper that forwards to
    // it.
    TclInterpreter tcl{"tst_tclconsolepane"};
};

class BasicFactory : public Zolvan::Tcl::Console::IConsoleFactory
{
public:
    // The factory keeps no pointer to the new interpreter, so deleting it falls to the caller.
    ITclInterpreter *createInterpreter() const override { return new BasicInterpreter; }
};

// The names Qt's file dialog lists in the folder it shows.
QStringList listedNames(const QFileDialog *dialog)
{
    // "listView" is the object name inside Qt's own widget dialog. Where no such view is found,
    // the loop ends at once and the list stays empty.
    const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row) {
        // Rows are counted under the view's root index, so only the entries of the folder on show
        // are read, not the whole file system model.
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    return names;
}

} // namespace

class TclConsolePaneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void failedCommandUnfoldsItsStackTrace_data();
    void failedCommandUnfoldsItsStackTrace();
    void successLeavesNothingToUnfold();
    void hostInterpreterWithoutErrorInfoShowsPlainErrors();
    void copyKeysWhileACommandRuns();
    void scrollLockHoldsWhileACommandPaintsAsItRuns();
    void scrollbackLimitHoldsWhileACommandWrites();
    void saveOutputWritesWhatIsShown();
    void cancelledSaveWritesNothing();
    void unwritableSaveSaysSo();
    void filesWithoutAnExtensionCannotBeChosen_data();
    void filesWithoutAnExtensionCannotBeChosen();

private:
    // Lines count from 0, and the point is in viewport coordinates, as the mouse and context menu
    // events need.
    QPoint pointOnLine(int line) const;
    // Returns null when no menu opened, so callers check the result before using it.
    QMenu *openContextMenu(const QPoint &viewportPoint) const;

    std::unique_ptr<ConsoleFixture> fixture;
};

void TclConsolePaneTest::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    fixture->console->resize(500, 300);
    // Clicks are aimed by cursorRect(), which needs the pane laid out at its final size.
    QVERIFY(QTest::qWaitForWindowExposed(fixture->console.get()));
}

void TclConsolePaneTest::cleanup()
{
    fixture.reset();
}

QPoint TclConsolePaneTest::pointOnLine(int line) const
{
    // A cursor rectangle is only a thin bar at the line's start; four pixels to the right puts the
    // point on the text itself.
    return fixture->pane()->cursorRect(paneLine(fixture->pane(), line)).center() + QPoint(4, 0);
}

QMenu *TclConsolePaneTest::openContextMenu(const QPoint &viewportPoint) const
{
    QWidget *viewport = fixture->pane()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPoint, viewport->mapToGlobal(viewportPoint));
    // sendEvent() returns after the handler has run, so a menu it popped up is already the active
    // popup on the next line.
    QApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void TclConsolePaneTest::failedCommandUnfoldsItsStackTrace_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("error");
    QTest::addColumn<QStringList>("trace");

    // Tcl's errorInfo starts with the message itself, here "boom". The trace column leaves that
    // line out, as it is already on show when the error is folded.
    QTest::newRow("error in a procedure") << QStringLiteral("proc fail {} {error boom}; fail") << QStringList{QStringLiteral("red:boom")}
                                          << QStringList{QStringLiteral("red:    while executing"), QStringLiteral("red:\"error boom\""),
                                                         QStringLiteral("red:    (procedure \"fail\" line 1)"),
                                                         QStringLiteral("red:    invoked from within"), QStringLiteral("red:\"fail\"")};
    QTest::newRow("unknown command") << QStringLiteral("nosuchcommand") << QStringList{QStringLiteral("red:invalid command name \"nosuchcommand\"")}
                                     << QStringList{QStringLiteral("red:    while executing"), QStringLiteral("red:\"nosuchcommand\"")};
    // Tcl turns the \n into a line break in the message, but the trace quotes the command as
    // written, with the backslash. The message takes two lines, so the trace has to start after
    // the second one, not after the first.
    QTest::newRow("two-line message") << QStringLiteral("error \"one\\ntwo\"")
                                      << QStringList{QStringLiteral("red:one"), QStringLiteral("red:two")}
                                      << QStringList{QStringLiteral("red:    while executing"), QStringLiteral("red:\"error \"one\\ntwo\"\"")};
}

void TclConsolePaneTest::failedCommandUnfoldsItsStackTrace()
{
    // A typed command's error shows folded; a click unfolds Tcl's stack trace under it in red, a second click folds it.
    QFETCH(QString, command);
    QFETCH(QStringList, error);
    QFETCH(QStringList, trace);

    fixture->type(command);
    // Puts a line below the error, so the test can tell a trace inserted under its error from one
    // appended at the end. With false the command is not echoed, hence no echo in the expected
    // lines.
    fixture->console->executeCommand(QStringLiteral("puts after"), false);
    const QStringList folded = QStringList{echoed(command)} + error + QStringList{QStringLiteral("blue:after")};
    QCOMPARE(fixture->lines(), folded);

    QTest::mouseClick(fixture->pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOnLine(1));
    QCOMPARE(fixture->lines(), QStringList{echoed(command)} + error + trace + QStringList{QStringLiteral("blue:after")});
    QCOMPARE(fixture->console->outputText(), fixture->pane()->toPlainText());

    QTest::mouseClick(fixture->pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOnLine(1));
    QCOMPARE(fixture->lines(), folded);
}

void TclConsolePaneTest::successLeavesNothingToUnfold()
{
    // A successful result after an error has no trace to unfold.
    fixture->type(QStringLiteral("error first"));
    fixture->type(QStringLiteral("set x fine"));
    QMenu *menu = openContextMenu(pointOnLine(3));
    QVERIFY(menu);
    for (QAction *action : menu->actions()) {
        QVERIFY(action->text() != QStringLiteral("Show Stack Trace"));
    }
    menu->close();
    QTest::mouseClick(fixture->pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOnLine(3));
    // An unfolded trace would have made it more than four lines.
    QCOMPARE(fixture->lines().size(), 4);
}

void TclConsolePaneTest::hostInterpreterWithoutErrorInfoShowsPlainErrors()
{
    // With a host's interpreter that offers no errorInfo, an error shows as before, with nothing to unfold.
    BasicFactory factory;
    // The factory and this dialog are declared before the console, so they are destroyed after it.
    FakeFileDialog fileDialog;
    Zolvan::Tcl::Console::TclConsole console(factory, fileDialog, nullptr);
    console.resize(500, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.executeCommand(QStringLiteral("error boom"));
    QTextEdit *pane = widgetsOf(console).outputPane;
    QCOMPARE(pane->toPlainText(), QStringLiteral(">>> error boom\nboom\n"));
    // Same point as pointOnLine() gives, which cannot be used here because it looks at the
    // fixture's pane.
    const QPoint onError = pane->cursorRect(paneLine(pane, 1)).center() + QPoint(4, 0);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onError);
    QCOMPARE(pane->toPlainText(), QStringLiteral(">>> error boom\nboom\n"));
}

void TclConsolePaneTest::copyKeysWhileACommandRuns()
{
    // While a command runs, Ctrl+Shift+C copies the pane's selection and Ctrl+C stops the command instead of copying.
    fixture->console->activateWindow();
    fixture->lineEdit()->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(fixture->console.get()));
    fixture->type(QStringLiteral("puts selected"));
    QTextCursor selection = paneLine(fixture->pane(), 1);
    // Extends the cursor from the line's start over its whole length: "selected" moves the
    // position by 8 while the anchor stays.
    selection.setPosition(selection.position() + int(paneLines(fixture->pane()).at(1).size()), QTextCursor::KeepAnchor);
    fixture->pane()->setTextCursor(selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QString copiedWhileRunning;
    QString clipboardAfterCtrlC;
    // type() below returns only when its command has ended, so this zero timer fires from the
    // events handled while `after 20000` waits. That also keeps the locals captured by reference
    // alive.
    QTimer::singleShot(0, fixture->console.get(), [&] {
        QTest::keyClick(fixture->lineEdit(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        copiedWhileRunning = QGuiApplication::clipboard()->text();
        // The pane's selection is still "selected", so a Ctrl+C that copied would replace this
        // text and be noticed.
        QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
        QTest::keyClick(fixture->lineEdit(), Qt::Key_C, Qt::ControlModifier);
        clipboardAfterCtrlC = QGuiApplication::clipboard()->text();
    });
    // Ends by itself should the stop fail, so the test fails instead of hanging.
    fixture->type(QStringLiteral("after 20000"));

    QCOMPARE(copiedWhileRunning, QStringLiteral("selected"));
    QCOMPARE(clipboardAfterCtrlC, QStringLiteral("unchanged"));
    QCOMPARE(fixture->lines().constLast(), QStringLiteral("red:Command stopped"));
    // The lines added by the stopped command must not have disturbed the selection.
    QCOMPARE(fixture->pane()->textCursor().selection().toPlainText(), QStringLiteral("selected"));
}

void TclConsolePaneTest::scrollLockHoldsWhileACommandPaintsAsItRuns()
{
    // A long command whose output is painted while it runs leaves a locked view where it is, before and after it ends.
    fixture->console->executeCommand(QStringLiteral("for {set i 0} {$i < 300} {incr i} {puts \"before $i\"}"), false);
    fixture->console->paneAction(Console::PaneAction::ScrollLock)->setChecked(true);
    QScrollBar *bar = fixture->pane()->verticalScrollBar();
    // Far from the end of some 300 lines, so a view that followed the output would visibly move
    // away from 20.
    bar->setValue(20);
    // Stays -1 if the Tcl command never calls back, which fails both checks below.
    int valueWhileRunning = -1;
    int maximumWhileRunning = -1;
    std::function<void()> look = [&] {
        valueWhileRunning = bar->value();
        maximumWhileRunning = bar->maximum();
    };
    // Tcl takes a plain function pointer, so a lambda without captures receives the address of
    // `look` as client data and calls it. The const char ** parameter selects the string-based
    // addCommand() overload. `look` must outlive every call of the command.
    fixture->interpreter().addCommand(QStringLiteral("look"), [](ClientData data, Tcl_Interp *, int, const char **) {
        (*static_cast<std::function<void()> *>(data))();
        return TCL_OK;
    }, &look, QStringLiteral("test command"));

    // `update` runs at 0, 50 and so on up to 450, letting the pane paint ten times during the
    // loop. The last `after 50; update` lets pending work finish before `look` reads the scroll
    // bar, still inside the command.
    fixture->console->executeCommand(
        QStringLiteral("for {set i 0} {$i < 500} {incr i} {puts \"during $i\"; if {$i % 50 == 0} update}; after 50; update; look"), false);

    QCOMPARE(valueWhileRunning, 20);
    QVERIFY(maximumWhileRunning > 20);
    QCOMPARE(bar->value(), 20);
    QCOMPARE(fixture->lines().constLast(), QStringLiteral("blue:during 499"));
}

void TclConsolePaneTest::scrollbackLimitHoldsWhileACommandWrites()
{
    // A script writing far more than the limit leaves the last lines, whole and in order, and the end in view.
    fixture->console->setScrollbackLimit(1000);
    fixture->console->executeCommand(QStringLiteral("for {set i 0} {$i < 20000} {incr i} {puts \"line $i\"; if {$i % 1000 == 0} update}"),
                                     false);
    const QStringList lines = fixture->lines();
    // The pane may run over the limit by up to 100 lines, so trimming need not happen at every
    // line.
    QVERIFY2(lines.size() >= 1000 && lines.size() <= 1100, qPrintable(QString::number(lines.size())));
    // Lines are numbered up to 19999. With 1050 left, the first must be 18950 and the one at index
    // 1049 is then 19999; a gap or a cut line breaks the sequence.
    const int first = 20000 - lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i), QStringLiteral("blue:line %1").arg(first + i));
    }
    QScrollBar *bar = fixture->pane()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
}

void TclConsolePaneTest::saveOutputWritesWhatIsShown()
{
    // Save Output asks the host's service for a file and writes the pane's text into it, an unfolded trace included.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved output.txt"));
    fixture->fileDialog.saveAnswer = path;
    fixture->type(QStringLiteral("puts \"h\\u00e9llo\"; error bad"));
    QTest::mouseClick(fixture->pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pointOnLine(2));

    QMenu *menu = openContextMenu(pointOnLine(0));
    QVERIFY(menu);
    QAction *save = nullptr;
    // Searched by its text to prove the context menu offers it; the comparison below then shows it
    // is the same action object that paneAction() returns.
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Save Output\u2026")) {
            save = action;
        }
    }
    QVERIFY(save);
    QCOMPARE(save, fixture->console->paneAction(Console::PaneAction::SaveOutput));
    save->trigger();
    menu->close();

    QCOMPARE(fixture->fileDialog.saveCalls, 1);
    QCOMPARE(fixture->fileDialog.calls, 0);
    QCOMPARE(fixture->fileDialog.lastParent, fixture->console.get());
    QCOMPARE(fixture->fileDialog.lastSaveCaption, QStringLiteral("Save Output"));
    QFile file(path);
    // Text mode turns the platform's line ends back into \n, and decoding as UTF-8 checks the
    // encoding through the é.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString saved = QString::fromUtf8(file.readAll());
    QCOMPARE(saved, fixture->pane()->toPlainText());
    QVERIFY(saved.startsWith(QStringLiteral(">>> puts \"h\\u00e9llo\"; error bad\nh\u00e9llo\nbad\n    while executing\n")));
}

void TclConsolePaneTest::cancelledSaveWritesNothing()
{
    // A cancelled save dialog leaves the pane as it was.
    fixture->type(QStringLiteral("puts x"));
    const QString before = fixture->pane()->toPlainText();
    // saveAnswer is left unset, which stands for a cancelled dialog.
    fixture->console->paneAction(Console::PaneAction::SaveOutput)->trigger();
    QCOMPARE(fixture->fileDialog.saveCalls, 1);
    QCOMPARE(fixture->pane()->toPlainText(), before);
}

void TclConsolePaneTest::unwritableSaveSaysSo()
{
    // A file that cannot be written is reported in the pane in the error colour; nothing else changes.
    QTemporaryDir dir;
    // The temporary folder exists but the folder below it does not, so opening the file fails.
    fixture->fileDialog.saveAnswer = dir.filePath(QStringLiteral("no such folder/out.txt"));
    fixture->type(QStringLiteral("puts x"));
    fixture->console->paneAction(Console::PaneAction::SaveOutput)->trigger();
    const QStringList lines = fixture->lines();
    QCOMPARE(lines.size(), 3);
    // Only the part up to the colon is compared, as the reason after it depends on the system.
    QVERIFY2(lines.last().startsWith(QStringLiteral("red:Could not save the output to ") + fixture->fileDialog.saveAnswer + QLatin1Char(':')),
             qPrintable(lines.last()));
}

void TclConsolePaneTest::filesWithoutAnExtensionCannotBeChosen_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("Run Script") << false;
    QTest::newRow("Save Output") << true;
}

void TclConsolePaneTest::filesWithoutAnExtensionCannotBeChosen()
{
    // In Qt's own file dialog, the console's "All Files" lists a file without an extension; Run Script runs it.
    QFETCH(bool, save);
#ifdef _WIN32
    QSKIP("On Windows \"*.*\" matches every name");
#endif
    // A native dialog has no Qt child widgets, so neither its list nor its name field could be
    // found.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Qt's dialog saves its view state in Qt's settings; keep it out of the user's.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name has no dot: a "*.*" filter would hide it outside Windows, while "*" lists it.
    QFile script(dir.filePath(QStringLiteral("build")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("puts {from build}\n");
    script.close();
    // The dialog starts in the current directory.
    const QString current = QDir::currentPath();
    // Declared after `dir`, so it runs first on leaving, also after a failed check: the current
    // directory is restored before the temporary one is removed.
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(current); });
    QVERIFY(QDir::setCurrent(dir.path()));

    Zolvan::Common::Widgets::Dialogs::GuiFileDialog fileDialog;
    Zolvan::Tcl::Console::TclConsolefactory factory("tst_tclconsolepane");
    Zolvan::Tcl::Console::TclConsole console(factory, fileDialog, nullptr);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));

    QStringList filters;
    bool listed = false;
    QTimer driver;
    driver.setInterval(10);
    // The action triggered below does not return while the modal dialog is open, so the dialog is
    // operated from this timer, which its event loop keeps serving. Until the dialog is visible, a
    // timeout does nothing.
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped first, because the wait below handles events and would otherwise enter this
        // lambda again.
        driver.stop();
        filters = dialog->nameFilters();
        // value() gives an empty string when there is no second filter, where at() would assert.
        dialog->selectNameFilter(filters.value(1));
        // Qt's file model reads folders in the background, so the name may appear only some time
        // after the filter is set.
        listed = QTest::qWaitFor([&] { return listedNames(dialog).contains(QStringLiteral("build")); });
        if (listed && !save) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QTest::keyClicks(name, QStringLiteral("build"));
            QTest::keyClick(name, Qt::Key_Return);
        }
        // Covers saving, a name that was never listed and a Return that was not accepted. Left
        // open, the dialog would keep the trigger below from returning.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    driver.start();
    if (save) {
        console.paneAction(Console::PaneAction::SaveOutput)->trigger();
    } else {
        for (QAction *action : console.findChild<QToolBar *>()->actions()) {
            if (action->text() == QStringLiteral("Run Script")) {
                action->trigger();
            }
        }
    }

    // Checked here because a failed check inside the lambda would leave only the lambda, not the
    // test.
    QCOMPARE(filters.value(1), QStringLiteral("All Files (*)"));
    QVERIFY(listed);
    if (!save) {
        // The line breaks on both sides require "from build" as a line of its own, and the check
        // is repeated until the script's output arrives.
        QTRY_VERIFY(widgetsOf(console).outputPane->toPlainText().contains(QStringLiteral("\nfrom build\n")));
    }
}

QTEST_MAIN(TclConsolePaneTest)

#include "tst_tclconsolepane.moc"
