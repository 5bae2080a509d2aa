#include "console/pane/consoleoutput.h"

#include "console/pane/consoledocumentlayout.h"
#include "console/pane/consoleoutputpane.h"
#include "console/pane/panelines.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QtMath>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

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

// Before the user touches the pane, what waits goes in, so that a click or a
// menu acts on the text in view.
class PaneUseWatcher : public QObject
{
public:
    PaneUseWatcher(ConsoleOutputPane *pane, ConsoleOutput *output)
        : QObject(pane)
        , viewport(pane->viewport())
        , output(output)
    {
        viewport->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != viewport || !output) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::Wheel:
            output->flush();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QObject *const viewport;
    // The pane outlives the console's record by a moment.
    const QPointer<ConsoleOutput> output;
};

// The pane's plain text of @p text once inserted: a line feed, a carriage
// return and both together end a line, as QTextCursor::insertText() takes them.
QString asPlainText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar &c : text) {
        switch (c.unicode()) {
        case '\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // QTextBeginningOfFrame
        case 0xfdd1: // QTextEndOfFrame
            c = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

// Text of this many characters going in at once passes through copies of
// its size, which the allocator may keep once freed.
constexpr qsizetype largeWrite = qsizetype(1) << 20;

// Every line written is laid out once; without this, Latin text would go
// through HarfBuzz for nothing, which was half the cost of a line. Scripts
// that need shaping (Arabic, Indic, ...) are still shaped.
QFont unshapedWherePossible(QFont font)
{
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

ConsoleOutput::ConsoleOutput(QWidget *console, const QFont &font)
    : outputPane(new ConsoleOutputPane(console))
{
    outputPane->setFont(unshapedWherePossible(font));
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
    endShownTimer.setSingleShot(true);
    connect(&endShownTimer, &QTimer::timeout, this, &ConsoleOutput::scrollToEnd);
    new PaneUseWatcher(outputPane, this);

    // A command's safe point and a nested event loop (a modal dialog,
    // processEvents) both pass through the dispatcher: what waits goes in
    // before the events of the pass are delivered.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &ConsoleOutput::flushOnWaking);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &ConsoleOutput::flushOnWaking);
    }
}

ConsoleOutput::~ConsoleOutput() = default;

void ConsoleOutput::echoLine(const QString &text, const QTextCharFormat &format, const QTextCharFormat &lineEndFormat)
{
    endOpenLine(lineEndFormat);
    if (text.endsWith(QLatin1Char('\r'))) {
        // Inserted together, "\r" and "\n" would make one line break, not two.
        append(text, format, false);
        append(QStringLiteral("\n"), format, false);
    } else {
        append(text + QLatin1Char('\n'), format, false);
    }
}

void ConsoleOutput::write(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty()) {
        return;
    }
    append(text, format, true);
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

void ConsoleOutput::endOpenLine(const QTextCharFormat &format)
{
    if (lineOpen) {
        lineOpen = false;
        append(QStringLiteral("\n"), format, false);
    }
}

void ConsoleOutput::append(const QString &text, const QTextCharFormat &format, bool output)
{
    // Text of one format goes in with one insertion: a line written in two
    // pieces cost two. Echoed, a carriage return and a line feed inserted
    // together make one line break, so a run never joins them.
    Run *last = runs.empty() ? nullptr : &runs.back();
    if (last && last->output == output && last->format == format
        && (output || !(last->text.endsWith(QLatin1Char('\r')) && text.startsWith(QLatin1Char('\n'))))) {
        last->text += text;
    } else {
        runs.push_back(Run{format, text, output});
    }
    if (!collecting) {
        flush();
    }
}

void ConsoleOutput::setCollecting(bool on)
{
    collecting = on;
    if (!on) {
        flush();
    }
}

void ConsoleOutput::flush()
{
    if (flushWithoutScrolling() || endShownTimer.isActive()) {
        scrollToEnd();
    }
}

void ConsoleOutput::flushOnWaking()
{
    if (!flushWithoutScrolling() || endShownTimer.isActive()) {
        return;
    }
    // Only wakes that follow each other closely wait: the first shows at once.
    const qint64 elapsed = sinceWakeShowedEnd.isValid() ? sinceWakeShowedEnd.elapsed() : endShownInterval;
    if (elapsed >= endShownInterval) {
        scrollToEnd();
        sinceWakeShowedEnd.start();
    } else {
        endShownTimer.start(int(endShownInterval - elapsed));
    }
}

bool ConsoleOutput::flushWithoutScrolling()
{
    if (runs.empty()) {
        return false;
    }
    std::vector<Run> written = std::exchange(runs, {});
    qsizetype characters = 0;
    for (const Run &run : written) {
        characters += run.text.size();
    }
    appendCursor.beginEditBlock();
    putIn(appendCursor, carriageReturns, written);
    appendCursor.endEditBlock();
    // Freed before a large write's memory is handed back.
    written.clear();
    trimScrollback();
    if (characters >= largeWrite) {
        outputPane->handBackFreedMemoryAfterPaint();
    }
    return true;
}

// An echo ends the line that output was overwriting; output with a
// carriage return, or after one, is written over the last line.
void ConsoleOutput::putIn(QTextCursor &cursor, CarriageReturnWriter &carriageReturns, const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (!run.output) {
            carriageReturns.reset();
        }
        if (run.output && (carriageReturns.isOverwriting() || run.text.contains(QLatin1Char('\r')))) {
            carriageReturns.write(cursor, run.text, run.format);
            continue;
        }
        PaneLines::append(cursor, run.text, run.format);
    }
}

// Whether what waits may write over the pane's last line.
bool ConsoleOutput::waitsForTheLastLine() const
{
    if (carriageReturns.isOverwriting()) {
        return true;
    }
    for (const Run &run : runs) {
        if (run.output && run.text.contains(QLatin1Char('\r'))) {
            return true;
        }
    }
    return false;
}

QString ConsoleOutput::text() const
{
    QString text = outputPane->toPlainText();
    if (!waitsForTheLastLine()) {
        for (const Run &run : runs) {
            text += asPlainText(run.text);
        }
        return text;
    }
    // The last line and what waits, put in a copy of that line alone.
    const int lastLineStart = PaneLines::lastLineStart(outputPane->document());
    QTextDocument copy;
    QTextCursor cursor(&copy);
    cursor.insertText(text.mid(lastLineStart));
    CarriageReturnWriter carriageReturnsOnCopy = carriageReturns;
    putIn(cursor, carriageReturnsOnCopy, runs);
    return text.left(lastLineStart) + copy.toPlainText();
}

void ConsoleOutput::clear()
{
    runs.clear();
    outputPane->clear();
    lineOpen = false;
    carriageReturns.reset();
}

void ConsoleOutput::setScrollbackLimit(int lines)
{
    limit = qMax(0, lines);
    trimScrollback();
}

void ConsoleOutput::setScrollLocked(bool locked)
{
    scrollLocked = locked;
    // Unlocked, the pane shows its end again at once, as it would have.
    if (!locked) {
        showEnd();
    }
}

void ConsoleOutput::scrollToEnd()
{
    endShownTimer.stop();
    if (!scrollLocked) {
        showEnd();
    }
}

void ConsoleOutput::showEnd()
{
    // The lines at the end are laid out first, so that the end stays in view
    // when they are painted. The pane's own cursor stays where it is, and
    // with it the user's selection.
    documentLayout->layOutEnd(outputPane->viewport()->height());
    QScrollBar *bar = outputPane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConsoleOutput::setFont(const QFont &font)
{
    QScrollBar *bar = outputPane->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    outputPane->setFont(unshapedWherePossible(font));
    if (atEnd) {
        showEnd();
    }
}

void ConsoleOutput::setBackgroundColor(const QColor &color)
{
    // The pane's own colour, not the application palette's: the text colours
    // are the console's, and a dark palette would hide black text.
    QPalette palette = outputPane->palette();
    palette.setColor(QPalette::Base, color);
    outputPane->setPalette(palette);
    QPalette viewportPalette = outputPane->viewport()->palette();
    viewportPalette.setColor(QPalette::Base, color);
    outputPane->viewport()->setPalette(viewportPalette);
}

void ConsoleOutput::trimScrollback()
{
    QTextDocument *document = outputPane->document();
    // The empty line after the last line break is no line.
    const int lines = documentLayout->lineCount() - (PaneLines::endsWithLineBreak(document) ? 1 : 0);
    if (limit <= 0 || lines <= limit + qMax(1, limit / 10)) {
        return;
    }
    const int firstKept = documentLayout->lineStart(lines - limit);
    // A view the user keeps stays on the same text as the lines above it go.
    QScrollBar *bar = outputPane->verticalScrollBar();
    const int removedHeight = scrollLocked ? qCeil(documentLayout->positionTop(firstKept) - document->documentMargin()) : 0;
    const int value = bar->value();
    QTextCursor cut(document);
    cut.setPosition(firstKept, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    if (scrollLocked) {
        bar->setValue(qMax(0, value - removedHeight));
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
