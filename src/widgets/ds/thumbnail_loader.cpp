/*
 * Answers a picture request from the cache first, then checks the address, and only then goes to
 * the network. load() runs these steps in that order and is the one place that fills the cache. It
 * builds its keys from address and box just as cached() does, so a picture loaded for one box is
 * not found for another.
 */
#include "src/widgets/ds/thumbnail_loader.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

namespace thumbnail_loader {

namespace {

QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> pictures(64 * 1024); // in KB of decoded pixels
    return pictures;
}

int costOf(const QImage &image)
{
    // Whole KB rounded down, but at least 1 so that a tiny picture still counts: 160000 bytes cost
    // 156.
    return std::max<int>(1, int(image.sizeInBytes() / 1024));
}

QString keyOf(const QString &address, QSize box)
{
    if (box.isEmpty())
        return address;
    return address + QStringLiteral("\n%1x%2").arg(box.width()).arg(box.height()); // no address holds a line break
}

QUrl addressOf(const QString &address)
{
    return QUrl(address, QUrl::StrictMode);
}

} // namespace

QNetworkAccessManager &client()
{
    // The application owns the client; the pointer turns null when it is deleted, and the next
    // call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

std::optional<QImage> cached(const QString &address, QSize box)
{
    if (const QImage *image = cache().object(keyOf(address, box)))
        return *image;
    return std::nullopt;
}

bool canLoad(const QString &address)
{
    const QUrl url = addressOf(address);
    return !address.isEmpty() && url.isValid() && safe_url::canFetch(safe_url::workspaceFileAddress(url));
}

QCoro::Task<safe_url::ImageFetchResult> load(QString address, QSize box)
{
    if (std::optional<QImage> hit = cached(address, box)) {
        safe_url::ImageFetchResult result;
        result.image = *hit;
        co_return result;
    }
    if (!canLoad(address)) {
        safe_url::ImageFetchResult refused;
        refused.error = QStringLiteral("refused address");
        co_return refused;
    }
    const QUrl url = addressOf(address);
    safe_url::FetchLimits limits;
    limits.coverBox = box;
    safe_url::ImageFetchResult result = co_await safe_url::fetchImage(client(), url, limits);
    // The cache owns the new copy and may delete it at any insert, so callers get the result's own
    // image, never a pointer into the cache.
    if (result.ok() && !result.image.isNull())
        cache().insert(keyOf(address, box), new QImage(result.image), costOf(result.image));
    else if (result.ok())
        result.error = QStringLiteral("empty image");
    co_return result;
}

void clear()
{
    cache().clear();
}

} // namespace thumbnail_loader
