#pragma once

#include "src/core/ads/ad_platform.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One of the client's best ads from "getHomeTopCreatives".
struct TopCreative {
    AdPlatform platform = AdPlatform::meta;
    QString name;
    double ctr = 0;                  // as the server sends it; 0 when missing
    std::optional<double> roas;
    std::optional<QString> thumbnailUrl;
    bool isVideo = false;
    bool studio = false;             // made in the studio

    // None for an element that is not a map or names no known platform.
    static std::optional<TopCreative> fromMap(const QVariant &raw);
};

// The reply of "getHomeTopCreatives", in the server's order.
struct CreativeFeed {
    QList<TopCreative> creatives;
    QList<AdPlatform> unsupported; // no ad-level ranking on these
    QList<AdPlatform> errors;      // their ads failed to load

    // Never fails: a reply that is not a map, or lacks a key, reads as empty lists.
    static CreativeFeed fromMap(const QVariant &raw);
};

// Who made a change. The wire texts are "agent", "brisko" (made through Brisko) and
// "platform"; anything else, or nothing, is a person.
enum class ChangeActorKind { person, agent, brisko, platform };
ChangeActorKind changeActorKindFromWire(const std::optional<QString> &text);

// The change-history filter chips "All", "People", "Agent", "Platform".
enum class ChangeFilter { all, people, agent, platform };

// One change to a client's campaigns.
struct ChangeEntry {
    QString id;
    QDateTime at; // local time
    std::optional<AdPlatform> platform;
    QString title = QStringLiteral("Change");
    std::optional<QString> entity;
    std::optional<QString> actor;
    ChangeActorKind actorKind = ChangeActorKind::person;
    std::optional<QString> approvedBy;
    std::optional<QString> from;
    std::optional<QString> to;

    // None for an element that is not a map or has no number under `atMs`.
    static std::optional<ChangeEntry> fromMap(const QVariant &raw);
};

bool matches(ChangeFilter filter, const ChangeEntry &entry);

// The reply of "getHomeChangeHistory", in the server's order.
struct ChangeFeed {
    QList<ChangeEntry> changes;
    QList<AdPlatform> unsupported; // no change log of their own: only changes made through Brisko
    QList<AdPlatform> errors;      // their history failed to load

    static ChangeFeed fromMap(const QVariant &raw);
};
