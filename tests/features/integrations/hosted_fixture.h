#pragma once

// The hosted service and the browser of a whole browser connection, for tests that drive it
// end to end through the real local server and store.

#include "loopback_fixture.h"

#include "server/function_registry.h"
#include "server/functions/integration_functions.h"
#include "server/workspace_server.h"

#include "cloud/firestore.h"

#include <QUrlQuery>

namespace loopback_test {

// Plays "completeOAuthConnection" of the hosted service: the local checks, then the two Meta
// accounts the platform reaches are written as found for the user. Counts the exchanges.
inline void installHostedConnection(server::WorkspaceServer &server, cloud::Firestore &db, int *exchanges)
{
    server.add(QStringLiteral("completeOAuthConnection"), [&db, exchanges](const server::CallContext &call) -> QVariant {
        const server::AcceptedOAuthReturn accepted = server::acceptOAuthReturn(call);
        ++*exchanges;
        const cloud::CollectionReference found = db.collection(QStringLiteral("projects/%1/meta_discovered").arg(accepted.projectId));
        found.doc(QStringLiteral("f1")).setNow({{QStringLiteral("discoveredByUserId"), accepted.uid},
                                                {QStringLiteral("accountId"), QStringLiteral("act_1")},
                                                {QStringLiteral("name"), QStringLiteral("Northwind Retail")},
                                                {QStringLiteral("currency"), QStringLiteral("USD")}});
        found.doc(QStringLiteral("f2")).setNow({{QStringLiteral("discoveredByUserId"), accepted.uid},
                                                {QStringLiteral("accountId"), QStringLiteral("act_2")},
                                                {QStringLiteral("name"), QStringLiteral("Northwind Outlet")}});
        return QVariantMap{};
    });
}

// A browser that follows the consent page straight back to the attempt's return address (read
// from its state document), soon after it was opened. Each return request and its answer are kept.
struct FollowingBrowser {
    cloud::Firestore &db;
    QList<QByteArray> requests{};
    QList<Answer> answers{};
    QList<quint16> ports{};

    std::function<bool(const QUrl &)> opener()
    {
        return [this](const QUrl &url) {
            const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
            const QUrl back(db.doc(QStringLiteral("oauth_states/") + state).getNow().data().value(QStringLiteral("returnTo")).toString());
            const quint16 port = quint16(back.port());
            const QByteArray request = get(port, "/oauth-return?state=" + state.toUtf8() + "&code=one-time");
            requests << request;
            ports << port;
            QTimer::singleShot(0, [this, port, request] { answers << send(port, request); });
            return true;
        };
    }
};

} // namespace loopback_test
