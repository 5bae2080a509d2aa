/*
 * Connects C++ callables and scripts with a Tcl interpreter. One Interp hangs on each Tcl
 * interpreter as association data, and its private part keeps the command records in a list. A
 * call enters through typedCommand(), which marks the record as running, puts the words in
 * parameter order and invokes the body. A C++ exception becomes a Tcl error there, while
 * evaluate() and evaluateWords() turn a Tcl error into a thrown Error. The state shared between
 * calls is a mutex-guarded map from interpreter to thread and a per-thread stack of the
 * interpreters with running commands.
 */
#include "host/interp.h"
#include "host/interp_p.h"

#include "host/objectbridge.h"
#include "host/interpsignals_p.h"
#include "host/poster_p.h"
#include "host/hostlogging.h"
#include "host/safepoint.h"
#include "interpreter/cxxexceptionerror.h"
#include "interpreter/deletedinterp.h"
#include "interpreter/hostlisting.h"
#include "interpreter/interpreterthread.h"
#include "interpreter/itclinterpreter.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclstring.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>


namespace Zolvan::Tcl::Host {

using Detail::CommandRecord;
using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;

namespace {

const char interpKey[] = "zolvan::host::interp";
const char notInitializedMessage[] = "Tcl Interpreter has not been initialized";

// The interpreters of the typed commands running on this thread, the innermost last.
thread_local std::vector<Tcl_Interp *> runningCommands;

// Marks a call for as long as it runs. A command may run a script that calls it again, so running
// is a count: two nested calls take it through 1, 2, 1, 0, and a record deleted meanwhile is
// destroyed only at 0.
class RunningCommand
{
public:
    RunningCommand(CommandRecord &record, Tcl_Interp *interp)
        : record(record)
    {
        ++record.running;
        runningCommands.push_back(interp);
    }
    ~RunningCommand()
    {
        // Popped before the record may go, because a callable's destructor can run host code,
        // which would otherwise find this finished call as the innermost one.
        runningCommands.pop_back();
        if (--record.running == 0 && record.deleted) {
            // The last use of the record here: the list's reference may have been the only one
            // left, and then the reference member dangles.
            record.owner->destroy(&record);
        }
    }
    RunningCommand(const RunningCommand &) = delete;
    RunningCommand &operator=(const RunningCommand &) = delete;

private:
    CommandRecord &record;
};

// The value belongs to the options dictionary, so it is good only while the caller holds that;
// null when the key is absent.
Tcl_Obj *returnOption(Tcl_Obj *options, const char *key)
{
    Tcl_Obj *keyObject = Tcl_NewStringObj(key, -1);
    // The new key has no references yet; taking one and dropping it after the lookup is what frees
    // it.
    Tcl_IncrRefCount(keyObject);
    Tcl_Obj *value = nullptr;
    Tcl_DictObjGet(nullptr, options, keyObject, &value);
    Tcl_DecrRefCount(keyObject);
    return value;
}

// The error Tcl has just reported in @p interp.
Error errorFromInterp(Tcl_Interp *interp)
{
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    // Held while errorFromOptions() reads, since the values it looks up are borrowed from this
    // dictionary.
    Tcl_IncrRefCount(options);
    Error error = Detail::errorFromOptions(fromTclObj(Tcl_GetObjResult(interp)), options);
    Tcl_DecrRefCount(options);
    return error;
}

// The thread of each interpreter that has an Interp, so that a call from
// another thread is told before anything of Tcl's is touched.
std::mutex interpThreadsMutex;
// Keyed by address, so an entry has to go with its interpreter: a later one could get the same
// address and be taken to belong to the old thread.
std::unordered_map<const Tcl_Interp *, Tcl_ThreadId> interpThreads;

[[noreturn]] void throwWrongThread()
{
    throw Error("the Tcl interpreter belongs to another thread: post scripts to it with a Host::Poster",
                {QStringLiteral("ZOLVAN"), QStringLiteral("THREAD")});
}

// Makes the command's Tcl error of a message, a code and a trace that it
// may bring from a nested evaluation; Tcl adds this command's frames to it.
int setError(Tcl_Interp *interp, const QString &message, const QStringList &code, const QString &trace = QString())
{
    // What a nested evaluation left is replaced, not continued.
    Tcl_ResetResult(interp);
    // Set before any trace is appended, because Tcl opens errorInfo with the result as it stands
    // at the first append.
    Tcl_SetObjResult(interp, newTclObj(message));
    if (!trace.isEmpty()) {
        // The trace starts with the message, which Tcl puts first itself.
        const QString frames = trace.startsWith(message) ? trace.mid(message.size()) : QLatin1Char('\n') + trace;
        // With the message "boom" and a trace of "boom" followed by "\n    while executing", only
        // the second part is added; a trace that starts otherwise goes in whole on a new line.
        Tcl_AddObjErrorInfo(interp, toTclString(frames).constData(), -1);
    }
    Tcl_SetObjErrorCode(interp, code.isEmpty() ? Tcl_NewStringObj("NONE", -1) : Detail::toTcl(code));
    return TCL_ERROR;
}

// Entry point for the typed commands, told apart by their client data. Its caller is Tcl's C code,
// which an exception must not cross, so the handlers turn each one into a Tcl error; an Error
// keeps its code and trace.
int typedCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto &record = *static_cast<CommandRecord *>(clientData);
    // Outlives the try block: a command may delete itself while it runs, and its record and
    // callable must last until run() has returned or thrown.
    const RunningCommand running(record, interp);
    try {
        return record.run(interp, objc, objv);
    } catch (const Error &error) {
        return setError(interp, error.getMessage(), error.errorCode(), error.errorInfo());
    } catch (...) {
        return Interpreter::setCxxExceptionError(interp);
    }
}

void addErrorInfo(Tcl_Interp *interp, const QString &text)
{
    Tcl_AddErrorInfo(interp, toTclString(text).constData());
}

// Takes a reference to a value, so that a new one with a count of 0 becomes the holder's;
// release() gives it back.
Tcl_Obj *held(Tcl_Obj *object)
{
    Tcl_IncrRefCount(object);
    return object;
}

// Nulls the pointer as well, so that releasing the same slot twice drops only one reference.
void release(Tcl_Obj *&object)
{
    if (object) {
        Tcl_DecrRefCount(object);
        object = nullptr;
    }
}

} // namespace

namespace Detail {

// An entry missing from the dictionary leaves its field empty, or 0 for the line.
Error errorFromOptions(const QString &message, Tcl_Obj *options)
{
    QStringList code;
    if (Tcl_Obj *codeObject = returnOption(options, "-errorcode")) {
        fromTcl(nullptr, codeObject, code);
    }
    QString trace;
    if (Tcl_Obj *traceObject = returnOption(options, "-errorinfo")) {
        trace = fromTclObj(traceObject);
    }
    int line = 0;
    if (Tcl_Obj *lineObject = returnOption(options, "-errorline")) {
        // Without an interpreter a value that is no integer leaves no message behind, and the line
        // stays 0.
        Tcl_GetIntFromObj(nullptr, lineObject, &line);
    }
    return Error(message, code, trace, line);
}

CommandBody::CommandBody(std::vector<ParameterType> parameters)
    : declaredParameters(std::move(parameters))
{
}

CommandBody::~CommandBody() = default;

// Keeps the interpreter's memory valid for this object's lifetime, even when a script deletes the
// interpreter meanwhile.
PreservedInterp::PreservedInterp(Tcl_Interp *interp)
    : interp(interp)
{
    Tcl_Preserve(interp);
}

PreservedInterp::~PreservedInterp()
{
    // Comes before Tcl_Release(), which may free the interpreter this call is given.
    Interpreter::releaseIfInactive(interp);
    Tcl_Release(interp);
}

// Gives back the references that declare() took through held(): the defaults, the choice values
// and the two booleans.
CommandRecord::~CommandRecord()
{
    QObject::disconnect(ownerConnection);
    for (Parameter &parameter : parameters) {
        release(parameter.defaultValue);
        for (Tcl_Obj *&choice : parameter.choiceValues) {
            release(choice);
        }
    }
    release(trueValue);
    release(falseValue);
}

// An option is never required, and a positional parameter is not when it has a default or an
// optional type. A positional bool without either does need its word.
bool CommandRecord::isRequired(std::size_t index) const
{
    const Parameter &parameter = parameters[index];
    return isPositional(index) && !parameter.defaultValue && !parameter.type.isOptional;
}

// Checks the declarations and builds the new parameters aside, so the old ones stay in force when
// a check throws; then derives the tables, the usage text and the required count. A bool option
// -v, a required x and a y with a default give the usage "?-v? x ?y?", options first whatever
// their place in the declaration.
void CommandRecord::declare(const std::vector<Arg> &declarations)
{
    const std::vector<ParameterType> &types = body->parameters();
    if (declarations.size() != types.size()) {
        throw std::invalid_argument("args() declares " + std::to_string(declarations.size()) + " parameters for a callable of " +
                                    std::to_string(types.size()));
    }
    std::vector<Parameter> declared;
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        const Arg &arg = declarations[i];
        Parameter parameter{arg, types[i], toTclString(arg.name()), nullptr, {}, {}, {}};
        const QString option = arg.option();
        // Refuses a name without a dash, a bare "-", and "--", which sortWords() reads as the end
        // of the options.
        if (!option.isEmpty() && (!option.startsWith(QLatin1Char('-')) || option == QLatin1String("--") || option.size() < 2)) {
            throw std::invalid_argument("an option's name starts with a dash: " + option.toStdString());
        }
        // An option may be left out, so something must stand in for it: false for a bool, a null
        // word for an optional type, a default for the rest.
        if (!option.isEmpty() && !parameter.type.isBool && !parameter.type.isOptional && !arg.hasDefaultValue()) {
            throw std::invalid_argument("the option " + option.toStdString() + " needs a default value or an std::optional parameter");
        }
        if (arg.hasDefaultValue()) {
            // Converted once and held; sortWords() passes this same value in each call that leaves
            // the parameter out.
            parameter.defaultValue = held(Detail::toTcl(arg.defaultValue()));
        }
        for (const QString &choice : arg.choices()) {
            // Both lists share their indexes: the bytes feed the lookup table, and the value
            // replaces the caller's word, so an abbreviated choice reaches the body in full.
            parameter.choiceWords.push_back(toTclString(choice));
            parameter.choiceValues.push_back(held(newTclObj(choice)));
        }
        declared.push_back(std::move(parameter));
    }
    for (Parameter &parameter : parameters) {
        // These are raw pointers, which the assignment below would overwrite without giving their
        // references back.
        release(parameter.defaultValue);
        for (Tcl_Obj *&choice : parameter.choiceValues) {
            release(choice);
        }
    }
    parameters = std::move(declared);

    // The tables rebuilt from here on point into bytes owned by the parameters and optionWords, so
    // they have to be replaced together with them.
    parameterNames.clear();
    positionals.clear();
    options.clear();
    optionWords.clear();
    requiredCount = 0;
    // Stays true only when each parameter is a required positional one without choices; run() then
    // hands the call's words straight to the body.
    plain = true;
    QByteArray optionUsage;
    QByteArray positionalUsage;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Parameter &parameter = parameters[i];
        parameterNames.push_back(parameter.name.constData());
        if (!parameter.choiceWords.empty()) {
            parameter.choiceTable.clear();
            for (const QByteArray &word : parameter.choiceWords) {
                parameter.choiceTable.push_back(word.constData());
            }
            parameter.choiceTable.push_back(nullptr);
            plain = false;
        }
        QByteArray &usagePart = isPositional(i) ? positionalUsage : optionUsage;
        if (!usagePart.isEmpty()) {
            usagePart += ' ';
        }
        if (isPositional(i)) {
            positionals.push_back(i);
            if (isRequired(i)) {
                ++requiredCount;
                usagePart += parameter.name;
            } else {
                usagePart += '?' + parameter.name + '?';
                plain = false;
            }
        } else {
            options.push_back(i);
            optionWords.push_back(toTclString(parameter.declaration.option()));
            usagePart += '?' + optionWords.back();
            if (!parameter.type.isBool) {
                usagePart += ' ' + parameter.name;
            }
            usagePart += '?';
            plain = false;
        }
    }
    // In the same order as options, so an index found in this table selects the matching parameter
    // there; the null at the end is where Tcl's lookup stops.
    optionTable.clear();
    for (const QByteArray &word : optionWords) {
        optionTable.push_back(word.constData());
    }
    optionTable.push_back(nullptr);
    usage = optionUsage;
    if (!usage.isEmpty() && !positionalUsage.isEmpty()) {
        usage += ' ';
    }
    usage += positionalUsage;
    // Made together and kept when the command is declared again, so testing one is enough.
    if (!trueValue) {
        trueValue = held(Tcl_NewBooleanObj(1));
        falseValue = held(Tcl_NewBooleanObj(0));
    }
}

// The message keeps the command's name as the caller wrote it, followed by the usage; the
// parameters' help texts go into the stack trace, not the message.
int CommandRecord::wrongArgs(Tcl_Interp *interp, Tcl_Obj *const objv[]) const
{
    Tcl_WrongNumArgs(interp, 1, objv, usage.isEmpty() ? nullptr : usage.constData());
    for (const Parameter &parameter : parameters) {
        if (!parameter.declaration.help().isEmpty()) {
            addErrorInfo(interp, QStringLiteral("\n    (%1: %2)").arg(parameter.declaration.name(), parameter.declaration.help()));
        }
    }
    return TCL_ERROR;
}

// Fills one slot of words per parameter, in declaration order; the caller passes them all null.
// The values are borrowed from objv or from this record. On false, the error is already in the
// interpreter.
bool CommandRecord::sortWords(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], Tcl_Obj **words) const
{
    // Word 0 is the command's name. With options and one required parameter, a call with the
    // single word -5 never enters the loop, as 1 > 1 fails, and -5 becomes the argument; with two
    // words, -5 is looked up as an option.
    int next = 1;
    // Options first; the words the required positional parameters need are never options.
    while (!options.empty() && next < objc && std::size_t(objc - next) > requiredCount) {
        const char *text = Tcl_GetString(objv[next]);
        if (text[0] != '-') {
            break;
        }
        if (std::strcmp(text, "--") == 0) {
            // The marker itself is dropped, and what follows is positional even when it starts
            // with a dash.
            ++next;
            break;
        }
        int index = 0;
        // The flags of 0 let a unique prefix stand for an option's full name.
        if (Tcl_GetIndexFromObj(interp, objv[next], optionTable.data(), "option", 0, &index) != TCL_OK) {
            return false;
        }
        const std::size_t parameter = options[std::size_t(index)];
        if (parameters[parameter].type.isBool) {
            words[parameter] = trueValue;
            ++next;
        } else if (next + 1 < objc) {
            // Takes the next word whatever it looks like, even one that a required parameter
            // needs; the count below then reports the shortage. An option given twice keeps its
            // last value.
            words[parameter] = objv[next + 1];
            next += 2;
        } else {
            // The option is the last word and has no value, which the loop's condition lets happen
            // only when no positional parameter is required.
            wrongArgs(interp, objv);
            return false;
        }
    }
    std::size_t available = std::size_t(objc - next);
    if (available < requiredCount || available > positionals.size()) {
        wrongArgs(interp, objv);
        return false;
    }
    // An optional parameter takes a word only while the required ones after it still get theirs.
    std::size_t requiredLeft = requiredCount;
    // Take x ?y? z with two words: x leaves available 1 and requiredLeft 1, so y is passed over,
    // as 1 > 1 fails, and z gets the second word. With three words y sees 2 > 1 and takes one.
    for (const std::size_t parameter : positionals) {
        if (isRequired(parameter)) {
            words[parameter] = objv[next++];
            --requiredLeft;
            --available;
        } else if (available > requiredLeft) {
            words[parameter] = objv[next++];
            --available;
        }
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter &parameter = parameters[i];
        // Only words from the call are checked; a default goes in afterwards and need not be one
        // of the choices.
        if (words[i] && !parameter.choiceTable.empty()) {
            int index = 0;
            if (Tcl_GetIndexFromObj(interp, words[i], parameter.choiceTable.data(), parameter.name.constData(), 0, &index) != TCL_OK) {
                addArgumentInfo(interp, i);
                return false;
            }
            words[i] = parameter.choiceValues[std::size_t(index)];
        }
        // After this step only a parameter of an optional type can still be null, which its
        // conversion reads as nullopt.
        if (!words[i]) {
            if (parameter.defaultValue) {
                words[i] = parameter.defaultValue;
            } else if (parameter.type.isBool) {
                words[i] = falseValue;
            }
        }
    }
    return true;
}

void CommandRecord::addArgumentInfo(Tcl_Interp *interp, std::size_t index) const
{
    addErrorInfo(interp, QStringLiteral("\n    (argument \"%1\")").arg(parameters[index].declaration.name()));
}

// A failure code from invoke() is traced to the parameter at index failed; an exception from the
// callable skips that and is handled in typedCommand().
int CommandRecord::run(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    std::size_t failed = 0;
    int code;
    if (plain) {
        // objc counts the command's name too, hence the 1 taken off here and the objv + 1 below.
        if (std::size_t(objc - 1) != parameters.size()) {
            return wrongArgs(interp, objv);
        }
        code = body->invoke(interp, objv + 1, parameterNames.data(), failed);
    } else {
        std::vector<Tcl_Obj *> words(parameters.size(), nullptr);
        if (!sortWords(interp, objc, objv, words.data())) {
            return TCL_ERROR;
        }
        code = body->invoke(interp, words.data(), parameterNames.data(), failed);
    }
    if (code != TCL_OK) {
        addArgumentInfo(interp, failed);
    }
    return code;
}

} // namespace Detail

InterpPrivate::InterpPrivate(Tcl_Interp *interp, Tcl_ThreadId thread)
    : interp(interp)
    , thread(thread)
{
    // Locked, because Interp::of() may be searching the map on another thread.
    const std::lock_guard<std::mutex> lock(interpThreadsMutex);
    interpThreads[interp] = thread;
}

InterpPrivate::~InterpPrivate()
{
    // Posters share the post target and may outlive this object, so it is closed before anything
    // else goes.
    if (postTarget) {
        postTarget->close();
    }
    {
        const std::lock_guard<std::mutex> lock(interpThreadsMutex);
        interpThreads.erase(interp);
    }
    for (const std::shared_ptr<CommandRecord> &record : commands) {
        // A record may live on through another shared_ptr; without a token, deleteCommand() and
        // setSummary() leave Tcl alone.
        record->token = nullptr;
    }
}

Tcl_Interp *InterpPrivate::runningCommandInterp()
{
    return runningCommands.empty() ? nullptr : runningCommands.back();
}

// Tcl calls this as the association data goes, which ends the ownership it was given in
// Interp::of().
void InterpPrivate::interpDeleted(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<Interp *>(clientData);
}

// Tcl calls this however the command goes: renamed to the empty string, replaced by another of its
// name, or deleted by its token. A running record is only flagged here, and the end of its last
// call destroys it.
void InterpPrivate::commandDeleted(ClientData clientData)
{
    auto *record = static_cast<CommandRecord *>(clientData);
    if (record->replacing) {
        return;
    }
    record->token = nullptr;
    if (record->running > 0) {
        record->deleted = true;
    } else {
        record->owner->destroy(record);
    }
}

// Makes the record's Tcl command, listed in `help`, and follows it from
// then on by its token.
void InterpPrivate::createTclCommand(CommandRecord &record)
{
    // While the flag is set, commandDeleted() ignores the old command's end, which would otherwise
    // destroy the record that the new command is about to use.
    struct Replacing {
        explicit Replacing(CommandRecord &record)
            : record(record)
        {
            record.replacing = true;
        }
        ~Replacing() { record.replacing = false; }
        CommandRecord &record;
    };
    {
        const Replacing replacing(record);
        if (record.token) {
            // A script may have renamed the old command, and creating one under the original name
            // would then leave the renamed one behind, still pointing at this record.
            Tcl_DeleteCommandFromToken(interp, record.token);
            record.token = nullptr;
        }
    }
    record.token = Tcl_CreateObjCommand(interp, record.qualifiedName.constData(), &typedCommand, &record, &InterpPrivate::commandDeleted);
    if (!record.token) {
        // Tcl gives no token when the interpreter is being deleted. On a first registration,
        // addCommand() then takes the record out of the list again.
        throw Error(QStringLiteral("could not register the command \"%1\"").arg(record.name));
    }
    Interpreter::HostListing::of(interp).addCommand(record.name, record.summary);
}

void InterpPrivate::setSummary(CommandRecord &record, const QString &summary)
{
    record.summary = summary;
    // Without a live command the summary is only remembered, so that `help` does not list a
    // command that is gone.
    if (record.token) {
        Interpreter::HostListing::of(interp).addCommand(record.name, summary);
    }
}

// Drops the list's reference to the record. The pointer is only compared, so one that is not in
// the list changes nothing.
void InterpPrivate::destroy(CommandRecord *record)
{
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [record](const std::shared_ptr<CommandRecord> &command) { return command.get() == record; });
    if (found != commands.end()) {
        // The record and its callable go once the list no longer holds them:
        // a callable's destructor may make or delete commands itself.
        const std::shared_ptr<CommandRecord> keep = *found;
        commands.erase(found);
    }
}

// Deletes the command by its token, whatever it is called now, and takes its
// name out of the `help` listing unless another command now has it.
void InterpPrivate::deleteCommand(CommandRecord &record)
{
    if (!record.token) {
        return;
    }
    // Copied, because the deletion runs commandDeleted(), which may destroy the record before the
    // names are used below.
    const QString name = record.name;
    const QByteArray qualifiedName = record.qualifiedName;
    Tcl_DeleteCommandFromToken(interp, record.token);
    // Looked up after the deletion, so a command found under this name is another one, and the
    // listing stays with it.
    if (!Tcl_FindCommand(interp, qualifiedName.constData(), nullptr, 0)) {
        Interpreter::HostListing::of(interp).removeCommand(name);
    }
}

Interp::Interp(Tcl_Interp *interp, Tcl_ThreadId thread)
    : d(std::make_unique<InterpPrivate>(interp, thread))
{
    // For queued connections and QSignalSpy.
    qRegisterMetaType<Channel>();
    qRegisterMetaType<Error>();
    d->signalSource = std::make_unique<Detail::InterpSignals>(this, interp);
    // Made now, so that poster() may be called from any thread.
    d->postTarget = std::make_shared<Detail::PostTarget>(this, thread);
}

Interp::~Interp() = default;

// The Interp belongs to the Tcl interpreter, not to the object that offers
// it: made on first use, it goes with the Tcl interpreter's association
// data, and every copy of a TclInterpreter finds the same one.
Interp &Interp::of(Interpreter::ITclInterpreter &interpreter)
{
    Tcl_Interp *interp = interpreter.tclInterp();
    if (!interp) {
        throw Error(QString::fromLatin1(notInitializedMessage));
    }
    // A TclInterpreter's thread is the one that made it; the first to ask
    // stands for that of a host's own interpreter.
    Tcl_ThreadId thread = Tcl_GetCurrentThread();
    // When this call does not know the interpreter, the map is asked; when that has no entry
    // either, the current thread stands and is recorded by the Interp made below.
    if (!Interpreter::interpreterThread(interp, thread)) {
        const std::lock_guard<std::mutex> lock(interpThreadsMutex);
        const auto known = interpThreads.find(interp);
        if (known != interpThreads.end()) {
            thread = known->second;
        }
    }
    if (thread != Tcl_GetCurrentThread()) {
        throwWrongThread();
    }
    auto *existing = static_cast<Interp *>(Tcl_GetAssocData(interp, interpKey, nullptr));
    if (!existing) {
        existing = new Interp(interp, thread);
        // Hands the Interp to Tcl, which deletes it through interpDeleted(); nothing else here
        // owns it.
        Tcl_SetAssocData(interp, interpKey, &InterpPrivate::interpDeleted, existing);
    }
    return *existing;
}

Tcl_Interp *Interp::tclInterp() const
{
    checkThread();
    return d->interp;
}

Poster Interp::poster() const
{
    return Poster(d->postTarget);
}

// Compares with the thread stored at construction, so it needs neither the mutex nor a call on the
// interpreter.
void Interp::checkThread() const
{
    if (Tcl_GetCurrentThread() != d->thread) {
        throwWrongThread();
    }
}

// Registers the body with the placeholder parameters arg1, arg2 and so on, each a plain positional
// Arg, until declare() is given others.
Command Interp::addCommand(const QString &name, std::unique_ptr<Detail::CommandBody> body)
{
    checkThread();
    if (name.isEmpty()) {
        throw std::invalid_argument("cmdName cannot be null or empty");
    }
    auto record = std::make_shared<CommandRecord>();
    record->owner = d.get();
    record->name = name;
    // "greet" becomes "::greet", so the command lands in the global namespace even when a script
    // in another one is running.
    record->qualifiedName = toTclString(name.startsWith(QLatin1String("::")) ? name : QLatin1String("::") + name);
    record->body = std::move(body);
    std::vector<Arg> declarations;
    for (std::size_t i = 1; i <= record->body->parameters().size(); ++i) {
        declarations.emplace_back(QStringLiteral("arg%1").arg(i));
    }
    record->declare(declarations);
    // The list must hold the record before Tcl gets its raw pointer as client data, since
    // destroy() looks for it there; if creation throws, the catch block takes it out again.
    d->commands.push_back(record);
    try {
        d->createTclCommand(*record);
    } catch (...) {
        d->destroy(record.get());
        throw;
    }
    return Command(record);
}

// Runs the script at global level, whatever procedure is active. Only TCL_ERROR throws: a script
// that ends in a return or break code still gives its result.
Value Interp::evaluate(Tcl_Interp *interp, const QString &script)
{
    const QByteArray bytes = toTclString(script);
    const Interpreter::StandardChannels::Evaluation channels(interp);
    if (Tcl_EvalEx(interp, bytes.constData(), int(bytes.size()), TCL_EVAL_GLOBAL) == TCL_ERROR) {
        throw errorFromInterp(interp);
    }
    return Value(Tcl_GetObjResult(interp));
}

// Runs the words as one command without parsing them, so spaces, brackets or dollar signs in a
// word stay as they are.
Value Interp::evaluateWords(Tcl_Interp *interp, Tcl_Obj *const *words, int count)
{
    for (int i = 0; i < count; ++i) {
        // Words fresh from toTcl() have a count of 0; this reference keeps them alive during the
        // call, and dropping it afterwards frees those that nobody else kept.
        Tcl_IncrRefCount(words[i]);
    }
    int code;
    {
        const Interpreter::StandardChannels::Evaluation channels(interp);
        code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
    }
    for (int i = 0; i < count; ++i) {
        Tcl_DecrRefCount(words[i]);
    }
    // Thrown only after the loop above, so that the words' references are given back on failure
    // too.
    if (code == TCL_ERROR) {
        throw errorFromInterp(interp);
    }
    return Value(Tcl_GetObjResult(interp));
}

// A failed fromTcl() has left its message and code in the interpreter, where they are read like
// those of a failed script.
void Interp::throwConversionError(Tcl_Interp *interp)
{
    throw errorFromInterp(interp);
}

void Interp::expose(const QString &name, QObject *object)
{
    checkThread();
    ObjectBridge::of(d->interp).expose(name, object);
}

void Interp::expose(const char *name, QObject *object)
{
    expose(QString::fromUtf8(name), object);
}

void Interp::link(const QString &varName, QObject *object, const char *property)
{
    checkThread();
    // The QByteArray copies the property's name, so the caller's string need not outlive the call.
    ObjectBridge::of(d->interp).link(varName, object, QByteArray(property));
}

void Interp::link(const char *varName, QObject *object, const char *property)
{
    link(QString::fromUtf8(varName), object, property);
}

// Lets a long-running callable reach a safe point. It acts on the innermost command of the calling
// thread and does nothing outside one; a failure there is thrown, and if the callable lets it
// pass, typedCommand() reports it to Tcl.
void Interp::checkpoint()
{
    if (runningCommands.empty()) {
        return;
    }
    Tcl_Interp *interp = runningCommands.back();
    if (!reachSafePoint(interp)) {
        throw errorFromInterp(interp);
    }
}

} // namespace Zolvan::Tcl::Host
