#pragma once

#include "src/core/ads/ad_platform.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What each ad platform accepts as a creative, and the checks that tell the user, in plain
// sentences, why a file or a text would be refused. Fixed data and pure functions.

struct RecommendedRendition {
    int width = 0;
    int height = 0;
    QString ratio;
    QString label() const; // "1080×1080 (1:1)"
};

struct CreativeFormatSpec {
    QString label;
    QStringList mimeTypes; // lower case
    std::optional<qint64> maxBytes;
    std::optional<qint64> minBytes;
    std::optional<int> minWidth;
    std::optional<int> minHeight;
    std::optional<int> maxWidth;
    std::optional<int> maxHeight;
    std::optional<qint64> minDurationMs;
    std::optional<qint64> maxDurationMs;
    std::optional<qint64> placementMaxDurationMs; // the longest every placement accepts
    QStringList ratios;
    std::optional<RecommendedRendition> rendition;
    bool uploadable = true;
    std::optional<QString> reason;     // why it cannot be uploaded
    std::optional<QString> note;
    std::optional<QString> uploadField; // the request field that stands in for an upload

    // The file extensions of its mime types, in order ("jpg", "jpeg", "png").
    QStringList extensions() const;
};

struct PlacementSpec {
    QString key;
    QString label;
    QString ratio;
    int width = 0;
    int height = 0;
    std::optional<qint64> maxDurationMs;
};

struct TextLimit {
    QString key;
    QString label;
    int recommended = 0;
    int max = 0;
    std::optional<int> min;
};

struct PlatformCreativeSpec {
    AdPlatform platform = AdPlatform::meta;
    QString label;
    QList<std::pair<QString, CreativeFormatSpec>> formats; // in the platform's order
    QList<PlacementSpec> placements;
    QMap<QString, QStringList> formatsByObjective;        // objective wire id → format names
    QList<TextLimit> textLimits;                           // in order
    QStringList destinationFields;

    // The format under the lower-cased name, or none.
    const CreativeFormatSpec *format(const QString &name) const;
};

struct CreativeValidation {
    QStringList errors;
    QStringList warnings;
    bool ok() const { return errors.isEmpty(); }
};

namespace CreativeSpecs {

// The most one upload request carries (22 MiB).
inline constexpr qint64 kMaxUploadBytes = 23'068'672;

const PlatformCreativeSpec *of(AdPlatform platform); // none for Shopify
bool supports(AdPlatform platform);
// The objective's formats; every uploadable format for an objective outside the table; none
// without a spec.
std::optional<QStringList> allowedFormats(AdPlatform platform, const QString &objective);

CreativeValidation validateAsset(qint64 bytes, std::optional<qint64> durationMs, const QString &format,
                                 std::optional<int> height, const QString &mimeType, const QString &objective,
                                 AdPlatform platform, std::optional<int> width);
// Texts by field key ("headline", "message", ...); a missing or empty text is not checked.
CreativeValidation validateText(const QMap<QString, std::optional<QString>> &texts, AdPlatform platform);

QString humanBytes(qint64 bytes);
QString humanDuration(qint64 ms);
std::optional<double> ratioValue(const QString &label);
bool ratioMatches(double width, double height, const QString &label);
std::optional<QString> nearestRatio(double width, double height, const QStringList &labels);

} // namespace CreativeSpecs
