#include "language/tclcompleter.h"

#include "interpreter/deletedinterp.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/hostlisting.h"
#include "interpreter/tclstring.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Completion {

using Console::CompletionResult;
using Interpreter::fromTclObj;
using Interpreter::newTclObj;

namespace {

// The word that ends at the cursor, as far as a line being typed tells.
struct Word {
    int start = 0;
    // 0 for a command's name.
    int index = 0;
    // The command's name as typed, for a later word.
    QString command;
    // The word after it as typed, for a word after that.
    QString subcommand;
    // Inside double quotes: spaces in a completed name need no backslash.
    bool quoted = false;
};

bool isWordSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isCommandSeparator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char(';');
}

// Where the reading of a line stands: in a script (the line itself, a
// command substitution, the body of a brace) or in a double-quoted word.
struct Frame {
    enum Kind { Script, Quote };

    static Frame script(QChar closer)
    {
        Frame frame;
        frame.closer = closer;
        return frame;
    }
    static Frame quote(int start)
    {
        Frame frame;
        frame.kind = Quote;
        frame.quoteStart = start;
        return frame;
    }

    Kind kind = Script;
    // What ends the script: ']' or '}'; the line itself has none.
    QChar closer;
    // The word being read in a script, as in Word; its start is -1 between words.
    int index = 0;
    QString command;
    QString subcommand;
    int wordStart = -1;
    // Braces inside a word of a brace's body, which its closing brace must match.
    int braceDepth = 0;
    // Where a quoted word's text begins.
    int quoteStart = 0;
};

// Follows the line up to the cursor at @p end, in one pass, into the
// innermost open bracket, brace or quote: the body of a brace still open is
// read as a script, as the bodies of loops and procedures are.
Word scan(const QString &text, int end)
{
    std::vector<Frame> frames{Frame::script(QChar())};
    for (int i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        Frame &frame = frames.back();
        if (frame.kind == Frame::Quote) {
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('"')) {
                frames.pop_back();
            } else if (c == QLatin1Char('[')) {
                frames.push_back(Frame::script(QLatin1Char(']')));
            }
            continue;
        }
        const bool betweenWords = frame.wordStart < 0;
        if (isWordSeparator(c) || isCommandSeparator(c)) {
            if (!betweenWords) {
                if (frame.index == 0) {
                    frame.command = text.mid(frame.wordStart, i - frame.wordStart);
                } else if (frame.index == 1) {
                    frame.subcommand = text.mid(frame.wordStart, i - frame.wordStart);
                }
                ++frame.index;
                frame.wordStart = -1;
            }
            if (isCommandSeparator(c)) {
                frame.index = 0;
                frame.command.clear();
                frame.subcommand.clear();
            }
            continue;
        }
        // The line itself has no closer, however its characters read.
        if (frames.size() > 1 && c == frame.closer && (c != QLatin1Char('}') || frame.braceDepth == 0)) {
            frames.pop_back();
            continue;
        }
        if (betweenWords) {
            frame.wordStart = i;
            if (c == QLatin1Char('{')) {
                frames.push_back(Frame::script(QLatin1Char('}')));
                continue;
            }
            if (c == QLatin1Char('"')) {
                frames.push_back(Frame::quote(i + 1));
                continue;
            }
        }
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            frames.push_back(Frame::script(QLatin1Char(']')));
        } else if (frame.closer == QLatin1Char('}') && c == QLatin1Char('{')) {
            ++frame.braceDepth;
        } else if (frame.closer == QLatin1Char('}') && c == QLatin1Char('}')) {
            --frame.braceDepth;
        }
    }
    const Frame &innermost = frames.back();
    if (innermost.kind == Frame::Quote) {
        const Frame &script = frames.at(frames.size() - 2);
        return Word{innermost.quoteStart, script.index, script.command, script.subcommand, true};
    }
    return Word{innermost.wordStart < 0 ? end : innermost.wordStart, innermost.index, innermost.command, innermost.subcommand, false};
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// Where a variable name after "$" begins in @p word, or -1 when the word
// does not end in one: a name, possibly followed by an open "(".
int variableNameStart(const QString &word)
{
    const int dollar = word.lastIndexOf(QLatin1Char('$'));
    if (dollar < 0 || (dollar > 0 && word.at(dollar - 1) == QLatin1Char('\\'))) {
        return -1;
    }
    for (int i = dollar + 1; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c == QLatin1Char('(')) {
            return word.indexOf(QLatin1Char(')'), i) < 0 && i > dollar + 1 ? dollar + 1 : -1;
        }
        if (!isNameCharacter(c)) {
            return -1;
        }
    }
    return dollar + 1;
}

bool looksLikePath(const QString &word)
{
    return word.contains(QLatin1Char('/')) || word.startsWith(QLatin1Char('.'))
        || (word.size() >= 2 && word.at(1) == QLatin1Char(':') && word.at(0).isLetter());
}

// @p text as a glob pattern that matches it literally.
QString literalPattern(const QString &text)
{
    QString pattern;
    for (const QChar c : text) {
        if (QStringLiteral("*?[]\\{}").contains(c)) {
            pattern += QLatin1Char('\\');
        }
        pattern += c;
    }
    return pattern;
}

// A word's value: each backslash takes the next character as it stands.
QString withoutBackslashes(const QString &word)
{
    QString value;
    for (int i = 0; i < word.size(); ++i) {
        if (word.at(i) == QLatin1Char('\\') && i + 1 < word.size()) {
            ++i;
        }
        value += word.at(i);
    }
    return value;
}

// @p name as it must be typed to stay one word, inside double quotes or not.
QString typedForm(const QString &name, bool quoted)
{
    const QString special = quoted ? QStringLiteral("\\\"[$") : QStringLiteral("\\\"[]${}; \t");
    QString typed;
    for (const QChar c : name) {
        if (special.contains(c)) {
            typed += QLatin1Char('\\');
        }
        typed += c;
    }
    return typed;
}

// Tcl answers with qualified names; a word typed without a leading "::" gets
// them back the way it was typed.
QStringList asTyped(const QStringList &names, const QString &word)
{
    QStringList typed;
    for (const QString &name : names) {
        const QString candidate = !word.startsWith(QLatin1String("::")) && name.startsWith(QLatin1String("::")) ? name.mid(2) : name;
        if (candidate.startsWith(word)) {
            typed << candidate;
        }
    }
    return typed;
}

QStringList sorted(QStringList names)
{
    names.sort();
    names.removeDuplicates();
    return names;
}

// Restores the interpreter's result, errorInfo and errorCode when it goes.
// A failed query also sets the variables of those names, which Tcl's saved
// state leaves as they are: they get their values back too.
class SavedInterpState
{
public:
    explicit SavedInterpState(Tcl_Interp *interp)
        : interp(interp)
        , state(Tcl_SaveInterpState(interp, TCL_OK))
        , variables{SavedVariable(interp, "errorInfo"), SavedVariable(interp, "errorCode")}
    {
    }
    ~SavedInterpState()
    {
        // A deleted interpreter's variables are no one's concern any more.
        if (!Interpreter::isInterpDeleted(interp)) {
            for (SavedVariable &variable : variables) {
                variable.restore(interp);
            }
        }
        Tcl_RestoreInterpState(interp, state);
    }
    SavedInterpState(const SavedInterpState &) = delete;
    SavedInterpState &operator=(const SavedInterpState &) = delete;

private:
    class SavedVariable
    {
    public:
        SavedVariable(Tcl_Interp *interp, const char *name)
            : name(name)
            , value(Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY))
        {
            if (value) {
                Tcl_IncrRefCount(value);
            }
        }
        SavedVariable(SavedVariable &&other) noexcept
            : name(other.name)
            , value(std::exchange(other.value, nullptr))
        {
        }
        ~SavedVariable()
        {
            if (value) {
                Tcl_DecrRefCount(value);
            }
        }

        // Writes only a value that changed, so that traces see no write otherwise.
        void restore(Tcl_Interp *interp)
        {
            Tcl_Obj *now = Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY);
            if (now == value) {
                return;
            }
            if (value) {
                Tcl_SetVar2Ex(interp, name, nullptr, value, TCL_GLOBAL_ONLY);
            } else {
                Tcl_UnsetVar2(interp, name, nullptr, TCL_GLOBAL_ONLY);
            }
        }

    private:
        const char *const name;
        Tcl_Obj *value;
    };

    Tcl_Interp *const interp;
    const Tcl_InterpState state;
    SavedVariable variables[2];
};

} // namespace

TclCompleter::TclCompleter(Tcl_Interp *interp)
    : interp(interp)
{
}

CompletionResult TclCompleter::complete(const QString &line, int cursor)
{
    CompletionResult result;
    cursor = qBound(0, cursor, line.size());
    result.start = cursor;
    if (!interp || Interpreter::isInterpDeleted(interp)) {
        return result;
    }
    // What the queries run (a trace, a timer while one waits) may delete the
    // interpreter with its console; it stays until they have returned.
    const Interpreter::TclPreserved preserved(interp);
    const SavedInterpState savedState(interp);
    failure.clear();

    const Word word = scan(line, cursor);
    const QString text = line.mid(word.start, cursor - word.start);
    const int nameStart = variableNameStart(text);
    result.start = word.start;
    if (nameStart >= 0) {
        result.start = word.start + nameStart;
        result.candidates = variables(text.mid(nameStart));
    } else if (word.index == 0) {
        result.candidates = commands(text);
    } else {
        std::optional<QStringList> found;
        if (word.index == 1) {
            found = subcommands(word.command, text);
            if (!found) {
                found = members(word.command, QString(), text);
            }
        } else if (word.index == 2) {
            found = members(word.command, word.subcommand, text);
        }
        if ((!found || found->isEmpty()) && looksLikePath(text)) {
            // Only the name after the last slash is completed and shown.
            const int slash = text.lastIndexOf(QLatin1Char('/'));
            result.start = word.start + slash + 1;
            found = paths(text.left(slash + 1), text.mid(slash + 1), word.quoted);
        }
        result.candidates = found.value_or(QStringList());
    }
    if (Interpreter::isInterpDeleted(interp)) {
        // The console has gone: nothing is completed and nothing said.
        return CompletionResult{cursor, QStringList(), QString()};
    }
    if (!failure.isEmpty()) {
        result.message = tr("Completion failed: %1").arg(failure);
    }
    return result;
}

QStringList TclCompleter::commands(const QString &word)
{
    QStringList names = asTyped(evaluateList({QStringLiteral("::info"), QStringLiteral("commands"), literalPattern(word) + QLatin1Char('*')})
                                    .value_or(QStringList()),
                                word);
    names << namespaces(word);
    return sorted(names);
}

// The namespaces whose names begin with @p word, each with "::" after it.
QStringList TclCompleter::namespaces(const QString &word)
{
    const int separator = word.lastIndexOf(QLatin1String("::"));
    QString parent = separator < 0 ? QString() : word.left(separator);
    if (!parent.startsWith(QLatin1String("::"))) {
        parent.prepend(QLatin1String("::"));
    }
    if (!isTrue({QStringLiteral("::namespace"), QStringLiteral("exists"), parent})) {
        return QStringList();
    }
    const QString tail = separator < 0 ? word : word.mid(separator + 2);
    const QString pattern = (parent == QLatin1String("::") ? parent : parent + QLatin1String("::")) + literalPattern(tail) + QLatin1Char('*');
    QStringList children;
    for (const QString &child : evaluateList({QStringLiteral("::namespace"), QStringLiteral("children"), parent, pattern}).value_or(QStringList())) {
        children << child + QLatin1String("::");
    }
    return asTyped(children, word);
}

QStringList TclCompleter::variables(const QString &name)
{
    const int paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        const QString array = name.left(paren);
        QStringList elements;
        const QStringList keys =
            evaluateList({QStringLiteral("::array"), QStringLiteral("names"), array, literalPattern(name.mid(paren + 1)) + QLatin1Char('*')})
                .value_or(QStringList());
        for (const QString &key : keys) {
            elements << QStringLiteral("%1(%2)").arg(array, key);
        }
        return sorted(elements);
    }
    QStringList names;
    const QStringList found = asTyped(
        evaluateList({QStringLiteral("::info"), QStringLiteral("vars"), literalPattern(name) + QLatin1Char('*')}).value_or(QStringList()), name);
    for (const QString &variable : found) {
        // An array's name is completed up to its "(".
        names << (isTrue({QStringLiteral("::array"), QStringLiteral("exists"), variable}) ? variable + QLatin1Char('(') : variable);
    }
    names << namespaces(name);
    return sorted(names);
}

// The slots, properties or signals that the subcommand of an object the
// host exposed takes: `gauge get le` completes to `level`; with no
// subcommand, the object's subcommands and slots.
std::optional<QStringList> TclCompleter::members(const QString &command, const QString &subcommand, const QString &word)
{
    const std::optional<QString> qualified = evaluate({QStringLiteral("::namespace"), QStringLiteral("which"), QStringLiteral("-command"),
                                                       withoutBackslashes(command)});
    if (!qualified || qualified->isEmpty()) {
        return std::nullopt;
    }
    const QStringList names = Interpreter::HostListing::of(interp).members(qualified->mid(2), withoutBackslashes(subcommand));
    if (names.isEmpty()) {
        return std::nullopt;
    }
    QStringList found;
    for (const QString &name : names) {
        if (name.startsWith(word)) {
            found << name;
        }
    }
    return found;
}

// Nothing when @p command is no ensemble, or one that cannot be asked safely.
std::optional<QStringList> TclCompleter::subcommands(const QString &command, const QString &word)
{
    const QString ensemble = withoutBackslashes(command);
    if (ensemble.isEmpty() || !isTrue({QStringLiteral("::namespace"), QStringLiteral("ensemble"), QStringLiteral("exists"), ensemble})) {
        return std::nullopt;
    }
    const auto option = [this, &ensemble](const char *name) {
        return evaluateList({QStringLiteral("::namespace"), QStringLiteral("ensemble"), QStringLiteral("configure"), ensemble,
                             QString::fromLatin1(name)})
            .value_or(QStringList());
    };
    if (!option("-parameters").isEmpty()) {
        return std::nullopt;
    }
    QStringList names = option("-subcommands");
    if (names.isEmpty()) {
        const QStringList map = option("-map");
        for (int i = 0; i < map.size(); i += 2) {
            names << map.at(i);
        }
    }
    if (names.isEmpty()) {
        // An ensemble of its namespace's exported commands says them when
        // called with a subcommand it lacks, unless a handler takes that.
        if (!option("-unknown").isEmpty()) {
            return std::nullopt;
        }
        const QString savedFailure = failure;
        evaluate({ensemble, QStringLiteral("\x01")});
        QString message = std::exchange(failure, savedFailure);
        const int list = message.indexOf(QLatin1String("must be "));
        if (list < 0) {
            return std::nullopt;
        }
        message = message.mid(list + 8);
        message.replace(QLatin1String(", or "), QLatin1String(", "));
        message.replace(QLatin1String(" or "), QLatin1String(", "));
        names = message.split(QLatin1String(", "));
    }
    QStringList matching;
    for (const QString &name : names) {
        if (name.startsWith(word)) {
            matching << name;
        }
    }
    return sorted(matching);
}

QStringList TclCompleter::paths(const QString &typedDirectory, const QString &typedName, bool quoted)
{
    const QString directory = withoutBackslashes(typedDirectory);
    const QString tail = withoutBackslashes(typedName);
    if (directory.isEmpty() && tail.startsWith(QLatin1Char('~'))) {
        // A user's home directory: glob would look the user up.
        return QStringList();
    }
    const QString pattern = literalPattern(tail) + QLatin1Char('*');
    const QString base = directory.isEmpty() ? QStringLiteral(".") : directory;
    const std::optional<QStringList> names = evaluateList(
        {QStringLiteral("::glob"), QStringLiteral("-nocomplain"), QStringLiteral("-tails"), QStringLiteral("-directory"), base, QStringLiteral("--"), pattern});
    if (!names) {
        return QStringList();
    }
    QStringList directories = evaluateList({QStringLiteral("::glob"), QStringLiteral("-nocomplain"), QStringLiteral("-tails"), QStringLiteral("-types"),
                                            QStringLiteral("d"), QStringLiteral("-directory"), base, QStringLiteral("--"), pattern})
                                  .value_or(QStringList());
    directories.sort();
    QStringList found;
    for (const QString &name : *names) {
        const bool isDirectory = std::binary_search(directories.cbegin(), directories.cend(), name);
        found << typedForm(name, quoted) + (isDirectory ? QStringLiteral("/") : QString());
    }
    return sorted(found);
}

Tcl_Obj *TclCompleter::run(const QStringList &words)
{
    if (Interpreter::isInterpDeleted(interp)) {
        return nullptr;
    }
    std::vector<Tcl_Obj *> objects;
    objects.reserve(words.size());
    for (const QString &word : words) {
        Tcl_Obj *object = newTclObj(word);
        Tcl_IncrRefCount(object);
        objects.push_back(object);
    }
    const int code = Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *object : objects) {
        Tcl_DecrRefCount(object);
    }
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(result);
    Tcl_ResetResult(interp);
    if (code != TCL_OK) {
        if (failure.isEmpty()) {
            failure = fromTclObj(result);
        }
        Tcl_DecrRefCount(result);
        return nullptr;
    }
    return result;
}

std::optional<QString> TclCompleter::evaluate(const QStringList &words)
{
    Tcl_Obj *result = run(words);
    if (!result) {
        return std::nullopt;
    }
    const QString text = fromTclObj(result);
    Tcl_DecrRefCount(result);
    return text;
}

std::optional<QStringList> TclCompleter::evaluateList(const QStringList &words)
{
    Tcl_Obj *result = run(words);
    if (!result) {
        return std::nullopt;
    }
    int count = 0;
    Tcl_Obj **elements = nullptr;
    std::optional<QStringList> items;
    if (Tcl_ListObjGetElements(nullptr, result, &count, &elements) == TCL_OK) {
        items.emplace();
        items->reserve(count);
        for (int i = 0; i < count; ++i) {
            *items << fromTclObj(elements[i]);
        }
    }
    Tcl_DecrRefCount(result);
    return items;
}

bool TclCompleter::isTrue(const QStringList &words)
{
    return evaluate(words).value_or(QString()) == QLatin1String("1");
}

} // namespace Completion
} // namespace Tcl
} // namespace Zolvan
