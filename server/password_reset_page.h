#pragma once

#include "server/http_reply.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>

namespace cloud {
class EmbeddedAuth;
}

namespace server {

// The page a password-reset message links to, served by the local workspace server at
// kPasswordResetPath: GET with the link's "code" shows a form for the new password, POST sets it.
//
// The POST carries the code in its form body, must be a form (application/x-www-form-urlencoded)
// and must come from the page itself (its Origin is this server), so no other site can send it;
// the server has refused any Host but the loopback address before. The page is small
// self-contained HTML that loads nothing from elsewhere and is never cached.
class PasswordResetPage final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;     // "GET", "POST", ...
        QUrl url;
        QByteArray contentType;
        bool fromOwnOrigin = false; // the Origin header names this server
        QByteArray body;
    };

    explicit PasswordResetPage(cloud::EmbeddedAuth &auth, QObject *parent = nullptr);

    // Answers through `done`, at once or after the new password is stored; never once the page
    // is destroyed.
    void serve(Request request, std::function<void(const HttpReply &)> done);

private:
    QCoro::Task<> respond(Request request, std::function<void(const HttpReply &)> done);

    cloud::EmbeddedAuth &m_auth;
};

inline constexpr char kPasswordResetPath[] = "/__/auth/reset-password";

} // namespace server
