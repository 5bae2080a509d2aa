#ifndef ZOLVAN_TESTS_LOGGEDMESSAGES_H
#define ZOLVAN_TESTS_LOGGEDMESSAGES_H

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Collects what the library logs in its own categories ("zolvan." and on)
// while it lives, each as "category: text", with the logging rules @p rules
// in force; then puts back the message handler and no rules.
class LoggedMessages
{
public:
    explicit LoggedMessages(const QString &rules)
    {
        QLoggingCategory::setFilterRules(rules);
        current = this;
        previous = qInstallMessageHandler(&collect);
    }
    ~LoggedMessages()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LoggedMessages(const LoggedMessages &) = delete;
    LoggedMessages &operator=(const LoggedMessages &) = delete;

    QStringList messages;

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        if (category.startsWith(QLatin1String("zolvan."))) {
            current->messages << category + QLatin1String(": ") + text;
        } else if (current->previous) {
            current->previous(type, context, text);
        }
    }

    static inline LoggedMessages *current = nullptr;
    QtMessageHandler previous = nullptr;
};

#endif
