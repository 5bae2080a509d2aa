#include "console/console.h"

#include "console/console_p.h"
#include "console/consoleprompt.h"

#include <QAction>
#include <QFont>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsolePrivate::ConsolePrivate(Console *owner)
    : owner(owner)
    , commandColor(Qt::black)
    , outputColor(Qt::blue)
    , errorColor(Qt::red)
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPointSize(8);
    font.setFixedPitch(true);

    outputPane = new QTextEdit(owner);
    outputPane->setFont(font);
    // No bottom border: the prompt row below draws the bottom of the frame.
    outputPane->setStyleSheet(QStringLiteral("border: 1px solid black;border-bottom: none;"));
    outputPane->setReadOnly(true);
    outputPane->setFocusPolicy(Qt::NoFocus);
    outputPane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Qt's default wrap, at word boundaries where there are any, lays a long
    // line without spaces out in quadratic time: a 1 MiB line took minutes.
    outputPane->setWordWrapMode(QTextOption::WrapAnywhere);

    prompt = new ConsolePrompt(font, owner);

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

void ConsolePrivate::echo(const QString &text, const QColor &color)
{
    // Moving the pane's own cursor drops any selection the user made, so
    // text always lands at the end and the end stays in view.
    outputPane->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    outputPane->setTextColor(color);
    outputPane->insertPlainText(text);
    outputPane->insertPlainText(QStringLiteral("\n"));
    outputPane->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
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

Console::Console(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsolePrivate>(this))
{
    connect(d->prompt, &ConsolePrompt::executeCommand, d->prompt, [this](const QString &cmd) {
        executeCommand(cmd, debugMode);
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

void Console::clearContent()
{
    d->outputPane->clear();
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

    d->historyIndex = 0;
    d->commandHistory.append(command);
    if (d->commandHistory.size() > ConsolePrivate::maximumHistorySize) {
        d->commandHistory.removeFirst();
    }

    // The prompt is read before the command runs, which may change it.
    // Both places are filled in one pass so a "%1" in the prompt stays as typed.
    if (echo) {
        d->echo(QStringLiteral("%1 %2").arg(d->prompt->prompt(), command), d->commandColor);
    }

    const CommandResult result = runCommand(command);

    if (echo && !result.message.isEmpty()) {
        d->echo(result.message, result.success ? d->outputColor : d->errorColor);
    }
    return result;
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
    return d->commandHistory;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
