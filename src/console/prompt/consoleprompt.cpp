#include "console/prompt/consoleprompt.h"

#include "console/prompt/commandhighlighter.h"
#include "console/prompt/consolelineedit.h"
#include "console/prompt/multilineeditor.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsolePromptPrivate
{
public:
    void showPrompt();
    void showMultiLine(bool multiLine);
    QLabel *label = nullptr;
    ConsoleLineEdit *lineEdit = nullptr;
    MultiLineEditor *multiLineEditor = nullptr;
    std::unique_ptr<CommandHighlighter> highlighter;
    bool multiLine = false;
    bool settingCommand = false;
    // The label may show only the start of it.
    QString prompt;
    // Shown instead of the prompt while not empty.
    QString inPlaceOfPrompt;
    QString continuationPrompt = QStringLiteral("...");
    // Unknown until the row is first laid out.
    int rowWidth = -1;
    QHBoxLayout *layout = nullptr;
    bool acceptingCommands = true;
    std::function<bool(const QString &command)> isCommandComplete;
};

// A long prompt would squeeze the line edit to nothing: the label takes at
// most a third of the row and elides the rest, which its tooltip shows.
void ConsolePromptPrivate::showPrompt()
{
    // No third of a row shows more than this many characters; laying out
    // the whole of a prompt of megabytes would take seconds.
    constexpr int longestShown = 2048;
    const QString &text = inPlaceOfPrompt.isEmpty() ? prompt : inPlaceOfPrompt;
    QString shown = text.size() > longestShown ? text.left(longestShown) + QChar(0x2026) : text;
    if (rowWidth >= 0) {
        const int maximumWidth = std::max(1, rowWidth / 3);
        label->setMaximumWidth(maximumWidth);
        const QFontMetrics metrics(label->font());
        // Room for the label's frame and indent; the label clips what would still not fit.
        const int textWidth = std::max(1, maximumWidth - 2 * metrics.horizontalAdvance(QLatin1Char('x')));
        shown = metrics.elidedText(shown, Qt::ElideRight, textWidth);
    }
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

// The focus goes along to the editor that takes the other's place.
void ConsolePromptPrivate::showMultiLine(bool shown)
{
    if (shown == multiLine) {
        return;
    }
    multiLine = shown;
    QWidget *from = shown ? static_cast<QWidget *>(lineEdit) : multiLineEditor;
    QWidget *to = shown ? static_cast<QWidget *>(multiLineEditor) : lineEdit;
    const bool hadFocus = from->hasFocus();
    to->show();
    if (hadFocus) {
        to->setFocus(Qt::OtherFocusReason);
    }
    from->hide();
    label->setAlignment(Qt::AlignLeft | (shown ? Qt::AlignTop : Qt::AlignVCenter));
}

// Return at the end of a complete command runs it (its last line breaks
// left out); anywhere else, or while nothing may run, it adds a line.

ConsolePrompt::ConsolePrompt(const QFont &font, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsolePromptPrivate>())
{
    // Label and line edit each draw part of the frame; together with the
    // output pane above (no bottom border) they close one rectangle.
    auto *label = new QLabel;
    label->setStyleSheet(QStringLiteral("border: 1px solid black;border-top: none;border-right: none;background-color: white;"));
    // Dark on the white background whatever the palette: a dark palette's
    // light text would not show on it.
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(labelPalette);
    // Prompts come from scripts: shown as they stand, as in the echo line.
    label->setTextFormat(Qt::PlainText);

    auto *lineEdit = new ConsoleLineEdit;
    lineEdit->setStyleSheet(QStringLiteral("border: 1px solid black;border-top: none;border-left: none;"));
    // QLineEdit's default maximum would cut a long pasted or recalled command
    // without a word, and the cut text would run.
    lineEdit->setMaxLength(std::numeric_limits<int>::max());

    auto *multiLineEditor = new MultiLineEditor;
    multiLineEditor->setStyleSheet(QStringLiteral("border: 1px solid black;border-top: none;border-left: none;"));
    multiLineEditor->hide();

    d->label = label;
    d->lineEdit = lineEdit;
    d->multiLineEditor = multiLineEditor;
    d->highlighter = std::make_unique<CommandHighlighter>(lineEdit, multiLineEditor);

    // The editor is emptied before the command goes out, so text that a
    // receiver puts into it while handling the command stays there.
    connect(lineEdit, &QLineEdit::returnPressed, lineEdit, [this]() {
        if (!d->acceptingCommands) {
            return;
        }
        const QString command = d->lineEdit->command();
        d->lineEdit->clearCommand();
        Q_EMIT executeCommand(command);
    });
    // Down to one line, the command goes back to the line edit.
    connect(multiLineEditor, &QPlainTextEdit::textChanged, this, [this]() {
        if (d->settingCommand || !d->multiLine) {
            return;
        }
        if (d->multiLineEditor->document()->blockCount() == 1) {
            setCommand(d->multiLineEditor->toPlainText(), d->multiLineEditor->textCursor().position());
        } else {
            d->multiLineEditor->fitHeightToLines();
        }
    });

    auto *layout = new QHBoxLayout;
    d->layout = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(lineEdit);
    layout->addWidget(multiLineEditor);
    setLayout(layout);

    setTextFont(font);

    d->prompt = QStringLiteral(">>>");
    d->showPrompt();
}

ConsolePrompt::~ConsolePrompt() = default;

QString ConsolePrompt::prompt() const
{
    return d->prompt;
}

void ConsolePrompt::setPrompt(const QString &prompt)
{
    d->prompt = prompt;
    d->showPrompt();
}

QString ConsolePrompt::continuationPrompt() const
{
    return d->continuationPrompt;
}

void ConsolePrompt::setContinuationPrompt(const QString &prompt)
{
    d->continuationPrompt = prompt;
    d->showPrompt();
}

void ConsolePrompt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->rowWidth = event->size().width();
    d->showPrompt();
}

QString ConsolePrompt::command() const
{
    return d->multiLine ? d->multiLineEditor->toPlainText() : d->lineEdit->command();
}

int ConsolePrompt::cursorPosition() const
{
    return d->multiLine ? d->multiLineEditor->textCursor().position() : d->lineEdit->commandCursor();
}

void ConsolePrompt::setCommand(const QString &command, int cursor)
{
    const int position = cursor < 0 ? int(command.size()) : qMin(cursor, int(command.size()));
    if (!command.contains(QLatin1Char('\n'))) {
        d->lineEdit->setCommand(command, position);
        d->showMultiLine(false);
        return;
    }
    d->settingCommand = true;
    d->multiLineEditor->setPlainText(command);
    QTextCursor textCursor = d->multiLineEditor->textCursor();
    textCursor.setPosition(position);
    d->multiLineEditor->setTextCursor(textCursor);
    d->settingCommand = false;
    d->multiLineEditor->fitHeightToLines();
    d->showMultiLine(true);
    d->lineEdit->clearCommand();
}

void ConsolePrompt::replaceInCommand(int position, int removed, const QString &inserted, int cursor)
{
    if (!d->multiLine) {
        d->lineEdit->replaceInCommand(position, removed, inserted, cursor);
        return;
    }
    QTextCursor textCursor = d->multiLineEditor->textCursor();
    if (removed > 0 || !inserted.isEmpty()) {
        textCursor.setPosition(position);
        textCursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        textCursor.insertText(inserted);
    }
    // The edit may have left one line, and the line edit in its place.
    if (!d->multiLine) {
        d->lineEdit->setCommandCursor(cursor);
        return;
    }
    textCursor.setPosition(cursor);
    d->multiLineEditor->setTextCursor(textCursor);
}

bool ConsolePrompt::isMultiLine() const
{
    return d->multiLine;
}

void ConsolePrompt::setStopAction(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    d->layout->addWidget(button);
}

void ConsolePrompt::setAcceptingCommands(bool accepting)
{
    d->acceptingCommands = accepting;
}

bool ConsolePrompt::isAcceptingCommands() const
{
    return d->acceptingCommands;
}

void ConsolePrompt::showInPlaceOfPrompt(const QString &text)
{
    d->inPlaceOfPrompt = text;
    d->showPrompt();
}

void ConsolePrompt::setCompletenessCheck(std::function<bool(const QString &command)> isComplete)
{
    d->isCommandComplete = std::move(isComplete);
}

void ConsolePrompt::returnInMultiLineEditor()
{
    const QTextCursor cursor = d->multiLineEditor->textCursor();
    QString command = d->multiLineEditor->toPlainText();
    const bool atEnd = !cursor.hasSelection() && command.mid(cursor.position()).trimmed().isEmpty();
    while (command.endsWith(QLatin1Char('\n'))) {
        command.chop(1);
    }
    if (!d->acceptingCommands || !atEnd || (d->isCommandComplete && !d->isCommandComplete(command))) {
        d->multiLineEditor->addLine();
        return;
    }
    setCommand(QString());
    Q_EMIT executeCommand(command);
}

ConsoleLineEdit *ConsolePrompt::lineEdit() const
{
    return d->lineEdit;
}

MultiLineEditor *ConsolePrompt::multiLineEditor() const
{
    return d->multiLineEditor;
}

QWidget *ConsolePrompt::editor() const
{
    return d->multiLine ? static_cast<QWidget *>(d->multiLineEditor) : d->lineEdit;
}

CommandHighlighter *ConsolePrompt::highlighter() const
{
    return d->highlighter.get();
}

QLabel *ConsolePrompt::label() const
{
    return d->label;
}

void ConsolePrompt::setTextFont(const QFont &font)
{
    d->label->setFont(font);
    // The line edit lays its whole line out again at every key: Latin text
    // skips HarfBuzz, scripts that need shaping are still shaped.
    QFont unshaped = font;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    d->lineEdit->setFont(unshaped);
    d->multiLineEditor->setFont(font);
    d->multiLineEditor->fitHeightToLines();
}

void ConsolePrompt::focusLineEdit()
{
    editor()->setFocus(Qt::OtherFocusReason);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
