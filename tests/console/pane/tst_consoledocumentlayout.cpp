/*
 * Compares the layout of the console's output pane with Qt's own and checks what depends on it:
 * keeping the end in view, selecting with the mouse, surviving great heights and giving back very
 * long lines. Each test gets a new visible console from init() and fills it through write() or by
 * direct calls. For the comparison laidOutByQt() makes a reference from a copy of the document,
 * and paint() draws either layout in the same way.
 */
#include "../paintcounter.h"
#include "../recordingconsole.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <functional>

#include <memory>

namespace {

// Qt's own layout of a copy of the pane's document, with the pane's font,
// text option, margin, page size and paint device.
std::unique_ptr<QTextDocument> laidOutByQt(const QTextEdit *pane)
{
    const QTextDocument *document = pane->document();
    // The copy has the text and formats but not the pane's layout, so documentLayout() creates
    // Qt's default one for it. The settings that follow decide font metrics and line wrapping; a
    // difference in one of them would show as a difference between the layouts.
    std::unique_ptr<QTextDocument> copy(document->clone());
    copy->documentLayout()->setPaintDevice(pane->viewport());
    copy->setDefaultFont(document->defaultFont());
    copy->setDefaultTextOption(document->defaultTextOption());
    copy->setDocumentMargin(document->documentMargin());
    copy->setPageSize(document->pageSize());
    return copy;
}

// What a layout paints of its document's first 600 pixels, with a selection
// over several lines and the cursor at its end, as the pane would ask.
QImage paint(QAbstractTextDocumentLayout *layout, const QTextEdit *pane)
{
    // A layout is the child of its document, so the same function can paint the pane's layout and
    // the reference.
    QTextDocument *document = qobject_cast<QTextDocument *>(layout->parent());
    QImage image(QSize(int(document->pageSize().width()), 600), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill two equal paints could compare as
    // different.
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = pane->palette();
    context.clip = QRectF(image.rect());
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(3);
    // The last position a cursor can take is one less than the character count, which includes the
    // final paragraph separator.
    selection.cursor.setPosition(qMin(200, document->characterCount() - 1), QTextCursor::KeepAnchor);
    selection.format.setBackground(pane->palette().highlight());
    selection.format.setForeground(pane->palette().highlightedText());
    context.selections.append(selection);
    context.cursorPosition = selection.cursor.position();
    layout->draw(&painter, context);
    return image;
}

// The point is in viewport coordinates, so a click there reaches the text only while that position
// is scrolled into view.
QPoint pointOf(const QTextEdit *pane, int position)
{
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    return pane->cursorRect(cursor).center();
}

using Writes = std::function<void(RecordingConsole *)>;

} // namespace

// Lets a test's data rows carry functions as a column.
Q_DECLARE_METATYPE(Writes)

class ConsoleDocumentLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void blocksStandWhereQtsLayoutPutsThem_data();
    void blocksStandWhereQtsLayoutPutsThem();
    void linesCountedBeforeLayoutStillShowTheEnd();
    void clicksSelectTheTextUnderTheMouse();
    void paneTallerThanQtsLayoutLimitSurvivesAResize();
    void longLinesGiveBackTheirText_data();
    void longLinesGiveBackTheirText();

private:
    void write(const QStringList &lines, int repetitions);

    // Replaced for each test and each data row, so no text, size or font carries over to the next.
    std::unique_ptr<RecordingConsole> console;
};

void ConsoleDocumentLayoutTest::init()
{
    console = std::make_unique<RecordingConsole>();
    console->resize(420, 300);
    console->show();
    // Waits until the window is on screen, since the tests rely on real paints and mouse events.
    // When this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(console.get()));
}

void ConsoleDocumentLayoutTest::cleanup()
{
    console.reset();
}

// Writes the lines, over and over, in one command.
void ConsoleDocumentLayoutTest::write(const QStringList &lines, int repetitions)
{
    // The lines are captured by value because the function is stored in the console and may be
    // kept longer than the arguments live.
    console->whileRunning = [this, lines, repetitions](const QString &) {
        for (int i = 0; i < repetitions; ++i) {
            for (const QString &line : lines) {
                // Repetitions 0, 3, 6 and so on go out as errors, the others as output, so the
                // document mixes both kinds.
                if (i % 3 == 0) {
                    console->echoError(line);
                } else {
                    console->echoOutput(line);
                }
            }
        }
    };
    console->executeCommand(QStringLiteral("write"), false);
}

void ConsoleDocumentLayoutTest::blocksStandWhereQtsLayoutPutsThem_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("repetitions");

    QTest::newRow("short lines") << QStringList{QStringLiteral("line 1"), QStringLiteral("% puts x")} << 40;
    // The first line has spaces to wrap at, the second none in 1000 characters.
    QTest::newRow("lines wider than the pane")
        << QStringList{QStringLiteral("wide ").repeated(60), QStringLiteral("x").repeated(1000), QStringLiteral("y")} << 40;
    // Where one repetition meets the next, two empty lines follow each other.
    QTest::newRow("empty lines") << QStringList{QString(), QStringLiteral("after"), QString()} << 40;
    QTest::newRow("tabs") << QStringList{QStringLiteral("a\tb\tc"), QStringLiteral("\t").repeated(40)} << 40;
    // Glyphs missing from the pane's font come from other fonts, which can change a line's height.
    // The Arabic text also runs from right to left, and the emoji takes two UTF-16 units.
    QTest::newRow("characters of other fonts")
        << QStringList{QStringLiteral("\u6f22\u5b57\u304b\u306a"), QStringLiteral("\u0645\u0631\u062d\u0628\u0627 abc"),
                       QStringLiteral("\U0001F600 \u20ac \u00e9"), QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947")}
        << 40;
    // Lines too long to lay out whole, laid out only in the rows shown.
    QTest::newRow("lines longer than a block") << QStringList{QStringLiteral("before"), QStringLiteral("x").repeated(300000)} << 3;
}

void ConsoleDocumentLayoutTest::blocksStandWhereQtsLayoutPutsThem()
{
    // Once laid out, every block has the place and height Qt's own layout gives it, a point hits the same character and a paint gives the same pixels; also after a resize and a new font.
    QFETCH(QStringList, lines);
    QFETCH(int, repetitions);
    write(lines, repetitions);
    QTextEdit *pane = console->outputPane();

    // Round 0 checks the text as written, round 1 the console narrowed from 420 to 283 pixels, and
    // round 2 a font 7 points larger.
    for (int round = 0; round < 3; ++round) {
        // Made anew in each round, because the copy keeps the page size and font the pane had when
        // it was taken.
        const std::unique_ptr<QTextDocument> expected = laidOutByQt(pane);
        QAbstractTextDocumentLayout *layout = pane->document()->documentLayout();
        QTextBlock qtBlock = expected->begin();
        // Both documents are walked in step from the top, so a wrong height is reported at its own
        // block before it can shift the tops below.
        for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next(), qtBlock = qtBlock.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QRectF qtRect = expected->documentLayout()->blockBoundingRect(qtBlock);
            QCOMPARE(rect.top(), qtRect.top());
            QCOMPARE(rect.height(), qtRect.height());
            QCOMPARE(rect.left(), qtRect.left());
        }
        QCOMPARE(layout->documentSize().height(), expected->documentLayout()->documentSize().height());

        const QSizeF size = layout->documentSize();
        // About 37 heights spread over the document, each near the left edge, a third of the way
        // across and near the right edge, where short lines have no text. An exact hit gives -1
        // off the text, while a fuzzy one gives the nearest position.
        for (qreal y = 0; y < size.height(); y += size.height() / 37) {
            for (qreal x : {qreal(1), size.width() / 3, size.width() - 1}) {
                for (Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                    QCOMPARE(layout->hitTest(QPointF(x, y), accuracy), expected->documentLayout()->hitTest(QPointF(x, y), accuracy));
                }
            }
        }

        QCOMPARE(paint(layout, pane), paint(expected->documentLayout(), pane));
        // Painted a second time, so that whatever the first paint left in a layout must not change
        // the pixels.
        QCOMPARE(paint(layout, pane), paint(expected->documentLayout(), pane));

        if (round == 0) {
            console->resize(console->width() - 137, console->height());
        } else {
            QFont font = pane->font();
            font.setPointSize(font.pointSize() + 7);
            pane->setFont(font);
        }
    }
}

void ConsoleDocumentLayoutTest::linesCountedBeforeLayoutStillShowTheEnd()
{
    // Lines wrapped in more rows than counted before they were laid out leave the end in view, after painting and scrolling too.
    write({QStringLiteral("\u6f22\u5b57 ").repeated(90), QStringLiteral("x\t").repeated(70)}, 300);
    QTextEdit *pane = console->outputPane();
    QVERIFY(showsItsEnd(pane));
    // grab() paints at once, without waiting for the event loop, so the rows in view are laid out
    // before the next check.
    pane->viewport()->grab();
    QVERIFY(showsItsEnd(pane));

    // Moves away from the end and paints there, so that rows in the middle are laid out too; the
    // line written next must bring the end back into view.
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
    pane->viewport()->grab();
    console->echoOutput(QStringLiteral("last"));
    pane->viewport()->grab();
    QVERIFY(showsItsEnd(pane));
}

void ConsoleDocumentLayoutTest::clicksSelectTheTextUnderTheMouse()
{
    // A click and a shift-click select what lies between them, on lines laid out only when scrolled to.
    write({QStringLiteral("first word"), QStringLiteral("second line here")}, 2000);
    QTextEdit *pane = console->outputPane();
    // Installed before the scroll, so that the wait below ends only after a paint that came later
    // than this point. The positions to click are taken after it.
    PaintCounter counter(pane->viewport());
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
    QTRY_VERIFY(counter.paints > 0);

    const QTextBlock start = pane->cursorForPosition(pane->viewport()->rect().center()).block();
    QVERIFY(start.isValid());
    // Two blocks further down, so that the selection takes in one whole line between two partial
    // ones.
    const QTextBlock end = start.next().next();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(pane, start.position() + 2));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointOf(pane, end.position() + 5));
    // selectedText() separates blocks by U+2029 instead of a newline. Starting on "first word",
    // the selection is "rst word", the whole second line and "first".
    const QString expected = (start.text() + QChar(QChar::ParagraphSeparator) + start.next().text() + QChar(QChar::ParagraphSeparator)).mid(2)
        + end.text().left(5);
    QCOMPARE(pane->textCursor().selectedText(), expected);

    // A double click replaces the selection with the word under it, here the first of its line.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(pane, end.position() + 1));
    QCOMPARE(pane->textCursor().selectedText(), end.text().section(QLatin1Char(' '), 0, 0));
}

// Qt's own layout kept positions in fixed point with a page 2^23 pixels
// high; laying out a taller document again never returned.
void ConsoleDocumentLayoutTest::paneTallerThanQtsLayoutLimitSurvivesAResize()
{
    QTextEdit *pane = console->outputPane();
    QFont font = pane->font();
    font.setPixelSize(100);
    pane->setFont(font);
    write({QStringLiteral("tall")}, 80000);
    // With 80000 lines this needs an average of about 105 pixels a line. It depends on the font,
    // so it is checked before the rest of the test relies on it.
    QVERIFY(pane->document()->documentLayout()->documentSize().height() > (1 << 23));

    const qreal pageWidth = pane->document()->pageSize().width();
    console->resize(console->width() + 80, console->height() + 20);
    // The page width shows that the resize has reached the document; only then does the next line
    // of output test the new layout.
    QTRY_VERIFY(pane->document()->pageSize().width() != pageWidth);
    console->echoOutput(QStringLiteral("after"));
    QVERIFY(showsItsEnd(pane));
    QCOMPARE(lastPaneLine(pane), QStringLiteral("after"));
}

void ConsoleDocumentLayoutTest::longLinesGiveBackTheirText_data()
{
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("plainText");

    // 300000 characters. The running digits make a lost or doubled character visible, since it
    // shifts all that follow.
    const QString longLine = QStringLiteral("0123456789").repeated(30000);
    QTest::newRow("after a line break") << Writes([longLine](RecordingConsole *console) {
        console->writeOutput(QStringLiteral("short\n"));
        console->writeError(longLine + QStringLiteral("\n"));
        console->writeOutput(QStringLiteral("after\n"));
    }) << QStringLiteral("short\n") + longLine + QStringLiteral("\nafter\n");
    // The "\r\n" must come back as a single line break.
    QTest::newRow("between short lines of one write") << Writes([longLine](RecordingConsole *console) {
        console->writeOutput(QStringLiteral("a\nb\r\n") + longLine + QStringLiteral("\nc\nafter\n"));
    }) << QStringLiteral("a\nb\n") + longLine + QStringLiteral("\nc\nafter\n");
    // One line from two writes: 1000 characters as output, the other 299000 as an error.
    QTest::newRow("in pieces") << Writes([longLine](RecordingConsole *console) {
        console->writeOutput(QStringLiteral("short\n") + longLine.left(1000));
        console->writeError(longLine.mid(1000) + QStringLiteral("\nafter\n"));
    }) << QStringLiteral("short\n") + longLine + QStringLiteral("\nafter\n");
    // The carriage return goes back to the start of the line without clearing it: "short" replaces
    // the digits 01234, and the text from 56789 on stays.
    QTest::newRow("rewritten by a carriage return") << Writes([longLine](RecordingConsole *console) {
        console->writeOutput(QStringLiteral("short\n") + longLine + QStringLiteral("\rshort\nafter\n"));
    }) << QStringLiteral("short\nshort") + longLine.mid(5) + QStringLiteral("\nafter\n");
}

void ConsoleDocumentLayoutTest::longLinesGiveBackTheirText()
{
    // Lines too long to lay out whole give back the text written, however they arrive, and leave the end in view.
    QFETCH(Writes, writes);
    QFETCH(QString, plainText);
    writes(console.get());
    QTextEdit *pane = console->outputPane();
    QCOMPARE(pane->toPlainText(), plainText);
    // Tried repeatedly while events run, as the pane may need them before its end is in view.
    QTRY_VERIFY(showsItsEnd(pane));
    QCOMPARE(lastPaneLine(pane), QStringLiteral("after"));

    // Selecting it all gives the same text.
    pane->selectAll();
    // Takes the text through a document fragment, which turns paragraph separators into newlines,
    // so the same expected text serves.
    QCOMPARE(pane->textCursor().selection().toPlainText(), plainText);
}

// Creates a QApplication, which the widgets, fonts and events used here need.
QTEST_MAIN(ConsoleDocumentLayoutTest)

#include "tst_consoledocumentlayout.moc"
