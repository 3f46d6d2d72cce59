#pragma once

// Fills a workspace with one organisation of N clients in the states the organisation home page
// tells apart: clients without a connected account, connected ones, one whose Meta access needs
// reconnecting, and two with actions waiting for approval (3 and 2). For tests, the benchmark and
// the seeding tool; never part of the program.

#include <QDateTime>
#include <QList>
#include <QString>

namespace cloud { class Firestore; }

struct SeededClients {
    QString organisationId;
    QList<QString> projectIds; // in the order of the project list (newest first)
    QList<QString> names;      // likewise
};

struct SeedClientsOptions {
    QString ownerUid;
    QString organisationName = QStringLiteral("Acme Agency");
    int count = 12;
    QDateTime now = QDateTime::currentDateTime();
};

// Writes (or rewrites: ids are derived from the organisation and the client's place) the clients
// into the organisation of that name the owner belongs to, creating the organisation with the
// owner's membership when the owner has none of that name.
SeededClients seedClients(cloud::Firestore &db, const SeedClientsOptions &options);

// The name of the client at `index` of `count`: a fixed list of twelve (Northwind among them),
// then numbered ones.
QString seededClientName(int index);
