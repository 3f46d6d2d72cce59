#pragma once

#include "src/features/agent/models/message.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
namespace cloud { class QuerySnapshot; }

// Reads a chat's message snapshots into messages without holding the window. A reply's charts
// come as JSON text (a ranking of 10 000 rows is over half a megabyte): each message's charts are
// parsed once and kept while the message's "visuals" stay the same, so a later snapshot (a reply
// streaming below) parses nothing again. A snapshot with more than kInlineJsonBytes of JSON still
// to parse is read on a worker and delivered on this thread when it is done, unless a newer
// snapshot has been delivered meanwhile; deliveries never go back in time. Nothing is delivered
// once the reader is gone: it owns what it started.
class MessageStreamReader {
public:
    static constexpr qsizetype kInlineJsonBytes = 64 * 1024;

    explicit MessageStreamReader(std::function<void(const QList<Message> &)> onData);
    ~MessageStreamReader();
    MessageStreamReader(const MessageStreamReader &) = delete;
    MessageStreamReader &operator=(const MessageStreamReader &) = delete;

    void read(const cloud::QuerySnapshot &snapshot);
    // Whether a worker is reading a snapshot that may still be delivered.
    bool isReading() const { return m_reading > 0; }

    // A message's charts as parsed before, by message id, with the "visuals" value they came from.
    struct KnownVisuals {
        QVariant raw;
        QList<AgentVisual> visuals;
    };
    using Known = QHash<QString, KnownVisuals>;
    struct Document {
        QString id;
        QVariantMap data;
    };
    struct Reading {
        QList<Message> messages;
        Known known; // the charts of these messages, for the next snapshot
    };
    // The messages of `documents`, reusing the charts in `known` where a message's "visuals" are
    // unchanged. Runs on any thread.
    static Reading readAll(const QList<Document> &documents, const Known &known);
    // The JSON text still to parse in `documents`, given `known`.
    static qsizetype jsonToParse(const QList<Document> &documents, const Known &known);

private:
    void deliver(quint64 generation, Reading reading);

    std::function<void(const QList<Message> &)> m_onData;
    std::unique_ptr<QObject> m_context; // the workers' results come back through it; gone with the reader
    Known m_known;
    quint64 m_generation = 0; // of the latest snapshot read
    quint64 m_delivered = 0;  // of the latest snapshot delivered
    int m_reading = 0;
};
