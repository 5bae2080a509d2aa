#include "consoleoutputstream.h"

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#else
#include <QTextCodec>
#include <QTextDecoder>
#endif

namespace Zolvan {
namespace Tcl {
namespace Console {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
struct ConsoleOutputStream::Decoder {
    QString decode(const char *bytes, int length) { return decoder.decode(QByteArrayView(bytes, length)); }
    QStringDecoder decoder{QStringDecoder::Utf8};
};
#else
struct ConsoleOutputStream::Decoder {
    QString decode(const char *bytes, int length) { return decoder->toUnicode(bytes, length); }
    std::unique_ptr<QTextDecoder> decoder{QTextCodec::codecForName("UTF-8")->makeDecoder()};
};
#endif

ConsoleOutputStream::ConsoleOutputStream()
    : m_decoder(std::make_unique<Decoder>())
{
}

ConsoleOutputStream::~ConsoleOutputStream() = default;

std::optional<QString> ConsoleOutputStream::write(const char *bytes, int length)
{
    if (length <= 0) {
        return std::nullopt;
    }
    const bool endsLine = bytes[length - 1] == '\n';
    if (length == 1 && endsLine && m_lineOpen) {
        m_lineOpen = false;
        return std::nullopt;
    }
    QString text = m_decoder->decode(bytes, length);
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
