#include "console/console.h"

#include "console/console_p.h"
#include "console/consoledocumentlayout.h"
#include "console/consoleinput.h"
#include "console/consolelineedit.h"
#include "console/consoleerrordetails.h"
#include "console/consolefindbar.h"
#include "console/consoleoutputpane.h"
#include "console/consoleprompt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>

#include <stdexcept>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

// A document inside an edit block is not laid out, so the pane must not
// paint, resize or take a click while one is open. Qt hands every event of
// the GUI thread to the application's filters first: the first one that
// comes while a block is open closes it. The posted request wakes an event
// loop that a command enters (a modal dialog, processEvents) and that might
// otherwise sit idle with the block open.
class PendingEditsFlusher : public QObject
{
public:
    explicit PendingEditsFlusher(ConsolePrivate *d)
        : d(d)
    {
    }

    void watch()
    {
        QCoreApplication::instance()->installEventFilter(this);
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    void stopWatching()
    {
        QCoreApplication::instance()->removeEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *) override
    {
        d->finishEdits();
        return false;
    }

private:
    ConsolePrivate *const d;
};

// A style sheet with a border on a scroll area switches off its viewport's
// background fill and paints the same colour through the style instead, so
// Qt takes the viewport for transparent: each line scrolled in repainted the
// whole viewport and the console under it instead of moving the pixels. When
// no other style sheet reaches the pane, the pane's rule has no background
// and filling the viewport again paints exactly what the style paints.
// The style disables the fill when it polishes the pane; the viewport is
// polished after it, and a style change arrives after any repolish.
class ViewportFillKeeper : public QObject
{
public:
    ViewportFillKeeper(QTextEdit *pane, const QString &paneStyleSheet)
        : QObject(pane)
        , pane(pane)
        , viewport(pane->viewport())
        , paneStyleSheet(paneStyleSheet)
    {
        pane->installEventFilter(this);
        viewport->installEventFilter(this);
    }

    // Sees the events of a pane being destroyed too, when it is no longer a
    // QTextEdit: compares pointers only.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::StyleChange && watched == pane)
            || (event->type() == QEvent::Polish && watched == viewport.data())) {
            restoreFill();
        }
        return false;
    }

private:
    void restoreFill()
    {
        // A host may have given the pane another viewport.
        if (!viewport || viewport != pane->viewport() || viewport->autoFillBackground()
            || !onlyOwnStyleSheet() || !viewport->palette().brush(viewport->backgroundRole()).isOpaque()) {
            return;
        }
        viewport->setAutoFillBackground(true);
    }

    bool onlyOwnStyleSheet() const
    {
        if (pane->styleSheet() != paneStyleSheet || !qApp->styleSheet().isEmpty()) {
            return false;
        }
        for (QWidget *ancestor = pane->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (!ancestor->styleSheet().isEmpty()) {
                return false;
            }
        }
        return true;
    }

    QTextEdit *const pane;
    const QPointer<QWidget> viewport;
    const QString paneStyleSheet;
};

static int lineCount(const QString &command)
{
    return command.count(QLatin1Char('\n')) + 1;
}

ConsolePrivate::CommandScope::CommandScope(ConsolePrivate *d)
    : d(d)
    , console(d->q)
{
    ++d->runningCommands;
    d->updateBusyState();
    d->announceBusy();
}

ConsolePrivate::CommandScope::~CommandScope()
{
    if (consoleDeleted()) {
        return;
    }
    --d->runningCommands;
    d->finishEdits();
    // busyChanged(false) may delete the console.
    d->endingCommand = true;
    d->updateBusyState();
    d->announceBusy();
    if (!consoleDeleted()) {
        d->endingCommand = false;
    }
}

ConsolePrivate::ConsolePrivate(Console *q)
    : q(q)
    , commandColor(Qt::black)
    , outputColor(Qt::blue)
    , errorColor(Qt::red)
    , continuationPrompt(QStringLiteral("..."))
    , backgroundColor(Qt::white)
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPointSize(8);
    font.setFixedPitch(true);

    consoleFont = font;
    outputPane = new ConsoleOutputPane(q);
    // Every line written is laid out once; without this, Latin text would go
    // through HarfBuzz for nothing, which was half the cost of a line. Scripts
    // that need shaping (Arabic, Indic, ...) are still shaped.
    QFont paneFont = font;
    paneFont.setStyleStrategy(QFont::PreferNoShaping);
    outputPane->setFont(paneFont);
    // No bottom border: the prompt row below draws the bottom of the frame.
    const QString paneStyleSheet = QStringLiteral("border: 1px solid black;border-bottom: none;");
    outputPane->setStyleSheet(paneStyleSheet);
    new ViewportFillKeeper(outputPane, paneStyleSheet);
    outputPane->setReadOnly(true);
    outputPane->setFocusPolicy(Qt::NoFocus);
    outputPane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Qt's default wrap, at word boundaries where there are any, lays a long
    // line without spaces out in quadratic time: a 1 MiB line took minutes.
    outputPane->setWordWrapMode(QTextOption::WrapAnywhere);
    // The pane is read-only, so nothing could ever be undone; the undo stack
    // would only keep a record of every write for as long as the pane lives.
    outputPane->document()->setUndoRedoEnabled(false);
    documentLayout = new ConsoleDocumentLayout(outputPane->document());
    documentLayout->setPaintDevice(outputPane->viewport());
    outputPane->document()->setDocumentLayout(documentLayout);
    appendCursor = QTextCursor(outputPane->document());
    flusher = std::make_unique<PendingEditsFlusher>(this);

    applyBackground();

    prompt = new ConsolePrompt(font, q);
    // In the prompt row, where the toolbar's order stays as it is. Ctrl+Break
    // arrives as Ctrl+Pause on X11 and as Ctrl+Cancel on Windows.
    stopAction = new QAction(Console::tr("Stop"), q);
    stopAction->setEnabled(false);
    stopAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Cancel)});
    stopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    q->addAction(stopAction);
    prompt->setStopAction(stopAction);
    input = std::make_unique<ConsoleInput>(this, prompt->lineEdit());

    toolbar = new QToolBar(Console::tr("Default Actions"), q);
    helpAction = toolbar->addAction(Console::tr("Help"));
    clearAction = toolbar->addAction(Console::tr("Clear"));

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setMenuBar(toolbar);
    layout->addWidget(outputPane);
    layout->addWidget(prompt);
    q->setLayout(layout);

    createPaneActions();
}

ConsolePrivate::~ConsolePrivate()
{
    closeEditBlock();
}

void ConsolePrivate::echo(const QString &text, const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    echoLine(text, format);
}

void ConsolePrivate::echoLine(const QString &text, const QTextCharFormat &format)
{
    endOpenLine();
    if (text.endsWith(QLatin1Char('\r'))) {
        // Inserted together, "\r" and "\n" would make one line break, not two.
        insertAtEnd(text, format);
        insertAtEnd(QStringLiteral("\n"), format);
    } else {
        insertAtEnd(text + QLatin1Char('\n'), format);
    }
}

void ConsolePrivate::write(const QString &text, const QColor &color)
{
    if (text.isEmpty()) {
        return;
    }
    if (carriageReturns.isOverwriting() || text.contains(QLatin1Char('\r'))) {
        QTextCharFormat format;
        format.setForeground(color);
        writeOverLastLine(text, format);
    } else {
        insertAtEnd(text, color);
    }
    // A carriage return leaves the line as open, or as closed, as it was.
    int end = int(text.size());
    while (end > 0 && text.at(end - 1) == QLatin1Char('\r')) {
        --end;
    }
    if (end > 0) {
        const QChar last = text.at(end - 1);
        lineOpen = last != QLatin1Char('\n') && last != QChar::ParagraphSeparator;
    }
}

void ConsolePrivate::writeOverLastLine(const QString &text, const QTextCharFormat &format)
{
    openEditBlockInCommand();
    insertPendingText();
    carriageReturns.write(appendCursor, text, format);
    if (!editBlockOpen) {
        trimScrollback();
        scrollToEnd();
    }
}

void ConsolePrivate::endOpenLine()
{
    carriageReturns.reset();
    if (lineOpen) {
        lineOpen = false;
        insertAtEnd(QStringLiteral("\n"), outputColor);
    }
}

void ConsolePrivate::echoWithDetails(const QString &text, const QColor &color, const QString &details)
{
    QTextCharFormat format;
    format.setForeground(color);
    ConsoleErrorDetails::mark(format, details);
    echoLine(text, format);
}

void ConsolePrivate::insertAtEnd(const QString &text, const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    insertAtEnd(text, format);
}

void ConsolePrivate::openEditBlockInCommand()
{
    if (runningCommands > 0 && !editBlockOpen) {
        appendCursor.beginEditBlock();
        editBlockOpen = true;
        flusher->watch();
    }
}

void ConsolePrivate::insertAtEnd(const QString &text, const QTextCharFormat &format)
{
    openEditBlockInCommand();
    if (editBlockOpen) {
        // Nothing shows the document before the block closes, so the text of
        // one format waits and goes in with one insertion: a line written in
        // two pieces cost two.
        // A carriage return and a line feed inserted together make one line break.
        if (!pendingText.isEmpty()
            && (format != pendingFormat || (pendingText.endsWith(QLatin1Char('\r')) && text.startsWith(QLatin1Char('\n'))))) {
            insertPendingText();
        }
        pendingText += text;
        pendingFormat = format;
        return;
    }
    insertNow(text, format);
    trimScrollback();
    scrollToEnd();
}

void ConsolePrivate::insertNow(const QString &text, const QTextCharFormat &format)
{
    if (!appendCursor.atEnd()) {
        appendCursor.movePosition(QTextCursor::End);
    }
    appendCursor.insertText(text, format);
}

void ConsolePrivate::insertPendingText()
{
    if (pendingText.isEmpty()) {
        return;
    }
    const QString text = std::exchange(pendingText, QString());
    insertNow(text, pendingFormat);
}

bool ConsolePrivate::closeEditBlock()
{
    if (!editBlockOpen) {
        return false;
    }
    insertPendingText();
    editBlockOpen = false;
    flusher->stopWatching();
    appendCursor.endEditBlock();
    return true;
}

void ConsolePrivate::finishEdits()
{
    if (closeEditBlock()) {
        trimScrollback();
        scrollToEnd();
    }
}

void ConsolePrivate::showCommandStart(bool echoed)
{
    if (closeEditBlock()) {
        trimScrollback();
    }
    // A host's command that shows nothing leaves the view alone.
    if (std::exchange(showEndAtEcho, false)) {
        showEnd();
    } else if (echoed) {
        scrollToEnd();
    }
    // A command blocked in the system (exec) reaches no point that paints.
    if (echoed) {
        outputPane->viewport()->repaint();
    }
}

void ConsolePrivate::scrollToEnd()
{
    if (!paneActions[int(Console::PaneAction::ScrollLock)]->isChecked()) {
        showEnd();
    }
}

void ConsolePrivate::showEnd()
{
    // The lines at the end are laid out first, so that the end stays in view
    // when they are painted. The pane's own cursor stays where it is, and
    // with it the user's selection.
    documentLayout->layOutEnd(outputPane->viewport()->height());
    QScrollBar *bar = outputPane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConsolePrivate::trimScrollback()
{
    QTextDocument *document = outputPane->document();
    // The empty block after the last line break is no line.
    const int lines = document->blockCount() - (document->lastBlock().length() == 1 ? 1 : 0);
    if (scrollbackLimit <= 0 || lines <= scrollbackLimit + qMax(1, scrollbackLimit / 10)) {
        return;
    }
    const QTextBlock firstKept = document->findBlockByNumber(lines - scrollbackLimit);
    // A view the user keeps stays on the same text as the lines above it go.
    QScrollBar *bar = outputPane->verticalScrollBar();
    const bool keepView = paneActions[int(Console::PaneAction::ScrollLock)]->isChecked();
    const int removedHeight = keepView ? qCeil(documentLayout->blockBoundingRect(firstKept).top() - document->documentMargin()) : 0;
    const int value = bar->value();
    QTextCursor cut(document);
    cut.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    if (keepView) {
        bar->setValue(qMax(0, value - removedHeight));
    }
}

void ConsolePrivate::updateBusyState()
{
    const bool busy = isBusy();
    if (busy == shownBusy) {
        return;
    }
    shownBusy = busy;
    stopAction->setEnabled(busy);
    prompt->setAcceptingCommands(!busy || readingInput);
    if (!busy && stopRequested) {
        stopRequested = false;
        echo(Console::tr("Command stopped"), errorColor);
    }
}

// The last thing its callers do: a receiver may delete the console.
void ConsolePrivate::announceBusy()
{
    const bool busy = isBusy();
    if (busy != announcedBusy) {
        announcedBusy = busy;
        Q_EMIT q->busyChanged(busy);
    }
}

void ConsolePrivate::blockCommands(bool blocked)
{
    if (blocked == commandsBlocked) {
        return;
    }
    commandsBlocked = blocked;
    if (blocked) {
        const QList<QAction *> actions = toolbar->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator() && action->isEnabled()) {
                action->setEnabled(false);
                blockedActions.append(action);
            }
        }
        return;
    }
    for (const QPointer<QAction> &action : qAsConst(blockedActions)) {
        if (action) {
            action->setEnabled(true);
        }
    }
    blockedActions.clear();
}

// A command that deletes its console was started from the prompt row or a
// toolbar button, and Qt goes on using them after the command has returned.
// They outlive the console, hidden and cut off from it, until the event
// loop deletes them.
void ConsolePrivate::releaseWidgetsInUse()
{
    QObject::disconnect(prompt, nullptr, nullptr, nullptr);
    QObject::disconnect(helpAction, nullptr, nullptr, nullptr);
    QObject::disconnect(clearAction, nullptr, nullptr, nullptr);
    for (QWidget *widget : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(toolbar)}) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

void ConsolePrivate::recallOlderCommand()
{
    const int size = commandHistory.size();
    if (historyIndex < size) {
        ++historyIndex;
        prompt->setCommand(commandHistory.at(size - historyIndex));
    }
}

void ConsolePrivate::recallNewerCommand()
{
    // Stops at the newest entry rather than returning to an empty line.
    if (historyIndex > 1) {
        --historyIndex;
        prompt->setCommand(commandHistory.at(commandHistory.size() - historyIndex));
    }
}

void ConsolePrivate::enterLine(const QString &line)
{
    if (readingInput) {
        // As a terminal shows it: after what the script wrote on the line.
        write(line + QLatin1Char('\n'), commandColor);
        // Shown at once, although the command that reads it still runs.
        finishEdits();
        q->inputLine(line);
        return;
    }
    const bool continuing = hasPendingCommand();
    const QString command = continuing ? pendingCommand + QLatin1Char('\n') + line : line;
    if (!command.trimmed().isEmpty() && !q->isCommandComplete(command)) {
        const int firstNewLine = continuing ? lineCount(pendingCommand) : 0;
        // Shown as typed, so that the lines so far stay in view.
        if (q->debugMode && pendingLinesShown == firstNewLine) {
            echoCommand(command, firstNewLine);
            pendingLinesShown = lineCount(command);
        }
        pendingCommand = command;
        showPromptOrContinuation();
        return;
    }
    commandLinesShown = std::exchange(pendingLinesShown, 0);
    pendingCommand.clear();
    showPromptOrContinuation();
    q->executeCommand(command, q->debugMode);
}

bool ConsolePrivate::hasPendingCommand() const
{
    return !pendingCommand.isEmpty();
}

bool ConsolePrivate::abandonPendingCommand()
{
    if (!hasPendingCommand()) {
        return false;
    }
    pendingCommand.clear();
    pendingLinesShown = 0;
    prompt->setCommand(QString());
    showPromptOrContinuation();
    return true;
}

void ConsolePrivate::showPromptOrContinuation()
{
    prompt->showInPlaceOfPrompt(hasPendingCommand() ? continuationPrompt : QString());
}

void ConsolePrivate::echoCommand(const QString &command, int firstLine)
{
    // Both places are filled in one pass so a "%1" in a prompt stays as typed.
    const QStringList lines = command.split(QLatin1Char('\n'));
    QStringList shown;
    for (int i = firstLine; i < lines.size(); ++i) {
        shown << QStringLiteral("%1 %2").arg(i == 0 ? prompt->prompt() : continuationPrompt, lines.at(i));
    }
    if (!shown.isEmpty()) {
        echo(shown.join(QLatin1Char('\n')), commandColor);
    }
}

CompletionResult ConsolePrivate::completionFor(const QString &line, int cursor)
{
    return q->complete(line, cursor);
}

void ConsolePrivate::createPaneActions()
{
    using Action = Console::PaneAction;
    QAction *copy = addPaneAction(Action::Copy, Console::tr("Copy"),
                                  QKeySequence::keyBindings(QKeySequence::Copy) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setEnabled(false);
    QObject::connect(outputPane, &QTextEdit::copyAvailable, copy, &QAction::setEnabled);
    QObject::connect(copy, &QAction::triggered, outputPane, [this] { copySelection(); });

    QObject::connect(addPaneAction(Action::CopyAll, Console::tr("Copy All"), {}), &QAction::triggered, outputPane,
                     [this] { QGuiApplication::clipboard()->setText(outputPane->toPlainText()); });
    QObject::connect(addPaneAction(Action::SelectAll, Console::tr("Select All"), {}), &QAction::triggered, outputPane,
                     [this] { outputPane->selectAll(); });

    QObject::connect(addPaneAction(Action::Find, Console::tr("Find"), QKeySequence::keyBindings(QKeySequence::Find)),
                     &QAction::triggered, outputPane, [this] { createdFindBar()->open(); });
    QObject::connect(addPaneAction(Action::FindNext, Console::tr("Find Next"), QKeySequence::keyBindings(QKeySequence::FindNext)),
                     &QAction::triggered, outputPane, [this] { createdFindBar()->findNext(); });
    QObject::connect(addPaneAction(Action::FindPrevious, Console::tr("Find Previous"),
                                   QKeySequence::keyBindings(QKeySequence::FindPrevious)),
                     &QAction::triggered, outputPane, [this] { createdFindBar()->findPrevious(); });

    QAction *scrollLock = addPaneAction(Action::ScrollLock, Console::tr("Scroll Lock"), {});
    scrollLock->setCheckable(true);
    // Unlocked, the pane shows its end again at once, as it would have.
    QObject::connect(scrollLock, &QAction::toggled, outputPane, [this](bool locked) {
        if (!locked) {
            showEnd();
        }
    });
    QObject::connect(scrollLock, &QAction::toggled, q, &Console::scrollLockedChanged);

    QObject::connect(addPaneAction(Action::SaveOutput, Console::tr("Save Output…"), {}), &QAction::triggered, outputPane,
                     [this] { saveOutput(); });

    QObject::connect(addPaneAction(Action::ZoomIn, Console::tr("Zoom In"),
                                   QKeySequence::keyBindings(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal)),
                     &QAction::triggered, outputPane, [this] { q->setZoomLevel(zoomLevel + 1); });
    QObject::connect(addPaneAction(Action::ZoomOut, Console::tr("Zoom Out"), QKeySequence::keyBindings(QKeySequence::ZoomOut)),
                     &QAction::triggered, outputPane, [this] { q->setZoomLevel(zoomLevel - 1); });
    QObject::connect(addPaneAction(Action::ResetZoom, Console::tr("Reset Zoom"), {QKeySequence(Qt::CTRL | Qt::Key_0)}),
                     &QAction::triggered, outputPane, [this] { q->setZoomLevel(0); });
    QObject::connect(outputPane, &ConsoleOutputPane::zoomRequested, outputPane,
                     [this](int steps) { q->setZoomLevel(zoomLevel + steps); });
    outputPane->zoomOnWheelOver(prompt);

    QObject::connect(addPaneAction(Action::ScrollPageUp, Console::tr("Scroll Page Up"), {QKeySequence(Qt::Key_PageUp)}),
                     &QAction::triggered, outputPane, [this] { scrollBy(-1); });
    QObject::connect(addPaneAction(Action::ScrollPageDown, Console::tr("Scroll Page Down"), {QKeySequence(Qt::Key_PageDown)}),
                     &QAction::triggered, outputPane, [this] { scrollBy(1); });
    QObject::connect(addPaneAction(Action::ScrollToTop, Console::tr("Scroll to Top"), {QKeySequence(Qt::CTRL | Qt::Key_Home)}),
                     &QAction::triggered, outputPane, [this] { outputPane->verticalScrollBar()->setValue(0); });
    QObject::connect(addPaneAction(Action::ScrollToEnd, Console::tr("Scroll to End"), {QKeySequence(Qt::CTRL | Qt::Key_End)}),
                     &QAction::triggered, outputPane, [this] { showEnd(); });

    QObject::connect(outputPane, &ConsoleOutputPane::contextMenuRequested, outputPane,
                     [this](const QPoint &viewportPoint, const QPoint &globalPoint) { showContextMenu(viewportPoint, globalPoint); });
    QObject::connect(outputPane, &ConsoleOutputPane::clicked, outputPane,
                     [this](const QPoint &viewportPoint) { toggleErrorDetailsAt(viewportPoint); });
    QScrollBar *bar = outputPane->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, q, [this, bar](int value) {
        Q_EMIT q->paneScrolled(value >= bar->maximum());
    });
}

// Made when first asked for: most consoles never search.
ConsoleFindBar *ConsolePrivate::createdFindBar()
{
    if (!findBar) {
        findBar = new ConsoleFindBar(outputPane, outputPane);
        outputPane->setHeader(findBar);
        QObject::connect(findBar, &ConsoleFindBar::closed, prompt, [this] { prompt->focusLineEdit(); });
    }
    return findBar;
}

bool ConsolePrivate::isFindBarOpen() const
{
    return findBar && findBar->isVisible();
}

bool ConsolePrivate::closeFindBar()
{
    if (!isFindBarOpen()) {
        return false;
    }
    findBar->close();
    return true;
}

QAction *ConsolePrivate::addPaneAction(Console::PaneAction which, const QString &text, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, q);
    action->setShortcuts(keys);
    // Keys of a widget inside the host's window: they must not take the
    // host's own shortcuts away.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    q->addAction(action);
    paneActions[std::size_t(which)] = action;
    return action;
}

void ConsolePrivate::showContextMenu(const QPoint &viewportPoint, const QPoint &globalPoint)
{
    using Action = Console::PaneAction;
    auto *menu = new QMenu(outputPane);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QTextDocument *document = outputPane->document();
    const int error = ConsoleErrorDetails::errorAt(document, outputPane->characterAt(viewportPoint));
    if (error >= 0) {
        QAction *trace = menu->addAction(Console::tr("Show Stack Trace"));
        trace->setCheckable(true);
        trace->setChecked(ConsoleErrorDetails::isUnfolded(document, error));
        // Output may arrive while the menu is open: a cursor follows the error.
        const QTextCursor at(document->findBlock(error));
        const int inBlock = error - at.block().position();
        QObject::connect(trace, &QAction::triggered, menu, [this, at, inBlock] {
            closeEditBlock();
            ConsoleErrorDetails::toggle(outputPane->document(), at.block().position() + inBlock);
        });
        menu->addSeparator();
    }
    menu->addAction(paneActions[int(Action::Copy)]);
    menu->addAction(paneActions[int(Action::CopyAll)]);
    menu->addAction(paneActions[int(Action::SelectAll)]);
    menu->addSeparator();
    menu->addAction(paneActions[int(Action::Find)]);
    menu->addSeparator();
    menu->addAction(paneActions[int(Action::ScrollLock)]);
    menu->addAction(clearAction);
    menu->addAction(paneActions[int(Action::SaveOutput)]);
    menu->popup(globalPoint);
}

void ConsolePrivate::toggleErrorDetailsAt(const QPoint &viewportPoint)
{
    QTextDocument *document = outputPane->document();
    const int error = ConsoleErrorDetails::errorAt(document, outputPane->characterAt(viewportPoint));
    if (error >= 0) {
        closeEditBlock();
        ConsoleErrorDetails::toggle(document, error);
    }
}

void ConsolePrivate::copySelection()
{
    if (outputPane->textCursor().hasSelection()) {
        QGuiApplication::clipboard()->setText(outputPane->textCursor().selection().toPlainText());
    }
}

void ConsolePrivate::saveOutput()
{
    // The dialog's event loop may see the console deleted.
    const QPointer<Console> alive(q);
    const QString path = q->saveOutputFileName();
    if (!alive || path.isEmpty()) {
        return;
    }
    const QString text = outputPane->toPlainText();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        echo(Console::tr("Could not save the output to %1: %2").arg(path, file.errorString()), errorColor);
    }
}

void ConsolePrivate::applyFonts()
{
    QFont font = consoleFont;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + zoomLevel);
    } else {
        font.setPixelSize(font.pixelSize() + zoomLevel);
    }
    QScrollBar *bar = outputPane->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QFont paneFont = font;
    paneFont.setStyleStrategy(QFont::PreferNoShaping);
    outputPane->setFont(paneFont);
    prompt->setTextFont(font);
    if (atEnd) {
        showEnd();
    }
}

void ConsolePrivate::applyBackground()
{
    // The pane's own colour, not the application palette's: the text colours
    // are the console's, and a dark palette would hide black text.
    QPalette palette = outputPane->palette();
    palette.setColor(QPalette::Base, backgroundColor);
    outputPane->setPalette(palette);
    QPalette viewportPalette = outputPane->viewport()->palette();
    viewportPalette.setColor(QPalette::Base, backgroundColor);
    outputPane->viewport()->setPalette(viewportPalette);
}

void ConsolePrivate::scrollBy(int pages)
{
    outputPane->verticalScrollBar()->triggerAction(pages < 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
}

void ConsolePrivate::endInput()
{
    q->inputEnded();
}

Console::Console(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsolePrivate>(this))
{
    // For queued connections of commandFinished(), which Qt 5 registers no type for.
    qRegisterMetaType<CommandResult>();
    connect(d->prompt, &ConsolePrompt::executeCommand, d->prompt, [this](const QString &cmd) {
        // A line typed at the prompt brings the view to the end, Scroll
        // Lock or not: at the echo of the command it completes, or once it
        // is in. Not again when the command ends, which may have deleted
        // the console.
        const QPointer<Console> alive(this);
        d->showEndAtEcho = true;
        d->enterLine(cmd);
        if (alive && std::exchange(d->showEndAtEcho, false)) {
            d->showEnd();
        }
    });
    connect(d->prompt, &ConsolePrompt::displayNextHistory, d->prompt, [this]() {
        d->recallNewerCommand();
    });
    connect(d->prompt, &ConsolePrompt::displayPreviousHistory, d->prompt, [this]() {
        d->recallOlderCommand();
    });
    connect(d->helpAction, &QAction::triggered, d->helpAction, [this]() {
        help();
    });
    connect(d->clearAction, &QAction::triggered, d->clearAction, [this]() {
        clear();
    });
    connect(d->stopAction, &QAction::triggered, d->stopAction, [this]() {
        if (d->isBusy() && stopCommand()) {
            d->stopRequested = true;
        }
    });
    // Ctrl+C with nothing selected in the prompt: the Stop while something
    // runs, otherwise the copy of the pane's selection.
    connect(d->prompt, &ConsolePrompt::stopRequested, d->stopAction, [this]() {
        if (d->isBusy()) {
            d->stopAction->trigger();
        } else {
            d->copySelection();
        }
    });
}

Console::~Console()
{
    if (d->runningCommands > 0 || d->endingCommand) {
        d->releaseWidgetsInUse();
    }
}

void Console::echoOutput(const QString &text)
{
    d->echo(text, d->outputColor);
}

void Console::echoError(const QString &text)
{
    d->echo(text, d->errorColor);
}

void Console::writeOutput(const QString &text)
{
    d->write(text, d->outputColor);
}

void Console::writeError(const QString &text)
{
    d->write(text, d->errorColor);
}

void Console::echoError(const QString &text, const QString &details)
{
    if (details.isEmpty()) {
        d->echo(text, d->errorColor);
        return;
    }
    d->echoWithDetails(text, d->errorColor, details);
}

QColor Console::backgroundColor() const
{
    return d->backgroundColor;
}

void Console::setBackgroundColor(const QColor &color)
{
    d->backgroundColor = color;
    d->applyBackground();
}

QFont Console::consoleFont() const
{
    return d->consoleFont;
}

void Console::setConsoleFont(const QFont &font)
{
    d->consoleFont = font;
    // The zoom stays within its bounds for the new size too.
    setZoomLevel(d->zoomLevel);
    d->applyFonts();
}

int Console::zoomLevel() const
{
    return d->zoomLevel;
}

void Console::setZoomLevel(int level)
{
    const qreal size = d->consoleFont.pointSizeF() > 0 ? d->consoleFont.pointSizeF() : d->consoleFont.pixelSize();
    const int smallest = qCeil(qMin<qreal>(ConsolePrivate::smallestZoomedSize - size, 0));
    const int largest = qFloor(qMax<qreal>(ConsolePrivate::largestZoomedSize - size, 0));
    level = qBound(smallest, level, largest);
    if (level != d->zoomLevel) {
        d->zoomLevel = level;
        d->applyFonts();
        Q_EMIT zoomLevelChanged(level);
    }
}

bool Console::isScrollLocked() const
{
    return paneAction(PaneAction::ScrollLock)->isChecked();
}

void Console::setScrollLocked(bool locked)
{
    paneAction(PaneAction::ScrollLock)->setChecked(locked);
}

int Console::scrollbackLimit() const
{
    return d->scrollbackLimit;
}

void Console::setScrollbackLimit(int lines)
{
    d->scrollbackLimit = qMax(0, lines);
    if (!d->editBlockOpen) {
        d->trimScrollback();
    }
}

QAction *Console::paneAction(PaneAction which) const
{
    return d->paneActions.at(std::size_t(which));
}

QString Console::outputText() const
{
    d->insertPendingText();
    return d->outputPane->toPlainText();
}

QString Console::errorDetails(const CommandResult &)
{
    return QString();
}

QString Console::saveOutputFileName()
{
    return QFileDialog::getSaveFileName(this, Console::tr("Save Output"), QString(),
                                        Console::tr("Text Files (*.txt);;All Files (*)"));
}

QColor Console::commandColor() const
{
    return d->commandColor;
}

QColor Console::outputColor() const
{
    return d->outputColor;
}

QColor Console::errorColor() const
{
    return d->errorColor;
}

void Console::setCommandColor(const QColor &color)
{
    d->commandColor = color;
}

void Console::setOutputColor(const QColor &color)
{
    d->outputColor = color;
}

void Console::setErrorColor(const QColor &color)
{
    d->errorColor = color;
}

void Console::setDebugMode(bool debugMode)
{
    this->debugMode = debugMode;
}

bool Console::isDebugMode() const
{
    return debugMode;
}

void Console::setPrompt(const QString &prompt)
{
    if (prompt.isEmpty()) {
        throw std::invalid_argument("Prompt cannot be blank");
    }
    if (prompt == d->prompt->prompt()) {
        return;
    }
    d->prompt->setPrompt(prompt);
    Q_EMIT promptChanged(prompt);
}

QString Console::prompt() const
{
    return d->prompt->prompt();
}

void Console::setContinuationPrompt(const QString &prompt)
{
    if (prompt.isEmpty()) {
        throw std::invalid_argument("Prompt cannot be blank");
    }
    d->continuationPrompt = prompt;
    d->showPromptOrContinuation();
}

QString Console::continuationPrompt() const
{
    return d->continuationPrompt;
}

QStringList Console::history() const
{
    return d->commandHistory;
}

void Console::setHistory(const QStringList &commands)
{
    d->commandHistory.clear();
    for (const QString &command : commands) {
        if (!command.trimmed().isEmpty()) {
            d->commandHistory.append(command);
        }
    }
    while (d->commandHistory.size() > ConsolePrivate::maximumHistorySize) {
        d->commandHistory.removeFirst();
    }
    d->historyIndex = 0;
}

void Console::clearContent()
{
    // A document must not be emptied under an open edit block: the block
    // would close over positions that no longer exist.
    d->closeEditBlock();
    d->outputPane->clear();
    d->lineOpen = false;
    d->carriageReturns.reset();
}

CommandResult Console::executeCommand(const QString &command)
{
    return executeCommand(command, debugMode);
}

CommandResult Console::executeCommand(const QString &command, bool echo)
{
    if (command.trimmed().isEmpty()) {
        return CommandResult{false, QStringLiteral("Command cannot be blank")};
    }

    const int linesShown = std::exchange(d->commandLinesShown, 0);
    const ConsolePrivate::CommandScope scope(d.get());
    // Told that the console is busy, the host may have deleted it.
    if (scope.consoleDeleted()) {
        return CommandResult{false, QString()};
    }
    d->historyIndex = 0;
    d->commandHistory.append(command);
    if (d->commandHistory.size() > ConsolePrivate::maximumHistorySize) {
        d->commandHistory.removeFirst();
    }

    // The prompt is read before the command runs, which may change it.
    if (echo) {
        d->echoCommand(command, linesShown);
    }
    d->showCommandStart(echo);

    Q_EMIT commandStarted(command);
    if (scope.consoleDeleted()) {
        return CommandResult{false, QString()};
    }
    const CommandResult result = runCommand(command);
    if (scope.consoleDeleted()) {
        return result;
    }

    // A stopped command fails with whatever its interpreter says of an
    // unwound script; the console says "Command stopped" instead, once.
    const bool stopped = d->stopRequested && !result.success;
    if (echo && !result.message.isEmpty() && !stopped) {
        const QString details = result.success ? QString() : errorDetails(result);
        if (details.isEmpty()) {
            d->echo(result.message, result.success ? d->outputColor : d->errorColor);
        } else {
            d->echoWithDetails(result.message, d->errorColor, details);
        }
    }
    Q_EMIT commandFinished(result);
    return result;
}

bool Console::isBusy() const
{
    return d->isBusy();
}

bool Console::stopCommand()
{
    return false;
}

void Console::setBusy(bool busy)
{
    d->busyOutsideCommands = busy;
    d->updateBusyState();
    // Told from the event loop: a subclass reports its work from the middle
    // of it, where a receiver could not delete the console.
    if (!d->busyAnnouncementQueued) {
        d->busyAnnouncementQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                d->busyAnnouncementQueued = false;
                d->announceBusy();
            },
            Qt::QueuedConnection);
    }
}

void Console::setCommandsBlocked(bool blocked)
{
    d->blockCommands(blocked);
}

void Console::addToolbarAction(QAction *action, bool atStart)
{
    if (atStart) {
        // insertAction() appends when there is no first action to go before.
        d->toolbar->insertAction(d->toolbar->actions().value(0), action);
    } else {
        d->toolbar->addAction(action);
    }
}

void Console::addToolbarSeparator(bool atStart)
{
    if (atStart) {
        d->toolbar->insertSeparator(d->toolbar->actions().value(0));
    } else {
        d->toolbar->addSeparator();
    }
}

void Console::clearHistory()
{
    d->commandHistory.clear();
    d->historyIndex = 0;
}

QStringList Console::getHistory() const
{
    return history();
}

void Console::setReadingInput(bool reading)
{
    d->readingInput = reading;
    d->prompt->setAcceptingCommands(!d->isBusy() || reading);
}

void Console::inputLine(const QString &)
{
}

void Console::inputEnded()
{
}

bool Console::isCommandComplete(const QString &) const
{
    return true;
}

CompletionResult Console::complete(const QString &, int)
{
    return CompletionResult();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
