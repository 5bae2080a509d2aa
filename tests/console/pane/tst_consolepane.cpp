#include "../recordingconsole.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QTableWidget>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <memory>

using Zolvan::Tcl::Console::Console;
using PaneAction = Zolvan::Tcl::Console::Console::PaneAction;

namespace {

// The text the user has selected in the pane.
QString paneSelection(const QTextEdit *pane)
{
    return pane->textCursor().selection().toPlainText();
}

void selectInPane(QTextEdit *pane, int from, int to)
{
    QTextCursor selection(pane->document());
    selection.setPosition(from);
    selection.setPosition(to, QTextCursor::KeepAnchor);
    pane->setTextCursor(selection);
}

// The entries of an open context menu by text, a separator as "|".
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// How many pixels of @p image are dark: text in black, say. Text in a font
// of thin strokes, drawn smoothed, is only darker than @c grey 200.
int darkPixels(const QImage &image, int grey = 100)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qGray(image.pixel(x, y)) < grey ? 1 : 0;
        }
    }
    return count;
}

// The lines wholly in view that hold text but show no pixel other than the
// background's, as "number: text"; empty when the pane paints what it shows.
QStringList unpaintedLinesInView(QTextEdit *pane)
{
    const QImage shown = pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    QStringList unpainted;
    const QRect view = pane->viewport()->rect();
    QTextCursor lines = pane->cursorForPosition(view.topLeft());
    lines.movePosition(QTextCursor::StartOfLine);
    int position = lines.position();
    lines.setPosition(pane->cursorForPosition(view.bottomLeft()).position(), QTextCursor::KeepAnchor);
    lines.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    const QStringList texts = lines.selectedText().replace(QChar::ParagraphSeparator, QChar::LineSeparator).split(QChar::LineSeparator);
    for (const QString &text : texts) {
        QTextCursor start(pane->document());
        start.setPosition(position);
        position += int(text.size()) + 1;
        const QRect line = pane->cursorRect(start);
        if (!text.isEmpty() && view.contains(line)) {
            bool painted = false;
            for (int y = line.top(); y <= line.bottom() && !painted; ++y) {
                for (int x = 0; x < qMin(shown.width(), 200) && !painted; ++x) {
                    painted = shown.pixel(x, y) != background;
                }
            }
            if (!painted) {
                unpainted << text;
            }
        }
    }
    return unpainted;
}

} // namespace

class ConsolePaneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scrollLockLeavesTheViewWhereTheUserPutIt_data();
    void scrollLockLeavesTheViewWhereTheUserPutIt();
    void typedCommandShowsTheEndThoughLocked();
    void typedLineShowsTheEndThoughLocked_data();
    void typedLineShowsTheEndThoughLocked();
    void scrollLockSurvivesACommandsEnd();
    void typedCommandNotPaintedBeforeABlockingCall();
    void silentHostCommandLeavesTheView();
    void uncheckingScrollLockShowsTheEnd();
    void paneScrolledTellsWhetherTheEndIsShown();
    void newOutputBarShowsWhatArrivedBelow();
    void newOutputBarReleasedByKeys_data();
    void newOutputBarReleasedByKeys();
    void newOutputBarAwayWhileFollowing();
    void copyKeysFromThePrompt_data();
    void copyKeysFromThePrompt();
    void selectionSurvivesOutputAndCopiesAgain();
    void scrollKeysFromThePrompt_data();
    void scrollKeysFromThePrompt();
    void contextMenuHoldsThePaneActions();
    void contextMenuActionsAct();
    void keyboardShortcutsFromTheContextMenu();
    void errorDetailsUnfoldAndFoldOnAClick();
    void errorDetailsFromTheContextMenu();
    void errorDetailsOfTwoEqualErrorsStayApart();
    void findFromThePrompt_data();
    void findFromThePrompt();
    void findStepsAndWraps();
    void findHighlightsTheMatchesInView();
    void escapeClosesFindAndFocusesThePrompt();
    void findShowsAMatchDeepInALongLine();
    void zoomKeysScalePaneAndPrompt();
    void multiLineEditorFitsItsLines_data();
    void multiLineEditorFitsItsLines();
    void keysOfTheMultiLineEditor_data();
    void keysOfTheMultiLineEditor();
    void ctrlWheelZooms();
    void zoomStaysWithinBounds();
    void paneIsWhiteUnderADarkPalette();
    void promptLabelEmptyUnderADarkPalette();
    void backgroundColourSetter();
    void scrollbackTrimsWholeLinesFromTheTop_data();
    void scrollbackTrimsWholeLinesFromTheTop();
    void scrollbackTrimKeepsALockedView();
    void paneBlankPast559000Lines();
    void findBarCloseButtonClipped_data();
    void findBarCloseButtonClipped();

private:
    void fill(int lines);
    QTextEdit *pane() const { return console->outputPane(); }
    QAction *action(PaneAction which) const { return console->paneAction(which); }
    QMenu *openContextMenu(const QPoint &viewportPoint);

    std::unique_ptr<RecordingConsole> console;
};

void ConsolePaneTest::init()
{
    console = std::make_unique<RecordingConsole>();
    console->resize(500, 300);
    console->show();
    console->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(console.get()));
    console->lineEdit()->setFocus();
    QTRY_VERIFY(console->lineEdit()->hasFocus());
}

void ConsolePaneTest::cleanup()
{
    console.reset();
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void ConsolePaneTest::fill(int lines)
{
    for (int i = 0; i < lines; ++i) {
        console->echoOutput(QStringLiteral("line %1").arg(i));
    }
}

QMenu *ConsolePaneTest::openContextMenu(const QPoint &viewportPoint)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPoint, pane()->viewport()->mapToGlobal(viewportPoint));
    QApplication::sendEvent(pane()->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu;
}

void ConsolePaneTest::scrollLockLeavesTheViewWhereTheUserPutIt_data()
{
    QTest::addColumn<bool>("insideCommand");
    QTest::newRow("host echo") << false;
    QTest::newRow("output of a command") << true;
}

void ConsolePaneTest::scrollLockLeavesTheViewWhereTheUserPutIt()
{
    // With Scroll Lock on, output arrives at the end while the view and the user's selection stay where they were.
    QFETCH(bool, insideCommand);
    fill(200);
    action(PaneAction::ScrollLock)->setChecked(true);
    selectInPane(pane(), 0, 6);
    pane()->verticalScrollBar()->setValue(40);

    const auto writeMore = [this] {
        for (int i = 0; i < 100; ++i) {
            console->echoError(QStringLiteral("more %1").arg(i));
        }
    };
    if (insideCommand) {
        console->whileRunning = [&](const QString &) { writeMore(); };
        console->executeCommand(QStringLiteral("cmd"), true);
    } else {
        writeMore();
    }

    QCOMPARE(pane()->verticalScrollBar()->value(), 40);
    QCOMPARE(paneSelection(pane()), QStringLiteral("line 0"));
    QCOMPARE(lastPaneLine(pane()), QStringLiteral("more 99"));
    QVERIFY(!showsItsEnd(pane()));
}

void ConsolePaneTest::typedCommandShowsTheEndThoughLocked()
{
    // A command typed at the prompt brings the view to the end, its echo in view, and Scroll Lock stays on; the
    // command's own output then keeps the view where it is.
    fill(200);
    action(PaneAction::ScrollLock)->setChecked(true);
    pane()->verticalScrollBar()->setValue(0);
    bool echoInView = false;
    int valueAtEcho = -1;
    console->whileRunning = [&](const QString &) {
        echoInView = showsItsEnd(pane()) && lastPaneLine(pane()) == QStringLiteral(">>> cmd");
        valueAtEcho = pane()->verticalScrollBar()->value();
        fill(50);
    };

    QTest::keyClicks(console->lineEdit(), QStringLiteral("cmd"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);

    QCOMPARE(console->ranCommands, QStringList{QStringLiteral("cmd")});
    QVERIFY(echoInView);
    QCOMPARE(pane()->verticalScrollBar()->value(), valueAtEcho);
    QVERIFY(action(PaneAction::ScrollLock)->isChecked());

    // Output after it keeps the view again.
    pane()->verticalScrollBar()->setValue(10);
    fill(20);
    QCOMPARE(pane()->verticalScrollBar()->value(), 10);
}

void ConsolePaneTest::typedLineShowsTheEndThoughLocked_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("debugMode");
    QTest::newRow("a command, echoed") << QStringLiteral("cmd") << true;
    QTest::newRow("a command, not echoed") << QStringLiteral("cmd") << false;
    QTest::newRow("a blank line") << QStringLiteral(" ") << true;
}

void ConsolePaneTest::typedLineShowsTheEndThoughLocked()
{
    // Any line entered at the prompt shows the end, Scroll Lock or not.
    QFETCH(QString, line);
    QFETCH(bool, debugMode);
    console->setDebugMode(debugMode);
    fill(200);
    action(PaneAction::ScrollLock)->setChecked(true);
    pane()->verticalScrollBar()->setValue(0);
    QTest::keyClicks(console->lineEdit(), line);
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    QVERIFY(showsItsEnd(pane()));
}

void ConsolePaneTest::scrollLockSurvivesACommandsEnd()
{
    // The user scrolls up while a typed command runs and checks Scroll Lock: the view stays there when it ends.
    fill(200);
    console->whileRunning = [this](const QString &) {
        // Painted as at a running command's safe point.
        fill(100);
        QCoreApplication::processEvents();
        QVERIFY(showsItsEnd(pane()));
        QWheelEvent up(QPointF(20, 20), QPointF(pane()->viewport()->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, 3 * QWheelEvent::DefaultDeltasPerStep),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane()->viewport(), &up);
        QVERIFY(!showsItsEnd(pane()));
        action(PaneAction::ScrollLock)->setChecked(true);
        fill(100);
    };
    QTest::keyClicks(console->lineEdit(), QStringLiteral("cmd"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    QCOMPARE(console->ranCommands, QStringList{QStringLiteral("cmd")});
    const int scrolledTo = pane()->verticalScrollBar()->value();
    QVERIFY(!showsItsEnd(pane()));
    QCoreApplication::processEvents();
    QCOMPARE(pane()->verticalScrollBar()->value(), scrolledTo);
    QVERIFY(action(PaneAction::ScrollLock)->isChecked());
}

void ConsolePaneTest::typedCommandNotPaintedBeforeABlockingCall()
{
    // The echo of a typed command shows on the display before the command runs, which may block without painting.
    const auto shownPane = [this] {
        const QRect viewport(pane()->viewport()->mapTo(console.get(), QPoint(0, 0)), pane()->viewport()->size());
        return console->screen()->grabWindow(console->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(viewport);
    };
    QTRY_COMPARE(darkPixels(shownPane()), 0);
    int darkWhileRunning = -1;
    console->whileRunning = [&](const QString &) { darkWhileRunning = darkPixels(shownPane()); };
    QTest::keyClicks(console->lineEdit(), QStringLiteral("exec sleep 4"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Return);
    QVERIFY2(darkWhileRunning > 20, qPrintable(QString::number(darkWhileRunning)));
}

void ConsolePaneTest::silentHostCommandLeavesTheView()
{
    // A host's command that echoes nothing and writes nothing leaves a view the user scrolled up where it is.
    fill(200);
    pane()->verticalScrollBar()->setValue(10);
    console->executeCommand(QStringLiteral("cmd"), false);
    QCOMPARE(pane()->verticalScrollBar()->value(), 10);
}

void ConsolePaneTest::uncheckingScrollLockShowsTheEnd()
{
    // Unchecked, Scroll Lock shows the end at once, and later output follows as usual.
    fill(200);
    action(PaneAction::ScrollLock)->setChecked(true);
    pane()->verticalScrollBar()->setValue(0);
    fill(10);
    action(PaneAction::ScrollLock)->setChecked(false);
    QVERIFY(showsItsEnd(pane()));
    fill(10);
    QVERIFY(showsItsEnd(pane()));
}

void ConsolePaneTest::paneScrolledTellsWhetherTheEndIsShown()
{
    // paneScrolled reports each move of the view and whether it shows the end.
    fill(200);
    QSignalSpy scrolled(console.get(), &Console::paneScrolled);
    pane()->verticalScrollBar()->setValue(0);
    QCOMPARE(scrolled.takeLast().at(0).toBool(), false);
    fill(1);
    QCOMPARE(scrolled.takeLast().at(0).toBool(), true);
}

QAbstractButton *newOutputBar(const QTextEdit *pane)
{
    return pane->findChild<QAbstractButton *>(QStringLiteral("newOutputBar"));
}

void ConsolePaneTest::newOutputBarShowsWhatArrivedBelow()
{
    // Locked and scrolled up, new output shows a bar on the pane's bottom
    // edge that counts its lines; a click shows the end and releases the
    // lock, the focus staying in the prompt.
    fill(200);
    QAbstractButton *bar = newOutputBar(pane());
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    action(PaneAction::ScrollLock)->setChecked(true);
    QTest::keyClick(console->lineEdit(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(pane()->verticalScrollBar()->value(), 0);
    QVERIFY(!bar->isVisible());

    fill(1);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("\u25BC New output (1 line)"));
    fill(49);
    QCOMPARE(bar->text(), QStringLiteral("\u25BC New output (50 lines)"));
    QCOMPARE(pane()->verticalScrollBar()->value(), 0);
    const QRect viewport = pane()->viewport()->geometry();
    QVERIFY(viewport.contains(bar->geometry()));
    QVERIFY(bar->geometry().bottom() > viewport.bottom() - 2 * bar->height());
    QVERIFY(bar->width() < viewport.width() / 2);

    QTest::mouseClick(bar, Qt::LeftButton);
    QVERIFY(showsItsEnd(pane()));
    QVERIFY(!action(PaneAction::ScrollLock)->isChecked());
    QVERIFY(!bar->isVisible());
    QVERIFY(console->lineEdit()->hasFocus());
    // Following the output again, the bar stays away.
    fill(20);
    QVERIFY(showsItsEnd(pane()));
    QVERIFY(!bar->isVisible());
}

void ConsolePaneTest::newOutputBarReleasedByKeys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Ctrl+End") << QKeySequence(Qt::CTRL | Qt::Key_End) << false;
    QTest::newRow("Ctrl+L") << QKeySequence(Qt::CTRL | Qt::Key_L) << true;
}

void ConsolePaneTest::newOutputBarReleasedByKeys()
{
    // Ctrl+End and Ctrl+L release Scroll Lock: the bar goes and the pane
    // follows the output again.
    QFETCH(QKeySequence, keys);
    QFETCH(bool, cleared);
    fill(200);
    action(PaneAction::ScrollLock)->setChecked(true);
    QTest::keyClick(console->lineEdit(), Qt::Key_Home, Qt::ControlModifier);
    fill(30);
    QAbstractButton *bar = newOutputBar(pane());
    QTRY_VERIFY(bar->isVisible());

    QTest::keySequence(console->lineEdit(), keys);

    QVERIFY(!action(PaneAction::ScrollLock)->isChecked());
    QVERIFY(!bar->isVisible());
    QCOMPARE(pane()->toPlainText().isEmpty(), cleared);
    fill(100);
    QVERIFY(showsItsEnd(pane()));
    QVERIFY(!bar->isVisible());
}

void ConsolePaneTest::newOutputBarAwayWhileFollowing()
{
    // Without Scroll Lock, or locked with everything in view, output adds no bar.
    QAbstractButton *bar = newOutputBar(pane());
    action(PaneAction::ScrollLock)->setChecked(true);
    fill(2);
    QVERIFY(!bar->isVisible());
    action(PaneAction::ScrollLock)->setChecked(false);
    fill(300);
    QVERIFY(showsItsEnd(pane()));
    QVERIFY(!bar->isVisible());
    action(PaneAction::ScrollLock)->setChecked(true);
    // Locked at the end, lines that go below it are new.
    fill(300);
    QVERIFY(!showsItsEnd(pane()));
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("\u25BC New output (300 lines)"));
}

void ConsolePaneTest::copyKeysFromThePrompt_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("selectInPrompt");
    QTest::addColumn<QString>("copied");

    QTest::newRow("Ctrl+C, nothing selected in the prompt") << QKeySequence(Qt::CTRL | Qt::Key_C) << false << QStringLiteral("line 1");
    QTest::newRow("Ctrl+C, text selected in the prompt") << QKeySequence(Qt::CTRL | Qt::Key_C) << true << QStringLiteral("typed");
    QTest::newRow("Ctrl+Shift+C, nothing selected in the prompt") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C) << false
                                                                 << QStringLiteral("line 1");
    QTest::newRow("Ctrl+Shift+C, text selected in the prompt") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C) << true
                                                              << QStringLiteral("line 1");
}

void ConsolePaneTest::copyKeysFromThePrompt()
{
    // With the focus in the prompt, the copy keys copy the pane's selection unless Ctrl+C has the prompt's own to copy.
    QFETCH(QKeySequence, keys);
    QFETCH(bool, selectInPrompt);
    QFETCH(QString, copied);

    fill(3);
    selectInPane(pane(), 7, 13);
    QTest::keyClicks(console->lineEdit(), QStringLiteral("typed"));
    if (selectInPrompt) {
        console->lineEdit()->selectAll();
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keySequence(console->lineEdit(), keys);

    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("typed"));
    QVERIFY(console->lineEdit()->hasFocus());
}

void ConsolePaneTest::selectionSurvivesOutputAndCopiesAgain()
{
    // A selection in the pane stays through more output, which lands at the very end, and Ctrl+C still copies it.
    fill(3);
    selectInPane(pane(), 0, 6);
    console->whileRunning = [this](const QString &) { fill(300); };
    console->executeCommand(QStringLiteral("cmd"), true);
    console->echoError(QStringLiteral("last"));

    QCOMPARE(paneSelection(pane()), QStringLiteral("line 0"));
    QCOMPARE(lastPaneLine(pane()), QStringLiteral("last"));
    QVERIFY(showsItsEnd(pane()));
    QTest::keyClick(console->lineEdit(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line 0"));

    // Nothing selected anywhere: Ctrl+C leaves the clipboard alone.
    selectInPane(pane(), 0, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(console->lineEdit(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void ConsolePaneTest::scrollKeysFromThePrompt_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("startAt"); // -1: the end
    QTest::addColumn<int>("expected"); // -1: the end, -2: a page up from the end, -3: a page down from the top

    QTest::newRow("PageUp") << QKeySequence(Qt::Key_PageUp) << -1 << -2;
    QTest::newRow("PageDown") << QKeySequence(Qt::Key_PageDown) << 0 << -3;
    QTest::newRow("Ctrl+Home") << QKeySequence(Qt::CTRL | Qt::Key_Home) << -1 << 0;
    QTest::newRow("Ctrl+End") << QKeySequence(Qt::CTRL | Qt::Key_End) << 0 << -1;
}

void ConsolePaneTest::scrollKeysFromThePrompt()
{
    // The scroll keys move the pane's view while the focus and the typed text stay in the prompt.
    QFETCH(QKeySequence, keys);
    QFETCH(int, startAt);
    QFETCH(int, expected);

    fill(300);
    QScrollBar *bar = pane()->verticalScrollBar();
    bar->setValue(startAt == -1 ? bar->maximum() : startAt);
    QTest::keyClicks(console->lineEdit(), QStringLiteral("typed"));
    console->lineEdit()->setCursorPosition(2);

    QTest::keySequence(console->lineEdit(), keys);

    const int expectedValue = expected == -1 ? bar->maximum()
        : expected == -2                    ? bar->maximum() - bar->pageStep()
        : expected == -3                    ? bar->pageStep()
                                            : expected;
    QCOMPARE(bar->value(), expectedValue);
    QVERIFY(console->lineEdit()->hasFocus());
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("typed"));
    QCOMPARE(console->lineEdit()->cursorPosition(), 2);
}

void ConsolePaneTest::contextMenuHoldsThePaneActions()
{
    // The pane's context menu offers the pane's actions and the toolbar's own Clear; Copy only with a selection.
    fill(3);
    QMenu *menu = openContextMenu(QPoint(5, 5));
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu), (QStringList{QStringLiteral("Copy"), QStringLiteral("Copy All"), QStringLiteral("Select All"),
                                           QStringLiteral("|"), QStringLiteral("Find"), QStringLiteral("|"),
                                           QStringLiteral("Scroll Lock"), QStringLiteral("Clear"),
                                           QStringLiteral("Save Output\u2026"), QStringLiteral("|"), QStringLiteral("Keyboard Shortcuts")}));
    QVERIFY(!menuAction(menu, QStringLiteral("Copy"))->isEnabled());
    QCOMPARE(menuAction(menu, QStringLiteral("Clear")), console->toolbar()->actions().at(1));
    menu->close();

    selectInPane(pane(), 0, 4);
    menu = openContextMenu(QPoint(5, 5));
    QVERIFY(menu);
    QVERIFY(menuAction(menu, QStringLiteral("Copy"))->isEnabled());
    menu->close();
}

void ConsolePaneTest::contextMenuActionsAct()
{
    // Each entry of the context menu does what it says.
    fill(3);
    const QString all = QStringLiteral("line 0\nline 1\nline 2\n");

    QMenu *menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Select All"))->trigger();
    menu->close();
    QCOMPARE(paneSelection(pane()), all);

    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Copy"))->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), all);

    selectInPane(pane(), 0, 0);
    QGuiApplication::clipboard()->clear();
    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Copy All"))->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), all);

    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Scroll Lock"))->trigger();
    menu->close();
    QVERIFY(action(PaneAction::ScrollLock)->isChecked());

    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Find"))->trigger();
    menu->close();
    QLineEdit *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(field);
    QVERIFY(field != console->lineEdit());
    QVERIFY(field->isVisible());

    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Clear"))->trigger();
    menu->close();
    QCOMPARE(console->clearCalls, 1);
}

void ConsolePaneTest::keyboardShortcutsFromTheContextMenu()
{
    // "Keyboard Shortcuts" shows a table of the console's keys, the pane's
    // as the host has set them, once however often it is asked for.
    action(PaneAction::Find)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QMenu *menu = openContextMenu(QPoint(5, 5));
    QVERIFY(menu);
    QAction *entry = menuAction(menu, QStringLiteral("Keyboard Shortcuts"));
    QVERIFY(entry);
    entry->trigger();
    menu->close();
    auto *dialog = console->findChild<QDialog *>(QStringLiteral("keyboardShortcutsDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    auto *table = dialog->findChild<QTableWidget *>();
    QVERIFY(table);
    QHash<QString, QString> actionOfKeys;
    for (int row = 0; row < table->rowCount(); ++row) {
        QVERIFY(!table->item(row, 0)->text().isEmpty());
        actionOfKeys.insert(table->item(row, 0)->text(), table->item(row, 1)->text());
    }
    const auto native = [](const char *keys) { return QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText); };
    QCOMPARE(actionOfKeys.value(native("Ctrl+A, Ctrl+E")), QStringLiteral("Start, end of the line"));
    QCOMPARE(actionOfKeys.value(native("Ctrl+R")), QStringLiteral("Search the history backwards"));
    QCOMPARE(actionOfKeys.value(native("Ctrl+Shift+F")), QStringLiteral("Find"));
    QCOMPARE(actionOfKeys.value(native("Ctrl+End")), QStringLiteral("Scroll to End"));
    QCOMPARE(actionOfKeys.value(QStringLiteral("Ctrl+Break")), QStringLiteral("Stop what runs"));

    menu = openContextMenu(QPoint(5, 5));
    menuAction(menu, QStringLiteral("Keyboard Shortcuts"))->trigger();
    menu->close();
    QCOMPARE(console->findChildren<QDialog *>(QStringLiteral("keyboardShortcutsDialog")).size(), 1);
    // Esc closes it, and it goes.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(console->findChildren<QDialog *>(QStringLiteral("keyboardShortcutsDialog")).isEmpty());
}

void ConsolePaneTest::errorDetailsUnfoldAndFoldOnAClick()
{
    // A click on an error unfolds its details under it in the error colour, a second click folds them; the text is what is shown.
    console->echoOutput(QStringLiteral("before"));
    console->echoError(QStringLiteral("it failed"), QStringLiteral("    while executing\n\"fail\""));
    console->echoOutput(QStringLiteral("after"));
    const QString folded = QStringLiteral("before\nit failed\nafter\n");
    QCOMPARE(console->outputText(), folded);

    const QPoint onError = pane()->cursorRect(paneLine(pane(), 1)).center() + QPoint(4, 0);
    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, onError);
    QCOMPARE(console->outputText(), QStringLiteral("before\nit failed\n    while executing\n\"fail\"\nafter\n"));
    QCOMPARE(paneFragments(pane()), (QStringList{QStringLiteral("before [#0000ff]"), QStringLiteral("it failed [#ff0000]"),
                                                 QStringLiteral("    while executing [#ff0000]"), QStringLiteral("\"fail\" [#ff0000]"),
                                                 QStringLiteral("after [#0000ff]")}));

    // A click on the unfolded details folds them as well; clicks elsewhere do nothing.
    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pane()->cursorRect(paneLine(pane(), 3)).center() + QPoint(4, 0));
    QCOMPARE(console->outputText(), folded);
    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, pane()->cursorRect(paneLine(pane(), 0)).center() + QPoint(4, 0));
    QCOMPARE(console->outputText(), folded);

    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, onError);
    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, onError);
    QCOMPARE(console->outputText(), folded);
}

void ConsolePaneTest::errorDetailsFromTheContextMenu()
{
    // "Show Stack Trace" appears over an error with details only, checked while they are unfolded.
    console->echoError(QStringLiteral("plain error"));
    console->echoError(QStringLiteral("first line\nsecond line"), QStringLiteral("trace"));
    const auto pointOn = [this](int line) {
        return pane()->cursorRect(paneLine(pane(), line)).center() + QPoint(4, 0);
    };

    QMenu *menu = openContextMenu(pointOn(0));
    QVERIFY(!menuAction(menu, QStringLiteral("Show Stack Trace")));
    menu->close();

    // On the first line of a two-line error, the trace goes under its last line.
    menu = openContextMenu(pointOn(1));
    QAction *show = menuAction(menu, QStringLiteral("Show Stack Trace"));
    QVERIFY(show);
    QVERIFY(!show->isChecked());
    QCOMPARE(menuTexts(menu).first(), QStringLiteral("Show Stack Trace"));
    show->trigger();
    menu->close();
    QCOMPARE(console->outputText(), QStringLiteral("plain error\nfirst line\nsecond line\ntrace\n"));

    menu = openContextMenu(pointOn(3));
    show = menuAction(menu, QStringLiteral("Show Stack Trace"));
    QVERIFY(show && show->isChecked());
    show->trigger();
    menu->close();
    QCOMPARE(console->outputText(), QStringLiteral("plain error\nfirst line\nsecond line\n"));
}

void ConsolePaneTest::errorDetailsOfTwoEqualErrorsStayApart()
{
    // Two equal errors one under the other unfold each its own details under itself.
    console->echoError(QStringLiteral("same"), QStringLiteral("trace"));
    console->echoError(QStringLiteral("same"), QStringLiteral("trace"));
    const QPoint onFirst = pane()->cursorRect(paneLine(pane(), 0)).center() + QPoint(4, 0);
    QTest::mouseClick(pane()->viewport(), Qt::LeftButton, Qt::NoModifier, onFirst);
    QCOMPARE(console->outputText(), QStringLiteral("same\ntrace\nsame\n"));
}

void ConsolePaneTest::findFromThePrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("matchedLine"); // -1: none
    QTest::addColumn<QString>("status");

    QTest::newRow("no match") << QStringLiteral("absent") << false << -1 << QStringLiteral("No matches");
    QTest::newRow("match in the last line") << QStringLiteral("line 299") << false << 299 << QString();
    QTest::newRow("any case") << QStringLiteral("LINE 7") << false << 7 << QString();
    QTest::newRow("case not matched") << QStringLiteral("LINE 7") << true << -1 << QStringLiteral("No matches");
}

void ConsolePaneTest::findFromThePrompt()
{
    // Ctrl+F in the prompt opens the find field with the focus; typing selects the first match in the pane.
    QFETCH(QString, typed);
    QFETCH(bool, matchCase);
    QFETCH(int, matchedLine);
    QFETCH(QString, status);

    fill(300);
    pane()->verticalScrollBar()->setValue(0);
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(field && field != console->lineEdit());
    if (matchCase) {
        QCheckBox *box = field->parentWidget()->findChild<QCheckBox *>();
        QVERIFY(box);
        box->setChecked(true);
    }
    QTest::keyClicks(field, typed);

    if (matchedLine < 0) {
        QVERIFY(!pane()->textCursor().hasSelection());
    } else {
        QCOMPARE(pane()->textCursor().selectionStart(), paneLine(pane(), matchedLine).position());
        QCOMPARE(paneSelection(pane()).toLower(), typed.toLower());
        QVERIFY(pane()->viewport()->rect().contains(pane()->cursorRect()));
    }
    const QList<QLabel *> labels = field->parentWidget()->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), status);
}

void ConsolePaneTest::findShowsAMatchDeepInALongLine()
{
    // A match far into a line too long to lay out whole is scrolled into view, where a click finds it.
    const QString needle = QStringLiteral("needle");
    const int at = 250000;
    console->echoOutput(QStringLiteral("x").repeated(at) + needle + QStringLiteral("x").repeated(50000));
    console->echoOutput(QStringLiteral("after"));
    pane()->verticalScrollBar()->setValue(0);
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(field && field != console->lineEdit());
    QTest::keyClicks(field, needle);

    QCOMPARE(paneSelection(pane()), needle);
    bool shown = false;
    for (int y = 0; y < pane()->viewport()->height() && !shown; y += 2) {
        for (int x = 0; x < pane()->viewport()->width() && !shown; x += 2) {
            const int hit = pane()->cursorForPosition(QPoint(x, y)).position();
            shown = hit > at && hit < at + int(needle.size());
        }
    }
    QVERIFY(shown);
}

void ConsolePaneTest::findStepsAndWraps()
{
    // Return and F3 go to the next match, Shift+Return and Shift+F3 to the previous one, wrapping at either end.
    for (int i = 0; i < 3; ++i) {
        console->echoOutput(QStringLiteral("match %1").arg(i));
        console->echoOutput(QStringLiteral("other"));
    }
    const auto matchedLine = [this] { return paneLineNumber(pane(), pane()->textCursor().selectionStart()); };
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("match"));
    QCOMPARE(matchedLine(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(matchedLine(), 2);
    QTest::keyClick(field, Qt::Key_F3);
    QCOMPARE(matchedLine(), 4);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(matchedLine(), 0);
    QCOMPARE(field->parentWidget()->findChild<QLabel *>()->text(), QStringLiteral("Search wrapped to the top"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(matchedLine(), 4);
    QCOMPARE(field->parentWidget()->findChild<QLabel *>()->text(), QStringLiteral("Search wrapped to the end"));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(matchedLine(), 2);

    // F3 from the prompt goes on with the same text.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(console->lineEdit(), Qt::Key_F3);
    QCOMPARE(matchedLine(), 4);
}

void ConsolePaneTest::findHighlightsTheMatchesInView()
{
    // The matches in view are highlighted besides the selected one, and only those in view.
    fill(300);
    pane()->verticalScrollBar()->setValue(0);
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QTest::keyClicks(field, QStringLiteral("line"));
    const QList<QTextEdit::ExtraSelection> highlights = pane()->extraSelections();
    QVERIFY(highlights.size() > 3);
    QVERIFY(highlights.size() < 100);
    for (const QTextEdit::ExtraSelection &highlight : highlights) {
        QCOMPARE(highlight.cursor.selectedText(), QStringLiteral("line"));
        QVERIFY(pane()->viewport()->rect().intersects(pane()->cursorRect(highlight.cursor)));
    }
    // Scrolled elsewhere, the highlights follow the view.
    pane()->verticalScrollBar()->setValue(pane()->verticalScrollBar()->maximum());
    QTRY_VERIFY(!pane()->extraSelections().isEmpty()
                && pane()->extraSelections().first().cursor.blockNumber() > highlights.last().cursor.blockNumber());
}

void ConsolePaneTest::escapeClosesFindAndFocusesThePrompt()
{
    // Escape closes the find field, drops its highlights, keeps the match selected and gives the focus back to the prompt.
    fill(20);
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("line 5"));
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QTRY_VERIFY(console->lineEdit()->hasFocus());
    QVERIFY(pane()->extraSelections().isEmpty());
    QCOMPARE(paneSelection(pane()), QStringLiteral("line 5"));

    // Escape in the prompt is not the find bar's.
    QSignalSpy triggered(action(PaneAction::Find), &QAction::triggered);
    QTest::keyClick(console->lineEdit(), Qt::Key_Escape);
    QCOMPARE(triggered.count(), 0);

    // With the bar open and the focus back in the prompt, Escape there closes the bar; the typed text stays.
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(field->isVisible());
    console->lineEdit()->setFocus();
    QTRY_VERIFY(console->lineEdit()->hasFocus());
    QTest::keyClicks(console->lineEdit(), QStringLiteral("typed"));
    QTest::keyClick(console->lineEdit(), Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QCOMPARE(console->lineEdit()->text(), QStringLiteral("typed"));
    QVERIFY(console->lineEdit()->hasFocus());
}

void ConsolePaneTest::multiLineEditorFitsItsLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("zoomLevel");
    QTest::newRow("two lines") << 2 << 0;
    QTest::newRow("two lines, zoomed out") << 2 << -2;
    QTest::newRow("five lines, zoomed") << 5 << 6;
    QTest::newRow("seven lines, zoomed further") << 7 << 13;
    QTest::newRow("twelve lines") << 12 << 0;
    QTest::newRow("forty lines") << 40 << 0;
}

// Regression: the multi-line editor fell a pixel short of its lines and
// showed a scroll bar, and the prompt row took height from the pane.
void ConsolePaneTest::multiLineEditorFitsItsLines()
{
    QFETCH(int, lines);
    QFETCH(int, zoomLevel);
    console->setZoomLevel(zoomLevel);
    QStringList command;
    for (int i = 0; i < lines; ++i) {
        command << QStringLiteral("line %1").arg(i);
    }
    console->setHistory({command.join(QLatin1Char('\n'))});
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QPlainTextEdit *editor = widgetsOf(*console).multiLineEditor;
    QTRY_VERIFY(editor->isVisible());
    QTRY_COMPARE(editor->height(), console->promptRow()->height());
    // Up to twelve lines show whole; more scroll.
    QCOMPARE(editor->verticalScrollBar()->maximum() > 0, lines > 12);
    QVERIFY(editor->height() <= 13 * editor->fontMetrics().height() + 20);
}

void ConsolePaneTest::keysOfTheMultiLineEditor_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("startAt"); // -1: the end
    QTest::addColumn<int>("expected"); // -1: the end, -2: a page up from the end, -3: a page down from the top
    QTest::addColumn<int>("cursor"); // in the editor afterwards
    QTest::addColumn<int>("zoomLevel");

    QTest::newRow("PageUp scrolls the pane") << QKeySequence(Qt::Key_PageUp) << -1 << -2 << 2 << 0;
    QTest::newRow("PageDown scrolls the pane") << QKeySequence(Qt::Key_PageDown) << 0 << -3 << 2 << 0;
    QTest::newRow("Ctrl+Home goes to the first line") << QKeySequence(Qt::CTRL | Qt::Key_Home) << -1 << -1 << 0 << 0;
    QTest::newRow("Ctrl+End goes to the last line") << QKeySequence(Qt::CTRL | Qt::Key_End) << 0 << 0 << 5 << 0;
    QTest::newRow("Ctrl++ zooms") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << 0 << 0 << 2 << 1;
}

void ConsolePaneTest::keysOfTheMultiLineEditor()
{
    // In the multi-line editor the pane's keys and the zoom act as in the line
    // edit, but Ctrl+Home and Ctrl+End move in the command.
    QFETCH(QKeySequence, keys);
    QFETCH(int, startAt);
    QFETCH(int, expected);
    QFETCH(int, cursor);
    QFETCH(int, zoomLevel);

    fill(300);
    console->setHistory({QStringLiteral("a\nb\nc")});
    QTest::keyClick(console->lineEdit(), Qt::Key_Up);
    QPlainTextEdit *editor = widgetsOf(*console).multiLineEditor;
    QTRY_VERIFY(editor->hasFocus());
    QTextCursor textCursor = editor->textCursor();
    textCursor.setPosition(2);
    editor->setTextCursor(textCursor);
    QScrollBar *bar = pane()->verticalScrollBar();
    bar->setValue(startAt == -1 ? bar->maximum() : startAt);

    QTest::keySequence(editor, keys);

    const int expectedValue = expected == -1 ? bar->maximum()
        : expected == -2                    ? bar->maximum() - bar->pageStep()
        : expected == -3                    ? bar->pageStep()
                                            : expected;
    QCOMPARE(bar->value(), expectedValue);
    QCOMPARE(editor->textCursor().position(), cursor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("a\nb\nc"));
    QCOMPARE(console->zoomLevel(), zoomLevel);
    QCOMPARE(editor->font().pointSizeF(), console->consoleFont().pointSizeF() + zoomLevel);
    QVERIFY(editor->hasFocus());
}

void ConsolePaneTest::zoomKeysScalePaneAndPrompt()
{
    // Ctrl++ and Ctrl+- scale the pane's and the prompt's font by a point a step; Ctrl+0 goes back to the console font.
    const qreal base = console->consoleFont().pointSizeF();
    QCOMPARE(pane()->font().pointSizeF(), base);
    QTest::keyClick(console->lineEdit(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(console->lineEdit(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(console->zoomLevel(), 2);
    QCOMPARE(pane()->font().pointSizeF(), base + 2);
    QCOMPARE(console->lineEdit()->font().pointSizeF(), base + 2);
    QCOMPARE(console->promptLabel()->font().pointSizeF(), base + 2);
    QCOMPARE(pane()->font().family(), console->consoleFont().family());

    QTest::keyClick(console->lineEdit(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(console->zoomLevel(), 1);
    QCOMPARE(pane()->font().pointSizeF(), base + 1);

    QTest::keyClick(console->lineEdit(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(console->zoomLevel(), 0);
    QCOMPARE(pane()->font().pointSizeF(), base);
    QCOMPARE(console->lineEdit()->font().pointSizeF(), base);

    // A new console font keeps the zoom on top of it.
    console->setZoomLevel(3);
    QFont font(QStringLiteral("Monospace"));
    font.setPointSize(12);
    console->setConsoleFont(font);
    QCOMPARE(console->consoleFont(), font);
    QCOMPARE(pane()->font().pointSizeF(), 15.0);
    QCOMPARE(console->lineEdit()->font().pointSizeF(), 15.0);
}

void ConsolePaneTest::ctrlWheelZooms()
{
    // Ctrl+wheel over the pane or the prompt zooms pane and prompt together; the plain wheel scrolls.
    fill(300);
    const QPoint centre = pane()->viewport()->rect().center();
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(centre, pane()->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane()->viewport(), &event);
    };
    const int value = pane()->verticalScrollBar()->value();
    wheel(120, Qt::ControlModifier);
    QCOMPARE(console->zoomLevel(), 1);
    QCOMPARE(console->lineEdit()->font().pointSizeF(), console->consoleFont().pointSizeF() + 1);
    wheel(-240, Qt::ControlModifier);
    QCOMPARE(console->zoomLevel(), -1);
    wheel(120, Qt::NoModifier);
    QCOMPARE(console->zoomLevel(), -1);
    QVERIFY(pane()->verticalScrollBar()->value() < value);

    // Over the prompt row as well, where the line edit passes the wheel on (Qt passes on only a real one).
    const QPoint inPrompt = console->promptRow()->rect().center();
    QWheelEvent overPrompt(inPrompt, console->promptRow()->mapToGlobal(inPrompt), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(console->promptRow(), &overPrompt);
    QCOMPARE(console->zoomLevel(), 0);
}

void ConsolePaneTest::zoomStaysWithinBounds()
{
    // The zoomed size stays between 6 and 72 points.
    const int base = console->consoleFont().pointSize();
    console->setZoomLevel(-100);
    QCOMPARE(pane()->font().pointSize(), 6);
    QCOMPARE(console->zoomLevel(), 6 - base);
    console->setZoomLevel(1000);
    QCOMPARE(pane()->font().pointSize(), 72);
}

void ConsolePaneTest::paneIsWhiteUnderADarkPalette()
{
    // Under a dark application palette the pane still draws its black, blue and red text on white.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, Qt::white);
    // Set while the console shows, and before one is made.
    QApplication::setPalette(dark);
    QTRY_COMPARE(pane()->viewport()->grab().toImage().pixelColor(pane()->viewport()->rect().bottomRight() - QPoint(5, 5)),
                 QColor(Qt::white));
    console = std::make_unique<RecordingConsole>();
    console->resize(500, 300);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));
    console->echoOutput(QStringLiteral("x"));

    QTRY_COMPARE(pane()->viewport()->grab().toImage().pixelColor(pane()->viewport()->rect().bottomRight() - QPoint(5, 5)),
                 QColor(Qt::white));
    QCOMPARE(console->backgroundColor(), QColor(Qt::white));
}

void ConsolePaneTest::promptLabelEmptyUnderADarkPalette()
{
    // Under a dark application palette the prompt's label keeps its white background with dark text on it; the
    // editor beside it keeps the palette's own colours.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    console = std::make_unique<RecordingConsole>();
    console->resize(500, 300);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));
    QCOMPARE(console->lineEdit()->palette().color(QPalette::Base), QColor(20, 20, 20));
    QCOMPARE(console->lineEdit()->palette().color(QPalette::Text), QColor(Qt::white));

    // Inside the label's border: white, and ">>>" as dark as the same text in
    // black on white in the label's font. How dark that is depends on the
    // machine's fonts: one of thin strokes may leave no pixel really dark.
    QLabel *label = console->promptLabel();
    const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage reference(shown.size(), QImage::Format_RGB32);
    reference.setDevicePixelRatio(shown.devicePixelRatio());
    reference.fill(Qt::white);
    QPainter painter(&reference);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    painter.drawText(label->contentsRect(), int(label->alignment()), label->text());
    painter.end();
    const QRect insideBorder = shown.rect().adjusted(2, 2, -2, -2);
    const QImage inside = shown.copy(insideBorder);
    QCOMPARE(inside.pixelColor(inside.rect().bottomRight()), QColor(Qt::white));
    const int ink = darkPixels(inside, 200);
    const int referenceInk = darkPixels(reference.copy(insideBorder), 200);
    QVERIFY2(referenceInk > 0, "the label's font draws nothing");
    QVERIFY2(ink * 2 >= referenceInk, qPrintable(QStringLiteral("%1 of %2").arg(ink).arg(referenceInk)));
}

void ConsolePaneTest::backgroundColourSetter()
{
    // setBackgroundColor gives the pane a dark scheme with light text colours.
    console->setBackgroundColor(QColor(0, 0, 64));
    console->setOutputColor(Qt::yellow);
    console->echoOutput(QStringLiteral("x"));
    QCOMPARE(console->backgroundColor(), QColor(0, 0, 64));
    QTRY_COMPARE(pane()->viewport()->grab().toImage().pixelColor(pane()->viewport()->rect().bottomRight() - QPoint(5, 5)),
                 QColor(0, 0, 64));
}

void ConsolePaneTest::scrollbackTrimsWholeLinesFromTheTop_data()
{
    QTest::addColumn<bool>("insideCommand");
    QTest::newRow("host echo") << false;
    QTest::newRow("output of a command") << true;
}

void ConsolePaneTest::scrollbackTrimsWholeLinesFromTheTop()
{
    // With a limit, the oldest whole lines go in batches; the rest stays in order and the layout stays consistent.
    QFETCH(bool, insideCommand);
    console->setScrollbackLimit(100);
    QCOMPARE(console->scrollbackLimit(), 100);
    if (insideCommand) {
        console->whileRunning = [this](const QString &) { fill(1000); };
        console->executeCommand(QStringLiteral("cmd"), false);
    } else {
        fill(1000);
    }

    QTextDocument *document = pane()->document();
    const QStringList kept = paneLines(pane());
    const int lines = int(kept.size()) - 1;
    QVERIFY2(lines >= 100 && lines <= 110, qPrintable(QString::number(lines)));
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(kept.at(i), QStringLiteral("line %1").arg(1000 - lines + i));
    }
    QVERIFY(showsItsEnd(pane()));

    // The layout's heights add up to the document's, and a point hits the line drawn there.
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QCOMPARE(layout->blockBoundingRect(document->lastBlock()).bottom() + document->documentMargin(), layout->documentSize().height());
    const QRectF first = layout->blockBoundingRect(document->firstBlock());
    QCOMPARE(first.top(), document->documentMargin());
    QCOMPARE(layout->hitTest(QPointF(first.left() + 1, first.top() + 1), Qt::FuzzyHit), 0);
    const int lastLineStart = paneLine(pane(), lines - 1).position();
    const QTextBlock lastBlock = document->findBlock(lastLineStart);
    const QTextLine lastLine = lastBlock.layout()->lineForTextPosition(lastLineStart - lastBlock.position());
    const qreal lastLineMiddle = layout->blockBoundingRect(lastBlock).top() + lastLine.y() + lastLine.height() / 2;
    QCOMPARE(layout->hitTest(QPointF(first.left() + 1, lastLineMiddle), Qt::FuzzyHit), lastLineStart);

    // Lifting the limit keeps everything from then on.
    console->setScrollbackLimit(0);
    fill(500);
    QCOMPARE(paneLines(pane()).size() - 1, lines + 500);
}

void ConsolePaneTest::scrollbackTrimKeepsALockedView()
{
    // A locked view stays on the same text while the lines above it are trimmed.
    fill(300);
    console->setScrollbackLimit(400);
    action(PaneAction::ScrollLock)->setChecked(true);
    QScrollBar *bar = pane()->verticalScrollBar();
    bar->setValue(bar->value() + pane()->cursorRect(paneLine(pane(), 250)).top());
    const QString topText = paneLineAt(pane(), pane()->cursorForPosition(QPoint(5, 5)).position());
    fill(150);
    QVERIFY(paneLines(pane()).first() != QStringLiteral("line 0"));
    QCOMPARE(paneLineAt(pane(), pane()->cursorForPosition(QPoint(5, 5)).position()), topText);
}

// Not in the valgrind run, for the time two million lines take there.
void ConsolePaneTest::paneBlankPast559000Lines()
{
    // Two million lines are far taller than the 2^23 pixels Qt's raster painter draws at; every scroll position paints its lines.
    constexpr int lines = 2000000;
    constexpr int writes = 4;
    for (int write = 0; write < writes; ++write) {
        QString text;
        for (int i = write * lines / writes; i < (write + 1) * lines / writes; ++i) {
            text += QStringLiteral("line %1\n").arg(i);
        }
        text.chop(1);
        console->echoOutput(text);
    }
    QCOMPARE(paneLines(pane()).size(), lines + 1);
    QVERIFY(pane()->document()->documentLayout()->documentSize().height() > 2 * (1 << 23));

    QScrollBar *bar = pane()->verticalScrollBar();
    for (const double at : {0.0, 0.25, 0.3, 0.5, 0.75, 0.99, 1.0}) {
        bar->setValue(int(at * bar->maximum()));
        QCoreApplication::processEvents();
        const QStringList unpainted = unpaintedLinesInView(pane());
        QVERIFY2(unpainted.isEmpty(), qPrintable(QStringLiteral("at %1: %2").arg(at).arg(unpainted.join(QStringLiteral(", ")))));
        QVERIFY(paneLineNumber(pane(), pane()->cursorForPosition(QPoint(5, 5)).position()) >= int(at * (lines - 20)));
    }

    // New output at the end paints too.
    console->echoError(QStringLiteral("the end"));
    QCoreApplication::processEvents();
    QVERIFY(showsItsEnd(pane()));
    QCOMPARE(unpaintedLinesInView(pane()), QStringList());
    QVERIFY(pane()->viewport()->rect().contains(pane()->cursorRect(paneLine(pane(), int(paneLines(pane()).size()) - 2))));
}

void ConsolePaneTest::findBarCloseButtonClipped_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("700 px") << 700;
    QTest::newRow("880 px") << 880;
    QTest::newRow("wide") << 1200;
    QTest::newRow("narrower than the bar") << 200;
}

void ConsolePaneTest::findBarCloseButtonClipped()
{
    // Every control of the open find bar is wholly visible beside the pane's scroll bar, at its full size, at any
    // width the console takes, and shows on the display as it paints itself.
    QFETCH(int, width);
    fill(300);
    QTest::keyClick(console->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    QWidget *findBar = QApplication::focusWidget()->parentWidget();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("absent"));
    console->resize(width, 300);
    QTRY_COMPARE(console->width(), qMax(width, console->minimumSizeHint().width()));
    QVERIFY(pane()->verticalScrollBar()->isVisible());
    const QRect scrollBar(pane()->verticalScrollBar()->mapTo(console.get(), QPoint(0, 0)), pane()->verticalScrollBar()->size());
    const QRect paneRect(pane()->mapTo(console.get(), QPoint(0, 0)), pane()->size());

    const QList<QWidget *> controls = findBar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 6);
    for (QWidget *control : controls) {
        const QRect rect(control->mapTo(console.get(), QPoint(0, 0)), control->size());
        const QString name = QString::fromLatin1(control->metaObject()->className());
        QVERIFY2(paneRect.contains(rect) && !rect.intersects(scrollBar), qPrintable(name));
        QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(name));
        // The field's cursor blinks.
        if (control == QApplication::focusWidget()) {
            continue;
        }
        QTRY_VERIFY2(console->screen()->grabWindow(console->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(rect)
                         == control->grab().toImage().convertToFormat(QImage::Format_RGB32),
                     qPrintable(name));
    }
}

QTEST_MAIN(ConsolePaneTest)

#include "tst_consolepane.moc"
