/*
 * Checks BlockHeights, which answers where each of a stack of blocks begins and which block lies
 * at a given height, against sums added up from the top. A test builds its blocks through
 * appended(), changes them or not, and hands them with the heights it expects to
 * compareWithPlainSums(). There blockAtByWalking() serves as the slow reference for points at the
 * edges and outside the stack. All heights are multiples of 0.5, so the sums are exact in a
 * double.
 */
#include "console/pane/blockheights.h"

#include <QTest>

#include <vector>

using Zolvan::Tcl::Console::BlockHeights;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

BlockHeights appended(const std::vector<double> &heights)
{
    BlockHeights blocks;
    for (const double height : heights) {
        blocks.append(height);
    }
    return blocks;
}

// The block a plain walk from the top finds for @p y: the first whose bottom
// lies below it, the last when none does, the first above them all.
int blockAtByWalking(const std::vector<double> &heights, double y)
{
    // The comparison below is strict, so a point on a boundary belongs to the block under it: in
    // {15, 30} the height 15 finds block 1. An empty list would give -1, so the caller asks only
    // when there are heights.
    double top = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        top += heights[i];
        if (top > y) {
            return int(i);
        }
    }
    return int(heights.size()) - 1;
}

// Compares every answer of @p blocks with plain sums over @p heights.
void compareWithPlainSums(const BlockHeights &blocks, const std::vector<double> &heights)
{
    // Comes first because the loop uses the indexes of the expected list. A failing QCOMPARE
    // returns from this helper only, so callers make it their last statement.
    QCOMPARE(blocks.size(), int(heights.size()));
    double top = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const int number = int(i);
        QCOMPARE(blocks.height(number), heights[i]);
        QCOMPARE(blocks.top(number), top);
        // A block of no height cannot be found at its own top: in {0, 15} the height 0 belongs to
        // block 1.
        if (heights[i] > 0) {
            QCOMPARE(blocks.blockAt(top), number);
            QCOMPARE(blocks.blockAt(top + heights[i] / 2), number);
        }
        top += heights[i];
    }
    // One past the last block is a valid argument: its top is the bottom of the whole stack.
    QCOMPARE(blocks.top(blocks.size()), top);
    QCOMPARE(blocks.total(), top);
    if (!heights.empty()) {
        // Above everything, at the top, just inside the last block that has a height, exactly on
        // the bottom, and far below. The last two must give the last block, even an empty one.
        for (const double y : {-1.0, 0.0, top - 0.25, top, top + 1000}) {
            QCOMPARE(blocks.blockAt(y), blockAtByWalking(heights, y));
        }
    }
}

} // namespace

class BlockHeightsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendedBlocksAnswerAsPlainSums_data();
    void appendedBlocksAnswerAsPlainSums();
    void changedBlocksAnswerAsPlainSums_data();
    void changedBlocksAnswerAsPlainSums();
    void appendAfterReplaceKeepsTheTree();
};

void BlockHeightsTest::appendedBlocksAnswerAsPlainSums_data()
{
    QTest::addColumn<std::vector<double>>("heights");

    // Heights from 0.5 to 8.5, no two alike, so that a sum over the wrong blocks shows.
    std::vector<double> seventeen;
    for (int i = 1; i <= 17; ++i) {
        seventeen.push_back(i * 0.5);
    }
    // The two odd heights meet at index 512: block 512 starts at 511 * 15 + 47 = 7712 and block
    // 513 at 7714.
    std::vector<double> thousand(1000, 15);
    thousand[511] = 47;
    thousand[512] = 2;

    QTest::newRow("none") << std::vector<double>{};
    QTest::newRow("one") << std::vector<double>{15};
    QTest::newRow("power of two") << std::vector<double>{15, 30, 15, 45, 15, 15, 60, 15};
    QTest::newRow("one past a power of two") << seventeen;
    // Here the height 15 is the top of blocks 2, 3 and 4, and only block 4, which has a height,
    // may be found there.
    QTest::newRow("empty blocks between") << std::vector<double>{0, 15, 0, 0, 30, 0, 15, 0};
    QTest::newRow("a thousand, two differing across the middle") << thousand;
}

void BlockHeightsTest::appendedBlocksAnswerAsPlainSums()
{
    // Tops, totals and the block at a height agree with plain sums, whatever the count.
    QFETCH(std::vector<double>, heights);
    compareWithPlainSums(appended(heights), heights);
}

void BlockHeightsTest::changedBlocksAnswerAsPlainSums_data()
{
    // A "set" row gives the block's new height as its count.
    QTest::addColumn<QString>("change");
    // For "truncate" this is the number of blocks kept; for "replace", the first block taken out,
    // with the count of those that go.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::vector<double>>("added");
    QTest::addColumn<std::vector<double>>("expected");

    QTest::newRow("grow the first") << QStringLiteral("set") << 0 << 45 << std::vector<double>{} << std::vector<double>{45, 30, 15, 45, 15, 15, 60, 15, 30};
    QTest::newRow("shrink the last") << QStringLiteral("set") << 8 << 0 << std::vector<double>{} << std::vector<double>{15, 30, 15, 45, 15, 15, 60, 15, 0};
    QTest::newRow("change a middle one") << QStringLiteral("set") << 5 << 90 << std::vector<double>{} << std::vector<double>{15, 30, 15, 45, 15, 90, 60, 15, 30};
    QTest::newRow("truncate to a power of two") << QStringLiteral("truncate") << 4 << 0 << std::vector<double>{} << std::vector<double>{15, 30, 15, 45};
    QTest::newRow("truncate to none") << QStringLiteral("truncate") << 0 << 0 << std::vector<double>{} << std::vector<double>{};
    QTest::newRow("remove from the front") << QStringLiteral("replace") << 0 << 3 << std::vector<double>{} << std::vector<double>{45, 15, 15, 60, 15, 30};
    // A count of 0 takes nothing out: the new blocks go before the old block 4, whose top moves
    // from 105 to 108.
    QTest::newRow("insert in the middle") << QStringLiteral("replace") << 4 << 0 << std::vector<double>{1, 2}
                                          << std::vector<double>{15, 30, 15, 45, 1, 2, 15, 15, 60, 15, 30};
    QTest::newRow("replace the end by more") << QStringLiteral("replace") << 7 << 2 << std::vector<double>{5, 6, 7}
                                             << std::vector<double>{15, 30, 15, 45, 15, 15, 60, 5, 6, 7};
    QTest::newRow("replace them all") << QStringLiteral("replace") << 0 << 9 << std::vector<double>{20} << std::vector<double>{20};
}

void BlockHeightsTest::changedBlocksAnswerAsPlainSums()
{
    // After a block's height changes, or blocks go or come, every answer agrees with plain sums again.
    QFETCH(QString, change);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(std::vector<double>, added);
    QFETCH(std::vector<double>, expected);

    // Every row starts from these nine blocks, 240 high in all.
    BlockHeights blocks = appended({15, 30, 15, 45, 15, 15, 60, 15, 30});
    if (change == QLatin1String("set")) {
        blocks.setHeight(first, count);
    } else if (change == QLatin1String("truncate")) {
        blocks.truncate(first);
    } else {
        blocks.replace(first, count, added);
    }
    compareWithPlainSums(blocks, expected);
}

void BlockHeightsTest::appendAfterReplaceKeepsTheTree()
{
    // Blocks appended and changed after a replacement build on the rebuilt tree.
    BlockHeights blocks = appended({15, 30, 15, 45, 15});
    // Leaves {15, 10, 20, 30, 45, 15}; the two appends make it eight blocks, and the last change
    // empties the block of 20 that the replacement brought in.
    blocks.replace(1, 2, {10, 20, 30});
    blocks.append(5);
    blocks.append(25);
    blocks.setHeight(2, 0);
    compareWithPlainSums(blocks, {15, 10, 0, 30, 45, 15, 5, 25});
}

QTEST_APPLESS_MAIN(BlockHeightsTest)

#include "tst_blockheights.moc"
