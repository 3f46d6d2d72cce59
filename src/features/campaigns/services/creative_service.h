#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/creative_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;
class ServerFunctionError;

// The file chooser failed (as the platform reports it).
struct FilePickerError {
    QString code;
    QString message;
};

// Moves ad creatives from the user's disk to the ad platforms: picks and checks a file, uploads
// it ("uploadAdCreative"), registers a YouTube video, lists where an ad can be published
// ("getCreativeDestinations") and creates an ad ("publishAdFromManager"). Every failure it
// recognises is a CreativeException with a sentence for the user. Holds no state.
//
// Reading, probing and Base64-encoding a file run on a worker thread; a file larger than one
// request carries is refused from its size on disk, before it is read.
class CreativeService {
public:
    // Opens the system's file chooser for one file with these extensions; the chosen path, or
    // none when the user cancels. Throws FilePickerError when the chooser fails.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QString title, QStringList extensions)>;

    static constexpr std::chrono::seconds kUploadTimeout{300};
    static constexpr std::chrono::seconds kYouTubeTimeout{180};
    static constexpr std::chrono::seconds kPublishTimeout{180};
    static constexpr std::chrono::seconds kDestinationsTimeout{60};

    // `picker` defaults to the system file dialog.
    explicit CreativeService(FirebaseServices &fb, FilePicker picker = {});
    virtual ~CreativeService() = default;

    QCoro::Task<std::optional<PickedCreative>> pick(QString format, QString objective, AdPlatform platform);
    QCoro::Task<UploadedCreative> upload(std::optional<QString> accountId, QVariantMap extras, PickedCreative file,
                                         QString name, QString objective, AdPlatform platform, QString projectId);
    QCoro::Task<UploadedCreative> registerYouTubeVideo(std::optional<QString> accountId, QString name, QString projectId,
                                                       QString youtubeVideoId);
    QCoro::Task<QVariantMap> publish(std::optional<QString> accountId, QString adSetId, std::optional<UploadedCreative> asset,
                                     std::optional<QString> campaignId, QVariantMap creative, QString format, QString name,
                                     AdPlatform platform, QString projectId);
    QCoro::Task<CreativeDestinations> destinations(std::optional<QString> accountId, AdPlatform platform, QString projectId);

    // The file at `path` read as a creative of that format: the size on disk is checked before
    // anything is read; the mime type comes from the extension and an image's size from its
    // header. Throws CreativeException. Runs on the calling thread.
    static PickedCreative readFile(const QString &path, const QString &format, const QString &objective, AdPlatform platform);
    // The standard Base64 text of the bytes, made on a worker thread.
    static QCoro::Task<QString> encodeBase64(QByteArray bytes);

    static QString mimeFor(const std::optional<QString> &extension, const QString &format);
    static std::optional<QString> extensionOf(const QString &fileName);
    // The last segment of a name that may hold a path ("a/b\\c.png" → "c.png").
    static QString bareFileName(const QString &name);

    // What the user reads for a failed call; `operation` names what timed out.
    enum class Operation { upload, youTube, publish, destinations };
    static QString friendly(const ServerFunctionError &error, Operation operation);
    static QString pickerError(const FilePickerError &error);

protected:
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    QCoro::Task<QVariant> callFriendly(QString name, QVariantMap data, std::chrono::milliseconds timeout, Operation operation);

    FirebaseServices &m_fb;
    FilePicker m_picker;
};
