/*
 * Drives a live Tcl console prompt and checks the text formats its syntax scan produces, and in
 * one test the pixels painted from them. start() builds a focused console under a chosen palette,
 * enter() feeds it text with simulated keys, and formats() reads back the resulting ranges, which
 * formatAt() resolves to one character position. Expected colours are not hard-coded: they come
 * from typing a legend command that holds one part of each kind. The fixture and the application
 * palette are shared by the tests, so cleanup() resets both after every data row.
 */
#include "consolefixture.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>

#include <cmath>

using namespace Zolvan::Tcl::Console;

namespace {

// Sets just the roles listed here. The 0xe0 text on the 0x1e base has a contrast of about 12.6:1,
// so plain text is well above the 4.5:1 that the tests demand of the coloured parts.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    return palette;
}

// The relative luminance and contrast ratio of WCAG 2.
double luminance(const QColor &colour)
{
    // Undoes the sRGB gamma for one channel in the range 0 to 1; the weights below add up to 1, so
    // white gives 1 and black gives 0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Ranges are half-open, so start 5 with length 3 covers positions 5 to 7. The first range that
// covers the position wins.
QTextCharFormat formatAt(const QVector<QTextLayout::FormatRange> &formats, int position)
{
    for (const QTextLayout::FormatRange &range : formats) {
        if (position >= range.start && position < range.start + range.length) {
            return range.format;
        }
    }
    // An uncovered position yields a format with no properties set. Callers must test
    // hasProperty() to notice this, because foreground().color() on such a format still returns
    // black.
    return QTextCharFormat();
}

// Each palette with each editor.
void addPaletteAndEditorRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("light, line edit") << false << false;
    QTest::newRow("dark, line edit") << true << false;
    QTest::newRow("light, multi-line editor") << false << true;
    QTest::newRow("dark, multi-line editor") << true << true;
}

// A command with one of each kind: the colours every row compares with.
const QString legend = QStringLiteral("set x $y \"q\" {b} [c]; # c");
// Zero-based indexes into the legend, each on a character of the named part: 6 is the dollar sign,
// 13 the open brace, 22 the hash. Any edit to the legend has to move these too. The comment stands
// last, so a cursor at the end touches no bracket or quote and no pair is highlighted while the
// colours are read.
const QHash<QString, int> legendPositions{{QStringLiteral("command"), 0}, {QStringLiteral("variable"), 6},
                                          {QStringLiteral("quoted"), 9},  {QStringLiteral("braced"), 13},
                                          {QStringLiteral("bracket"), 17}, {QStringLiteral("comment"), 22}};

} // namespace

// Qt Test calls the private slots itself and runs a test once per row of the slot with the same
// name plus _data, so the two names must stay in step.
class TclConsoleColoursTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void themeIsReadable_data();
    void themeIsReadable();
    void partsAreColoured_data();
    void partsAreColoured();
    void colouringReachesThePixels_data();
    void colouringReachesThePixels();
    void longCommandStaysUncoloured();
    void deepNestingIsScannedSafely();

private:
    // A shown console, made under a dark application palette when @p dark.
    void start(bool dark);
    // Puts @p text into the prompt as the user would (typed, or recalled when
    // it has several lines), then moves the cursor to @p cursor (-1: the end).
    void enter(const QString &text, int cursor);
    // Returned by value, so a stored result keeps describing the earlier text after the prompt has
    // changed.
    QVector<QTextLayout::FormatRange> formats() const { return promptFormats(*fixture->console); }
    // Looked up again on each call because focus moves between the line edit and the multi-line
    // editor when a command of several lines is recalled. It is null without a focused widget,
    // hence the focus wait in start().
    QWidget *editor() const { return QApplication::focusWidget(); }

    // Empty until start() runs; enter(), formats() and the test bodies dereference it without a
    // check.
    std::unique_ptr<ConsoleFixture> fixture;
};

// A light run changes no palette and relies on cleanup() having restored the standard one after a
// dark row. The palette is set before the console is built, so the widgets are created under it.
void TclConsoleColoursTest::start(bool dark)
{
    if (dark) {
        QApplication::setPalette(darkPalette());
    }
    fixture = std::make_unique<ConsoleFixture>();
    fixture->console->resize(900, 300);
    // The window has to be active before a child can become the application's focus widget, which
    // is where enter() sends its keys. Both steps depend on the window system and are therefore
    // waited for.
    fixture->console->activateWindow();
    // A failing QVERIFY returns from start() only, not from the test that called it; callers look
    // at currentTestFailed() to stop there.
    QVERIFY(QTest::qWaitForWindowActive(fixture->console.get()));
    fixture->lineEdit()->setFocus();
    QTRY_VERIFY(fixture->lineEdit()->hasFocus());
}

// Runs after each row, also when a check has ended the test early. The console is destroyed first,
// so it does not live through the palette change.
void TclConsoleColoursTest::cleanup()
{
    fixture.reset();
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TclConsoleColoursTest::enter(const QString &text, int cursor)
{
    if (text.contains(QLatin1Char('\n'))) {
        // The history holds nothing but this text, so a single Up recalls it.
        fixture->console->setHistory({text});
        QTest::keyClick(editor(), Qt::Key_Up);
    } else {
        for (const QChar c : text) {
            // Sends one key event per character, as typing does. toLatin1() gives 0 for characters
            // outside Latin-1, so single-line test texts have to stay within that set.
            QTest::keyClick(editor(), c.toLatin1());
        }
    }
    if (cursor >= 0) {
        // Ctrl+Home in the line edit scrolls the pane.
        QTest::keyClick(editor(), Qt::Key_Home, fixture->multiLineEditor()->isVisible() ? Qt::ControlModifier : Qt::NoModifier);
        // Counts from the very start of the text, and a line break takes one step like any other
        // character. Cursor 7 in "if {1} {puts x}" ends up just before the second open brace.
        for (int i = 0; i < cursor; ++i) {
            QTest::keyClick(editor(), Qt::Key_Right);
        }
    }
}

void TclConsoleColoursTest::themeIsReadable_data()
{
    addPaletteAndEditorRows();
}

// Each kind has a colour of its own that reads well on the editor's background.
void TclConsoleColoursTest::themeIsReadable()
{
    QFETCH(bool, dark);
    QFETCH(bool, multiLine);
    start(dark);
    QVERIFY(!QTest::currentTestFailed());
    // The extra line goes after the legend, so legendPositions holds for both editors. Its only
    // purpose is to make the text multi-line, which sends it through the history.
    enter(multiLine ? legend + QStringLiteral("\nputs 1") : legend, -1);
    const QColor base = editor()->palette().color(QPalette::Base);
    // Confirms that the requested palette really reached the editor; otherwise the contrast would
    // be measured against the wrong background. The dark base 0x1e has lightness 30.
    QCOMPARE(base.lightness() < 128, dark);
    QList<QColor> seen;
    for (auto it = legendPositions.begin(); it != legendPositions.end(); ++it) {
        const QTextCharFormat format = formatAt(formats(), it.value());
        // Must come before the contrast check: a part without a colour would read as black and
        // pass easily on a light background.
        QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush), qPrintable(it.key()));
        const QColor colour = format.foreground().color();
        // On the dark base, whose luminance is about 0.013, a colour needs a luminance of roughly
        // 0.23 or more to reach 4.5.
        QVERIFY2(contrast(colour, base) >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(contrast(colour, base))));
        QVERIFY2(!seen.contains(colour), qPrintable(it.key()));
        seen << colour;
    }
}

void TclConsoleColoursTest::partsAreColoured_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("position");
    // A kind of the legend, "none", "matched" or "unmatched".
    QTest::addColumn<QString>("expected");

    struct Row {
        const char *name;
        QString text;
        // Number of characters before the cursor, or -1 for the end. It matters even in rows about
        // plain colours: the close bracket of "puts [list a]" is checked with cursor 0, since a
        // cursor at the end would highlight the pair.
        int cursor;
        // Zero-based index into the whole text, line breaks included: in "puts 1\nputs $x" the
        // break is 6, the second puts starts at 7 and the x is 13.
        int position;
        QString expected;
    };
    const QString twoCommands = QStringLiteral("puts 1\nputs $x");
    // The open brace is at 6, the b at 8 and the close brace at 10. With the cursor at the end the
    // braces are highlighted, while the b between them must keep the plain braced colour.
    const QString bracedLines = QStringLiteral("set a {\nb\n}");
    const QString procLines = QStringLiteral("proc p {} {\nputs 1\n}");
    const QList<Row> rows{
        {"command word", QStringLiteral("puts hello"), -1, 0, QStringLiteral("command")},
        {"unknown command word", QStringLiteral("frobnicate 1"), -1, 3, QStringLiteral("command")},
        {"command word after a semicolon", QStringLiteral("set a 1; incr a"), -1, 9, QStringLiteral("command")},
        {"second word", QStringLiteral("set puts 1"), -1, 4, QStringLiteral("none")},
        {"variable", QStringLiteral("puts $name"), -1, 7, QStringLiteral("variable")},
        {"braced variable name", QStringLiteral("puts ${a b}"), -1, 8, QStringLiteral("variable")},
        {"array element", QStringLiteral("puts $a(b)"), -1, 8, QStringLiteral("variable")},
        {"lone dollar", QStringLiteral("puts $ x"), -1, 5, QStringLiteral("none")},
        {"quoted word", QStringLiteral("puts \"a b\""), -1, 7, QStringLiteral("quoted")},
        {"variable inside quotes", QStringLiteral("puts \"x $y\""), -1, 9, QStringLiteral("variable")},
        {"braced word", QStringLiteral("puts {a $b}"), -1, 8, QStringLiteral("braced")},
        {"comment", QStringLiteral("# a comment"), -1, 4, QStringLiteral("comment")},
        {"hash inside a command", QStringLiteral("puts #a"), -1, 5, QStringLiteral("none")},
        {"bracket", QStringLiteral("puts [list a]"), 0, 12, QStringLiteral("bracket")},
        {"command word in brackets", QStringLiteral("puts [list a]"), -1, 7, QStringLiteral("command")},
        {"bracket pair, cursor before the open", QStringLiteral("puts [list a]"), 5, 12, QStringLiteral("matched")},
        {"bracket pair, cursor after the close", QStringLiteral("puts [list a]"), -1, 5, QStringLiteral("matched")},
        {"brace pair", QStringLiteral("if {1} {puts x}"), 7, 14, QStringLiteral("matched")},
        {"quote pair", QStringLiteral("puts \"abc\""), 5, 9, QStringLiteral("matched")},
        {"no pair at the cursor", QStringLiteral("puts [list a] b"), -1, 5, QStringLiteral("bracket")},
        {"unmatched brace", QStringLiteral("proc a {} {"), -1, 10, QStringLiteral("unmatched")},
        {"stray close brace", QStringLiteral("puts a}"), -1, 6, QStringLiteral("unmatched")},
        {"unmatched bracket", QStringLiteral("set x [list"), -1, 6, QStringLiteral("unmatched")},
        {"unmatched quote", QStringLiteral("set x \"abc"), -1, 6, QStringLiteral("unmatched")},
        {"variable on a later line", twoCommands, -1, 13, QStringLiteral("variable")},
        {"command word on a later line", twoCommands, -1, 7, QStringLiteral("command")},
        {"braced word across lines", bracedLines, -1, 8, QStringLiteral("braced")},
        {"brace pair across lines", bracedLines, -1, 6, QStringLiteral("matched")},
        {"unmatched brace across lines", QStringLiteral("proc p {} {\nputs 1"), -1, 10, QStringLiteral("unmatched")},
        // Braced bodies of the commands that run them are coloured as code.
        {"proc body is code", QStringLiteral("proc p {} {puts x}"), -1, 11, QStringLiteral("command")},
        {"proc body's variable", QStringLiteral("proc p {a} {puts $a}"), -1, 18, QStringLiteral("variable")},
        {"proc arguments stay data", QStringLiteral("proc p {a b} {puts $a}"), -1, 8, QStringLiteral("braced")},
        {"if condition stays data", QStringLiteral("if {$x} {incr y}"), -1, 4, QStringLiteral("braced")},
        {"if body is code", QStringLiteral("if {$x} {incr y}"), -1, 9, QStringLiteral("command")},
        {"if then body is code", QStringLiteral("if 1 then {incr y}"), -1, 11, QStringLiteral("command")},
        {"elseif body is code", QStringLiteral("if 0 {a} elseif 1 {incr y}"), -1, 19, QStringLiteral("command")},
        {"else body is code", QStringLiteral("if 0 {a} else {incr y}"), -1, 15, QStringLiteral("command")},
        {"foreach list stays data", QStringLiteral("foreach i {puts 2} {incr i}"), -1, 11, QStringLiteral("braced")},
        {"foreach body is code", QStringLiteral("foreach i {1 2} {incr i}"), -1, 17, QStringLiteral("command")},
        {"while body is code", QStringLiteral("while 1 {break}"), -1, 9, QStringLiteral("command")},
        {"for start is code", QStringLiteral("for {set i 0} {$i < 3} {incr i} {puts $i}"), -1, 5, QStringLiteral("command")},
        {"for test stays data", QStringLiteral("for {set i 0} {$i < 3} {incr i} {puts $i}"), -1, 18, QStringLiteral("braced")},
        {"for body is code", QStringLiteral("for {set i 0} {$i < 3} {incr i} {puts $i}"), -1, 33, QStringLiteral("command")},
        {"catch script is code", QStringLiteral("catch {error x} m"), -1, 7, QStringLiteral("command")},
        {"try body is code", QStringLiteral("try {incr a} on error {m o} {puts b} finally {puts c}"), -1, 5, QStringLiteral("command")},
        {"try handler variables stay data", QStringLiteral("try {incr a} on error {m o} {puts b} finally {puts c}"), -1, 23, QStringLiteral("braced")},
        {"try handler is code", QStringLiteral("try {incr a} on error {m o} {puts b} finally {puts c}"), -1, 29, QStringLiteral("command")},
        {"try finally is code", QStringLiteral("try {incr a} on error {m o} {puts b} finally {puts c}"), -1, 46, QStringLiteral("command")},
        {"switch pattern stays data", QStringLiteral("switch $x {a {puts a} default {incr b}}"), -1, 11, QStringLiteral("braced")},
        {"switch body is code", QStringLiteral("switch $x {a {puts a} default {incr b}}"), -1, 31, QStringLiteral("command")},
        {"switch body in words is code", QStringLiteral("switch -- $x a {puts a}"), -1, 16, QStringLiteral("command")},
        {"namespace eval body is code", QStringLiteral("namespace eval ns {proc p {} {}}"), -1, 19, QStringLiteral("command")},
        {"apply body is code", QStringLiteral("apply {{x} {puts $x}} 1"), -1, 12, QStringLiteral("command")},
        {"uplevel script is code", QStringLiteral("uplevel 1 {puts x}"), -1, 11, QStringLiteral("command")},
        {"data braces stay one colour", QStringLiteral("set x {puts y}"), -1, 7, QStringLiteral("braced")},
        {"body inside a body is code", QStringLiteral("proc p {} {if 1 {incr x}}"), -1, 17, QStringLiteral("command")},
        {"qualified proc body is code", QStringLiteral("::proc p {} {puts x}"), -1, 13, QStringLiteral("command")},
        {"body across lines is code", procLines, -1, 12, QStringLiteral("command")},
    };
    // Every row runs under both palettes, and the prefix keeps the row names distinct.
    for (bool dark : {false, true}) {
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", dark ? "dark" : "light", row.name) << dark << row.text << row.cursor << row.position << row.expected;
        }
    }
}

// Every part takes its kind's colour; the pair at the cursor is highlighted
// and what matches nothing marked, on either background.
void TclConsoleColoursTest::partsAreColoured()
{
    QFETCH(bool, dark);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, position);
    QFETCH(QString, expected);
    start(dark);
    QVERIFY(!QTest::currentTestFailed());
    // Collects the reference colours under the same palette as the row itself. The legend has no
    // line break, so they come from the line edit even when the row's text opens the multi-line
    // editor.
    enter(legend, -1);
    const QVector<QTextLayout::FormatRange> legendFormats = formats();
    fixture->lineEdit()->clear();
    // Proves that no range of the legend lingers, so whatever is found later belongs to the row's
    // own text.
    QVERIFY(formats().isEmpty());

    enter(text, cursor);
    // Makes sure the row exercises the editor it was written for: a line break must bring up the
    // multi-line editor, and its absence must leave it hidden.
    QCOMPARE(fixture->multiLineEditor()->isVisible(), text.contains(QLatin1Char('\n')));
    const QTextCharFormat format = formatAt(formats(), position);
    const QColor base = editor()->palette().color(QPalette::Base);
    if (expected == QLatin1String("none")) {
        // Asks for the properties rather than comparing colours, because an unset foreground would
        // read as black.
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
    } else if (expected == QLatin1String("matched") || expected == QLatin1String("unmatched")) {
        QVERIFY(format.hasProperty(QTextFormat::BackgroundBrush));
        const QColor background = format.background().color();
        QVERIFY(background != base);
        // The text over it stays readable.
        QVERIFY(contrast(format.foreground().color(), background) >= 4.5);
        // Matched and unmatched differ: the other end of a pair is matched too.
        const bool matched = expected == QLatin1String("matched");
        bool otherEndMatched = false;
        for (const QTextLayout::FormatRange &range : formats()) {
            // Skips the range that covers the tested position, so only a highlight elsewhere
            // counts. In "puts [list a]" with position 12, the open bracket at 5 must share the
            // background; in "set x [list" nothing else may.
            if ((range.start > position || range.start + range.length <= position) && range.format.hasProperty(QTextFormat::BackgroundBrush)) {
                otherEndMatched = otherEndMatched || range.format.background().color() == background;
            }
        }
        QCOMPARE(otherEndMatched, matched);
    } else {
        // value() returns 0 for an unknown key, which is the position of the command word, so the
        // expected name has to be spelled exactly as in legendPositions.
        QCOMPARE(format.foreground().color(), formatAt(legendFormats, legendPositions.value(expected)).foreground().color());
        QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
    }
}

void TclConsoleColoursTest::colouringReachesThePixels_data()
{
    addPaletteAndEditorRows();
}

// The line edit shows formats only through input-method attributes: what it
// draws must carry the braced word's colour.
void TclConsoleColoursTest::colouringReachesThePixels()
{
    QFETCH(bool, dark);
    QFETCH(bool, multiLine);
    start(dark);
    QVERIFY(!QTest::currentTestFailed());
    QFont font = fixture->console->consoleFont();
    // Large glyphs have strokes wide enough to hold pixels of the full text colour, not just edges
    // blended with the background.
    font.setPointSize(24);
    fixture->console->setConsoleFont(font);
    const QString text = QStringLiteral("puts {HHHHHHHH}");
    enter(multiLine ? text + QStringLiteral("\n#") : text, -1);
    // Position 8 is the third H, away from the braces. In the line edit the cursor sits right
    // after the close brace, so the braces themselves may carry the pair highlight.
    const QColor expected = formatAt(formats(), 8).foreground().color();
    QVERIFY(expected.isValid());

    const auto countNear = [](const QImage &image, const QColor &colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Sums the differences of the three channels: 10, 10 and 9 make 29 and count as
                // near, 10, 10 and 10 do not.
                if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) + qAbs(pixel.blue() - colour.blue()) < 30) {
                    ++count;
                }
            }
        }
        return count;
    };
    // Each retry grabs the widget anew, which allows for a colour that shows up only after pending
    // events are handled.
    QTRY_VERIFY(countNear(editor()->grab().toImage(), expected) > 20);
}

// Past the limit the command is left uncoloured rather than slowing every key.
void TclConsoleColoursTest::longCommandStaysUncoloured()
{
    start(false);
    const QString text = QStringLiteral("puts {%1}").arg(QString(200000, QLatin1Char('x')));
    // Sets all 200,007 characters in one go; simulated typing would send a key event for each of
    // them.
    fixture->lineEdit()->setText(text);
    QVERIFY(formats().isEmpty());
    // Going back to a short command shows that colouring resumes and was not switched off for
    // good.
    fixture->lineEdit()->setText(QStringLiteral("puts {x}"));
    QVERIFY(!formats().isEmpty());
}

// Regression guard: command substitutions nested without end must not
// exhaust the stack of the scan.
void TclConsoleColoursTest::deepNestingIsScannedSafely()
{
    start(false);
    // Each bracket opens a substitution inside the previous one and none is closed. Running out of
    // stack would crash the test program, so getting past this line is the main check; the
    // non-empty formats show that the text was scanned rather than skipped.
    fixture->lineEdit()->setText(QString(50000, QLatin1Char('[')));
    QVERIFY(!formats().isEmpty());
    // This text and the next are 60,000 characters long and must still be coloured, while the long
    // command test wants 200,007 left plain. A length limit therefore has to lie between the two.
    fixture->lineEdit()->setText(QString(30000, QLatin1Char('{')) + QString(30000, QLatin1Char('$')));
    QVERIFY(!formats().isEmpty());
    // Bodies inside bodies, each scanned as a script of its own.
    fixture->lineEdit()->setText(QStringLiteral("if 1 {").repeated(10000));
    QVERIFY(!formats().isEmpty());
}

QTEST_MAIN(TclConsoleColoursTest)
#include "tst_tclconsolecolours.moc"
