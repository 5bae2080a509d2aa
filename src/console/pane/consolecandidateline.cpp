/*
 * Records where completion candidates start as a list property of the line's character format,
 * then reads it back from a block's fragments as offsets that the layout can break lines at.
 */
#include "console/pane/consolecandidateline.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFragment>
#include <QVariant>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

constexpr int candidateStartsProperty = QTextFormat::UserProperty + 0x7b01;

} // namespace

QString ConsoleCandidateLine::text(const QStringList &candidates, QTextCharFormat &format)
{
    QVariantList starts;
    int at = 0;
    for (const QString &candidate : candidates) {
        // The first candidate needs no entry, as it starts the line. For "ab", "c d" and "e" the
        // list is 3, 7, the 1 added per candidate being the joining space.
        if (at > 0) {
            starts.append(at);
        }
        at += candidate.size() + 1;
    }
    format.setProperty(candidateStartsProperty, starts);
    return candidates.join(QLatin1Char(' '));
}

// Each candidate line of the block, wherever it stands among the block's
// lines; two equal lines one under the other share a fragment.
QVector<int> ConsoleCandidateLine::candidateStarts(const QTextBlock &block)
{
    QVector<int> positions;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QVariant property = fragment.charFormat().property(candidateStartsProperty);
        if (!property.isValid()) {
            continue;
        }
        const QVariantList starts = property.toList();
        const QString text = fragment.text();
        // Fragment positions count from the document's start, the results from the block's.
        const int offset = fragment.position() - block.position();
        for (int lineStart = 0; lineStart < text.size();) {
            // The stored starts count from their own line, so they apply afresh after each
            // separator. Results come out ascending, which the layout's binary search needs.
            for (const QVariant &start : starts) {
                positions.append(offset + lineStart + start.toInt());
            }
            const int separator = int(text.indexOf(QChar::LineSeparator, lineStart));
            if (separator < 0) {
                break;
            }
            lineStart = separator + 1;
        }
    }
    return positions;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
