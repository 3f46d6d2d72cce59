/*
 * Encodes bytes as standard Base64, into a caller's buffer or a new string, and wraps bytes in a
 * variant that becomes that text only when read as a string. A caller's buffer must have room for
 * four characters for each started group of three bytes.
 */
#include "src/core/firebase/base64_text.h"

#include <QThread>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

QString Base64Text::toString() const
{
    QByteArray text(textSize(), Qt::Uninitialized);
    writeTo(text.data());
    return QString::fromLatin1(text);
}

char *Base64Text::writeTo(char *out) const
{
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype whole = bytes.size() / 3 * 3;
    // A multiple of 3, so the position after a group meets it exactly, once per 786432 bytes.
    constexpr qsizetype kSlice = 3 * 256 * 1024;
    for (qsizetype at = 0; at < whole; at += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E and gives
        // "TWFu".
        const uint triple = uint(in[at]) << 16 | uint(in[at + 1]) << 8 | uint(in[at + 2]);
        *out++ = kAlphabet[triple >> 18];
        *out++ = kAlphabet[(triple >> 12) & 63];
        *out++ = kAlphabet[(triple >> 6) & 63];
        *out++ = kAlphabet[triple & 63];
        if ((at + 3) % kSlice == 0)
            QThread::yieldCurrentThread();
    }
    const qsizetype left = bytes.size() - whole;
    if (left > 0) {
        const uint first = in[whole];
        // A missing byte counts as zero bits and padding fills the group: "Ma" gives "TWE=" and
        // "M" gives "TQ==".
        const uint second = left == 2 ? uint(in[whole + 1]) : 0;
        const uint pair = first << 16 | second << 8;
        *out++ = kAlphabet[pair >> 18];
        *out++ = kAlphabet[(pair >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(pair >> 6) & 63] : '=';
        *out++ = '=';
    }
    // Points just past the last character written; no terminating zero is added.
    return out;
}

QVariant Base64Text::of(QByteArray bytes)
{
    // Code that reads a call's data back as text (a test's double of a service, a log) gets the
    // Base64 it stands for.
    static const bool converts = QMetaType::registerConverter<Base64Text, QString>(&Base64Text::toString);
    Q_UNUSED(converts)
    return QVariant::fromValue(Base64Text{std::move(bytes)});
}
