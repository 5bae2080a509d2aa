#include "console/pane/consolefindbar.h"

#include "console/pane/consoledocumentlayout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtMath>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// The other matches in view, behind their text: a pale yellow that black,
// blue and red text stay readable on.
constexpr QRgb highlightColour = 0xfff078;

// Translated where they are shown.
const char wrappedToTheEnd[] = QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::ConsoleFindBar", "Search wrapped to the end");
const char wrappedToTheTop[] = QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::ConsoleFindBar", "Search wrapped to the top");
const char noMatches[] = QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::ConsoleFindBar", "No matches");

} // namespace

class ConsoleFindBarPrivate
{
public:
    ConsoleFindBarPrivate(ConsoleFindBar *q, QTextEdit *pane);

    Qt::CaseSensitivity sensitivity() const;
    const QString &paneText();
    void search(int from, bool backward);
    void step(bool backward);
    void highlightMatchesInView();
    void showRowOf(int position);
    int viewTop() const;

    ConsoleFindBar *const q;
    QTextEdit *const pane;
    QLineEdit *field = nullptr;
    QCheckBox *matchCase = nullptr;
    QLabel *status = nullptr;
    QPointer<QWidget> viewport;
    QTimer highlightTimer;
    // Where typing searches from: the view's top when the bar opened, then
    // the start of each match stepped to.
    int origin = 0;
    // The pane's text as one string, position for position, read once for
    // all the searches until the pane changes; kept while the bar is open.
    QString shownText;
    bool textCurrent = false;
};

ConsoleFindBarPrivate::ConsoleFindBarPrivate(ConsoleFindBar *q, QTextEdit *pane)
    : q(q)
    , pane(pane)
{
}

Qt::CaseSensitivity ConsoleFindBarPrivate::sensitivity() const
{
    return matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Reading the blocks one by one costs a lookup and a string each; the whole
// text comes out of the document in one pass, and a search through it is
// one scan. Line breaks stand in it as '\n', one character as in the
// document, so an index in it is a position in the pane.
const QString &ConsoleFindBarPrivate::paneText()
{
    if (!textCurrent) {
        shownText = pane->document()->toPlainText();
        textCurrent = true;
    }
    return shownText;
}

int ConsoleFindBarPrivate::viewTop() const
{
    return pane->cursorForPosition(QPoint(0, 0)).block().position();
}

void ConsoleFindBarPrivate::search(int from, bool backward)
{
    const QString text = field->text();
    status->clear();
    int at = -1;
    if (!text.isEmpty()) {
        const QString &haystack = paneText();
        at = backward ? (from > 0 ? haystack.lastIndexOf(text, from - 1, sensitivity()) : -1) : haystack.indexOf(text, from, sensitivity());
        if (at < 0) {
            at = backward ? haystack.lastIndexOf(text, -1, sensitivity()) : haystack.indexOf(text, 0, sensitivity());
            if (at >= 0) {
                status->setText(ConsoleFindBar::tr(backward ? wrappedToTheEnd : wrappedToTheTop));
            } else {
                status->setText(ConsoleFindBar::tr(noMatches));
            }
        }
    }
    QTextCursor match = pane->textCursor();
    if (at >= 0) {
        match.setPosition(at);
        match.setPosition(at + text.size(), QTextCursor::KeepAnchor);
    } else {
        match.clearSelection();
    }
    pane->setTextCursor(match);
    if (at >= 0) {
        showRowOf(at);
    }
    highlightMatchesInView();
}

// Qt puts the cursor of a block that the layout cuts into rows at the
// block's top: a match further down such a block is scrolled to by its row.
void ConsoleFindBarPrivate::showRowOf(int position)
{
    const auto *layout = qobject_cast<ConsoleDocumentLayout *>(pane->document()->documentLayout());
    if (!layout) {
        return;
    }
    QScrollBar *scrollBar = pane->verticalScrollBar();
    const int top = qFloor(layout->positionTop(position));
    const int bottom = top + pane->fontMetrics().height();
    if (top < scrollBar->value()) {
        scrollBar->setValue(top);
    } else if (bottom > scrollBar->value() + viewport->height()) {
        scrollBar->setValue(bottom - viewport->height());
    }
}

void ConsoleFindBarPrivate::step(bool backward)
{
    const QTextCursor current = pane->textCursor();
    const bool onMatch = current.hasSelection()
        && current.selectedText().compare(field->text(), sensitivity()) == 0;
    int from = origin;
    if (onMatch) {
        from = backward ? current.selectionStart() : current.selectionEnd();
    }
    search(from, backward);
    if (pane->textCursor().hasSelection()) {
        origin = pane->textCursor().selectionStart();
    }
}

// The other matches on the lines in view, as extra selections: reads the
// text of the blocks in view only, so it costs the same on any size of pane.
void ConsoleFindBarPrivate::highlightMatchesInView()
{
    QList<QTextEdit::ExtraSelection> selections;
    const QString text = field->text();
    if (q->isVisible() && !text.isEmpty()) {
        const Qt::CaseSensitivity sensitivity = this->sensitivity();
        const QRect view = pane->viewport()->rect();
        QTextCursor viewStart = pane->cursorForPosition(view.topLeft());
        viewStart.movePosition(QTextCursor::StartOfLine);
        QTextCursor viewEnd = pane->cursorForPosition(view.bottomRight());
        viewEnd.movePosition(QTextCursor::EndOfLine);
        const QTextBlock last = viewEnd.block();
        QTextCharFormat format;
        format.setBackground(QColor(highlightColour));
        for (QTextBlock block = viewStart.block(); block.isValid(); block = block.next()) {
            const QString line = block.text();
            const int from = qMax(0, viewStart.position() - block.position() - int(text.size()) + 1);
            for (int at = line.indexOf(text, from, sensitivity); at >= 0 && block.position() + at < viewEnd.position();
                 at = line.indexOf(text, at + text.size(), sensitivity)) {
                QTextCursor cursor(block);
                cursor.setPosition(block.position() + at);
                cursor.setPosition(block.position() + at + text.size(), QTextCursor::KeepAnchor);
                selections.append({cursor, format});
            }
            if (block == last) {
                break;
            }
        }
    }
    pane->setExtraSelections(selections);
}

ConsoleFindBar::ConsoleFindBar(QTextEdit *pane, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ConsoleFindBarPrivate>(this, pane))
{
    d->field = new QLineEdit(this);
    d->field->setPlaceholderText(tr("Find"));
    d->field->setClearButtonEnabled(true);
    // A least width of its own: the field's hint grows when the clear
    // button shows, and the bar's least width is to stay as it is.
    d->field->setMinimumWidth(16 * d->field->fontMetrics().horizontalAdvance(QLatin1Char('x')));
    d->field->installEventFilter(this);
    auto *previous = new QToolButton(this);
    previous->setText(tr("Previous"));
    previous->setToolTip(tr("Previous match (Shift+Return)"));
    auto *next = new QToolButton(this);
    next->setText(tr("Next"));
    next->setToolTip(tr("Next match (Return)"));
    d->matchCase = new QCheckBox(tr("Match case"), this);
    d->status = new QLabel(this);
    // Room for the longest of its messages from the start, so that the bar's
    // least width, which the pane keeps, stays the same whatever it says.
    const QFontMetrics metrics = d->status->fontMetrics();
    int statusWidth = 0;
    for (const char *message : {wrappedToTheEnd, wrappedToTheTop, noMatches}) {
        statusWidth = qMax(statusWidth, metrics.horizontalAdvance(tr(message)));
    }
    d->status->setMinimumWidth(statusWidth);
    auto *closeButton = new QToolButton(this);
    closeButton->setText(tr("Close"));
    closeButton->setToolTip(tr("Close the find bar (Escape)"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(d->field, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(d->matchCase);
    layout->addWidget(d->status);
    layout->addWidget(closeButton);

    connect(d->field, &QLineEdit::textEdited, this, [this] { d->search(d->origin, false); });
    connect(d->matchCase, &QCheckBox::toggled, this, [this] { d->search(d->origin, false); });
    connect(previous, &QToolButton::clicked, this, &ConsoleFindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &ConsoleFindBar::findNext);
    connect(closeButton, &QToolButton::clicked, this, &ConsoleFindBar::dismiss);

    // Output, scrolling and resizing change what is in view; many of them
    // at once are one update.
    d->highlightTimer.setSingleShot(true);
    d->highlightTimer.setInterval(0);
    connect(&d->highlightTimer, &QTimer::timeout, this, [this] { d->highlightMatchesInView(); });
    const auto scheduleHighlight = [this] {
        if (isVisible()) {
            d->highlightTimer.start();
        }
    };
    connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, scheduleHighlight);
    connect(pane->document(), &QTextDocument::contentsChanged, this, scheduleHighlight);
    connect(pane->document(), &QTextDocument::contentsChange, this, [this] { d->textCurrent = false; });
    d->viewport = pane->viewport();
    d->viewport->installEventFilter(this);

    hide();
}

ConsoleFindBar::~ConsoleFindBar()
{
    // The field and the viewport are destroyed after this object's record.
    d->field->removeEventFilter(this);
    if (d->viewport) {
        d->viewport->removeEventFilter(this);
    }
}

void ConsoleFindBar::open()
{
    if (!isVisible()) {
        d->origin = d->viewTop();
        show();
    }
    d->field->setFocus(Qt::ShortcutFocusReason);
    d->field->selectAll();
    d->highlightMatchesInView();
}

void ConsoleFindBar::dismiss()
{
    if (!isVisible()) {
        return;
    }
    hide();
    d->highlightTimer.stop();
    d->shownText.clear();
    d->textCurrent = false;
    d->pane->setExtraSelections({});
    Q_EMIT closed();
}

void ConsoleFindBar::findNext()
{
    if (!isVisible() || d->field->text().isEmpty()) {
        open();
    }
    d->step(false);
}

void ConsoleFindBar::findPrevious()
{
    if (!isVisible() || d->field->text().isEmpty()) {
        open();
    }
    d->step(true);
}

bool ConsoleFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->viewport) {
        if (event->type() == QEvent::Resize && isVisible()) {
            d->highlightTimer.start();
        }
        return false;
    }
    if (watched == d->field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            d->step(key->modifiers() & Qt::ShiftModifier);
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
