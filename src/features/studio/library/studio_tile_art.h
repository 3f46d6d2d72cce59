#pragma once

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>

// The pictures of the library's cards: each address fetched through the safe fetch, decoded on
// a worker thread straight to the tile's size (never at full size on the UI thread) and kept in
// a cache of decoded pixels. A video's picture is its first frame, taken by a paused pipeline on
// the video thread (studioVideoPoster), one video at a time, so a grid of many videos never
// holds more than one pipeline. A few fetches run at once; the newest request goes first, so
// the tiles in view come before the ones scrolled past. Whatever is under way when the owner
// goes away lands nowhere.
class StudioTileArt : public QObject {
    Q_OBJECT
public:
    static constexpr int kParallel = 4;
    static constexpr qint64 kCacheKb = 48 * 1024;

    // Loads the bytes of an address (the safe fetch by default); tests and benchmarks stand in.
    using Fetch = std::function<QCoro::Task<QByteArray>(QString address)>;
    // Takes a video's first picture (studioVideoPoster by default); null when there is none.
    using Poster = std::function<QCoro::Task<QImage>(QString address)>;

    explicit StudioTileArt(QObject *parent = nullptr, Fetch fetch = {}, Poster poster = {});
    ~StudioTileArt() override;

    // The picture of the address at a tile of `side` device pixels, when it is there; otherwise
    // asks for it (once) and answers null. Asked while painting, so the fetches start on the next
    // turn of the event loop, never inside the frame. Sides are rounded up to steps of 64 pixels so a
    // resize does not load every picture again. `video`: the address is a video, shown by its
    // first picture.
    const QImage *image(const QString &address, int side, bool video = false);
    // The picture when it is there, without asking for it.
    const QImage *cached(const QString &address, int side) const;
    bool failed(const QString &address) const { return m_failed.contains(address); }
    int pending() const { return int(m_queue.size()) + m_running; }

    // The side a picture is decoded for a tile of that many device pixels.
    static int bucket(int side);
    // Decodes image bytes so that the picture covers a square of `side` (no larger), under the
    // pixel cap; a null image when the bytes do not decode.
    static QImage decodeToCover(const QByteArray &bytes, int side);
    // A picture scaled so that it covers a square of `side` (never enlarged).
    static QImage scaleToCover(const QImage &picture, int side);

signals:
    // A picture arrived (or failed) for this address.
    void ready(const QString &address);

private:
    struct Request {
        QString address;
        int side;
        bool video = false;
    };
    void pump();
    void pumpLater();
    QCoro::Task<> load(Request request);
    static QString keyOf(const QString &address, int side);

    Fetch m_fetch;
    Poster m_poster;
    QCache<QString, QImage> m_cache{int(kCacheKb)};
    QSet<QString> m_requested; // keys asked for and not yet cached
    QSet<QString> m_failed;    // addresses
    QList<Request> m_queue;
    int m_running = 0;
    int m_videoRunning = 0; // at most one
    bool m_pumpQueued = false;
};
