#pragma once

#include "cloud/firestore.h"

#include <QVariantMap>

namespace cloud {
class Auth;
}
class HttpFunctionsPlatform;

// The one handle through which services reach the back end: the authentication client, the
// document database and the server functions, and the paths of the collections that several
// features share. Accessors read and write nothing themselves.
class FirebaseServices {
public:
    FirebaseServices(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions)
        : m_auth(auth), m_firestore(firestore), m_functions(functions) {}

    cloud::Auth &auth() const { return m_auth; }
    cloud::Firestore &firestore() const { return m_firestore; }
    HttpFunctionsPlatform &functions() const { return m_functions; }

    cloud::CollectionReference organisations() const;
    cloud::CollectionReference users() const;
    cloud::CollectionReference organisationMembers() const;
    cloud::CollectionReference oauthStates() const;
    cloud::CollectionReference feedback() const;
    cloud::CollectionReference appConfig() const;
    cloud::DocumentReference releaseConfig() const;

    cloud::CollectionReference reports(const QString &projectId) const;
    cloud::CollectionReference campaigns(const QString &projectId) const;
    cloud::CollectionReference adGroups(const QString &projectId, const QString &campaignId) const;
    cloud::CollectionReference ads(const QString &projectId, const QString &campaignId) const;
    cloud::CollectionReference chats(const QString &projectId) const;
    cloud::CollectionReference messages(const QString &projectId, const QString &chatId) const;
    cloud::CollectionReference integrations(const QString &projectId) const;
    cloud::CollectionReference knowledge(const QString &projectId) const;
    cloud::CollectionReference campaignActions(const QString &projectId) const;
    cloud::CollectionReference googleDiscovered(const QString &projectId) const;
    cloud::CollectionReference linkedinDiscovered(const QString &projectId) const;
    cloud::CollectionReference metaDiscovered(const QString &projectId) const;
    cloud::CollectionReference pinterestDiscovered(const QString &projectId) const;
    cloud::CollectionReference shopifyDiscovered(const QString &projectId) const;
    cloud::CollectionReference tiktokDiscovered(const QString &projectId) const;

private:
    cloud::CollectionReference projectCollection(const QString &projectId, const QString &name) const;

    cloud::Auth &m_auth;
    cloud::Firestore &m_firestore;
    HttpFunctionsPlatform &m_functions;
};

// Default AI usage limits written into every new user and organisation document, for the server.
namespace AiUsageDefaults {
QVariantMap toMap();
QVariantMap organisationMap(); // {"aiUsage": toMap()}
} // namespace AiUsageDefaults
