#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A single-use code that links a Shopify store: the user enters it in the store's admin.
struct ShopifyLinkCode {
    QString code;
    QDateTime expiresAt; // local time

    // Strict: `code` must be text and `expiresAt` a number of epoch milliseconds; otherwise
    // std::invalid_argument.
    static ShopifyLinkCode fromResponse(const QVariant &response);
};

// One TikTok feature the connected advertiser cannot use yet.
struct TikTokCapabilityGap {
    QString capability;
};

// What TikTok features the project's advertiser lacks. The default value is the empty report:
// not connected, no gaps, nothing creatable, no resolution.
struct TikTokCapabilityReport {
    bool connected = false;
    QList<TikTokCapabilityGap> gaps;
    QStringList canCreate;
    std::optional<QString> resolution;

    // Throws std::invalid_argument for a reply that does not read as a report.
    static TikTokCapabilityReport fromResponse(const QVariant &response);
    QStringList capabilityNames() const;
    bool operator==(const TikTokCapabilityReport &other) const;
};
