#pragma once

#include "server/function_registry.h"
#include "server/http_reply.h"
#include "server/request_gate.h"
#include "server/request_limits.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace cloud {
class EmbeddedAppCheck;
class EmbeddedAuth;
class Firestore;
} // namespace cloud

namespace server {

class FileStore;
class PasswordResetPage;

// The local workspace server: answers the named server functions over the callable protocol on
// 127.0.0.1 at a port the system chooses.
//
// POST /<function> with Content-Type application/json and the body {"data": ...} answers
// {"result": ...} (200) or {"error": {"status", "message", "details"}} with the matching HTTP
// status. Refused before any handler runs: a Host that is not the loopback address (403), a
// method other than POST (405), a function nobody registered (404 "not-found"), a body that is
// not JSON with "data" (400), an "Authorization" that is not a valid "Bearer" ID token of the
// workspace, or none where the function needs a signed-in caller (401 "unauthenticated"), an
// invalid "X-Firebase-AppCheck" token (401; a request without one is let through), and bodies
// over the size limit (413, refused from the declared length without reading them). All of these
// are answered at the request's header block, before any of its body is read or any of the
// server's buffer budget is set aside for it, so callers who may not call never crowd out those
// who may; a client that sends "Expect: 100-continue" is asked for its body only once admitted.
// A large body (limits.workerBodyBytes and more: an upload's file as text) never reaches the HTTP
// server: it is taken from the connection as it arrives, read as JSON and decoded on a worker
// thread, and let go of there; the function itself runs on the server's thread as any other, and
// the answer is the one a small body gets. Only function calls take such a body (413 elsewhere).
// Every connection carries one request and is closed after its answer; the RequestGate refuses
// malformed and pipelined requests before anything reads them, and hands each whole request on
// as its header block and body. Reading those is the server's network half
// (server/workspace_server_http.cpp); the answers are made here.
//
// GET and HEAD of /files/<token> answer a stored file (see FileStore) or one range of its bytes
// (206, so that players can seek), 404 for any other token.
// Beside the functions it serves the password-reset page (kPasswordResetPath, GET and POST of
// a form; see PasswordResetPage) and tells the workspace's accounts its address once it listens.
class WorkspaceServer : public QObject {
    Q_OBJECT
public:
    WorkspaceServer(cloud::EmbeddedAuth &auth, cloud::EmbeddedAppCheck &appCheck, QObject *parent = nullptr);
    WorkspaceServer(cloud::EmbeddedAuth &auth, cloud::EmbeddedAppCheck &appCheck, RequestLimits limits,
                    QObject *parent = nullptr);
    ~WorkspaceServer() override;

    // Whether a signed-in caller is a member of the workspace's organisations: only a member's
    // calls draw on the request budget; everyone else's (no token, a page's form, an account
    // that belongs to no organisation) share the small budget of callers not yet known, whose
    // caps refuse a large body at its header block. Unset, every signed-in caller counts.
    void setMemberCheck(std::function<bool(const Caller &caller)> isMember) { m_isMember = std::move(isMember); }

    // Handlers get it in CallContext::firestore; null until set.
    void setFirestore(cloud::Firestore *firestore) { m_firestore = firestore; }

    // Keeps the workspace's stored files in that folder and serves them at
    // <origin>/files/<token> (see FileStore); without it the server stores no files.
    void setFileFolder(const QString &folder);
    FileStore *files() const { return m_files.get(); }

    FunctionRegistry &registry() { return m_registry; }
    void add(const QString &name, FunctionRegistry::Handler handler,
             FunctionRegistry::Access access = FunctionRegistry::Access::SignedIn,
             FunctionRegistry::LongTexts longTexts = FunctionRegistry::LongTexts::AsStrings)
    {
        m_registry.add(name, std::move(handler), access, longTexts);
    }

    // Starts listening and returns the origin, "http://127.0.0.1:PORT" (the same origin when it
    // already listens), and answers calls from then on. Throws cloud::Error("unavailable") when it
    // cannot listen.
    QString start();
    QString origin() const;
    quint16 port() const { return m_port; }
    // Bytes the open connections may buffer now, at most limits.maxBufferedBytes.
    qint64 bufferedRequestBytes() const;
    // Of those, the bytes of callers not yet known (RequestGate::Budget::Strangers).
    qint64 strangerBytesReserved() const;
    // Open connections not read from yet (where the system lets them wait apart): those that have
    // sent nothing, and in a burst those whose turn has not come.
    int waitingConnections() const;

    // What reads a large body into its call's "data" on a worker: callable::decodeRequest, or
    // for tests one that fails as the system can.
    using LargeBodyDecoder = std::function<std::optional<QVariant>(QByteArray body, bool longTextsAsBytes)>;
    void setLargeBodyDecoder(LargeBodyDecoder decode) { m_decodeLarge = std::move(decode); }

private:
    // What answering a function call reads of its request.
    struct Call {
        bool post = false;
        QString path;
        QByteArray contentType;
        QByteArray authorization;
        QByteArray appCheckToken;
    };
    using Send = std::function<void(const HttpReply &)>;

    // The network half (server/workspace_server_http.cpp).
    // Answers a whole request the gate hands on: a large body is decoded on a worker.
    void serve(QTcpSocket *socket, RequestGate::Request request);
    void answerUnlessOutOfMemory(const Send &send, QStringView what, const std::function<void()> &step) const;
    void serveWith(const RequestGate::Request &request, const Send &send);
    void serveLargeWith(RequestGate::Request request, const Send &send);

    // Answers a call that passed refuseCall, given its body's "data" (none: not such a body), now
    // or, when its function handed work to a worker, once that is done.
    void answer(const Send &send, const Call &call, const std::optional<QVariant> &data);
    void finishLater(const Send &send, const QString &function, DeferredCall later);
    // Answers once what the answer wrote or read is on the disk; none: nothing to send yet.
    void answerDurably(const Send &send, const std::function<std::optional<HttpReply>()> &answer);
    // The refusal of a call whose method, function or content type is wrong, before its body is read.
    std::optional<HttpReply> refuseCall(const Call &call) const;
    // The refusal of a caller the call's function does not take: no valid ID token where it needs
    // one, an invalid one, an invalid App Check token. Fills `context`'s caller when given.
    std::optional<HttpReply> refuseCaller(const Call &call, const FunctionRegistry::Entry &entry,
                                          CallContext *context = nullptr) const;
    // The call a header block as sent makes (the request line first), and its Host.
    static Call readCall(const QByteArray &head, QByteArray *host);
    // The function a call's path names, or an empty text.
    static QString functionOf(const QString &path);
    // What the gate asks at a request's header block, before it sets anything aside for it: the
    // refusal of a request to another host, of a call refuseCall or refuseCaller refuses, or of a
    // body larger than its address takes; otherwise the budget it draws on (the members' for a
    // member's call, see setMemberCheck).
    RequestGate::Admitted admitAtHead(const QByteArray &head, qint64 bodyBytes) const;
    // Whether the called function takes its long texts as bytes.
    bool longTextsAsBytes(const Call &call) const;
    // The answer to a call that passed refuseCall, given its body's "data" (none: not such a body);
    // none when its function handed work to a worker (`later`).
    std::optional<HttpReply> answerCall(const Call &call, const std::optional<QVariant> &data,
                                        std::optional<DeferredCall> &later) const;
    // What running a function (or the rest of one) answers; `later` takes what it hands to a
    // worker, when it may.
    std::optional<HttpReply> replyOf(const QString &function, const std::function<QVariant()> &run,
                                     std::optional<DeferredCall> *later) const;
    // GET or HEAD (`method`) of /files/<token> (`path`), with the request's Range header.
    HttpReply answerFile(QByteArrayView method, const QString &path, QByteArrayView range) const;
    HttpReply error(const QString &code, const QString &message, const QVariant &details = {}) const;
    // The answer to a request that ran out of memory (503), the failure logged.
    HttpReply outOfMemory(QStringView what) const;
    bool isLoopbackHost(QByteArrayView host) const;
    bool isOwnOrigin(QByteArrayView origin) const;
    QString passwordResetPage() const;

    cloud::EmbeddedAuth &m_auth;
    cloud::EmbeddedAppCheck &m_appCheck;
    cloud::Firestore *m_firestore = nullptr;
    RequestLimits m_limits;
    FunctionRegistry m_registry;
    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<PasswordResetPage> m_resetPage;
    std::unique_ptr<FileStore> m_files;
    quint16 m_port = 0;
    LargeBodyDecoder m_decodeLarge;
    std::function<bool(const Caller &caller)> m_isMember;
};

} // namespace server
