/*
 * Derives a client's ad account links from its campaigns and stores them as one user's
 * integrations. The campaigns are read first and reduced to distinct platform and account pairs;
 * each pair then becomes one named link, and all links go into a single batch. A project without
 * usable campaigns therefore gets no links and returns 0.
 */
#include "tools/seed/seed_integrations.h"

#include "src/features/integrations/models/integration.h"
#include "src/features/integrations/services/integration_service.h"

#include "cloud/firestore.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

int seedIntegrations(cloud::Firestore &db, const QString &projectId, const QString &userId, std::optional<AdPlatform> reconnect)
{
    const QList<cloud::DocumentSnapshot> campaigns =
        db.collection(QStringLiteral("projects/%1/campaigns").arg(projectId)).getNow().docs();
    QList<std::pair<AdPlatform, QString>> accounts;
    QSet<QString> seen;
    // A campaign with an unknown platform or no account id is passed over. The key joins platform
    // and account, so the same id on two platforms still gives two links.
    for (const cloud::DocumentSnapshot &doc : campaigns) {
        const QVariantMap data = doc.data();
        const std::optional<AdPlatform> platform = adPlatformTryFromId(data.value(QStringLiteral("platform")).toString());
        const QString account = data.value(QStringLiteral("accountId")).toString();
        if (!platform || account.isEmpty() || seen.contains(toWire(*platform) + account))
            continue;
        seen.insert(toWire(*platform) + account);
        accounts.append({*platform, account});
    }
    // Accounts are named as an agency names them, after the client and a market; the id is no
    // part of the name (screens show it beside the name).
    QString client = db.collection(QStringLiteral("projects")).doc(projectId).getNow().data().value(QStringLiteral("name")).toString().trimmed();
    if (client.isEmpty())
        client = QStringLiteral("Acme");
    static const QStringList markets{QStringLiteral("EU"), QStringLiteral("US"), QStringLiteral("UK"), QStringLiteral("DACH"),
                                     QStringLiteral("Nordics"), QStringLiteral("APAC")};
    // Counts accounts separately per platform, so each platform's names start again at the first
    // market.
    QMap<AdPlatform, int> perPlatform;
    cloud::WriteBatch batch = db.batch();
    for (const auto &[platform, account] : accounts) {
        Integration link;
        link.platform = platform;
        link.accountId = account;
        const int nth = perPlatform[platform]++;
        // Past six accounts the markets repeat with a number: the seventh has nth 6, giving market
        // 0 and 6 / 6 + 1, so "Acme EU 2".
        link.accountName = client + QLatin1Char(' ') + markets.at(nth % markets.size())
                           + (nth >= markets.size() ? QStringLiteral(" ") + QString::number(nth / markets.size() + 1) : QString());
        link.connectedAt = QDateTime::currentDateTime();
        link.connectedByUserId = userId;
        // An empty `reconnect` equals no platform, so no link is marked; a set one marks each
        // account of that platform.
        if (reconnect == platform) {
            link.status = IntegrationStatus::error;
            link.authError = label(platform) + QStringLiteral(" access expired or was revoked.");
        }
        batch.set(db.collection(QStringLiteral("projects/%1/integrations").arg(projectId))
                      .doc(IntegrationService::linkedDocumentId(userId, platform, account)),
                  link.toMap());
    }
    batch.commitNow();
    return int(accounts.size());
}
