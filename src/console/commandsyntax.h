#ifndef ZOLVAN_TCL_CONSOLE_COMMANDSYNTAX_H
#define ZOLVAN_TCL_CONSOLE_COMMANDSYNTAX_H

#include <QVector>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * The parts of a command as typed at the prompt, for its colouring: each
 * span covers @c length characters from @c start. Where spans overlap, a
 * later one is drawn over an earlier one (a variable inside a quoted word).
 */
struct SyntaxSpan {
    enum class Kind {
        CommandWord, ///< the word in command position
        Variable,    ///< $name, ${name}, $a(b)
        QuotedWord,  ///< a word in double quotes
        BracedWord,  ///< a word in braces
        Comment,     ///< from a # where a command starts to the end of its line
        Bracket,     ///< an opening or closing bracket of a command substitution
    };
    int start;
    int length;
    Kind kind;
};

/** An opening bracket, brace, parenthesis or quote and the one that closes it. */
struct SyntaxPair {
    int open;
    int close;
};

/**
 * What a scan of a command found: its spans, its pairs, and the positions of
 * the brackets, braces and quotes that nothing matches.
 */
struct CommandSyntax {
    QVector<SyntaxSpan> spans;
    QVector<SyntaxPair> pairs;
    QVector<int> unmatched;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
