#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/creative_specs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// A creative operation failed; the message is a sentence for the user. `code` is the server
// failure's code when a call failed ("unavailable", "deadline-exceeded", ...), empty otherwise:
// what a caller that retries decides by, since the sentence is written for people.
class CreativeException : public std::runtime_error {
public:
    explicit CreativeException(QString message, QString code = {})
        : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_code(std::move(code)) {}
    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }

private:
    QString m_message;
    QString m_code;
};

// The pixel size read from an image file's header (PNG, GIF, JPEG).
struct ImageProbe {
    quint32 width = 0;
    quint32 height = 0;

    // None when the bytes are too short, the type is another or no frame header is found. Reads
    // only within the bytes, whatever they hold.
    static std::optional<ImageProbe> read(const QByteArray &bytes, const QString &mimeType);
    friend bool operator==(const ImageProbe &, const ImageProbe &) = default;
};

// A file ready for upload. Videos picked from disk carry no duration or pixel size (nothing here
// decodes them), so their duration and size checks are left to the server.
struct PickedCreative {
    QByteArray bytes;
    QString fileName; // a name only, never a path
    QString mimeType;
    QString format;   // image, video or text
    std::optional<int> width;
    std::optional<int> height;
    std::optional<qint64> durationMs;

    bool isImage() const { return format == QLatin1String("image"); }
    bool isVideo() const { return format == QLatin1String("video"); }
    std::optional<QString> dimensionLabel() const;
    QString sizeLabel() const;
    CreativeValidation validate(AdPlatform platform, const QString &objective) const;
};

// The asset the server created from an upload; sent back as `asset` when publishing.
struct UploadedCreative {
    QString platform;
    std::optional<QString> squareAssetId;
    QString kind = QStringLiteral("image");
    QString assetId;
    std::optional<QString> assetField;
    std::optional<QString> previewUrl;
    std::optional<QString> accountId;
    std::optional<QString> mimeType;
    std::optional<QString> fileName;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> byteLength;
    std::optional<QString> youtubeVideoId;
    QStringList warnings;

    static UploadedCreative fromMap(const QVariantMap &map);
    QVariantMap toMap() const; // without the warnings
};

// A page, board, organization or identity an ad can be published under.
struct CreativeDestination {
    QString id;
    QString name; // the id when the destination has no name
    std::optional<QString> type;
    std::optional<QString> imageUrl;
    std::optional<QString> authorizedBcId;

    static CreativeDestination fromMap(const QVariantMap &map);
};

// A TikTok Business Center.
struct BusinessCenter {
    QString id;
    QString name;

    static BusinessCenter fromMap(const QVariantMap &map);
};

struct CreativeDestinations {
    QList<BusinessCenter> businessCenters;
    QList<CreativeDestination> destinations;
    bool canCreate = false;
    std::optional<QString> label;
    std::optional<QString> field;
    std::optional<QString> reason;
    QStringList missingScopes;

    bool isEmpty() const { return destinations.isEmpty(); }
    bool listNotPermitted() const { return reason == QStringLiteral("list_not_permitted"); }

    static CreativeDestinations fromReply(const QVariantMap &reply);
};
