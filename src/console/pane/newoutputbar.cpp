#include "console/pane/newoutputbar.h"

#include "console/pane/consoledocumentlayout.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Room between the bar and the viewport's edges, in pixels.
constexpr int margin = 4;

} // namespace

NewOutputBar::NewOutputBar(QTextEdit *pane, QAction *scrollLock, QAction *showEnd)
    : QToolButton(pane)
    , pane(pane)
    , scrollLock(scrollLock)
{
    setObjectName(QStringLiteral("newOutputBar"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The focus stays in the prompt, where the user types.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setToolTip(tr("Show the end of the output and release Scroll Lock"));
    hide();

    lineTotal = documentLines();
    // The pane's layout counts its lines as it takes each change; a block
    // holds many of them, so the document's block count says little.
    if (auto *layout = qobject_cast<ConsoleDocumentLayout *>(pane->document()->documentLayout())) {
        connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { countLines(); });
    } else {
        connect(pane->document(), &QTextDocument::blockCountChanged, this, [this] { countLines(); });
    }
    QScrollBar *bar = pane->verticalScrollBar();
    // Lines that arrive while the view shows the end are new once the range
    // has grown past it; the view back at the end has seen them all.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (viewShowsTheEnd()) {
            lineCount = 0;
        }
        refresh();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { refresh(); });
    connect(scrollLock, &QAction::toggled, this, [this] { forgetLines(); });
    connect(this, &QToolButton::clicked, showEnd, &QAction::trigger);
    pane->installEventFilter(this);
}

NewOutputBar::~NewOutputBar() = default;

bool NewOutputBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pane && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QToolButton::eventFilter(watched, event);
}

int NewOutputBar::documentLines() const
{
    if (const auto *layout = qobject_cast<const ConsoleDocumentLayout *>(pane->document()->documentLayout())) {
        return layout->lineCount();
    }
    return pane->document()->blockCount();
}

// Lines the scrollback drops are not new: only growth counts.
void NewOutputBar::countLines()
{
    const int lines = documentLines();
    const int added = lines - lineTotal;
    lineTotal = lines;
    if (added > 0 && scrollLock->isChecked()) {
        lineCount += added;
        refresh();
    }
}

void NewOutputBar::forgetLines()
{
    lineCount = 0;
    lineTotal = documentLines();
    refresh();
}

bool NewOutputBar::viewShowsTheEnd() const
{
    const QScrollBar *bar = pane->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void NewOutputBar::refresh()
{
    const bool shown = scrollLock->isChecked() && lineCount > 0 && !viewShowsTheEnd();
    if (shown) {
        setText(lineCount == 1 ? tr("\u25BC New output (1 line)") : tr("\u25BC New output (%1 lines)").arg(lineCount));
        place();
    }
    setVisible(shown);
}

// At the right of the viewport's bottom edge, clear of the text's start.
void NewOutputBar::place()
{
    adjustSize();
    const QRect viewport = pane->viewport()->geometry();
    move(viewport.right() - width() - margin, viewport.bottom() - height() - margin);
    raise();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
