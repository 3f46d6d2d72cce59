#pragma once

#include "src/features/studio/models/studio_text_layer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// A render that could not finish; the message is a sentence (the caller prefixes its own).
class StudioRenderError : public std::runtime_error {
public:
    explicit StudioRenderError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Burns a text layer, and optionally the brand logo, into a generated image and returns JPEG
// bytes (quality 90) of the image's own size. Both images are fetched through the shared safe
// fetch (https or this workspace's own files, a time-out, a byte cap and a pixel cap); decoding,
// painting and encoding run on a worker started for the render, so the UI thread only waits.
// Stateless: callers keep one constant instance.
class StudioCompositeRenderer {
public:
    struct Limits {
        std::chrono::milliseconds timeout{30'000};
        qint64 maxBytes = 32 * 1024 * 1024;
        qint64 maxPixels = 40'000'000;
    };

    StudioCompositeRenderer() = default;
    explicit StudioCompositeRenderer(Limits limits) : m_limits(limits) {}

    // Fails with StudioRenderError: "Couldn’t download the image (<status>)." for an answer other
    // than 200, the fetch's own sentence when the address is refused, slow or too large, and a
    // sentence when the image does not decode. A logo that cannot be had is left out.
    QCoro::Task<QByteArray> render(StudioTextLayer layer, std::optional<QString> logoUrl, StudioRatio ratio,
                                   QString imageUrl, QNetworkAccessManager *client = nullptr) const;

    // The logo's place: at most 16 % of the width and 10 % of the height, aspect kept, in the
    // top-right corner 4 % of the width from the edges.
    static QRectF logoRect(QSizeF canvas, QSizeF logo);

    struct Composed {
        QByteArray jpeg;
        QString error; // a sentence when the render failed
    };
    // The worker's part: decode the image (and the logo, left out when it does not decode),
    // paint the layer and the logo, encode. Shares nothing; callable from any thread.
    static Composed compose(const QByteArray &image, const QByteArray &logo, const StudioTextLayer &layer,
                            StudioRatio ratio, qint64 maxPixels);

private:
    Limits m_limits;
};
