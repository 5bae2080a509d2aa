#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEDOCUMENTLAYOUT_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEDOCUMENTLAYOUT_H

#include <QAbstractTextDocumentLayout>

#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleDocumentLayoutPrivate;

// The output pane's layout: its text blocks stacked one under the other in
// the root frame, with the document's margin, default text option and fonts.
// A block holds many lines, joined by line separators; it is laid out whole,
// unless it is too long for that: then only the rows of it shown are.
//
// Qt's own layout lays out every block of a change at once and keeps its
// positions in 26.6 fixed point with the page height at 2^23 pixels: a
// document taller than that (some 600,000 lines) hangs it on the next
// resize. This one lays a block out only when it is painted, hit or asked
// for, and until then counts it as tall as its text would make it in the
// default font; positions are doubles. Lists, tables, frames and images,
// which the console never writes, are laid out as plain blocks.
class ConsoleDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    explicit ConsoleDocumentLayout(QTextDocument *document);
    ~ConsoleDocumentLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Lays out the last blocks, at least @p height pixels of them, so that
    // showing the end of the document shows it where it stays.
    void layOutEnd(qreal height);

    // The lines of the document, the last one counted even when empty.
    int lineCount() const;
    // Where line @p line (from 0) starts.
    int lineStart(int line) const;
    // The top of the line holding @p position, as blockBoundingRect() measures.
    qreal positionTop(int position) const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    friend class ConsoleDocumentLayoutPrivate;
    const std::unique_ptr<ConsoleDocumentLayoutPrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
