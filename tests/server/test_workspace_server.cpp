#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "cloud/firestore.h"
#include "server/callable_protocol.h"
#include "server/file_store.h"
#include "server/function_error.h"
#include "server/http_reply.h"
#include "server/http_reply_send.h"
#include "server/password_reset_page.h"
#include "server/workspace_server.h"
#include "tests/server/raw_http.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <cerrno>
#include <cstring>

using test_support::sendRaw;

namespace {
QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders = {},
                const QByteArray &host = "127.0.0.1")
{
    return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What the gate sets aside for a connection that has sent `sent`: what it sent until its header
// block is whole, and from then on the whole request that block declares.
qint64 setAsideFor(const QByteArray &sent)
{
    const qsizetype end = sent.indexOf("\r\n\r\n");
    if (end < 0)
        return sent.size();
    const auto length = QRegularExpression(QStringLiteral("Content-Length: *(\\d+)")).match(QString::fromLatin1(sent.left(end)));
    return end + 4 + (length.hasMatch() ? length.captured(1).toLongLong() : 0);
}

QString errorStatus(const QJsonObject &body)
{
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
}

// Counts the writes made on it.
class CountingSocket final : public QTcpSocket {
public:
    int writes = 0;

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        ++writes;
        return QTcpSocket::writeData(data, size);
    }
};
} // namespace

class TestWorkspaceServer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> m_appCheck;
    std::unique_ptr<server::WorkspaceServer> m_server;
    std::unique_ptr<server::WorkspaceServer> m_onWorker;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    server::CallContext m_lastCall;
    QStringList m_recorded; // the data of each call of "record"
    QString m_idToken;
    QString m_appCheckToken;

    QByteArray hostWithPort() const { return "127.0.0.1:" + QByteArray::number(m_server->port()); }
    QByteArray bearer() const { return "Authorization: Bearer " + m_idToken.toLatin1() + "\r\n"; }

    void addFunctions(server::WorkspaceServer &server)
    {
        server.add(QStringLiteral("echo"), [this](const server::CallContext &call) {
            m_lastCall = call;
            return QVariant(QVariantMap{{QStringLiteral("data"), call.data},
                                        {QStringLiteral("uid"), call.requireCaller().uid}});
        });
        server.add(QStringLiteral("publicInfo"), [](const server::CallContext &call) {
            return QVariant(call.caller ? call.caller->uid : QStringLiteral("anonymous"));
        }, server::FunctionRegistry::Access::Anyone);
        server.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        server.add(QStringLiteral("failing"), [](const server::CallContext &call) -> QVariant {
            fail(call.dataMap().value(QStringLiteral("mode")).toString());
        });
        // The same, with the work handed to a worker first; "again" hands the rest on once more,
        // anything else succeeds, telling where each part ran.
        server.add(QStringLiteral("later"), [](const server::CallContext &call) -> QVariant {
            const QString mode = call.dataMap().value(QStringLiteral("mode")).toString();
            QThread *const here = QThread::currentThread();
            return server::deferCall(QtConcurrent::run([mode, here]() -> std::function<QVariant()> {
                const bool workOnWorker = QThread::currentThread() != here;
                return [mode, here, workOnWorker]() -> QVariant {
                    if (mode == QLatin1String("again"))
                        return server::deferCall(QtConcurrent::run([] { return std::function<QVariant()>([] { return QVariant(1); }); }));
                    if (mode != QLatin1String("ok"))
                        fail(mode);
                    return QVariantMap{{QStringLiteral("workOnWorker"), workOnWorker},
                                       {QStringLiteral("restHere"), QThread::currentThread() == here}};
                };
            }));
        });
    }

    [[noreturn]] static void fail(const QString &mode)
    {
        if (mode == QLatin1String("function"))
            throw server::FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Not yet."),
                                        QVariantMap{{QStringLiteral("retry"), 3}});
        if (mode == QLatin1String("cloud"))
            throw cloud::Error(QStringLiteral("not-found"), QStringLiteral("No such chat."));
        if (mode == QLatin1String("memory"))
            throw std::bad_alloc();
        throw std::runtime_error("secret internals");
    }

private slots:
    void initTestCase()
    {
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        options.clock = [this] { return m_now; };
        m_auth = cloud::openEmbeddedAuth(m_dir.path(), options);
        m_appCheck = cloud::openEmbeddedAppCheck(m_dir.path(), {.clock = [this] { return m_now; }});
        m_server = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck, server::RequestLimits{.maxBodyBytes = 4096});
        addFunctions(*m_server);
        // The same, reading every body on a worker.
        m_onWorker = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck,
                                                               server::RequestLimits{.maxBodyBytes = 4096, .workerBodyBytes = 1});
        addFunctions(*m_onWorker);
        m_onWorker->start();

        const QString origin = m_server->start();
        QCOMPARE(origin, QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
        QCOMPARE(m_server->start(), origin);

        const auto user = QCoro::waitFor(m_auth->signUp(QStringLiteral("ana@example.com"), QStringLiteral("secret-1")));
        m_idToken = QCoro::waitFor(m_auth->idToken());
        m_appCheckToken = QCoro::waitFor(m_appCheck->token());
    }

    // A real HTTP round trip as the application's transport makes it.
    void roundTripThroughNetworkAccessManager()
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_server->origin() + QStringLiteral("/echo")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + m_idToken.toLatin1());
        request.setRawHeader("X-Firebase-AppCheck", m_appCheckToken.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.post(
            request, QByteArrayLiteral(R"({"data":{"n":3,"x":1.5,"tags":["a"],"none":null}})")));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));

        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonObject result = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("uid")).toString(), m_auth->currentUser()->uid);
        QCOMPARE(result.value(QStringLiteral("data")).toObject().value(QStringLiteral("tags")).toArray().first().toString(),
                 QStringLiteral("a"));

        QCOMPARE(m_lastCall.function, QStringLiteral("echo"));
        QCOMPARE(m_lastCall.caller->email, QStringLiteral("ana@example.com"));
        QVERIFY(m_lastCall.appCheckVerified);
        const QVariantMap data = m_lastCall.data.toMap();
        QCOMPARE(data.value(QStringLiteral("n")).typeId(), QMetaType::LongLong);
        QCOMPARE(data.value(QStringLiteral("x")).typeId(), QMetaType::Double);
        QVERIFY(data.value(QStringLiteral("none")).isNull());
    }

    // A client that sends an oversized body anyway still gets the refusal, not a reset.
    void oversizedBodyThroughNetworkAccessManager()
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_server->origin() + QStringLiteral("/echo")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_idToken.toLatin1());
        const QByteArray body = "{\"data\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
        m_lastCall = {};
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
        QCOMPARE(errorStatus(QJsonDocument::fromJson(reply->readAll()).object()), QStringLiteral("INVALID_ARGUMENT"));
        QVERIFY(m_lastCall.function.isEmpty());
    }

    // The default limits take the largest file a client uploads (22 MiB as Base64 in one call)
    // and refuse a body one byte larger before reading it.
    void defaultLimitsTakeTheLargestUpload()
    {
        server::WorkspaceServer defaults(*m_auth, *m_appCheck);
        qsizetype received = -1;
        defaults.add(QStringLiteral("upload"), [&received](const server::CallContext &call) {
            received = call.dataMap().value(QStringLiteral("dataBase64")).toString().size();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        defaults.start();

        const QByteArray base64 = QByteArray(server::kLargestUploadBytes, 'v').toBase64();
        // The call's other fields as the creative upload sends them, then the file.
        const QByteArray fields = QJsonDocument(QJsonObject{{QStringLiteral("projectId"), QStringLiteral("p1")},
                                                            {QStringLiteral("platform"), QStringLiteral("meta")},
                                                            {QStringLiteral("format"), QStringLiteral("video")},
                                                            {QStringLiteral("mimeType"), QStringLiteral("video/mp4")},
                                                            {QStringLiteral("fileName"), QStringLiteral("clip.mp4")},
                                                            {QStringLiteral("objective"), QStringLiteral("traffic")},
                                                            {QStringLiteral("name"), QStringLiteral("Clip")}})
                                      .toJson(QJsonDocument::Compact);
        const QByteArray body = QByteArray("{\"data\":") + fields.chopped(1) + ",\"dataBase64\":\"" + base64 + "\"}}";
        QVERIFY(body.size() <= server::kMaxRequestBodyBytes);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(defaults.origin() + QStringLiteral("/upload")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_idToken.toLatin1()); // a member's upload
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 120000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(received, base64.size());

        const QByteArray over = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(server::kMaxRequestBodyBytes + 1) + "\r\n\r\n";
        const auto refused = sendRaw(defaults.port(), over);
        QCOMPARE(refused.status, 413);
        QCOMPARE(errorStatus(refused.body), QStringLiteral("INVALID_ARGUMENT"));
        QVERIFY(refused.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().contains(
            QString::number(server::kMaxRequestBodyBytes)));
    }

    // A function that takes long texts as bytes gets them so from a body read on the server's
    // thread and from one read on a worker alike, on either side of the size that sends a body to
    // a worker; other functions still get texts.
    void longTextsAsBytesEitherSideOfTheWorkerSize_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<int>("type");
        const qint64 worker = server::RequestLimits{}.workerBodyBytes;
        QTest::newRow("bytes, one under") << QByteArray("/bytes") << worker - 1 << int(QMetaType::QByteArray);
        QTest::newRow("bytes, at the size") << QByteArray("/bytes") << worker << int(QMetaType::QByteArray);
        QTest::newRow("texts, one under") << QByteArray("/texts") << worker - 1 << int(QMetaType::QString);
        QTest::newRow("texts, at the size") << QByteArray("/texts") << worker << int(QMetaType::QString);
    }

    void longTextsAsBytesEitherSideOfTheWorkerSize()
    {
        QFETCH(QByteArray, function);
        QFETCH(qint64, bodyBytes);
        QFETCH(int, type);
        server::WorkspaceServer defaults(*m_auth, *m_appCheck);
        QVariant received;
        const auto record = [&received](const server::CallContext &call) {
            received = call.dataMap().value(QStringLiteral("dataBase64"));
            return QVariant(QStringLiteral("ok"));
        };
        defaults.add(QStringLiteral("bytes"), record, server::FunctionRegistry::Access::Anyone,
                     server::FunctionRegistry::LongTexts::AsBytes);
        defaults.add(QStringLiteral("texts"), record, server::FunctionRegistry::Access::Anyone);
        defaults.start();

        const QByteArray head = "{\"data\":{\"name\":\"clip.mp4\",\"dataBase64\":\"";
        const QByteArray tail = "\"}}";
        QByteArray text(bodyBytes - head.size() - tail.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37 + i / 97) % 64];
        const QByteArray host = "127.0.0.1:" + QByteArray::number(defaults.port());
        const auto response = sendRaw(defaults.port(), post(function, head + text + tail, bearer(), host));
        QCOMPARE(response.status, 200);
        QCOMPARE(received.typeId(), type);
        QVERIFY(received.toString() == QString::fromLatin1(text));
        QTRY_COMPARE(defaults.bufferedRequestBytes(), 0);
    }

    void withoutAppCheckHeaderTheCallGoesThrough()
    {
        const auto response = sendRaw(m_server->port(), post("/echo", R"({"data":1})", bearer(), hostWithPort()));
        QCOMPARE(response.status, 200);
        QVERIFY(!m_lastCall.appCheckVerified);
        QCOMPARE(response.body.value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toInt(), 1);
    }

    void loopbackNamesAreAccepted_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("address with port") << QByteArray("127.0.0.1:%1");
        QTest::newRow("localhost with port") << QByteArray("LocalHost:%1");
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:%1");
        QTest::newRow("no port") << QByteArray("127.0.0.1");
    }

    void loopbackNamesAreAccepted()
    {
        QFETCH(QByteArray, host);
        host.replace("%1", QByteArray::number(m_server->port()));
        const auto response = sendRaw(m_server->port(), post("/echo", R"({"data":"hi"})", bearer(), host));
        QCOMPARE(response.status, 200);
        QVERIFY(response.head.contains("Connection: close"));
    }

    // The header block and the body arrive apart: the header block is read and the request
    // admitted, and it is handed on once its body is in.
    void bodyArrivingLater()
    {
        const QByteArray request = post("/echo", R"({"data":{"late":true}})", bearer(), hostWithPort());
        const qsizetype split = request.indexOf("\r\n\r\n") + 4;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(2000));
        m_lastCall = {};
        socket.write(request.left(split));
        QTRY_COMPARE(m_server->bufferedRequestBytes(), qint64(request.size())); // the gate has read the header block
        QVERIFY(m_lastCall.function.isEmpty()); // nothing runs on half a request
        socket.write(request.mid(split));
        QTRY_COMPARE(m_lastCall.function, QStringLiteral("echo"));
        QCOMPARE(m_lastCall.data.toMap().value(QStringLiteral("late")).toBool(), true);
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200"));
    }

    // A request that comes a few bytes at a time, its lines cut anywhere, is answered as if it
    // had come whole.
    void requestInManyPieces()
    {
        const QByteArray request = post("/echo", R"({"data":{"pieces":true}})", bearer(), hostWithPort());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(2000));
        m_lastCall = {};
        constexpr qsizetype kPiece = 7;
        for (qsizetype sent = 0; sent < request.size(); sent += kPiece) {
            QVERIFY(m_lastCall.function.isEmpty()); // nothing runs on part of a request
            socket.write(request.mid(sent, kPiece));
            QVERIFY(socket.waitForBytesWritten(2000));
            const qsizetype arrived = std::min(sent + kPiece, request.size());
            // The gate has read this piece: its share covers at least what was sent.
            if (arrived < request.size())
                QTRY_VERIFY(m_server->bufferedRequestBytes() >= arrived);
        }
        QTRY_COMPARE(m_lastCall.function, QStringLiteral("echo"));
        QCOMPARE(m_lastCall.data.toMap().value(QStringLiteral("pieces")).toBool(), true);
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("status");

        const QByteArray host = "127.0.0.1:" + QByteArray::number(m_server->port());
        const QByteArray auth = bearer();
        const QByteArray forged = "Authorization: Bearer " + m_idToken.toLatin1().chopped(3) + "abc\r\n";
        QTest::newRow("no token") << post("/echo", R"({"data":{}})", {}, host) << 401 << "UNAUTHENTICATED";
        QTest::newRow("forged token") << post("/echo", R"({"data":{}})", forged, host) << 401 << "UNAUTHENTICATED";
        QTest::newRow("not a bearer") << post("/echo", R"({"data":{}})", "Authorization: Basic YTpi\r\n", host) << 401
                                      << "UNAUTHENTICATED";
        QTest::newRow("bad token on a public function")
            << post("/publicInfo", R"({"data":null})", forged, host) << 401 << "UNAUTHENTICATED";
        QTest::newRow("bad app check token")
            << post("/echo", R"({"data":{}})", auth + "X-Firebase-AppCheck: v1.e30.AAAA\r\n", host) << 401
            << "UNAUTHENTICATED";
        QTest::newRow("another host") << post("/echo", R"({"data":{}})", auth, "evil.example:80") << 403
                                      << "PERMISSION_DENIED";
        QTest::newRow("loopback name with another port")
            << post("/echo", R"({"data":{}})", auth, "127.0.0.1:1") << 403 << "PERMISSION_DENIED";
        QTest::newRow("GET") << QByteArray("GET /echo HTTP/1.1\r\nHost: " + host + "\r\n\r\n") << 405 << "INVALID_ARGUMENT";
        QTest::newRow("unknown function") << post("/nope", R"({"data":{}})", auth, host) << 404 << "NOT_FOUND";
        QTest::newRow("nested path") << post("/echo/more", R"({"data":{}})", auth, host) << 404 << "NOT_FOUND";
        QTest::newRow("malformed JSON") << post("/echo", R"({"data":)", auth, host) << 400 << "INVALID_ARGUMENT";
        QTest::newRow("no data key") << post("/echo", R"({"result":1})", auth, host) << 400 << "INVALID_ARGUMENT";
        QTest::newRow("array body") << post("/echo", R"([1])", auth, host) << 400 << "INVALID_ARGUMENT";
        QByteArray textPlain = post("/echo", R"({"data":{}})", auth, host);
        textPlain.replace("application/json", "text/plain");
        QTest::newRow("not JSON content type") << textPlain << 400 << "INVALID_ARGUMENT";
        // Only the header block is sent: the answer must come without the body ever arriving.
        QTest::newRow("declared body over the limit")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n" + auth
                          + "Content-Length: 999999999\r\n\r\n")
            << 413 << "INVALID_ARGUMENT";
        QTest::newRow("chunked body")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
            << 411 << "INVALID_ARGUMENT";
        QTest::newRow("upgrade")
            << post("/echo", R"({"data":{}})", auth + "Connection: Upgrade\r\nUpgrade: websocket\r\n", host) << 400
            << "INVALID_ARGUMENT";
        // Which of two would count is never left to the reader: a repeat is refused alike
        // whichever path reads the body (bodiesReadOnAWorkerAnswerAlike).
        QTest::newRow("two Host headers, loopback first")
            << post("/echo", R"({"data":{}})", auth + "Host: evil.example\r\n", host) << 400 << "INVALID_ARGUMENT";
        QTest::newRow("two Authorization headers, the live one first")
            << post("/echo", R"({"data":{}})", auth + forged, host) << 400 << "INVALID_ARGUMENT";
        QTest::newRow("two different Content-Length")
            << post("/echo", R"({"data":{}})", auth + "Content-Length: 5\r\n", host) << 400 << "INVALID_ARGUMENT";
        QTest::newRow("headers too long")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: " + host + "\r\nX-Filler: " + QByteArray(20000, 'x')) << 431
            << "INVALID_ARGUMENT";
    }

    void refusals()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, httpStatus);
        QFETCH(QString, status);
        m_lastCall = {};
        const auto response = sendRaw(m_server->port(), request);
        QCOMPARE(response.status, httpStatus);
        QCOMPARE(errorStatus(response.body), status);
        QVERIFY(!response.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY(m_lastCall.function.isEmpty()); // the handler never ran
        if (httpStatus == 405)
            QVERIFY(response.head.contains("Allow: POST"));
    }

    // Who calls, and whether they may, is known from the header block: a refused caller hears so
    // at once, before sending its body, and nothing of the budget stays set aside for it; what it
    // sends afterwards is thrown away, and the function never runs. Each row sends its header
    // block alone, declaring a body the server would take.
    void refusedAtTheHeaderBlock_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("headers"); // beside Content-Type and Content-Length
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("httpStatus");

        const QByteArray host = "Host: " + hostWithPort() + "\r\n";
        const QByteArray forged = "Authorization: Bearer " + m_idToken.toLatin1().chopped(3) + "abc\r\n";
        QTest::newRow("no token") << QByteArray("/echo") << host << 3000 << 401;
        QTest::newRow("forged token") << QByteArray("/echo") << host + forged << 3000 << 401;
        QTest::newRow("not a bearer") << QByteArray("/echo") << host + "Authorization: Basic YTpi\r\n" << 3000 << 401;
        QTest::newRow("bad app check token")
            << QByteArray("/echo") << host + bearer() + "X-Firebase-AppCheck: v1.e30.AAAA\r\n" << 3000 << 401;
        QTest::newRow("another host") << QByteArray("/echo") << "Host: evil.example\r\n" + bearer() << 3000 << 403;
        QTest::newRow("no host") << QByteArray("/echo") << bearer() << 3000 << 403;
        QTest::newRow("unknown function") << QByteArray("/nope") << host + bearer() << 3000 << 404;
        QTest::newRow("a page, a large body")
            << QByteArray(server::kPasswordResetPath) << host << int(server::kMaxPageBodyBytes) + 1 << 413;
    }

    void refusedAtTheHeaderBlock()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, headers);
        QFETCH(int, bodyBytes);
        QFETCH(int, httpStatus);
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.maxBodyBytes = 128 * 1024});
        addFunctions(limited);
        limited.start();
        headers.replace(hostWithPort(), QByteArray("127.0.0.1:" + QByteArray::number(limited.port())));
        m_lastCall = {};

        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write("POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\n" + headers
                     + "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n");
        QTRY_VERIFY(received.contains("\r\n\r\n{"));
        QVERIFY2(received.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(httpStatus))), received.constData());
        QCOMPARE(limited.bufferedRequestBytes(), 0);

        socket.write(QByteArray(bodyBytes, 'x')); // read and thrown away: no reset, nothing set aside
        QTRY_COMPARE(socket.bytesToWrite(), 0);
        QCOMPARE(limited.bufferedRequestBytes(), 0);
        QVERIFY(m_lastCall.function.isEmpty());
    }

    // Four connections without a token, each sending a header block that declares a quarter of
    // the whole budget (an upload's size) and then nothing: they are refused there, and a
    // member's small call that follows is answered.
    void callersWithoutRightsLeaveTheBudgetToMembers()
    {
        constexpr qint64 kBudget = server::kMaxBufferedRequestBytes; // the program's own limits
        server::WorkspaceServer limited(*m_auth, *m_appCheck);
        addFunctions(limited);
        limited.start();
        const QByteArray host = "127.0.0.1:" + QByteArray::number(limited.port());
        const QByteArray head = "POST /echo HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n";
        const QByteArray headBlock = head + "Content-Length: " + QByteArray::number(kBudget / 4) + "\r\n\r\n";
        const qint64 declared = kBudget / 4 - headBlock.size(); // each request a quarter with its header block
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        std::vector<QByteArray> answers(4);
        for (size_t i = 0; i < 4; ++i) {
            holders.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *holder = holders.back().get();
            connect(holder, &QTcpSocket::readyRead, this, [holder, &answer = answers[i]] { answer += holder->readAll(); });
            holder->connectToHost(QHostAddress::LocalHost, limited.port());
            QVERIFY(holder->waitForConnected(2000));
            holder->write(head + "Content-Length: " + QByteArray::number(declared) + "\r\n\r\n");
        }
        const auto allRefused = [&answers] {
            return std::all_of(answers.cbegin(), answers.cend(), [](const QByteArray &answer) {
                return answer.startsWith("HTTP/1.1 401") && answer.contains("\r\n\r\n{");
            });
        };
        // The gate has read the four header blocks: it refused them, or (what it must not do) set
        // the budget aside for them.
        QTRY_VERIFY(allRefused() || limited.bufferedRequestBytes() >= kBudget / 2);

        const auto response = sendRaw(limited.port(), post("/echo", R"({"data":"small"})", bearer(), host));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body.value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toString(),
                 QStringLiteral("small"));
        QVERIFY(allRefused());
        QCOMPARE(limited.bufferedRequestBytes(), 0);
        // Their bodies (an upload's size) are never read: each is closed right after its answer.
        for (const auto &holder : holders)
            QTRY_COMPARE(holder->state(), QAbstractSocket::UnconnectedState);
    }

    // The largest page form is taken and one byte more is not; the authentication scheme is read
    // in any letter case, and only that scheme followed by a token counts.
    void boundariesAndSchemes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("authorization"); // the header's value; %T: the ID token
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("httpStatus");
        const QByteArray reset = server::kPasswordResetPath;
        const int largest = int(server::kMaxPageBodyBytes);
        // A form with an unknown code: the page itself answers it (404), at any size it takes.
        QTest::newRow("page form of the largest size") << reset << QByteArray() << largest << 404;
        QTest::newRow("page form a byte under") << reset << QByteArray() << largest - 1 << 404;
        QTest::newRow("page form a byte over") << reset << QByteArray() << largest + 1 << 413;
        QTest::newRow("scheme Bearer") << QByteArray("/echo") << QByteArray("Bearer %T") << 0 << 200;
        QTest::newRow("scheme bearer") << QByteArray("/echo") << QByteArray("bearer %T") << 0 << 200;
        QTest::newRow("scheme BEARER") << QByteArray("/echo") << QByteArray("BEARER %T") << 0 << 200;
        QTest::newRow("scheme bEaReR") << QByteArray("/echo") << QByteArray("bEaReR %T") << 0 << 200;
        QTest::newRow("scheme alone") << QByteArray("/echo") << QByteArray("bearer") << 0 << 401;
        QTest::newRow("a longer scheme") << QByteArray("/echo") << QByteArray("Bearers %T") << 0 << 401;
        QTest::newRow("scheme glued to the token") << QByteArray("/echo") << QByteArray("bearer%T") << 0 << 401;
    }

    void boundariesAndSchemes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, authorization);
        QFETCH(int, bodyBytes);
        QFETCH(int, httpStatus);
        server::WorkspaceServer defaults(*m_auth, *m_appCheck);
        addFunctions(defaults);
        defaults.start();
        const QByteArray host = "127.0.0.1:" + QByteArray::number(defaults.port());
        QByteArray request;
        if (path == server::kPasswordResetPath) {
            QByteArray form = "code=not-a-code&password=long-enough-1&pad=";
            form += QByteArray(bodyBytes - form.size(), 'p');
            request = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host
                + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + QByteArray::number(form.size()) + "\r\n\r\n" + form;
        } else {
            authorization.replace("%T", m_idToken.toLatin1());
            request = post(path, R"({"data":"scheme"})", "Authorization: " + authorization + "\r\n", host);
        }
        const auto response = sendRaw(defaults.port(), request);
        QCOMPARE(response.status, httpStatus);
        if (httpStatus == 200)
            QCOMPARE(response.body.value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toString(),
                     QStringLiteral("scheme"));
    }

    // Thousands of connections without credentials hold the password-reset page, each declaring
    // the largest form and sending it a byte a second: they draw on the small budget of callers
    // not yet known (refused there once it is full, and dropped at its short deadline), and a
    // member's call meanwhile is answered. 3 000 holders (both ends in this process: 6 000
    // descriptors) against a members' budget of 8 MiB, which the holders' declared bodies
    // (3 000 x 16 KiB, 49 MB) would fill six times over.
    void pageHoldersLeaveTheBudgetToMembers()
    {
        constexpr int kHolders = 3000;
        rlimit files{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
        const rlim_t needed = 2 * kHolders + 200;
        if (files.rlim_cur < needed) {
            if (files.rlim_max < needed)
                QSKIP("this process may not open enough files for the test");
            rlimit raised = files;
            raised.rlim_cur = needed;
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &raised), 0);
        }
        const auto restoreFiles = qScopeGuard([files] { setrlimit(RLIMIT_NOFILE, &files); });
        constexpr qint64 kMembersBudget = 8 * 1024 * 1024;
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.maxBufferedBytes = kMembersBudget});
        addFunctions(limited);
        limited.start();
        const quint16 port = limited.port();
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
        const QByteArray head = QByteArray("POST ") + server::kPasswordResetPath + " HTTP/1.1\r\nHost: " + host
            + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
            + QByteArray::number(server::kMaxPageBodyBytes - 1) + "\r\n\r\n";

        // The holders, on a thread of their own: connect, send the header block, then a byte a
        // second on each until told to stop.
        std::atomic<int> connected = 0;
        std::atomic<bool> stop = false;
        std::thread holders([&] {
            std::vector<int> sockets;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 0; i < kHolders && !stop; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    break;
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                    || ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size()) {
                    ::close(fd);
                    break;
                }
                sockets.push_back(fd);
                ++connected;
            }
            while (!stop) {
                for (const int fd : sockets)
                    ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int i = 0; i < 10 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (const int fd : sockets)
                ::close(fd);
        });
        const auto stopHolders = qScopeGuard([&] {
            stop = true;
            holders.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(connected.load(), kHolders, 60000);
        // Every holder's header block is read: none waits apart any more, and none is charged
        // for a header block on its way.
        QTRY_COMPARE_WITH_TIMEOUT(limited.waitingConnections(), 0, 30000);
        QVERIFY(limited.strangerBytesReserved() > 0);
        QVERIFY(limited.strangerBytesReserved() <= server::RequestLimits{}.maxStrangerBytes);

        // A member's call larger than any holder's: it needs room the holders' would not leave.
        const QByteArray text(100 * 1024, 'm');
        const auto response = sendRaw(port, post("/echo", "{\"data\":\"" + text + "\"}", bearer(), host));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body.value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toString(),
                 QString::fromLatin1(text));
        // Still holding: the strangers' budget is all they have, and it empties at its deadline.
        QVERIFY(limited.bufferedRequestBytes() - limited.strangerBytesReserved() < kMembersBudget / 2);
        QTRY_COMPARE_WITH_TIMEOUT(limited.strangerBytesReserved(), 0, 10000);
    }

    // Who is a member decides the budget: a signed-in caller the member check does not take is
    // served a small call from the strangers' budget and refused a large body at its header block,
    // as a caller without credentials is; a member's large call is served.
    void nonMembersDrawOnTheStrangersBudget_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("member, small") << true << 100 << 200;
        QTest::newRow("member, large") << true << 200 * 1024 << 200;
        QTest::newRow("non-member, small") << false << 100 << 200;
        QTest::newRow("non-member, large") << false << 200 * 1024 << 413;
    }

    void nonMembersDrawOnTheStrangersBudget()
    {
        QFETCH(bool, member);
        QFETCH(int, bodyBytes);
        QFETCH(int, httpStatus);
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.maxBodyBytes = 256 * 1024});
        addFunctions(limited);
        QStringList asked;
        limited.setMemberCheck([&](const server::Caller &caller) {
            asked << caller.uid;
            return member;
        });
        limited.start();
        const QByteArray host = "127.0.0.1:" + QByteArray::number(limited.port());
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(socket.waitForConnected(2000));
        const QByteArray body = "{\"data\":\"" + QByteArray(bodyBytes - 11, 'x') + "\"}";
        const QByteArray request = post("/echo", body, bearer(), host);
        socket.write(request.left(request.indexOf("\r\n\r\n") + 4));
        if (httpStatus == 413) {
            // Refused at the header block, nothing set aside.
            QTRY_VERIFY(received.contains("\r\n\r\n{"));
            QVERIFY2(received.startsWith("HTTP/1.1 413"), received.constData());
            QCOMPARE(limited.bufferedRequestBytes(), 0);
        } else {
            QTRY_VERIFY(limited.bufferedRequestBytes() > 0);
            QCOMPARE(limited.strangerBytesReserved(), member ? 0 : limited.bufferedRequestBytes());
            socket.write(request.mid(request.indexOf("\r\n\r\n") + 4));
            QTRY_VERIFY(received.contains("\r\n\r\n{"));
            QVERIFY2(received.startsWith("HTTP/1.1 200"), received.left(200).constData());
        }
        QCOMPARE(asked, QStringList{m_auth->currentUser()->uid});
    }

    // A client that waits to be asked for its body ("Expect: 100-continue") is asked once its
    // request is admitted, and only then; one that is refused gets its final answer at once.
    void expectContinue_data()
    {
        QTest::addColumn<bool>("onWorker"); // the body read by the large-request reader
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("expect");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("admitted") << false << bearer() << QByteArray("100-continue") << 200;
        QTest::newRow("admitted, as its case pleases") << false << bearer() << QByteArray("100-Continue") << 200;
        QTest::newRow("admitted, a body read on a worker") << true << bearer() << QByteArray("100-continue") << 200;
        QTest::newRow("no token") << false << QByteArray() << QByteArray("100-continue") << 401;
        QTest::newRow("no token, a body read on a worker") << true << QByteArray() << QByteArray("100-continue") << 401;
        QTest::newRow("another expectation") << false << bearer() << QByteArray("200-ok") << 417;
    }

    void expectContinue()
    {
        QFETCH(bool, onWorker);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, expect);
        QFETCH(int, httpStatus);
        server::WorkspaceServer &target = onWorker ? *m_onWorker : *m_server;
        const QByteArray body = R"({"data":"asked"})";
        const QByteArray head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(target.port())
            + "\r\nContent-Type: application/json\r\n" + headers + "Expect: " + expect
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, target.port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(head);
        QTRY_VERIFY(received.contains("\r\n\r\n"));
        if (httpStatus != 200) {
            QTRY_VERIFY(received.contains("\r\n\r\n{"));
            QVERIFY2(received.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(httpStatus))), received.constData());
            QVERIFY(!received.contains("100 Continue"));
            return;
        }
        QCOMPARE(received, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        socket.write(body);
        QTRY_VERIFY(received.contains("\r\n\r\n{"));
        const QByteArray final = received.mid(received.indexOf("\r\n\r\n") + 4);
        QVERIFY2(final.startsWith("HTTP/1.1 200"), received.constData());
        QVERIFY(final.contains(R"("data":"asked")"));
        QCOMPARE(received.count("100 Continue"), 1);
    }

    // A body read on a worker (every body, on m_onWorker) is answered as the HTTP server's own
    // reading answers it: each refusal above, and calls that succeed or fail in their function.
    void bodiesReadOnAWorkerAnswerAlike_data()
    {
        refusals_data();
        const QByteArray host = hostWithPort();
        QTest::newRow("call") << post("/echo", R"({"data":{"n":3,"x":1.5,"tags":["a"],"none":null}})",
                                      bearer() + "X-Firebase-AppCheck: " + m_appCheckToken.toLatin1() + "\r\n", host)
                              << 200 << QString();
        QTest::newRow("public function") << post("/publicInfo", R"({"data":null})", {}, host) << 200 << QString();
        QTest::newRow("function error") << post("/failing", R"({"data":{"mode":"function"}})", bearer(), host) << 400
                                        << "FAILED_PRECONDITION";
    }

    void bodiesReadOnAWorkerAnswerAlike()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, httpStatus);
        const auto direct = sendRaw(m_server->port(), request);
        QCOMPARE(direct.status, httpStatus);
        const QByteArray ownHost = ":" + QByteArray::number(m_server->port()) + "\r\n";
        const QByteArray otherHost = ":" + QByteArray::number(m_onWorker->port()) + "\r\n";
        request.replace(ownHost, otherHost);
        const auto onWorker = sendRaw(m_onWorker->port(), request);
        QCOMPARE(onWorker.status, direct.status);
        QCOMPARE(onWorker.content, direct.content);
        QTRY_COMPARE(m_onWorker->bufferedRequestBytes(), 0);
    }

    // Only a function takes a body read on a worker; a file's or the password page's address refuses it.
    void bodiesReadOnAWorkerOnlyForFunctions()
    {
        const QByteArray host = "127.0.0.1:" + QByteArray::number(m_onWorker->port());
        const QByteArray file = QByteArray(server::FileStore::kPathPrefix) + "0123456789abcdef0123456789abcdef";
        for (const QByteArray &path : {file, QByteArray(server::kPasswordResetPath)}) {
            const auto response = sendRaw(m_onWorker->port(), post(path, R"({"data":{}})", {}, host));
            QCOMPARE(response.status, 413);
            QCOMPARE(errorStatus(response.body), QStringLiteral("INVALID_ARGUMENT"));
        }
    }

    // Requests the HTTP parser would read otherwise than the gate or the large-request reader, or
    // that carry more than the one request of a connection: each is refused before any handler
    // runs, with an answer the client can read, by both readers alike (the HTTP server's, and
    // the one of bodies read on a worker). The forms HTTP allows still go through.
    void requestShapes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QStringList>("served");

        const QByteArray host = hostWithPort();
        const QByteArray first = post("/record", R"({"data":"first"})", {}, host);
        const QByteArray blankLines = "\r\n\r\n";
        const QByteArray headers = "Host: " + host + "\r\nContent-Type: application/json\r\n";
        QByteArray bareLf = first;
        bareLf.replace("\r\n", "\n");
        QByteArray bareLfAfterRequestLine = first;
        bareLfAfterRequestLine.replace("HTTP/1.1\r\n", "HTTP/1.1\n");

        QTest::newRow("blank lines before a plain request") << blankLines + first << 200 << QStringList{"first"};
        QTest::newRow("blank lines, then two Content-Length")
            << blankLines + post("/record", R"({"data":"first"})", "Content-Length: 16\r\n", host) << 400 << QStringList();
        QTest::newRow("blank lines, then a chunked body")
            << blankLines + "POST /record HTTP/1.1\r\n" + headers
                   + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"data\":\"first\"}\r\n0\r\n\r\n"
            << 411 << QStringList();
        QTest::newRow("blank lines, then a body over the limit")
            << blankLines + "POST /record HTTP/1.1\r\n" + headers + "Content-Length: 999999999\r\n\r\n" << 413
            << QStringList();
        QTest::newRow("two requests at once") << first + post("/record", R"({"data":"second"})", {}, host) << 400
                                              << QStringList();
        QTest::newRow("absolute URL as target")
            << post("http://evil.example/record", R"({"data":"first"})", {}, host) << 400 << QStringList();
        QTest::newRow("authority as target")
            << QByteArray("CONNECT evil.example:443 HTTP/1.1\r\nHost: " + host + "\r\n\r\n") << 400 << QStringList();
        QTest::newRow("bare LF line endings") << bareLf << 400 << QStringList();
        QTest::newRow("bare LF after the request line") << bareLfAfterRequestLine << 400 << QStringList();
        QTest::newRow("lone CR hiding a header")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "X-Note: a\rContent-Length: 9999\r\n"
                          "Content-Length: 16\r\n\r\n{\"data\":\"first\"}")
            << 400 << QStringList();
        QTest::newRow("not HTTP/1.x")
            << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << 400 << QStringList();

        const QByteArray body = R"({"data":"first"})";
        const QByteArray length = "Content-Length: 16\r\n\r\n";
        QByteArray manyHeaders;
        for (int i = 0; i < 150; ++i)
            manyHeaders += "X-Filler-" + QByteArray::number(i) + ": v\r\n";
        QByteArray hundredHeaders;
        for (int i = 0; i < 97; ++i) // and Host, Content-Type, Content-Length
            hundredHeaders += "X-Filler-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("fragment in the target")
            << QByteArray("POST /record#frag HTTP/1.1\r\n" + headers + length + body) << 400 << QStringList();
        QTest::newRow("control byte in the target")
            << QByteArray("POST /record\x01 HTTP/1.1\r\n" + headers + length + body) << 400 << QStringList();
        QTest::newRow("Content-Length with a plus sign")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "Content-Length: +16\r\n\r\n" + body) << 400 << QStringList();
        QTest::newRow("Content-Length in hexadecimal")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "Content-Length: 0x10\r\n\r\n" + body) << 400 << QStringList();
        QTest::newRow("two equal Content-Length")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "Content-Length: 16\r\n" + length + body) << 400 << QStringList();
        QTest::newRow("150 headers")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + manyHeaders + length + body) << 431 << QStringList();
        QTest::newRow("space before a colon")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "X-Note : a\r\n" + length + body) << 400 << QStringList();
        QTest::newRow("space before the Host colon")
            << QByteArray("POST /record HTTP/1.1\r\nHost : " + host + "\r\nContent-Type: application/json\r\n" + length + body)
            << 400 << QStringList();
        QTest::newRow("folded header")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "X-Note: a\r\n b\r\n" + length + body) << 400 << QStringList();
        QTest::newRow("folded header after the request line")
            << QByteArray("POST /record HTTP/1.1\r\n X-Note: a\r\n" + headers + length + body) << 400 << QStringList();
        QTest::newRow("line without a colon")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "X-Note\r\n" + length + body) << 400 << QStringList();
        QTest::newRow("two App Check headers")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "X-Firebase-AppCheck: a\r\nX-Firebase-AppCheck: b\r\n" + length + body)
            << 400 << QStringList();
        // The forms HTTP allows.
        QTest::newRow("query in the target")
            << QByteArray("POST /record?x=1 HTTP/1.1\r\n" + headers + length + body) << 200 << QStringList{"first"};
        QTest::newRow("Content-Length with leading zeros")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + "Content-Length: 0016\r\n\r\n" + body) << 200 << QStringList{"first"};
        QTest::newRow("spaces and tabs around values, an empty value")
            << QByteArray("POST /record HTTP/1.1\r\nHost: \t" + host + " \r\nContent-Type:application/json\t\r\nX-Empty:\r\n"
                          "Content-Length:  16 \r\n\r\n" + body)
            << 200 << QStringList{"first"};
        QTest::newRow("100 headers")
            << QByteArray("POST /record HTTP/1.1\r\n" + headers + hundredHeaders + length + body) << 200 << QStringList{"first"};
    }

    void requestShapes()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, httpStatus);
        QFETCH(QStringList, served);
        m_recorded.clear();
        const auto response = sendRaw(m_server->port(), request);
        QCOMPARE(response.status, httpStatus);
        QCOMPARE(m_recorded, served);
        if (httpStatus != 200)
            QCOMPARE(errorStatus(response.body), QStringLiteral("INVALID_ARGUMENT"));

        m_recorded.clear();
        for (const char *after : {" ", "\r"})
            request.replace(QByteArray(":" + QByteArray::number(m_server->port()) + after),
                            QByteArray(":" + QByteArray::number(m_onWorker->port()) + after));
        const auto onWorker = sendRaw(m_onWorker->port(), request);
        QCOMPARE(onWorker.status, response.status);
        QCOMPARE(onWorker.content, response.content);
        QCOMPARE(m_recorded, served);
    }

    // A second request sent once the first one's body is complete is never read: the first is
    // answered and the connection closed.
    void pipelinedRequestAfterAnAdmittedOne()
    {
        const QByteArray first = post("/record", R"({"data":"first"})", {}, hostWithPort());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(2000));
        m_recorded.clear();
        socket.write(first.chopped(3));
        QTRY_COMPARE(m_server->bufferedRequestBytes(), qint64(first.size())); // the gate has read the header block
        socket.write(first.right(3) + post("/record", R"({"data":"second"})", {}, hostWithPort()));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200"));
        QCOMPARE(m_recorded, QStringList{"first"});
    }

    // All connections together buffer no more than the budget; a connection's share comes back
    // when it ends, refused, answered or dropped.
    void bufferBudgetIsSharedAndReleased()
    {
        server::WorkspaceServer limited(*m_auth, *m_appCheck,
                                        {.maxBodyBytes = 64 * 1024, .maxHeaderBytes = 1024, .maxBufferedBytes = 100 * 1024});
        limited.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString().left(3);
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        limited.start();
        m_recorded.clear();
        const QByteArray request = post("/record", "{\"data\":\"" + QByteArray(60000, 'x') + "\"}", bearer());

        QTcpSocket holding; // sends all but the end of its body and waits
        holding.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(holding.waitForConnected(2000));
        holding.write(request.chopped(10));
        QTRY_COMPARE(limited.bufferedRequestBytes(), qint64(request.size())); // the whole request set aside

        const auto refused = sendRaw(limited.port(), request);
        QCOMPARE(refused.status, 503);
        QCOMPARE(errorStatus(refused.body), QStringLiteral("UNAVAILABLE"));
        QCOMPARE(refused.header("Retry-After"), QByteArray("1"));

        holding.abort();
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
        QCOMPARE(sendRaw(limited.port(), request).status, 200);
        QCOMPARE(m_recorded, QStringList{"xxx"});
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
    }

    // Uploads arrive together, declaring more than the budget holds: as many as fit are admitted
    // at their header blocks and served whole; the others are refused there, before any of their
    // body, with an answer they can read, and the server reads on until they have written it all.
    void aBurstIsServedAsFarAsItFits_data()
    {
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("fit");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("sentFirst"); // of the body, with the header block
        QTest::newRow("four, three fit, a third of each body first") << 4 << 3 << 60000 << 20000;
        QTest::newRow("twelve, four fit, the header blocks first") << 12 << 4 << 200000 << 0;
    }

    void aBurstIsServedAsFarAsItFits()
    {
        QFETCH(int, uploads);
        QFETCH(int, fit);
        QFETCH(int, bodyBytes);
        QFETCH(int, sentFirst);
        const QByteArray body = "{\"data\":\"" + QByteArray(bodyBytes - 11, 'x') + "\"}";
        const QByteArray request = post("/record", body, bearer()); // a member's: only theirs take the budget
        const qsizetype firstPart = request.size() - body.size() + sentFirst;
        server::WorkspaceServer limited(*m_auth, *m_appCheck,
                                        {.maxBodyBytes = 256 * 1024, .maxBufferedBytes = fit * request.size() + 1024,
                                         .workerBodyBytes = 1024});
        limited.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString().left(3);
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        limited.start();
        m_recorded.clear();

        std::vector<std::unique_ptr<QTcpSocket>> clients;
        std::vector<QByteArray> answers(uploads);
        for (int i = 0; i < uploads; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *client = clients.back().get();
            connect(client, &QTcpSocket::readyRead, this, [client, &answer = answers[size_t(i)]] { answer += client->readAll(); });
            client->connectToHost(QHostAddress::LocalHost, limited.port());
            QVERIFY(client->waitForConnected(5000));
        }
        const auto count = [&answers](const QByteArray &status) {
            return int(std::count_if(answers.cbegin(), answers.cend(), [&status](const QByteArray &answer) {
                return answer.startsWith(QByteArray("HTTP/1.1 " + status)) && answer.contains("\r\n\r\n{");
            }));
        };
        for (const auto &client : clients)
            client->write(request.left(firstPart));
        QTRY_COMPARE(count("503"), uploads - fit);
        QCOMPARE(limited.bufferedRequestBytes(), fit * qint64(request.size()));
        for (const auto &client : clients)
            client->write(request.mid(firstPart));
        QTRY_COMPARE_WITH_TIMEOUT(count("200"), fit, 20000);
        QCOMPARE(count("503"), uploads - fit);
        QCOMPARE(m_recorded, QStringList(fit, QStringLiteral("xxx")));
        for (size_t i = 0; i < clients.size(); ++i) {
            if (answers[i].startsWith("HTTP/1.1 503"))
                QTRY_COMPARE(clients[i]->bytesToWrite(), 0); // all of it left: the server read on, no reset
        }
        for (const auto &client : clients)
            client->abort();
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
    }

    // Fifty uploads of 10 MB at once, each written in one call on a thread of its own, against the
    // program's own budget: every one is answered, the admitted ones 200, the others 503. None
    // is closed unanswered while the server is busy with an admitted one (its function holds
    // the server's thread a while, as a slow disk would); and the refused bodies are not read
    // and thrown away (which, with the system's buffers short, starved the admitted ones of
    // bytes): a refused upload's connection is closed right after its answer.
    void aBurstOfLargeUploadsIsAnsweredWhole()
    {
        constexpr int kUploads = 50;
        constexpr qsizetype kFileBytes = 10'000'000;
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.idleTimeout = std::chrono::milliseconds(1000)});
        std::atomic<int> served = 0;
        limited.add(QStringLiteral("upload"), [&served](const server::CallContext &call) {
            const QVariant file = call.dataMap().value(QStringLiteral("file"));
            if (file.toByteArray().size() != kFileBytes)
                throw server::FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("cut short"));
            if (served++ == 0)
                QThread::msleep(1500);
            return QVariant(true);
        }, server::FunctionRegistry::Access::SignedIn, server::FunctionRegistry::LongTexts::AsBytes);
        limited.start();
        const quint16 port = limited.port();
        const QByteArray body = "{\"data\":{\"file\":\"" + QByteArray(kFileBytes, 'A') + "\"}}";
        const QByteArray request = post("/upload", body, bearer(), "127.0.0.1:" + QByteArray::number(port));

        std::vector<int> statuses(kUploads, -1); // 0: closed with no answer
        std::vector<char> closedAfter(kUploads, 0); // the server hung up once it had answered
        std::atomic<int> done = 0;
        std::vector<std::thread> clients;
        for (int i = 0; i < kUploads; ++i) {
            clients.emplace_back([&, i] {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const timeval patience{60, 0}; // only a broken server waits this long
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
                QByteArray answer;
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL); // one write
                    char buffer[4096];
                    for (;;) {
                        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                        if (got <= 0)
                            break;
                        answer.append(buffer, got);
                        const qsizetype end = answer.indexOf("\r\n\r\n");
                        const auto length = QRegularExpression(QStringLiteral("Content-Length: *(\\d+)"))
                                                .match(QString::fromLatin1(answer.left(std::max<qsizetype>(end, 0))));
                        if (end > 0 && length.hasMatch() && answer.size() >= end + 4 + length.captured(1).toLongLong())
                            break; // the whole answer
                    }
                    // Then the connection ends; a server that read on would keep it open (a wait
                    // for that end, cut short only where it never comes).
                    const timeval shortPatience{3, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &shortPatience, sizeof shortPatience);
                    const ssize_t more = ::recv(fd, buffer, sizeof buffer, 0);
                    closedAfter[size_t(i)] = more == 0 || (more < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                }
                ::close(fd);
                const qsizetype end = answer.indexOf("\r\n\r\n");
                statuses[size_t(i)] = end > 0 && answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
                ++done;
            });
        }
        const auto joinClients = qScopeGuard([&clients] {
            for (std::thread &client : clients)
                client.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), kUploads, 120000);
        const int ok = int(std::count(statuses.cbegin(), statuses.cend(), 200));
        const int busy = int(std::count(statuses.cbegin(), statuses.cend(), 503));
        QVERIFY2(ok + busy == kUploads, qPrintable(QStringLiteral("%1 answered 200, %2 503, %3 otherwise (0: none)")
                                                       .arg(ok).arg(busy).arg(kUploads - ok - busy)));
        // As many as the budget holds beside each other, and at least one.
        QVERIFY(ok >= 1);
        QVERIFY(ok <= int(server::kMaxBufferedRequestBytes / request.size()));
        QCOMPARE(served.load(), ok);
        for (int i = 0; i < kUploads; ++i) {
            if (statuses[size_t(i)] == 503)
                QVERIFY2(closedAfter[size_t(i)], qPrintable(QStringLiteral("refused upload %1 was kept open").arg(i)));
        }
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
    }

    // A large body whose reading runs out of memory fails its call alone: it is answered 503, the
    // failure is logged once, and the server answers the next call.
    void largeBodyOutOfMemory()
    {
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.maxBodyBytes = 4096, .workerBodyBytes = 1});
        addFunctions(limited);
        std::atomic<int> decodes = 0;
        limited.setLargeBodyDecoder([&decodes](QByteArray body, bool longTextsAsBytes) -> std::optional<QVariant> {
            if (decodes++ == 0)
                throw std::bad_alloc();
            return server::callable::decodeRequest(std::move(body), longTextsAsBytes);
        });
        limited.start();
        m_recorded.clear();
        QTest::ignoreMessage(QtWarningMsg, "[server] Out of memory answering /record");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Out of memory")));
        const auto failed = sendRaw(limited.port(), post("/record", R"({"data":"lost"})"));
        QCOMPARE(failed.status, 503);
        QCOMPARE(errorStatus(failed.body), QStringLiteral("UNAVAILABLE"));
        QCOMPARE(failed.header("Retry-After"), QByteArray("1"));
        const auto next = sendRaw(limited.port(), post("/record", R"({"data":"kept"})"));
        QCOMPARE(next.status, 200);
        QCOMPARE(m_recorded, QStringList{"kept"});
        QCOMPARE(decodes.load(), 2);
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
    }

    // Connections that declare the largest body and send one byte of it have it set aside, and
    // take no memory for it: with a budget that holds them all, 200 of them stay open under an
    // address-space limit far below 200 bodies, and a call is still answered. The limit is set in
    // a child process, this test run again, so that it binds nothing else.
    void declaredBodiesTakeNoMemoryBeforeTheyArrive()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's shadow memory does not fit under an address-space limit");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizer's shadow memory does not fit under an address-space limit");
#endif
#endif
        constexpr char kInChild[] = "BRISKO_TEST_ADDRESS_SPACE_LIMIT";
        if (!qEnvironmentVariableIsSet(kInChild)) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kInChild), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
            QVERIFY(child.waitForFinished(180000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.right(2000).constData());
            QVERIFY2(child.exitCode() == 0, output.right(2000).constData());
            QVERIFY2(output.contains("PASS   : TestWorkspaceServer::declaredBodiesTakeNoMemoryBeforeTheyArrive"),
                     output.right(2000).constData());
            return;
        }

        // The largest body, a budget for 200 of them and a call, and deadlines that leave a loaded
        // machine time to open every connection.
        constexpr int kConnections = 200;
        const QByteArray head = "POST /record HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + bearer()
            + "Content-Length: " + QByteArray::number(server::kMaxRequestBodyBytes) + "\r\n\r\n{";
        const qint64 declared = head.size() - 1 + server::kMaxRequestBodyBytes;
        server::WorkspaceServer defaults(*m_auth, *m_appCheck,
                                         {.maxBufferedBytes = kConnections * declared + 64 * 1024,
                                          .connectionTimeout = std::chrono::minutes(3),
                                          .idleTimeout = std::chrono::minutes(2)});
        defaults.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        defaults.start();

        // Room for this process as it is and a gigabyte more: a sixth of what 200 declared bodies take.
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray statusText = status.readAll();
        const qsizetype at = statusText.indexOf("VmSize:");
        QVERIFY(at >= 0);
        const rlim_t used = rlim_t(statusText.mid(at + 7, statusText.indexOf('\n', at) - at - 7).trimmed().split(' ').first().toLongLong()) * 1024;
        const rlimit limit{used + (rlim_t(1) << 30), used + (rlim_t(1) << 30)};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

        std::vector<std::unique_ptr<QTcpSocket>> declaring;
        for (int i = 0; i < kConnections; ++i) {
            declaring.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *client = declaring.back().get();
            connect(client, &QTcpSocket::connected, client, [client, head] { client->write(head); });
            client->connectToHost(QHostAddress::LocalHost, defaults.port());
        }
        // Each has its whole request set aside, and the memory limit holds.
        QTRY_COMPARE_WITH_TIMEOUT(defaults.bufferedRequestBytes(), kConnections * declared, 60000);
        m_recorded.clear();
        const auto response = sendRaw(defaults.port(), post("/record", R"({"data":"through"})"));
        QCOMPARE(response.status, 200);
        QCOMPARE(m_recorded, QStringList{"through"});
        QVERIFY(std::all_of(declaring.cbegin(), declaring.cend(),
                            [](const auto &client) { return client->state() == QAbstractSocket::ConnectedState; }));
    }

    // Connections that send nothing take no share of the budget: with 2 000 of them open a call
    // is still answered, and each is closed once it has been idle for a while.
    void idleConnectionsNeitherCrowdOutCallsNorStay()
    {
        constexpr int kIdle = 2000;
        rlimit files{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
        const rlim_t needed = 2 * kIdle + 200; // both ends of each connection are in this process
        if (files.rlim_cur < needed) {
            if (files.rlim_max < needed)
                QSKIP("this process may not open enough files for the test");
            rlimit raised = files;
            raised.rlim_cur = needed;
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &raised), 0);
        }
        server::WorkspaceServer limited(*m_auth, *m_appCheck, {.maxBodyBytes = 4096, .idleTimeout = std::chrono::seconds(3)});
        limited.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        limited.start();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        int connected = 0; // ever: on a busy machine the first may already be closed for idling
        for (int i = 0; i < kIdle; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            connect(idle.back().get(), &QTcpSocket::connected, this, [&connected] { ++connected; });
            idle.back()->connectToHost(QHostAddress::LocalHost, limited.port());
        }
        QTRY_COMPARE_WITH_TIMEOUT(connected, kIdle, 60000);
        m_recorded.clear();
        const auto response = sendRaw(limited.port(), post("/record", R"({"data":"through"})"));
        QCOMPARE(response.status, 200);
        QCOMPARE(m_recorded, QStringList{"through"});
        const auto closed = [&idle] {
            return std::all_of(idle.cbegin(), idle.cend(),
                               [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 60000);
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // A connection that has not finished its request is closed, unanswered, once it has sent
    // nothing for the idle time-out, or at the connection's deadline however it trickles on;
    // what it held of the budget comes back.
    void stalledConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("trickleMs"); // a byte of the header block this often; 0: never
        QTest::addColumn<int>("closedAfterMs");
        const QByteArray head = "POST /record HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        QTest::newRow("nothing") << QByteArray() << 400 << 60000 << 0 << 400;
        QTest::newRow("nothing, the deadline first") << QByteArray() << 60000 << 800 << 0 << 800;
        QTest::newRow("part of the header block") << head << 400 << 60000 << 0 << 400;
        QTest::newRow("the body cut short") << head + "Content-Length: 20\r\n\r\n{\"data\"" << 400 << 60000 << 0 << 400;
        QTest::newRow("part of the header block, the deadline first") << head << 60000 << 800 << 0 << 800;
        QTest::newRow("a byte now and then") << head << 1500 << 3000 << 50 << 3000;
    }

    void stalledConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, idleMs);
        QFETCH(int, deadlineMs);
        QFETCH(int, trickleMs);
        QFETCH(int, closedAfterMs);
        server::WorkspaceServer limited(*m_auth, *m_appCheck,
                                        {.maxBodyBytes = 4096,
                                         .connectionTimeout = std::chrono::milliseconds(deadlineMs),
                                         .idleTimeout = std::chrono::milliseconds(idleMs)});
        limited.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            m_recorded << call.data.toString();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        limited.start();
        m_recorded.clear();
        QElapsedTimer clock;
        clock.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, limited.port());
        QVERIFY(socket.waitForConnected(5000));
#ifdef Q_OS_LINUX
        QTRY_COMPARE(limited.waitingConnections(), 1); // accepted, and waiting apart
#endif
        if (!sent.isEmpty()) {
            socket.write(sent);
            QTRY_COMPARE(limited.bufferedRequestBytes(), setAsideFor(sent));
            QCOMPARE(limited.waitingConnections(), 0);
        }
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &socket, [&socket] { socket.write("X"); });
        connect(&socket, &QTcpSocket::disconnected, &trickle, &QTimer::stop);
        if (trickleMs > 0)
            trickle.start(trickleMs);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 60000);
        QVERIFY2(clock.elapsed() >= closedAfterMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(socket.readAll().isEmpty());
        QTRY_COMPARE(limited.bufferedRequestBytes(), 0);
        QCOMPARE(limited.waitingConnections(), 0);
        QVERIFY(m_recorded.isEmpty());
    }

    // A connection that is quiet at first and then sends its request is answered as any other.
    void callAfterAQuietStart()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
#ifdef Q_OS_LINUX
        QTRY_COMPARE(m_server->waitingConnections(), 1);
#endif
        m_recorded.clear();
        socket.write(post("/record", R"({"data":"late"})", {}, hostWithPort()));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200"));
        QCOMPARE(m_recorded, QStringList{"late"});
        QCOMPARE(m_server->waitingConnections(), 0);
    }

    // A burst of connections completes its handshakes while the server is busy elsewhere (its
    // event loop not running): the listen backlog holds them all, none waits for the system to
    // try again a second later.
    void aBurstConnectsWhileTheServerIsBusy()
    {
        constexpr int kBurst = 400; // well past the system's usual backlog of 50
        server::WorkspaceServer burst(*m_auth, *m_appCheck, {.maxBodyBytes = 4096});
        burst.start();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(burst.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<pollfd> clients;
        const auto closeAll = qScopeGuard([&clients] {
            for (const pollfd &client : clients)
                ::close(client.fd);
        });
        for (int i = 0; i < kBurst; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            clients.push_back(pollfd{fd, POLLOUT, 0});
            const int connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            QVERIFY2(connected == 0 || errno == EINPROGRESS, std::strerror(errno));
        }
        // Without the backlog, the handshakes past it would finish a second later at the earliest.
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        while (done < kBurst && clock.elapsed() < 900) {
            ::poll(clients.data(), nfds_t(clients.size()), 50);
            done = int(std::count_if(clients.cbegin(), clients.cend(), [](const pollfd &client) {
                return (client.revents & POLLOUT) != 0 && (client.revents & (POLLERR | POLLHUP)) == 0;
            }));
        }
        QCOMPARE(done, kBurst);
    }

    // In a burst, connections wait for their turn longer than the idle time-out, having sent their
    // requests: they are read and answered, never closed as idle.
    void aLongWaitForTheTurnIsNotIdling()
    {
        constexpr int kCalls = 40;
        server::WorkspaceServer slow(*m_auth, *m_appCheck,
                                     {.maxBodyBytes = 4096, .idleTimeout = std::chrono::milliseconds(300), .requestsPerTurn = 1});
        slow.add(QStringLiteral("record"), [this](const server::CallContext &call) {
            QThread::msleep(20); // a slow function: the last connections wait well past the idle time-out
            m_recorded << call.data.toString();
            return QVariant();
        }, server::FunctionRegistry::Access::Anyone);
        slow.start();
        m_recorded.clear();
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < kCalls; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, slow.port());
            QVERIFY(clients.back()->waitForConnected(5000));
            clients.back()->write(post("/record", R"({"data":")" + QByteArray::number(i) + R"("})"));
            QVERIFY(clients.back()->waitForBytesWritten(5000));
        }
        const auto allClosed = [&clients] {
            return std::all_of(clients.cbegin(), clients.cend(),
                               [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 60000);
        for (const auto &client : clients)
            QVERIFY(client->readAll().startsWith("HTTP/1.1 200"));
        QCOMPARE(m_recorded.size(), kCalls);
    }

    // Requests that are whole at the same moment go to their functions a few dozen per turn of the
    // event loop, so the first answers leave before the last requests have run.
    void aBurstIsAnsweredAFewDozenAtATime()
    {
        const int kCalls = 6 * server::RequestLimits{}.requestsPerTurn;
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        int connected = 0;
        for (int i = 0; i < kCalls; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            connect(clients.back().get(), &QTcpSocket::connected, this, [&connected] { ++connected; });
            clients.back()->connectToHost(QHostAddress::LocalHost, m_server->port());
        }
        QTRY_COMPARE(connected, kCalls);
        m_recorded.clear();
        qsizetype runAtFirstAnswer = -1;
        int answered = 0;
        std::vector<QByteArray> received(kCalls);
        for (int i = 0; i < kCalls; ++i) {
            QTcpSocket *client = clients[size_t(i)].get();
            QByteArray &bytes = received[size_t(i)];
            connect(client, &QTcpSocket::readyRead, this, [&, client] {
                if (runAtFirstAnswer < 0)
                    runAtFirstAnswer = m_recorded.size();
                const bool counted = bytes.size() >= 12;
                bytes += client->readAll();
                if (!counted && bytes.size() >= 12 && bytes.startsWith("HTTP/1.1 200"))
                    ++answered;
            });
            // Written and sent before the event loop runs again: all whole at once.
            client->write(post("/record", R"({"data":")" + QByteArray::number(i) + R"("})"));
            QVERIFY(client->waitForBytesWritten(5000));
        }
        QTRY_COMPARE(answered, kCalls);
        QVERIFY2(runAtFirstAnswer <= kCalls / 2, qPrintable(QString::number(runAtFirstAnswer)));
        QStringList expected;
        for (int i = 0; i < kCalls; ++i)
            expected << QString::number(i);
        QStringList run = m_recorded;
        run.sort();
        expected.sort();
        QCOMPARE(run, expected);
    }

    // An answer leaves once what its call wrote is on the disk, never before; the disk's sync runs
    // beside the server, which reads and runs the next calls meanwhile.
    void anAnswerLeavesOnceItsWriteIsOnTheDisk()
    {
        QTemporaryDir dir;
        std::atomic<int> syncs = 0;
        QSemaphore released;
        auto workspace = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")), {.onSync = [&] {
            ++syncs;
            released.acquire();
        }});
        const auto letGo = qScopeGuard([&released] { released.release(100); });
        server::WorkspaceServer writing(*m_auth, *m_appCheck, {.maxBodyBytes = 4096});
        writing.setFirestore(workspace.get());
        writing.add(QStringLiteral("keep"), [](const server::CallContext &call) {
            call.firestore->doc(QStringLiteral("kept/") + call.data.toString()).setNow({{QStringLiteral("n"), 1}});
            return QVariant(call.data);
        }, server::FunctionRegistry::Access::Anyone);
        writing.start();

        const auto call = [&writing](const QByteArray &id) {
            auto client = std::make_unique<QTcpSocket>();
            client->connectToHost(QHostAddress::LocalHost, writing.port());
            if (client->waitForConnected(5000))
                client->write(post("/keep", R"({"data":")" + id + R"("})"));
            return client;
        };
        const auto first = call("a");
        QTRY_COMPARE(syncs.load(), 1); // its write is done, and its sync held
        QVERIFY(workspace->doc(QStringLiteral("kept/a")).getNow().exists());
        // The server goes on: the next call runs while the first one's sync is held.
        const auto second = call("b");
        QTRY_VERIFY(workspace->doc(QStringLiteral("kept/b")).getNow().exists());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(first->bytesAvailable(), 0);
        QCOMPARE(first->state(), QAbstractSocket::ConnectedState);

        released.release(); // the first group: the first answer leaves, the second waits for its own
        QTRY_VERIFY(first->state() == QAbstractSocket::UnconnectedState);
        QVERIFY(first->readAll().startsWith("HTTP/1.1 200"));
        QTRY_COMPARE(syncs.load(), 2);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(second->bytesAvailable(), 0);

        released.release();
        QTRY_VERIFY(second->state() == QAbstractSocket::UnconnectedState);
        QVERIFY(second->readAll().startsWith("HTTP/1.1 200"));
    }

    void expiredTokenIsRefused()
    {
        const QDateTime start = m_now;
        m_now = m_now.addSecs(2 * 3600);
        const auto response = sendRaw(m_server->port(), post("/echo", R"({"data":{}})", bearer(), hostWithPort()));
        m_now = start;
        QCOMPARE(response.status, 401);
        QCOMPARE(errorStatus(response.body), QStringLiteral("UNAUTHENTICATED"));
    }

    void publicFunctionWithoutToken()
    {
        const auto response = sendRaw(m_server->port(), post("/publicInfo", R"({"data":null})", {}, hostWithPort()));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body.value(QStringLiteral("result")).toString(), QStringLiteral("anonymous"));
    }

    // A handler's failure, or that of the rest of a call whose work went to a worker, answers alike.
    void handlerFailures_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        for (const QByteArray &function : {QByteArray("failing"), QByteArray("later")}) {
            QTest::addRow("%s: function error", function.constData()) << function << QByteArray("function") << 400 << "FAILED_PRECONDITION" << "Not yet.";
            QTest::addRow("%s: cloud error", function.constData()) << function << QByteArray("cloud") << 404 << "NOT_FOUND" << "No such chat.";
            QTest::addRow("%s: anything else", function.constData()) << function << QByteArray("crash") << 500 << "INTERNAL" << "INTERNAL";
            QTest::addRow("%s: out of memory", function.constData())
                << function << QByteArray("memory") << 503 << "UNAVAILABLE" << "The local server is out of memory. Try again in a moment.";
        }
        QTest::newRow("later: handed on again") << QByteArray("later") << QByteArray("again") << 500 << "INTERNAL" << "INTERNAL";
    }

    void handlerFailures()
    {
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, mode);
        QFETCH(int, httpStatus);
        QFETCH(QString, status);
        QFETCH(QString, message);
        if (mode == "crash")
            QTest::ignoreMessage(QtWarningMsg, QByteArray("[server] " + function + " failed: secret internals").constData());
        if (mode == "again")
            QTest::ignoreMessage(QtWarningMsg, "[server] later failed: the rest of a call handed to a worker handed itself on again");
        if (mode == "memory")
            QTest::ignoreMessage(QtWarningMsg, QByteArray("[server] Out of memory answering " + function).constData());
        const auto response = sendRaw(m_server->port(),
                                      post("/" + function, R"({"data":{"mode":")" + mode + R"("}})", bearer(), hostWithPort()));
        QCOMPARE(response.status, httpStatus);
        const QJsonObject error = response.body.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("status")).toString(), status);
        QCOMPARE(error.value(QStringLiteral("message")).toString(), message);
        if (mode == "function")
            QCOMPARE(error.value(QStringLiteral("details")).toObject().value(QStringLiteral("retry")).toInt(), 3);
    }

    // Work handed to a worker runs there; the rest of the call runs on the server's thread and
    // answers. Once the server is gone, the rest never runs and nothing answers.
    void deferredWork()
    {
        const auto response = sendRaw(m_server->port(), post("/later", R"({"data":{"mode":"ok"}})", bearer(), hostWithPort()));
        QCOMPARE(response.status, 200);
        const QJsonObject result = response.body.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("workOnWorker")).toBool(), true);
        QCOMPARE(result.value(QStringLiteral("restHere")).toBool(), true);

        auto other = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck);
        auto started = std::make_shared<QSemaphore>();
        auto release = std::make_shared<QSemaphore>();
        auto restRan = std::make_shared<std::atomic<bool>>(false);
        other->add(QStringLiteral("held"), [started, release, restRan](const server::CallContext &) {
            return server::deferCall(QtConcurrent::run([started, release, restRan] {
                started->release();
                release->acquire();
                return std::function<QVariant()>([restRan] {
                    restRan->store(true);
                    return QVariant();
                });
            }));
        }, server::FunctionRegistry::Access::Anyone);
        other->start();
        // However the test ends, the worker is not left waiting.
        const auto letGo = qScopeGuard([release] { release->release(); });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, other->port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(post("/held", R"({"data":null})", {}, "127.0.0.1:" + QByteArray::number(other->port())));
        QTRY_COMPARE(started->available(), 1);
        other.reset();
        release->release();
        QThreadPool::globalInstance()->waitForDone(5000);
        QTest::qWait(50);
        QVERIFY(!restRan->load());
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!socket.readAll().startsWith("HTTP/1.1 200"));
    }

    void resultEncoding()
    {
        const QJsonValue big = server::callable::encode(QVariant(qlonglong(12345678901234567)));
        QCOMPARE(big.toObject().value(QStringLiteral("value")).toString(), QStringLiteral("12345678901234567"));
        QCOMPARE(big.toObject().value(QStringLiteral("@type")).toString(),
                 QStringLiteral("type.googleapis.com/google.protobuf.Int64Value"));
        QCOMPARE(server::callable::encode(QVariant(42)).toInteger(), 42);
        QCOMPARE(server::callable::encode(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)).toString(),
                 QStringLiteral("2026-01-02T03:04:05.006Z"));
        QCOMPARE(server::callable::encode(QVariant()), QJsonValue(QJsonValue::Null));
    }

    // A short answer goes out in one write (one segment, one wake-up of the client); a long body
    // follows its head uncopied. Either way the client reads the whole answer, then the close.
    void answersAsWritten_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("headOnly");
        QTest::addColumn<int>("writes");
        QTest::newRow("short") << QByteArray(R"({"result":1})") << false << 1;
        QTest::newRow("empty") << QByteArray() << false << 1;
        QTest::newRow("head only") << QByteArray(100, 'x') << true << 1;
        QTest::newRow("just under the joined size") << QByteArray(server::kJoinedBodyBytes - 1, 'j') << false << 1;
        QTest::newRow("long") << QByteArray(server::kJoinedBodyBytes, 'l') << false << 2;
    }
    void answersAsWritten()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, headOnly);
        QFETCH(int, writes);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        CountingSocket answering;
        answering.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY(answering.waitForConnected(5000));
        QVERIFY(listener.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> client(listener.nextPendingConnection());
        QByteArray received;
        connect(client.get(), &QTcpSocket::readyRead, this, [&] { received += client->readAll(); });

        const server::HttpReply reply{200, "application/json", {{"X-Test", "1"}}, body, headOnly};
        server::sendReply(&answering, reply);
        QCOMPARE(answering.writes, writes);
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
        received += client->readAll();
        QCOMPARE(received, reply.toBytes());
        QVERIFY(received.contains(QByteArray("Content-Length: " + QByteArray::number(body.size()) + "\r\n")));
    }

    // Closing the server with a connection still in its header block and another admitted but
    // waiting for its body must neither crash nor answer afterwards.
    void destroyedWithOpenConnections()
    {
        auto other = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck);
        other->add(QStringLiteral("echo"), [this](const server::CallContext &call) { m_lastCall = call; return QVariant(); });
        other->start();
        QTcpSocket silent, inHeaders, inBody;
        silent.connectToHost(QHostAddress::LocalHost, other->port());
        QVERIFY(silent.waitForConnected(2000));
#ifdef Q_OS_LINUX
        QTRY_COMPARE(other->waitingConnections(), 1);
#endif
        inHeaders.connectToHost(QHostAddress::LocalHost, other->port());
        inBody.connectToHost(QHostAddress::LocalHost, other->port());
        QVERIFY(inHeaders.waitForConnected(2000) && inBody.waitForConnected(2000));
        const QByteArray headers = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        const QByteArray partBody = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + bearer()
            + "Content-Length: 20\r\n\r\n{\"data\"";
        inHeaders.write(headers);
        inBody.write(partBody);
        QTRY_COMPARE(other->bufferedRequestBytes(), setAsideFor(headers) + setAsideFor(partBody));
        m_lastCall = {};
        other.reset();
        QTRY_COMPARE(inBody.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(inHeaders.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(silent.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(m_lastCall.function.isEmpty());
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_onWorker.reset();
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceServer)
#include "test_workspace_server.moc"
