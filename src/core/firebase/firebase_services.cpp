/*
 * Maps the features' data to Firestore paths and supplies the starting AI limits. Shared
 * collections hang directly off m_firestore. Project ones go through projectCollection(), which
 * puts them under projects/<project id>; ad groups, ads and messages sit one level deeper, below a
 * document of campaigns() or chats(). References are built anew at each call, so nothing is cached
 * here. The AiUsageDefaults functions stand apart: they build plain maps and touch no database.
 */
#include "src/core/firebase/firebase_services.h"

namespace {
const QString kProjects = QStringLiteral("projects");
}

cloud::CollectionReference FirebaseServices::organisations() const { return m_firestore.collection(QStringLiteral("organisations")); }
cloud::CollectionReference FirebaseServices::users() const { return m_firestore.collection(QStringLiteral("users")); }
cloud::CollectionReference FirebaseServices::organisationMembers() const { return m_firestore.collection(QStringLiteral("organisation_members")); }
cloud::CollectionReference FirebaseServices::oauthStates() const { return m_firestore.collection(QStringLiteral("oauth_states")); }
cloud::CollectionReference FirebaseServices::feedback() const { return m_firestore.collection(QStringLiteral("feedback")); }
cloud::CollectionReference FirebaseServices::appConfig() const { return m_firestore.collection(QStringLiteral("app_config")); }
// One fixed document, app_config/release, not a collection like its neighbours.
cloud::DocumentReference FirebaseServices::releaseConfig() const { return appConfig().doc(QStringLiteral("release")); }

// Ids are document ids used unchanged; the cloud layer refuses one that would address another path.
cloud::CollectionReference FirebaseServices::projectCollection(const QString &projectId, const QString &name) const
{
    // The project document need not exist for this: Firestore can address a subcollection below a
    // document that was never written.
    return m_firestore.collection(kProjects).doc(projectId).collection(name);
}

cloud::CollectionReference FirebaseServices::reports(const QString &p) const { return projectCollection(p, QStringLiteral("reports")); }
cloud::CollectionReference FirebaseServices::campaigns(const QString &p) const { return projectCollection(p, QStringLiteral("campaigns")); }
// The full path is projects/<p>/campaigns/<c>/ad_groups, so a campaign id means something only
// together with its project id.
cloud::CollectionReference FirebaseServices::adGroups(const QString &p, const QString &c) const { return campaigns(p).doc(c).collection(QStringLiteral("ad_groups")); }
cloud::CollectionReference FirebaseServices::ads(const QString &p, const QString &c) const { return campaigns(p).doc(c).collection(QStringLiteral("ads")); }
cloud::CollectionReference FirebaseServices::chats(const QString &p) const { return projectCollection(p, QStringLiteral("chats")); }
cloud::CollectionReference FirebaseServices::messages(const QString &p, const QString &c) const { return chats(p).doc(c).collection(QStringLiteral("messages")); }
cloud::CollectionReference FirebaseServices::integrations(const QString &p) const { return projectCollection(p, QStringLiteral("integrations")); }
cloud::CollectionReference FirebaseServices::knowledge(const QString &p) const { return projectCollection(p, QStringLiteral("knowledge")); }
// Written in camel case, unlike the snake_case names around it. Collection names are
// case-sensitive parts of the path, so respelling one would address a different collection.
cloud::CollectionReference FirebaseServices::campaignActions(const QString &p) const { return projectCollection(p, QStringLiteral("campaignActions")); }
cloud::CollectionReference FirebaseServices::googleDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("google_discovered")); }
cloud::CollectionReference FirebaseServices::linkedinDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("linkedin_discovered")); }
cloud::CollectionReference FirebaseServices::metaDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("meta_discovered")); }
cloud::CollectionReference FirebaseServices::pinterestDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("pinterest_discovered")); }
cloud::CollectionReference FirebaseServices::shopifyDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("shopify_discovered")); }
cloud::CollectionReference FirebaseServices::tiktokDiscovered(const QString &p) const { return projectCollection(p, QStringLiteral("tiktok_discovered")); }

namespace AiUsageDefaults {

QVariantMap toMap()
{
    // QVariantMap iterates by key; the server reads the entries by name.
    QVariantMap m;
    // Whole numbers are stored as qlonglong, so the variant holds a 64-bit integer, while the
    // costs below are doubles. The cooldown is in milliseconds: 180000 is three minutes.
    m.insert(QStringLiteral("reportCooldownMs"), qlonglong(180000));
    m.insert(QStringLiteral("dailyReportLimit"), qlonglong(1));
    m.insert(QStringLiteral("reportModel"), QStringLiteral("claude-haiku-4-5-20251001"));
    m.insert(QStringLiteral("reportMaxTokens"), qlonglong(800));
    m.insert(QStringLiteral("dailyCostUsd"), 0.05);
    m.insert(QStringLiteral("dailyRequests"), qlonglong(5));
    m.insert(QStringLiteral("monthlyCostUsd"), 0.05);
    m.insert(QStringLiteral("monthlyRequests"), qlonglong(5));
    m.insert(QStringLiteral("expectedCostPerMessageUsd"), 0.06);
    m.insert(QStringLiteral("perTurnCostUsd"), 0.4);
    return m;
}

QVariantMap organisationMap()
{
    // The outer braces are the map and the inner pair is its single entry; the limits become a
    // nested map inside a QVariant.
    return {{QStringLiteral("aiUsage"), toMap()}};
}

} // namespace AiUsageDefaults
