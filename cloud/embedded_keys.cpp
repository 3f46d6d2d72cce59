/*
 * Builds the workspace's LevelDB keys and takes them apart again. The builders rest on three
 * helpers: pathPrefix for paths, appendNumber for index numbers and metaKey for the names of the
 * workspace's own records. The readers documentPath, nextSegment, numberAfter and
 * documentKeyOfEntry undo exactly those byte forms, so a change to one side needs the same change
 * on the other. No function keeps state, and key order is what makes prefix and range scans work.
 */
#include "cloud/embedded_keys.h"

namespace cloud::keys {

namespace {
constexpr char kDocumentTag = 'd';
constexpr char kIndexTag = 'i';
constexpr char kMetaTag = 'm';
// The byte after a 00 tells what that 00 means: FF is data, 01 or 02 ends a segment. Both end
// marks are below FF, so a segment sorts before a longer one that continues it with a 00.
constexpr char kEscape = '\xff';
constexpr char kCollectionEnd = '\x01';
constexpr char kSegmentEnd = '\x02';

// "d", the segments joined by 00 02, then 00 and `terminator`.
QByteArray pathPrefix(const QStringList &segments, char terminator)
{
    QByteArray key(1, kDocumentTag);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            key.append('\0');
            key.append(kSegmentEnd);
        }
        key.append(escapeSegment(segments.at(i)));
    }
    // The closing pair keeps one name from matching a longer one: without it the prefix for
    // "chats" would also cover "chats2".
    key.append('\0');
    key.append(terminator);
    return key;
}
// Highest byte first and always four bytes, so byte order is number order and what follows starts
// at a fixed place: 258 becomes 00 00 01 02.
void appendNumber(QByteArray &key, quint32 number)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        key.append(char((number >> shift) & 0xff));
}

QByteArray metaKey(const char *name)
{
    QByteArray key(1, kMetaTag);
    key.append(name);
    // Ends the name, so that no record name can be the start of another's key.
    key.append('\0');
    return key;
}
} // namespace

QByteArray escapeSegment(const QString &segment)
{
    QByteArray utf8 = segment.toUtf8();
    if (!utf8.contains('\0'))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 4);
    for (const char c : std::as_const(utf8)) {
        out.append(c);
        if (c == '\0')
            out.append(kEscape);
    }
    return out;
}

// Expects the output of escapeSegment: the byte after each 00 is dropped without a look at its
// value.
QString unescapeSegment(const QByteArray &escaped)
{
    if (!escaped.contains('\0'))
        return QString::fromUtf8(escaped);
    QByteArray utf8;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        utf8.append(escaped.at(i));
        if (escaped.at(i) == '\0')
            ++i; // skip the escape byte
    }
    return QString::fromUtf8(utf8);
}

QByteArray collectionPrefix(const QStringList &collection)
{
    return pathPrefix(collection, kCollectionEnd);
}

// The path must have at least one segment. The id gets no end mark, since it runs to the end of
// the key.
QByteArray documentKey(const QStringList &document)
{
    QByteArray key = collectionPrefix(document.mid(0, document.size() - 1));
    key.append(escapeSegment(document.last()));
    return key;
}

QByteArray subtreePrefix(const QStringList &document)
{
    return pathPrefix(document, kSegmentEnd);
}

QByteArray prefixEnd(QByteArray prefix)
{
    // Every prefix here ends in 00 01 or 00 02, so raising the last byte is enough.
    prefix.back() = char(prefix.back() + 1);
    return prefix;
}

QByteArray indexEntriesPrefix(quint32 number, const QStringList &collection)
{
    QByteArray key(1, kIndexTag);
    appendNumber(key, number);
    // Drops only the leading "d"; the rest stays byte for byte as in document keys, which
    // documentKeyOfEntry relies on.
    key.append(pathPrefix(collection, kCollectionEnd).mid(1));
    return key;
}

QByteArray indexEntriesBegin()
{
    return QByteArray(1, kIndexTag);
}

QByteArray indexEntriesEnd()
{
    return QByteArray(1, char(kIndexTag + 1));
}

QByteArray formatKey()
{
    return metaKey("format");
}

QByteArray indexDefinitionPrefix()
{
    return metaKey("index");
}

QByteArray indexDefinitionKey(quint32 number)
{
    QByteArray key = indexDefinitionPrefix();
    appendNumber(key, number);
    return key;
}

quint32 indexNumberOf(const QByteArray &definitionKey)
{
    return numberAfter(definitionKey, indexDefinitionPrefix());
}

QByteArray indexBuiltPrefix()
{
    return metaKey("built");
}

QByteArray indexBuiltKey(quint32 number, const QStringList &collection)
{
    QByteArray key = indexBuiltPrefix();
    appendNumber(key, number);
    // Unlike in index entries, the path keeps its "d" here.
    key.append(pathPrefix(collection, kCollectionEnd));
    return key;
}

QByteArray documentsPrefix()
{
    return QByteArray(1, kDocumentTag);
}

QByteArray indexNumberPrefix(quint32 number)
{
    QByteArray key(1, kIndexTag);
    appendNumber(key, number);
    return key;
}

QByteArray indexReadyPrefix()
{
    return metaKey("ready");
}

QByteArray indexReadyKey(quint32 number)
{
    QByteArray key = indexReadyPrefix();
    appendNumber(key, number);
    return key;
}

QByteArray indexDropPrefix()
{
    return metaKey("drop");
}

QByteArray indexDropKey(quint32 number)
{
    QByteArray key = indexDropPrefix();
    appendNumber(key, number);
    return key;
}

QByteArray nextIndexNumberKey()
{
    return metaKey("next");
}

QByteArray entriesCheckedKey()
{
    return metaKey("checked");
}

QByteArray documentKeyOfEntry(const QByteArray &entryKey, const QByteArray &id)
{
    // "i", the index's number, then the collection's path as in its documents' keys up to 00 01.
    constexpr qsizetype kPathStart = 5;
    if (entryKey.size() <= kPathStart || entryKey.at(0) != kIndexTag)
        return {};
    // Scanning starts past the number, whose own bytes may look like an end mark: index 1 is 00 00
    // 00 01.
    for (qsizetype i = kPathStart; i + 1 < entryKey.size(); ++i) {
        if (entryKey.at(i) != '\0')
            continue;
        const char next = entryKey.at(++i);
        if (next != kCollectionEnd)
            continue; // an escaped 00 or the end of a segment
        QByteArray key(1, kDocumentTag);
        // The copy includes the end mark. With the one-letter collection "c" at 5, the 00 is at 6
        // and i is now 7, so three bytes are copied: c 00 01.
        key.append(entryKey.constData() + kPathStart, i + 1 - kPathStart);
        key.append(escapeSegment(QString::fromUtf8(id)));
        return key;
    }
    return {};
}

quint32 numberAfter(const QByteArray &key, const QByteArray &prefix)
{
    quint32 n = 0;
    // The cast to quint8 stops bytes from 80 up being sign-extended over the higher bits.
    for (const char c : key.mid(prefix.size(), 4))
        n = (n << 8) | quint8(c);
    return n;
}

QStringList documentPath(const QByteArray &key)
{
    if (key.isEmpty() || key.at(0) != kDocumentTag)
        return {};
    QStringList segments;
    QByteArray current;
    bool sawCollectionEnd = false;
    for (qsizetype i = 1; i < key.size(); ++i) {
        const char c = key.at(i);
        if (c != '\0') {
            current.append(c);
            continue;
        }
        if (i + 1 >= key.size())
            return {};
        const char next = key.at(++i);
        if (next == kEscape) {
            current.append('\0');
        } else if (next == kSegmentEnd || next == kCollectionEnd) {
            // Only the id may follow the collection end, so a further end mark means this is no
            // document key.
            if (sawCollectionEnd)
                return {};
            segments << QString::fromUtf8(current);
            current.clear();
            sawCollectionEnd = next == kCollectionEnd;
        } else {
            return {};
        }
    }
    if (!sawCollectionEnd)
        return {};
    // The id has no end mark to trigger the append in the loop.
    segments << QString::fromUtf8(current);
    return segments;
}

QString nextSegment(const QByteArray &key, qsizetype prefixSize, qsizetype *escapedSize)
{
    for (qsizetype i = prefixSize; i + 1 < key.size(); ++i) {
        if (key.at(i) != '\0')
            continue;
        // An escaped 00 belongs to the segment, so both its bytes are passed over; any other pair
        // ends it. The size is set only when an end is found, and counts escaped bytes without the
        // end mark.
        if (key.at(i + 1) == kEscape) {
            ++i;
            continue;
        }
        *escapedSize = i - prefixSize;
        return unescapeSegment(key.mid(prefixSize, i - prefixSize));
    }
    return {};
}

} // namespace cloud::keys
