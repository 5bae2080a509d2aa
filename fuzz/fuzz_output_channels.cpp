// Arbitrary bytes cut into arbitrary writes into a console's stdout and
// stderr: the pane must show exactly what the output rule makes of them.
//
// Input: records of one header byte and data; the header's lowest bit picks
// the channel (0 stdout, 1 stderr), the other seven give the length of the
// write that the following bytes make (fewer at the end of the input).

#include "fuzzconsole.h"

#include <cstdint>
#include <vector>

namespace {

struct Write {
    int channel;
    QByteArray bytes;
};

// Whether @p bytes begin the UTF-8 encoding of some Unicode scalar value
// (no overlong form, no surrogate, nothing above U+10FFFF).
bool beginsScalarValue(const QByteArray &bytes, int &fullLength)
{
    const auto lead = static_cast<unsigned char>(bytes.at(0));
    int length;
    char32_t minimum;
    if (lead < 0x80) {
        length = 1;
        minimum = 0;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (bytes.size() > length) {
        return false;
    }
    // The smallest and largest code point that continuations could complete.
    char32_t low = lead & (0x7f >> length);
    if (length == 1) {
        low = lead;
    }
    char32_t high = low;
    for (int i = 1; i < length; ++i) {
        if (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes.at(i));
            if ((byte & 0xc0) != 0x80) {
                return false;
            }
            low = (low << 6) | (byte & 0x3f);
            high = (high << 6) | (byte & 0x3f);
        } else {
            low = low << 6;
            high = (high << 6) | 0x3f;
        }
    }
    fullLength = length;
    const char32_t maximum = length == 1 ? 0x7f : length == 2 ? 0x7ff : length == 3 ? 0xffff : 0x10ffff;
    low = std::max(low, minimum);
    high = std::min(high, maximum);
    if (low > high) {
        return false;
    }
    // Only surrogates in the range left: 0xd800 to 0xdfff.
    return !(low >= 0xd800 && high <= 0xdfff);
}

// The character that a complete, valid sequence encodes. Not QString::fromUtf8
// or fromUcs4, which drop a byte order mark at the start.
QString scalarValueText(const QByteArray &sequence)
{
    const auto lead = static_cast<unsigned char>(sequence.at(0));
    char32_t value = sequence.size() == 1 ? lead : lead & (0x7f >> sequence.size());
    for (int i = 1; i < sequence.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(sequence.at(i)) & 0x3f);
    }
    if (value < 0x10000) {
        return QString(QChar(char16_t(value)));
    }
    const QChar pair[] = {QChar(QChar::highSurrogate(value)), QChar(QChar::lowSurrogate(value))};
    return QString(pair, 2);
}

struct DecodedCharacter {
    QString text;
    int knownAt; // index of the byte by which the character is known
};

// The stream decoded once, whole; a character that is not known by the end
// is left out, as the console waits for the rest of it.
std::vector<DecodedCharacter> decodeStream(const QByteArray &stream)
{
    std::vector<DecodedCharacter> characters;
    int position = 0;
    while (position < stream.size()) {
        int fullLength = 0;
        int valid = 0;
        while (position + valid < stream.size() && valid < 4) {
            int length = 0;
            if (!beginsScalarValue(stream.mid(position, valid + 1), length)) {
                break;
            }
            fullLength = length;
            ++valid;
            if (valid == fullLength) {
                break;
            }
        }
        if (valid > 0 && valid == fullLength) {
            characters.push_back({scalarValueText(stream.mid(position, valid)), position + valid - 1});
            position += valid;
        } else if (valid > 0 && position + valid == stream.size()) {
            break;
        } else {
            // The lead byte alone becomes U+FFFD; the next byte starts afresh.
            characters.push_back({QString(QChar(QChar::ReplacementCharacter)), position + valid});
            ++position;
        }
    }
    int known = 0;
    for (DecodedCharacter &character : characters) {
        known = std::max(known, character.knownAt);
        character.knownAt = known;
    }
    return characters;
}

// One echo of the pane's rule: the text and its channel.
struct Echo {
    int channel;
    QString text;
};

std::vector<Echo> expectedEchoes(const std::vector<Write> &writes)
{
    QByteArray streams[2];
    std::vector<std::pair<int, int>> ranges; // byte range of each write in its stream
    for (const Write &write : writes) {
        ranges.emplace_back(streams[write.channel].size(), streams[write.channel].size() + write.bytes.size());
        streams[write.channel] += write.bytes;
    }
    const std::vector<DecodedCharacter> decoded[2] = {decodeStream(streams[0]), decodeStream(streams[1])};
    size_t next[2] = {0, 0};
    bool lineOpen[2] = {false, false};

    std::vector<Echo> echoes;
    for (size_t i = 0; i < writes.size(); ++i) {
        const int channel = writes[i].channel;
        const QByteArray &bytes = writes[i].bytes;
        if (bytes.isEmpty()) {
            continue;
        }
        QString text;
        bool anyCharacter = false;
        while (next[channel] < decoded[channel].size() && decoded[channel][next[channel]].knownAt < ranges[i].second) {
            text += decoded[channel][next[channel]++].text;
            anyCharacter = true;
        }
        const bool endsLine = bytes.endsWith('\n');
        if (bytes == "\n" && text == QLatin1String("\n") && lineOpen[channel]) {
            lineOpen[channel] = false;
            continue;
        }
        if (!anyCharacter) {
            continue;
        }
        if (endsLine) {
            text.chop(1);
        }
        lineOpen[channel] = !endsLine;
        echoes.push_back({channel, text});
    }
    return echoes;
}

// The pane's lines for those echoes: every echo ends its line, and the pane
// starts a new one at each line feed, carriage return (a CR LF pair counts
// once) and paragraph separator, as QTextCursor::insertText does.
QStringList expectedLines(const std::vector<Echo> &echoes)
{
    QStringList lines;
    for (const Echo &echo : echoes) {
        const QString colour = echo.channel == 0 ? QStringLiteral("blue:") : QStringLiteral("red:");
        QString line;
        const QString &text = echo.text;
        for (int i = 0; i <= text.size(); ++i) {
            const bool atEnd = i == text.size();
            const QChar c = atEnd ? QChar() : text.at(i);
            const bool breaks = atEnd || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
                || c == QChar(0xfdd0) || c == QChar(0xfdd1);
            if (!breaks) {
                line += c;
                continue;
            }
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            lines << (line.isEmpty() ? QString() : colour + line);
            line.clear();
        }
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

    const QStringList expected = expectedLines(expectedEchoes(writes));
    const QStringList shown = fixture.lines();
    fuzzCheck(shown == expected, "the pane differs from the output rule", describe(writes, expected, shown));
    return 0;
}
