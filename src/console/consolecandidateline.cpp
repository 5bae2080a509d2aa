/*
 * Joins candidates into one line and records their offsets as a private property of the character
 * format, where the block's reader finds them again. The text must open its block, since offsets
 * count from there.
 */
#include "console/consolecandidateline.h"

#include <QTextBlock>
#include <QTextCharFormat>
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
        if (at > 0) {
            // "ab", "c d", "e" give 3 and 7; the first candidate's 0 is left out.
            starts.append(at);
        }
        at += candidate.size() + 1;
    }
    format.setProperty(candidateStartsProperty, starts);
    return candidates.join(QLatin1Char(' '));
}

QVector<int> ConsoleCandidateLine::candidateStarts(const QTextBlock &block)
{
    const QTextBlock::iterator first = block.begin();
    if (first.atEnd()) {
        return {};
    }
    // Without the property, the invalid variant converts to an empty list.
    const QVariantList starts = first.fragment().charFormat().property(candidateStartsProperty).toList();
    QVector<int> positions;
    positions.reserve(starts.size());
    for (const QVariant &start : starts) {
        positions.append(start.toInt());
    }
    return positions;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
