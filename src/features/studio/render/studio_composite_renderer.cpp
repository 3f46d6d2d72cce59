/*
 * Downloads a picture and, if asked, a logo, then has a worker thread draw the text layer and the
 * logo onto the picture and encode it as JPEG. render() is the coroutine that does the waiting:
 * image first, then the overlay fonts, then the logo, and at last compose() on the decode pool.
 * compose() gets bytes and values and hands its failure back as a sentence, which render() turns
 * into a StudioRenderError. A missing image ends the render, while a missing logo is only logged.
 */
#include "src/features/studio/render/studio_composite_renderer.h"

#include "src/core/async/decode_pool.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/render/studio_text_painter.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {
const QString kDecodeFailed = QStringLiteral("Couldn\u2019t read the image.");
const QString kNoRaster = QStringLiteral("Couldn\u2019t read the composited image.");

// Every download of the renderer goes through here.
QCoro::Task<safe_url::FetchResult> fetchBytes(QNetworkAccessManager &client, QUrl url, StudioCompositeRenderer::Limits limits)
{
    safe_url::FetchLimits fetchLimits;
    fetchLimits.timeout = limits.timeout;
    fetchLimits.maxBytes = limits.maxBytes;
    fetchLimits.maxPixels = limits.maxPixels;
    co_return co_await safe_url::fetch(client, url, fetchLimits);
}

} // namespace

// The smaller of the two scales wins, so neither cap is passed. On a 1000 × 1000 canvas a 400 ×
// 100 logo gets min(160/400, 100/100) = 0.4, so it is drawn 160 × 40 at (800, 40). Both logo sides
// must be above zero, which compose() ensures by skipping a null logo.
QRectF StudioCompositeRenderer::logoRect(QSizeF canvas, QSizeF logo)
{
    const double k = std::min(0.16 * canvas.width() / logo.width(), 0.1 * canvas.height() / logo.height());
    const double m = 0.04 * canvas.width();
    return QRectF(canvas.width() - m - logo.width() * k, m, logo.width() * k, logo.height() * k);
}

StudioCompositeRenderer::Composed StudioCompositeRenderer::compose(const QByteArray &imageBytes, const QByteArray &logoBytes,
                                                                   const StudioTextLayer &layer, StudioRatio ratio, qint64 maxPixels)
{
    safe_url::ImageFetchResult decoded = safe_url::decodeImage(imageBytes, maxPixels);
    if (!decoded.ok())
        return {{}, decoded.error.isEmpty() ? kDecodeFailed : decoded.error};
    // Painted on in a format with alpha, so translucent panels and shadows blend properly.
    QImage canvas = decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in its own block because it must end before the canvas is converted
        // and saved. No placeholder is passed, so an empty headline burns nothing in.
        QPainter painter(&canvas);
        StudioTextPainter(layer, ratio, QSizeF(canvas.size())).paint(painter);
        if (!logoBytes.isEmpty()) {
            const QImage logo = safe_url::decodeImage(logoBytes, maxPixels).image;
            if (!logo.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.drawImage(logoRect(QSizeF(canvas.size()), QSizeF(logo.size())), logo);
            } else {
                qInfo().noquote() << "[studio] the logo did not decode; the composite goes without it";
            }
        }
    }
    if (canvas.isNull())
        return {{}, kNoRaster};
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // JPEG holds no alpha, hence the conversion to RGB32 first.
    if (!canvas.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", 90) || jpeg.isEmpty())
        return {{}, kNoRaster};
    return {jpeg, {}};
}

QCoro::Task<QByteArray> StudioCompositeRenderer::render(StudioTextLayer layer, std::optional<QString> logoUrl, StudioRatio ratio,
                                                        QString imageUrl, QNetworkAccessManager *client) const
{
    // Copied before the first wait: nothing after it reads the renderer's members. A client passed
    // in must outlive the task, whereas one made here lives in the coroutine's frame.
    const Limits limits = m_limits;
    std::unique_ptr<QNetworkAccessManager> own;
    if (!client) {
        own = std::make_unique<QNetworkAccessManager>();
        client = own.get();
    }
    const safe_url::FetchResult image = co_await fetchBytes(*client, QUrl(imageUrl), limits);
    // A 404 ends here with its number in the message. A status of 0 passes on and is judged by
    // ok() below.
    if (image.status != 0 && image.status != 200)
        throw StudioRenderError(QStringLiteral("Couldn\u2019t download the image (%1).").arg(image.status));
    if (!image.ok()) {
        // The fetch's own words (the address, the network's error) are for the log.
        qWarning().noquote() << "[studio] the image to compose could not be downloaded:" << image.error;
        if (image.failure == safe_url::FetchFailure::TooLarge)
            throw StudioRenderError(image.error); // "The download is larger than <n> MB."
        throw StudioRenderError(image.failure == safe_url::FetchFailure::TimedOut
                                    ? QStringLiteral("The image took too long to download. Try again in a moment.")
                                    : QStringLiteral("Couldn\u2019t download the image."));
    }

    // Without this wait the first text run laid out in compose() would block its worker until the
    // fonts were loaded.
    co_await StudioTextPainter::ready(layer.font, layer.weight);

    QByteArray logoBytes;
    if (logoUrl && !logoUrl->isEmpty()) {
        const safe_url::FetchResult logo = co_await fetchBytes(*client, QUrl(*logoUrl), limits);
        // Both checks are needed, since an error page can arrive as a complete body.
        if (logo.ok() && logo.status == 200)
            logoBytes = logo.body;
        else
            qInfo().noquote() << "[studio] the logo could not be fetched; the composite goes without it:"
                              << (logo.error.isEmpty() ? QString::number(logo.status) : logo.error);
    }

    const QByteArray imageBytes = image.body;
    QFuture<Composed> work = QtConcurrent::run(&decodePool(), &StudioCompositeRenderer::compose, imageBytes, logoBytes, layer, ratio, limits.maxPixels);
    const Composed composed = co_await work;
    if (!composed.error.isEmpty())
        throw StudioRenderError(composed.error);
    co_return composed.jpeg;
}
