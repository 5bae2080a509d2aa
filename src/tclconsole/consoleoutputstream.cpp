#include "consoleoutputstream.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

const char16_t replacementCharacter = 0xfffd;

// How many bytes the sequence led by @p lead takes, and the range its second
// byte must lie in (which rules out overlong forms, surrogates and code
// points above U+10FFFF); 0 for a byte that cannot lead a sequence.
int sequenceLength(unsigned char lead, unsigned char &secondMin, unsigned char &secondMax)
{
    secondMin = 0x80;
    secondMax = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        if (lead == 0xe0) {
            secondMin = 0xa0;
        } else if (lead == 0xed) {
            secondMax = 0x9f;
        }
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (lead == 0xf0) {
            secondMin = 0x90;
        } else if (lead == 0xf4) {
            secondMax = 0x8f;
        }
        return 4;
    }
    return 0;
}

} // namespace

// Qt's stateful decoders will not do: both drop a byte order mark at the
// start of the stream, and Qt 6's loses the character after an invalid
// sequence that a write cut.
QString ConsoleOutputStream::decode(const char *bytes, int length)
{
    // Only a write that completes a cut character needs joining to what came before.
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending;
        joined.append(bytes, length);
        m_pending.clear();
        bytes = joined.constData();
        length = joined.size();
    }

    const auto *data = reinterpret_cast<const unsigned char *>(bytes);
    const int size = length;
    QString text;
    text.reserve(size);
    int i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text += QLatin1Char(char(lead));
            ++i;
            continue;
        }
        unsigned char secondMin;
        unsigned char secondMax;
        const int sequence = sequenceLength(lead, secondMin, secondMax);
        if (sequence == 0) {
            text += QChar(replacementCharacter);
            ++i;
            continue;
        }
        char32_t codePoint = lead & (0xff >> (sequence + 1));
        int next = 1;
        for (; next < sequence && i + next < size; ++next) {
            const unsigned char byte = data[i + next];
            const unsigned char min = next == 1 ? secondMin : 0x80;
            const unsigned char max = next == 1 ? secondMax : 0xbf;
            if (byte < min || byte > max) {
                break;
            }
            codePoint = (codePoint << 6) | (byte & 0x3f);
        }
        if (next == sequence) {
            if (codePoint > 0xffff) {
                text += QChar(QChar::highSurrogate(codePoint));
                text += QChar(QChar::lowSurrogate(codePoint));
            } else {
                text += QChar(char16_t(codePoint));
            }
            i += sequence;
        } else if (i + next == size) {
            m_pending = QByteArray(bytes + i, size - i);
            break;
        } else {
            // Only the lead byte is replaced; decoding resumes right after it.
            text += QChar(replacementCharacter);
            ++i;
        }
    }
    return text;
}

std::optional<QString> ConsoleOutputStream::write(const char *bytes, int length)
{
    if (length <= 0) {
        return std::nullopt;
    }
    const bool endsLine = bytes[length - 1] == '\n';
    // With a character still open the line feed completes it as U+FFFD, and
    // that must be shown.
    if (length == 1 && endsLine && m_lineOpen && m_pending.isEmpty()) {
        m_lineOpen = false;
        return std::nullopt;
    }
    QString text = decode(bytes, length);
    if (endsLine) {
        text.chop(1);
    }
    if (text.isEmpty() && !endsLine) {
        // Only the first bytes of a character: it is shown once it is complete.
        return std::nullopt;
    }
    m_lineOpen = !endsLine;
    return text;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
