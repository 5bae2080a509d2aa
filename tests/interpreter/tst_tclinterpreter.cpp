/*
 * Checks TclInterpreter, which wraps a Tcl interpreter with Tk loaded: initialisation, scripts and
 * their results, text conversion, registered commands and the help that lists them, and copies
 * that share one Tcl interpreter. A typical test calls initInterpreter, then addCommand, then
 * executeCommand, and compares the returned text or the message of the TclException thrown. A
 * TclCommandEntry carries a call from Tcl to a member function of its owner, so both must outlive
 * the registered command. The lifetime tests count deletions through a callback planted inside the
 * Tcl interpreter.
 */
#include <zolvantcl/interpreter/tclcommandentry.h>
#include <zolvantcl/interpreter/tclexception.h>
#include <zolvantcl/interpreter/tclinterpreter.h>

#include "../loggedmessages.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace Zolvan::Tcl::Interpreter;

namespace {

const QString notInitialized = QStringLiteral("Tcl Interpreter has not been initialized");

// Returned by pointer so that a test can destroy the interpreter at a moment of its choosing.
std::unique_ptr<TclInterpreter> initialisedInterpreter()
{
    auto interpreter = std::make_unique<TclInterpreter>("tst_tclinterpreter");
    interpreter->initInterpreter();
    return interpreter;
}

// Turns a throw into text, so that one comparison checks both that something was thrown and what
// it said. Exceptions other than TclException pass through and fail the test.
QString thrownMessage(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const TclException &e) {
        return e.getMessage();
    }
    // Differs from every message the tests expect, so a missing exception shows up as a failed
    // comparison.
    return QStringLiteral("<nothing thrown>");
}

// This and the next function do the same through Tcl's two command signatures, words as objects
// and words as strings; the type of the pointer selects the addCommand overload.
int doNothingObjCommand(ClientData, Tcl_Interp *, int, Tcl_Obj *const *)
{
    return TCL_OK;
}

int doNothingCommand(ClientData, Tcl_Interp *, int, const char **)
{
    return TCL_OK;
}

// Counts deletions of the Tcl interpreter that evaluates it.
int watchDeletionCommand(ClientData clientData, Tcl_Interp *interp, int, const char **)
{
    // clientData is the counter given to addCommand, and it must outlive the Tcl interpreter
    // because the callback writes to it during deletion. Each evaluation adds another callback, so
    // the tests run the command once per interpreter. The lambda captures nothing, as only then
    // does it convert to the plain function pointer Tcl takes.
    Tcl_CallWhenDeleted(interp, [](ClientData counter, Tcl_Interp *) { ++*static_cast<int *>(counter); }, clientData);
    return TCL_OK;
}

// An owner whose handler records what dispatch hands it.
struct RecordingOwner {
    int handle(void *clientData, Tcl_Interp *, int argc, const char **argv)
    {
        receivedClientData = clientData;
        receivedArgc = argc;
        // Cleared so that the list holds the words of the latest call alone.
        receivedArgv.clear();
        for (int i = 0; i < argc; ++i) {
            // The words belong to Tcl and may be gone after the return, so they are copied,
            // decoded from UTF-8.
            receivedArgv << QString::fromUtf8(argv[i]);
        }
        return code;
    }
    void *receivedClientData = nullptr;
    int receivedArgc = 0;
    QStringList receivedArgv;
    // Set by a test to choose the completion code the next call returns to Tcl.
    int code = TCL_OK;
};

// Builds one expected line of the help listing. The name is padded to width: "help" at 12 gets
// eight spaces, and then comes the separator " | ".
QString helpLine(const QString &name, int width, const QString &description)
{
    return QStringLiteral("# ") + name.leftJustified(width) + QStringLiteral(" | ") + description + QLatin1Char('\n');
}

using Operation = std::function<void(TclInterpreter &)>;

} // namespace

// Lets an Operation travel through the QVariant behind addColumn and QFETCH. The macro has to
// stand outside the unnamed namespace, at global scope.
Q_DECLARE_METATYPE(Operation)

class TclInterpreterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operationsBeforeInit_data();
    void operationsBeforeInit();
    void helpCommandNameInEveryState();
    void secondInitDoesNothing();
    void executeCommandResult_data();
    void executeCommandResult();
    void tclErrorThrowsItsMessage();
    void whatIsTheSameForEveryMessage();
    void nonAsciiRoundTrip_data();
    void nonAsciiRoundTrip();
    void helpOnFreshInterpreter();
    void helpWithArgumentsFails_data();
    void helpWithArgumentsFails();
    void helpListsInNameOrderWithStableWidth();
    void registeringTwiceKeepsOneEntry();
    void removingUnknownNameIsSilent();
    void removingUnknownNameIsLoggedWhenAsked_data();
    void removingUnknownNameIsLoggedWhenAsked();
    void removeCommandRemovesWhatWasRegistered_data();
    void removeCommandRemovesWhatWasRegistered();
    void commandEntryDispatchesToOwner();
    void commandEntryRejectsEmptyName();
    void copiesDeleteTheirTclInterpreterOnce_data();
    void copiesDeleteTheirTclInterpreterOnce();
    void assignmentDeletesTheDisplacedTclInterpreter();
};

// Every operation that needs Tcl refuses to run before initInterpreter.
void TclInterpreterTest::operationsBeforeInit_data()
{
    QTest::addColumn<Operation>("operation");
    // Static so that the lambdas below can name it without a capture. Its procedures are all null,
    // which does no harm because the calls are expected to throw before using them.
    static Tcl_ChannelType type{};
    QTest::newRow("executeCommand") << Operation([](TclInterpreter &i) { i.executeCommand(QStringLiteral("set x 1")); });
    QTest::newRow("addCommand object form")
        << Operation([](TclInterpreter &i) { i.addCommand(QStringLiteral("x"), &doNothingObjCommand, nullptr, QStringLiteral("x")); });
    QTest::newRow("addCommand string form")
        << Operation([](TclInterpreter &i) { i.addCommand(QStringLiteral("x"), &doNothingCommand, nullptr, QStringLiteral("x")); });
    QTest::newRow("removeCommand") << Operation([](TclInterpreter &i) { i.removeCommand(QStringLiteral("x")); });
    QTest::newRow("registerStdOutChannel") << Operation([](TclInterpreter &i) { i.registerStdOutChannel(&type, nullptr); });
    QTest::newRow("registerStdErrChannel") << Operation([](TclInterpreter &i) { i.registerStdErrChannel(&type, nullptr); });
}

void TclInterpreterTest::operationsBeforeInit()
{
    QFETCH(Operation, operation);
    TclInterpreter interpreter("tst_tclinterpreter");
    QCOMPARE(thrownMessage([&] { operation(interpreter); }), notInitialized);
    // The refused call must leave nothing behind that would keep a later initialisation from
    // working.
    interpreter.initInterpreter();
    QCOMPARE(interpreter.executeCommand(QStringLiteral("set x ok")), QStringLiteral("ok"));
}

// getHelpCommand has no precondition.
void TclInterpreterTest::helpCommandNameInEveryState()
{
    TclInterpreter interpreter("tst_tclinterpreter");
    QCOMPARE(interpreter.getHelpCommand(), QStringLiteral("help"));
    interpreter.initInterpreter();
    QCOMPARE(interpreter.getHelpCommand(), QStringLiteral("help"));
}

// A second initInterpreter neither fails nor registers help again.
void TclInterpreterTest::secondInitDoesNothing()
{
    auto interpreter = initialisedInterpreter();
    // A variable set before the second call shows whether the Tcl interpreter was replaced: a new
    // one would not know it.
    interpreter->executeCommand(QStringLiteral("set keep 1"));
    interpreter->initInterpreter();
    QCOMPARE(interpreter->executeCommand(QStringLiteral("set keep")), QStringLiteral("1"));
    // The width is 12, the four letters of "help" plus 8; a second registration could show as a
    // further line.
    QCOMPARE(interpreter->executeCommand(QStringLiteral("help")), QStringLiteral("# Available Commands :\n") + helpLine(QStringLiteral("help"), 12, QStringLiteral("Display help")));
    // The main window is still there and still withdrawn, so the second call has not brought it
    // up.
    QCOMPARE(interpreter->executeCommand(QStringLiteral("wm state .")), QStringLiteral("withdrawn"));
}

// Scripts return their result text; every completion code but TCL_ERROR is success.
void TclInterpreterTest::executeCommandResult_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    QTest::newRow("variable") << QStringLiteral("set x 5") << QStringLiteral("5");
    // A null QString is used for both columns; it compares equal to an empty one, so either kind
    // of empty result passes.
    QTest::newRow("empty script") << QString() << QString();
    QTest::newRow("return") << QStringLiteral("return 7") << QStringLiteral("7");
    QTest::newRow("return code") << QStringLiteral("return -code ok done") << QStringLiteral("done");
    // The result is that of the last command, 2 * 3, and not of the two assignments before it.
    QTest::newRow("multi-line") << QStringLiteral("set a 2\nset b 3\nexpr {$a * $b}") << QStringLiteral("6");
    // winfo is a Tk command and fails in an interpreter that has only Tcl.
    QTest::newRow("Tk is loaded") << QStringLiteral("winfo exists .") << QStringLiteral("1");
}

void TclInterpreterTest::executeCommandResult()
{
    QFETCH(QString, script);
    QFETCH(QString, result);
    auto interpreter = initialisedInterpreter();
    QCOMPARE(interpreter->executeCommand(script), result);
}

// A Tcl error is thrown with exactly Tcl's message, and the interpreter stays usable.
void TclInterpreterTest::tclErrorThrowsItsMessage()
{
    auto interpreter = initialisedInterpreter();
    QCOMPARE(thrownMessage([&] { interpreter->executeCommand(QStringLiteral("error boom")); }), QStringLiteral("boom"));
    QCOMPARE(thrownMessage([&] { interpreter->executeCommand(QStringLiteral("no_such_command")); }), QStringLiteral("invalid command name \"no_such_command\""));
    // Run after two errors in a row, to show that no error state is left over.
    QCOMPARE(interpreter->executeCommand(QStringLiteral("expr {1 + 1}")), QStringLiteral("2"));
}

// what() is std::exception's own text and never the message.
void TclInterpreterTest::whatIsTheSameForEveryMessage()
{
    const TclException first(QStringLiteral("one"));
    const TclException second(QStringLiteral("two"));
    QCOMPARE(QByteArray(first.what()), QByteArray(second.what()));
    // Compared with a fresh std::exception because the text is up to the standard library and
    // cannot be written here as a literal.
    QCOMPARE(QByteArray(first.what()), QByteArray(std::exception().what()));
    // The message has to survive copying, since an exception may be copied on its way to the
    // handler.
    const TclException copy(first);
    QCOMPARE(copy.getMessage(), QStringLiteral("one"));
}

// Text outside ASCII reaches Tcl as characters and comes back unchanged.
void TclInterpreterTest::nonAsciiRoundTrip_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    // Four characters, but nine bytes in UTF-8 (2 + 2 + 2 + 3). A script taken as single bytes
    // would give 9.
    QTest::newRow("string length counts characters") << QStringLiteral("string length \"\u00e4\u00f6\u00fc\u20ac\"") << QStringLiteral("4");
    QTest::newRow("value round trip") << QStringLiteral("set s \"Gr\u00fc\u00dfe \u20ac \u65e5\u672c\"") << QStringLiteral("Gr\u00fc\u00dfe \u20ac \u65e5\u672c");
    QTest::newRow("error message") << QStringLiteral("catch {error \"\u00e9chec\"} m; set m") << QStringLiteral("\u00e9chec");
    // Tcl stores U+0000 inside a string as the two bytes C0 80, which have to come back as the one
    // character.
    QTest::newRow("NUL made by Tcl") << QStringLiteral("set x a\\0b") << QStringLiteral("a\u0000b");
    // A script passed on as a zero-terminated string would end after the a. Counting 3 shows that
    // its length went with it.
    QTest::newRow("NUL in the script") << QStringLiteral("string length {a\u0000b}") << QStringLiteral("3");
    QTest::newRow("NUL round trip") << QStringLiteral("set x {a\u0000b}") << QStringLiteral("a\u0000b");
    // A converter that takes a leading U+FEFF for an encoding mark would drop it; here it is part
    // of the value.
    QTest::newRow("byte order mark first") << QStringLiteral("set s \\ufeffhi") << QStringLiteral("\ufeffhi");
    // This character is a surrogate pair in a QString and four bytes in UTF-8, so it tests the
    // conversion both ways where one character is not one code unit.
    QTest::newRow("beyond U+FFFF") << QStringLiteral("set s \"\U0001f600 \u00e9\"") << QStringLiteral("\U0001f600 \u00e9");
}

void TclInterpreterTest::nonAsciiRoundTrip()
{
    QFETCH(QString, script);
    QFETCH(QString, result);
    auto interpreter = initialisedInterpreter();
    QCOMPARE(interpreter->executeCommand(script), result);
}

// A fresh interpreter lists only help, its name field 8 wider than the name.
void TclInterpreterTest::helpOnFreshInterpreter()
{
    auto interpreter = initialisedInterpreter();
    // Written out in full instead of with helpLine, so that the helper's own layout is tied to a
    // literal text.
    QCOMPARE(interpreter->executeCommand(QStringLiteral("help")),
             QStringLiteral("# Available Commands :\n# help         | Display help\n"));
}

// Any word after help is refused with the usage text alone.
void TclInterpreterTest::helpWithArgumentsFails_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("one word") << QStringLiteral("help me");
    QTest::newRow("two words") << QStringLiteral("help a b");
    // Braces around nothing still make a word, so the number of words counts and not their
    // content.
    QTest::newRow("empty word") << QStringLiteral("help {}");
}

void TclInterpreterTest::helpWithArgumentsFails()
{
    QFETCH(QString, script);
    auto interpreter = initialisedInterpreter();
    // The line break at the end is part of the message.
    QCOMPARE(thrownMessage([&] { interpreter->executeCommand(script); }), QStringLiteral("wrong # args: help\n"));
}

// Names sort by QString order (upper case first), and removing the longest keeps the column.
void TclInterpreterTest::helpListsInNameOrderWithStableWidth()
{
    auto interpreter = initialisedInterpreter();
    interpreter->addCommand(QStringLiteral("zeta"), &doNothingCommand, nullptr, QStringLiteral("Last"));
    interpreter->addCommand(QStringLiteral("a_very_long_name"), &doNothingObjCommand, nullptr, QStringLiteral("Long"));
    // "%1" must come out as it is; a listing built by chained QString::arg calls would take it for
    // a placeholder.
    interpreter->addCommand(QStringLiteral("Zulu"), &doNothingCommand, nullptr, QStringLiteral("Upper %1 case"));
    interpreter->removeCommand(QStringLiteral("a_very_long_name"));

    // The removed name had 16 characters and 8 are added, giving 24. Computed anew from the names
    // that are left, it would be 4 + 8 = 12.
    const int width = 16 + 8;
    QCOMPARE(interpreter->executeCommand(QStringLiteral("help")),
             QStringLiteral("# Available Commands :\n") + helpLine(QStringLiteral("Zulu"), width, QStringLiteral("Upper %1 case"))
                 + helpLine(QStringLiteral("help"), width, QStringLiteral("Display help")) + helpLine(QStringLiteral("zeta"), width, QStringLiteral("Last")));
    // Removal has to reach Tcl as well as the listing.
    QCOMPARE(thrownMessage([&] { interpreter->executeCommand(QStringLiteral("a_very_long_name")); }),
             QStringLiteral("invalid command name \"a_very_long_name\""));
}

// The second registration of a name replaces its description and its Tcl command.
void TclInterpreterTest::registeringTwiceKeepsOneEntry()
{
    auto interpreter = initialisedInterpreter();
    interpreter->addCommand(QStringLiteral("twice"), &doNothingCommand, nullptr, QStringLiteral("First"));
    // The second registration uses the other command signature, so replacing has to work across
    // the two forms.
    interpreter->addCommand(QStringLiteral("twice"), &doNothingObjCommand, nullptr, QStringLiteral("Second"));
    QCOMPARE(interpreter->executeCommand(QStringLiteral("help")),
             QStringLiteral("# Available Commands :\n") + helpLine(QStringLiteral("help"), 13, QStringLiteral("Display help"))
                 + helpLine(QStringLiteral("twice"), 13, QStringLiteral("Second")));
    QCOMPARE(interpreter->executeCommand(QStringLiteral("twice")), QString());
}

// Removing a name nobody registered raises nothing and changes nothing.
void TclInterpreterTest::removingUnknownNameIsSilent()
{
    auto interpreter = initialisedInterpreter();
    // The listing stands for the interpreter's registered commands, and is compared whole before
    // and after.
    const QString before = interpreter->executeCommand(QStringLiteral("help"));
    interpreter->removeCommand(QStringLiteral("never_registered"));
    QCOMPARE(interpreter->executeCommand(QStringLiteral("help")), before);
}

// The same shows in the interpreter's category at debug level, and only
// when the host turns that category on.
void TclInterpreterTest::removingUnknownNameIsLoggedWhenAsked_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("expected");
    const QStringList logged{QStringLiteral("zolvan.tcl.interpreter: removeCommand: no command never_registered to remove")};
    QTest::newRow("no rules") << QString() << QStringList();
    QTest::newRow("the category's debug on") << QStringLiteral("zolvan.tcl.interpreter.debug=true") << logged;
    QTest::newRow("all of the library's on") << QStringLiteral("zolvan.*.debug=true") << logged;
    // Rules for higher levels must not let the debug message through.
    QTest::newRow("its info and warnings only") << QStringLiteral("zolvan.tcl.interpreter.info=true\nzolvan.tcl.interpreter.warning=true")
                                                << QStringList();
    QTest::newRow("another category on") << QStringLiteral("zolvan.tcl.notifier.debug=true") << QStringList();
}

void TclInterpreterTest::removingUnknownNameIsLoggedWhenAsked()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    auto interpreter = initialisedInterpreter();
    // Made after the interpreter, so that anything logged during initialisation stays out of the
    // list.
    const LoggedMessages log(rules);
    interpreter->removeCommand(QStringLiteral("never_registered"));
    QCOMPARE(log.messages, expected);
}

// Regression: removeCommand deleted by name, so a command a script had renamed
// outlived it and called into its owner's freed record. It deletes the
// command it registered, whatever it is called now, and nothing a script made
// under the name.
void TclInterpreterTest::removeCommandRemovesWhatWasRegistered_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    // info commands returns the names that match, so an empty result means the renamed command is
    // gone.
    QTest::newRow("renamed") << QStringLiteral("rename record moved") << QStringLiteral("info commands moved") << QString();
    QTest::newRow("moved into a namespace") << QStringLiteral("namespace eval ns {}; rename record ns::moved")
                                            << QStringLiteral("info commands ns::moved") << QString();
    // Defining the procedure makes Tcl delete the registered command, so there is nothing left to
    // remove and the procedure must survive.
    QTest::newRow("replaced by a procedure") << QStringLiteral("proc record {} {return mine}") << QStringLiteral("record") << QStringLiteral("mine");
    // The result is a list of two: nothing is called moved any more, and the procedure answers
    // "mine".
    QTest::newRow("renamed, a procedure made under its name") << QStringLiteral("rename record moved; proc record {} {return mine}")
                                                              << QStringLiteral("list [info commands moved] [record]") << QStringLiteral("{} mine");
    // Renaming to an empty name deletes a command in Tcl, which frees the name for the procedure.
    QTest::newRow("deleted, a procedure made under its name") << QStringLiteral("rename record {}; proc record {} {return mine}")
                                                              << QStringLiteral("record") << QStringLiteral("mine");
}

void TclInterpreterTest::removeCommandRemovesWhatWasRegistered()
{
    QFETCH(QString, script);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    using Entry = TclCommandEntry<RecordingOwner, const char **>;
    auto owner = std::make_unique<RecordingOwner>();
    auto entry = std::make_unique<Entry>(owner.get(), &RecordingOwner::handle, QStringLiteral("record"), QStringLiteral("Records its call"));
    auto interpreter = initialisedInterpreter();
    // dispatch receives the entry as its client data, so the entry must live for as long as Tcl
    // can call the command.
    interpreter->addCommand(entry->name(), &Entry::dispatch, entry.get(), entry->description());
    interpreter->executeCommand(script);

    // Uses the registered name in every row, even where the command now has another one or the
    // name belongs to a procedure.
    interpreter->removeCommand(QStringLiteral("record"));
    // Entry and owner are freed before the checks, so a command that survived the removal would
    // call into freed memory.
    entry.reset();
    owner.reset();
    QCOMPARE(interpreter->executeCommand(check), expected);
    // Holds for all rows: the name was removed, lies inside a namespace or was not used at all.
    QCOMPARE(thrownMessage([&] { interpreter->executeCommand(QStringLiteral("moved")); }), QStringLiteral("invalid command name \"moved\""));
}

// dispatch hands the record, the count and the words to the owner's handler and returns its code.
void TclInterpreterTest::commandEntryDispatchesToOwner()
{
    using Entry = TclCommandEntry<RecordingOwner, const char **>;
    RecordingOwner owner;
    // Entry and owner are declared before the interpreter, so they are destroyed after it.
    Entry entry(&owner, &RecordingOwner::handle, QStringLiteral("record"), QStringLiteral("Records its call"));
    auto interpreter = initialisedInterpreter();
    interpreter->addCommand(entry.name(), &Entry::dispatch, &entry, entry.description());

    // The handler sets no result, so the command returns empty text.
    QCOMPARE(interpreter->executeCommand(QStringLiteral("record one {two words} \u20ac")), QString());
    // The client data is the entry itself and not the owner.
    QCOMPARE(owner.receivedClientData, static_cast<void *>(&entry));
    // The command's own name counts as a word, and the braces hold "two words" together: 1 + 3 =
    // 4.
    QCOMPARE(owner.receivedArgc, 4);
    QCOMPARE(owner.receivedArgv, QStringList({QStringLiteral("record"), QStringLiteral("one"), QStringLiteral("two words"), QStringLiteral("\u20ac")}));

    // catch returns the completion code of its script, which makes the handler's code visible: 1
    // for TCL_ERROR, 3 for TCL_BREAK.
    owner.code = TCL_ERROR;
    QCOMPARE(interpreter->executeCommand(QStringLiteral("catch record")), QStringLiteral("1"));
    owner.code = TCL_BREAK;
    QCOMPARE(interpreter->executeCommand(QStringLiteral("catch record")), QStringLiteral("3"));
}

// A command needs a name.
void TclInterpreterTest::commandEntryRejectsEmptyName()
{
    using Entry = TclCommandEntry<RecordingOwner, const char **>;
    RecordingOwner owner;
    // The first name is null, the second empty but not null; both have to be refused with the same
    // text.
    for (const QString &name : {QString(), QStringLiteral("")}) {
        try {
            Entry entry(&owner, &RecordingOwner::handle, name, QStringLiteral("x"));
            // Reached only if the constructor accepted the name.
            QFAIL("no exception");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("cmdName cannot be null or empty"));
        }
    }
}

// Copies share one Tcl interpreter, deleted once with the last of them, whatever the order;
// help through a survivor never reaches a destroyed object.
void TclInterpreterTest::copiesDeleteTheirTclInterpreterOnce_data()
{
    QTest::addColumn<QList<int>>("destructionOrder");
    // All six orders in which three objects can be destroyed.
    const QList<QList<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const QList<int> &order : orders) {
        // The order doubles as the row name, such as "021".
        QTest::newRow(qPrintable(QStringLiteral("%1%2%3").arg(order[0]).arg(order[1]).arg(order[2]))) << order;
    }
}

void TclInterpreterTest::copiesDeleteTheirTclInterpreterOnce()
{
    QFETCH(QList<int>, destructionOrder);
    // Declared before the objects so that it outlives them; the deletion callback writes to it.
    int deletions = 0;
    std::unique_ptr<TclInterpreter> objects[3];
    objects[0] = initialisedInterpreter();
    objects[0]->addCommand(QStringLiteral("watch"), &watchDeletionCommand, &deletions, QStringLiteral("Watch"));
    // Plants the callback once in the Tcl interpreter that all three objects will share.
    objects[0]->executeCommand(QStringLiteral("watch"));
    objects[1] = std::make_unique<TclInterpreter>(*objects[0]);
    // Added after the copy was made, so the original's own list lacks it. This lets a listing show
    // which object answered help.
    objects[1]->addCommand(QStringLiteral("only_in_copy"), &doNothingCommand, nullptr, QStringLiteral("Copy"));
    // Starts out uninitialised and is then assigned from the first copy, which covers assignment
    // over an object that has no Tcl interpreter yet.
    objects[2] = std::make_unique<TclInterpreter>("tst_tclinterpreter");
    *objects[2] = *objects[1];

    for (int index : destructionOrder) {
        objects[index].reset();
        const bool survivors = objects[0] || objects[1] || objects[2];
        // The count must stay 0 while any object is left and become exactly 1 with the last; 2
        // would mean a double deletion.
        QCOMPARE(deletions, survivors ? 0 : 1);
        for (const auto &survivor : objects) {
            if (survivor) {
                // Run through each survivor, since a help command still bound to a destroyed
                // object would read freed memory. In the order 1, 0, 2 the listing lacks "Copy"
                // after the first step and shows it after the second.
                const QString listing = survivor->executeCommand(QStringLiteral("help"));
                QVERIFY(listing.contains(QStringLiteral("| Watch\n")));
                // help stays bound to the original while it lives, then passes to a copy.
                QCOMPARE(listing.contains(QStringLiteral("| Copy\n")), !objects[0]);
            }
        }
    }
}

// Assigning over an interpreter deletes the Tcl interpreter it had, and only that one.
void TclInterpreterTest::assignmentDeletesTheDisplacedTclInterpreter()
{
    // Both counters are declared before the interpreters whose deletion callbacks write to them.
    int displacedDeletions = 0;
    int keptDeletions = 0;
    auto kept = initialisedInterpreter();
    kept->addCommand(QStringLiteral("watch"), &watchDeletionCommand, &keptDeletions, QString());
    kept->executeCommand(QStringLiteral("watch"));
    {
        auto target = initialisedInterpreter();
        target->addCommand(QStringLiteral("watch"), &watchDeletionCommand, &displacedDeletions, QString());
        target->executeCommand(QStringLiteral("watch"));
        *target = *kept;
        // The displaced Tcl interpreter goes during the assignment, not later with target.
        QCOMPARE(displacedDeletions, 1);
        *target = *kept;
        // The second assignment gives target the interpreter it already shares; letting go of the
        // old one must not delete it. Setting y proves that it still works.
        QCOMPARE(target->executeCommand(QStringLiteral("set y 3")), QStringLiteral("3"));
    }
    // target has been destroyed at the end of the block, but kept still holds the shared
    // interpreter.
    QCOMPARE(keptDeletions, 0);
    // y was set through target, so reading it here shows that both objects used one Tcl
    // interpreter.
    QCOMPARE(kept->executeCommand(QStringLiteral("set y")), QStringLiteral("3"));
    kept.reset();
    QCOMPARE(keptDeletions, 1);
    // The displaced interpreter's count is unchanged, so nothing deleted it a second time.
    QCOMPARE(displacedDeletions, 1);
}

QTEST_GUILESS_MAIN(TclInterpreterTest)

#include "tst_tclinterpreter.moc"
