/*
 * Supplies the pictures of library tiles without blocking the painting: image() answers from the
 * cache or queues a request and returns null. A queued call to pump() then starts loads, newest
 * first, up to kParallel at a time and one video at a time. Each load() fetches bytes or a video
 * poster, has it decoded or scaled on the decode pool, stores the picture or marks the address as
 * failed, emits ready() and pumps again. The cache, queue and counters are touched on the object's
 * side only; the pool gets copies.
 */
#include "src/features/studio/library/studio_tile_art.h"

#include "src/core/async/decode_pool.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

// Checked against the size the reader reports, before any pixels are decoded; 8000 by 5000 is
// exactly at the limit and still passes.
constexpr qint64 kMaxPixels = 40'000'000;

// Any refusal or failed fetch comes back as an empty array, which load() turns into a failed
// address.
QCoro::Task<QByteArray> safeFetch(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!thumbnail_loader::canLoad(address))
        co_return QByteArray();
    safe_url::FetchLimits limits;
    limits.maxBytes = 16LL * 1024 * 1024;
    auto fetching = safe_url::fetch(thumbnail_loader::client(), url, limits);
    const safe_url::FetchResult fetched = co_await std::move(fetching);
    co_return fetched.ok() ? fetched.body : QByteArray();
}

} // namespace

StudioTileArt::StudioTileArt(QObject *parent, Fetch fetch, Poster poster)
    : QObject(parent)
    , m_fetch(fetch ? std::move(fetch) : Fetch(&safeFetch))
    , m_poster(poster ? std::move(poster) : Poster([](QString address) { return studioVideoPoster(std::move(address)); }))
{
}

StudioTileArt::~StudioTileArt() = default;

int StudioTileArt::bucket(int side)
{
    // Rounds up to a multiple of 64, so tiles of nearly the same size share one decoded picture:
    // 65 and 128 both give 128, and anything up to 64 gives 64.
    return std::max(64, (side + 63) / 64 * 64);
}

QString StudioTileArt::keyOf(const QString &address, int side)
{
    return QString::number(side) + u'|' + address;
}

QImage StudioTileArt::decodeToCover(const QByteArray &bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty() || qint64(natural.width()) * natural.height() > kMaxPixels)
        return {};
    // Scaled in the decoder where the format allows (JPEG decodes at a fraction of its size).
    const double scale = std::min(1.0, double(side) / std::min(natural.width(), natural.height()));
    // The shorter side is brought to `side` and the other keeps the proportion: 1024 by 512 at
    // side 256 becomes 512 by 256. Smaller pictures are never enlarged, and rounding up avoids
    // falling short of the tile.
    if (scale < 1.0)
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(natural.width() * scale))),
                                   std::max(1, int(std::ceil(natural.height() * scale)))));
    QImage image;
    if (!reader.read(&image))
        return {};
    // Converted here, on the pool thread, to a format the raster painter draws directly, so that
    // painting need not convert it.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage StudioTileArt::scaleToCover(const QImage &picture, int side)
{
    if (picture.isNull())
        return {};
    const double scale = std::min(1.0, double(side) / std::min(picture.width(), picture.height()));
    if (scale >= 1.0)
        return picture;
    return picture.scaled(std::max(1, int(std::ceil(picture.width() * scale))), std::max(1, int(std::ceil(picture.height() * scale))),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QImage *StudioTileArt::image(const QString &address, int side, bool video)
{
    // Failures are kept by address alone, so a picture that failed at one size is not requested at
    // another.
    if (address.isEmpty() || m_failed.contains(address))
        return nullptr;
    const int decoded = bucket(side);
    const QString key = keyOf(address, decoded);
    // The cache owns the picture and may drop it on a later insertion, so the pointer is for
    // immediate drawing, not for keeping.
    if (const QImage *hit = m_cache.object(key))
        return hit;
    if (!m_requested.contains(key)) {
        m_requested.insert(key);
        m_queue.append({address, decoded, video});
        pumpLater();
    } else {
        // Asked again (scrolled back into view): it moves to the front.
        const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                        [&](const Request &r) { return r.address == address && r.side == decoded; });
        // A request that is already loading has left the queue, so nothing is found and nothing
        // moves. The queue's end is its front, since pump() searches from there.
        if (found != m_queue.end() && found != m_queue.end() - 1)
            m_queue.move(found - m_queue.begin(), m_queue.size() - 1);
    }
    return nullptr;
}

const QImage *StudioTileArt::cached(const QString &address, int side) const
{
    return address.isEmpty() ? nullptr : m_cache.object(keyOf(address, bucket(side)));
}

void StudioTileArt::pumpLater()
{
    // Many tiles may ask during one paint; a single queued call serves them all, and by then the
    // order of the requests is settled.
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

void StudioTileArt::pump()
{
    while (m_running < kParallel) {
        // The newest request that may start: a video only while no other video is being taken.
        int next = int(m_queue.size()) - 1;
        while (next >= 0 && m_queue[next].video && m_videoRunning > 0)
            --next;
        // Nothing can start: the queue is empty or holds only videos while one is being taken.
        if (next < 0)
            return;
        Request request = m_queue.takeAt(next);
        // Counted before load() is called, because the coroutine runs at once up to its first
        // suspension, and may even finish and pump again.
        ++m_running;
        if (request.video)
            ++m_videoRunning;
        load(std::move(request));
    }
}

QCoro::Task<> StudioTileArt::load(Request request)
{
    // The object can be destroyed while the coroutine waits, so each co_await is followed by this
    // check before a member is touched.
    QPointer<StudioTileArt> self(this);
    QImage picture;
    if (request.video) {
        auto taking = m_poster(request.address);
        const QImage poster = co_await std::move(taking);
        if (!self)
            co_return;
        // The video slot is free once the poster is taken; scaling it still holds one of the
        // parallel places.
        --m_videoRunning;
        if (!poster.isNull()) {
            const int side = request.side;
            QFuture<QImage> scaling = QtConcurrent::run(&decodePool(), [poster, side] { return scaleToCover(poster, side); });
            picture = co_await scaling;
            if (!self)
                co_return;
        }
    } else {
        auto fetching = m_fetch(request.address);
        const QByteArray bytes = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!bytes.isEmpty()) {
            const int side = request.side;
            QFuture<QImage> decoding = QtConcurrent::run(&decodePool(), [bytes, side] { return decodeToCover(bytes, side); });
            picture = co_await decoding;
            if (!self)
                co_return;
        }
    }
    --m_running;
    const QString key = keyOf(request.address, request.side);
    // Frees the key so the picture can be requested again after the cache has dropped it.
    m_requested.remove(key);
    if (picture.isNull())
        m_failed.insert(request.address);
    else {
        // The cost is in KiB and at least 1: 512 by 256 at four bytes a pixel costs 512.
        const int cost = std::max<int>(1, int(picture.sizeInBytes() / 1024));
        m_cache.insert(key, new QImage(std::move(picture)), cost);
    }
    // Sent after the cache or the failed set is updated, so a listener that asks again at once
    // gets the outcome.
    emit ready(request.address);
    pump();
}
