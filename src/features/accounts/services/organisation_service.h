#pragma once

#include "cloud/firestore.h"
#include "src/features/accounts/models/organisation.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FirebaseServices;

// Stateless access to organisations and their memberships. The application writes only an
// organisation with its owner's membership, and an organisation's name; everything else about
// members is done by server functions.
class OrganisationService {
public:
    explicit OrganisationService(FirebaseServices &fb) : m_fb(fb) {}

    // Every snapshot of organisations/<id>: the organisation, or none while it does not exist.
    [[nodiscard]] cloud::ListenerRegistration watchOrganisation(
        QString organisationId, std::function<void(const std::optional<Organisation> &)> onData,
        cloud::ErrorListener onError = {}) const;

    // The organisations the user is a member of, sorted by name (case-insensitive). A new list is
    // emitted only when the set of organisation ids changes, and only from snapshots that the
    // database has confirmed (none with pending writes). Organisation documents are read once per
    // change; a rename alone emits nothing.
    [[nodiscard]] cloud::ListenerRegistration watchUserOrganisations(
        QString userId, std::function<void(const QList<Organisation> &)> onData,
        cloud::ErrorListener onError = {}) const;

    // The user's organisation: an existing one when the user already has a membership (nothing is
    // written then), else a new organisation written together with its owner's membership in one
    // batch. Logs "organisation_created" for a new one.
    QCoro::Task<Organisation> createOrganisation(QString name, QString ownerId);

    // Updates the name (trimmed) of an existing organisation; fails when it does not exist.
    QCoro::Task<> renameOrganisation(QString organisationId, QString name);

    // One read; none when the document does not exist or cannot be read (the failure is logged).
    QCoro::Task<std::optional<Organisation>> tryLoadOrganisation(QString organisationId) const;

    // The organisation ids of a membership snapshot, non-empty ones in snapshot order.
    static QStringList organisationIdsOf(const cloud::QuerySnapshot &snapshot);
    // Case-insensitive by character code, as the organisation lists show them.
    static void sortByName(QList<Organisation> &organisations);

private:
    QCoro::Task<std::optional<Organisation>> firstOrganisationFor(QString userId);

    FirebaseServices &m_fb;
};
