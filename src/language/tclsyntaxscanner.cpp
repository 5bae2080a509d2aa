#include "language/tclsyntaxscanner.h"

#include <QStringList>

#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Deeper command substitutions and script bodies are not scanned, so that a
// line of a million '[' cannot exhaust the stack.
constexpr int maximumNesting = 200;

// Tcl's parser reads each command substitution, and each array index, by a
// call of its own: about 2000 levels exhaust a stack of 1 MB (the main
// thread's on Windows). No script a person writes comes near this many.
constexpr std::size_t deepestParsedNesting = 1000;

struct Scan {
    const QChar *chars;
    int length;
    int position;
    int nesting;
    CommandSyntax *syntax;
};

} // namespace

static void ScanScript(Scan *scan, bool nested);
static void ScanWord(Scan *scan, bool nested, bool commandWord);
static void ScanBracketed(Scan *scan);
static void ScanVariable(Scan *scan);

static bool
AtEnd(const Scan *scan)
{
    return scan->position >= scan->length;
}

static QChar
Current(const Scan *scan)
{
    return scan->chars[scan->position];
}

static bool
IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

// A backslash and the character it escapes; a backslash-newline stays, as
// the separator it is.
static void
SkipBackslash(Scan *scan)
{
    scan->position = qMin(scan->position + 2, scan->length);
}

static bool
AtBackslashNewline(const Scan *scan)
{
    return Current(scan) == QLatin1Char('\\') && scan->position + 1 < scan->length
        && scan->chars[scan->position + 1] == QLatin1Char('\n');
}

static void
AddSpan(Scan *scan, int start, SyntaxSpan::Kind kind)
{
    scan->syntax->spans.append(SyntaxSpan{start, scan->position - start, kind});
}

// Inserts the span of a word before the spans found inside it, which are
// drawn over it.
static void
InsertSpan(Scan *scan, int index, int start, SyntaxSpan::Kind kind)
{
    scan->syntax->spans.insert(index, SyntaxSpan{start, scan->position - start, kind});
}

static void
SkipBlanks(Scan *scan)
{
    while (!AtEnd(scan)) {
        if (IsBlank(Current(scan))) {
            ++scan->position;
        } else if (AtBackslashNewline(scan)) {
            scan->position += 2;
        } else {
            return;
        }
    }
}

// At a '{': the braced word up to its matching '}', braces inside it paired.
static void
ScanBraced(Scan *scan)
{
    const int start = scan->position;
    QVector<int> opened{start};
    ++scan->position;
    while (!AtEnd(scan)) {
        const QChar c = Current(scan);
        if (c == QLatin1Char('\\')) {
            SkipBackslash(scan);
            continue;
        }
        if (c == QLatin1Char('{')) {
            opened.append(scan->position);
        } else if (c == QLatin1Char('}')) {
            scan->syntax->pairs.append(SyntaxPair{opened.takeLast(), scan->position});
            if (opened.isEmpty()) {
                ++scan->position;
                AddSpan(scan, start, SyntaxSpan::Kind::BracedWord);
                return;
            }
        }
        ++scan->position;
    }
    scan->syntax->unmatched += opened;
    AddSpan(scan, start, SyntaxSpan::Kind::BracedWord);
}

// The position of the '}' that closes the '{' at @p open, or -1.
static int
FindClose(const Scan *scan, int open)
{
    int depth = 0;
    for (int i = open; i < scan->length; ++i) {
        const QChar c = scan->chars[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Whether the word that ends before @p position is its command's last.
static bool
EndsCommand(const Scan *scan, int position, bool nested)
{
    while (position < scan->length) {
        const QChar c = scan->chars[position];
        if (c == QLatin1Char('\n') || c == QLatin1Char(';') || (nested && c == QLatin1Char(']'))) {
            return true;
        }
        if (c == QLatin1Char('\\') && position + 1 < scan->length && scan->chars[position + 1] == QLatin1Char('\n')) {
            position += 2;
        } else if (IsBlank(c)) {
            ++position;
        } else {
            return false;
        }
    }
    return true;
}

// The text between the '{' at @p open and its '}' at @p close (-1: none
// yet), to scan one level deeper.
static Scan
Inside(const Scan *scan, int open, int close)
{
    return Scan{scan->chars, close < 0 ? scan->length : close, open + 1, scan->nesting + 1, scan->syntax};
}

// Past the '}' at @p close that closes the '{' at @p open, or at the end
// with the '{' unmatched.
static void
CloseBraces(Scan *scan, int open, int close)
{
    if (close < 0) {
        scan->syntax->unmatched.append(open);
        scan->position = scan->length;
        return;
    }
    scan->syntax->pairs.append(SyntaxPair{open, close});
    scan->position = close + 1;
}

// At a '{' that holds a script: the braces paired and what is inside
// scanned as commands, up to the matching '}' or the end.
static void
ScanBody(Scan *scan)
{
    const int open = scan->position;
    const int close = FindClose(scan, open);
    Scan inside = Inside(scan, open, close);
    ScanScript(&inside, false);
    CloseBraces(scan, open, close);
}

// At a '{' that holds a list: the braces paired, the elements that
// @p isBody picks (by their index) scanned as scripts, the others braced
// words as they stand.
template<typename Predicate>
static void
ScanListOfBodies(Scan *scan, Predicate isBody)
{
    const int open = scan->position;
    const int close = FindClose(scan, open);
    Scan inside = Inside(scan, open, close);
    for (int element = 0; !AtEnd(&inside); ++element) {
        while (!AtEnd(&inside) && (IsBlank(Current(&inside)) || Current(&inside) == QLatin1Char('\n'))) {
            ++inside.position;
        }
        if (AtEnd(&inside)) {
            break;
        }
        const int start = inside.position;
        if (Current(&inside) == QLatin1Char('{') && isBody(element)) {
            ScanBody(&inside);
            continue;
        }
        if (Current(&inside) == QLatin1Char('{')) {
            ScanBraced(&inside);
            continue;
        }
        while (!AtEnd(&inside) && !IsBlank(Current(&inside)) && Current(&inside) != QLatin1Char('\n')) {
            inside.position += Current(&inside) == QLatin1Char('\\') ? 2 : 1;
        }
        inside.position = qMin(inside.position, inside.length);
        AddSpan(&inside, start, SyntaxSpan::Kind::BracedWord);
    }
    CloseBraces(scan, open, close);
}

// Whether word @p index of `if` holds a script: the words after the
// conditions, "then" and "else" left out.
static bool
IsIfBody(const QStringList &words, int index)
{
    enum class Expecting { Condition, ThenOrBody, Body, ElseOrElseif, Nothing };
    Expecting expecting = Expecting::Condition;
    for (int i = 1; i <= index; ++i) {
        const bool here = i == index;
        const QString word = here ? QString() : words.at(i);
        switch (expecting) {
        case Expecting::Condition:
            if (here) {
                return false;
            }
            expecting = Expecting::ThenOrBody;
            break;
        case Expecting::ThenOrBody:
            if (word == QLatin1String("then")) {
                expecting = Expecting::Body;
                break;
            }
            Q_FALLTHROUGH();
        case Expecting::Body:
            if (here) {
                return true;
            }
            expecting = Expecting::ElseOrElseif;
            break;
        case Expecting::ElseOrElseif:
            if (word == QLatin1String("elseif")) {
                expecting = Expecting::Condition;
            } else if (word == QLatin1String("else")) {
                expecting = Expecting::Body;
            } else if (here) {
                return true;
            } else {
                expecting = Expecting::Nothing;
            }
            break;
        case Expecting::Nothing:
            return false;
        }
    }
    return false;
}

// Whether word @p index of `try` holds a script: its body, and the last
// word of each "on", "trap" and "finally" handler.
static bool
IsTryBody(const QStringList &words, int index)
{
    int wordsToSkip = 0;
    bool bodyNext = true;
    for (int i = 1; i <= index; ++i) {
        const bool here = i == index;
        if (bodyNext) {
            if (here) {
                return true;
            }
            bodyNext = false;
        } else if (wordsToSkip > 0) {
            if (here) {
                return false;
            }
            bodyNext = --wordsToSkip == 0;
        } else if (here) {
            return false;
        } else if (words.at(i) == QLatin1String("on") || words.at(i) == QLatin1String("trap")) {
            wordsToSkip = 2;
        } else if (words.at(i) == QLatin1String("finally")) {
            bodyNext = true;
        } else {
            return false;
        }
    }
    return false;
}

// The index of `switch`'s string, after its options.
static int
SwitchStringIndex(const QStringList &words)
{
    int i = 1;
    while (i < words.size() && words.at(i).startsWith(QLatin1Char('-'))) {
        if (words.at(i) == QLatin1String("--")) {
            return i + 1;
        }
        // These two take a value.
        i += words.at(i) == QLatin1String("-matchvar") || words.at(i) == QLatin1String("-indexvar") ? 2 : 1;
    }
    return i;
}

enum class BracedRole { Data, Script, SwitchPatterns, Lambda };

// What the braced word @p index of the command made of @p words (those
// before it) holds, @p last telling whether it ends the command.
static BracedRole
RoleOf(const QStringList &words, int index, bool last)
{
    QString command = words.first();
    while (command.startsWith(QLatin1Char(':'))) {
        command.remove(0, 1);
    }
    bool script = false;
    if (command == QLatin1String("proc")) {
        script = index == 3;
    } else if (command == QLatin1String("while")) {
        script = index == 2;
    } else if (command == QLatin1String("for")) {
        script = index == 1 || index == 3 || index == 4;
    } else if (command == QLatin1String("foreach") || command == QLatin1String("lmap")) {
        script = last && index >= 3;
    } else if (command == QLatin1String("catch")) {
        script = index == 1;
    } else if (command == QLatin1String("uplevel")) {
        script = last;
    } else if (command == QLatin1String("namespace")) {
        script = last && index >= 3 && words.at(1) == QLatin1String("eval");
    } else if (command == QLatin1String("if")) {
        script = IsIfBody(words, index);
    } else if (command == QLatin1String("try")) {
        script = IsTryBody(words, index);
    } else if (command == QLatin1String("apply")) {
        return index == 1 ? BracedRole::Lambda : BracedRole::Data;
    } else if (command == QLatin1String("switch")) {
        const int patterns = SwitchStringIndex(words) + 1;
        if (index == patterns && last) {
            return BracedRole::SwitchPatterns;
        }
        script = index > patterns && (index - patterns) % 2 == 1;
    }
    return script ? BracedRole::Script : BracedRole::Data;
}

// At a '{' of word @p index of a command: its braced word, scanned as what it holds.
static void
ScanBracedArgument(Scan *scan, const QStringList &words, int index, bool nested)
{
    if (words.isEmpty() || scan->nesting >= maximumNesting) {
        ScanBraced(scan);
        return;
    }
    const int close = FindClose(scan, scan->position);
    const bool last = close < 0 || EndsCommand(scan, close + 1, nested);
    switch (RoleOf(words, index, last)) {
    case BracedRole::Data:
        ScanBraced(scan);
        break;
    case BracedRole::Script:
        ScanBody(scan);
        break;
    case BracedRole::SwitchPatterns:
        ScanListOfBodies(scan, [](int element) { return element % 2 == 1; });
        break;
    case BracedRole::Lambda:
        ScanListOfBodies(scan, [](int element) { return element == 1; });
        break;
    }
}

// A backslash sequence, a variable or a command substitution at the
// position, if one starts there.
static bool
ScanSubstitution(Scan *scan)
{
    const QChar c = Current(scan);
    if (c == QLatin1Char('\\')) {
        SkipBackslash(scan);
    } else if (c == QLatin1Char('$')) {
        ScanVariable(scan);
    } else if (c == QLatin1Char('[')) {
        ScanBracketed(scan);
    } else {
        return false;
    }
    return true;
}

// At a '"': the quoted word up to the next unescaped '"', with the
// substitutions inside it.
static void
ScanQuoted(Scan *scan)
{
    const int start = scan->position;
    const int index = int(scan->syntax->spans.size());
    ++scan->position;
    while (!AtEnd(scan)) {
        if (ScanSubstitution(scan)) {
            continue;
        }
        if (Current(scan) == QLatin1Char('"')) {
            scan->syntax->pairs.append(SyntaxPair{start, scan->position});
            ++scan->position;
            InsertSpan(scan, index, start, SyntaxSpan::Kind::QuotedWord);
            return;
        } else {
            ++scan->position;
        }
    }
    scan->syntax->unmatched.append(start);
    InsertSpan(scan, index, start, SyntaxSpan::Kind::QuotedWord);
}

// At the character that closes what opened at @p open, or at the end when
// nothing closed it.
static void
ClosePair(Scan *scan, int open)
{
    if (AtEnd(scan)) {
        scan->syntax->unmatched.append(open);
        return;
    }
    scan->syntax->pairs.append(SyntaxPair{open, scan->position});
    ++scan->position;
}

static bool
IsNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// At a '$': a variable if a name follows, with an array index in
// parentheses; otherwise the '$' stands for itself.
static void
ScanVariable(Scan *scan)
{
    const int start = scan->position;
    const int index = int(scan->syntax->spans.size());
    ++scan->position;
    if (!AtEnd(scan) && Current(scan) == QLatin1Char('{')) {
        const int open = scan->position;
        while (!AtEnd(scan) && Current(scan) != QLatin1Char('}')) {
            ++scan->position;
        }
        ClosePair(scan, open);
        AddSpan(scan, start, SyntaxSpan::Kind::Variable);
        return;
    }
    const int nameStart = scan->position;
    while (!AtEnd(scan)) {
        if (IsNameCharacter(Current(scan))) {
            ++scan->position;
        } else if (Current(scan) == QLatin1Char(':') && scan->position + 1 < scan->length
                   && scan->chars[scan->position + 1] == QLatin1Char(':')) {
            while (!AtEnd(scan) && Current(scan) == QLatin1Char(':')) {
                ++scan->position;
            }
        } else {
            break;
        }
    }
    if (scan->position == nameStart) {
        return;
    }
    if (!AtEnd(scan) && Current(scan) == QLatin1Char('(')) {
        const int open = scan->position;
        ++scan->position;
        while (!AtEnd(scan) && Current(scan) != QLatin1Char(')')) {
            if (!ScanSubstitution(scan)) {
                ++scan->position;
            }
        }
        ClosePair(scan, open);
    }
    InsertSpan(scan, index, start, SyntaxSpan::Kind::Variable);
}

// At a '[': the command substitution up to its matching ']'.
static void
ScanBracketed(Scan *scan)
{
    const int open = scan->position;
    if (scan->nesting >= maximumNesting) {
        scan->position = scan->length;
        return;
    }
    ++scan->position;
    AddSpan(scan, open, SyntaxSpan::Kind::Bracket);
    ++scan->nesting;
    ScanScript(scan, true);
    --scan->nesting;
    if (AtEnd(scan)) {
        scan->syntax->unmatched.append(open);
        return;
    }
    scan->syntax->pairs.append(SyntaxPair{open, scan->position});
    const int close = scan->position;
    ++scan->position;
    AddSpan(scan, close, SyntaxSpan::Kind::Bracket);
}

static bool
EndsWord(const Scan *scan, bool nested)
{
    const QChar c = Current(scan);
    return IsBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char(';') || (nested && c == QLatin1Char(']'))
        || AtBackslashNewline(scan);
}

// One word. A brace or bracket that closes nothing is marked: Tcl takes it
// for itself, but it is nearly always a slip.
static void
ScanWord(Scan *scan, bool nested, bool commandWord)
{
    const QChar first = Current(scan);
    if (first == QLatin1Char('{')) {
        ScanBraced(scan);
    } else if (first == QLatin1Char('"')) {
        ScanQuoted(scan);
    }
    const int start = scan->position;
    const int index = int(scan->syntax->spans.size());
    while (!AtEnd(scan) && !EndsWord(scan, nested)) {
        if (ScanSubstitution(scan)) {
            continue;
        }
        if (Current(scan) == QLatin1Char(']') || Current(scan) == QLatin1Char('}')) {
            scan->syntax->unmatched.append(scan->position);
        }
        ++scan->position;
    }
    if (commandWord && scan->position > start && first != QLatin1Char('{') && first != QLatin1Char('"')) {
        InsertSpan(scan, index, start, SyntaxSpan::Kind::CommandWord);
    }
}

// Commands up to the end, or in a command substitution up to its ']'.
static void
ScanScript(Scan *scan, bool nested)
{
    while (!AtEnd(scan)) {
        const QChar c = Current(scan);
        if (IsBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char(';')) {
            ++scan->position;
            continue;
        }
        if (AtBackslashNewline(scan)) {
            scan->position += 2;
            continue;
        }
        if (nested && c == QLatin1Char(']')) {
            return;
        }
        if (c == QLatin1Char('#')) {
            const int start = scan->position;
            while (!AtEnd(scan) && Current(scan) != QLatin1Char('\n')) {
                if (Current(scan) == QLatin1Char('\\')) {
                    SkipBackslash(scan);
                } else {
                    ++scan->position;
                }
            }
            AddSpan(scan, start, SyntaxSpan::Kind::Comment);
            continue;
        }
        // The command's words so far, for what its braced words hold.
        QStringList words;
        while (!AtEnd(scan)) {
            const int start = scan->position;
            if (!words.isEmpty() && Current(scan) == QLatin1Char('{')) {
                ScanBracedArgument(scan, words, int(words.size()), nested);
            } else {
                ScanWord(scan, nested, words.isEmpty());
            }
            words.append(QString(scan->chars + start, scan->position - start));
            SkipBlanks(scan);
            if (AtEnd(scan) || (nested && Current(scan) == QLatin1Char(']'))) {
                return;
            }
            if (Current(scan) == QLatin1Char('\n') || Current(scan) == QLatin1Char(';')) {
                ++scan->position;
                break;
            }
        }
    }
}

static bool
IsVariableNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// Follows what Tcl's parser recurses into, in one pass without recursion:
// brackets, and the parentheses of an index after "$name". Those inside
// braces count too: a braced body is parsed when it runs.
bool nestsTooDeeply(const QString &script)
{
    std::vector<QChar> closers;
    const int length = int(script.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = script.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            closers.push_back(QLatin1Char(']'));
        } else if (c == QLatin1Char('$')) {
            int end = i + 1;
            while (end < length && IsVariableNameChar(script.at(end))) {
                ++end;
            }
            if (end > i + 1 && end < length && script.at(end) == QLatin1Char('(')) {
                closers.push_back(QLatin1Char(')'));
                i = end;
            }
        } else if (!closers.empty() && c == closers.back()) {
            closers.pop_back();
        }
        if (closers.size() > deepestParsedNesting) {
            return true;
        }
    }
    return false;
}

CommandSyntax scanTclSyntax(const QString &script)
{
    CommandSyntax syntax;
    Scan scan{script.constData(), int(script.size()), 0, 0, &syntax};
    ScanScript(&scan, false);
    return syntax;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
