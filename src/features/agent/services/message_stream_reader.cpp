/*
 * Reads snapshots of a chat into messages, reusing charts that were parsed before. read() copies
 * each document into an id and a map, then measures the chart text still to parse: a small amount
 * is read on the spot, a larger one on the read pool. Both paths end in deliver(), which replaces
 * the chart cache and calls the callback. The worker gets its own copies of the documents and the
 * cache, so the members need no lock.
 */
#include "src/features/agent/services/message_stream_reader.h"

#include "src/core/async/read_pool.h"
#include "src/features/agent/models/wire_value.h"

#include "cloud/firestore.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString kVisuals = QStringLiteral("visuals");

// The JSON text of a "visuals" value's envelopes.
qsizetype jsonBytes(const QVariant &raw)
{
    qsizetype bytes = 0;
    for (const QVariant &item : agent_wire::list(raw))
        bytes += agent_wire::map(item).value(QStringLiteral("json")).toString().size();
    return bytes;
}

bool isKnown(const MessageStreamReader::Known &known, const QString &id, const QVariant &raw)
{
    // Comparing the raw value as well as the id makes a message whose charts changed count as
    // unknown, so it is parsed again.
    const auto it = known.constFind(id);
    return it != known.cend() && it->raw == raw;
}
} // namespace

MessageStreamReader::MessageStreamReader(std::function<void(const QList<Message> &)> onData)
    : m_onData(std::move(onData)), m_context(std::make_unique<QObject>())
{
}

MessageStreamReader::~MessageStreamReader() = default;

qsizetype MessageStreamReader::jsonToParse(const QList<Document> &documents, const Known &known)
{
    qsizetype bytes = 0;
    for (const Document &doc : documents) {
        const QVariant raw = doc.data.value(kVisuals);
        if (raw.isValid() && !isKnown(known, doc.id, raw))
            bytes += jsonBytes(raw);
    }
    return bytes;
}

MessageStreamReader::Reading MessageStreamReader::readAll(const QList<Document> &documents, const Known &known)
{
    Reading reading;
    reading.messages.reserve(documents.size());
    for (const Document &doc : documents) {
        const QVariant raw = doc.data.value(kVisuals);
        if (!raw.isValid()) {
            reading.messages << Message::fromMap(doc.id, doc.data);
            continue;
        }
        if (isKnown(known, doc.id, raw)) {
            // The charts are taken out of the map so that fromMap() has none to parse; the cached
            // ones are put in afterwards.
            QVariantMap rest = doc.data;
            rest.remove(kVisuals);
            Message message = Message::fromMap(doc.id, rest);
            message.visuals = known.value(doc.id).visuals;
            // deliver() swaps the whole cache for this one, so reused entries must be carried
            // over. Messages that left the snapshot drop out.
            reading.known.insert(doc.id, known.value(doc.id));
            reading.messages << std::move(message);
            continue;
        }
        Message message = Message::fromMap(doc.id, doc.data);
        reading.known.insert(doc.id, {raw, message.visuals});
        reading.messages << std::move(message);
    }
    return reading;
}

void MessageStreamReader::read(const cloud::QuerySnapshot &snapshot)
{
    QList<Document> documents;
    documents.reserve(snapshot.size());
    for (const cloud::DocumentSnapshot &doc : snapshot.docs())
        documents.append({doc.id(), doc.data()});
    // Numbered on both paths: if 5 is still on a worker when 6 is delivered inline, 5 is dropped
    // on arrival.
    const quint64 generation = ++m_generation;
    if (jsonToParse(documents, m_known) <= kInlineJsonBytes) {
        deliver(generation, readAll(documents, m_known));
        return;
    }
    ++m_reading;
    // The watcher goes with the reader's context: a reader gone first hears nothing.
    auto *watcher = new QFutureWatcher<Reading>(m_context.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, generation] {
        // Counted down before delivery, so a callback that asks isReading() no longer counts this
        // reading.
        --m_reading;
        Reading done = watcher->future().takeResult();
        watcher->deleteLater();
        deliver(generation, std::move(done));
    });
    // Set after connecting, so that a quick worker cannot finish unheard.
    watcher->setFuture(QtConcurrent::run(&readPool(), &MessageStreamReader::readAll, std::move(documents), m_known));
}

void MessageStreamReader::deliver(quint64 generation, Reading reading)
{
    // A worker's reading that a newer snapshot overtook is dropped; its charts are still kept.
    if (generation < m_delivered) {
        // Entries already in the cache win.
        for (auto it = reading.known.cbegin(); it != reading.known.cend(); ++it) {
            if (!m_known.contains(it.key()))
                m_known.insert(it.key(), it.value());
        }
        return;
    }
    m_delivered = generation;
    m_known = std::move(reading.known);
    if (m_onData)
        m_onData(reading.messages);
}
