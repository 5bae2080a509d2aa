#include "console/pane/consoledocumentlayout.h"

#include "console/pane/blockheights.h"
#include "console/pane/consolecandidateline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// QTextLine takes no wider line than this (the largest width its fixed
// point holds); lines that do not wrap are laid out at it.
constexpr qreal unboundedLineWidth = 8388607;
constexpr qreal unboundedExtent = 1e12;
// Far enough right of a row that no clip reaches it, near enough for QTextLine's fixed point.
constexpr qreal outOfSight = 1 << 20;

// A block longer than this is not laid out whole: shaping ten million
// characters takes most of a second and some thirty bytes a character. It
// is cut into rows of as many characters as fit the page on average, and
// only the rows painted or hit are laid out, each on its own.
constexpr int rowBlockLength = 262144;

// Where the rows of a block cut into rows start.
struct RowBlock {
    int number = -1;
    int revision = -1;
    int length = 0;
    qreal wrapWidth = 0;
    int charactersPerRow = 1;
    // Where each line starts in the block, and one past the block's end.
    std::vector<int> lineStarts;
    // The rows above each line, and all the rows at the end.
    std::vector<int> rowsBefore;

    int rowCount() const
    {
        return rowsBefore.back();
    }

    int lineOfRow(int row) const
    {
        return int(std::upper_bound(rowsBefore.begin(), rowsBefore.end(), row) - rowsBefore.begin()) - 1;
    }

    // The characters [start, end) of @p row.
    std::pair<int, int> rowRange(int row) const
    {
        const int line = lineOfRow(row);
        const int start = lineStarts[std::size_t(line)] + (row - rowsBefore[std::size_t(line)]) * charactersPerRow;
        const int lineEnd = lineStarts[std::size_t(line) + 1] - 1;
        return {start, qMin(lineEnd, start + charactersPerRow)};
    }

    // The row that shows the cursor at @p offset in the block.
    int rowOf(int offset) const
    {
        const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end() - 1, offset);
        const std::size_t line = std::size_t(qMax<std::ptrdiff_t>(after - lineStarts.begin() - 1, 0));
        const int rows = rowsBefore[line + 1] - rowsBefore[line];
        return rowsBefore[line] + qMin((offset - lineStarts[line]) / charactersPerRow, rows - 1);
    }
};

} // namespace

class ConsoleDocumentLayoutPrivate
{
public:
    explicit ConsoleDocumentLayoutPrivate(ConsoleDocumentLayout *q)
        : q(q)
    {
    }

    QTextDocument *document() const
    {
        return q->document();
    }

    qreal margin() const
    {
        return document()->documentMargin();
    }

    // The width lines wrap at, or a negative one when they do not wrap.
    qreal wrapWidth() const
    {
        const QTextOption::WrapMode mode = document()->defaultTextOption().wrapMode();
        const qreal pageWidth = document()->pageSize().width();
        if (pageWidth <= 0 || mode == QTextOption::NoWrap || mode == QTextOption::ManualWrap) {
            return -1;
        }
        return qMax<qreal>(pageWidth - 2 * margin(), 0);
    }

    void measureDefaultFont();
    double estimatedHeight(const QString &text, qreal wrapWidth, int &lines);
    double layOut(const QTextBlock &block);
    static void wrapBetweenCandidates(QTextLine &line, const QVector<int> &candidateStarts, const QString &text, qreal width);
    bool ensureLaidOut(const QTextBlock &block, int number);
    void drawBlock(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context, const QRectF &clip,
                   const QTextBlock &block, const QPointF &origin) const;
    void heightChanged(double top);
    const RowBlock &rowBlock(const QTextBlock &block, int number);
    double rowBlockHeight(const RowBlock &rows) const;
    double laidOutBottom(const QTextBlock &block, int number) const;
    std::pair<int, int> rowWindow(const RowBlock &rows, int row, qreal left, qreal right) const;
    void layOutRow(QTextLayout &layout, const QTextBlock &block, int start, int end) const;
    void drawRows(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context, const QRectF &clip,
                  const QTextBlock &block, int number, const QPointF &origin);
    static int hitLaidOut(const QTextLayout *layout, const QPointF &inBlock, Qt::HitTestAccuracy accuracy, bool *exact);
    int hitRow(const QTextBlock &block, int number, const QPointF &inBlock, Qt::HitTestAccuracy accuracy, bool *exact);

    ConsoleDocumentLayout *const q;
    BlockHeights heights;
    // The lines of each block, summed as the heights are.
    BlockHeights lineCounts;
    std::vector<bool> laidOut;
    // How far one line of the default font is below the one above it, and
    // how high the last one of a block reaches (more, with a negative leading).
    qreal lineAdvance = 0;
    qreal lineHeight = 0;
    qreal widestCharacter = 0;
    qreal averageCharacter = 0;
    qreal widestLine = 0;
    // How wide a character of a block cut into rows counts: as laid out, not
    // as the font's average, so that rows of a fixed-pitch font fill the page as Qt would.
    qreal rowCharacter = 1;
    // How high a row of such a block reaches for a hit, as a line of Qt's
    // own layout does (without its leading): more or less than its advance.
    qreal rowHeight = 0;
    // A block laid out while painting or answering a query changed its
    // height: the signals go out once control is back in the event loop.
    bool sizeChangePending = false;
    double changedTop = 0;
    // The blocks cut into rows lately used, the latest last.
    std::vector<RowBlock> rowBlocks;
};

void ConsoleDocumentLayoutPrivate::measureDefaultFont()
{
    const QFont font = document()->defaultFont();
    QTextLayout sample(QStringLiteral("x"), font, q->paintDevice());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    sample.endLayout();
    lineAdvance = qCeil(line.ascent() + line.descent() + line.leading());
    lineHeight = qMax<qreal>(lineAdvance, line.height());
    rowCharacter = qMax<qreal>(line.naturalTextWidth(), 1);
    rowHeight = line.ascent() + line.descent();

    const QFontMetricsF metrics = q->paintDevice() ? QFontMetricsF(font, q->paintDevice()) : QFontMetricsF(font);
    widestCharacter = metrics.maxWidth();
    averageCharacter = metrics.averageCharWidth();
}

// What a block not laid out yet counts for: a line of the default font for
// each of its lines, unless a line's text could be wider than the page;
// then as many as that text is wide on average. Exact for the lines a
// console mostly holds. @p lines is set to how many lines the text holds,
// found on the same pass.
double ConsoleDocumentLayoutPrivate::estimatedHeight(const QString &text, qreal wrapWidth, int &lines)
{
    int rows = 0;
    int start = 0;
    lines = 0;
    for (;;) {
        ++lines;
        int end = int(text.indexOf(QChar::LineSeparator, start));
        if (end < 0) {
            end = int(text.size());
        }
        const int characters = end - start;
        if (wrapWidth > 0 && characters * widestCharacter > wrapWidth) {
            rows += qMax(1, qCeil(characters * averageCharacter / wrapWidth));
        } else {
            ++rows;
        }
        if (wrapWidth < 0) {
            widestLine = qMax(widestLine, characters * averageCharacter);
        }
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    return (rows - 1) * lineAdvance + lineHeight;
}

// Lays a block out as Qt's own layout lays out a block without margins:
// lines the page wide (less the document margin), leading included, each
// line's advance rounded up to whole pixels, and the block reaching at least
// to the bottom of its last line (a font with a negative leading advances
// less than a line is high).
double ConsoleDocumentLayoutPrivate::layOut(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    option.setTabs(format.tabPositions());
    // A right-to-left line stands at the right unless told otherwise.
    const Qt::Alignment alignment = format.hasProperty(QTextFormat::BlockAlignment) ? format.alignment() : option.alignment();
    option.setAlignment(QStyle::visualAlignment(block.textDirection(), alignment));
    layout->setTextOption(option);

    const qreal width = wrapWidth();
    const QVector<int> breaks = width < 0 ? QVector<int>() : ConsoleCandidateLine::candidateStarts(block);
    const QString text = breaks.isEmpty() ? QString() : block.text();
    double y = 0;
    double bottom = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width < 0 ? unboundedLineWidth : width);
        wrapBetweenCandidates(line, breaks, text, width);
        line.setPosition(QPointF(0, y));
        bottom = y + line.height();
        y += qCeil(line.ascent() + line.descent() + line.leading());
        if (width < 0) {
            widestLine = qMax(widestLine, line.naturalTextWidth());
        }
    }
    layout->endLayout();
    return qMax(y, bottom);
}

// A line of candidates ends where a candidate starts: before the last one
// that starts on it, unless a candidate fills the line alone or the line
// ends where the text does.
void ConsoleDocumentLayoutPrivate::wrapBetweenCandidates(QTextLine &line, const QVector<int> &candidateStarts, const QString &text,
                                                         qreal width)
{
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (candidateStarts.isEmpty() || end >= text.size() || text.at(end - 1) == QChar::LineSeparator
        || std::binary_search(candidateStarts.begin(), candidateStarts.end(), end)) {
        return;
    }
    const auto after = std::upper_bound(candidateStarts.begin(), candidateStarts.end(), end);
    if (after != candidateStarts.begin() && *(after - 1) > start) {
        line.setNumColumns(*(after - 1) - start, width);
    }
}

bool ConsoleDocumentLayoutPrivate::ensureLaidOut(const QTextBlock &block, int number)
{
    if (laidOut[std::size_t(number)]) {
        return false;
    }
    double height;
    if (block.length() > rowBlockLength) {
        // Lines left from before the block grew this long would be taken for its layout.
        block.layout()->clearLayout();
        height = rowBlockHeight(rowBlock(block, number));
    } else {
        height = layOut(block);
    }
    laidOut[std::size_t(number)] = true;
    if (height != heights.height(number)) {
        heights.setHeight(number, height);
        heightChanged(heights.top(number));
    }
    return true;
}

const RowBlock &ConsoleDocumentLayoutPrivate::rowBlock(const QTextBlock &block, int number)
{
    const qreal width = wrapWidth();
    const auto found = std::find_if(rowBlocks.begin(), rowBlocks.end(), [&](const RowBlock &rows) {
        return rows.number == number && rows.revision == block.revision() && rows.length == block.length() && rows.wrapWidth == width;
    });
    if (found != rowBlocks.end()) {
        std::rotate(found, found + 1, rowBlocks.end());
        return rowBlocks.back();
    }
    constexpr std::size_t kept = 4;
    if (rowBlocks.size() >= kept) {
        rowBlocks.erase(rowBlocks.begin());
    }
    RowBlock rows;
    rows.number = number;
    rows.revision = block.revision();
    rows.length = block.length();
    rows.wrapWidth = width;
    rows.charactersPerRow = width < 0 ? rowBlockLength * 64 : qMax(1, int(width / rowCharacter));
    const QString text = block.text();
    rows.rowsBefore.push_back(0);
    int start = 0;
    for (;;) {
        int end = int(text.indexOf(QChar::LineSeparator, start));
        if (end < 0) {
            end = int(text.size());
        }
        rows.lineStarts.push_back(start);
        const int characters = end - start;
        rows.rowsBefore.push_back(rows.rowsBefore.back() + qMax(1, (characters + rows.charactersPerRow - 1) / rows.charactersPerRow));
        start = end + 1;
        if (end == text.size()) {
            break;
        }
    }
    rows.lineStarts.push_back(start);
    rowBlocks.push_back(std::move(rows));
    return rowBlocks.back();
}

double ConsoleDocumentLayoutPrivate::rowBlockHeight(const RowBlock &rows) const
{
    return (rows.rowCount() - 1) * lineAdvance + lineHeight;
}

// How far down the block's lines reach.
double ConsoleDocumentLayoutPrivate::laidOutBottom(const QTextBlock &block, int number) const
{
    return block.length() > rowBlockLength ? heights.height(number) : block.layout()->boundingRect().bottom();
}

// The characters of @p row that can show between @p left and @p right:
// a row too long for the page (it does not wrap) is cut to them.
std::pair<int, int> ConsoleDocumentLayoutPrivate::rowWindow(const RowBlock &rows, int row, qreal left, qreal right) const
{
    const std::pair<int, int> range = rows.rowRange(row);
    if (range.second - range.first <= rows.charactersPerRow && rows.wrapWidth >= 0) {
        return range;
    }
    const qreal character = rowCharacter;
    // A margin of characters either side for those wider than the one measured.
    const qint64 first = qMax<qint64>(0, qint64(left / character) - 64);
    const qint64 last = qint64(right / character) + 64;
    return {int(qMin<qint64>(range.second, range.first + first)), int(qMin<qint64>(range.second, range.first + qMax(first, last)))};
}

// Lays out the characters [start, end) of a block cut into rows as the
// first line of @p layout, in the formats the document gives them.
void ConsoleDocumentLayoutPrivate::layOutRow(QTextLayout &layout, const QTextBlock &block, int start, int end) const
{
    // The row's line takes the line separator after it, and a line of the
    // character after both follows out of sight: a selection, the cursor and
    // a hit then go as on a row of a block laid out whole.
    const int blockEnd = block.length() - 1;
    const int rowLength = end - start + (end < blockEnd && document()->characterAt(block.position() + end) == QChar::LineSeparator ? 1 : 0);
    const int textEnd = qMin(blockEnd, start + rowLength + 1);
    // Read character by character: the block's text, or a cursor over it,
    // would copy or lay out all of it.
    QString text(textEnd - start, Qt::Uninitialized);
    for (int i = start; i < textEnd; ++i) {
        text[i - start] = document()->characterAt(block.position() + i);
    }
    layout.setText(text);
    layout.setFont(document()->defaultFont());

    QVector<QTextLayout::FormatRange> formats;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int fragmentStart = fragment.position() - block.position();
        const int from = qMax(fragmentStart, start);
        const int to = qMin(fragmentStart + fragment.length(), textEnd);
        if (to > from) {
            formats.append({from - start, to - from, fragment.charFormat()});
        }
        if (fragmentStart >= textEnd) {
            break;
        }
    }
    layout.setFormats(formats);

    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTextDirection(block.textDirection());
    option.setTabs(block.blockFormat().tabPositions());
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setNumColumns(rowLength);
    line.setPosition(QPointF(0, 0));
    QTextLine after = layout.createLine();
    if (after.isValid()) {
        after.setLineWidth(unboundedLineWidth);
        after.setPosition(QPointF(outOfSight, 0));
    }
    layout.endLayout();
}

// Draws the rows of a block cut into rows that @p clip shows.
void ConsoleDocumentLayoutPrivate::drawRows(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context,
                                            const QRectF &clip, const QTextBlock &block, int number, const QPointF &origin)
{
    const RowBlock &rows = rowBlock(block, number);
    const int position = block.position();
    const qreal character = rowCharacter;
    const int firstRow = qBound(0, int((clip.top() - origin.y()) / lineAdvance), rows.rowCount() - 1);
    const int lastRow = qBound(0, int((clip.bottom() - origin.y()) / lineAdvance), rows.rowCount() - 1);
    const int cursorRow = context.cursorPosition >= position && context.cursorPosition < position + block.length()
        ? rows.rowOf(context.cursorPosition - position)
        : -1;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int rowStart = rows.rowRange(row).first;
        const std::pair<int, int> window = rowWindow(rows, row, clip.left() - origin.x(), clip.right() - origin.x());
        QTextLayout layout;
        layOutRow(layout, block, window.first, window.second);
        const QPointF rowOrigin(origin.x() + (window.first - rowStart) * character, origin.y() + row * lineAdvance);

        QVector<QTextLayout::FormatRange> selections;
        for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
            const int start = qMax(selection.cursor.selectionStart() - position - window.first, -1);
            const int end = qMin(selection.cursor.selectionEnd() - position - window.first, layout.text().size() + 1);
            if (end > start) {
                selections.append({start, end - start, selection.format});
            }
        }
        layout.draw(painter, rowOrigin, selections, clip);
        if (row == cursorRow) {
            const int cursorWidth = q->property("cursorWidth").isValid() ? q->property("cursorWidth").toInt() : 1;
            const int offset = qBound(0, context.cursorPosition - position - window.first, window.second - window.first);
            layout.drawCursor(painter, rowOrigin, offset, cursorWidth);
        }
    }
}

// The offset in a laid out block that @p inBlock hits.
int ConsoleDocumentLayoutPrivate::hitLaidOut(const QTextLayout *layout, const QPointF &inBlock, Qt::HitTestAccuracy accuracy, bool *exact)
{
    int offset = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (rect.top() > inBlock.y()) {
            offset = qMin(offset, line.textStart());
        } else if (rect.bottom() <= inBlock.y()) {
            offset = qMax(offset, line.textStart() + line.textLength());
        } else {
            *exact = rect.left() <= inBlock.x() && rect.right() >= inBlock.x();
            offset = line.xToCursor(inBlock.x(),
                                    accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    return offset;
}

// The offset in a block cut into rows that @p inBlock hits.
int ConsoleDocumentLayoutPrivate::hitRow(const QTextBlock &block, int number, const QPointF &inBlock, Qt::HitTestAccuracy accuracy,
                                         bool *exact)
{
    const RowBlock &rows = rowBlock(block, number);
    // The first row reaching down to the point, its bottom edge included.
    const int row = qBound(0, qCeil((inBlock.y() - rowHeight) / lineAdvance), rows.rowCount() - 1);
    const int rowStart = rows.rowRange(row).first;
    if (inBlock.y() < row * lineAdvance) {
        // Between the bottom of a row and the top of the next one.
        *exact = false;
        return rowStart;
    }
    const std::pair<int, int> window = rowWindow(rows, row, inBlock.x(), inBlock.x());
    QTextLayout layout;
    layOutRow(layout, block, window.first, window.second);
    const QTextLine line = layout.lineAt(0);
    const qreal x = inBlock.x() - (window.first - rowStart) * rowCharacter;
    const QRectF rect = line.naturalTextRect();
    *exact = rect.left() <= x && rect.right() >= x;
    return window.first
        + line.xToCursor(x, accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
}

void ConsoleDocumentLayoutPrivate::heightChanged(double top)
{
    if (sizeChangePending) {
        changedTop = qMin(changedTop, top);
        return;
    }
    sizeChangePending = true;
    changedTop = top;
    QMetaObject::invokeMethod(q, [this]() {
        sizeChangePending = false;
        Q_EMIT q->documentSizeChanged(q->documentSize());
        Q_EMIT q->update(QRectF(0, margin() + changedTop, unboundedExtent, unboundedExtent));
    }, Qt::QueuedConnection);
}

// Selections and the cursor as Qt's own layout draws them for a block.
void ConsoleDocumentLayoutPrivate::drawBlock(QPainter *painter, const QAbstractTextDocumentLayout::PaintContext &context,
                                             const QRectF &clip, const QTextBlock &block, const QPointF &origin) const
{
    QTextLayout *layout = block.layout();
    const int position = block.position();
    const int length = block.length();

    QVector<QTextLayout::FormatRange> selections;
    for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
        const int start = selection.cursor.selectionStart() - position;
        const int end = selection.cursor.selectionEnd() - position;
        if (start < length && end > 0 && end > start) {
            selections.append({start, end - start, selection.format});
        } else if (!selection.cursor.hasSelection() && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(selection.cursor.position())) {
            // A full-width selection needs no selected text, only a line.
            const QTextLine line = layout->lineForTextPosition(selection.cursor.position() - position);
            QTextLayout::FormatRange range{line.textStart(), line.textLength(), selection.format};
            if (range.start + range.length == length - 1) {
                ++range.length;
            }
            selections.append(range);
        }
    }

    layout->draw(painter, origin, selections, clip);

    if (context.cursorPosition >= position && context.cursorPosition < position + length) {
        const int cursorWidth = q->property("cursorWidth").isValid() ? q->property("cursorWidth").toInt() : 1;
        layout->drawCursor(painter, origin, context.cursorPosition - position, cursorWidth);
    }
}

ConsoleDocumentLayout::ConsoleDocumentLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
    , d(std::make_unique<ConsoleDocumentLayoutPrivate>(this))
{
}

ConsoleDocumentLayout::~ConsoleDocumentLayout() = default;

void ConsoleDocumentLayout::documentChanged(int from, int, int charsAdded)
{
    QTextDocument *document = this->document();
    const int count = document->blockCount();
    const int oldCount = d->heights.size();

    QTextBlock last = document->findBlock(from + charsAdded);
    if (!last.isValid()) {
        last = document->lastBlock();
    }
    int first = qMax(document->findBlock(from).blockNumber(), 0);
    // The old blocks in [first, oldLast] became the blocks in [first, last].
    int oldLast = last.blockNumber() - (count - oldCount);
    if (oldCount == 0 || oldLast < first - 1 || oldLast >= oldCount) {
        first = 0;
        oldLast = oldCount - 1;
    }
    d->rowBlocks.erase(std::remove_if(d->rowBlocks.begin(), d->rowBlocks.end(),
                                      [first](const RowBlock &rows) { return first == 0 || rows.number >= first; }),
                       d->rowBlocks.end());
    if (first == 0 || d->lineHeight <= 0) {
        // A change from the first block is how a new default font, page
        // size or text option arrives.
        d->measureDefaultFont();
        d->widestLine = 0;
    }
    const double changedTop = d->heights.top(first);

    const qreal wrapWidth = d->wrapWidth();
    std::vector<double> added;
    std::vector<double> addedLines;
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid(); block = block.next()) {
        const QString text = block.text();
        int lines = 0;
        added.push_back(d->estimatedHeight(text, wrapWidth, lines));
        addedLines.push_back(double(lines));
        if (block == last) {
            break;
        }
    }
    if (oldLast == oldCount - 1) {
        d->heights.truncate(first);
        d->lineCounts.truncate(first);
        for (std::size_t i = 0; i < added.size(); ++i) {
            d->heights.append(added[i]);
            d->lineCounts.append(addedLines[i]);
        }
    } else {
        d->heights.replace(first, oldLast - first + 1, added);
        d->lineCounts.replace(first, oldLast - first + 1, addedLines);
    }
    const auto at = d->laidOut.begin() + first;
    d->laidOut.erase(at, d->laidOut.begin() + (oldLast + 1));
    d->laidOut.insert(d->laidOut.begin() + first, added.size(), false);

    Q_EMIT documentSizeChanged(documentSize());
    Q_EMIT update(QRectF(0, d->margin() + changedTop, unboundedExtent, unboundedExtent));
}

void ConsoleDocumentLayout::layOutEnd(qreal height)
{
    if (d->heights.size() == 0) {
        return;
    }
    bool changed = false;
    double covered = 0;
    int number = d->heights.size() - 1;
    for (QTextBlock block = document()->lastBlock(); block.isValid() && covered < height; block = block.previous(), --number) {
        if (!d->laidOut[std::size_t(number)]) {
            const double estimate = d->heights.height(number);
            d->ensureLaidOut(block, number);
            changed = changed || d->heights.height(number) != estimate;
        }
        covered += d->heights.height(number);
    }
    if (changed) {
        Q_EMIT documentSizeChanged(documentSize());
    }
}

int ConsoleDocumentLayout::lineCount() const
{
    return int(d->lineCounts.total());
}

int ConsoleDocumentLayout::lineStart(int line) const
{
    const int number = d->lineCounts.blockAt(line);
    const QTextBlock block = document()->findBlockByNumber(number);
    const QString text = block.text();
    int start = 0;
    for (int skipped = int(d->lineCounts.top(number)); skipped < line && start <= text.size(); ++skipped) {
        start = int(text.indexOf(QChar::LineSeparator, start)) + 1;
        if (start == 0) {
            return block.position() + int(text.size());
        }
    }
    return block.position() + start;
}

qreal ConsoleDocumentLayout::positionTop(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const QRectF rect = blockBoundingRect(block);
    if (block.length() > rowBlockLength) {
        return rect.top() + d->rowBlock(block, block.blockNumber()).rowOf(position - block.position()) * d->lineAdvance;
    }
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    return rect.top() + (line.isValid() ? line.y() : 0);
}

void ConsoleDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (d->heights.size() == 0) {
        return;
    }
    const qreal margin = d->margin();
    // Text stays inside the margins, as Qt's layout clips it; a selection
    // running past the end of a line would otherwise paint into the margin.
    const QRectF textArea = QRectF(QPointF(0, 0), documentSize()).adjusted(margin, 0, -margin, 0);
    const QRectF clip = context.clip.isValid() ? context.clip & textArea : textArea;
    if (clip.isEmpty()) {
        return;
    }

    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    int number = d->heights.blockAt(clip.top() - margin);
    // Qt's raster painter draws nothing at coordinates past 2^23 pixels (some
    // 560,000 lines): the blocks are drawn from the top of the first one
    // painted, with the painter moved there.
    const double firstTop = margin + d->heights.top(number);
    painter->translate(0, firstTop);
    const QRectF blockClip = clip.translated(0, -firstTop);
    double top = 0;
    for (QTextBlock block = document()->findBlockByNumber(number); block.isValid() && top <= blockClip.bottom();
         block = block.next(), ++number) {
        d->ensureLaidOut(block, number);
        const double height = d->heights.height(number);
        if (top + height >= blockClip.top()) {
            if (block.length() > rowBlockLength) {
                d->drawRows(painter, context, blockClip, block, number, QPointF(margin, top));
            } else {
                d->drawBlock(painter, context, blockClip, block, QPointF(margin, top));
            }
        }
        top += height;
    }
    painter->translate(0, -firstTop);
    painter->setPen(pen);
}

// Answers as Qt's own layout does: a point hits the first block whose lines
// reach down to it (the line's bottom edge included); a point below a
// block's lines but above the next block hits the start of the next one.
int ConsoleDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (d->heights.size() == 0) {
        return -1;
    }
    const qreal margin = d->margin();
    const double y = point.y() - margin;
    if (y < 0) {
        return accuracy == Qt::ExactHit ? -1 : 0;
    }

    // Laying the block out can change its height and so which block the
    // point falls in.
    int number;
    QTextBlock block;
    do {
        number = d->heights.blockAt(y);
        block = document()->findBlockByNumber(number);
    } while (d->ensureLaidOut(block, number));
    if (number > 0 && y == d->heights.top(number)) {
        const QTextBlock previous = block.previous();
        d->ensureLaidOut(previous, number - 1);
        if (y <= d->heights.top(number - 1) + d->laidOutBottom(previous, number - 1)) {
            block = previous;
            --number;
        }
    }

    const double top = d->heights.top(number);
    if (y > top + d->laidOutBottom(block, number)) {
        return accuracy == Qt::ExactHit ? -1 : qMin(block.position() + block.length(), document()->characterCount() - 1);
    }

    const QPointF inBlock(point.x() - margin, y - top);
    bool exact = false;
    const int offset = block.length() > rowBlockLength ? d->hitRow(block, number, inBlock, accuracy, &exact)
                                                       : ConsoleDocumentLayoutPrivate::hitLaidOut(block.layout(), inBlock, accuracy, &exact);
    if (accuracy == Qt::ExactHit && !exact) {
        return -1;
    }
    return block.position() + offset;
}

int ConsoleDocumentLayout::pageCount() const
{
    return 1;
}

QSizeF ConsoleDocumentLayout::documentSize() const
{
    const qreal margin = d->margin();
    const qreal pageWidth = document()->pageSize().width();
    const qreal width = pageWidth > 0 ? pageWidth : d->widestLine + 2 * margin;
    return QSizeF(width, d->heights.total() + 2 * margin);
}

QRectF ConsoleDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame()) {
        return QRectF();
    }
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF ConsoleDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document()) {
        return QRectF();
    }
    const int number = block.blockNumber();
    d->ensureLaidOut(block, number);
    const qreal margin = d->margin();
    const qreal width = block.length() > rowBlockLength ? qMax<qreal>(d->wrapWidth(), d->widestLine) : block.layout()->boundingRect().width();
    return QRectF(margin, margin + d->heights.top(number), width, d->heights.height(number));
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
