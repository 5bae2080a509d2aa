// The console's five Tcl commands with arbitrary argument vectors: each
// returns TCL_OK or TCL_ERROR with its own texts, and a failing call
// changes nothing (history, prompt, toolbar, pane).
//
// Input: the first byte picks the command, the second the number of words
// after it (0 to 5); then each word is one byte that picks a word from a
// list of likely ones, or, from 0xc0 on, a raw word of the next (byte & 0x3f)
// bytes, whatever they are.

#include "fuzzconsole.h"

#include <QAction>

#include <cstdint>
#include <memory>

namespace {

// wordsFrom picks from this list by the first byte modulo 5, so that divisor must follow the
// length. Reordering the names changes what stored inputs mean.
const char *const commandNames[] = {"history", "clear", "set_prompt", "add_toolbar_separator", "add_toolbar_action"};

// Mixes exact words, abbreviations, near misses and case variants with Tcl syntax characters and
// bytes that are not valid UTF-8. The position matters, as a selector byte picks a word by its
// index modulo the length.
const char *const likelyWords[] = {
    "",      "-",     "-h",       "-help",  "-helps", "-HELP", "c",      "cl",         "clear",   "clears", "l",
    "li",    "list",  "lists",    "-start", "-START", "-StArT", "start", "-star",      " ",       "\t",     "a b",
    "{",     "\"",    "[exit]",   "$x",     "\\",     "\xc3\xa9", "\xe2\x82", "\xff\xfe", "&Run",   "%",      "puts hi",
};

// The parts of the console the commands can change, taken before and after a call so that unwanted
// changes show up as well as missing ones.
struct State {
    QStringList history;
    QString prompt;
    QStringList toolbar;
    QStringList pane;

    bool operator==(const State &other) const
    {
        return history == other.history && prompt == other.prompt && toolbar == other.toolbar && pane == other.pane;
    }
};

State stateOf(const ConsoleFixture &fixture)
{
    return {FuzzHistory::of(*fixture.console), fixture.promptText(), fixture.toolbarTexts(), fixture.lines()};
}

QString describeState(const State &state)
{
    return QStringLiteral("history: %1\nprompt: %2\ntoolbar: %3\npane: %4\n")
        .arg(state.history.join(QLatin1Char('|')), state.prompt, state.toolbar.join(QLatin1Char('|')), state.pane.join(QLatin1Char('|')));
}

// Tcl_GetIndexFromObjStruct with flags 0: an exact match, or a non-empty
// abbreviation of exactly one entry.
int lookUp(const QByteArray &word, const QList<QByteArray> &table, int &abbreviations)
{
    abbreviations = 0;
    int found = -1;
    for (int i = 0; i < table.size(); ++i) {
        // An exact match wins at once, even where the word is also the start of another entry.
        if (word == table.at(i)) {
            abbreviations = 1;
            return i;
        }
        // An empty word matches each entry here. The return below rejects it, but the count still
        // decides the error text: "ambiguous" for clear and list, "bad" for -help alone.
        if (table.at(i).startsWith(word)) {
            ++abbreviations;
            found = i;
        }
    }
    return word.isEmpty() || abbreviations != 1 ? -1 : found;
}

// Builds the message for a failed lookUp; the count must come from that same call. For "x" and the
// table clear, list it gives: bad command "x": must be clear or list. From three entries on, a
// comma also precedes the "or".
QByteArray lookUpError(const QByteArray &word, const QList<QByteArray> &table, const char *kind, int abbreviations)
{
    QByteArray choices = table.at(0);
    for (int i = 1; i < table.size(); ++i) {
        choices += (i + 1 == table.size() ? (table.size() > 2 ? ", or " : " or ") : ", ") + table.at(i);
    }
    return (abbreviations > 1 ? QByteArray("ambiguous ") : QByteArray("bad ")) + kind + " \"" + word + "\": must be " + choices;
}

struct Outcome {
    int code;
    QByteArray result;
};

QByteArray historyListing(const QStringList &history)
{
    QByteArray listing;
    // The number column is 4 wide up to nine entries and 5 from ten on, for the whole list, so the
    // first line changes too once a tenth command is added.
    const int width = history.size() <= 9 ? 4 : 5;
    for (int i = 0; i < history.size(); ++i) {
        listing += QByteArray::number(i + 1).rightJustified(width, ' ') + "  " + tclString(history.at(i)) + '\n';
    }
    return listing;
}

// What each command must do with @p words (the command name first), and the
// state it must leave behind.
Outcome expectedOutcome(const QList<QByteArray> &words, const State &before, State &after)
{
    // Starts from "nothing changed". Each branch edits only what its command may alter, so the
    // error returns leave the state equal to the one before.
    after = before;
    const QByteArray &command = words.at(0);
    const int argc = words.size();
    const QList<QByteArray> helpTable{"-help"};
    int abbreviations = 0;

    if (command == "history") {
        const QByteArray usage = "# Usage: history -help        | This message.\n"
                                 "#        clear                | Clears the recent history\n"
                                 "#        list                 | Displays the previous executed commands.\n";
        // Abbreviations count, so "-h" and even "-" ask for help, and words after it are ignored.
        if (argc == 1 || lookUp(words.at(1), helpTable, abbreviations) == 0) {
            return {TCL_OK, usage};
        }
        const QList<QByteArray> subcommands{"clear", "list"};
        const int subcommand = lookUp(words.at(1), subcommands, abbreviations);
        if (subcommand < 0) {
            return {TCL_ERROR, lookUpError(words.at(1), subcommands, "command", abbreviations)};
        }
        // The word after the subcommand can only ask for help: "history clear x" is an error and
        // clears nothing, and "history clear -h" shows the usage, also without clearing.
        if (argc > 2) {
            if (lookUp(words.at(2), helpTable, abbreviations) != 0) {
                return {TCL_ERROR, lookUpError(words.at(2), helpTable, "option", abbreviations)};
            }
            return {TCL_OK, subcommand == 0 ? QByteArray("# Usage: history clear\n") : QByteArray("# Usage: history list\n")};
        }
        if (subcommand == 0) {
            after.history.clear();
            return {TCL_OK, QByteArray()};
        }
        return {TCL_OK, historyListing(before.history)};
    }
    if (command == "clear") {
        // Extra words are accepted and ignored.
        after.pane.clear();
        return {TCL_OK, QByteArray()};
    }
    if (command == "set_prompt") {
        if (argc != 2) {
            return {TCL_ERROR, "wrong # args: should be \"set_prompt string\"\n"};
        }
        // Only the empty word is refused; a single space is a valid prompt.
        if (words.at(1).isEmpty()) {
            return {TCL_ERROR, "Prompt cannot be blank"};
        }
        after.prompt = tclText(words.at(1));
        return {TCL_OK, QByteArray()};
    }
    const QByteArray startUsage = "\tuse -start to  add to the beginning of the toolbar:\n";
    // Compared without regard to case but in full: "-StArT" counts, "-star" does not.
    auto isStart = [](const QByteArray &word) { return tclText(word).toLower() == QLatin1String("-start"); };
    if (command == "add_toolbar_separator") {
        if (argc > 2) {
            return {TCL_ERROR, "wrong # args: add_toolbar_separator [-start]\n" + startUsage};
        }
        // Another word than -start is no error; the separator then goes to the end.
        if (argc == 2 && isStart(words.at(1))) {
            after.toolbar.prepend(QStringLiteral("|"));
        } else {
            after.toolbar.append(QStringLiteral("|"));
        }
        return {TCL_OK, QByteArray()};
    }
    // Only add_toolbar_action gets this far, as the other four commands have returned above.
    if (argc != 3 && argc != 4) {
        return {TCL_ERROR, "wrong # args: add_toolbar_action \"name\" \"action\" [-start]\n" + startUsage
                               + "\t  name:  name of the action\n\taction:  tcl callback function when the action is triggered\n"};
    }
    const QString name = tclText(words.at(1));
    if (argc == 4 && isStart(words.at(3))) {
        after.toolbar.prepend(name);
    } else {
        after.toolbar.append(name);
    }
    return {TCL_OK, QByteArray()};
}

// Bytes 00 02 06 03 give "history c -help": command 0, two words, then entries 6 and 3 of the
// likely words. An input that ends early gives fewer words than its count asks for, and one under
// two bytes gives none, which the caller skips.
QList<QByteArray> wordsFrom(const uint8_t *data, size_t size)
{
    QList<QByteArray> words;
    if (size < 2) {
        return words;
    }
    words << commandNames[data[0] % 5];
    const int count = data[1] % 6;
    size_t position = 2;
    for (int i = 0; i < count && position < size; ++i) {
        const uint8_t selector = data[position++];
        if (selector < 0xc0) {
            words << likelyWords[selector % (sizeof(likelyWords) / sizeof(likelyWords[0]))];
            continue;
        }
        // The length is at most 63 and is cut to the bytes left, so a raw word stays inside the
        // input. Selector 0xc0 gives an empty word.
        const size_t length = std::min<size_t>(selector & 0x3f, size - position);
        QByteArray word(reinterpret_cast<const char *>(data + position), int(length));
        position += length;
        // Tcl keeps NUL inside a string as the two bytes C0 80.
        word.replace(QByteArray(1, '\0'), QByteArray("\xc0\x80"));
        words << word;
    }
    return words;
}

ConsoleFixture *fixture = nullptr;
Tcl_Interp *interp = nullptr;
// Recorded once at start, before an input can add to the toolbar; resetConsole removes whatever is
// not in this list.
QList<QAction *> initialActions;
QStringList initialToolbar;

// Back to the same start for every input: two commands in the history, the
// default prompt, the toolbar as built, one line in the pane.
void resetConsole()
{
    // actions() returns a copy of the list, so removing an action does not disturb the loop.
    for (QAction *action : fixture->toolbar()->actions()) {
        if (!initialActions.contains(action)) {
            fixture->toolbar()->removeAction(action);
            delete action;
        }
    }
    FuzzHistory::clear(*fixture->console);
    fixture->console->setPrompt(QStringLiteral(">>>"));
    fixture->console->executeCommand(QStringLiteral("set seeded 1"), false);
    fixture->console->executeCommand(QStringLiteral("set seeded \u20ac"), false);
    // Comes after the seeding commands, so that whatever they left in the pane is gone before the
    // one line is written.
    fixture->console->clearContent();
    fixture->console->echoOutput(QStringLiteral("before"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzStartApplication(argc, argv);
    fixture = new ConsoleFixture;
    interp = fuzzTclInterp(*fixture);
    initialActions = fixture->toolbar()->actions();
    initialToolbar = fixture->toolbarTexts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> words = wordsFrom(data, size);
    if (words.isEmpty()) {
        return 0;
    }
    resetConsole();
    const State before = stateOf(*fixture);
    // Checked before the call, so that leftovers from an earlier input are not blamed on this one.
    fuzzCheck(before.toolbar == initialToolbar, "the toolbar was not reset", describeState(before));

    std::vector<Tcl_Obj *> objects;
    for (const QByteArray &word : words) {
        objects.push_back(Tcl_NewStringObj(word.constData(), word.size()));
        // Tcl_EvalObjv needs the caller to hold a reference to each word for the whole call; they
        // are released once the result has been copied.
        Tcl_IncrRefCount(objects.back());
    }
    // The words are passed as they are, without parsing or substitution, so "[exit]" and "$x"
    // reach the command as plain text.
    const int code = Tcl_EvalObjv(interp, int(objects.size()), objects.data(), TCL_EVAL_GLOBAL);
    int resultLength = 0;
    const char *resultBytes = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &resultLength);
    // A copy, because the bytes belong to the result object, which the reset below may free.
    const QByteArray result(resultBytes, resultLength);
    for (Tcl_Obj *object : objects) {
        Tcl_DecrRefCount(object);
    }
    Tcl_ResetResult(interp);

    QString call;
    for (const QByteArray &word : words) {
        // In hex, since a raw word need not be readable text.
        call += QStringLiteral("[%1] ").arg(QString::fromLatin1(word.toHex(' ')));
    }
    State expectedAfter;
    const Outcome expected = expectedOutcome(words, before, expectedAfter);
    const State after = stateOf(*fixture);
    fuzzCheck(code == TCL_OK || code == TCL_ERROR, "neither TCL_OK nor TCL_ERROR", call);
    fuzzCheck(code == expected.code, "unexpected completion code",
              call + QStringLiteral("\ngot %1: %2").arg(code).arg(QString::fromLatin1(result.toHex(' '))));
    fuzzCheck(result == expected.result, "unexpected result text",
              call + QStringLiteral("\ngot: %1\nwanted: %2").arg(QString::fromLatin1(result.toHex(' ')), QString::fromLatin1(expected.result.toHex(' '))));
    if (code == TCL_ERROR) {
        // Does not rely on expectedOutcome, so it holds even if the model of a failing call is
        // wrong.
        fuzzCheck(after == before, "a failing call changed the console", call + QLatin1Char('\n') + describeState(before) + describeState(after));
    }
    fuzzCheck(after == expectedAfter, "the console is not as the call leaves it",
              call + QLatin1Char('\n') + describeState(expectedAfter) + describeState(after));
    return 0;
}
