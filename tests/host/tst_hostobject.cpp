/*
 * Drives Host::Interp from both sides: it runs Tcl scripts against QObjects exposed as commands
 * and compares their result or error text, and it changes the same objects from C++ and looks at
 * what Tcl then sees. Small QObject classes supply the properties, overloads, signals and value
 * types under test. init() builds the console fixture, the interpreter reference and the objects
 * anew for each test function or data row, and cleanup() destroys them, so no state passes between
 * tests. Most checks go through evaluate(), which turns a thrown Host::Error into text, so a row
 * can expect success or failure with the same string compare. Some tests destroy the fixture or an
 * object early to check what survives.
 */
#include "../tclconsole/consolefixture.h"

#include <zolvantcl/host/interp.h>

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QSizePolicy>
#include <QUrl>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

using namespace Zolvan::Tcl;

// A host's object: an int property with NOTIFY, slots, a Q_INVOKABLE with a
// result, overloads and a signal with two arguments.
class Gauge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QString label READ label)
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
public:
    // Q_ENUM puts the key names into the meta-object, which is what lets scripts read and write
    // Idle and Busy as words. Error texts list the keys in this order.
    enum Mode { Idle, Busy };
    Q_ENUM(Mode)

    int level() const { return m_level; }
    // Emits only on a real change, and after storing, so a receiver that calls level() already
    // sees the new value. Setting 2 on a new gauge emits nothing.
    void setLevel(int level)
    {
        if (level != m_level) {
            m_level = level;
            Q_EMIT levelChanged(level);
        }
    }
    QString label() const { return QStringLiteral("gauge"); }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // With the starting level 2, a factor of 3 gives 6. The parameter's name is part of the
    // expected usage and trace texts, so renaming it breaks rows in calls_data().
    Q_INVOKABLE int scaled(int factor) const { return m_level * factor; }
    Q_INVOKABLE QObject *partner() const { return m_partner; }
    // Judges only its argument, not m_level: 3 gives Busy, while 0 and negative numbers give Idle.
    Q_INVOKABLE Gauge::Mode modeOf(int level) const { return level > 0 ? Busy : Idle; }
    Q_INVOKABLE QString describe(Gauge::Mode mode) const { return mode == Busy ? QStringLiteral("busy") : QStringLiteral("idle"); }

    // Passes one argument, so the signal's default fills in the second: fire(4) sends 4 and 0.
    void fire(int a) { Q_EMIT fired(a); }

    // Not owned. init() points it at the fixture class's plain QObject, which must outlive any use
    // of partner().
    QObject *m_partner = nullptr;

public Q_SLOTS:
    // Goes through setLevel(), so it also emits levelChanged unless the level is 0 already.
    void reset() { setLevel(0); }
    // Each overload of pick answers with a prefix of its own, so the result shows which one ran.
    // The parameter names n, x, flag, a and b appear in the expected "wrong # args" text.
    QString pick(int n) { return QStringLiteral("int %1").arg(n); }
    QString pick(double x) { return QStringLiteral("double %1").arg(x); }
    // arg() has the bool as an integer, so true reads "bool 1".
    QString pick(bool flag) { return QStringLiteral("bool %1").arg(flag); }
    QString pick(int a, int b) { return QStringLiteral("ints %1 %2").arg(a).arg(b); }
    // Any plain word fits both a QString and a QByteArray, so this pair exists to make a call that
    // can't be decided.
    QString name(const QString &text) { return text; }
    QString name(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
    // Shares its name with the built-in subcommand that writes properties, so "gauge set" does not
    // reach it; "gauge call set x" does.
    QString set(const QString &value) { return QStringLiteral("slot set ") + value; }
    // Only reads the other object's name and takes no ownership. The null branch is the one that
    // an empty word reaches.
    QString adopt(Gauge *other) { return other ? other->objectName() : QStringLiteral("none"); }
    // Stores nothing; it is the tests' way to emit a signal with two arguments, from C++ or from a
    // script.
    void move(int x, const QString &where) { Q_EMIT moved(x, where); }

Q_SIGNALS:
    void levelChanged(int level);
    void moved(int x, const QString &where);
    // The default argument makes moc record two signatures, fired(int,int) and fired(int), and a
    // script can connect to either.
    void fired(int a, int b = 0);

private:
    // Many expected texts rest on this starting value, such as "2" for the level and "6" for
    // scaled 3.
    int m_level = 2;
    Mode m_mode = Idle;
};

// A lab instrument: a double set point that a Tk entry edits, and a level
// whose setter clamps to 0..10.
class Instrument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double setpoint READ setpoint WRITE setSetpoint NOTIFY setpointChanged)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
public:
    double setpoint() const { return m_setpoint; }
    // The signal carries no value, unlike Gauge's levelChanged(int), so whoever follows the
    // property must read it back after the signal.
    void setSetpoint(double setpoint)
    {
        if (setpoint != m_setpoint) {
            m_setpoint = setpoint;
            Q_EMIT setpointChanged();
        }
    }
    double level() const { return m_level; }
    void setLevel(double level)
    {
        // Clamps before comparing, so the clamped value decides whether a signal goes out. From 5,
        // writing 500 stores 10 and emits; writing 99 after that clamps to 10 again and emits
        // nothing.
        level = qBound(0.0, level, 10.0);
        if (level != m_level) {
            m_level = level;
            Q_EMIT levelChanged();
        }
    }

Q_SIGNALS:
    void setpointChanged();
    void levelChanged();

private:
    // Also the set point expected wherever an entry's text does not convert to a number.
    double m_setpoint = 20.0;
    double m_level = 5.0;
};

// Properties of Qt's value types, each with an obvious Tcl form or none.
class Shapes : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRect rect MEMBER m_rect)
    Q_PROPERTY(QRectF rectF MEMBER m_rectF)
    Q_PROPERTY(QSize size MEMBER m_size)
    Q_PROPERTY(QPoint point MEMBER m_point)
    Q_PROPERTY(QColor color MEMBER m_color)
    Q_PROPERTY(QUrl url MEMBER m_url)
    Q_PROPERTY(QDateTime when MEMBER m_when)
    Q_PROPERTY(QByteArray bytes MEMBER m_bytes)
    Q_PROPERTY(QModelIndex index MEMBER m_index)
    Q_PROPERTY(QSizePolicy policy MEMBER m_policy)
    Q_PROPERTY(QLocale locale MEMBER m_locale)
public:
    // The argument is ignored and the index is invalid: the test is about the result's type, not
    // its value.
    Q_INVOKABLE QModelIndex indexOf(int) const { return QModelIndex(); }
    // Grows by the given amount on each side, so width and height gain twice as much: 10 10 5 5
    // grown by 1 becomes 9 9 7 7.
    Q_INVOKABLE QRect grown(const QRect &rect, int by) const { return rect.adjusted(-by, -by, by, by); }

    // Four different numbers, so that swapped fields would show in the text.
    QRect m_rect{1, 2, 30, 40};
    QRectF m_rectF{0.5, 1, 2, 3};
    QSize m_size{640, 480};
    QPoint m_point{-3, 7};
    QColor m_color{255, 0, 128};
    // The space in the path is expected to read back as a space, not percent-encoded.
    QUrl m_url{QStringLiteral("https://example.org/a b")};
    // The 89 milliseconds check the padding to three digits, .089, and UTC gives the trailing Z.
    QDateTime m_when{QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC};
    // The length is explicit and the second byte, 0xff, is not valid UTF-8, so the bytes must be
    // carried as binary and not as text.
    QByteArray m_bytes{"\x01\xff", 2};
    QModelIndex m_index;
    QSizePolicy m_policy;
    QLocale m_locale;
};

// Qt Test runs the private slots as tests, and a slot named with _data fills the table for the
// slot of the same name without it. Rename both of a pair together, or the test loses its rows.
class TestHostObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void calls_data();
    void calls();
    void typedCommandObjects();
    void getAndSet();
    void connectEmitDisconnect();
    void sameThreadSignalWaitsForScriptEnd_data();
    void sameThreadSignalWaitsForScriptEnd();
    void signalWithDefaultArgumentAmbiguous_data();
    void signalWithDefaultArgumentAmbiguous();
    void connectDestroyedNeverRuns();
    void callbackErrorGoesToBgerror();
    void signalFromAnotherThreadIsQueued();
    void callbackDisconnectsItself();
    void linkBothWays();
    void linkFollowedByTextVariable();
    void linkToMissingProperty();
    void valueTypesBecomeEmpty_data();
    void valueTypesBecomeEmpty();
    void entryOnDoubleLinkCannotBeEdited_data();
    void entryOnDoubleLinkCannotBeEdited();
    void clampedSetterLeavesVariableWrong();
    void linkToMissingNamespaceLinksNothing();
    void tabCompletesSubcommands();
    void tabCompletesMemberNames_data();
    void tabCompletesMemberNames();
    void objectDeletedThenCalled();
    void consoleDeletedWithConnectionsAlive();

private:
    // Kept out of the private slots so that Qt Test does not run it as a test.
    QString evaluate(const QString &script);

    std::unique_ptr<ConsoleFixture> fixture;
    std::unique_ptr<Gauge> gauge;
    std::unique_ptr<Gauge> other;
    std::unique_ptr<QObject> partner;
    // Borrowed from the fixture: init() sets it before each test, and it must not be used after
    // the fixture is reset.
    Host::Interp *tcl = nullptr;
};

void TestHostObject::init()
{
    // The fixture comes first because the interpreter that the objects are exposed to is taken
    // from it.
    fixture = std::make_unique<ConsoleFixture>();
    gauge = std::make_unique<Gauge>();
    other = std::make_unique<Gauge>();
    // The object names differ from the Tcl command names in role: adopt and "get objectName"
    // return these texts, whatever the command is called.
    other->setObjectName(QStringLiteral("other"));
    partner = std::make_unique<QObject>();
    partner->setObjectName(QStringLiteral("the partner"));
    gauge->m_partner = partner.get();
    tcl = &Host::Interp::of(fixture->interpreter());
    tcl->expose("gauge", gauge.get());
    // A qualified name, so that tests cover an object whose command lives in a namespace.
    tcl->expose(QStringLiteral("app::other"), other.get());
}

void TestHostObject::cleanup()
{
    // The interpreter goes while the exposed objects are still alive, and the partner goes after
    // the gauge that points to it. Tests that have reset the fixture or the gauge already can
    // still end here, since resetting an empty unique_ptr does nothing.
    fixture.reset();
    gauge.reset();
    other.reset();
    partner.reset();
}

// The result, or "error: " and the message.
QString TestHostObject::evaluate(const QString &script)
{
    // Only Host::Error becomes text; another exception type would leave evaluate(). A command with
    // no result gives an empty string.
    try {
        return tcl->eval<QString>(script);
    } catch (const Host::Error &error) {
        return QStringLiteral("error: ") + error.getMessage();
    }
}

// Slots and invokables called by their names, overloads chosen, and the errors.
void TestHostObject::calls_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("invokable with a result") << "gauge scaled 3" << "6";
    // The level starts at 2, so reading 0 shows that the slot ran.
    QTest::newRow("void slot") << "gauge reset; gauge get level" << "0";
    QTest::newRow("int overload") << "gauge pick 4" << "int 4";
    QTest::newRow("double overload") << "gauge pick 2.5" << "double 2.5";
    QTest::newRow("bool overload") << "gauge pick true" << "bool 1";
    QTest::newRow("overload by word count") << "gauge pick 1 2" << "ints 1 2";
    // The text lists only the overloads that take one word; pick(int,int) is left out because the
    // word count has already ruled it out.
    QTest::newRow("no overload fits") << "gauge pick abc"
                                      << "error: no overload of \"pick\" takes these arguments: pick(int), pick(double), pick(bool)";
    QTest::newRow("ambiguous") << "gauge name x" << "error: ambiguous call of \"name\": could be name(QString), name(QByteArray)";
    QTest::newRow("wrong # args") << "gauge scaled" << "error: wrong # args: should be \"gauge scaled factor\"";
    QTest::newRow("wrong # args of overloads")
        << "gauge pick 1 2 3"
        << "error: wrong # args: should be \"gauge pick n\" or \"gauge pick x\" or \"gauge pick flag\" or \"gauge pick a b\"";
    QTest::newRow("word that does not convert") << "gauge scaled x" << "error: expected integer but got \"x\"";
    // The trace names the argument between the message and the "invoked from within" part, so the
    // script's author can tell which word failed.
    QTest::newRow("its argument in the trace") << "catch {gauge scaled x}; set ::errorInfo"
                                               << "expected integer but got \"x\"\n    (argument \"factor\")\n    invoked from within\n\"gauge scaled x\"";
    QTest::newRow("subcommand wins over a slot") << "gauge set level 5; gauge get level" << "5";
    QTest::newRow("call reaches the slot") << "gauge call set x" << "slot set x";
    // The list is sorted, names each overloaded method once and holds no signals. Here "set" is
    // Gauge's own slot, not the subcommand.
    QTest::newRow("unknown slot") << "gauge call nosuch"
                                  << "error: bad slot \"nosuch\": must be adopt, describe, modeOf, move, name, partner, pick, reset, scaled, or set";
    // The unique_ptr in the test owns the gauge, so a script must not be able to schedule its
    // deletion.
    QTest::newRow("QObject's own slots are the host's") << "gauge call deleteLater"
                                                        << "error: bad slot \"deleteLater\": must be adopt, describe, modeOf, move, name, partner, pick, reset, "
                                                           "scaled, or set";
    // Unlike the list for call, this one merges the built-in subcommands with the slots and
    // invokables.
    QTest::newRow("unknown subcommand") << "gauge nosuch"
                                        << "error: unknown or ambiguous subcommand \"nosuch\": must be adopt, call, connect, describe, "
                                           "disconnect, exists, get, modeOf, move, name, partner, pick, reset, scaled, or set";
    QTest::newRow("exists") << "gauge exists" << "1";
    QTest::newRow("slot by a unique prefix") << "gauge sca 3" << "6";
    QTest::newRow("subcommand by a unique prefix") << "gauge ex" << "1";
    // The prefix fits both scaled and set, so it is refused; "sca" above fits scaled alone.
    QTest::newRow("ambiguous prefix") << "gauge s"
                                      << "error: unknown or ambiguous subcommand \"s\": must be adopt, call, connect, describe, "
                                         "disconnect, exists, get, modeOf, move, name, partner, pick, reset, scaled, or set";
    QTest::newRow("no subcommand") << "gauge" << "error: wrong # args: should be \"gauge subcommand ?arg ...?\"";
    // The usage text repeats the command as it was typed, leading colons included.
    QTest::newRow("no subcommand, qualified") << "::app::other" << "error: wrong # args: should be \"::app::other subcommand ?arg ...?\"";
    QTest::newRow("enumeration result by its key") << "gauge modeOf 3" << "Busy";
    QTest::newRow("enumeration parameter by its key") << "gauge describe Busy" << "busy";
    QTest::newRow("enumeration key that is none")
        << "gauge describe Asleep" << "error: bad mode \"Asleep\": must be Idle or Busy";
    QTest::newRow("object parameter") << "gauge adopt app::other" << "other";
    QTest::newRow("null object parameter") << "gauge adopt {}" << "none";
    QTest::newRow("object parameter of another name") << "gauge adopt nosuch" << "error: expected Gauge but got \"nosuch\"";
    // The partner was never exposed by init(), so returning it has to create a command, whose name
    // the brackets then put in command position.
    QTest::newRow("object result exposed under a name of its own") << "[gauge partner] get objectName" << "the partner";
    QTest::newRow("the same object, the same name") << "string equal [gauge partner] [gauge partner]" << "1";
    // The parameter is found by the command's current name, while the result is still the
    // QObject's own name, "other".
    QTest::newRow("renamed, its new name") << "rename app::other renamed; gauge adopt renamed" << "other";
}

void TestHostObject::calls()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QCOMPARE(evaluate(script), expected);
}

// QObject pointers as parameters and results of typed commands are exposed names.
void TestHostObject::typedCommandObjects()
{
    // The lambda's parameter type decides the conversion: the word is looked up as an exposed
    // object and must be a Gauge, or the call fails before the lambda runs.
    tcl->command("levelOf", [](Gauge *g) { return g->level(); });
    tcl->command("partnerOf", [](Gauge *g) { return g->partner(); });
    QCOMPARE(evaluate(QStringLiteral("levelOf gauge")), QStringLiteral("2"));
    QCOMPARE(evaluate(QStringLiteral("levelOf nosuch")), QStringLiteral("error: expected Gauge but got \"nosuch\""));
    QCOMPARE(evaluate(QStringLiteral("[partnerOf gauge] get objectName")), QStringLiteral("the partner"));
    // The opposite direction: the returned name converts back to the very pointer that was
    // exposed.
    QCOMPARE(tcl->eval<Gauge *>("return app::other"), other.get());
}

// Properties read and written, converted to their types.
void TestHostObject::getAndSet()
{
    QCOMPARE(evaluate(QStringLiteral("gauge get level")), QStringLiteral("2"));
    // A successful set returns an empty string, not the value.
    QCOMPARE(evaluate(QStringLiteral("gauge set level 12")), QString());
    QCOMPARE(gauge->level(), 12);
    QCOMPARE(evaluate(QStringLiteral("gauge get label")), QStringLiteral("gauge"));
    QCOMPARE(evaluate(QStringLiteral("gauge set level x")), QStringLiteral("error: expected integer but got \"x\""));
    // The number is a valid integer but exceeds the 32-bit int of the property, so it gets an
    // error of its own instead of being cut down.
    QCOMPARE(evaluate(QStringLiteral("gauge set level 99999999999")), QStringLiteral("error: integer value too large to represent"));
    QCOMPARE(evaluate(QStringLiteral("gauge set label x")), QStringLiteral("error: property \"label\" is read-only"));
    // objectName comes from QObject: inherited properties are offered, though QObject's inherited
    // slots are not.
    QCOMPARE(evaluate(QStringLiteral("gauge get nosuch")),
             QStringLiteral("error: bad property \"nosuch\": must be label, level, mode, or objectName"));
    // An enumeration by its keys.
    QCOMPARE(evaluate(QStringLiteral("gauge get mode")), QStringLiteral("Idle"));
    QCOMPARE(evaluate(QStringLiteral("gauge set mode Busy; gauge get mode")), QStringLiteral("Busy"));
    QCOMPARE(gauge->mode(), Gauge::Busy);
    // Numbers are no substitute for enumeration keys.
    QCOMPARE(evaluate(QStringLiteral("gauge set mode 7")), QStringLiteral("error: bad mode \"7\": must be Idle or Busy"));
    QCOMPARE(evaluate(QStringLiteral("gauge get")), QStringLiteral("error: wrong # args: should be \"gauge get property\""));
    // The refused writes above left the level at 12.
    QCOMPARE(gauge->level(), 12);
}

// A connection's callback gets the signal's arguments as words, until it is disconnected.
void TestHostObject::connectEmitDisconnect()
{
    // The callback is a command prefix to which the signal's arguments are added as words, so
    // move(3, "a b") runs "lappend ::got 3 {a b}" and adds two elements.
    const QString id = evaluate(QStringLiteral("set ::got {}; gauge connect moved {lappend ::got}"));
    QVERIFY2(QRegularExpression(QStringLiteral("^connection\\d+$")).match(id).hasMatch(), qPrintable(id));
    gauge->move(3, QStringLiteral("a b"));
    // Nothing was evaluated: it ran at once.
    QCOMPARE(evaluate(QStringLiteral("set ::got")), QStringLiteral("3 {a b}"));
    QCOMPARE(evaluate(QStringLiteral("gauge connect levelChanged {lappend ::levels}")).isEmpty(), false);
    gauge->setLevel(8);
    QCOMPARE(evaluate(QStringLiteral("set ::levels")), QStringLiteral("8"));
    // After this the second move must add nothing, and the id is spent: using it again is an
    // error.
    QCOMPARE(evaluate(QStringLiteral("gauge disconnect ") + id), QString());
    gauge->move(4, QStringLiteral("c"));
    QCOMPARE(evaluate(QStringLiteral("set ::got")), QStringLiteral("3 {a b}"));
    QCOMPARE(evaluate(QStringLiteral("gauge disconnect ") + id), QStringLiteral("error: connection \"%1\" doesn't exist").arg(id));
    // QObject's own signals are listed, destroyed included, although connecting to that one is
    // refused.
    QCOMPARE(evaluate(QStringLiteral("gauge connect nosuch puts")),
             QStringLiteral("error: bad signal \"nosuch\": must be destroyed, fired, levelChanged, moved, or objectNameChanged"));
    QCOMPARE(evaluate(QStringLiteral("gauge connect moved {}")), QStringLiteral("error: empty command prefix"));
}

// A signal emitted in the interpreter's thread while a script runs calls
// back at once, nested in the script, also from inside a callback.
void TestHostObject::sameThreadSignalWaitsForScriptEnd_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("slot that emits") << "gauge move 1 x; set ::got" << "{1 x}";
    // The proc reads ::got before it returns, so its result shows that the callback ran inside it
    // and not after the script.
    QTest::newRow("inside a proc") << "proc p {} {gauge move 2 y; return $::got}; p" << "{2 y}";
    QTest::newRow("property set through the strict path") << "gauge set level 9; set ::got" << "9";
    // The test's own levelChanged connection was made first, so 9 is appended before the second
    // callback moves the gauge and adds {3 z}.
    QTest::newRow("nested, a callback that emits") << "gauge connect levelChanged {apply {args {gauge move 3 z}}}; gauge set level 9; set ::got"
                                                   << "9 {3 z}";
}

void TestHostObject::sameThreadSignalWaitsForScriptEnd()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // Wrapping the arguments in args appends each moved signal as one element, {1 x}, while
    // levelChanged below appends its bare number. That keeps the order of callbacks readable in
    // one list.
    evaluate(QStringLiteral("set ::got {}; gauge connect moved {apply {args {lappend ::got $args}}}"));
    evaluate(QStringLiteral("gauge connect levelChanged {lappend ::got}"));
    QCOMPARE(evaluate(script), expected);
}

// A signal with a default argument connects by its name, to the full
// signature; the signature form picks one of its forms.
void TestHostObject::signalWithDefaultArgumentAmbiguous_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("by name") << "fired" << "{4 0}";
    QTest::newRow("full signature") << "{fired(int,int)}" << "{4 0}";
    QTest::newRow("the form without the default") << "{fired(int)}" << "4";
}

void TestHostObject::signalWithDefaultArgumentAmbiguous()
{
    QFETCH(QString, signal);
    QFETCH(QString, expected);
    // The signal's column is pasted into the script as it stands, so its braces become Tcl quoting
    // and keep the signature one word.
    const QString id = evaluate(QStringLiteral("set ::got {}; gauge connect %1 {apply {args {lappend ::got $args}}}").arg(signal));
    QVERIFY2(id.startsWith(QStringLiteral("connection")), qPrintable(id));
    gauge->fire(4);
    QCOMPARE(evaluate(QStringLiteral("set ::got")), expected);
}

// destroyed comes when nothing of the object is left to call: refused, not silently dropped.
void TestHostObject::connectDestroyedNeverRuns()
{
    QCOMPARE(evaluate(QStringLiteral("gauge connect destroyed {set ::gone 1}")),
             QStringLiteral("error: can't connect to \"destroyed\": the object is gone when it is emitted"));
    // The signature form must not be a way round the refusal; only the start of the message is
    // compared.
    QCOMPARE(evaluate(QStringLiteral("gauge connect {destroyed(QObject*)} {set ::gone 1}")).startsWith(QStringLiteral("error: can't connect")),
             true);
}

// A callback's error shows in the pane as a background error, its trace folded.
void TestHostObject::callbackErrorGoesToBgerror()
{
    // The words are appended here too, giving "error boom 1 x". The error command takes the extra
    // two as trace and code, so the message stays "boom".
    evaluate(QStringLiteral("gauge connect moved {error boom}"));
    gauge->move(1, QStringLiteral("x"));
    // The background error may be shown only once the event loop runs, hence the polling. By then
    // the trace line naming the signal must not be in the visible text.
    QTRY_VERIFY(fixture->console->outputText().contains(QStringLiteral("boom")));
    QVERIFY(!fixture->console->outputText().contains(QStringLiteral("callback of signal")));
}

// A signal of another thread reaches the callback in the interpreter's.
void TestHostObject::signalFromAnotherThreadIsQueued()
{
    evaluate(QStringLiteral("set ::got {}; gauge connect moved {lappend ::got}"));
    // The gauge lives in the test's thread but emits from the worker. Joining first makes sure the
    // signal is out before ::got is read.
    std::thread worker([this] { gauge->move(5, QStringLiteral("far")); });
    worker.join();
    // Still empty because this thread has not run its event loop since; the polling on the next
    // line runs it and lets the queued callback through.
    QCOMPARE(evaluate(QStringLiteral("set ::got")), QString());
    QTRY_COMPARE(evaluate(QStringLiteral("set ::got")), QStringLiteral("5 far"));
}

// A callback may end its own connection, and its object's name.
void TestHostObject::callbackDisconnectsItself()
{
    // The callback deletes both its connection and the object's command while it is being called.
    // ::id must be set before the first move, which the next line does.
    evaluate(QStringLiteral("proc once {args} {lappend ::got $args; gauge disconnect $::id; rename gauge {}}; set ::got {}"));
    evaluate(QStringLiteral("set ::id [gauge connect moved once]"));
    gauge->move(1, QStringLiteral("x"));
    gauge->move(2, QStringLiteral("y"));
    QCOMPARE(evaluate(QStringLiteral("set ::got")), QStringLiteral("{1 x}"));
    // Only the Tcl command is gone; the C++ gauge is alive and has just emitted a second time.
    QCOMPARE(evaluate(QStringLiteral("info commands gauge")), QString());
}

// A linked variable follows the property, and a write sets it.
void TestHostObject::linkBothWays()
{
    tcl->link("::level", other.get(), "level");
    // The same variable by another name: the newer link replaces the older.
    tcl->link("level", gauge.get(), "level");
    QCOMPARE(evaluate(QStringLiteral("set ::level")), QStringLiteral("2"));
    // The replaced link must be dead: changing the other gauge leaves the variable at 2.
    other->setLevel(30);
    QCOMPARE(evaluate(QStringLiteral("set ::level")), QStringLiteral("2"));
    // Counts the writes that a script's own trace sees. One setLevel(7) must cause exactly one,
    // hence "7 1" below.
    evaluate(QStringLiteral("trace add variable ::level write {apply {args {incr ::writes}}}"));
    gauge->setLevel(7);
    QCOMPARE(evaluate(QStringLiteral("list $::level $::writes")), QStringLiteral("7 1"));
    QCOMPARE(evaluate(QStringLiteral("set ::level 9")), QStringLiteral("9"));
    QCOMPARE(gauge->level(), 9);
    // Text that does not convert stays as written; the property stays as it is.
    QCOMPARE(evaluate(QStringLiteral("set ::level x")), QStringLiteral("x"));
    QCOMPARE(evaluate(QStringLiteral("set ::level")), QStringLiteral("x"));
    QCOMPARE(gauge->level(), 9);
    // The strict path errors.
    QCOMPARE(evaluate(QStringLiteral("gauge set level x")), QStringLiteral("error: expected integer but got \"x\""));
    // Unset, it is made again with the property's value.
    evaluate(QStringLiteral("unset ::level"));
    QCOMPARE(evaluate(QStringLiteral("set ::level")), QStringLiteral("9"));
    // The link outlives the unset: the variable made again still follows the property.
    gauge->setLevel(10);
    QCOMPARE(evaluate(QStringLiteral("set ::level")), QStringLiteral("10"));
}

// A Tk label with the linked variable as its -textvariable shows the host's value.
void TestHostObject::linkFollowedByTextVariable()
{
    // The label takes the text 2 from the variable when it is created, and the later change
    // reaches it through the variable without the event loop being run here.
    tcl->link("::shown", gauge.get(), "level");
    evaluate(QStringLiteral("label .shown -textvariable ::shown"));
    QCOMPARE(evaluate(QStringLiteral(".shown cget -text")), QStringLiteral("2"));
    gauge->setLevel(11);
    QCOMPARE(evaluate(QStringLiteral(".shown cget -text")), QStringLiteral("11"));
}

// A property name that does not exist is reported to the C++ caller when the link is made.
void TestHostObject::linkToMissingProperty()
{
    QVERIFY_EXCEPTION_THROWN(tcl->link("x", gauge.get(), "nosuch"), Host::Error);
}

// Qt's value types read as their Tcl forms and are set from them; a type
// that has none fails naming it, instead of reading as "".
void TestHostObject::valueTypesBecomeEmpty_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("QRect") << "shapes get rect" << "1 2 30 40";
    QTest::newRow("QRect set") << "shapes set rect {5 6 7 8}; shapes get rect" << "5 6 7 8";
    QTest::newRow("QRect that is no rectangle") << "shapes set rect {5 6}" << "error: expected x y width height but got \"5 6\"";
    // Doubles keep their point, so the stored 1 reads "1.0".
    QTest::newRow("QRectF") << "shapes get rectF" << "0.5 1.0 2.0 3.0";
    QTest::newRow("QSize") << "shapes get size" << "640 480";
    QTest::newRow("QPoint") << "shapes get point" << "-3 7";
    QTest::newRow("QPoint set") << "shapes set point {4 -5}; shapes get point" << "4 -5";
    // Two hex digits per channel: 255, 0 and 128 become ff, 00 and 80.
    QTest::newRow("QColor") << "shapes get color" << "#ff0080";
    QTest::newRow("QColor set") << "shapes set color #102030; shapes get color" << "#102030";
    QTest::newRow("QUrl") << "shapes get url" << "https://example.org/a b";
    QTest::newRow("QDateTime") << "shapes get when" << "2026-03-04T05:06:07.089Z";
    QTest::newRow("QDateTime set") << "shapes set when 2027-01-02T03:04:05.006Z; shapes get when" << "2027-01-02T03:04:05.006Z";
    // Scans the value as unsigned bytes, so 0xff shows as 255 and any change of encoding would
    // show.
    QTest::newRow("QByteArray") << "binary scan [shapes get bytes] cu* b; set b" << "1 255";
    QTest::newRow("slot taking and giving a QRect") << "shapes grown {10 10 5 5} 1" << "9 9 7 7";
    QTest::newRow("QModelIndex property") << "shapes get index" << "error: can't convert a QModelIndex to a Tcl value";
    QTest::newRow("QModelIndex result") << "shapes indexOf 1" << "error: can't convert a QModelIndex to a Tcl value";
    QTest::newRow("QSizePolicy") << "shapes get policy" << "error: can't convert a QSizePolicy to a Tcl value";
    // The last word of the error code is the type's name, so a script can tell the type without
    // parsing the message.
    QTest::newRow("QModelIndex error code") << "catch {shapes get index} m o; dict get $o -errorcode" << "ZOLVAN VALUE QModelIndex";
}

void TestHostObject::valueTypesBecomeEmpty()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // Declared after the fixture exists and destroyed before cleanup(), so in each row the object
    // goes while the interpreter still has it exposed.
    Shapes shapes;
    tcl->expose("shapes", &shapes);
    QCOMPARE(evaluate(script), expected);
}

// A Tk entry edits a linked double as it edits any variable: each text
// stays as typed, text that converts sets the property, the rest waits,
// and nothing raises a background error.
void TestHostObject::entryOnDoubleLinkCannotBeEdited_data()
{
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("setpoint");

    // Empty text is no double, so the entry stays empty and the set point keeps its starting 20.
    QTest::newRow("cleared") << ".e delete 0 end" << "" << 20.0;
    QTest::newRow("typed digit by digit") << ".e delete 0 end; .e insert end 5; .e insert end 0" << "50" << 50.0;
    QTest::newRow("a minus first") << ".e delete 0 end; .e insert end -" << "-" << 20.0;
    // The lone minus waits without an error, and the 3 then completes a number that is stored.
    QTest::newRow("a minus, then digits") << ".e delete 0 end; .e insert end -; .e insert end 3" << "-3" << -3.0;
    // The text converts to 3.0 but must stay "3."; rewriting it as "3.0" would disturb someone who
    // is still typing.
    QTest::newRow("a trailing point") << ".e delete 0 end; .e insert end 3." << "3." << 3.0;
    // Inserted in one step, so no shorter valid text such as 31.0 is seen on the way, and the set
    // point stays 20.
    QTest::newRow("two points") << ".e delete 0 end; .e insert end 31.0.0" << "31.0.0" << 20.0;
}

void TestHostObject::entryOnDoubleLinkCannotBeEdited()
{
    QFETCH(QString, edits);
    QFETCH(QString, shown);
    QFETCH(double, setpoint);

    Instrument instrument;
    tcl->link("::setpoint", &instrument, "setpoint");
    QSignalSpy backgroundErrors(tcl, &Host::Interp::backgroundError);
    evaluate(QStringLiteral("entry .e -textvariable ::setpoint"));
    QCOMPARE(evaluate(QStringLiteral(".e get")), QStringLiteral("20.0"));
    QCOMPARE(evaluate(edits), QString());
    QCOMPARE(evaluate(QStringLiteral(".e get")), shown);
    QCOMPARE(evaluate(QStringLiteral("set ::setpoint")), shown);
    QCOMPARE(instrument.setpoint(), setpoint);
    // Lets the event loop run, so that a background error still pending would be counted before
    // the check for none.
    QTest::qWait(0);
    QCOMPARE(backgroundErrors.count(), 0);
    // A change from elsewhere is shown.
    instrument.setSetpoint(7.5);
    QCOMPARE(evaluate(QStringLiteral(".e get")), QStringLiteral("7.5"));
}

// A write that the setter clamps shows the property's value, in the entry too.
void TestHostObject::clampedSetterLeavesVariableWrong()
{
    Instrument instrument;
    tcl->link("::level", &instrument, "level");
    evaluate(QStringLiteral("entry .level -textvariable ::level"));
    // Tcl's set returns the variable's value after its write traces have run, so the clamped 10.0
    // comes back at once instead of 500.
    QCOMPARE(evaluate(QStringLiteral("set ::level 500")), QStringLiteral("10.0"));
    QCOMPARE(instrument.level(), 10.0);
    QTRY_COMPARE(evaluate(QStringLiteral(".level get")), QStringLiteral("10.0"));
    // Clamped to the value it already had: no NOTIFY, still shown as it is.
    QCOMPARE(evaluate(QStringLiteral("set ::level 99")), QStringLiteral("10.0"));
    // A value it takes stays as written.
    QCOMPARE(evaluate(QStringLiteral("set ::level 3")), QStringLiteral("3"));
    QCOMPARE(instrument.level(), 3.0);
}

// A variable in a namespace that does not exist is refused with Tcl's own text.
void TestHostObject::linkToMissingNamespaceLinksNothing()
{
    try {
        tcl->link("::nosuchns::v", gauge.get(), "level");
        QFAIL("the link was made");
    } catch (const Host::Error &error) {
        QCOMPARE(error.getMessage(), QStringLiteral("can't set \"::nosuchns::v\": parent namespace doesn't exist"));
    }
    // Changing the property after the failed link must neither fail nor bring the namespace into
    // being.
    gauge->setLevel(6);
    QCOMPARE(evaluate(QStringLiteral("namespace exists ::nosuchns")), QStringLiteral("0"));
}

// Tab at the prompt completes an exposed object's subcommands.
void TestHostObject::tabCompletesSubcommands()
{
    QLineEdit *prompt = fixture->lineEdit();
    QTest::keyClicks(prompt, QStringLiteral("gauge sc"));
    QTest::keyClick(prompt, Qt::Key_Tab);
    // Polls for the completion and compares only the start, so whatever follows the completed name
    // does not matter.
    QTRY_VERIFY2(prompt->text().startsWith(QStringLiteral("gauge scaled")), qPrintable(prompt->text()));
}

// Tab completes the property, signal and slot names an object's subcommands take.
void TestHostObject::tabCompletesMemberNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completed");

    QTest::newRow("property to get") << "gauge get la" << "gauge get label";
    // Both label and level start with l, but label is read-only, so level is the only candidate
    // for set.
    QTest::newRow("writable property to set") << "gauge set l" << "gauge set level";
    QTest::newRow("signal to connect") << "gauge connect mo" << "gauge connect moved";
    QTest::newRow("slot to call") << "gauge call sc" << "gauge call scaled";
    QTest::newRow("qualified object") << "app::other get lev" << "app::other get level";
    // The command to complete is the one after the open bracket, not puts.
    QTest::newRow("inside a bracket") << "puts [gauge get mo" << "puts [gauge get mode";
}

void TestHostObject::tabCompletesMemberNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, completed);
    QLineEdit *prompt = fixture->lineEdit();
    QTest::keyClicks(prompt, typed);
    QTest::keyClick(prompt, Qt::Key_Tab);
    QTRY_COMPARE(prompt->text().trimmed(), completed);
}

// The object destroyed: its command, connections and links go; Tcl goes on.
void TestHostObject::objectDeletedThenCalled()
{
    evaluate(QStringLiteral("set ::got {}; gauge connect moved {lappend ::got}"));
    tcl->link("level", gauge.get(), "level");
    // A QPointer turns null when its object is destroyed, so the last check shows that the gauge
    // is really gone.
    const QPointer<Gauge> watched = gauge.get();
    gauge.reset();
    QCOMPARE(evaluate(QStringLiteral("gauge get level")), QStringLiteral("error: invalid command name \"gauge\""));
    // The variable stays as an ordinary one: the write succeeds and has no property left to set.
    QCOMPARE(evaluate(QStringLiteral("set ::level 3")), QStringLiteral("3"));
    QCOMPARE(evaluate(QStringLiteral("app::other get objectName")), QStringLiteral("other"));
    QVERIFY(watched.isNull());
}

// The console deleted first: its connections and links go, the objects stay the host's.
void TestHostObject::consoleDeletedWithConnectionsAlive()
{
    evaluate(QStringLiteral("gauge connect moved {lappend ::got}"));
    tcl->link("level", gauge.get(), "level");
    // From here on tcl must not be used. The move and setLevel below emit signals that had a
    // callback and a link, and must no longer reach the interpreter.
    fixture.reset();
    gauge->move(1, QStringLiteral("x"));
    gauge->setLevel(4);
    QCOMPARE(gauge->level(), 4);
    QCOMPARE(other->objectName(), QStringLiteral("other"));
}

// The include that follows brings in moc's output for the Q_OBJECT classes defined in this .cpp;
// without it their meta-objects and signals would be undefined at link time.
QTEST_MAIN(TestHostObject)
#include "tst_hostobject.moc"
