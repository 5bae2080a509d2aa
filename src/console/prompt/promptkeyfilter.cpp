#include "console/prompt/promptkeyfilter.h"

#include "console/prompt/consolehistory.h"
#include "console/prompt/consolelineedit.h"
#include "console/prompt/consoleprompt.h"
#include "console/prompt/multilineeditor.h"
#include "console/prompt/pendingcommand.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBlock>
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

// Ctrl+A goes to the start of the line, as in a shell; select-all moves here.
bool isSelectAllKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_A && modifiersOf(event) == (Qt::ControlModifier | Qt::ShiftModifier);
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

PromptKeyFilter::PromptKeyFilter(ConsolePrompt *prompt, ConsoleHistory *history, PendingCommand *pending)
    : prompt(prompt)
    , history(history)
    , pending(pending)
    , lineEdit(prompt->lineEdit())
    , multiLineEditor(prompt->multiLineEditor())
{
    lineEdit->installEventFilter(this);
    multiLineEditor->installEventFilter(this);
    connect(lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        textBeforeChange = std::exchange(currentText, text);
        forgetListedCandidates();
    });
    connect(prompt->multiLineEditor(), &QPlainTextEdit::textChanged, this, [this]() { forgetListedCandidates(); });
    connect(lineEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Whichever of the two signals Qt sends first.
        const QString &before = currentText == text ? textBeforeChange : currentText;
        // A yank gives back what was killed from this line, to edit, not to run.
        if (!applyingShellEdit && lineBreaksIn(text) > lineBreaksIn(before)) {
            enterPastedLines(this->prompt->command());
        }
    });
}

PromptKeyFilter::~PromptKeyFilter() = default;

void PromptKeyFilter::setBusy(bool busy)
{
    this->busy = busy;
}

void PromptKeyFilter::setReadingInput(bool reading)
{
    readingInput = reading;
}

void PromptKeyFilter::forgetListedCandidates()
{
    listedLine.clear();
    listedCursor = -1;
}

void PromptKeyFilter::setCompleter(std::function<CompletionResult(const QString &, int)> completer)
{
    this->completer = std::move(completer);
}

void PromptKeyFilter::setFindBar(std::function<bool()> isOpen, std::function<void()> close)
{
    isFindBarOpen = std::move(isOpen);
    closeFindBar = std::move(close);
}

bool PromptKeyFilter::isEditor(const QObject *object) const
{
    return object == lineEdit || object == multiLineEditor;
}

bool PromptKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isEditor(watched) || passingKeyOn) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken keys reach the line edit instead of a shortcut of the host.
        if (takesKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        // Ctrl+Home and Ctrl+End scroll the output pane, Home and End still
        // serving the line edit. Left unaccepted, they reach the console's actions.
        if (watched == lineEdit) {
            const auto *key = static_cast<QKeyEvent *>(event);
            return key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument);
        }
        return false;
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent *>(event)) || editorKeyPress(watched, static_cast<QKeyEvent *>(event));
    case QEvent::FocusOut:
        // Not when the other editor takes this one's place.
        if (history->search().isActive() && !isEditor(QApplication::focusWidget())) {
            endSearch(true);
        }
        return false;
    default:
        return false;
    }
}

bool PromptKeyFilter::takesKey(const QKeyEvent *event) const
{
    if (isCompletionKey(event) || isFocusKey(event) || isSearchKey(event) || isClearPaneKey(event) || isSelectAllKey(event)
        || ShellKeys::editFor(event)) {
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        return history->search().isActive() || prompt->isMultiLine() || (isFindBarOpen && isFindBarOpen());
    }
    if (isEndOfInputKey(event)) {
        return readingInput && prompt->command().isEmpty();
    }
    return history->search().isActive() && (event->key() == Qt::Key_Backspace || isReturnKey(event) || isQueryText(event));
}

bool PromptKeyFilter::keyPress(QKeyEvent *event)
{
    const std::optional<ShellKeys::Edit> shellEdit = ShellKeys::editFor(event);
    if (!shellEdit && !isModifierKey(event)) {
        shellKeys.endKillSequence();
    }
    if (history->search().isActive() && searchKeyPress(event)) {
        return true;
    }
    if (shellEdit) {
        applyShellEdit(*shellEdit);
        return true;
    }
    if (isReturnKey(event) && modifiersOf(event) == Qt::ShiftModifier && !prompt->isMultiLine()) {
        // A second line: the multi-line editor takes the line edit's place.
        const QString command = prompt->command();
        const int cursor = prompt->cursorPosition();
        prompt->setCommand(command.left(cursor) + QLatin1Char('\n') + command.mid(cursor), cursor + 1);
        return true;
    }
    if (isClearPaneKey(event)) {
        // Clearing under a running command would pull its output away from it.
        if (!busy) {
            Q_EMIT clearPaneRequested();
        }
        return true;
    }
    if (isCompletionKey(event)) {
        complete();
        return true;
    }
    if (isSelectAllKey(event)) {
        selectAll();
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
        // A command of several lines goes first, then the find bar.
        if (prompt->isMultiLine()) {
            const QString command = prompt->command();
            prompt->setCommand(QString());
            Q_EMIT commandAbandoned(command);
            return true;
        }
        if (isFindBarOpen && isFindBarOpen()) {
            closeFindBar();
            return true;
        }
        return false;
    }
    if (isEndOfInputKey(event) && readingInput && prompt->command().isEmpty()) {
        Q_EMIT inputEnded();
        return true;
    }
    return false;
}

// The keys a plain editor would take for itself, for the editor that got
// the key (the search's end may have put the command into the other one).
bool PromptKeyFilter::editorKeyPress(const QObject *editor, QKeyEvent *event)
{
    const bool inLineEdit = editor == lineEdit;
    const bool selected = inLineEdit ? lineEdit->hasSelectedText() : multiLineEditor->textCursor().hasSelection();
    if (event->matches(QKeySequence::Copy) && !selected) {
        Q_EMIT interruptRequested();
        return true;
    }
    if (inLineEdit) {
        // Only the key code counts, so Shift+Up or Ctrl+Down recall history
        // too and QLineEdit never gets the chance to move the cursor for them.
        switch (event->key()) {
        case Qt::Key_Up:
            Q_EMIT olderCommandRequested();
            return true;
        case Qt::Key_Down:
            Q_EMIT newerCommandRequested();
            return true;
        default:
            return false;
        }
    }
    const QTextBlock block = multiLineEditor->textCursor().block();
    switch (event->key()) {
    case Qt::Key_Up:
        if (block == multiLineEditor->document()->firstBlock()) {
            Q_EMIT olderCommandRequested();
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (block == multiLineEditor->document()->lastBlock()) {
            Q_EMIT newerCommandRequested();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier) {
            multiLineEditor->addLine();
        } else {
            prompt->returnInMultiLineEditor();
        }
        return true;
    default:
        return false;
    }
}

// True when the key was the search's; otherwise the search has ended with its
// match in the line edit and the key goes on as usual.
bool PromptKeyFilter::searchKeyPress(QKeyEvent *event)
{
    if (isSearchKey(event)) {
        history->search().older();
        showSearch();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        endSearch(false);
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        history->search().removeLastFromQuery();
        showSearch();
        return true;
    }
    if (isModifierKey(event)) {
        return true;
    }
    if (isQueryText(event)) {
        history->search().appendToQuery(event->text());
        showSearch();
        return true;
    }
    endSearch(true);
    // Return runs the match whole, as if Up had recalled it: in the
    // multi-line editor it would otherwise break the line at the query.
    if (isReturnKey(event)) {
        prompt->setCommand(prompt->command());
    }
    return false;
}

// The line the cursor is on, its text and where it starts in the command.
PromptKeyFilter::CursorLine PromptKeyFilter::cursorLine() const
{
    const QString command = prompt->command();
    const int cursor = prompt->cursorPosition();
    const int start = cursor > 0 ? int(command.lastIndexOf(QLatin1Char('\n'), cursor - 1)) + 1 : 0;
    int end = int(command.indexOf(QLatin1Char('\n'), cursor));
    if (end < 0) {
        end = int(command.size());
    }
    return CursorLine{command.mid(start, end - start), start, cursor - start};
}

// Made as an edit of the editor's own, so that Ctrl+Z takes it back.
void PromptKeyFilter::applyShellEdit(ShellKeys::Edit edit)
{
    const CursorLine line = cursorLine();
    const ShellKeys::Change change = shellKeys.apply(edit, line.text, line.cursor);
    applyingShellEdit = true;
    prompt->replaceInCommand(line.start + change.position, change.removed, change.inserted, line.start + change.cursor);
    applyingShellEdit = false;
}

void PromptKeyFilter::startSearch()
{
    history->startSearch(prompt->command(), prompt->cursorPosition());
    showSearch();
}

void PromptKeyFilter::showSearch()
{
    const HistorySearch &search = history->search();
    prompt->setCommand(search.shownText(), search.shownCursor());
    prompt->showInPlaceOfPrompt(search.label());
}

void PromptKeyFilter::endSearch(bool keepMatch)
{
    HistorySearch &search = history->search();
    if (!keepMatch) {
        prompt->setCommand(search.typedText(), search.typedCursor());
    }
    search.stop();
    prompt->showInPlaceOfPrompt(QString());
}

void PromptKeyFilter::complete()
{
    // Asking the subclass while it is busy with a command would re-enter it.
    if (busy || !completer) {
        return;
    }
    const CursorLine cursorLine = this->cursorLine();
    const QString &line = cursorLine.text;
    const int cursor = cursorLine.cursor;
    // The completer may delete the console, and this filter with it.
    const QPointer<PromptKeyFilter> alive(this);
    const CompletionResult result = completer(line, cursor);
    if (!alive) {
        return;
    }
    if (!result.message.isEmpty()) {
        Q_EMIT completionMessage(result.message);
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
            shown << tr("(%n more not shown)", nullptr, int(result.candidates.size() - maximumShownCandidates));
        }
        // Tab again on the same word shows the same candidates: once is enough.
        if (line != listedLine || cursor != listedCursor) {
            Q_EMIT candidatesListed(shown);
        }
        listedLine = line;
        listedCursor = cursor;
        replacement = commonBeginning(result.candidates);
        if (replacement.size() <= word.size() || !replacement.startsWith(word)) {
            return;
        }
    }
    applyingShellEdit = true;
    prompt->replaceInCommand(cursorLine.start + start, cursor - start, replacement,
                             cursorLine.start + start + int(replacement.size()));
    applyingShellEdit = false;
    if (result.candidates.size() > 1) {
        const CursorLine completed = this->cursorLine();
        listedLine = completed.text;
        listedCursor = completed.cursor;
    }
}

void PromptKeyFilter::moveFocus(bool forward)
{
    // Qt's own focus chain handles the plain key; only this filter keeps it.
    QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    passingKeyOn = true;
    QCoreApplication::sendEvent(prompt->editor(), &key);
    passingKeyOn = false;
}

// The editor's own select-all, X11's selection included, on the key it no
// longer has.
void PromptKeyFilter::selectAll()
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    passingKeyOn = true;
    QCoreApplication::sendEvent(prompt->editor(), &key);
    passingKeyOn = false;
}

void PromptKeyFilter::enterPastedLines(const QString &text)
{
    // While the prompt takes no lines (a command runs) nothing else starts:
    // the text waits in the multi-line editor, and Return there takes it as
    // one command. Input that what runs reads is typed ahead.
    if (!prompt->isAcceptingCommands()) {
        prompt->setCommand(text, prompt->cursorPosition());
        return;
    }
    const int charactersAfterCursor = text.size() - prompt->cursorPosition();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList entered = lines.split(QLatin1Char('\n'));
    const QString rest = entered.takeLast();

    // A command may delete the console, and this filter with it.
    const QPointer<QLineEdit> alive(lineEdit);
    lineEdit->clearCommand();
    for (const QString &line : std::as_const(entered)) {
        Q_EMIT lineEntered(line);
        if (!alive) {
            return;
        }
    }
    editPendingWith(rest, qMax(0, int(rest.size()) - charactersAfterCursor));
}

void PromptKeyFilter::editPendingWith(const QString &rest, int cursor)
{
    if (pending->isEmpty()) {
        prompt->setCommand(rest, cursor);
        return;
    }
    const QString lines = pending->text() + QLatin1Char('\n');
    pending->take();
    prompt->setCommand(lines + rest, int(lines.size()) + cursor);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
