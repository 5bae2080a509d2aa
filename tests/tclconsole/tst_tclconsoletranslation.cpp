// Every text the console shows a user goes through Qt's translation, under
// its class's context; with no translator installed each reads exactly as
// it always has.

#include "consolefixture.h"

#include <QCoreApplication>
#include <QTranslator>

#include <functional>

using Zolvan::Tcl::Console::Console;

namespace {

// Translates every text of the library's contexts to itself in brackets.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!QByteArray(context).startsWith("Zolvan::")) {
            return QString();
        }
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    bool isEmpty() const override { return false; }
};

// Does what makes a text show and reads it.
using Reading = std::function<QString(ConsoleFixture &)>;

#ifdef _WIN32
const char tclScriptsFilter[] = "Tcl Files (*.tcl);;All Files (*.*)";
const char textFilesFilter[] = "Text Files (*.txt);;All Files (*.*)";
#else
const char tclScriptsFilter[] = "Tcl Files (*.tcl);;All Files (*)";
const char textFilesFilter[] = "Text Files (*.txt);;All Files (*)";
#endif

QString lastLine(const ConsoleFixture &fixture)
{
    const QStringList lines = fixture.console->outputText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

Q_DECLARE_METATYPE(Reading)

class TclConsoleTranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
};

void TclConsoleTranslationTest::texts_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("translated");

    // The dialogs answer nothing: the user cancels.
    const auto runScript = [](ConsoleFixture &fixture) { fixture.toolbar()->actions().first()->trigger(); };
    const auto saveOutput = [](ConsoleFixture &fixture) { fixture.console->paneAction(Console::PaneAction::SaveOutput)->trigger(); };
    struct Text {
        const char *name;
        Reading reading;
        QString source;
        QString argument;
    };
    const QList<Text> texts{
        {"Run Script's action", [](ConsoleFixture &fixture) { return fixture.toolbar()->actions().first()->text(); },
         QStringLiteral("Run Script"), QString()},
        {"Run Script's dialog",
         [runScript](ConsoleFixture &fixture) {
             runScript(fixture);
             return fixture.fileDialog.lastCaption;
         },
         QStringLiteral("Execute Tcl File"), QString()},
        {"Run Script's filter",
         [runScript](ConsoleFixture &fixture) {
             runScript(fixture);
             return fixture.fileDialog.lastFilter;
         },
         QString::fromLatin1(tclScriptsFilter), QString()},
        {"Save Output's dialog",
         [saveOutput](ConsoleFixture &fixture) {
             saveOutput(fixture);
             return fixture.fileDialog.lastSaveCaption;
         },
         QStringLiteral("Save Output"), QString()},
        {"Save Output's filter",
         [saveOutput](ConsoleFixture &fixture) {
             saveOutput(fixture);
             return fixture.fileDialog.lastSaveFilter;
         },
         QString::fromLatin1(textFilesFilter), QString()},
        {"a failed completion",
         [](ConsoleFixture &fixture) {
             fixture.interpreter().executeCommand(QStringLiteral("proc ::glob args {error {no globbing here}}"));
             fixture.lineEdit()->setText(QStringLiteral("puts ./x"));
             QTest::keyClick(fixture.lineEdit(), Qt::Key_Tab);
             return lastLine(fixture);
         },
         QStringLiteral("Completion failed: %1"), QStringLiteral("no globbing here")},
    };
    for (const Text &text : texts) {
        QTest::addRow("%s, no translator", text.name) << text.reading << text.source << text.argument << false;
        QTest::addRow("%s, translated", text.name) << text.reading << text.source << text.argument << true;
    }
}

void TclConsoleTranslationTest::texts()
{
    QFETCH(Reading, reading);
    QFETCH(QString, source);
    QFETCH(QString, argument);
    QFETCH(bool, translated);

    MarkingTranslator translator;
    if (translated) {
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    QString expected = translated ? QLatin1Char('[') + source + QLatin1Char(']') : source;
    if (!argument.isEmpty()) {
        expected = expected.arg(argument);
    }
    ConsoleFixture fixture;
    QCOMPARE(reading(fixture), expected);
}

QTEST_MAIN(TclConsoleTranslationTest)
#include "tst_tclconsoletranslation.moc"
