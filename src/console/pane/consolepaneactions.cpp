/*
 * Builds the console's commands as QActions and connects them to the output and its pane. The same
 * action objects serve the keyboard, the context menu and the table of shortcuts, so their enabled
 * and checked states agree everywhere. Commands that read, search or scroll the text flush the
 * output first and only then look at the document or the view. Saving and zooming are only
 * announced as signals. The pane's clicks and menu requests come back here too, to fold or unfold
 * an error's details.
 */
#include "console/pane/consolepaneactions.h"

#include "console/pane/consoleerrordetails.h"
#include "console/pane/consolefindbar.h"
#include "console/pane/keyboardshortcutsdialog.h"
#include "console/pane/newoutputbar.h"
#include "console/pane/consoleoutput.h"
#include "console/pane/consoleoutputpane.h"

#include <QAction>
#include <QCoreApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsolePaneActions::ConsolePaneActions(QWidget *console, ConsoleOutput *output, QAction *clearAction)
    : QObject(console)
    , console(console)
    , output(output)
    , clearAction(clearAction)
{
    using Action = Console::PaneAction;
    // The pane is the context object of most connections below, so Qt drops them when it is
    // destroyed and no lambda runs on a dead pane.
    ConsoleOutputPane *pane = output->pane();
    // Every action acts on the text in view, with what waits put in first.
    QAction *copy = addAction(Action::Copy, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Copy"),
                              QKeySequence::keyBindings(QKeySequence::Copy) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Nothing is selected yet; from here on copyAvailable keeps the state. While disabled, the
    // action does not answer its keys either.
    copy->setEnabled(false);
    connect(pane, &QTextEdit::copyAvailable, copy, &QAction::setEnabled);
    connect(copy, &QAction::triggered, pane, [this] { copySelection(); });

    connect(addAction(Action::CopyAll, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Copy All"), {}), &QAction::triggered, pane, [output] {
        output->flush();
        QGuiApplication::clipboard()->setText(output->pane()->toPlainText());
    });
    connect(addAction(Action::SelectAll, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Select All"), {}), &QAction::triggered, pane, [output] {
        output->flush();
        output->pane()->selectAll();
    });

    connect(addAction(Action::Find, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Find"), QKeySequence::keyBindings(QKeySequence::Find)), &QAction::triggered,
            pane, [this, output] {
                output->flush();
                createdFindBar()->open();
            });
    connect(addAction(Action::FindNext, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Find Next"), QKeySequence::keyBindings(QKeySequence::FindNext)),
            &QAction::triggered, pane, [this, output] {
                output->flush();
                createdFindBar()->findNext();
            });
    connect(addAction(Action::FindPrevious, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Find Previous"), QKeySequence::keyBindings(QKeySequence::FindPrevious)),
            &QAction::triggered, pane, [this, output] {
                output->flush();
                createdFindBar()->findPrevious();
            });

    QAction *scrollLock = addAction(Action::ScrollLock, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Scroll Lock"), {});
    scrollLock->setCheckable(true);
    // Runs for each change of the check mark, whether from the menu or from Scroll to End below,
    // so the mark and the output's lock stay the same.
    connect(scrollLock, &QAction::toggled, pane, [output](bool locked) { output->setScrollLocked(locked); });

    // Nothing is flushed here: ConsoleOutput::text() includes what waits, but a receiver reading
    // the pane's document must flush first.
    connect(addAction(Action::SaveOutput, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Save Output\u2026"), {}), &QAction::triggered, pane,
            [this] { Q_EMIT saveRequested(); });

    // Ctrl+= is added because on many keyboards the plus sign is the shifted equals key.
    connect(addAction(Action::ZoomIn, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Zoom In"),
                      QKeySequence::keyBindings(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal)),
            &QAction::triggered, pane, [this] { Q_EMIT zoomRequested(1); });
    connect(addAction(Action::ZoomOut, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Zoom Out"), QKeySequence::keyBindings(QKeySequence::ZoomOut)),
            &QAction::triggered, pane, [this] { Q_EMIT zoomRequested(-1); });
    connect(addAction(Action::ResetZoom, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Reset Zoom"), {QKeySequence(Qt::CTRL | Qt::Key_0)}), &QAction::triggered,
            pane, [this] { Q_EMIT zoomResetRequested(); });
    // Ctrl+wheel joins the same signal, where one event may carry several steps: 2 or -3, say,
    // against the 1 or -1 of the keys.
    connect(pane, &ConsoleOutputPane::zoomRequested, this, &ConsolePaneActions::zoomRequested);

    QScrollBar *bar = pane->verticalScrollBar();
    connect(addAction(Action::ScrollPageUp, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Scroll Page Up"), {QKeySequence(Qt::Key_PageUp)}), &QAction::triggered,
            pane, [output, bar] {
                // The flush has to come before the step: without Scroll Lock it may move the view
                // to the end, which would undo a step already taken.
                output->flush();
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            });
    connect(addAction(Action::ScrollPageDown, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Scroll Page Down"), {QKeySequence(Qt::Key_PageDown)}),
            &QAction::triggered, pane, [output, bar] {
                output->flush();
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            });
    connect(addAction(Action::ScrollToTop, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Scroll to Top"), {QKeySequence(Qt::CTRL | Qt::Key_Home)}),
            &QAction::triggered, pane, [output, bar] {
                output->flush();
                bar->setValue(0);
            });
    // The end releases Scroll Lock: the user wants to follow the output again.
    QAction *scrollToEnd = addAction(Action::ScrollToEnd, QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Scroll to End"), {QKeySequence(Qt::CTRL | Qt::Key_End)});
    connect(scrollToEnd, &QAction::triggered, pane, [output, scrollLock] {
        output->flush();
        // When the lock was on, this reaches setScrollLocked(false), which shows the end. When it
        // was off already, no signal is sent, hence the explicit showEnd() after it.
        scrollLock->setChecked(false);
        output->showEnd();
    });
    // Takes both actions, so it can only be made once they exist.
    new NewOutputBar(pane, scrollLock, scrollToEnd);

    connect(pane, &ConsoleOutputPane::contextMenuRequested, pane,
            [this](const QPoint &viewportPoint, const QPoint &globalPoint) { showContextMenu(viewportPoint, globalPoint); });
    connect(pane, &ConsoleOutputPane::clicked, pane, [this](const QPoint &viewportPoint) { toggleErrorDetailsAt(viewportPoint); });
}

ConsolePaneActions::~ConsolePaneActions() = default;

// Makes an action owned by the console widget and files it under its enum value, where the menu
// and the shortcuts table find it. A new PaneAction value needs a call of its own, since
// showKeyboardShortcuts() passes on every slot.
QAction *ConsolePaneActions::addAction(Console::PaneAction which, const QString &text, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, console);
    action->setShortcuts(keys);
    // Keys of a widget inside the host's window: they must not take the
    // host's own shortcuts away.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works only for an action added to a widget; with the context above, that means
    // focus in the console or one of its children.
    console->addAction(action);
    actions[std::size_t(which)] = action;
    return action;
}

void ConsolePaneActions::copySelection()
{
    output->flush();
    const QTextCursor selection = output->pane()->textCursor();
    // Tested after the flush, which may trim away the selected lines. Without the test, an empty
    // selection would wipe the clipboard.
    if (selection.hasSelection()) {
        // The fragment's plain text has line feeds between lines; QTextCursor::selectedText()
        // would give Unicode paragraph separators.
        QGuiApplication::clipboard()->setText(selection.selection().toPlainText());
    }
}

// Made when first asked for: most consoles never search.
ConsoleFindBar *ConsolePaneActions::createdFindBar()
{
    if (!findBar) {
        ConsoleOutputPane *pane = output->pane();
        findBar = new ConsoleFindBar(pane, pane);
        // From here on the pane watches the bar, and makes or takes back its room as it shows and
        // hides.
        pane->setHeader(findBar);
        connect(findBar, &ConsoleFindBar::closed, this, &ConsolePaneActions::findBarClosed);
    }
    return findBar;
}

bool ConsolePaneActions::isFindBarOpen() const
{
    // False before the first search, and also while a parent widget is hidden, as isVisible()
    // takes the ancestors into account.
    return findBar && findBar->isVisible();
}

void ConsolePaneActions::closeFindBar()
{
    // Asking first keeps a bar that was never made from being created just to be closed.
    if (isFindBarOpen()) {
        findBar->dismiss();
    }
}

void ConsolePaneActions::showContextMenu(const QPoint &viewportPoint, const QPoint &globalPoint)
{
    using Action = Console::PaneAction;
    // The flush may trim or scroll the text, so the point is looked up only after it.
    output->flush();
    ConsoleOutputPane *pane = output->pane();
    auto *menu = new QMenu(pane);
    // popup() below returns at once, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QTextDocument *document = pane->document();
    const int error = ConsoleErrorDetails::errorAt(document, pane->characterAt(viewportPoint));
    if (error >= 0) {
        QAction *trace = menu->addAction(QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Show Stack Trace"));
        trace->setCheckable(true);
        trace->setChecked(ConsoleErrorDetails::isUnfolded(document, error));
        // Output may arrive while the menu is open: a cursor follows the error.
        const QTextCursor at(document->findBlock(error));
        // With the block at 500 and the error at 512 this is 12. If 200 characters are trimmed
        // above while the menu is open, the cursor's block moves to 300 and the error is found at
        // 312.
        const int inBlock = error - at.block().position();
        connect(trace, &QAction::triggered, menu, [this, at, inBlock] {
            // Goes first, as it can move the block; the position is worked out from the cursor
            // only afterwards.
            output->flush();
            ConsoleErrorDetails::toggle(output->pane()->document(), at.block().position() + inBlock);
        });
        menu->addSeparator();
    }
    // The menu does not own the actions it is given here, so they outlive it. Only those it
    // creates from a text go with it.
    menu->addAction(action(Action::Copy));
    menu->addAction(action(Action::CopyAll));
    menu->addAction(action(Action::SelectAll));
    menu->addSeparator();
    menu->addAction(action(Action::Find));
    menu->addSeparator();
    menu->addAction(action(Action::ScrollLock));
    menu->addAction(clearAction);
    menu->addAction(action(Action::SaveOutput));
    menu->addSeparator();
    connect(menu->addAction(QCoreApplication::translate("Zolvan::Tcl::Console::Console", "Keyboard Shortcuts")), &QAction::triggered, pane, [this] { showKeyboardShortcuts(); });
    menu->popup(globalPoint);
}

// One table at a time: asked again, it comes to the front.
void ConsolePaneActions::showKeyboardShortcuts()
{
    if (!shortcutsDialog) {
        // The list follows the order of the enum values, not that of the menu.
        const QList<QAction *> paneActions(actions.begin(), actions.end());
        shortcutsDialog = new KeyboardShortcutsDialog(paneActions, console);
        shortcutsDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    shortcutsDialog->show();
    // For a table already open, show() changes nothing; these two calls bring it forward and give
    // it the focus.
    shortcutsDialog->raise();
    shortcutsDialog->activateWindow();
}

void ConsolePaneActions::toggleErrorDetailsAt(const QPoint &viewportPoint)
{
    // The press has flushed already, but output may have come in before the release that makes the
    // click.
    output->flush();
    QTextDocument *document = output->pane()->document();
    const int error = ConsoleErrorDetails::errorAt(document, output->pane()->characterAt(viewportPoint));
    // Position 0 is a valid error at the very start of the document; only a negative result means
    // there is none under the pointer, and the click then does nothing.
    if (error >= 0) {
        ConsoleErrorDetails::toggle(document, error);
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
