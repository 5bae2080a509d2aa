#include "console/prompt/commandhighlighter.h"

#include "console/prompt/consolelineedit.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>

#include <array>
#include <limits>
#include <optional>

namespace Zolvan {
namespace Tcl {
namespace Console {

// Only a command too long to colour is held in part by the line edit.
static_assert(ConsoleLineEdit::longestWhole >= CommandHighlighter::maximumColouredLength,
              "a command held in part would lose its colours");

namespace {

constexpr int kindCount = 6;
// A character's colouring: 0 for none or 1 + its kind, with these marks.
constexpr quint8 matchedMark = 0x10;
constexpr quint8 unmatchedMark = 0x20;
constexpr quint8 kindBits = 0x0f;

// One colour a kind, in the order of SyntaxSpan::Kind, and the colours of
// a matched and of an unmatched bracket and their backgrounds. Each reads
// at a contrast of at least 4.5 to 1 against its background.
struct Theme {
    std::array<QColor, kindCount> kinds;
    QColor matched;
    QColor matchedBackground;
    QColor unmatched;
    QColor unmatchedBackground;
};

const Theme &themeFor(const QWidget *editor)
{
    static const Theme light{{QColor(0x7b, 0x1f, 0xa2), QColor(0x00, 0x69, 0x5c), QColor(0xa3, 0x41, 0x00),
                              QColor(0x2e, 0x6b, 0x30), QColor(0x6a, 0x6a, 0x6a), QColor(0x15, 0x55, 0xb0)},
                             Qt::black, QColor(0xc4, 0xe0, 0xff), QColor(0x7a, 0x00, 0x00), QColor(0xff, 0xc8, 0xc8)};
    static const Theme dark{{QColor(0xe1, 0xa6, 0xff), QColor(0x6e, 0xe0, 0xd0), QColor(0xff, 0xb8, 0x70),
                             QColor(0x9b, 0xe8, 0x9b), QColor(0xb0, 0xb0, 0xb0), QColor(0x8c, 0xbc, 0xff)},
                            Qt::white, QColor(0x2a, 0x4a, 0x70), QColor(0xff, 0xd0, 0xd0), QColor(0x80, 0x1c, 0x1c)};
    return editor->palette().color(QPalette::Base).lightness() < 128 ? dark : light;
}

QTextCharFormat formatOf(quint8 value, const Theme &theme)
{
    QTextCharFormat format;
    if (value & kindBits) {
        format.setForeground(theme.kinds.at((value & kindBits) - 1));
    }
    if (value & unmatchedMark) {
        format.setForeground(theme.unmatched);
        format.setBackground(theme.unmatchedBackground);
    } else if (value & matchedMark) {
        format.setForeground(theme.matched);
        format.setBackground(theme.matchedBackground);
    }
    return format;
}

// The pair with an end at @p position, if any.
const SyntaxPair *pairAt(const CommandSyntax &syntax, int position)
{
    for (const SyntaxPair &pair : syntax.pairs) {
        if (pair.open == position || pair.close == position) {
            return &pair;
        }
    }
    return nullptr;
}

} // namespace

CommandHighlighter::CommandHighlighter(ConsoleLineEdit *lineEdit, QPlainTextEdit *multiLineEditor)
    : lineEdit(lineEdit)
    , multiLineEditor(multiLineEditor)
{
    connect(lineEdit, &QLineEdit::textChanged, this, [this]() {
        lineEditColouring.stale = true;
        colourLineEdit();
    });
    connect(lineEdit, &QLineEdit::cursorPositionChanged, this, [this]() { colourLineEdit(); });
    connect(multiLineEditor, &QPlainTextEdit::textChanged, this, [this]() {
        multiLineColouring.stale = true;
        colourMultiLineEditor();
    });
    connect(multiLineEditor, &QPlainTextEdit::cursorPositionChanged, this, [this]() { colourMultiLineEditor(); });
    lineEdit->installEventFilter(this);
    multiLineEditor->installEventFilter(this);
}

CommandHighlighter::~CommandHighlighter() = default;

void CommandHighlighter::setScanner(std::function<CommandSyntax(const QString &command)> scanner)
{
    this->scanner = std::move(scanner);
}

// A new palette may call for the other theme.
bool CommandHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit && !applying) {
        if (event->type() == QEvent::InputMethod) {
            composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        } else if (event->type() == QEvent::PaletteChange) {
            colourLineEdit();
        }
    } else if (watched == multiLineEditor && event->type() == QEvent::PaletteChange) {
        colourMultiLineEditor();
    }
    return false;
}

QVector<QTextLayout::FormatRange> CommandHighlighter::formatsFor(Colouring &colouring, const QString &text,
                                                                  int cursor, int from, int to,
                                                                  const QWidget *editor)
{
    if (!scanner || text.size() > maximumColouredLength) {
        colouring.syntax = CommandSyntax();
        return {};
    }
    if (colouring.stale) {
        colouring.syntax = scanner(text);
        colouring.stale = false;
    }
    const CommandSyntax &syntax = colouring.syntax;
    from = qBound(0, from, int(text.size()));
    to = qBound(from, to, int(text.size()));
    // Each character's colouring, from @p from on.
    QVector<quint8> values(to - from, 0);
    const auto mark = [&values, from, to](int position, quint8 value) {
        if (position >= from && position < to) {
            values[position - from] |= value;
        }
    };
    for (const SyntaxSpan &span : syntax.spans) {
        const int end = qMin(span.start + span.length, to);
        const auto value = quint8(int(span.kind) + 1);
        for (int i = qMax(from, span.start); i < end; ++i) {
            values[i - from] = value;
        }
    }
    const SyntaxPair *pair = pairAt(syntax, cursor);
    if (!pair && cursor > 0) {
        pair = pairAt(syntax, cursor - 1);
    }
    if (pair) {
        mark(pair->open, matchedMark);
        mark(pair->close, matchedMark);
    }
    for (int position : syntax.unmatched) {
        mark(position, unmatchedMark);
    }

    // One format a colouring, shared by all its ranges, so that comparing
    // them compares pointers.
    const Theme &theme = themeFor(editor);
    std::array<std::optional<QTextCharFormat>, 256> formatOfValue;
    QVector<QTextLayout::FormatRange> formats;
    const int count = int(values.size());
    int start = 0;
    while (start < count) {
        int end = start + 1;
        while (end < count && values.at(end) == values.at(start)) {
            ++end;
        }
        if (values.at(start) != 0) {
            QTextLayout::FormatRange range;
            range.start = from + start;
            range.length = end - start;
            std::optional<QTextCharFormat> &format = formatOfValue[values.at(start)];
            if (!format) {
                format = formatOf(values.at(start), theme);
            }
            range.format = *format;
            formats.append(range);
        }
        start = end;
    }
    return formats;
}

// Attributes of an input-method event with nothing to compose: the line
// edit's only way to show formats. Their positions count from the cursor.
void CommandHighlighter::colourLineEdit()
{
    if (composing || applying) {
        return;
    }
    const QString text = lineEdit->text();
    const int cursor = lineEdit->cursorPosition();
    // The line edit scrolls to keep the cursor in view: twice its width of
    // characters on either side covers what it can show.
    const int reach = qMax(256, 2 * lineEdit->width() / qMax(1, lineEdit->fontMetrics().averageCharWidth()));
    // A command held only in part is past the limit anyway.
    QVector<QTextLayout::FormatRange> formats =
        lineEdit->isWindowed() ? QVector<QTextLayout::FormatRange>()
                               : formatsFor(lineEditColouring, text, cursor, cursor - reach, cursor + reach, lineEdit);
    if (formats == lineEditColouring.formats) {
        return;
    }
    lineEditColouring.formats = std::move(formats);
    QList<QInputMethodEvent::Attribute> attributes;
    attributes.reserve(int(lineEditColouring.formats.size()));
    for (const QTextLayout::FormatRange &range : std::as_const(lineEditColouring.formats)) {
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, range.start - cursor,
                                                       range.length, range.format));
    }
    QInputMethodEvent event(QString(), attributes);
    applying = true;
    QCoreApplication::sendEvent(lineEdit, &event);
    applying = false;
}

// Formats of each block's layout, as QSyntaxHighlighter sets them; the
// document then lays out again the blocks whose formats changed, which is
// no edit.
void CommandHighlighter::colourMultiLineEditor()
{
    if (applying) {
        return;
    }
    QTextDocument *document = multiLineEditor->document();
    const QString text = document->toPlainText();
    // An edit may move the formats into other blocks although they stay the same.
    const bool edited = multiLineColouring.stale;
    QVector<QTextLayout::FormatRange> formats = formatsFor(
        multiLineColouring, text, multiLineEditor->textCursor().position(), 0, int(text.size()), multiLineEditor);
    if (formats == multiLineColouring.formats && !edited) {
        return;
    }
    multiLineColouring.formats = std::move(formats);
    const QVector<QTextLayout::FormatRange> &all = multiLineColouring.formats;
    applying = true;
    int next = 0;
    int dirtyStart = std::numeric_limits<int>::max();
    int dirtyEnd = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int blockStart = block.position();
        const int blockEnd = blockStart + block.length();
        QVector<QTextLayout::FormatRange> inBlock;
        while (next < all.size() && all.at(next).start + all.at(next).length <= blockStart) {
            ++next;
        }
        for (int i = next; i < all.size() && all.at(i).start < blockEnd; ++i) {
            QTextLayout::FormatRange range = all.at(i);
            const int start = qMax(range.start, blockStart);
            range.length = qMin(range.start + range.length, blockEnd) - start;
            range.start = start - blockStart;
            inBlock.append(range);
        }
        if (block.layout()->formats() != inBlock) {
            block.layout()->setFormats(inBlock);
            dirtyStart = qMin(dirtyStart, blockStart);
            dirtyEnd = blockEnd;
        }
    }
    // One pass of the layout over all the changed blocks.
    if (dirtyStart < dirtyEnd) {
        document->markContentsDirty(dirtyStart, dirtyEnd - dirtyStart);
    }
    applying = false;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
