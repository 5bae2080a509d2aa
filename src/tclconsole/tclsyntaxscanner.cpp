#include "tclconsole/tclsyntaxscanner.h"

#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Deeper command substitutions are not scanned, so that a line of a million
// '[' cannot exhaust the stack.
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
        bool commandWord = true;
        while (!AtEnd(scan)) {
            ScanWord(scan, nested, commandWord);
            commandWord = false;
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
