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
    /** What the span is, each drawn in a colour of its own. */
    enum class Kind {
        CommandWord, ///< the word in command position
        Variable,    ///< $name, ${name}, $a(b)
        QuotedWord,  ///< a word in double quotes
        BracedWord,  ///< a word in braces
        Comment,     ///< from a # where a command starts to the end of its line
        Bracket,     ///< an opening or closing bracket of a command substitution
    };
    int start;  ///< the position of its first character
    int length; ///< how many characters it covers
    Kind kind;  ///< what it is
};

/** An opening bracket, brace, parenthesis or quote and the one that closes it. */
struct SyntaxPair {
    int open;  ///< the position of the opening one
    int close; ///< the position of the closing one
};

/**
 * What a scan of a command found: its spans, its pairs, and the positions of
 * the brackets, braces and quotes that nothing matches.
 */
struct CommandSyntax {
    QVector<SyntaxSpan> spans; ///< the coloured parts, in the order they are drawn
    QVector<SyntaxPair> pairs; ///< the brackets, braces and quotes that match
    QVector<int> unmatched;    ///< the positions of those nothing matches
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
