#include "console/prompt/multilineeditor.h"

#include <QAbstractTextDocumentLayout>
#include <QtMath>
#include <QTextBlock>
#include <QWheelEvent>

namespace Zolvan {
namespace Tcl {
namespace Console {

MultiLineEditor::MultiLineEditor()
{
    // Tab completes; Ctrl+Tab, sent on as Tab, leaves the prompt.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // As tall as its lines: the output pane takes the rest of the console.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

MultiLineEditor::~MultiLineEditor() = default;

void MultiLineEditor::addLine()
{
    // A plain QPlainTextEdit puts a soft line separator in for Shift+Return.
    textCursor().insertText(QStringLiteral("\n"));
}

void MultiLineEditor::fitHeightToLines()
{
    const int lines = qBound(1, document()->blockCount(), maximumShownLines);
    // A line is as tall as the document's layout makes its first block (a
    // fraction of a pixel above the font's height, at some sizes); the
    // scroll bar stays away only with a margin's room to spare. The contents
    // margins hold the frame.
    const QTextBlock first = document()->firstBlock();
    const qreal blockHeight = document()->documentLayout()->blockBoundingRect(first).height() / qMax(1, first.lineCount());
    const qreal lineHeight = qMax<qreal>(blockHeight, fontMetrics().height());
    const int contents = qCeil(lines * lineHeight + 3 * document()->documentMargin()) + 1;
    setFixedHeight(contents + contentsMargins().top() + contentsMargins().bottom());
}

// Ctrl+wheel zooms the whole console, as over the line edit: the prompt row
// takes it on.
void MultiLineEditor::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
