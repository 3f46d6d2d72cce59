#pragma once

#include "src/core/ads/ad_platform.h"

#include <QString>

#include <optional>

// Number, money, percentage, compact-number, account and platform-label formats of the
// campaign screens. Nothing here throws: a missing, zero or negative figure reads "—".
class CampaignFormat {
public:
    CampaignFormat() = delete;

    // Rounded half away from zero, "," thousands separators: 1234.5 → "1,235".
    static QString count(double value);
    // Already multiplied by 100; two decimals: 3.456 → "3.46%".
    static QString percent(double value);
    // "2.35M" from a million, "12.3k" from 10,000, else a grouped whole number.
    static QString compact(double value);
    // The en_US currency pattern with the code's short symbol: 1234.5 USD → "$1,235",
    // with two decimals "$1,234.50"; an unknown code is its own symbol ("XYZ12").
    static QString money(double amount, const QString &currency, int decimals = 0);
    // "··" and the last four letters or digits of a longer id; a short id unchanged.
    static QString account(const std::optional<QString> &accountId);
    // The platform's label without a trailing " Ads": "Meta", ..., "Shopify".
    static QString platformShort(AdPlatform platform);

    // The short symbol of a currency code ("USD" → "$"); the code itself when unknown.
    static QString symbol(const QString &currencyCode);

    static const QString &dash();
};
