#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/creative_records.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;
class StudioService;

// Where a creative picked from the studio came from; travels on the draft until the ad is published.
struct StudioSource {
    QString jobId;
    int index = 0;
    QString ratio;
    bool withCopy = false;
    QString headline; // the burned-in headline; empty without copy
};

// The editable creative of one ad while it is composed. Owned and edited in place by the screen
// that composes it; `file` and `studioSource` are cleared together when the media goes.
struct AdCreativeDraft {
    AdPlatform platform = AdPlatform::meta;
    QString format = QStringLiteral("image"); // image, video or text
    QString name;
    QString headline;
    QString message;
    QString description;
    QString link;
    std::optional<QString> destinationId;
    std::optional<QString> identityType;          // TikTok: "TT_USER", "BC_AUTH_TT", "AUTH_CODE"
    std::optional<QString> identityAuthorizedBcId; // TikTok Business Center of a BC_AUTH_TT identity
    std::optional<QString> callToAction;           // a CreativeCta key
    std::optional<StudioSource> studioSource;
    QString businessName;
    QStringList headlines;
    QStringList descriptions;
    QString youtubeVideoId;
    std::optional<PickedCreative> file;

    // Lets go of the media and where it came from. The file's bytes (tens of megabytes for a
    // video) are freed on a worker, never on the window's thread.
    void dropFile();
    // Takes `next` as the media in place of the file held until now, freed as dropFile() frees it.
    void replaceFile(PickedCreative next);

    // The `creative` map of "publishAdFromManager".
    QVariantMap toCreativePayload(const std::optional<QString> &destinationField = {}) const;
    // The texts CreativeSpecs::validateText checks; an empty text is none.
    QMap<QString, std::optional<QString>> textFields() const;
};

// The request field a platform's ad is published under: Meta "pageId", Pinterest "boardId",
// LinkedIn "organizationUrn", TikTok "identityId"; none for Google and Shopify.
std::optional<QString> creativeDestinationField(AdPlatform platform);
// The `extras` of "uploadAdCreative" for the draft's platform.
QVariantMap creativeUploadExtras(const AdCreativeDraft &draft);
// The new ad's id in a publish result, or none.
std::optional<QString> publishedAdId(const QVariantMap &result);

// A source of finished creatives (the studio's library) that campaign creation can pick from
// without depending on the studio. The studio provides one at the root; where none is provided,
// screens offer no library.
class CreativeLibrary {
public:
    struct Picked {
        PickedCreative file;
        StudioSource source;
    };
    virtual ~CreativeLibrary() = default;
    // None when the user dismisses the picker or no organisation is selected. The file is not
    // checked against the platform's rules here (the caller does).
    virtual QCoro::Task<std::optional<Picked>> pick(QWidget *context, QString format, AdPlatform platform, QString projectId) = 0;
    // The studio service the library belongs to (where the use of a creative is recorded).
    virtual StudioService &studio() = 0;
};

// Finds the provided library: the lookup answers the root's library or null when it has none.
// An empty lookup gives none too; whatever else the lookup throws passes to the caller.
using CreativeLibraryLookup = std::function<CreativeLibrary *()>;
CreativeLibrary *creativeLibraryOf(const CreativeLibraryLookup &lookup);
