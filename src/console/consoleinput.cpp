#include "console/consoleinput.h"

#include "console/console_p.h"
#include "console/consolecandidateline.h"
#include "console/consoleprompt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextCharFormat>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Beyond this many, the pane shows how many candidates it leaves out.
constexpr int maximumShownCandidates = 100;

Qt::KeyboardModifiers modifiersOf(const QKeyEvent *event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

bool isCompletionKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Tab && modifiersOf(event) == Qt::NoModifier;
}

// Ctrl+Tab and Ctrl+Shift+Tab leave the prompt, as in Qt's editors that take Tab.
bool isFocusKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    return (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        || (event->key() == Qt::Key_Backtab && modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
}

bool isSearchKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_R && modifiersOf(event) == Qt::ControlModifier;
}

bool isEndOfInputKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_D && modifiersOf(event) == Qt::ControlModifier;
}

bool isClearPaneKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_L && modifiersOf(event) == Qt::ControlModifier;
}

bool isReturnKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool isModifierKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// Text typed into the search query: printable, with no command modifier.
bool isQueryText(const QKeyEvent *event)
{
    if (event->text().isEmpty() || (modifiersOf(event) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    for (const QChar c : event->text()) {
        if (!c.isPrint()) {
            return false;
        }
    }
    return true;
}

int lineBreaksIn(const QString &text)
{
    return text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r'));
}

QString commonBeginning(const QStringList &candidates)
{
    QString beginning = candidates.first();
    for (const QString &candidate : candidates) {
        int length = 0;
        while (length < beginning.size() && length < candidate.size() && beginning.at(length) == candidate.at(length)) {
            ++length;
        }
        beginning.truncate(length);
    }
    return beginning;
}

} // namespace

ConsoleInput::ConsoleInput(ConsolePrivate *d, QLineEdit *lineEdit)
    : d(d)
    , lineEdit(lineEdit)
{
    lineEdit->installEventFilter(this);
    connect(lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        textBeforeChange = std::exchange(currentText, text);
        listedLine.clear();
        listedCursor = -1;
    });
    connect(lineEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Whichever of the two signals Qt sends first.
        const QString &before = currentText == text ? textBeforeChange : currentText;
        // A yank gives back what was killed from this line, to edit, not to run.
        if (!applyingShellEdit && lineBreaksIn(text) > lineBreaksIn(before)) {
            enterPastedLines(text);
        }
    });
}

ConsoleInput::~ConsoleInput() = default;

bool ConsoleInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lineEdit || passingKeyOn) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken keys reach the line edit instead of a shortcut of the host.
        if (takesKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent *>(event));
    case QEvent::FocusOut:
        if (search.isActive()) {
            endSearch(true);
        }
        return false;
    default:
        return false;
    }
}

bool ConsoleInput::takesKey(const QKeyEvent *event) const
{
    if (isCompletionKey(event) || isFocusKey(event) || isSearchKey(event) || isClearPaneKey(event) || ShellKeys::editFor(event)) {
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        return search.isActive() || d->hasPendingCommand() || d->isFindBarOpen();
    }
    if (isEndOfInputKey(event)) {
        return d->readingInput && lineEdit->text().isEmpty();
    }
    return search.isActive() && (event->key() == Qt::Key_Backspace || isReturnKey(event) || isQueryText(event));
}

bool ConsoleInput::keyPress(QKeyEvent *event)
{
    const std::optional<ShellKeys::Edit> shellEdit = ShellKeys::editFor(event);
    if (!shellEdit && !isModifierKey(event)) {
        shellKeys.endKillSequence();
    }
    if (search.isActive() && searchKeyPress(event)) {
        return true;
    }
    if (shellEdit) {
        applyShellEdit(*shellEdit);
        return true;
    }
    if (isClearPaneKey(event)) {
        // Clearing under a running command would pull its output away from it.
        if (!d->isBusy()) {
            d->q->clearContent();
        }
        return true;
    }
    if (isCompletionKey(event)) {
        complete();
        return true;
    }
    if (isFocusKey(event)) {
        moveFocus(event->key() == Qt::Key_Tab);
        return true;
    }
    if (isSearchKey(event)) {
        startSearch();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // A command waiting for lines goes first, then the find bar.
        return d->abandonPendingCommand() || d->closeFindBar();
    }
    if (isEndOfInputKey(event) && d->readingInput && lineEdit->text().isEmpty()) {
        d->endInput();
        return true;
    }
    return false;
}

// True when the key was the search's; otherwise the search has ended with its
// match in the line edit and the key goes on as usual.
bool ConsoleInput::searchKeyPress(QKeyEvent *event)
{
    if (isSearchKey(event)) {
        search.older();
        showSearch();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        endSearch(false);
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        search.removeLastFromQuery();
        showSearch();
        return true;
    }
    if (isModifierKey(event)) {
        return true;
    }
    if (isQueryText(event)) {
        search.appendToQuery(event->text());
        showSearch();
        return true;
    }
    endSearch(true);
    return false;
}

// Made as an edit of the line edit's own, so that Ctrl+Z takes it back.
void ConsoleInput::applyShellEdit(ShellKeys::Edit edit)
{
    const ShellKeys::Change change = shellKeys.apply(edit, lineEdit->text(), lineEdit->cursorPosition());
    if (change.changesText()) {
        applyingShellEdit = true;
        lineEdit->setSelection(change.position, change.removed);
        lineEdit->insert(change.inserted);
        applyingShellEdit = false;
    }
    lineEdit->setCursorPosition(change.cursor);
}

void ConsoleInput::startSearch()
{
    search.start(d->commandHistory, lineEdit->text(), lineEdit->cursorPosition());
    showSearch();
}

void ConsoleInput::showSearch()
{
    lineEdit->setText(search.shownText());
    lineEdit->setCursorPosition(search.shownCursor());
    d->prompt->showInPlaceOfPrompt(search.label());
}

void ConsoleInput::endSearch(bool keepMatch)
{
    if (!keepMatch) {
        lineEdit->setText(search.typedText());
        lineEdit->setCursorPosition(search.typedCursor());
    }
    search.stop();
    d->showPromptOrContinuation();
}

void ConsoleInput::complete()
{
    // Asking the subclass while it is busy with a command would re-enter it.
    if (d->isBusy()) {
        return;
    }
    const QString line = lineEdit->text();
    const int cursor = lineEdit->cursorPosition();
    const CompletionResult result = d->completionFor(line, cursor);
    if (!result.message.isEmpty()) {
        d->echo(result.message, d->errorColor);
    }
    if (result.candidates.isEmpty()) {
        return;
    }
    const int start = qBound(0, result.start, cursor);
    const QString word = line.mid(start, cursor - start);
    QString replacement = result.candidates.first();
    if (result.candidates.size() > 1) {
        QStringList shown = result.candidates.mid(0, maximumShownCandidates);
        if (result.candidates.size() > maximumShownCandidates) {
            shown << QCoreApplication::translate("Zolvan::Tcl::Console::ConsoleInput", "(%n more not shown)", nullptr,
                                                 int(result.candidates.size() - maximumShownCandidates));
        }
        // Tab again on the same word shows the same candidates: once is enough.
        if (line != listedLine || cursor != listedCursor) {
            QTextCharFormat format;
            format.setForeground(d->outputColor);
            const QString text = ConsoleCandidateLine::text(shown, format);
            d->echoLine(text, format);
        }
        listedLine = line;
        listedCursor = cursor;
        replacement = commonBeginning(result.candidates);
        if (replacement.size() <= word.size() || !replacement.startsWith(word)) {
            return;
        }
    }
    lineEdit->setText(line.left(start) + replacement + line.mid(cursor));
    lineEdit->setCursorPosition(start + replacement.size());
    if (result.candidates.size() > 1) {
        listedLine = lineEdit->text();
        listedCursor = lineEdit->cursorPosition();
    }
}

void ConsoleInput::moveFocus(bool forward)
{
    // Qt's own focus chain handles the plain key; only this filter keeps it.
    QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    passingKeyOn = true;
    QCoreApplication::sendEvent(lineEdit, &key);
    passingKeyOn = false;
}

void ConsoleInput::enterPastedLines(const QString &text)
{
    // While a command runs nothing else starts: the text waits in the line
    // edit, and Return then takes it as one command. Input it reads is typed ahead.
    if (d->isBusy() && !d->readingInput) {
        return;
    }
    const int charactersAfterCursor = text.size() - lineEdit->cursorPosition();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList entered = lines.split(QLatin1Char('\n'));
    const QString rest = entered.takeLast();

    // A command may delete the console, and this filter with it.
    const QPointer<QLineEdit> alive(lineEdit);
    lineEdit->clear();
    for (const QString &line : std::as_const(entered)) {
        d->enterLine(line);
        if (!alive) {
            return;
        }
    }
    lineEdit->setText(rest);
    lineEdit->setCursorPosition(qMax(0, rest.size() - charactersAfterCursor));
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
