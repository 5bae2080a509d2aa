#include "console/console.h"

#include "console/console_p.h"
#include "console/prompt/commandhighlighter.h"
#include "console/pane/consolecandidateline.h"
#include "console/pane/consoleerrordetails.h"
#include "console/prompt/consolelineedit.h"
#include "console/pane/consoleoutput.h"
#include "console/pane/consoleoutputpane.h"
#include "console/pane/consolepaneactions.h"
#include "console/prompt/consoleprompt.h"
#include "console/prompt/historyexpansion.h"
#include "console/prompt/multilineeditor.h"
#include "console/prompt/promptkeyfilter.h"

#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QKeySequence>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>

#include <stdexcept>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Sets the foreground alone, so the pane's own background stays visible behind the text.
QTextCharFormat inColor(const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

} // namespace

// Marks a command as running for as long as the scope lives. A count rather than a flag lets a
// running command start another: with two scopes open it is 2, and the end of the inner one leaves
// 1, so the console stays busy. The announcement comes last because a receiver may delete the
// console, and whoever made the scope has to ask consoleDeleted() next.
ConsolePrivate::CommandScope::CommandScope(ConsolePrivate *d)
    : d(d)
    , console(d->q)
{
    ++d->runningCommands;
    d->output->setCollecting(true);
    d->updateBusyState();
    d->announceBusy();
}

// Runs on each way out of executeCommand(), an exception from runCommand() included, so the count
// cannot stay raised. When the console is gone, d went with it and nothing here may be touched.
ConsolePrivate::CommandScope::~CommandScope()
{
    if (consoleDeleted()) {
        return;
    }
    --d->runningCommands;
    // Stays on while an outer command still runs; only the end of the outermost one, at a count of
    // 0, turns collecting off.
    d->output->setCollecting(d->runningCommands > 0);
    d->output->flush();
    // busyChanged(false) may delete the console.
    d->endingCommand = true;
    d->updateBusyState();
    d->announceBusy();
    // The flag lives in the private object, so it can be reset only while the console exists.
    if (!consoleDeleted()) {
        d->endingCommand = false;
    }
}

// The formats are built from the colour members, which therefore must be declared before them:
// members are initialised in the order of their declaration, not of this list. The Console's own d
// is not set yet while this runs, so nothing called from here may reach back through it.
ConsolePrivate::ConsolePrivate(Console *q)
    : q(q)
    , commandColor(Qt::black)
    , outputColor(Qt::blue)
    , errorColor(Qt::red)
    , commandFormat(inColor(commandColor))
    , outputFormat(inColor(outputColor))
    , errorFormat(inColor(errorColor))
    , backgroundColor(Qt::white)
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPointSize(8);
    font.setFixedPitch(true);

    consoleFont = font;
    output = std::make_unique<ConsoleOutput>(q, font);
    output->setBackgroundColor(backgroundColor);

    prompt = new ConsolePrompt(font, q);
    // In the prompt row, where the toolbar's order stays as it is. Ctrl+Break
    // arrives as Ctrl+Pause on X11 and as Ctrl+Cancel on Windows.
    stopAction = new QAction(Console::tr("Stop"), q);
    stopAction->setEnabled(false);
    stopAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Cancel)});
    // The keys act while the focus is in the console or one of its children, which requires the
    // action to be added to the console itself, as the next line does.
    stopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    q->addAction(stopAction);
    prompt->setStopAction(stopAction);
    // The filter gets pointers to the same history and pending command that this object uses, so
    // both see each recall and each held line.
    promptKeys = std::make_unique<PromptKeyFilter>(prompt, &history, &pendingCommand);

    toolbar = new QToolBar(Console::tr("Default Actions"), q);
    helpAction = toolbar->addAction(Console::tr("Help"));
    clearAction = toolbar->addAction(Console::tr("Clear"));

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    // A layout puts its menu bar widget at the very top, outside the content margins, with the
    // pane and the prompt row below it.
    layout->setMenuBar(toolbar);
    layout->addWidget(output->pane());
    layout->addWidget(prompt);
    q->setLayout(layout);

    paneActions = new ConsolePaneActions(q, output.get(), clearAction);
    output->pane()->zoomOnWheelOver(prompt);
}

ConsolePrivate::~ConsolePrivate() = default;

// Finds the ready format by comparing colours and builds one for a colour that is none of the
// three. When two of the three are equal the first match serves, which makes no difference, as
// formats made from one colour are alike.
QTextCharFormat ConsolePrivate::formatIn(const QColor &color) const
{
    if (color == outputColor) {
        return outputFormat;
    }
    if (color == errorColor) {
        return errorFormat;
    }
    if (color == commandColor) {
        return commandFormat;
    }
    return inColor(color);
}

// Colour and format change together because formatIn() picks the format by its colour; changing
// one alone would draw text in the old colour.
void ConsolePrivate::setColor(QColor &field, QTextCharFormat &format, const QColor &color)
{
    field = color;
    format = inColor(color);
}

void ConsolePrivate::echo(const QString &text, const QColor &color)
{
    output->echoLine(text, formatIn(color), outputFormat);
}

void ConsolePrivate::write(const QString &text, const QColor &color)
{
    output->write(text, formatIn(color));
}

// mark() ties the details to the format the text is written in, so a format is made for this one
// echo and the shared errorFormat never carries them.
void ConsolePrivate::echoWithDetails(const QString &text, const QColor &color, const QString &details)
{
    QTextCharFormat format = inColor(color);
    ConsoleErrorDetails::mark(format, details);
    output->echoLine(text, format, outputFormat);
}

// Prepares the view before the command runs. A line typed at the prompt has set showEndAtEcho,
// which comes first and is cleared here, so that the prompt's handler knows the view has been
// moved. Otherwise an echoed command uses scrollToEnd(), and one without an echo moves nothing.
void ConsolePrivate::showCommandStart(bool echoed)
{
    output->flushWithoutScrolling();
    // A host's command that shows nothing leaves the view alone.
    if (std::exchange(showEndAtEcho, false)) {
        output->showEnd();
    } else if (echoed) {
        output->scrollToEnd();
    }
    // A command blocked in the system (exec) reaches no point that paints.
    if (echoed) {
        // repaint() paints immediately, where update() would wait for the event loop, which may
        // not turn until the command has returned.
        output->pane()->viewport()->repaint();
    }
}

void ConsolePrivate::updateBusyState()
{
    updateLineTaking();
    const bool busy = isBusy();
    if (busy == shownBusy) {
        return;
    }
    shownBusy = busy;
    stopAction->setEnabled(busy);
    promptKeys->setBusy(busy);
    if (!busy && stopRequested) {
        stopRequested = false;
        echo(Console::tr("Command stopped"), errorColor);
    }
}

void ConsolePrivate::updateLineTaking()
{
    // A line that started meanwhile would run in what a Stop unwinds.
    const bool takesNested = takesNestedCommands && !commandsBlocked && !stopRequested && runningCommands < maximumRunningCommands;
    prompt->setAcceptingCommands(!isBusy() || promptKeys->isReadingInput() || takesNested);
}

// The last thing its callers do: a receiver may delete the console.
void ConsolePrivate::announceBusy()
{
    // Compared with announcedBusy, not shownBusy: setBusy() updates the widgets at once but tells
    // the host later, so the two can differ for a while.
    const bool busy = isBusy();
    if (busy != announcedBusy) {
        // Stored before the signal, because a receiver that runs a command in its slot comes back
        // here and must be compared with the state just told.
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
    updateLineTaking();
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
// toolbar button, or Tab completion asked what deleted it, and Qt goes on
// using them after the command has returned. They outlive the console,
// hidden and cut off from it, until the event loop deletes them.
void ConsolePrivate::releaseWidgetsInUse()
{
    QObject::disconnect(prompt, nullptr, nullptr, nullptr);
    prompt->setCompletenessCheck(nullptr);
    prompt->highlighter()->setScanner(nullptr);
    QObject::disconnect(helpAction, nullptr, nullptr, nullptr);
    QObject::disconnect(clearAction, nullptr, nullptr, nullptr);
    for (QWidget *widget : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(toolbar)}) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

void ConsolePrivate::enterLine(const QString &line)
{
    if (promptKeys->isReadingInput()) {
        // As a terminal shows it: after what the script wrote on the line.
        write(line + QLatin1Char('\n'), commandColor);
        // Shown at once, although the command that reads it still runs.
        output->flush();
        q->inputLine(line);
        return;
    }
    QString command = pendingCommand.with(line);
    // A typed "!!" and its kin name an earlier command; what they expand to
    // runs, is echoed and is recorded.
    if (pendingCommand.isEmpty()) {
        const HistoryExpansion::Result expansion = HistoryExpansion::expand(command, history.commands());
        if (expansion.failed()) {
            echo(expansion.error, errorColor);
            prompt->setCommand(line);
            return;
        }
        command = expansion.command;
    }
    if (!command.trimmed().isEmpty() && !q->isCommandComplete(command)) {
        pendingCommand.hold(command);
        return;
    }
    pendingCommand.take();
    q->executeCommand(command, q->debugMode);
}

// Puts the prompt before the first line and the continuation prompt before the others. With ">>>"
// and "...", a command of the lines "if {1} {" and "}" is shown as ">>> if {1} {" and "... }",
// echoed as one text.
void ConsolePrivate::echoCommand(const QString &command)
{
    // Both places are filled in one pass so a "%1" in a prompt stays as typed.
    const QStringList lines = command.split(QLatin1Char('\n'));
    QStringList shown;
    for (int i = 0; i < lines.size(); ++i) {
        shown << QStringLiteral("%1 %2").arg(i == 0 ? prompt->prompt() : prompt->continuationPrompt(), lines.at(i));
    }
    if (!shown.isEmpty()) {
        echo(shown.join(QLatin1Char('\n')), commandColor);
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
    // Output can still be held back while a command runs; it has to reach the pane before the
    // pane's text is read.
    output->flush();
    const QString text = output->pane()->toPlainText();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was. The chain ends at the first step that fails, and
    // errorString() then tells of that one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        echo(Console::tr("Could not save the output to %1: %2").arg(path, file.errorString()), errorColor);
    }
}

// Adds the zoom to a copy of consoleFont, so repeated zooming never adds up: 8 points at level 3
// give 11, and back at level 0 give 8. A font sized in pixels reports a point size of -1 and takes
// the other branch.
void ConsolePrivate::applyFonts()
{
    QFont font = consoleFont;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + zoomLevel);
    } else {
        font.setPixelSize(font.pixelSize() + zoomLevel);
    }
    output->setFont(font);
    prompt->setTextFont(font);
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
        if (!alive) {
            return;
        }
        if (std::exchange(d->showEndAtEcho, false)) {
            d->output->showEnd();
        }
        // An unfinished command goes on in the multi-line editor.
        if (!d->pendingCommand.isEmpty()) {
            d->promptKeys->editPendingWith(QString(), 0);
        }
    });
    // A recalled command comes back with the cursor at its end, where
    // Return runs it again; in one of several lines, Up then moves up its lines.
    connect(d->promptKeys.get(), &PromptKeyFilter::newerCommandRequested, d->prompt, [this]() {
        if (const std::optional<QString> command = d->history.recallNewer()) {
            d->prompt->setCommand(*command);
        }
    });
    connect(d->promptKeys.get(), &PromptKeyFilter::olderCommandRequested, d->prompt, [this]() {
        if (const std::optional<QString> command = d->history.recallOlder(d->prompt->command())) {
            d->prompt->setCommand(*command);
        }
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
            d->updateLineTaking();
        }
    });
    // Ctrl+C with nothing selected in the prompt: the Stop while something
    // runs, otherwise the copy of the pane's selection.
    connect(d->promptKeys.get(), &PromptKeyFilter::interruptRequested, d->stopAction, [this]() {
        if (d->isBusy()) {
            d->stopAction->trigger();
        } else {
            d->paneActions->copySelection();
        }
    });

    ConsolePaneActions *paneActions = d->paneActions;
    connect(paneActions, &ConsolePaneActions::zoomRequested, this, [this](int steps) { setZoomLevel(d->zoomLevel + steps); });
    connect(paneActions, &ConsolePaneActions::zoomResetRequested, this, [this]() { setZoomLevel(0); });
    connect(paneActions, &ConsolePaneActions::saveRequested, this, [this]() { d->saveOutput(); });
    connect(paneAction(PaneAction::ScrollLock), &QAction::toggled, this, &Console::scrollLockedChanged);
    connect(paneActions, &ConsolePaneActions::findBarClosed, d->prompt, [this]() { d->prompt->focusLineEdit(); });
    QScrollBar *bar = d->output->pane()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        Q_EMIT paneScrolled(value >= bar->maximum());
    });

    PromptKeyFilter *keys = d->promptKeys.get();
    keys->setCompleter([this](const QString &line, int cursor) {
        // What the subclass asks may delete the console: the prompt row, in
        // which Qt still handles the key, then outlives it as after a command.
        Console *const console = this;
        const QPointer<Console> alive(console);
        ++console->d->completions;
        const CompletionResult result = console->complete(line, cursor);
        if (alive) {
            --console->d->completions;
        }
        return result;
    });
    keys->setFindBar([this]() { return d->paneActions->isFindBarOpen(); }, [this]() { d->paneActions->closeFindBar(); });
    connect(keys, &PromptKeyFilter::lineEntered, d->prompt, [this](const QString &line) { d->enterLine(line); });
    connect(keys, &PromptKeyFilter::inputEnded, d->prompt, [this]() { inputEnded(); });
    // With nothing left to keep in view, the pane follows the output again.
    connect(keys, &PromptKeyFilter::clearPaneRequested, d->prompt, [this]() {
        setScrollLocked(false);
        clearContent();
    });
    connect(keys, &PromptKeyFilter::completionMessage, d->prompt, [this](const QString &message) {
        d->echo(message, d->errorColor);
    });
    connect(keys, &PromptKeyFilter::candidatesListed, d->prompt, [this](const QStringList &candidates) {
        QTextCharFormat format = d->outputFormat;
        const QString text = ConsoleCandidateLine::text(candidates, format);
        d->output->echoLine(text, format, d->outputFormat);
    });
    connect(keys, &PromptKeyFilter::commandAbandoned, d->prompt, [this](const QString &command) {
        d->history.abandon(command);
        d->echo(tr("Command abandoned"), d->commandColor);
    });
    d->prompt->setCompletenessCheck([this](const QString &command) { return isCommandComplete(command); });
    d->prompt->highlighter()->setScanner([this](const QString &command) { return scanSyntax(command); });
}

Console::~Console()
{
    if (d->runningCommands > 0 || d->endingCommand || d->completions > 0) {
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
    d->output->setBackgroundColor(color);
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
    // setZoomLevel() applies the fonts only when the level changes, so a new font at the same
    // level needs this call.
    d->applyFonts();
}

int Console::zoomLevel() const
{
    return d->zoomLevel;
}

// Bounds the level so that the zoomed size stays within the limits, rounding inwards for
// fractional sizes. With limits of 6 and 72, a size of 8 allows -2 to 64, so a request for -5
// gives -2, or 6 points. A size of 80 allows nothing above 0 and a size of 4 nothing below it;
// level 0 is valid for both. The signal is sent only when the bounded level differs from the
// current one.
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

// The action's checked state is what isScrollLocked() reads. setChecked() emits toggled() only on
// a change, and the constructor passes that on as scrollLockedChanged().
void Console::setScrollLocked(bool locked)
{
    paneAction(PaneAction::ScrollLock)->setChecked(locked);
}

int Console::scrollbackLimit() const
{
    return d->output->scrollbackLimit();
}

void Console::setScrollbackLimit(int lines)
{
    d->output->setScrollbackLimit(lines);
}

QAction *Console::paneAction(PaneAction which) const
{
    return d->paneActions->action(which);
}

QString Console::outputText() const
{
    return d->output->text();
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
    d->setColor(d->commandColor, d->commandFormat, color);
}

void Console::setOutputColor(const QColor &color)
{
    d->setColor(d->outputColor, d->outputFormat, color);
}

void Console::setErrorColor(const QColor &color)
{
    d->setColor(d->errorColor, d->errorFormat, color);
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
    // Also ends the round when a receiver of promptChanged() sets the same prompt again.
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
    d->prompt->setContinuationPrompt(prompt);
}

QString Console::continuationPrompt() const
{
    return d->prompt->continuationPrompt();
}

QStringList Console::history() const
{
    return d->history.commands();
}

void Console::setHistory(const QStringList &commands)
{
    d->history.setCommands(commands);
}

void Console::clearContent()
{
    d->output->clear();
}

CommandResult Console::executeCommand(const QString &command)
{
    return executeCommand(command, debugMode);
}

// The signals and runCommand() may each delete the console, so scope is asked after them before a
// member is used again. If runCommand() throws, the scope still ends the busy state, but the
// result's echo and commandFinished() are skipped.
CommandResult Console::executeCommand(const QString &command, bool echo)
{
    if (command.trimmed().isEmpty()) {
        return CommandResult{false, QStringLiteral("Command cannot be blank")};
    }

    const ConsolePrivate::CommandScope scope(d.get());
    // Told that the console is busy, the host may have deleted it.
    if (scope.consoleDeleted()) {
        return CommandResult{false, QString()};
    }
    // Recorded before it runs, so a command that fails or throws is kept too, and one that reads
    // the history finds itself there.
    d->history.add(command);

    // The prompt is read before the command runs, which may change it.
    if (echo) {
        d->echoCommand(command);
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
    // Only a failure counts as stopped: a command that succeeds in spite of the request still
    // shows its result.
    if (echo && !result.message.isEmpty() && !stopped) {
        const QString details = result.success ? QString() : errorDetails(result);
        if (details.isEmpty()) {
            d->echo(result.message, result.success ? d->outputColor : d->errorColor);
        } else {
            d->echoWithDetails(result.message, d->errorColor, details);
        }
    }
    // Sent while the scope is alive, so receivers still find the console busy; busyChanged(false)
    // can follow only when the scope ends. Nothing but the local result is used afterwards.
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

// Sets a flag, not a count: after two calls with true, one with false ends the reported work. The
// prompt row follows at once, while the signal waits for the event loop. If true and false both
// come before then, announceBusy() finds no difference and the host hears nothing.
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
                // Reset first, because the slot may delete the console or call setBusy() again,
                // which must be able to queue another announcement.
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
        // value(0) yields a null action on an empty toolbar, where the separator is then simply
        // appended.
        d->toolbar->insertSeparator(d->toolbar->actions().value(0));
    } else {
        d->toolbar->addSeparator();
    }
}

void Console::clearHistory()
{
    d->history.clear();
}

QStringList Console::getHistory() const
{
    return history();
}

void Console::setReadingInput(bool reading)
{
    d->promptKeys->setReadingInput(reading);
    d->updateLineTaking();
}

void Console::setTakesNestedCommands(bool takes)
{
    d->takesNestedCommands = takes;
    d->updateLineTaking();
}

// Drops the line, which enterLine() has already shown in the pane; a subclass that turns on
// setReadingInput() overrides this to receive it.
void Console::inputLine(const QString &)
{
}

void Console::inputEnded()
{
}

// With this default enterLine() never holds a line, so each one runs by itself.
bool Console::isCommandComplete(const QString &) const
{
    return true;
}

CompletionResult Console::complete(const QString &, int)
{
    return CompletionResult();
}

CommandSyntax Console::scanSyntax(const QString &) const
{
    return CommandSyntax();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
