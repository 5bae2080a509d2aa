#include "console/consoleprompt.h"

#include "console/consolelineedit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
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

    QLabel *label = nullptr;
    ConsoleLineEdit *lineEdit = nullptr;
    // The label may show only the start of it.
    QString prompt;
    // Shown instead of the prompt while not empty.
    QString inPlaceOfPrompt;
    // Unknown until the row is first laid out.
    int rowWidth = -1;
    QHBoxLayout *layout = nullptr;
    bool acceptingCommands = true;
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

    d->label = label;
    d->lineEdit = lineEdit;

    // The editor is emptied before the command goes out, so text that a
    // receiver puts into it while handling the command stays there.
    connect(lineEdit, &QLineEdit::returnPressed, lineEdit, [this]() {
        if (!d->acceptingCommands) {
            return;
        }
        const QString command = d->lineEdit->text();
        d->lineEdit->clear();
        Q_EMIT executeCommand(command);
    });
    connect(lineEdit, &ConsoleLineEdit::keyUpPressed, this, &ConsolePrompt::displayPreviousHistory);
    connect(lineEdit, &ConsoleLineEdit::keyDownPressed, this, &ConsolePrompt::displayNextHistory);
    connect(lineEdit, &ConsoleLineEdit::interruptRequested, this, &ConsolePrompt::stopRequested);

    auto *layout = new QHBoxLayout;
    d->layout = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(lineEdit);
    setLayout(layout);

    label->setFont(font);
    lineEdit->setFont(font);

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

void ConsolePrompt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->rowWidth = event->size().width();
    d->showPrompt();
}

void ConsolePrompt::setCommand(const QString &command)
{
    d->lineEdit->setText(command);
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

void ConsolePrompt::showInPlaceOfPrompt(const QString &text)
{
    d->inPlaceOfPrompt = text;
    d->showPrompt();
}

ConsoleLineEdit *ConsolePrompt::lineEdit() const
{
    return d->lineEdit;
}

void ConsolePrompt::setTextFont(const QFont &font)
{
    d->label->setFont(font);
    d->lineEdit->setFont(font);
}

void ConsolePrompt::focusLineEdit()
{
    d->lineEdit->setFocus(Qt::OtherFocusReason);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
