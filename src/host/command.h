#ifndef ZOLVAN_TCL_HOST_COMMAND_H
#define ZOLVAN_TCL_HOST_COMMAND_H

#include "zolvantcl/host/arg.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QString>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace Zolvan::Tcl::Host {

namespace Detail {
class CommandRecord;
}

/**
 * A typed command that Interp::command() has registered, to declare it
 * further. Each call returns the command, so they chain:
 * @code
 * tcl.command("scale", [](double x, double factor) { return x * factor; })
 *    .args({Host::Arg("x"), Host::Arg("factor").defaultValue(2.0)})
 *    .summary("Scales a number");
 * @endcode
 * Once the Tcl command is gone each call throws Host::Error.
 */
class ZOLVANTCL_EXPORT Command
{
public:
    /**
     * Declares the parameters, one Arg for each in the callable's order;
     * without it they are arg1, arg2 and so on, and all are positional.
     * @throws std::invalid_argument when the count differs from the
     * callable's, or an option of a type other than `bool` has neither a
     * default value nor an std::optional type.
     */
    Command &args(const std::vector<Arg> &parameters);
    /** The one line that `help` lists for the command. */
    Command &summary(const QString &text);
    /** @p text in UTF-8. */
    Command &summary(const char *text);
    /**
     * The command goes when @p object is destroyed, whatever a script has
     * renamed it to, and leaves the `help` listing.
     */
    Command &owner(QObject *object);

    /** The name the command was registered under. */
    QString name() const;

private:
    friend class Interp;
    explicit Command(std::weak_ptr<Detail::CommandRecord> record);
    std::shared_ptr<Detail::CommandRecord> record() const;

    std::weak_ptr<Detail::CommandRecord> commandRecord;
};

} // namespace Zolvan::Tcl::Host

#endif
