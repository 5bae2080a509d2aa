#ifndef ZOLVAN_TCL_CONSOLE_BLOCKHEIGHTS_H
#define ZOLVAN_TCL_CONSOLE_BLOCKHEIGHTS_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The heights of the blocks by block number, in a Fenwick tree: the top of
// a block and the block at a height in O(log n), an appended block in
// O(log n), a block changed anywhere in O(log n).
class BlockHeights
{
public:
    int size() const
    {
        return int(heights.size());
    }

    double height(int number) const
    {
        return heights[std::size_t(number)];
    }

    // The sum of the heights of the blocks before @p number.
    double top(int number) const
    {
        double sum = 0;
        for (std::size_t i = std::size_t(number); i > 0; i -= lowestBit(i)) {
            sum += tree[i - 1];
        }
        return sum;
    }

    double total() const
    {
        return top(size());
    }

    // The block that @p y, measured from the top of the first, falls in;
    // the first or the last one above or below them all.
    int blockAt(double y) const
    {
        const std::size_t count = tree.size();
        std::size_t step = 1;
        while (step * 2 <= count) {
            step *= 2;
        }
        std::size_t before = 0;
        for (; step > 0 && count > 0; step /= 2) {
            const std::size_t next = before + step;
            if (next <= count && tree[next - 1] <= y) {
                before = next;
                y -= tree[next - 1];
            }
        }
        return int(std::min(before, count - 1));
    }

    void append(double height)
    {
        heights.push_back(height);
        const std::size_t i = heights.size();
        tree.push_back(height + top(int(i - 1)) - top(int(i - lowestBit(i))));
    }

    void truncate(int count)
    {
        heights.resize(std::size_t(count));
        tree.resize(std::size_t(count));
    }

    void setHeight(int number, double height)
    {
        const double change = height - heights[std::size_t(number)];
        heights[std::size_t(number)] = height;
        for (std::size_t i = std::size_t(number) + 1; i <= tree.size(); i += lowestBit(i)) {
            tree[i - 1] += change;
        }
    }

    // Replaces the heights of blocks [first, first + removed) with @p added.
    void replace(int first, int removed, const std::vector<double> &added)
    {
        const auto at = heights.begin() + first;
        heights.erase(at, at + removed);
        heights.insert(heights.begin() + first, added.begin(), added.end());
        tree = heights;
        for (std::size_t i = 1; i <= tree.size(); ++i) {
            const std::size_t parent = i + lowestBit(i);
            if (parent <= tree.size()) {
                tree[parent - 1] += tree[i - 1];
            }
        }
    }

private:
    static std::size_t lowestBit(std::size_t i)
    {
        return i & (~i + 1);
    }

    std::vector<double> heights;
    std::vector<double> tree;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
