#ifndef ZOLVAN_TCL_HOST_INTERP_P_H
#define ZOLVAN_TCL_HOST_INTERP_P_H

#include "host/arg.h"
#include "host/commandbody.h"
#include "host/error.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>

#include <tcl.h>

#include <memory>
#include <vector>

namespace Zolvan::Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Host {

class Interp;
class InterpPrivate;

namespace Detail {

class InterpSignals;
class PostTarget;

// The error of a Tcl error's message and return options.
Error errorFromOptions(const QString &message, Tcl_Obj *options);

// One parameter as the command's words are sorted out: its declaration,
// its type, and what stands for it when its word is left out.
struct Parameter {
    Arg declaration;
    ParameterType type;
    QByteArray name;
    // Held with a reference; null when the parameter has no default.
    Tcl_Obj *defaultValue = nullptr;
    // The choices as a null-terminated table for Tcl_GetIndexFromObj, which
    // keeps a pointer to it in the values it has looked up: it lives as long
    // as the command's record.
    std::vector<QByteArray> choiceWords;
    std::vector<const char *> choiceTable;
    std::vector<Tcl_Obj *> choiceValues;
};

// The client data of one typed command, owned by its Interp.
class CommandRecord
{
public:
    ~CommandRecord();

    // Sorts @p objv out into words for the body and calls it.
    int run(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    void declare(const std::vector<Arg> &declarations);
    bool sortWords(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], Tcl_Obj **words) const;
    int wrongArgs(Tcl_Interp *interp, Tcl_Obj *const objv[]) const;
    void addArgumentInfo(Tcl_Interp *interp, std::size_t index) const;
    bool isPositional(std::size_t index) const { return parameters[index].declaration.option().isEmpty(); }
    bool isRequired(std::size_t index) const;

    InterpPrivate *owner = nullptr;
    QString name;
    // The fully qualified name it was created under, for Tcl's lookups.
    QByteArray qualifiedName;
    QString summary;
    std::unique_ptr<CommandBody> body;
    std::vector<Parameter> parameters;
    std::vector<const char *> parameterNames;
    std::vector<std::size_t> positionals;
    std::vector<std::size_t> options;
    std::vector<QByteArray> optionWords;
    std::vector<const char *> optionTable;
    QByteArray usage;
    std::size_t requiredCount = 0;
    // No options, defaults or choices: the words go to the body as Tcl gave them.
    bool plain = true;
    // What a switch reads as, given or left out; held with a reference.
    Tcl_Obj *trueValue = nullptr;
    Tcl_Obj *falseValue = nullptr;
    Tcl_Command token = nullptr;
    QMetaObject::Connection ownerConnection;
    int running = 0;
    bool deleted = false;
    // Set while the command is made again: the old one's deletion keeps the record.
    bool replacing = false;
};

} // namespace Detail

class InterpPrivate
{
public:
    InterpPrivate(Tcl_Interp *interp, Tcl_ThreadId thread);
    ~InterpPrivate();

    static void interpDeleted(ClientData clientData, Tcl_Interp *interp);
    static void commandDeleted(ClientData clientData);

    // The interpreter of the innermost typed command that runs on this thread, or null.
    static Tcl_Interp *runningCommandInterp();

    void createTclCommand(Detail::CommandRecord &record);
    void setSummary(Detail::CommandRecord &record, const QString &summary);
    void destroy(Detail::CommandRecord *record);
    void deleteCommand(Detail::CommandRecord &record);

    Tcl_Interp *const interp;
    std::vector<std::shared_ptr<Detail::CommandRecord>> commands;
    const Tcl_ThreadId thread;
    std::shared_ptr<Detail::PostTarget> postTarget;
    std::unique_ptr<Detail::InterpSignals> signalSource;
};

} // namespace Host
} // namespace Zolvan::Tcl

#endif
