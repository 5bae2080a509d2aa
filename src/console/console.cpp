#include "console/console.h"

#include "console/console_p.h"
#include "console/consoledocumentlayout.h"
#include "console/consoleinput.h"
#include "console/consolelineedit.h"
#include "console/consoleprompt.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QKeySequence>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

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
{
    ++d->runningCommands;
    d->updateBusyState();
}

ConsolePrivate::CommandScope::~CommandScope()
{
    --d->runningCommands;
    d->finishEdits();
    d->updateBusyState();
}

ConsolePrivate::ConsolePrivate(Console *owner)
    : owner(owner)
    , commandColor(Qt::black)
    , outputColor(Qt::blue)
    , errorColor(Qt::red)
    , continuationPrompt(QStringLiteral("..."))
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPointSize(8);
    font.setFixedPitch(true);

    outputPane = new QTextEdit(owner);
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

    prompt = new ConsolePrompt(font, owner);
    // In the prompt row, where the toolbar's order stays as it is. Ctrl+Break
    // arrives as Ctrl+Pause on X11 and as Ctrl+Cancel on Windows.
    stopAction = new QAction(QStringLiteral("Stop"), owner);
    stopAction->setEnabled(false);
    stopAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Cancel)});
    stopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(stopAction);
    prompt->setStopAction(stopAction);
    input = std::make_unique<ConsoleInput>(this, prompt->lineEdit());

    toolbar = new QToolBar(QStringLiteral("Default Actions"), owner);
    helpAction = toolbar->addAction(QStringLiteral("Help"));
    clearAction = toolbar->addAction(QStringLiteral("Clear"));

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setMenuBar(toolbar);
    layout->addWidget(outputPane);
    layout->addWidget(prompt);
    owner->setLayout(layout);
}

ConsolePrivate::~ConsolePrivate()
{
    closeEditBlock();
}

void ConsolePrivate::echo(const QString &text, const QColor &color)
{
    endOpenLine();
    if (text.endsWith(QLatin1Char('\r'))) {
        // Inserted together, "\r" and "\n" would make one line break, not two.
        insertAtEnd(text, color);
        insertAtEnd(QStringLiteral("\n"), color);
    } else {
        insertAtEnd(text + QLatin1Char('\n'), color);
    }
}

void ConsolePrivate::write(const QString &text, const QColor &color)
{
    if (text.isEmpty()) {
        return;
    }
    insertAtEnd(text, color);
    const QChar last = text.back();
    lineOpen = last != QLatin1Char('\n') && last != QLatin1Char('\r') && last != QChar::ParagraphSeparator;
}

void ConsolePrivate::endOpenLine()
{
    if (lineOpen) {
        lineOpen = false;
        insertAtEnd(QStringLiteral("\n"), outputColor);
    }
}

void ConsolePrivate::insertAtEnd(const QString &text, const QColor &color)
{
    if (runningCommands > 0 && !editBlockOpen) {
        appendCursor.beginEditBlock();
        editBlockOpen = true;
        flusher->watch();
    }
    if (!appendCursor.atEnd()) {
        appendCursor.movePosition(QTextCursor::End);
    }
    QTextCharFormat format;
    format.setForeground(color);
    appendCursor.insertText(text, format);
    if (!editBlockOpen) {
        scrollToEnd();
    }
}

bool ConsolePrivate::closeEditBlock()
{
    if (!editBlockOpen) {
        return false;
    }
    editBlockOpen = false;
    flusher->stopWatching();
    appendCursor.endEditBlock();
    return true;
}

void ConsolePrivate::finishEdits()
{
    if (closeEditBlock()) {
        scrollToEnd();
    }
}

void ConsolePrivate::scrollToEnd()
{
    // Moving the pane's own cursor drops any selection the user made and
    // brings the end into view; the lines there are laid out first, so that
    // it stays in view when they are painted.
    documentLayout->layOutEnd(outputPane->viewport()->height());
    outputPane->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
}

void ConsolePrivate::updateBusyState()
{
    const bool busy = isBusy();
    if (busy == shownBusy) {
        return;
    }
    shownBusy = busy;
    stopAction->setEnabled(busy);
    prompt->setAcceptingCommands(!busy);
    if (!busy && stopRequested) {
        stopRequested = false;
        echo(QStringLiteral("Command stopped"), errorColor);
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
    const bool continuing = hasPendingCommand();
    const QString command = continuing ? pendingCommand + QLatin1Char('\n') + line : line;
    if (!command.trimmed().isEmpty() && !owner->isCommandComplete(command)) {
        const int firstNewLine = continuing ? lineCount(pendingCommand) : 0;
        // Shown as typed, so that the lines so far stay in view.
        if (owner->debugMode && pendingLinesShown == firstNewLine) {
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
    owner->executeCommand(command, owner->debugMode);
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
    return owner->complete(line, cursor);
}

Console::Console(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsolePrivate>(this))
{
    connect(d->prompt, &ConsolePrompt::executeCommand, d->prompt, [this](const QString &cmd) {
        d->enterLine(cmd);
    }, Qt::DirectConnection);
    connect(d->prompt, &ConsolePrompt::displayNextHistory, d->prompt, [this]() {
        d->recallNewerCommand();
    }, Qt::DirectConnection);
    connect(d->prompt, &ConsolePrompt::displayPreviousHistory, d->prompt, [this]() {
        d->recallOlderCommand();
    }, Qt::DirectConnection);
    connect(d->helpAction, &QAction::triggered, d->helpAction, [this]() {
        help();
    }, Qt::DirectConnection);
    connect(d->clearAction, &QAction::triggered, d->clearAction, [this]() {
        clear();
    }, Qt::DirectConnection);
    connect(d->stopAction, &QAction::triggered, d->stopAction, [this]() {
        if (d->isBusy() && stopCommand()) {
            d->stopRequested = true;
        }
    }, Qt::DirectConnection);
    connect(d->prompt, &ConsolePrompt::stopRequested, d->stopAction, &QAction::trigger, Qt::DirectConnection);
}

Console::~Console() = default;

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

void Console::setPrompt(const QString &prompt)
{
    if (prompt.isEmpty()) {
        throw std::invalid_argument("Prompt cannot be blank");
    }
    d->prompt->setPrompt(prompt);
}

void Console::setContinuationPrompt(const QString &prompt)
{
    if (prompt.isEmpty()) {
        throw std::invalid_argument("Prompt cannot be blank");
    }
    d->continuationPrompt = prompt;
    d->showPromptOrContinuation();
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
    d->historyIndex = 0;
    d->commandHistory.append(command);
    if (d->commandHistory.size() > ConsolePrivate::maximumHistorySize) {
        d->commandHistory.removeFirst();
    }

    // The prompt is read before the command runs, which may change it.
    if (echo) {
        d->echoCommand(command, linesShown);
    }

    const CommandResult result = runCommand(command);

    // A stopped command fails with whatever its interpreter says of an
    // unwound script; the console says "Command stopped" instead, once.
    const bool stopped = d->stopRequested && !result.success;
    if (echo && !result.message.isEmpty() && !stopped) {
        d->echo(result.message, result.success ? d->outputColor : d->errorColor);
    }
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
