// Arbitrary bytes cut into arbitrary writes into a console's stdout and
// stderr: the pane must show what the script wrote, as a terminal shows it,
// however the writes cut characters, line ends and carriage returns apart.
//
// Input: records of one header byte and data; the header's lowest bit picks
// the channel (0 stdout, 1 stderr), the other seven give the length of the
// write that the following bytes make (fewer at the end of the input).

#include "fuzzconsole.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

struct Write {
    int channel;
    QByteArray bytes;
};

// How many bytes at the end of @p stream start a UTF-8 sequence that more
// bytes could still complete: the console waits for the rest of it.
int incompleteTail(const QByteArray &stream)
{
    for (int back = 1; back <= 3 && back <= stream.size(); ++back) {
        const auto byte = static_cast<unsigned char>(stream.at(stream.size() - back));
        if ((byte & 0xc0) == 0x80) {
            continue;
        }
        const int length = byte >= 0xf8 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// What the script wrote, as Tcl's UTF-8 converter reads the whole stream at
// once.
QString decodedStream(QByteArray stream)
{
    stream.chop(incompleteTail(stream));
    const Tcl_Encoding utf8 = utf8Encoding();
    QByteArray internal;
    Tcl_EncodingState state = nullptr;
    const char *bytes = stream.constData();
    int length = int(stream.size());
    char chunk[4096];
    // Not TCL_ENCODING_START: a byte order mark the script wrote is text.
    while (true) {
        int read = 0;
        int wrote = 0;
        const int result = Tcl_ExternalToUtf(nullptr, utf8, bytes, length, TCL_ENCODING_END, &state, chunk, int(sizeof chunk), &read, &wrote, nullptr);
        internal.append(chunk, wrote);
        bytes += read;
        length -= read;
        if (result != TCL_CONVERT_NOSPACE) {
            break;
        }
    }
    return tclText(internal);
}

// One piece of the pane: the text a write added and its channel.
struct Piece {
    int channel;
    QString text;
};

// Each write shows what its channel's stream reads as once it is written,
// beyond what the stream read as before. Where a longer stream reads its
// beginning differently (Tcl's decoder reads some invalid sequences one way
// at a stream's end and another once more bytes follow), what was shown
// cannot be taken back and no rule says what the pane holds: such writes
// give no pieces, and the input is passed over.
std::optional<std::vector<Piece>> expectedPieces(const std::vector<Write> &writes)
{
    QByteArray streams[2];
    QString shown[2];
    std::vector<Piece> pieces;
    for (const Write &write : writes) {
        streams[write.channel] += write.bytes;
        const QString text = decodedStream(streams[write.channel]);
        if (!text.startsWith(shown[write.channel])) {
            return std::nullopt;
        }
        pieces.push_back({write.channel, text.mid(shown[write.channel].size())});
        shown[write.channel] = text;
    }
    return pieces;
}

// A line of the pane: its text and the channel of each UTF-16 unit.
struct ExpectedLine {
    QString text;
    std::vector<int> channels;
};

// How many units the character at @p i of @p text takes: two for a surrogate pair.
int unitsAt(const QString &text, int i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

QString shownLine(const ExpectedLine &line)
{
    QString shown;
    int lineColour = -1;
    for (int i = 0; i < line.text.size(); ++i) {
        if (line.channels[std::size_t(i)] != lineColour) {
            lineColour = line.channels[std::size_t(i)];
            shown += lineColour == 0 ? QStringLiteral("blue:") : QStringLiteral("red:");
        }
        shown += line.text.at(i);
    }
    return shown;
}

// The pane's lines for those pieces, as a terminal shows them: a piece
// continues the last line, and a new line starts at each line feed and at
// each character QTextCursor::insertText takes for a block break. A carriage
// return goes back to the start of the line; from there each character
// written replaces the one under it, in its own colour, until the line's end
// is passed. Within a line, neighbouring pieces of one colour are one fragment.
QStringList expectedLines(const std::vector<Piece> &pieces)
{
    QStringList lines;
    ExpectedLine line;
    // Where the next character goes; -1 at the line's end.
    int column = -1;
    for (const Piece &piece : pieces) {
        const QString &text = piece.text;
        for (int i = 0; i < text.size();) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1)) {
                lines << shownLine(line);
                line = ExpectedLine();
                column = -1;
                ++i;
                continue;
            }
            if (c == QLatin1Char('\r')) {
                column = line.text.isEmpty() ? -1 : 0;
                ++i;
                continue;
            }
            const int units = unitsAt(text, i);
            const std::vector<int> channels(std::size_t(units), piece.channel);
            if (column >= 0) {
                const int replaced = unitsAt(line.text, column);
                line.text.replace(column, replaced, text.mid(i, units));
                line.channels.erase(line.channels.begin() + column, line.channels.begin() + column + replaced);
                line.channels.insert(line.channels.begin() + column, channels.begin(), channels.end());
                column += units;
                if (column >= line.text.size()) {
                    column = -1;
                }
            } else {
                line.text += text.mid(i, units);
                line.channels.insert(line.channels.end(), channels.begin(), channels.end());
            }
            i += units;
        }
    }
    if (!line.text.isEmpty()) {
        lines << shownLine(line);
    }
    return lines;
}

std::vector<Write> splitIntoWrites(const uint8_t *data, size_t size)
{
    std::vector<Write> writes;
    size_t position = 0;
    while (position < size) {
        const uint8_t header = data[position++];
        const size_t length = std::min<size_t>(header >> 1, size - position);
        writes.push_back({header & 1, QByteArray(reinterpret_cast<const char *>(data + position), int(length))});
        position += length;
    }
    return writes;
}

QString describe(const std::vector<Write> &writes, const QStringList &expected, const QStringList &shown)
{
    QString text = QStringLiteral("writes:\n");
    for (const Write &write : writes) {
        text += QStringLiteral("  %1 %2\n").arg(write.channel ? QStringLiteral("stderr") : QStringLiteral("stdout"),
                                                QString::fromLatin1(write.bytes.toHex(' ')));
    }
    auto dump = [](const QStringList &lines) {
        QString out;
        for (const QString &line : lines) {
            out += QStringLiteral("  [") + QString::fromLatin1(line.toUtf8().toHex(' ')) + QStringLiteral("]\n");
        }
        return out;
    };
    return text + QStringLiteral("expected:\n") + dump(expected) + QStringLiteral("shown:\n") + dump(shown);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzStartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Write> writes = splitIntoWrites(data, size);

    // A console of its own for every input: each channel's stream starts afresh.
    ConsoleFixture fixture;
    Tcl_Interp *interp = fuzzTclInterp(fixture);
    Tcl_Channel channels[2] = {Tcl_GetChannel(interp, "stdout", nullptr), Tcl_GetChannel(interp, "stderr", nullptr)};
    fuzzCheck(channels[0] && channels[1], "the console has no stdout or stderr");
    for (const Write &write : writes) {
        const int written = Tcl_Write(channels[write.channel], write.bytes.constData(), write.bytes.size());
        fuzzCheck(written == write.bytes.size(), "a write was refused");
    }

    const std::optional<std::vector<Piece>> pieces = expectedPieces(writes);
    if (!pieces) {
        return 0;
    }
    const QStringList expected = expectedLines(*pieces);
    const QStringList shown = fixture.lines();
    fuzzCheck(shown == expected, "the pane differs from the output rule", describe(writes, expected, shown));
    return 0;
}
