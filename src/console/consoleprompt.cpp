#include "console/consoleprompt.h"

#include "console/consolelineedit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsolePromptPrivate
{
public:
    QLabel *label = nullptr;
    ConsoleLineEdit *lineEdit = nullptr;
};

ConsolePrompt::ConsolePrompt(const QFont &font, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsolePromptPrivate>())
{
    // Label and line edit each draw part of the frame; together with the
    // output pane above (no bottom border) they close one rectangle.
    auto *label = new QLabel;
    label->setStyleSheet(QStringLiteral("border: 1px solid black;border-top: none;border-right: none;background-color: white;"));
    // Prompts come from scripts: shown as they stand, as in the echo line.
    label->setTextFormat(Qt::PlainText);

    auto *lineEdit = new ConsoleLineEdit;
    lineEdit->setStyleSheet(QStringLiteral("border: 1px solid black;border-top: none;border-left: none;"));

    d->label = label;
    d->lineEdit = lineEdit;

    // The editor is emptied before the command goes out, so text that a
    // receiver puts into it while handling the command stays there.
    connect(lineEdit, &QLineEdit::returnPressed, lineEdit, [this]() {
        const QString command = d->lineEdit->text();
        d->lineEdit->clear();
        Q_EMIT executeCommand(command);
    }, Qt::DirectConnection);
    connect(lineEdit, &ConsoleLineEdit::keyUpPressed, this, &ConsolePrompt::displayPreviousHistory);
    connect(lineEdit, &ConsoleLineEdit::keyDownPressed, this, &ConsolePrompt::displayNextHistory);

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(lineEdit);
    setLayout(layout);

    label->setFont(font);
    lineEdit->setFont(font);

    label->setText(QStringLiteral(">>>"));
}

ConsolePrompt::~ConsolePrompt() = default;

QString ConsolePrompt::prompt() const
{
    return d->label->text();
}

void ConsolePrompt::setPrompt(const QString &prompt)
{
    d->label->setText(prompt);
}

void ConsolePrompt::setCommand(const QString &command)
{
    d->lineEdit->setText(command);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
