/*
 * Drives the typed host API, Host::Interp, against a real Tcl interpreter. Before each test row
 * init() builds a new ConsoleFixture, and tcl() fetches the Interp that belongs to its console's
 * interpreter. A test registers C++ callables as Tcl commands, runs scripts or calls through
 * eval(), call() or the console itself, and compares results, error codes and traces. The lifetime
 * tests destroy consoles, copies, owners or commands in varying order and watch the use count of a
 * captured shared_ptr, or use a surviving copy afterwards. Once a test has reset the console,
 * tcl() can't be used any more, so such tests go on with a copy or with references taken earlier.
 */
#include "../tclconsole/consolefixture.h"

#include <zolvantcl/host/interp.h>
#include <zolvantcl/interpreter/tclinterpreter.h>

#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace Zolvan::Tcl;

namespace {

// A parameter and result type of its own, converted by its key names.
class Palette : public QObject
{
    Q_OBJECT
public:
    // The key names are the Tcl words, and their order shows in the expected message "must be Red,
    // Green, or Blue". The distinct first letters let "B" stand for Blue, so a new key starting
    // with B would break the "enum prefix" row.
    enum Colour { Red, Green, Blue };
    Q_ENUM(Colour)
};

// An interpreter of a host's own that offers no Tcl interpreter.
class NoTclInterpreter : public Interpreter::ITclInterpreter
{
public:
    // Empty bodies are enough: interpOf() just hands the object to Host::Interp::of() and expects
    // it to throw.
    void initInterpreter() override {}
    QString executeCommand(const QString &) override { return QString(); }
    void registerStdOutChannel(Tcl_ChannelType *, void *) override {}
    void registerStdErrChannel(Tcl_ChannelType *, void *) override {}
    void addCommand(const QString &, Tcl_ObjCmdProc *, void *, const QString &) override {}
    void addCommand(const QString &, Tcl_CmdProc *, void *, const QString &) override {}
    void removeCommand(const QString &) override {}
    QString getHelpCommand() const override { return QStringLiteral("help"); }
};

// Searches the console's whole object tree for the action by its visible text, so the text must
// stay exactly "Stop". The console must exist; the result is nullptr when no action has that text.
QAction *stopActionOf(const ConsoleFixture &fixture)
{
    for (QAction *action : fixture.console->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Stop")) {
            return action;
        }
    }
    return nullptr;
}

// Counts the copies of a callable's capture that are still alive.
struct Tracked {
    // Takes the pointer by value and moves it in, so that a Tracked adds exactly one to the use
    // count and leaves no temporary behind.
    explicit Tracked(std::shared_ptr<int> alive)
        : alive(std::move(alive))
    {
    }
    // The test holds one reference of its own: a use count of 1 means that no copy of the capture
    // is left, anything above 1 that at least one lives.
    std::shared_ptr<int> alive;
};

} // namespace

// QtTest runs each slot that has a matching _data slot once per row, with init() and cleanup()
// around every row, so that a row may destroy the console or redefine commands without touching
// the next one.
class TestHostInterp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void conversions_data();
    void conversions();
    void commandWords_data();
    void commandWords();
    void declarationErrors();
    void errors_data();
    void errors();
    void evaluation_data();
    void evaluation();
    void interpOf();
    void interpreterGoes_data();
    void interpreterGoes();
    void copyOutlivesConsoleUseAfterFree_data();
    void copyOutlivesConsoleUseAfterFree();
    void temporaryCopyStackUseAfterScope();
    void helpListsCommandsInEveryCopy();
    void removeCommandLeavesHelpListing();
    void byteArrayAfterBinaryScanDropsHighBits();
    void ownerAndRename_data();
    void ownerAndRename();
    void checkpointWithStop_data();
    void checkpointWithStop();

private:
    // Looked up anew at each call instead of being kept, since the console changes with every row.
    // It dereferences fixture->console and so must not be called after a test has reset it.
    Host::Interp &tcl() const { return Host::Interp::of(fixture->console->tclInterpreter()); }
    // T is the C++ type under test. The expected value travels as a QVariant, so that a single
    // data table can serve types that have nothing else in common.
    template<typename T>
    void checkConversion(const QString &word, const QVariant &expected, const QString &tclText, const QString &message,
                         const QStringList &errorCode);

    // Owned here, but its console may go earlier: the lifetime tests reset fixture->console
    // themselves.
    std::unique_ptr<ConsoleFixture> fixture;
};

void TestHostInterp::init()
{
    // A new console means a new Tcl interpreter, so commands and variables of one row can't leak
    // into the next.
    fixture = std::make_unique<ConsoleFixture>();
}

void TestHostInterp::cleanup()
{
    // Destroyed right after the row instead of at the next init(), so that whatever goes wrong in
    // teardown is reported near the row that caused it.
    fixture.reset();
}

// Brings a converted value into the form the data table uses. Enums become int, since the table
// stores int(Palette::Green) and a QVariant of the enum type would have another type than the
// expected one.
template<typename T>
QVariant asVariant(const T &value)
{
    if constexpr (std::is_enum_v<T>) {
        return QVariant(int(value));
    } else {
        return QVariant::fromValue(value);
    }
}

// Both specialisations must be declared before conversions() instantiates checkConversion() with
// these types; otherwise the compiler would instantiate the general template first and the
// definitions further down would be ill-formed.
template<>
QVariant asVariant(const std::optional<int> &value);
template<>
QVariant asVariant(const Host::Value &value);

// The word goes in as a parameter and comes back as the command's result,
// which is read as T again; and it is read as T as the result of `set`.
template<typename T>
void TestHostInterp::checkConversion(const QString &word, const QVariant &expected, const QString &tclText, const QString &message,
                                     const QStringList &errorCode)
{
    // Stays invalid until the callable has run, which is how the failing rows tell that it was
    // never entered.
    QVariant received;
    // T is both parameter and return type, so that one call converts in both directions. The
    // argument's name matters: the trace is searched for it below.
    tcl().command("probe", [&received](T value) {
             received = asVariant(value);
             return value;
         })
        .args({Host::Arg("value")});

    // A valid expected value marks a row whose word converts; the message and code columns are not
    // looked at then.
    if (expected.isValid()) {
        // The result is read as T again, so that a value damaged on its way out shows even when
        // the callable received the right one.
        const T back = tcl().call<T>("probe", word);
        QCOMPARE(received, expected);
        QCOMPARE(asVariant(back), expected);
        // Read as text, the result shows the form Tcl gets, which may differ from the word: "0x10"
        // goes in and "16" comes out.
        QCOMPARE(tcl().call("probe", word).toString(), tclText);
        // `set` returns the word as a plain Tcl value that no callable has produced, so this tests
        // the result conversion by itself.
        QCOMPARE(asVariant(tcl().call<T>("set", "word", word)), expected);
        return;
    }
    try {
        tcl().call("probe", word);
        // Reached when call() did not throw. QFAIL raises no Host::Error, so the handler below
        // can't mistake it for the expected error.
        QFAIL("the word converted");
    } catch (const Host::Error &error) {
        QCOMPARE(error.getMessage(), message);
        QCOMPARE(error.errorCode(), errorCode);
        // The trace names the argument that failed. The check is made on the parameter path alone;
        // a result read as T belongs to no argument.
        QVERIFY2(error.errorInfo().contains(QStringLiteral("(argument \"value\")")), qPrintable(error.errorInfo()));
    }
    // A word that fails to convert must stop the command before its callable is entered.
    QVERIFY(!received.isValid());
    try {
        // The command itself succeeds here; the error comes from reading its result as T, and must
        // have the same message and code as the parameter's.
        tcl().call<T>("set", "word", word);
        QFAIL("the result converted");
    } catch (const Host::Error &error) {
        QCOMPARE(error.getMessage(), message);
        QCOMPARE(error.errorCode(), errorCode);
    }
}

void TestHostInterp::conversions_data()
{
    // A tag that conversions() maps to a C++ type; a new tag needs a branch there too, or the row
    // fails with "unknown type".
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("word");
    // Invalid for a word that does not convert.
    QTest::addColumn<QVariant>("expected");
    // The command's result as Tcl sees it.
    QTest::addColumn<QString>("tclText");
    // Message and code stay empty for words that convert.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errorCode");

    const QStringList integerCode{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("INTEGER")};
    const QStringList overflowCode{QStringLiteral("ARITH"), QStringLiteral("IOVERFLOW"), QStringLiteral("integer value too large to represent")};
    const QString overflow = QStringLiteral("integer value too large to represent");
    // A default-constructed QVariant is invalid, which checkConversion() takes as "must not
    // convert".
    const QVariant none;

    QTest::newRow("int hexadecimal") << "int" << "0x10" << QVariant(16) << "16" << QString() << QStringList();
    QTest::newRow("int with spaces") << "int" << " 12 " << QVariant(12) << "12" << QString() << QStringList();
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not be an int expression.
    QTest::newRow("int smallest") << "int" << "-2147483648" << QVariant(int(-2147483647 - 1)) << "-2147483648" << QString()
                                  << QStringList();
    // The leading zero makes it octal, and 8 is no octal digit. The row expects an integer error
    // and not a fallback to decimal 8.
    QTest::newRow("int invalid octal") << "int" << "08" << none << QString() << "expected integer but got \"08\"" << integerCode;
    QTest::newRow("int fraction") << "int" << "1.5" << none << QString() << "expected integer but got \"1.5\"" << integerCode;
    QTest::newRow("int word") << "int" << "x" << none << QString() << "expected integer but got \"x\"" << integerCode;
    // This is 2^32 - 1, which fits 32 bits unsigned but not an int. Taking just its low 32 bits
    // would silently give -1.
    QTest::newRow("int beyond 32 bits") << "int" << "4294967295" << none << QString() << overflow << overflowCode;
    // This is 2^53 + 1, the first integer a double can't hold: a detour through double would come
    // back as 9007199254740992.
    QTest::newRow("qint64 above 2^53") << "qint64" << "9007199254740993" << QVariant(qint64(9007199254740993LL)) << "9007199254740993"
                                       << QString() << QStringList();
    QTest::newRow("qint64 largest") << "qint64" << "9223372036854775807" << QVariant(qint64(9223372036854775807LL))
                                    << "9223372036854775807" << QString() << QStringList();
    // This is 2^64 - 1, whose 64 bits read as signed would be -1; an overflow error is expected
    // instead.
    QTest::newRow("qint64 beyond 64 bits signed") << "qint64" << "18446744073709551615" << none << QString() << overflow
                                                  << overflowCode;
    // Wider than 64 bits altogether, so it reaches the overflow by another way than the row above.
    QTest::newRow("qint64 bignum") << "qint64" << "99999999999999999999999" << none << QString() << overflow << overflowCode;
    // The result keeps its decimal point, "1000.0" and not "1000", so Tcl goes on treating it as a
    // floating-point number.
    QTest::newRow("double exponent") << "double" << "1e3" << QVariant(1000.0) << "1000.0" << QString() << QStringList();
    // NaN is refused with a code of its own, unlike a word that is no number at all.
    QTest::newRow("double NaN") << "double" << "NaN" << none << QString() << "floating point value is Not a Number"
                                << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("DOUBLE"), QStringLiteral("NAN")};
    QTest::newRow("double word") << "double" << "x" << none << QString() << "expected floating-point number but got \"x\""
                                 << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("NUMBER")};
    // A negative number for an unsigned parameter gets the integer code, though its message says
    // "unsigned integer".
    const QStringList unsignedCode = integerCode;
    const QStringList floatOverflowCode{QStringLiteral("ARITH"), QStringLiteral("OVERFLOW"), QStringLiteral("floating-point value too large to represent")};
    // The float nearest 0.1, widened to double, prints as 0.10000000149011612. The text has to be
    // the shortest one that gives the same float back.
    QTest::newRow("float shortest") << "float" << "0.1" << QVariant(0.1f) << "0.1" << QString() << QStringList();
    // Just below the largest float, about 3.4028e38, so it must not be taken for an overflow.
    QTest::newRow("float largest") << "float" << "3.4e38" << QVariant(3.4e38f) << "3.4e+38" << QString() << QStringList();
    // A good double but too large for a float: the range check has to come after the number has
    // been read, or the result would be infinity.
    QTest::newRow("float beyond its range") << "float" << "1e39" << none << QString() << "floating-point value too large to represent"
                                            << floatOverflowCode;
    QTest::newRow("float word") << "float" << "x" << none << QString() << "expected floating-point number but got \"x\""
                                << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("NUMBER")};
    // fromValue() keeps the type short in the QVariant, as asVariant() does for the received
    // value; a plain QVariant(-32768) would hold an int.
    QTest::newRow("short smallest") << "short" << "-32768" << QVariant::fromValue(short(-32768)) << "-32768" << QString() << QStringList();
    QTest::newRow("short beyond") << "short" << "32768" << none << QString() << overflow << overflowCode;
    QTest::newRow("unsigned largest") << "unsigned" << "4294967295" << QVariant::fromValue(4294967295u) << "4294967295" << QString()
                                      << QStringList();
    // Without a check, -1 would wrap to 4294967295, the value of the row above.
    QTest::newRow("unsigned negative") << "unsigned" << "-1" << none << QString() << "expected unsigned integer but got \"-1\""
                                       << unsignedCode;
    QTest::newRow("unsigned beyond") << "unsigned" << "4294967296" << none << QString() << overflow << overflowCode;
    // quint8 is an unsigned char, so a conversion that treats it as a character would fail here;
    // 200 has to stay a number both ways.
    QTest::newRow("quint8 is a number") << "quint8" << "200" << QVariant::fromValue(quint8(200)) << "200" << QString() << QStringList();
    QTest::newRow("quint8 beyond") << "quint8" << "256" << none << QString() << overflow << overflowCode;
    // 2^63 - 1, the largest value that the signed and the unsigned 64-bit type share.
    QTest::newRow("quint64 to the end of qint64") << "quint64" << "9223372036854775807" << QVariant::fromValue(quint64(9223372036854775807ULL))
                                                  << "9223372036854775807" << QString() << QStringList();
    // A number other than 0 counts as true and comes back normalised, so "2" returns as "1".
    QTest::newRow("bool number") << "bool" << "2" << QVariant(true) << "1" << QString() << QStringList();
    QTest::newRow("bool word") << "bool" << "no" << QVariant(false) << "0" << QString() << QStringList();
    QTest::newRow("bool invalid") << "bool" << "x" << none << QString() << "expected boolean value but got \"x\""
                                  << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("BOOLEAN")};
    // U+1F600 takes two UTF-16 units in a QString, so it shows whether a conversion keeps the
    // surrogate pair together.
    const QString nonBmp = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    QTest::newRow("QString beyond the BMP") << "QString" << nonBmp << QVariant(nonBmp) << nonBmp << QString() << QStringList();
    // The text must travel with its length: code that stops at the first NUL would return "a"
    // alone.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("QString with NUL") << "QString" << withNul << QVariant(withNul) << withNul << QString() << QStringList();
    // Each character up to U+00FF stands for one byte, so U+00FF and U+0001 become the bytes FF
    // and 01. fromLatin1() builds exactly that mapping.
    QTest::newRow("QByteArray bytes") << "QByteArray" << QString::fromLatin1("\xff\x01") << QVariant(QByteArray("\xff\x01"))
                                      << QString::fromLatin1("\xff\x01") << QString() << QStringList();
    QTest::newRow("QByteArray euro") << "QByteArray" << QStringLiteral("\u20ac") << none << QString()
                                     << "expected byte string but got character U+20AC at index 0"
                                     << QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("VALUE"), QStringLiteral("BYTES")};
    // "a" and "b" take the indexes 0 and 1, hence index 2. The message must name the whole
    // character and not the first half of its surrogate pair.
    QTest::newRow("QByteArray beyond the BMP") << "QByteArray" << QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") << none
                                               << QString() << "expected byte string but got character U+1F600 at index 2"
                                               << QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("VALUE"), QStringLiteral("BYTES")};
    QTest::newRow("QStringList") << "QStringList" << "a {b c} d" << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")})
                                 << "a {b c} d" << QString() << QStringList();
    QTest::newRow("QStringList unmatched brace") << "QStringList" << "a {b" << none << QString() << "unmatched open brace in list"
                                                 << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("LIST"), QStringLiteral("BRACE")};
    // The elements stay strings: "1" is expected as a QString and not as a number.
    QTest::newRow("QVariantList") << "QVariantList" << "1 {2 3}" << QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("2 3")})
                                  << "1 {2 3}" << QString() << QStringList();
    QTest::newRow("QVariantList unmatched brace") << "QVariantList" << "a {b" << none << QString() << "unmatched open brace in list"
                                                  << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("LIST"), QStringLiteral("BRACE")};
    // QVariantMap sorts by key, so the result starts with "a" although the word started with "b".
    QTest::newRow("QVariantMap") << "QVariantMap" << "b {x y} a 1"
                                 << QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("x y")}})
                                 << "a 1 b {x y}" << QString() << QStringList();
    // Three elements leave the key "c" without a value.
    QTest::newRow("QVariantMap odd") << "QVariantMap" << "a b c" << none << QString() << "missing value to go with key"
                                     << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("DICTIONARY")};
    QTest::newRow("QVariant text") << "QVariant" << "a b" << QVariant(QStringLiteral("a b")) << "a b" << QString() << QStringList();
    // Compared by text, through the asVariant() specialisation for Host::Value.
    QTest::newRow("Value as it stands") << "Value" << "a {b c}" << QVariant(QStringLiteral("a {b c}")) << "a {b c}" << QString()
                                        << QStringList();
    QTest::newRow("optional int") << "optional int" << "7" << QVariant(7) << "7" << QString() << QStringList();
    // Optional means that the word may be left out, not that a bad one is ignored: "x" is an error
    // and not an empty optional.
    QTest::newRow("optional int word") << "optional int" << "x" << none << QString() << "expected integer but got \"x\"" << integerCode;
    QTest::newRow("enum key") << "enum" << "Green" << QVariant(int(Palette::Green)) << "Green" << QString() << QStringList();
    // A unique prefix is accepted, but the result is written with the full key.
    QTest::newRow("enum prefix") << "enum" << "B" << QVariant(int(Palette::Blue)) << "Blue" << QString() << QStringList();
    // The code ends with the argument's name and the offending word, so a script can tell them
    // apart without parsing the message.
    QTest::newRow("enum unknown") << "enum" << "x" << none << QString() << "bad value \"x\": must be Red, Green, or Blue"
                                  << QStringList{QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("INDEX"), QStringLiteral("value"), QStringLiteral("x")};
}

void TestHostInterp::conversions()
{
    QFETCH(QString, type);
    QFETCH(QString, word);
    QFETCH(QVariant, expected);
    QFETCH(QString, tclText);
    QFETCH(QString, message);
    QFETCH(QStringList, errorCode);

    // T must be known at compile time while the data table holds strings, so each tag is matched
    // to its own instantiation.
    if (type == QLatin1String("int")) {
        checkConversion<int>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("qint64")) {
        checkConversion<qint64>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("double")) {
        checkConversion<double>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("float")) {
        checkConversion<float>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("short")) {
        checkConversion<short>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("unsigned")) {
        checkConversion<unsigned>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("quint8")) {
        checkConversion<quint8>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("quint64")) {
        checkConversion<quint64>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("bool")) {
        checkConversion<bool>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QString")) {
        checkConversion<QString>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QByteArray")) {
        checkConversion<QByteArray>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QStringList")) {
        checkConversion<QStringList>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QVariantList")) {
        checkConversion<QVariantList>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QVariantMap")) {
        checkConversion<QVariantMap>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("QVariant")) {
        checkConversion<QVariant>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("Value")) {
        checkConversion<Host::Value>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("optional int")) {
        checkConversion<std::optional<int>>(word, expected, tclText, message, errorCode);
    } else if (type == QLatin1String("enum")) {
        checkConversion<Palette::Colour>(word, expected, tclText, message, errorCode);
    } else {
        // Without this branch a misspelt tag would check nothing and pass.
        QFAIL("unknown type");
    }
}

template<>
QVariant asVariant(const std::optional<int> &value)
{
    // An empty optional turns into an invalid QVariant, so it can't compare equal to the valid
    // value that a converting row expects.
    return value ? QVariant(*value) : QVariant();
}

template<>
QVariant asVariant(const Host::Value &value)
{
    // A Host::Value carries no C++ type to compare, so its text stands for it.
    return QVariant(value.toString());
}

// Words sorted out by the declaration: positional words, defaults, options,
// switches, choices; and the usage errors in Tcl_WrongNumArgs's form.
void TestHostInterp::commandWords_data()
{
    // A row fills either result or message; commandWords() takes the path from whether the script
    // throws.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    // Empty when the script succeeds.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errorCode");
    // Text the trace must contain, used by failing rows. An empty one is contained in any trace
    // and so checks nothing.
    QTest::addColumn<QString>("inTrace");

    const QStringList wrongArgs{QStringLiteral("TCL"), QStringLiteral("WRONGARGS")};
    const QStringList none;
    // With factor left out the default 2.0 applies: 3 * 2.0 = 6.0. The next row gives it: 3 * 0.5
    // = 1.5.
    QTest::newRow("default taken") << "scale 3" << "6.0" << QString() << none << QString();
    QTest::newRow("default given") << "scale 3 0.5" << "1.5" << QString() << none << QString();
    // When a required word is missing, its help text is added to the trace while the message keeps
    // Tcl's usual form.
    QTest::newRow("too few") << "scale" << QString() << "wrong # args: should be \"scale x ?factor?\"" << wrongArgs
                             << "(x: the number to scale)";
    QTest::newRow("too many") << "scale 1 2 3" << QString() << "wrong # args: should be \"scale x ?factor?\"" << wrongArgs << QString();
    QTest::newRow("not a number") << "scale abc" << QString() << "expected floating-point number but got \"abc\""
                                  << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("NUMBER")}
                                  << "(argument \"x\")";
    QTest::newRow("switch given") << "set_title -bold hi" << "hi bold" << QString() << none << QString();
    QTest::newRow("switch by prefix") << "set_title -b hi" << "hi bold" << QString() << none << QString();
    QTest::newRow("switch left out") << "set_title hi" << "hi plain" << QString() << none << QString();
    // The text is required and this is the only word, so it is taken as the text and not as the
    // switch.
    QTest::newRow("a dash word as the text") << "set_title -bold" << "-bold plain" << QString() << none << QString();
    // "--" ends the options, so the "-bold" after it is plain text although a switch of that name
    // exists.
    QTest::newRow("end of options") << "set_title -- -bold" << "-bold plain" << QString() << none << QString();
    QTest::newRow("unknown option") << "set_title -x hi" << QString() << "bad option \"-x\": must be -bold"
                                    << QStringList{QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("INDEX"),
                                                   QStringLiteral("option"), QStringLiteral("-x")}
                                    << QString();
    QTest::newRow("switch usage") << "set_title" << QString() << "wrong # args: should be \"set_title ?-bold? text\"" << wrongArgs
                                  << QString();
    // "ab" is padded to six characters, then the bar follows: four spaces. The next row uses the
    // default width 4 and so has two.
    QTest::newRow("value option") << "pad -width 6 ab" << "ab    |" << QString() << none << QString();
    QTest::newRow("value option left out") << "pad ab" << "ab  |" << QString() << none << QString();
    // The lone word is needed as the text, so the width stays 4. "-width" has six characters, and
    // leftJustified() pads but does not cut by default.
    QTest::newRow("value option without its value") << "pad -width" << "-width|" << QString() << none << QString();
    QTest::newRow("value option usage") << "pad" << QString() << "wrong # args: should be \"pad ?-width width? text\"" << wrongArgs
                                        << QString();
    // The trace names the argument "width", not the option word "-width".
    QTest::newRow("value option not an integer") << "pad -width wide ab" << QString() << "expected integer but got \"wide\""
                                                 << QStringList{QStringLiteral("TCL"), QStringLiteral("VALUE"), QStringLiteral("INTEGER")}
                                                 << "(argument \"width\")";
    // The callable receives the full choice and not the prefix that was typed.
    QTest::newRow("choice by prefix") << "pick f" << "fast" << QString() << none << QString();
    QTest::newRow("unknown choice") << "pick x" << QString() << "bad mode \"x\": must be fast or slow"
                                    << QStringList{QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("INDEX"),
                                                   QStringLiteral("mode"), QStringLiteral("x")}
                                    << "(argument \"mode\")";
    QTest::newRow("optional left out") << "count" << "none" << QString() << none << QString();
    QTest::newRow("optional given") << "count 3" << "3" << QString() << none << QString();
    // The single word goes to the required parameter although an optional one stands before it:
    // low stays empty and prints as 0, high is 9.
    QTest::newRow("optional before a required one") << "between 9" << "0-9" << QString() << none << QString();
    QTest::newRow("optional before a required one, given") << "between 2 9" << "2-9" << QString() << none << QString();
    // Without a declaration the parameters still count, and the usage message numbers them.
    QTest::newRow("undeclared names") << "add 1" << QString() << "wrong # args: should be \"add arg1 arg2\"" << wrongArgs << QString();
    QTest::newRow("undeclared, right count") << "add 1 2" << "3" << QString() << none << QString();
    QTest::newRow("no parameters") << "ping x" << QString() << "wrong # args: should be \"ping\"" << wrongArgs << QString();
    // The usage must show the name the command was called by, not the one it was registered under.
    QTest::newRow("usage under a new name") << "rename scale zoom; zoom" << QString() << "wrong # args: should be \"zoom x ?factor?\""
                                            << wrongArgs << QString();
    QTest::newRow("member function") << "member 4" << "8" << QString() << none << QString();
    QTest::newRow("std::function") << "function a b" << "ab" << QString() << none << QString();
    // The braces make "[error no]" one literal word. Had it been evaluated again on its way to the
    // callable, the script would fail with "no".
    QTest::newRow("words never substituted") << "set_title {[error no]} " << "[error no] plain" << QString() << none << QString();
}

namespace {
// Target for a command made from an object and a const member function. It needs no Q_OBJECT, as
// the function is called by pointer and not through the meta-object.
class Doubler : public QObject
{
public:
    int twice(int value) const { return 2 * value; }
};
} // namespace

void TestHostInterp::commandWords()
{
    QFETCH(QString, script);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(QStringList, errorCode);
    QFETCH(QString, inTrace);

    Host::Interp &interp = tcl();
    // The Arg entries follow the order of the callable's parameters, so the first describes x and
    // the second factor.
    interp.command("scale", [](double x, double factor) { return x * factor; })
        .args({Host::Arg("x").help(QStringLiteral("the number to scale")), Host::Arg("factor").defaultValue(2.0)});
    // An option for a bool parameter is a switch: it takes no value, and false is passed when it
    // is left out, so it needs no default.
    interp.command("set_title", [](const QString &text, bool bold) { return text + (bold ? QStringLiteral(" bold") : QStringLiteral(" plain")); })
        .args({Host::Arg("text"), Host::Arg("bold").option("-bold")});
    // An option for another type takes the next word as its value. Its place in the list follows
    // the lambda's parameters, which is why it comes before the text.
    interp.command("pad", [](int width, const QString &text) { return text.leftJustified(width) + QLatin1Char('|'); })
        .args({Host::Arg("width").option("-width").defaultValue(4), Host::Arg("text")});
    interp.command("pick", [](const QString &mode) { return mode; })
        .args({Host::Arg("mode").choices({QStringLiteral("fast"), QStringLiteral("slow")})});
    // A std::optional parameter may be left out without a default, and the callable sees an empty
    // one.
    interp.command("count", [](std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("none"); })
        .args({Host::Arg("n")});
    interp.command("between", [](std::optional<int> low, int high) { return QStringLiteral("%1-%2").arg(low.value_or(0)).arg(high); })
        .args({Host::Arg("low"), Host::Arg("high")});
    interp.command("add", [](int a, int b) { return a + b; });
    interp.command("ping", [] {});
    // The command calls into this very object, so it has to live until the script below has run.
    Doubler doubler;
    interp.command("member", &doubler, &Doubler::twice);
    // The signature is taken from the std::function type; the lambda in it plays no part in the
    // declaration.
    interp.command("function", std::function<QString(const QString &, const QString &)>(
                                   [](const QString &a, const QString &b) { return a + b; }));

    try {
        const QString value = interp.eval<QString>(script);
        // A row that expects an error must not get here; the value is printed to show what the
        // script returned instead.
        QVERIFY2(message.isEmpty(), qPrintable(value));
        QCOMPARE(value, result);
    } catch (const Host::Error &error) {
        // For a row that should succeed the expected message is empty, so an unexpected error
        // fails here with its text shown.
        QCOMPARE(error.getMessage(), message);
        QCOMPARE(error.errorCode(), errorCode);
        QVERIFY2(error.errorInfo().contains(inTrace), qPrintable(error.errorInfo()));
    }
}

// A declaration that does not fit the callable is the host's mistake, told at once.
void TestHostInterp::declarationErrors()
{
    Host::Interp &interp = tcl();
    // The handle is kept so that several bad declarations can be tried on one command that already
    // works.
    auto command = interp.command("scale", [](double x, double factor) { return x * factor; });
    // One entry for two parameters: the counts must match.
    QVERIFY_EXCEPTION_THROWN(command.args({Host::Arg("x")}), std::invalid_argument);
    // A double taken as an option needs a default, since there would be nothing to pass when the
    // option is left out.
    QVERIFY_EXCEPTION_THROWN(command.args({Host::Arg("x"), Host::Arg("factor").option("-factor")}), std::invalid_argument);
    // The default is there this time; the fault is the option's name, which lacks its leading
    // dash.
    QVERIFY_EXCEPTION_THROWN(command.args({Host::Arg("x"), Host::Arg("factor").option("factor").defaultValue(1)}), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(interp.command("", [] {}), std::invalid_argument);
    // The command still takes its words as before.
    QCOMPARE(interp.eval<double>("scale 2 3"), 6.0);
}

// Errors both ways: what a callable throws reaches Tcl with its code, and
// Tcl's errors reach C++ with message, code, trace and line.
void TestHostInterp::errors_data()
{
    // Every row must fail: errors() reports a script that succeeds as a test failure.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("errorCode");
    QTest::addColumn<QStringList>("inTrace");
    QTest::addColumn<int>("errorLine");

    QTest::newRow("Tcl error") << "set a 1\n\nerror boom {} {APP FAIL}" << "boom" << QStringList{QStringLiteral("APP"), QStringLiteral("FAIL")}
                               << QStringList{QStringLiteral("boom\n    while executing\n\"error boom {} {APP FAIL}\"")} << 3;
    QTest::newRow("Host::Error thrown") << "throw_host" << "host failed" << QStringList{QStringLiteral("APP"), QStringLiteral("HOST")}
                                        << QStringList{QStringLiteral("\"throw_host\"")} << 1;
    // NONE is Tcl's own code for an error that gives no other.
    QTest::newRow("Host::Error without a code") << "throw_plain" << "plain" << QStringList{QStringLiteral("NONE")} << QStringList() << 1;
    // what() is read as UTF-8: the bytes E2 82 AC thrown below must arrive as the single character
    // U+20AC.
    QTest::newRow("std::exception") << "throw_std" << QStringLiteral("bad \u20ac")
                                    << QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("CXX"), QStringLiteral("std::runtime_error")}
                                    << QStringList() << 1;
    // The code names the class that was thrown, not a base class it might be caught as.
    QTest::newRow("std::exception subclass") << "throw_range" << "out"
                                             << QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("CXX"), QStringLiteral("std::out_of_range")}
                                             << QStringList() << 1;
    // An int has no what(), so message and code are fixed texts.
    QTest::newRow("anything else") << "throw_int" << "unknown C++ exception"
                                   << QStringList{QStringLiteral("ZOLVAN"), QStringLiteral("CXX"), QStringLiteral("UNKNOWN")} << QStringList()
                                   << 1;
    // The script catches the error and raises a new one whose message is the caught code. The new
    // error gives no code, hence NONE.
    QTest::newRow("caught in Tcl") << "catch throw_host m o; error [dict get $o -errorcode]" << "APP HOST"
                                   << QStringList{QStringLiteral("NONE")} << QStringList() << 1;
    // The nested evaluation's frames stay, the outer ones follow.
    QTest::newRow("nested trace") << "proc inner {} {error deep {} {IN NER}}\nproc outer {} {nested}\nouter" << "deep"
                                  << QStringList{QStringLiteral("IN"), QStringLiteral("NER")}
                                  << QStringList{QStringLiteral("(procedure \"inner\" line 1)"), QStringLiteral("invoked from within\n\"nested\""),
                                                 QStringLiteral("(procedure \"outer\" line 1)")}
                                  << 3;
}

void TestHostInterp::errors()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QStringList, errorCode);
    QFETCH(QStringList, inTrace);
    QFETCH(int, errorLine);

    Host::Interp &interp = tcl();
    // The two strings become the elements of Tcl's errorCode list, which the "caught in Tcl" row
    // reads back.
    interp.command("throw_host", [] { throw Host::Error(QStringLiteral("host failed"), {QStringLiteral("APP"), QStringLiteral("HOST")}); });
    interp.command("throw_plain", [] { throw Host::Error("plain"); });
    interp.command("throw_std", [] { throw std::runtime_error("bad \xe2\x82\xac"); });
    interp.command("throw_range", [] { throw std::out_of_range("out"); });
    interp.command("throw_int", [] { throw 42; });
    // Nothing is caught here: the Host::Error from the inner eval() leaves the callable and must
    // reach the outer script with its code and trace intact.
    interp.command("nested", [&interp] { interp.eval("inner"); });

    try {
        interp.eval(script);
        QFAIL("no error");
    } catch (const Host::Error &error) {
        QCOMPARE(error.getMessage(), message);
        // what() must give the same text as getMessage(), encoded in UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(error.errorCode(), errorCode);
        for (const QString &part : inTrace) {
            QVERIFY2(error.errorInfo().contains(part), qPrintable(error.errorInfo()));
        }
        QCOMPARE(error.errorLine(), errorLine);
    }
    // Existing catch sites of TclException see it too.
    try {
        // The script runs a second time to get a new exception for this handler, so the scripts
        // must be repeatable; `set` and `proc` simply overwrite.
        interp.eval(script);
    } catch (const Interpreter::TclException &exception) {
        QCOMPARE(exception.getMessage(), message);
    }
}

// eval and call run at global level; call's words are never substituted.
void TestHostInterp::evaluation_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");

    // "a b [c]" must arrive as one word: if it were split or substituted, `format` would get other
    // arguments or the script would fail.
    QTest::newRow("call with words") << "call_format" << "a b [c]|3";
    // read_x is called from within p, where a local x hides the global one. Getting "global" shows
    // that eval() does not run in the caller's frame.
    QTest::newRow("eval at global level") << "set x global; proc p {} {set x local; read_x}; p" << "global";
    // The last `set x` reads the global variable, so it shows that call_set changed that one and
    // not p's local.
    QTest::newRow("call at global level") << "set x global; proc p {} {set x local; call_set}; p; set x" << "set by call";
    QTest::newRow("int result") << "count_commands" << "yes";
}

void TestHostInterp::evaluation()
{
    QFETCH(QString, script);
    QFETCH(QString, result);

    Host::Interp &interp = tcl();
    // The arguments are of different C++ types, and each one becomes a single word of the command.
    interp.command("call_format", [&interp] { return interp.call<QString>("format", "%s|%d", "a b [c]", 3); });
    interp.command("read_x", [&interp] { return interp.eval<QString>("set x"); });
    interp.command("call_set", [&interp] { interp.call<void>(QStringLiteral("set"), QStringLiteral("x"), QStringLiteral("set by call")); });
    // The same list is measured twice, by Tcl's llength and by the size of the converted
    // QStringList. No command is created in between, so the numbers must agree.
    interp.command("count_commands", [&interp] {
        return interp.eval<int>("llength [info commands]") == interp.eval<QStringList>("info commands").size() ? QStringLiteral("yes")
                                                                                                              : QStringLiteral("no");
    });
    QCOMPARE(interp.eval<QString>(script), result);
}

// One Interp per Tcl interpreter; none for an interpreter without one.
void TestHostInterp::interpOf()
{
    NoTclInterpreter none;
    QVERIFY_EXCEPTION_THROWN(Host::Interp::of(none), Host::Error);

    // An interpreter apart from the fixture's, so that the test can show that the two have
    // different Interps.
    Interpreter::TclInterpreter original("tst_hostinterp");
    original.initInterpreter();
    const Interpreter::TclInterpreter copy(original);
    Host::Interp &interp = Host::Interp::of(original);
    // of() takes a non-const interpreter, hence the cast. The copy shares the original's Tcl
    // interpreter and so must yield the very same Interp object.
    QCOMPARE(&Host::Interp::of(const_cast<Interpreter::TclInterpreter &>(copy)), &interp);
    QVERIFY(&interp != &tcl());
    interp.command("seven", [] { return 7; });
    // A typed command must also be reachable through the plain executeCommand() path.
    QCOMPARE(original.executeCommand(QStringLiteral("seven")), QStringLiteral("7"));
}

// The commands and their callables go with the interpreter, also when a
// command deletes the console that runs it: the command finishes first.
void TestHostInterp::interpreterGoes_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("console destroyed") << "destroyed";
    QTest::newRow("deleted by its command, run by the console") << "console";
    QTest::newRow("deleted by its command, run by eval") << "eval";
}

void TestHostInterp::interpreterGoes()
{
    QFETCH(QString, how);

    // The test's own reference, the one that must be left at the end.
    const auto alive = std::make_shared<int>(0);
    int usesWhileRunning = 0;
    // The callable destroys the console that is running it, then reads its own capture. The
    // capture must therefore live until the callable has returned, or the read would touch freed
    // memory.
    tcl().command("close_console", [this, &usesWhileRunning, tracked = Tracked(alive)] {
        fixture->console.reset();
        usesWhileRunning = int(tracked.alive.use_count());
        return usesWhileRunning;
    });
    // Compared with 1 and not with an exact number, since how many copies the API keeps is no
    // concern of the test.
    QVERIFY(alive.use_count() > 1);

    if (how == QLatin1String("destroyed")) {
        fixture->console.reset();
    } else if (how == QLatin1String("console")) {
        // A second command follows in the script, so that the interpreter is deleted while there
        // is still something to run.
        fixture->console->executeCommand(QStringLiteral("close_console; set after 1"), false);
        QVERIFY(usesWhileRunning > 1);
    } else {
        // The reference is taken while the console exists; the script deletes it before eval()
        // comes back.
        Host::Interp &interp = tcl();
        // With its interpreter deleted the script can't be finished, so eval() must report an
        // error instead of returning a value.
        QVERIFY_EXCEPTION_THROWN(interp.eval("close_console; set after 1"), Host::Error);
        QVERIFY(usesWhileRunning > 1);
    }
    // Covers the case that the command never ran and the console is still there.
    QVERIFY(!fixture->console);
    // use_count() returns a long, and QCOMPARE wants both sides of one type, hence 1L.
    QCOMPARE(alive.use_count(), 1L);
}

// A copy of the console's interpreter keeps the Tcl interpreter after the
// console went: the commands made through the console's stay sound, and
// their owner's end, a new summary and a new command touch nothing of it.
void TestHostInterp::copyOutlivesConsoleUseAfterFree_data()
{
    QTest::addColumn<QString>("then");

    QTest::newRow("owner destroyed") << "owner";
    QTest::newRow("summary") << "summary";
    QTest::newRow("new command") << "command";
}

void TestHostInterp::copyOutlivesConsoleUseAfterFree()
{
    QFETCH(QString, then);

    // The copy constructor needs the concrete type. The cast is made to a reference, so it throws
    // std::bad_cast if the fixture ever holds another kind of interpreter.
    auto &consoleInterpreter = dynamic_cast<Interpreter::TclInterpreter &>(fixture->interpreter());
    // Must be made before the console goes, as it is what keeps the Tcl interpreter alive
    // afterwards.
    auto copy = std::make_unique<Interpreter::TclInterpreter>(consoleInterpreter);
    auto owner = std::make_unique<QObject>();
    // The command is made through the console's interpreter, and the handle is kept so that its
    // summary can still be changed once the console is gone.
    Host::Command seven = tcl().command("seven", [] { return 7; }).owner(owner.get());
    fixture->console.reset();

    // Looked up through the copy, because tcl() would dereference the console that was just reset.
    Host::Interp &interp = Host::Interp::of(*copy);
    if (then == QLatin1String("owner")) {
        // Destroying the owner must remove the command from Tcl and from the help, although the
        // interpreter object it was made through no longer exists.
        owner.reset();
        QCOMPARE(copy->executeCommand(QStringLiteral("info commands seven")), QString());
        QVERIFY(!copy->executeCommand(QStringLiteral("help")).contains(QStringLiteral("# seven")));
    } else if (then == QLatin1String("summary")) {
        // The handle has to reach the help text through something that outlived the console.
        seven.summary("Seven");
        QVERIFY(copy->executeCommand(QStringLiteral("help")).contains(QStringLiteral("| Seven")));
        QCOMPARE(copy->executeCommand(QStringLiteral("seven")), QStringLiteral("7"));
    } else {
        interp.command("eight", [] { return 8; });
        QCOMPARE(copy->executeCommand(QStringLiteral("eight")), QStringLiteral("8"));
    }
}

// The Interp of a temporary copy is the Tcl interpreter's: it outlives the copy.
void TestHostInterp::temporaryCopyStackUseAfterScope()
{
    auto &consoleInterpreter = dynamic_cast<Interpreter::TclInterpreter &>(fixture->interpreter());
    // Set inside the block and used after it, when the copy it was obtained from has been
    // destroyed.
    Host::Interp *interp = nullptr;
    {
        Interpreter::TclInterpreter temporary(consoleInterpreter);
        interp = &Host::Interp::of(temporary);
    }
    // The same object as the console's, so it belongs to the Tcl interpreter and not to either C++
    // object.
    QCOMPARE(interp, &tcl());
    interp->command("nine", [] { return 9; }).summary("Nine");
    QCOMPARE(interp->eval<int>("nine"), 9);
    // The console's own help shows the summary that was set through the temporary copy's Interp.
    QVERIFY(fixture->console->executeCommand(QStringLiteral("help"), false).message.contains(QStringLiteral("| Nine")));
}

// removeCommand() of any copy takes a typed command out of Tcl and of every copy's help.
void TestHostInterp::removeCommandLeavesHelpListing()
{
    auto &consoleInterpreter = dynamic_cast<Interpreter::TclInterpreter &>(fixture->interpreter());
    Interpreter::TclInterpreter copy(consoleInterpreter);
    tcl().command("seven", [] { return 7; }).summary("Seven");
    // The command was made through the console's interpreter and is removed through the copy, so
    // the removal has to work across both.
    copy.removeCommand(QStringLiteral("seven"));
    QCOMPARE(tcl().eval<QString>("info commands seven"), QString());
    // The summary is capitalised and the search is case-sensitive, so it is the help entry that is
    // looked for and not the command's name.
    QVERIFY(!consoleInterpreter.executeCommand(QStringLiteral("help")).contains(QStringLiteral("Seven")));
}

// Every copy's help lists the host's commands, and its exposed objects with their class.
void TestHostInterp::helpListsCommandsInEveryCopy()
{
    auto &consoleInterpreter = dynamic_cast<Interpreter::TclInterpreter &>(fixture->interpreter());
    // Copied before the command and the object are added, so the copy's help must read shared
    // state and not a snapshot taken at the time of the copy.
    const Interpreter::TclInterpreter copy(consoleInterpreter);
    tcl().command("seven", [] { return 7; }).summary("Seven");
    QTimer timer;
    timer.setObjectName(QStringLiteral("timer"));
    tcl().expose("app::timer", &timer);
    // The casts give both pointers the one type the initializer list needs; the const_cast lets
    // the const copy run a command.
    for (Interpreter::ITclInterpreter *interpreter : {static_cast<Interpreter::ITclInterpreter *>(&consoleInterpreter),
                                                      static_cast<Interpreter::ITclInterpreter *>(const_cast<Interpreter::TclInterpreter *>(&copy))}) {
        const QString help = interpreter->executeCommand(QStringLiteral("help"));
        QVERIFY2(help.contains(QStringLiteral("| Seven\n")), qPrintable(help));
        // The " +" before the bar allows for any column padding, while the exposed name and the
        // class name must match exactly.
        QVERIFY2(help.contains(QRegularExpression(QStringLiteral("# Exposed Objects :\n# app::timer +\\| QTimer\n"))), qPrintable(help));
    }
}

// A character above U+00FF is no byte, also once Tcl has read the word as a byte array.
void TestHostInterp::byteArrayAfterBinaryScanDropsHighBits()
{
    QByteArray received;
    // Keeps what arrived and returns its length, so that a lost or cut byte shows in both.
    tcl().command("bytes", [&received](const QByteArray &bytes) {
        received = bytes;
        return int(bytes.size());
    });
    // U+0101 has 01 as its low byte. `binary scan` makes Tcl hold the word as a byte array, and a
    // conversion that trusted that form would pass on the bytes 01 78 without an error.
    tcl().eval("set ::word \u0101x; binary scan $::word c* ::scanned");
    try {
        tcl().eval("bytes $::word");
        QFAIL("the word converted");
    } catch (const Host::Error &error) {
        QCOMPARE(error.getMessage(), QStringLiteral("expected byte string but got character U+0101 at index 0"));
    }
    // The word was refused before the callable could store anything.
    QVERIFY(received.isEmpty());
    // A byte array of its own still converts whole.
    QCOMPARE(tcl().eval<int>("bytes [binary format c3 {1 255 0}]"), 3);
    // The length is given because the data ends in a NUL byte, which the constructor would
    // otherwise take for the end of the string.
    QCOMPARE(received, QByteArray("\x01\xff\x00", 3));
}

// A command goes with its owner by token, whatever it was renamed to; its
// callable and captures go with the command, however it goes, and not
// before it has returned.
void TestHostInterp::ownerAndRename_data()
{
    // An empty script leaves the command as it was registered.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("deleteOwner");
    // Those of the names greet, hello and ::app::greet that still exist in Tcl, as a sorted list.
    QTest::addColumn<QString>("commandsAfter");
    QTest::addColumn<bool>("captureAlive");
    // A command a script deleted stays listed, as any registered command does.
    QTest::addColumn<bool>("listed");

    QTest::newRow("owner destroyed") << QString() << true << QString() << false << false;
    // Removal by name would look for "greet" and miss the renamed command, which is why the token
    // is needed.
    QTest::newRow("renamed, owner destroyed") << "rename greet hello" << true << QString() << false << false;
    QTest::newRow("moved into a namespace, owner destroyed") << "namespace eval ::app {}; rename greet ::app::greet" << true << QString()
                                                             << false << false;
    // Control row: with the owner alive, the renamed command, its capture and its help entry all
    // stay.
    QTest::newRow("owner alive") << "rename greet hello" << false << "hello" << true << true;
    QTest::newRow("deleted by a script") << "rename greet {}" << false << QString() << false << true;
    // The command is already gone when the owner is destroyed, so the owner's end must not act on
    // it a second time.
    QTest::newRow("deleted by a script, owner destroyed later") << "rename greet {}" << true << QString() << false << true;
    // The proc takes over the name and so ends the typed command. The owner's end must leave the
    // proc alone, as it never belonged to the owner.
    QTest::newRow("replaced by a proc") << "proc greet {} {}" << true << "greet" << false << true;
    // The word makes the callable rename its own command to nothing while it is still running.
    QTest::newRow("deletes itself while running") << "greet delete" << false << QString() << false << true;
}

void TestHostInterp::ownerAndRename()
{
    QFETCH(QString, script);
    QFETCH(bool, deleteOwner);
    QFETCH(QString, commandsAfter);
    QFETCH(bool, captureAlive);
    QFETCH(bool, listed);

    Host::Interp &interp = tcl();
    auto owner = std::make_unique<QObject>();
    const auto alive = std::make_shared<int>(0);
    // Any word deletes the command, none just greets. The capture is read after the deletion, so
    // it must outlive the command until the callable returns.
    interp.command("greet", [tracked = Tracked(alive), &interp](std::optional<QString> what) {
              if (what) {
                  interp.eval("rename greet {}");
              }
              // Still alive while it runs, whoever deleted the command.
              return QStringLiteral("hello %1").arg(tracked.alive.use_count());
          })
        .args({Host::Arg("what")})
        .summary("Greets")
        .owner(owner.get());
    QVERIFY(interp.eval<QString>("help").contains(QStringLiteral("# greet")));
    // Makes sure that the capture was stored at all, or the later check for its release would
    // prove nothing.
    QVERIFY(alive.use_count() > 1);

    if (!script.isEmpty()) {
        interp.eval(script);
    }
    if (deleteOwner) {
        owner.reset();
    }
    // `info commands` gives an empty list for a missing name and concat drops it, so the names
    // that remain can be compared as one string.
    QCOMPARE(interp.eval<QString>("lsort [concat [info commands greet] [info commands hello] [info commands ::app::greet]]"),
             commandsAfter);
    QCOMPARE(alive.use_count() > 1, captureAlive);
    QCOMPARE(interp.eval<QString>("help").contains(QStringLiteral("# greet")), listed);
}

// checkpoint() lets the host run in a long command and ends it after Stop,
// `catch` or not; without Stop the command runs to its end.
void TestHostInterp::checkpointWithStop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    // With no argument spin would run for 20 seconds, so the row can only end early through Stop.
    QTest::newRow("stopped") << "spin" << true << false << "eval unwound";
    // With an ordinary error, catch would swallow it and `set after 1` would succeed. The
    // cancellation has to unwind past the catch.
    QTest::newRow("stopped inside catch") << "catch spin; set after 1" << true << false << "eval unwound";
    QTest::newRow("stopped inside a proc") << "proc p {} {spin}; p" << true << false << "eval unwound";
    // 300 ms leave room for about fifteen ticks of 20 ms, well above the three that are required.
    QTest::newRow("runs to its end") << "spin 300" << false << true << "done";
}

void TestHostInterp::checkpointWithStop()
{
    QFETCH(QString, script);
    QFETCH(bool, stop);
    QFETCH(bool, success);
    QFETCH(QString, message);

    QStringList thrownCode;
    tcl().command("spin", [&thrownCode](int milliseconds) {
             QElapsedTimer clock;
             clock.start();
             // The loop never returns to the event loop by itself, so host events run just where
             // checkpoint() lets them.
             while (clock.elapsed() < milliseconds) {
                 try {
                     Host::Interp::checkpoint();
                 } catch (const Host::Error &error) {
                     // The code is noted, then the error is thrown on; if it were swallowed here,
                     // the loop would go on to the next checkpoint.
                     thrownCode = error.errorCode();
                     throw;
                 }
             }
             return QStringLiteral("done");
         })
        .args({Host::Arg("milliseconds").defaultValue(20000)});

    int hostTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        ++hostTicks;
        // Equality makes Stop trigger once, on the third tick, about 60 ms after the start and
        // thus while the command is running.
        if (stop && hostTicks == 3) {
            stopActionOf(*fixture)->trigger();
        }
    });
    // Started before executeCommand(), which does not return until the script has ended; the ticks
    // have to be delivered from within it.
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    const Console::CommandResult result = fixture->console->executeCommand(script, false);
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    // Shows that the host's timer really ran during the command, in the row without Stop too.
    QVERIFY(hostTicks >= 3);
    QVERIFY(clock.elapsed() < 15000);
    if (stop) {
        // The extra parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        QCOMPARE(thrownCode, (QStringList{QStringLiteral("TCL"), QStringLiteral("CANCEL"), QStringLiteral("IUNWIND"), QStringLiteral("eval unwound")}));
    }
    // The console takes commands again.
    QCOMPARE(fixture->console->executeCommand(QStringLiteral("expr 1+1"), false).message, QStringLiteral("2"));
}

// Supplies main() with the application object that the fixture's console needs. The moc output is
// included afterwards because the Q_OBJECT classes are defined in a .cpp file.
QTEST_MAIN(TestHostInterp)

#include "tst_hostinterp.moc"
