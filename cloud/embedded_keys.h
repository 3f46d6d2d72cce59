#pragma once

// LevelDB keys of the embedded workspace.
//
// A document's key is "d", then its path with every byte 0x00 of a segment written as 00 FF,
// segments joined by 00 02, except that the document id follows its collection after 00 01:
//     projects/p1/chats/c1  ->  d projects 00 02 p1 00 02 chats 00 01 c1
// So the documents of one collection share the prefix "d <collection path> 00 01" and sort by
// id, while the documents of its sub-collections (which continue with 00 02) lie elsewhere:
// reading a collection never scans its sub-collections. Everything below one document (its
// sub-collections at any depth) shares the prefix "d <document path> 00 02".
//
// Query index entries start with "i" (cloud/embedded_index.h), the workspace's own records
// (format version, index definitions, which collections an index covers) with "m".

#include <QByteArray>
#include <QStringList>

namespace cloud::keys {

QByteArray escapeSegment(const QString &segment); // UTF-8 with 00 -> 00 FF (keeps byte order)
QString unescapeSegment(const QByteArray &escaped);

QByteArray collectionPrefix(const QStringList &collection);
QByteArray documentKey(const QStringList &document);
QByteArray subtreePrefix(const QStringList &document);
// Key past every key that starts with `prefix`.
QByteArray prefixEnd(QByteArray prefix);

// Index entries of index `number` for the documents of `collection`.
QByteArray indexEntriesPrefix(quint32 number, const QStringList &collection);
// Every index entry lies in [indexEntriesBegin, indexEntriesEnd).
QByteArray indexEntriesBegin();
QByteArray indexEntriesEnd();
// The format of the index entries this program writes and reads.
QByteArray formatKey();
// Index definitions, by number.
QByteArray indexDefinitionPrefix();
QByteArray indexDefinitionKey(quint32 number);
quint32 indexNumberOf(const QByteArray &definitionKey);
// Present once every document of `collection` has its entries in index `number` (workspaces
// of earlier versions, which filled an index per collection on first use).
QByteArray indexBuiltPrefix();
QByteArray indexBuiltKey(quint32 number, const QStringList &collection);
// Every document key starts with it.
QByteArray documentsPrefix();
// Every entry of index `number`, whatever its collection.
QByteArray indexNumberPrefix(quint32 number);
// Present once every document has its entries in index `number`.
QByteArray indexReadyPrefix();
QByteArray indexReadyKey(quint32 number);
// Present while the entries of a forgotten index `number` are still being deleted.
QByteArray indexDropPrefix();
QByteArray indexDropKey(quint32 number);
// The number the next new index gets (numbers are never used twice).
QByteArray nextIndexNumberKey();
// Present once the index entries are known to hold nothing stale: those that earlier versions
// left behind for deleted documents and old values were looked for and deleted.
QByteArray entriesCheckedKey();
// The key of the document an index entry stands for, given the entry's value (the document's
// id); empty when the entry's key is not of that form.
QByteArray documentKeyOfEntry(const QByteArray &entryKey, const QByteArray &id);
// The number that follows `prefix` in a key made of one of the prefixes above and a number.
quint32 numberAfter(const QByteArray &key, const QByteArray &prefix);

// The document path of a key; empty when the key is not a document key.
QStringList documentPath(const QByteArray &key);
// The first segment after `prefix` (a sub-collection id when prefix is a subtree prefix) and
// how many bytes its escaped form takes; empty when the key does not continue that way.
QString nextSegment(const QByteArray &key, qsizetype prefixSize, qsizetype *escapedSize);

} // namespace cloud::keys
