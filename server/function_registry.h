#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace cloud {
class EmbeddedAuth;
class Firestore;
} // namespace cloud

namespace server {

class FileStore;

// The account that made a call, proven by its ID token.
struct Caller {
    QString uid;
    QString email;
};

// Everything a server function gets for one call.
struct CallContext {
    QString function;             // the name the call was addressed to
    QVariant data;                // the request's "data", decoded: maps, lists, texts, qlonglong, double, bool, null
    std::optional<Caller> caller; // none when the request carried no ID token
    bool appCheckVerified = false;  // a valid attestation token came with the call
    cloud::EmbeddedAuth *auth = nullptr;  // the workspace's accounts
    cloud::Firestore *firestore = nullptr; // the workspace's database; null until the server has one
    FileStore *files = nullptr;   // the workspace's stored files; null when the server keeps none
    QString origin;               // the server's own origin, "http://127.0.0.1:PORT"

    // The caller, or FunctionError("unauthenticated") when there is none.
    const Caller &requireCaller() const;
    // The data as a map, or FunctionError("invalid-argument") when it is something else.
    QVariantMap dataMap() const;
};

// What a handler returns when part of its work would hold the server's thread for long
// (decoding and encoding a picture): `work` runs on a worker, touching nothing shared, and
// gives the rest of the call, which then runs on the server's thread as a handler does (its
// writes; its result, or FunctionError). The work must not throw: a failure is the rest's to
// throw. Calls the server answers meanwhile may change what the rest reads, so it reads again.
// Returned by deferCall(work).
struct DeferredCall {
    QFuture<std::function<QVariant()>> work;
};

QVariant deferCall(QFuture<std::function<QVariant()>> work);

// The named server functions of the local server, filled by each feature:
//
//   registry.add(QStringLiteral("deleteChat"), [](const server::CallContext &call) -> QVariant {
//       const auto args = call.dataMap();
//       ...                         // work on *call.firestore with call.caller->uid
//       return QVariantMap{{QStringLiteral("ok"), true}};
//   });
//
// A handler runs synchronously on the event loop, so it must finish quickly (what cannot, it
// hands to a worker with deferCall). It returns the result (anything with a JSON form; a null
// QVariant answers null) or throws FunctionError for a failure the caller should see. A cloud::Error with a callable code passes through with its
// code and message; anything else becomes "internal" and is logged, never shown.
class FunctionRegistry {
public:
    using Handler = std::function<QVariant(const CallContext &call)>;

    // Who may call: SignedIn answers "unauthenticated" before the handler runs when the request
    // carries no valid ID token; Anyone lets calls without one through (call.caller is empty).
    enum class Access { SignedIn, Anyone };

    // How the handler gets a long text that JSON holds without escapes, of
    // callable::kLongTextLength characters or more (a file as Base64): as a QString, or as a
    // QByteArray of its characters, half the size. A function taking files opts in to bytes;
    // it then reads such a field as either.
    enum class LongTexts { AsStrings, AsBytes };

    struct Entry {
        Handler handler;
        Access access = Access::SignedIn;
        LongTexts longTexts = LongTexts::AsStrings;
    };

    // Adds or replaces the function of that name.
    void add(const QString &name, Handler handler, Access access = Access::SignedIn,
             LongTexts longTexts = LongTexts::AsStrings);
    bool contains(const QString &name) const { return m_entries.contains(name); }
    // Every function added, in no particular order.
    QStringList names() const { return m_entries.keys(); }
    const Entry *find(const QString &name) const;

private:
    QHash<QString, Entry> m_entries;
};

} // namespace server

Q_DECLARE_METATYPE(server::DeferredCall)
