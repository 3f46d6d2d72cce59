/*
 * Gives tests a local HTTP endpoint with scripted replies. Construction installs the handler and
 * starts listening, so port(), origin() and url() can be used at once. For each request the
 * handler stores a copy in requests, then asks reply for the answer; both members are public so
 * that a test can change or read them between calls.
 */
#pragma once

#include "tests/loopback_http_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

// A loopback HTTP server for callable-protocol tests: records every request and answers with
// whatever `reply` says (by default 200 {"result":null}), or holds the request unanswered.
class CallableServerFixture {
public:
    struct Request {
        QString path;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        // A body that is not a JSON object gives an empty object.
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };
    struct Reply {
        int status = 200;
        QByteArray body = R"({"result":null})";
        QByteArray contentType = "application/json";
        bool hold = false; // never answer
    };

    CallableServerFixture()
    {
        m_server.answer = [this](const LoopbackHttpServer::Request &request) -> std::optional<LoopbackHttpServer::Response> {
            Request seen;
            seen.path = request.url.path();
            seen.body = request.body;
            for (const auto &[name, value] : request.headers)
                seen.headers.insert(name.toLower(), value);
            // Stored before reply runs, so reply can count the current request, and a held one is
            // recorded too.
            requests.push_back(seen);
            const Reply r = reply ? reply(seen) : Reply{};
            if (r.hold)
                return std::nullopt;
            return LoopbackHttpServer::Response{r.status, r.contentType, r.body};
        };
        m_port = m_server.listen();
    }

    quint16 port() const { return m_port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QUrl url(const QString &name) const { return QUrl(origin() + QLatin1Char('/') + name); }

    // A loopback port nobody listens on.
    static quint16 closedPort()
    {
        // Port 0 lets the system pick a free port; closing the probe leaves it without a listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    std::function<Reply(const Request &)> reply;
    std::vector<Request> requests;

private:
    LoopbackHttpServer m_server;
    quint16 m_port = 0;
};
