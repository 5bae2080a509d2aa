/*
 * Changes a registered command's record through a weak pointer. Each call locks it through
 * record(), so a handle that outlives its command throws instead of reaching a destroyed record.
 */
#include "host/command.h"

#include "host/error.h"
#include "host/interp_p.h"

#include <QObject>

namespace Zolvan::Tcl::Host {

Command::Command(std::weak_ptr<Detail::CommandRecord> record)
    : commandRecord(std::move(record))
{
}

std::shared_ptr<Detail::CommandRecord> Command::record() const
{
    std::shared_ptr<Detail::CommandRecord> record = commandRecord.lock();
    if (!record) {
        throw Error(QStringLiteral("the command no longer exists"));
    }
    return record;
}

Command &Command::args(const std::vector<Arg> &parameters)
{
    record()->declare(parameters);
    return *this;
}

Command &Command::summary(const QString &text)
{
    // The local shared pointer keeps the record alive until the call has returned.
    const std::shared_ptr<Detail::CommandRecord> command = record();
    command->owner->setSummary(*command, text);
    return *this;
}

Command &Command::summary(const char *text)
{
    return summary(QString::fromUtf8(text));
}

Command &Command::owner(QObject *object)
{
    const std::shared_ptr<Detail::CommandRecord> command = record();
    // Only the latest object may delete the command; a null one just ends the earlier tie.
    QObject::disconnect(command->ownerConnection);
    if (object) {
        // The weak pointer keeps the connection from prolonging the record's life, and makes a
        // late signal do nothing.
        command->ownerConnection = QObject::connect(object, &QObject::destroyed, [weak = commandRecord] {
            if (const std::shared_ptr<Detail::CommandRecord> command = weak.lock()) {
                command->owner->deleteCommand(*command);
            }
        });
    }
    return *this;
}

QString Command::name() const
{
    return record()->name;
}

} // namespace Zolvan::Tcl::Host
