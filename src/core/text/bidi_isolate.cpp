/*
 * Decides whether text could disturb the direction of a sentence around it, and wraps it in an
 * isolate if so. isolate() first asks needsIsolate() and isIsolated(), then copies the text while
 * balancing the isolates inside it. plain() goes the other way and strips isolate characters.
 */
#include "src/core/text/bidi_isolate.h"

#include <QList>

namespace bidi {

namespace {

bool opensIsolate(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; // LRI, RLI, FSI
}

// Whether `text` is one isolate already: it opens with FSI and the pop matching it is its last
// character.
bool isIsolated(QStringView text)
{
    if (text.size() < 2 || text.front() != kFirstStrongIsolate || text.back() != kPopDirectionalIsolate)
        return false;
    // Matching ends alone prove nothing: in FSI a PDI b FSI c PDI the depth is back to 0 at the
    // third character, so the two outer marks are not a pair.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (opensIsolate(text[i]))
            ++depth;
        else if (text[i] == kPopDirectionalIsolate && --depth == 0)
            return i == text.size() - 1;
    }
    return false;
}

} // namespace

bool needsIsolate(QStringView text)
{
    // Goes by code points, since a letter outside the basic plane is two QChars and neither half
    // has the letter's direction.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

QString isolate(QStringView text)
{
    if (!needsIsolate(text) || isIsolated(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 2);
    out += kFirstStrongIsolate;
    int open = 0;
    for (const QChar c : text) {
        if (opensIsolate(c)) {
            ++open;
        } else if (c == kPopDirectionalIsolate) {
            if (open == 0)
                continue; // it would close ours
            --open;
        }
        out += c;
    }
    // One pop for each isolate left open, plus one for ours: RLI a becomes FSI RLI a PDI PDI.
    out += QString(open + 1, kPopDirectionalIsolate);
    return out;
}

QString plain(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x2066 || c.unicode() > 0x2069)
            out += c;
    }
    return out;
}

} // namespace bidi
