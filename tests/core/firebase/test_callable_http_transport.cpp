/*
 * Exercises the callable-function client end to end over loopback sockets. Table rows become a
 * scripted reply, the call's task is waited for, and its result or error is compared as JSON text
 * or an error code before the peer's record of requests is checked. Client and peers share the
 * test thread, except in the one test that ends a thread, so a peer answers only while the test
 * waits and the event loop turns. Connections are pooled per thread, so the tests share one pool;
 * each peer listens on a port of its own, and the pool's counters are compared as differences.
 */
#include "cloud/last_holds.h"
#include "src/core/firebase/base64_text.h"
#include "src/core/firebase/callable_http_transport.h"
#include "src/core/firebase/http_exchange.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/json_variant_reader.h"
#include "tests/core/firebase/callable_server_fixture.h"
#include "tests/core/firebase/raw_http_peer.h"
#include "tests/core/firebase/wait_or_throw.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>

using namespace std::chrono_literals;

namespace {

// Whether every list in `value` is built at its size, with no spare capacity.
bool noSpareCapacity(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        // An empty list passes when its capacity is zero as well. The elements are checked by the
        // same function, so a list deep inside maps and lists is reached too.
        return list.capacity() == list.size() && std::all_of(list.cbegin(), list.cend(), noSpareCapacity);
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        // Iterating a QVariantMap yields its values, so the recursion sees those and not the keys.
        return std::all_of(map.cbegin(), map.cend(), noSpareCapacity);
    }
    // Whatever is neither exactly a QVariantList nor a QVariantMap ends the descent and passes; a
    // QStringList's capacity, for instance, is not looked at.
    return true;
}

// A JSON array of `count` elements `element`.
QByteArray jsonArray(const QByteArray &element, int count)
{
    // The element goes in as it stands, so it must already be valid JSON: "7" three times gives
    // [7,7,7], and a count of zero gives [].
    QByteArray text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + element;
    return text + ']';
}

// What the attestation source does in a row.
enum class AppCheck { None, Empty, Token, Slow, Fails };

// Finishes without suspending, so the token is there as soon as the source is asked. The parameter
// is taken by value because the coroutine's frame must own it.
QCoro::Task<std::optional<QString>> tokenNow(std::optional<QString> token)
{
    co_return token;
}

// Answers after 600 ms, six times the wait that call() sets, so the request has to leave before
// this token exists.
QCoro::Task<std::optional<QString>> tokenLate()
{
    co_await QCoro::sleepFor(600ms);
    co_return QStringLiteral("too-late");
}

// The short sleep suspends the coroutine first, so the exception comes up later, out of the event
// loop, and not while the source is being called.
QCoro::Task<std::optional<QString>> tokenFails()
{
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("attestation provider is down");
}

// Returns a function and not a task: a task can be awaited for one result only, so every request
// for a token has to start a new one.
CallableTokenSource appCheckSource(AppCheck mode)
{
    switch (mode) {
    // No token and an empty token are two different answers of a source, and call() expects both
    // to leave the header out.
    case AppCheck::None: return [] { return tokenNow(std::nullopt); };
    case AppCheck::Empty: return [] { return tokenNow(QString()); };
    case AppCheck::Token: return [] { return tokenNow(QStringLiteral("ac-token")); };
    case AppCheck::Slow: return [] { return tokenLate(); };
    case AppCheck::Fails: return [] { return tokenFails(); };
    }
    // The enumerators all return above; this is for a value outside the enum and gives the
    // function a return on every path.
    return {};
}

// A value as JSON text, so results compare with their integer/double kind and null-ness.
QString jsonText(const QVariant &value)
{
    // A JSON document has an array or an object at its top, so the value is wrapped in an array to
    // let plain values through: 3 becomes [3] and a null becomes [null]. That is why expected
    // results in the tables carry an extra pair of brackets.
    QJsonArray wrapper{CallableHttpTransport::encode(value)};
    return QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
}

// The type tag that marks a wrapped 64-bit integer. The number travels as text, because a JSON
// number read as a double is exact only up to 2^53.
const QString kInt64 = QStringLiteral("type.googleapis.com/google.protobuf.Int64Value");

// How a misbehaving peer ends the exchange after writing its bytes.
enum class Ending { KeepOpen, Close, Reset };

// A body in the "deflate" content coding (a zlib stream).
QByteArray deflated(const QByteArray &bytes)
{
    return qCompress(bytes).mid(4); // qCompress puts the length in front of the stream
}

// A body in the "gzip" content coding: one gzip member around the same compressed data.
QByteArray gzipped(const QByteArray &bytes)
{
    // Gzip stores its trailer numbers with the lowest byte first, whatever the machine's own
    // order: 0x01020304 comes out as 04 03 02 01.
    const auto littleEndian = [](quint32 value) {
        QByteArray four(4, '\0');
        for (int i = 0; i < 4; ++i)
            four[i] = char((value >> (8 * i)) & 0xff);
        return four;
    };
    // The register starts with all bits set and is inverted once the last byte is in; both steps
    // belong to this checksum, and without either a gzip reader would find a mismatch.
    quint32 crc = 0xffffffffu; // CRC-32, as gzip's trailer holds it
    for (const char byte : bytes) {
        // The cast keeps a byte above 0x7f from being sign-extended where char is signed: 0xe9
        // would otherwise flip the upper 24 bits of the register too.
        crc ^= quint8(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in exactly when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The length is passed because the header holds zero bytes; read as a C string it would end
    // after three bytes.
    const QByteArray header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // A zlib stream is two header bytes, the compressed data and a four-byte checksum. Cutting
    // both ends off leaves the bare data that gzip frames with its own header, the CRC and the
    // size before compression.
    return header + deflated(bytes).mid(2).chopped(4) + littleEndian(crc) + littleEndian(quint32(bytes.size()));
}

QByteArray okHead(const QByteArray &headers)
{
    // Each extra header must bring its own CRLF, since the blank line is appended right after
    // them. With no extra headers the reply states no length, and its body then runs until the
    // connection closes.
    return RawHttpPeer::head("200 OK", "Content-Type: application/json\r\n" + headers);
}

QByteArray lengthHeader(qsizetype length)
{
    // The length is whatever the caller says and need not match the body; several rows announce
    // more than they send.
    return "Content-Length: " + QByteArray::number(length) + "\r\n";
}

// The call's outcome: its result as JSON text, or "error <code>".
QString outcomeOf(QCoro::Task<QVariant> task)
{
    // Only ServerFunctionError becomes an outcome. An exception of another type leaves this
    // function and fails the test, so it can't pass for an expected error.
    try {
        return jsonText(test_support::waitOrThrow(std::move(task)));
    } catch (const ServerFunctionError &e) {
        // Results begin with a bracket, so an error code can't be mistaken for one.
        return QStringLiteral("error ") + e.code();
    }
}

} // namespace

// Lets the enums be columns of a test table, whose values travel through Qt's metatype system. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(AppCheck)
Q_DECLARE_METATYPE(Ending)

class TestCallableHttpTransport : public QObject {
    Q_OBJECT

private:
    // Adds one row of the call table. An empty `resultJson` means the call must fail with
    // `code`, `message` and (when not empty) `detailsJson`.
    struct Row {
        // The defaults let a row name only what it is about. Designated initialisers must follow
        // the order of these declarations, so moving a field breaks the rows that set it together
        // with its neighbours.
        const char *name = "";
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "application/json";
        QString resultJson{};
        QString code{};
        QString message{};
        QString detailsJson{};
        // Request side.
        std::optional<QString> idToken = QStringLiteral("id-token");
        AppCheck appCheck = AppCheck::Token;
        int timeoutMs = 10000;
        // Goes into the fixture's reply. The time-out row sets it, so that the call ends by its
        // own clock and not by an answer.
        bool hold = false;
        // Sends the call to a closed port instead of to the fixture, which then must not record a
        // request.
        bool refused = false;
        QVariant data = QVariantMap{{QStringLiteral("n"), 1}};
    };
    static void add(const Row &r)
    {
        // The order and types here must match the columns that call_data() adds. The optional
        // token is split in two columns: signed out and signed in with an empty token both put an
        // empty string in the first, and only the flag tells them apart.
        QTest::newRow(r.name) << r.status << r.body << r.contentType << r.resultJson << r.code
                              << r.message << r.detailsJson << QVariant::fromValue(r.idToken.value_or(QString()))
                              << r.idToken.has_value() << r.appCheck << r.timeoutMs << r.hold
                              << r.refused << r.data;
    }

private slots:
    void call_data();
    // Scripts the fixture with the row's reply, calls through the platform object, checks the
    // outcome and then the request the fixture recorded. Failing rows go through the request
    // checks as well, so a row about a bad reply also shows that the request was right.
    void call()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, resultJson);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, detailsJson);
        QFETCH(QVariant, idToken);
        QFETCH(bool, signedIn);
        QFETCH(AppCheck, appCheck);
        QFETCH(int, timeoutMs);
        QFETCH(bool, hold);
        QFETCH(bool, refused);
        QFETCH(QVariant, data);

        CallableServerFixture server;
        // Stops at once if the fixture has no port; otherwise the later checks would fail for a
        // reason unrelated to the row.
        QVERIFY(server.port() != 0);
        // The lambda refers to the row's variables. They are declared before the server and so
        // outlive it.
        server.reply = [&](const CallableServerFixture::Request &) {
            return CallableServerFixture::Reply{status, body, contentType, hold};
        };

        HttpFunctionsPlatform functions;
        functions.setProjectId(QStringLiteral("brisko-test"));
        // A region that is a whole origin replaces the usual host name, which is how the call is
        // brought to loopback. The slash at the end is deliberate: the path checked below must
        // still be /fn and not //fn.
        functions.setRegion(refused ? QStringLiteral("http://127.0.0.1:%1/").arg(CallableServerFixture::closedPort())
                                    : server.origin() + QLatin1Char('/'));
        // Puts the optional together again from its two columns, so that an empty token stays
        // distinct from no token.
        const std::optional<QString> token = signedIn ? std::optional(idToken.toString()) : std::nullopt;
        functions.setIdTokenSource([token] { return tokenNow(token); });
        functions.setAppCheckTokenSource(appCheckSource(appCheck));
        // Lies between the failing source's 1 ms and the slow source's 600 ms: the first fails
        // within the wait, the second outlasts it.
        functions.setAppCheckWait(100ms);

        const HttpCallable fn = functions.httpsCallable(QStringLiteral("fn"),
                                                        CallableOptions{.timeout = std::chrono::milliseconds(timeoutMs)});
        // One of the two is filled, depending on how the call ends. Other exception types are not
        // caught and end the test.
        std::optional<QVariant> result;
        std::optional<ServerFunctionError> error;
        try {
            result = test_support::waitOrThrow(fn.call(data));
        } catch (const ServerFunctionError &e) {
            error = e;
        }

        // An empty text can stand for failure because jsonText() never returns one: even a null
        // result gives [null].
        if (resultJson.isEmpty()) {
            QVERIFY2(error, qPrintable(QStringLiteral("succeeded with ") + jsonText(result.value_or(QVariant()))));
            QCOMPARE(error->code(), code);
            if (!message.isEmpty())
                QCOMPARE(error->message(), message);
            else
                QVERIFY(!error->message().isEmpty()); // the network client's own words
            QCOMPARE(error->toString(), QStringLiteral("[functions/") + code + QStringLiteral("] ") + error->message());
            // A null that the server sent as details still counts as details and is expected as
            // [null]; an empty column means that hasDetails() must be false.
            if (detailsJson.isEmpty())
                QVERIFY(!error->hasDetails());
            else
                QCOMPARE(jsonText(error->details()), detailsJson);
        } else {
            QVERIFY2(result, error ? qPrintable(error->toString()) : "no result");
            QCOMPARE(jsonText(*result), resultJson);
        }

        // Returns before the request checks, as front() on an empty vector is undefined.
        if (refused) {
            QVERIFY(server.requests.empty());
            return;
        }
        // One request also means no retry, including after replies such as 503. The count has to
        // be checked before front() is used.
        QCOMPARE(int(server.requests.size()), 1);
        const auto &request = server.requests.front();
        QCOMPARE(request.path, QStringLiteral("/fn"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        // A signed-out call and one with an empty token must look alike on the wire: neither sends
        // "Bearer " with nothing after it.
        QCOMPARE(request.headers.value("authorization"),
                 token && !token->isEmpty() ? "Bearer " + token->toUtf8() : QByteArray());
        // The comparison above would also accept a header that is present but empty, so its
        // absence is checked by itself.
        QCOMPARE(request.headers.contains("authorization"), token && !token->isEmpty());
        // A late attestation token is left out rather than waited for: had the call waited, the
        // request would carry it.
        QCOMPARE(request.headers.contains("x-firebase-appcheck"), appCheck == AppCheck::Token);
        if (appCheck == AppCheck::Token)
            QCOMPARE(request.headers.value("x-firebase-appcheck"), QByteArray("ac-token"));
        const QJsonObject expectedBody{{QStringLiteral("data"), CallableHttpTransport::encode(data)}};
        // Comparing the parsed objects ignores spacing and the order of keys; the byte comparison
        // that follows is the stricter one.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), expectedBody);
        // Byte for byte what the JSON writer makes of the whole, however the request was put together.
        QVERIFY(request.body == QJsonDocument(expectedBody).toJson(QJsonDocument::Compact));
    }

    // Peers that answer badly: the call fails with a clear code, the request reaches the peer
    // exactly once, and nothing follows a redirect.
    void misbehavingPeer_data()
    {
        QTest::addColumn<QByteArray>("response"); // "%OTHER%" stands for a second peer's origin
        QTest::addColumn<Ending>("ending");
        // In the form that outcomeOf() returns: "[1]" for a result of 1, "error unavailable" for a
        // failure with that code.
        QTest::addColumn<QString>("outcome");

        // Twelve bytes long, which is the length that the chunk sizes and totals in the rows below
        // have to add up to.
        const QByteArray one = R"({"result":1})";
        QTest::newRow("complete reply, then close") << okHead(lengthHeader(one.size())) + one << Ending::Close << "[1]";
        // An interim head has no body and is not the answer, so the reader must go on to the next
        // head, which here comes in the same bytes. As the connection stays open, only
        // Content-Length tells it where the body ends.
        QTest::newRow("102 Processing, then the reply")
            << RawHttpPeer::head("102 Processing", {}) + okHead(lengthHeader(one.size())) + one << Ending::KeepOpen << "[1]";
        QTest::newRow("103 Early Hints twice, then the reply")
            << RawHttpPeer::head("103 Early Hints", "Link: </a.css>; rel=preload\r\n")
                   + RawHttpPeer::head("103 Early Hints", "Link: </b.js>; rel=preload\r\n") + okHead(lengthHeader(one.size())) + one
            << Ending::KeepOpen << "[1]";
        QTest::newRow("100 Continue nobody asked for, then the reply")
            << RawHttpPeer::head("100 Continue", {}) + okHead(lengthHeader(one.size())) + one << Ending::Close << "[1]";
        // Unlike the other 1xx replies, 101 is not skipped while waiting for a later head: it ends
        // the exchange, and with a status that has no code of its own the call fails as unknown.
        QTest::newRow("101 Switching Protocols") << RawHttpPeer::head("101 Switching Protocols", "Upgrade: websocket\r\n")
                                                 << Ending::KeepOpen << "error unknown";
        QTest::newRow("interim reply, then close") << RawHttpPeer::head("102 Processing", {}) << Ending::Close
                                                   << "error unavailable";
        // The chunks carry 5 and 7 bytes, together the 12 of the JSON text, and split it inside
        // the key. The extension after the semicolon has to be ignored, and the zero chunk must
        // end the body since the peer doesn't close.
        QTest::newRow("chunked reply") << okHead("Transfer-Encoding: chunked\r\n") + "5;x=y\r\n{\"res\r\n7\r\nult\":1}\r\n0\r\n\r\n"
                                       << Ending::KeepOpen << "[1]";
        // The one chunk holds the whole JSON text, but the zero chunk never comes. Text that
        // happens to parse must not pass for a complete reply.
        QTest::newRow("chunked reply cut short") << okHead("Transfer-Encoding: chunked\r\n") + "c\r\n{\"result\":1}"
                                                 << Ending::Close << "error unavailable";
        // The connection stays open here, so a reader that went on waiting for a proper head would
        // end as deadline-exceeded. The expected code shows that the bytes are refused when read.
        QTest::newRow("reply that is not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << Ending::KeepOpen
                                                << "error unavailable";
        const QByteArray two = deflated(R"({"result":2})");
        // Content-Length counts the bytes on the wire, so it is taken from the compressed body and
        // not from the JSON text.
        QTest::newRow("compressed reply")
            << okHead("Content-Encoding: deflate\r\n" + lengthHeader(two.size())) + two << Ending::KeepOpen << "[2]";
        // Following 307 or 308 would repeat the POST, with its parameters and bearer token, to the
        // other origin. All five statuses must therefore end the call, and misbehavingPeer()
        // checks that the second peer saw nothing.
        for (const QByteArray status : {"301 Moved Permanently", "302 Found", "303 See Other",
                                        "307 Temporary Redirect", "308 Permanent Redirect"}) {
            // The name is a temporary, which is enough because QTest copies a row's tag.
            QTest::newRow(QByteArray("redirect " + status.left(3) + " to another origin").constData())
                << RawHttpPeer::head(status, "Location: %OTHER%/fn\r\nContent-Length: 0\r\n")
                << Ending::KeepOpen << "error unknown";
        }
        // Even when not a byte of an answer came, the request had reached the peer, so the call
        // fails instead of trying again on a new connection.
        QTest::newRow("close before any reply") << QByteArray() << Ending::Close << "error unavailable";
        QTest::newRow("reset before any reply") << QByteArray() << Ending::Reset << "error unavailable";
        // Forty bytes are declared and twelve arrive. The JSON text is complete, yet the missing
        // 28 bytes make the transfer a failed one.
        QTest::newRow("valid JSON cut short, close") << okHead(lengthHeader(40)) + one << Ending::Close
                                                     << "error unavailable";
        QTest::newRow("valid JSON cut short, reset") << okHead(lengthHeader(40)) + one << Ending::Reset
                                                     << "error unavailable";
        const QByteArray garbage(16, 'x');
        // A body that can't be decoded counts as a failed transfer, hence unavailable; a body that
        // arrives whole but isn't JSON is internal in the call table.
        QTest::newRow("corrupt gzip")
            << okHead("Content-Encoding: gzip\r\n" + lengthHeader(garbage.size())) + garbage << Ending::KeepOpen
            << "error unavailable";
        // The bytes are plain JSON all the same. The header decides: an unknown coding is refused,
        // not tried as if it were absent.
        QTest::newRow("unknown content coding")
            << okHead("Content-Encoding: br\r\n" + lengthHeader(one.size())) + one << Ending::KeepOpen
            << "error unavailable";
        const QByteArray long_ = deflated(R"({"result":")" + QByteArray(2000, 'a') + R"("})");
        // The header declares the full size while half is sent, so both the length and the zlib
        // stream stay unfinished when the peer closes.
        QTest::newRow("compressed body cut short, close")
            << okHead("Content-Encoding: deflate\r\n" + lengthHeader(long_.size())) + long_.left(long_.size() / 2)
            << Ending::Close << "error unavailable";
        // Judged by what they inflate to, not by their few bytes on the wire.
        const QByteArray longText(100000, 'a');
        const QByteArray longResult = deflated(R"({"result":")" + longText + R"("})");
        QTest::newRow("small compressed reply of a long result")
            << okHead("Content-Encoding: deflate\r\n" + lengthHeader(longResult.size())) + longResult << Ending::KeepOpen
            << QString::fromLatin1("[\"" + longText + "\"]");
        // The text alone is as long as the cap, so the 13 bytes of JSON around it are what takes
        // the inflated body over.
        const QByteArray pastTheCap = deflated(R"({"result":")" + QByteArray(CallableHttpTransport::kMaxResponseBytes, 'a') + R"("})");
        QTest::newRow("small compressed reply inflating past the cap")
            << okHead("Content-Encoding: deflate\r\n" + lengthHeader(pastTheCap.size())) + pastTheCap << Ending::KeepOpen
            << "error resource-exhausted";
        // No body follows and the connection stays open, so the call can end this way only if the
        // declared number itself is judged before any body arrives.
        QTest::newRow("declared length over the cap")
            << okHead(lengthHeader(CallableHttpTransport::kMaxResponseBytes + 1)) << Ending::KeepOpen
            << "error resource-exhausted";
        // With neither a length nor chunks the body runs until the peer closes. Nothing announces
        // its size, so the limit has to be kept by counting what comes in.
        QTest::newRow("streamed body over the cap")
            << okHead({}) + QByteArray(CallableHttpTransport::kMaxResponseBytes + 1024, ' ') << Ending::Close
            << "error resource-exhausted";
    }

    // How the reply's framing is read: a reply whose body's end or coding a reader could take
    // two ways is refused, and the forms HTTP allows are read.
    void replyFraming_data()
    {
        // The columns are the same as in misbehavingPeer_data(), since both tables are run by the
        // same body.
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("outcome");

        // Its 12 bytes are the 12, 0xc and c that the rows below write in different ways.
        const QByteArray one = R"({"result":1})";
        const QByteArray chunked = okHead("Transfer-Encoding: chunked\r\n");
        const QByteArray gzip = gzipped(one);
        const QByteArray gzipHead = okHead("Content-Encoding: gzip\r\n" + lengthHeader(gzip.size()));
        // The lengths are 12 and 17, and 17 bytes are sent, so either one could be satisfied: a
        // reader taking the first would see valid JSON and one taking the last would see junk
        // after it. The disagreement itself must be refused.
        QTest::newRow("two different Content-Length")
            << okHead(lengthHeader(one.size()) + lengthHeader(one.size() + 5)) + one + "xxxxx" << Ending::KeepOpen
            << "error unavailable";
        QTest::newRow("two different Content-Length in one list")
            << okHead("Content-Length: 12, 17\r\n") + one + "xxxxx" << Ending::KeepOpen << "error unavailable";
        // A general number parser takes +12 as 12 and would read the body correctly. Only digits
        // are allowed, so the row fails if such a parser is used on the field.
        QTest::newRow("Content-Length with a plus sign")
            << okHead("Content-Length: +12\r\n") + one << Ending::KeepOpen << "error unavailable";
        // Closing matters here: a reader that merely ignored the bad field would take the body up
        // to the close and return 1. The row tells refusing from ignoring.
        QTest::newRow("Content-Length with a minus sign")
            << okHead("Content-Length: -12\r\n") + one << Ending::Close << "error unavailable";
        // Read with an automatic base, 0xc is 12 and fits the body; read as decimal up to the
        // first odd character, it is 0.
        QTest::newRow("Content-Length in hexadecimal")
            << okHead("Content-Length: 0xc\r\n") + one << Ending::KeepOpen << "error unavailable";
        QTest::newRow("chunk size with 0x")
            << chunked + "0xc\r\n" + one + "\r\n0\r\n\r\n" << Ending::KeepOpen << "error unavailable";
        QTest::newRow("chunk size with a plus sign")
            << chunked + "+c\r\n" + one + "\r\n0\r\n\r\n" << Ending::KeepOpen << "error unavailable";
        // Stopping at the space gives 12, which fits the chunk, while dropping the space gives
        // hexadecimal cc, or 204. Neither reading may be chosen.
        QTest::newRow("chunk size with a space inside")
            << chunked + "c c\r\n" + one + "\r\n0\r\n\r\n" << Ending::KeepOpen << "error unavailable";
        // Content-Length covers both members, so the framing is sound and only the coding is in
        // doubt: a reader that stops after the first member would return 1, one that joins them
        // would get two JSON texts in a row.
        QTest::newRow("two gzip members")
            << okHead("Content-Encoding: gzip\r\n" + lengthHeader(2 * gzip.size())) + gzip + gzip << Ending::KeepOpen
            << "error unavailable";
        // The four extra bytes are counted in Content-Length and thus belong to the body. Stopping
        // quietly at the end of the compressed data would lose them unnoticed.
        QTest::newRow("bytes after the gzip body")
            << okHead("Content-Encoding: gzip\r\n" + lengthHeader(gzip.size() + 4)) + gzip + "junk" << Ending::KeepOpen
            << "error unavailable";
        QTest::newRow("bytes after the deflate body")
            << okHead("Content-Encoding: deflate\r\n" + lengthHeader(deflated(one).size() + 4)) + deflated(one) + "junk"
            << Ending::KeepOpen << "error unavailable";
        // The forms HTTP allows.
        QTest::newRow("the same Content-Length twice")
            << okHead(lengthHeader(one.size()) + lengthHeader(one.size())) + one << Ending::KeepOpen << "[1]";
        QTest::newRow("the same Content-Length in a list")
            << okHead("Content-Length: 12, 12\r\n") + one << Ending::KeepOpen << "[1]";
        // Leading zeros don't change the base: 0012 is twelve, not the ten it would be in octal.
        QTest::newRow("Content-Length with leading zeros")
            << okHead("Content-Length: 0012\r\n") + one << Ending::KeepOpen << "[1]";
        // The size may be a capital C, may have a space before its extension, and the last chunk
        // may carry an extension too. None of these change what the body is.
        QTest::newRow("chunk sizes in capitals, with extensions and space before them")
            << chunked + "C ;a=b\r\n" + one + "\r\n0;end\r\n\r\n" << Ending::KeepOpen << "[1]";
        QTest::newRow("chunk size with leading zeros") << chunked + "000c\r\n" + one + "\r\n0\r\n\r\n" << Ending::KeepOpen << "[1]";
        // Shows that gzipped() makes a body the client accepts, so the refusals above come from
        // the bytes added after it.
        QTest::newRow("one gzip member") << gzipHead + gzip << Ending::KeepOpen << "[1]";
    }

    // QTest pairs a test with the _data function of the same name, and QFETCH reads the row of the
    // test now running, so one body can serve both tables.
    void replyFraming() { misbehavingPeer(); }

    // Plays the row's bytes to a single call and compares the outcome. Two checks then hold for
    // every row, whatever it expects: the request came once, and the second peer received none.
    void misbehavingPeer()
    {
        QFETCH(QByteArray, response);
        QFETCH(Ending, ending);
        QFETCH(QString, outcome);

        RawHttpPeer peer;
        RawHttpPeer other;
        // The second peer's port is known only once it listens, so its origin is filled in here
        // and not in the table. It stands in a header, so no Content-Length is affected.
        response.replace("%OTHER%", other.origin().toUtf8());
        peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &) {
            switch (ending) {
            // Nothing ends the connection after the bytes, so a call that finishes in these rows
            // has found the end, or the fault, in the reply itself.
            case Ending::KeepOpen: socket->write(response); break;
            case Ending::Close: RawHttpPeer::writeAndClose(socket, response); break;
            case Ending::Reset: RawHttpPeer::writeAndReset(socket, response); break;
            }
        };

        CallableHttpTransport transport;
        // A generous time-out: the largest rows move 32 MB through one loaded thread.
        QCOMPARE(outcomeOf(transport.call(peer.url(QStringLiteral("fn")), QVariantMap{{QStringLiteral("n"), 1}}, 60s,
                                          QStringLiteral("id-token"))),
                 outcome);
        QCOMPARE(int(peer.requests.size()), 1); // never sent twice
        QVERIFY(other.requests.empty());        // nothing went where a redirect pointed
    }

    // A reply of a few kilobytes that inflates to tens of megabytes is read on a worker: the
    // calling thread goes on, and the call ends at its time-out however long the reading takes.
    void compressedReplyOfAHugeResultKeepsItsTimeOut()
    {
        QByteArray json = R"({"result":[)";
        json.reserve(31'000'000);
        // Each piece is 20 bytes with ten numbers, so the list grows to about 15.5 million zeros:
        // simple to compress, and slow to turn into values.
        while (json.size() < 31'000'000)
            json += "0,0,0,0,0,0,0,0,0,0,";
        // The pieces end in a comma, so one more number is needed before the bracket to keep the
        // JSON valid.
        json += "0]}";
        const QByteArray body = deflated(json);
        // Guards the premise of the test: if the reply were large on the wire, the time-out could
        // come from the transfer and say nothing about the reading.
        QVERIFY(body.size() < 64 * 1024);
        json = QByteArray();
        RawHttpPeer peer;
        peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &) {
            socket->write(okHead("Content-Encoding: deflate\r\n" + lengthHeader(body.size())) + body);
        };
        CallableHttpTransport transport;
        int turns = 0; // of this thread's event loop while the call runs
        QTimer ticking;
        connect(&ticking, &QTimer::timeout, this, [&turns] { ++turns; });
        // The timer fires only when this thread's event loop turns, so its count shows whether the
        // thread was kept busy by the reply.
        ticking.start(1);
        QElapsedTimer clock;
        clock.start();
        QString code;
        try {
            test_support::waitOrThrow(transport.call(peer.url(QStringLiteral("fn")), {}, 1s));
        } catch (const ServerFunctionError &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("deadline-exceeded"));
        QCOMPARE(int(peer.requests.size()), 1);
        // In one second a 1 ms timer could fire about a thousand times. Asking for more than ten
        // leaves room for a slow machine and still fails if the reading blocks the loop.
        QVERIFY2(turns > 10, qPrintable(QString::number(turns))); // the loop ran while the reply was read
    }

    // A large result is let go of off the caller's thread: the caller's value is not the only
    // hold on its long list (the caller dropping it frees nothing on its thread), and the other
    // hold goes on a worker once the caller's is gone. Small results are the caller's alone.
    void aLargeResultIsFreedOffTheCallersThread()
    {
        // Results of earlier tests may still be held. Waiting for zero first makes the later
        // checks speak of this test's result alone.
        QTRY_COMPARE(cloud::heldUntilLetGo(), 0);
        const QByteArray large = R"({"result":{"rows":)" + jsonArray(R"({"n":1,"name":"row"})", 20000) + "}}";
        const QByteArray small = R"({"result":{"rows":[1,2,3]}})";
        RawHttpPeer peer;
        peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &request) {
            // The path in the request line selects the reply. The space after it ends the match,
            // so a longer path that begins the same way would not fit.
            const QByteArray &body = request.head.startsWith("POST /large ") ? large : small;
            socket->write(okHead(lengthHeader(body.size())) + body);
        };
        CallableHttpTransport transport;
        QVariant result = test_support::waitOrThrow(transport.call(peer.url(QStringLiteral("large")), {}, 30s));
        // These calls copy handles and not elements, as Qt's containers share their data: rows and
        // the list inside result are the same block until one of them is changed.
        QVariantList rows = result.toMap().value(QStringLiteral("rows")).toList();
        QCOMPARE(rows.size(), 20000);
        QVERIFY(noSpareCapacity(result));
        result = QVariant(); // the caller lets go of all but the rows
        // A list is detached when nobody else refers to its data. The caller's other handle has
        // just been dropped, so a list that is still shared must have a holder outside this test.
        QVERIFY2(!rows.isDetached(), "the caller holds the only hold on the rows: they would be freed on its thread");
        rows = QVariantList();
        QTRY_COMPARE(cloud::heldUntilLetGo(), 0);

        QVariant smallResult = test_support::waitOrThrow(transport.call(peer.url(QStringLiteral("small")), {}, 30s));
        // The map is looked at in place. toMap() would make a second handle, and the map would
        // then count as shared whatever the client did.
        QVERIFY(static_cast<const QVariantMap *>(smallResult.constData())->isDetached());
        // Compared at once and not waited for: a small result must not have been put on hold at
        // all.
        QCOMPARE(cloud::heldUntilLetGo(), 0);
    }

    // Calls waiting for one of the six connections are woken one at a time, one per connection
    // that comes free, not all of them each time; joining and leaving the line is constant work
    // per call, however long the line.
    void waitingCallsAreWokenOneAtATime()
    {
        RawHttpPeer peer;
        peer.answer = [](QTcpSocket *socket, const RawHttpPeer::Request &request) {
            // The peer sends back the number it was given: a request {"data":7} is answered with
            // {"result":7}. Each call can so be matched with its own reply.
            const QByteArray body = R"({"result":)" + QJsonDocument::fromJson(request.body)["data"].toVariant().toByteArray() + "}";
            socket->write(okHead(lengthHeader(body.size())) + body);
        };
        CallableHttpTransport transport;
        // The pool belongs to the thread and has served other tests already, so both counters are
        // read before the calls and only the growth is judged.
        const quint64 before = HttpConnectionPool::forThisThread().wakeups();
        const quint64 stepsBefore = HttpConnectionPool::forThisThread().lineSteps();
        constexpr int kCalls = 200;
        std::vector<QCoro::Task<QVariant>> calls;
        // A QCoro task starts running when it is made, not when it is awaited. All calls are
        // therefore under way before the first wait, with the ones beyond the connection limit in
        // line.
        for (int i = 0; i < kCalls; ++i)
            calls.push_back(transport.call(peer.url(QStringLiteral("fn")), i, 30s));
        for (int i = 0; i < kCalls; ++i)
            QCOMPARE(outcomeOf(std::move(calls[size_t(i)])), QStringLiteral("[%1]").arg(i));
        // With 200 calls and six connections at least 194 calls have to wait, so the count must
        // lie between 194 and 200. Waking the whole line each time a connection came free would
        // give many times that.
        const quint64 wakeups = HttpConnectionPool::forThisThread().wakeups() - before;
        // Each of the calls that waited, woken once; a few more where a place was taken meanwhile.
        QVERIFY2(wakeups >= kCalls - HttpConnectionPool::kMaxPerOrigin && wakeups <= kCalls,
                 qPrintable(QString::number(wakeups)));
        QVERIFY2(peer.connections <= HttpConnectionPool::kMaxPerOrigin, qPrintable(QString::number(peer.connections)));
        // A join, and a leave from the line and from the deadlines, per wait (a scan of the line
        // per call would be tens of thousands).
        const quint64 steps = HttpConnectionPool::forThisThread().lineSteps() - stepsBefore;
        // For 194 wake-ups the limit is 3 × 394, or 1182 steps. It grows with the number of calls
        // and not with its square, which is what constant work per call means.
        QVERIFY2(steps <= 3 * (kCalls + wakeups), qPrintable(QString::number(steps)));
    }

    // A waiting call with a short time-out fails at its own time-out, behind and before calls
    // that wait longer; it leaves the line without taking a connection, and the others are
    // served in the order they came.
    void waitingCallsTimeOutInTheirOwnTime()
    {
        RawHttpPeer peer;
        bool holding = true;
        // Unanswered requests are kept with the socket to answer on. The QPointer turns null if a
        // socket is deleted meanwhile, so a late reply doesn't write to a dead one.
        std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held;
        const auto reply = [](QTcpSocket *socket, const QByteArray &data) {
            const QByteArray body = R"({"result":)" + data + "}";
            socket->write(okHead(lengthHeader(body.size())) + body);
        };
        peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &request) {
            const QByteArray data = QJsonDocument::fromJson(request.body)["data"].toVariant().toByteArray();
            if (holding)
                held.emplace_back(socket, data);
            else
                reply(socket, data);
        };
        CallableHttpTransport transport;
        const QUrl url = peer.url(QStringLiteral("fn"));
        std::vector<QCoro::Task<QVariant>> busy;
        for (int i = 0; i < HttpConnectionPool::kMaxPerOrigin; ++i)
            busy.push_back(transport.call(url, i, 30s));
        // All connections must really be taken before the next calls are made; otherwise one of
        // those could get a connection and not wait at all.
        QTRY_COMPARE(int(held.size()), HttpConnectionPool::kMaxPerOrigin);

        QCoro::Task<QVariant> first = transport.call(url, 100, 30s);
        // The clock starts before the hasty call, so it can't show less time than the call has
        // used.
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<QVariant> hasty = transport.call(url, 101, 300ms);
        QCoro::Task<QVariant> last = transport.call(url, 102, 30s);
        QCOMPARE(outcomeOf(std::move(hasty)), QStringLiteral("error deadline-exceeded"));
        // The ten milliseconds below 300 allow for a timer that fires slightly early.
        QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed()))); // not before its time
        QCOMPARE(int(peer.requests.size()), HttpConnectionPool::kMaxPerOrigin); // nobody else got a connection

        // One connection comes free: the first in line takes it, not the last.
        reply(held.front().first, held.front().second);
        // The holding flag is still set, so this request joins the held ones unanswered and its
        // connection stays taken. The last call is thereby kept waiting while the order is
        // checked.
        QTRY_COMPARE(int(peer.requests.size()), HttpConnectionPool::kMaxPerOrigin + 1);
        QCOMPARE(peer.requests.back().body, QByteArray(R"({"data":100})"));

        // From here requests are answered as they arrive; the last call, still in line, would
        // otherwise be held for good.
        holding = false;
        // Begins with the second entry because the first has had its reply, and another one would
        // be stray bytes on its connection. The final entry is the call with 100, which arrived
        // while replies were held back.
        for (auto &[socket, data] : std::vector(held.begin() + 1, held.end()))
            if (socket)
                reply(socket, data);
        for (int i = 0; i < HttpConnectionPool::kMaxPerOrigin; ++i)
            QCOMPARE(outcomeOf(std::move(busy[size_t(i)])), QStringLiteral("[%1]").arg(i));
        QCOMPARE(outcomeOf(std::move(first)), QStringLiteral("[100]"));
        QCOMPARE(outcomeOf(std::move(last)), QStringLiteral("[102]"));
        // Six calls that filled the connections plus those with 100 and 102. The call with 101
        // timed out in the line and was never sent.
        QCOMPARE(int(peer.requests.size()), HttpConnectionPool::kMaxPerOrigin + 2);
    }

    // A thread's connections end with the thread: its calls, those on a connection and those
    // still waiting for one, end then as unavailable, and none touches the ended pool.
    void callsEndWithTheirThread()
    {
        RawHttpPeer peer; // answers nothing
        // Two more than there are connections, so that both kinds of call exist when the thread
        // ends: six that have been sent and two in line.
        constexpr int kCalls = HttpConnectionPool::kMaxPerOrigin + 2;
        std::array<QString, kCalls> outcomes;
        const QUrl url = peer.url(QStringLiteral("fn"));
        QThread thread;
        auto *context = new QObject; // the calls start on the thread, and it ends there
        context->moveToThread(&thread);
        // finished is emitted on the ending thread. The direct connection deletes the object right
        // there, where it lives, without needing an event loop that has already stopped.
        connect(&thread, &QThread::finished, context, [context] { delete context; }, Qt::DirectConnection);
        thread.start();
        // Owned out here although it is made on the thread: the calls keep a reference to it and
        // have to find it alive while the thread winds down.
        std::unique_ptr<CallableHttpTransport> transport;
        QMetaObject::invokeMethod(context, [&] {
            transport = std::make_unique<CallableHttpTransport>();
            for (int i = 0; i < kCalls; ++i) {
                // The lambda captures nothing, because captures would vanish with the lambda
                // object while its coroutine is still suspended. The URL is copied into the
                // coroutine's frame, and the two references are to objects that outlive the
                // thread. The returned task is dropped, but the coroutine runs on and reports
                // through its outcome.
                [](CallableHttpTransport &t, QUrl url, QString &outcome) -> QCoro::Task<> {
                    try {
                        // As a named variable it lives in the coroutine's frame and so stays valid
                        // for the whole wait.
                        const QVariant noData;
                        co_await t.call(url, noData, 30s);
                        outcome = QStringLiteral("ok");
                    } catch (const ServerFunctionError &e) {
                        outcome = e.code();
                    }
                }(*transport, url, outcomes[size_t(i)]);
            }
        });
        // Only when six requests have arrived are all connections in use and the other two calls
        // certainly in line.
        QTRY_COMPARE(int(peer.requests.size()), HttpConnectionPool::kMaxPerOrigin);
        thread.quit();
        QVERIFY(thread.wait(10000));
        // Each outcome was written on the other thread, and the wait above makes it readable here.
        // One left empty would mean a call that never ended.
        for (const QString &outcome : outcomes)
            QCOMPARE(outcome, QStringLiteral("unavailable"));
        QCOMPARE(int(peer.requests.size()), HttpConnectionPool::kMaxPerOrigin);
    }

    void keptAliveConnection_data();
    void keptAliveConnection();
    void concurrentCallsShareConnections();
    void readsJsonAsTheDocumentDoes_data();
    void readsJsonAsTheDocumentDoes();

    // A cookie that one reply sets never goes out with a later call.
    void keepsNoCookies()
    {
        RawHttpPeer peer;
        const QByteArray body = R"({"result":true})";
        peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &) {
            // With Path=/ the cookie fits every address of this peer, so a client that kept
            // cookies would send it along with the second call.
            socket->write(okHead("Set-Cookie: sid=secret; Path=/\r\n" + lengthHeader(body.size())) + body);
        };
        CallableHttpTransport transport;
        for (int call = 0; call < 2; ++call)
            QCOMPARE(outcomeOf(transport.call(peer.url(QStringLiteral("fn")), {}, 10s)), QStringLiteral("[true]"));
        QCOMPARE(int(peer.requests.size()), 2);
        QVERIFY2(!peer.requests.back().hasHeader("cookie"), peer.requests.back().head.constData());
    }

    // The two token sources fail differently: the call goes on without an attestation token, but
    // not without a known identity. The source's own exception has to arrive, not a
    // ServerFunctionError in its place, and nothing may be sent.
    void identityFailurePassesUnchanged()
    {
        CallableServerFixture server;
        HttpFunctionsPlatform functions;
        functions.setRegion(server.origin());
        // The body has no co_await or co_return, so this is an ordinary function that throws when
        // called, before any task exists. The call has to pass on that kind of failure too.
        functions.setIdTokenSource([]() -> QCoro::Task<std::optional<QString>> {
            throw std::logic_error("token refresh failed");
        });
        try {
            test_support::waitOrThrow(functions.httpsCallable(QStringLiteral("fn")).call());
            QFAIL("the call succeeded");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("token refresh failed"));
        }
        QVERIFY(server.requests.empty());
    }

    // Each value has no JSON form, be it at the top, in a map or in a list. Raw bytes are refused
    // as a QByteArray; the call table sends them as Base64Text.
    void unencodableParametersSendNothing_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc());
        QTest::newRow("bytes in a map") << QVariant(QVariantMap{{QStringLiteral("b"), QByteArray("x")}});
        QTest::newRow("NaN in a list") << QVariant(QVariantList{1, std::nan("")});
        // Two mebibytes of text take the path for large requests. The value beside it must be
        // refused there as well, before anything is sent.
        QTest::newRow("bytes beside a file as text")
            << QVariant(QVariantMap{{QStringLiteral("dataBase64"), QString(2 * 1024 * 1024, QLatin1Char('Q'))}, {QStringLiteral("b"), QByteArray("x")}});
    }

    // Expects std::invalid_argument and not ServerFunctionError: the fault lies in the caller's
    // data, and no server has been asked.
    void unencodableParametersSendNothing()
    {
        QFETCH(QVariant, data);
        CallableServerFixture server;
        HttpFunctionsPlatform functions;
        functions.setRegion(server.origin());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 test_support::waitOrThrow(functions.httpsCallable(QStringLiteral("fn")).call(data)));
        QVERIFY(server.requests.empty());
    }

    void encodeCollections()
    {
        // Covers the container types a caller may pass: lists and maps of variants, a string list,
        // a hash and a list of plain integers, the last two nested as values.
        const QVariant value = QVariantMap{
            {QStringLiteral("list"), QVariantList{1, QStringLiteral("a"), QVariant()}},
            {QStringLiteral("names"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
            {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), true}}},
            {QStringLiteral("ints"), QVariant::fromValue(QList<int>{4, 5})},
            {QStringLiteral("big"), QVariant::fromValue(qint64(1) << 60)},
            {QStringLiteral("real"), 0.5},
        };
        // The keys come out sorted, not in the order written above. The large number is 2^60, far
        // beyond what a double holds exactly to the unit, and has to keep its integer form.
        QCOMPARE(jsonText(value),
                 QStringLiteral(R"([{"big":1152921504606846976,"hash":{"k":true},"ints":[4,5],)"
                                R"("list":[1,"a",null],"names":["x","y"],"real":0.5}])"));
    }

    void callableUri_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("url");
        QTest::newRow("default region") << CallableHttpTransport::kDefaultRegion
                                        << "https://us-central1-proj-1.cloudfunctions.net/trackEvents";
        QTest::newRow("other region") << "europe-west1" << "https://europe-west1-proj-1.cloudfunctions.net/trackEvents";
        // A region with a scheme is taken as the origin itself, and the project id then has no
        // place in the address. The next row checks that a final slash isn't doubled.
        QTest::newRow("origin") << "http://127.0.0.1:5001" << "http://127.0.0.1:5001/trackEvents";
        QTest::newRow("origin with slash") << "https://fn.example.com/" << "https://fn.example.com/trackEvents";
    }

    void callableUri()
    {
        QFETCH(QString, region);
        QFETCH(QString, url);
        QCOMPARE(CallableHttpTransport::callableUri(QStringLiteral("trackEvents"), QStringLiteral("proj-1"), region),
                 QUrl(url));
    }

    void timeoutMessage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("message");
        // The name in the message is the last part of the path, and 90000 ms are shown as 90
        // seconds.
        QTest::newRow("90 s") << "https://us-central1-p.cloudfunctions.net/deleteProject" << 90000
                              << "The request to deleteProject timed out after 90s.";
        // Whole seconds are shown and the rest is cut off: 1500 ms gives 1s, not 2s.
        QTest::newRow("1500 ms") << "http://127.0.0.1:1/trackEvents" << 1500
                                 << "The request to trackEvents timed out after 1s.";
        // Without a path there is no function name to show, so the whole address takes its place.
        QTest::newRow("no path") << "http://127.0.0.1:1" << 60000
                                 << "The request to http://127.0.0.1:1 timed out after 60s.";
    }

    void timeoutMessage()
    {
        QFETCH(QString, url);
        QFETCH(int, timeoutMs);
        QFETCH(QString, message);
        QCOMPARE(CallableHttpTransport::timeoutMessage(QUrl(url), std::chrono::milliseconds(timeoutMs)), message);
    }

    void defaultTimeoutIsSixtySeconds()
    {
        HttpFunctionsPlatform functions;
        // Pins what a caller gets without passing options. call() overrides both values, so its
        // table wouldn't notice a change.
        QCOMPARE(functions.httpsCallable(QStringLiteral("fn")).options().timeout, std::chrono::milliseconds(60000));
        QCOMPARE(functions.appCheckWait(), std::chrono::milliseconds(3000));
    }

    // The caller may keep nothing but the task, so a running call has to own whatever it still
    // needs of the platform object and the callable.
    void callOutlivesItsPlatform()
    {
        CallableServerFixture server;
        server.reply = [](const CallableServerFixture::Request &) {
            return CallableServerFixture::Reply{200, R"({"result":"done"})"};
        };
        // The lambda runs at once and returns the unfinished task, by which time the platform
        // object and the temporary callable are gone. The reply can arrive only in the wait that
        // follows.
        QCoro::Task<QVariant> pending = [&] {
            HttpFunctionsPlatform functions;
            functions.setRegion(server.origin());
            return functions.httpsCallable(QStringLiteral("fn")).call(QVariantMap{});
        }();
        QCOMPARE(test_support::waitOrThrow(std::move(pending)), QVariant(QStringLiteral("done")));
    }
};

// Rows live outside the class body, where moc does not have to read the raw JSON strings.
void TestCallableHttpTransport::call_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("resultJson");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detailsJson");
    QTest::addColumn<QVariant>("idToken");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<AppCheck>("appCheck");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QVariant>("data");

    // Expected wherever a reply with status 200 can't be read as an object that has a result or
    // data.
    const QString missing = QStringLiteral("Response is missing data field.");

    // Successful replies.
    add({.name = "result object", .body = R"({"result":{"count":3}})", .resultJson = R"([{"count":3}])"});
    // A file carried as text is written out on a worker: the same request arrives.
    add({.name = "a file as text", .body = R"({"result":{"ok":true}})", .resultJson = R"([{"ok":true}])",
         .data = QVariantMap{{QStringLiteral("dataBase64"), QString(3 * 1024 * 1024, QLatin1Char('Q'))},
                             {QStringLiteral("name"), QStringLiteral("Clip \u00e9")},
                             {QStringLiteral("sizes"), QVariantList{1, 2.5}}}});
    // Two of them, one nested in a list, each written straight into the request in its place.
    add({.name = "two files as text", .body = R"({"result":{"ok":true}})", .resultJson = R"([{"ok":true}])",
         .data = QVariantMap{{QStringLiteral("b"), QVariantList{QStringLiteral("x"), QString(1024 * 1024, QLatin1Char('B'))}},
                             {QStringLiteral("a"), QString(QString(1024 * 1024 + 1, QLatin1Char('A')) + QStringLiteral("=="))}}});
    // A file carried as bytes becomes its Base64 text as the request is written: the same JSON as
    // the text itself, at every padding, large (on a worker) or small (through the writer).
    const std::pair<const char *, int> files[] = {{"a file as bytes", 3 * 200'000},
                                                   {"a file as bytes, one byte over", 3 * 200'000 + 1},
                                                   {"a file as bytes, two bytes over", 3 * 200'000 + 2},
                                                   {"a small file as bytes", 1000}};
    // Base64 turns three bytes into four characters, so the sizes cover each remainder: 600000
    // leaves none, 600001 leaves one byte and ends in "==", and 600002 leaves two and ends in "=".
    // The small file of 1000 bytes, 3 × 333 + 1, is padded as well.
    for (const auto &[name, size] : files) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The multiplication is done in 64 bits, as 600000 × 7919 is past the range of int. The
        // second term shifts the pattern every 251 bytes, so it doesn't simply repeat every 256
        // and a block written in the wrong place would show.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((qint64(i) * 7919 + i / 251) & 0xFF);
        add({.name = name,
             .body = R"({"result":{"ok":true}})", .resultJson = R"([{"ok":true}])",
             .data = QVariantMap{{QStringLiteral("dataBase64"), Base64Text::of(bytes)},
                                 {QStringLiteral("name"), QStringLiteral("Clip \u00e9")}}});
    }
    // A large text JSON has to escape (a quote, a line break, a non-ASCII letter): the writer's way.
    add({.name = "a large text with escapes", .body = R"({"result":{"ok":true}})", .resultJson = R"([{"ok":true}])",
         .data = QVariantMap{{QStringLiteral("notes"), QString(QString(1024 * 1024, QLatin1Char('n')) + QStringLiteral("\"\n\u00e9\\"))}}});
    add({.name = "data only", .body = R"({"data":42})", .resultJson = "[42]"});
    // A null result is still a result. Falling back to data whenever the result is null would give
    // 7 here.
    add({.name = "result null", .body = R"({"result":null,"data":7})", .resultJson = "[null]"});
    add({.name = "result wins over data", .body = R"({"data":1,"result":"r"})", .resultJson = R"(["r"])"});
    // The number is above 2^53 and odd, so passing through a double would change it to
    // 12345678901234568. The text inside the wrapper has to be read as an integer directly.
    add({.name = "int64 of seventeen digits",
         .body = QJsonDocument(QJsonObject{{"result", QJsonObject{{"@type", kInt64}, {"value", "12345678901234567"}}}}).toJson(),
         .resultJson = "[12345678901234567]"});
    // The value is 2^64 − 1, one less than a power of two that a double can hold. It is rounded to
    // that and printed with the fewest digits that identify it.
    add({.name = "uint64 beyond int64 becomes a double",
         .body = R"({"result":{"@type":"type.googleapis.com/google.protobuf.UInt64Value","value":"18446744073709551615"}})",
         .resultJson = "[18446744073709552000]"});
    // The wrapper is also accepted with a plain number in place of text, and inside a list. The
    // outer brackets come from jsonText(), the inner ones are the result.
    add({.name = "int64 wrapper holding a number", .body = QByteArray(R"({"result":[{"@type":")") + kInt64.toUtf8() + R"(","value":5}]})",
         .resultJson = "[[5]]"});
    add({.name = "huge number becomes a double", .body = R"({"result":123456789012345678901234567890})",
         .resultJson = "[1.2345678901234568e+29]"});
    // The status in the error object outranks the HTTP status: its OK means there is no error, so
    // the result counts despite the 500.
    add({.name = "error status OK lets the result through", .status = 500,
         .body = R"({"error":{"status":"OK"},"result":"fine"})", .resultJson = R"(["fine"])"});
    // The byte 0xe9 is é in Latin-1 but not valid UTF-8 by itself, so the text is right only if
    // the charset in the content type is followed.
    add({.name = "latin-1 body", .body = "{\"result\":\"caf\xe9\"}",
         .contentType = "application/json; charset=iso-8859-1", .resultJson = QStringLiteral("[\"caf\u00e9\"]")});

    // Replies without a usable body.
    add({.name = "empty object", .body = "{}", .code = "internal", .message = missing});
    // The transfer itself was complete in these rows, so the code is internal; unavailable is for
    // replies that break off on the way.
    add({.name = "non-JSON text", .body = "hello", .contentType = "text/plain", .code = "internal", .message = missing});
    add({.name = "empty body", .body = "", .code = "internal", .message = missing});
    add({.name = "array body", .body = "[1,2]", .code = "internal", .message = missing});
    // Beyond a double's range, about 1.8e308. The whole reply counts as unreadable; the number is
    // not turned into infinity or null.
    add({.name = "number out of range", .body = R"({"result":1e400})", .code = "internal", .message = missing});
    add({.name = "truncated JSON", .body = R"({"result":{"a":)", .code = "internal", .message = missing});

    // Statuses and error bodies.
    add({.name = "201", .status = 201, .body = R"({"result":1})", .code = "unknown", .message = "unknown"});
    // A body that isn't JSON gives no error object, so the HTTP status alone decides both the code
    // and the message.
    add({.name = "500 HTML", .status = 500, .body = "<html><body>Oops</body></html>", .contentType = "text/html",
         .code = "internal", .message = "INTERNAL"});
    add({.name = "502 empty", .status = 502, .body = "", .code = "unknown", .message = "unknown"});
    add({.name = "503 empty", .status = 503, .body = "", .code = "unavailable",
         .message = "The service is temporarily unavailable. Try again shortly."});
    add({.name = "401", .status = 401, .body = "", .code = "unauthenticated", .message = "You must be signed in."});
    add({.name = "403", .status = 403, .body = "", .code = "permission-denied",
         .message = "You do not have permission to do that."});
    add({.name = "404", .status = 404, .body = "Not Found", .code = "not-found", .message = "That function is not available."});
    add({.name = "504", .status = 504, .body = "", .code = "deadline-exceeded", .message = "The request timed out."});
    // Some codes come with a sentence for the user, as in the rows above; for the others the
    // message is the code itself.
    add({.name = "409", .status = 409, .body = "", .code = "aborted", .message = "aborted"});
    add({.name = "499", .status = 499, .body = "", .code = "cancelled", .message = "cancelled"});
    // The status text in the body becomes the code, in lower case with hyphens, and a message from
    // the server is preferred to the built-in one.
    add({.name = "429 with server message", .status = 429,
         .body = R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"Daily limit reached."}})",
         .code = "resource-exhausted", .message = "Daily limit reached."});
    // An empty message counts as none, so the code takes its place. The details are compared with
    // sorted keys, which is why left precedes reason here.
    add({.name = "400 precondition with details", .status = 400,
         .body = R"({"error":{"status":"FAILED_PRECONDITION","message":"","details":{"reason":"quota","left":0}}})",
         .code = "failed-precondition", .message = "failed-precondition", .detailsJson = R"([{"left":0,"reason":"quota"}])"});
    add({.name = "present null details", .status = 404, .body = R"({"error":{"status":"NOT_FOUND","details":null}})",
         .code = "not-found", .message = "That function is not available.", .detailsJson = "[null]"});
    // Status names are matched exactly. An unknown name makes the call internal and does not fall
    // back to the HTTP status, which by itself would give invalid-argument for 400.
    add({.name = "unknown status text", .status = 400, .body = R"({"error":{"status":"not_found"}})",
         .code = "internal", .message = "INTERNAL"});
    // Members of the wrong type are treated as if they weren't there, so the HTTP status decides
    // again.
    add({.name = "error of the wrong types", .status = 403, .body = R"({"error":{"status":5,"message":7}})",
         .code = "permission-denied", .message = "You do not have permission to do that."});
    add({.name = "error that is a text", .status = 400, .body = R"({"error":"boom"})",
         .code = "invalid-argument", .message = "invalid-argument"});
    // A wrapper that can't be decoded fails the whole call even though the reply was 200, and the
    // message quotes the wrapper.
    add({.name = "bad int64 wrapper", .body = QByteArray(R"({"result":{"@type":")") + kInt64.toUtf8() + R"(","value":"twelve"}})",
         .code = "internal",
         .message = QStringLiteral("Data cannot be decoded from JSON: {\"@type\":\"%1\",\"value\":\"twelve\"}").arg(kInt64)});
    // Undecodable details replace the server's own error: the code is internal and not aborted.
    add({.name = "bad int64 wrapper in details", .status = 400,
         .body = QByteArray(R"({"error":{"status":"ABORTED","details":{"@type":")") + kInt64.toUtf8() + R"(","value":true}}})",
         .code = "internal",
         .message = QStringLiteral("Data cannot be decoded from JSON: {\"@type\":\"%1\",\"value\":true}").arg(kInt64)});

    // The request side: tokens, no parameters, time-outs and the network.
    add({.name = "signed out, empty attestation", .body = R"({"result":1})", .resultJson = "[1]",
         .idToken = std::nullopt, .appCheck = AppCheck::Empty});
    // An empty token is sent as if signed out, so no Authorization header may appear, although the
    // source did answer with a value.
    add({.name = "empty id token, no attestation", .body = R"({"result":1})", .resultJson = "[1]",
         .idToken = QString(), .appCheck = AppCheck::None});
    add({.name = "slow attestation is left out", .body = R"({"result":1})", .resultJson = "[1]",
         .appCheck = AppCheck::Slow});
    add({.name = "failing attestation is left out", .body = R"({"result":1})", .resultJson = "[1]",
         .appCheck = AppCheck::Fails});
    // The request still has its data member, holding null, and is not an empty object.
    add({.name = "no parameters send null", .body = R"({"result":1})", .resultJson = "[1]", .data = QVariant()});
    add({.name = "time-out of 1500 ms", .code = "deadline-exceeded",
         .message = "The request to fn timed out after 1s.", .timeoutMs = 1500, .hold = true});
    add({.name = "connection refused", .code = "unavailable", .refused = true});
}

// A kept-alive connection and what the peer does with it between two calls. One the peer
// closed, reset or wrote into while it sat idle is found so before the second request is
// written, which then goes out on a fresh connection; a request that went out on it is never
// sent again, whatever the peer does next.
void TestCallableHttpTransport::keptAliveConnection_data()
{
    QTest::addColumn<QString>("idle");     // what the peer does to the idle connection
    QTest::addColumn<Ending>("second");    // how it ends the exchange of the second request
    QTest::addColumn<QString>("outcome");  // of the second call
    QTest::addColumn<int>("connections");

    QTest::newRow("reused") << "nothing" << Ending::KeepOpen << "[2]" << 1;
    QTest::newRow("closed while idle") << "close" << Ending::KeepOpen << "[2]" << 2;
    QTest::newRow("reset while idle") << "reset" << Ending::KeepOpen << "[2]" << 2;
    // The stray bytes are a status line. Left on the connection, they would be read as the
    // beginning of the second call's reply.
    QTest::newRow("stray bytes while idle") << "stray" << Ending::KeepOpen << "[2]" << 2;
    // A retry would need a second connection, so the count of one is evidence, along with the
    // request count, that none was made.
    QTest::newRow("closed after reading the request") << "nothing" << Ending::Close << "error unavailable" << 1;
    QTest::newRow("reset after reading the request") << "nothing" << Ending::Reset << "error unavailable" << 1;
}

// Makes two calls one after the other and lets the peer act on the connection in between. The
// outcome of the second call and the number of connections together tell whether the old
// connection was used again.
void TestCallableHttpTransport::keptAliveConnection()
{
    QFETCH(QString, idle);
    QFETCH(Ending, second);
    QFETCH(QString, outcome);
    QFETCH(int, connections);

    const QByteArray one = R"({"result":1})";
    const QByteArray two = R"({"result":2})";
    RawHttpPeer peer;
    QPointer<QTcpSocket> first;
    peer.answer = [&](QTcpSocket *socket, const RawHttpPeer::Request &) {
        // The peer stores a request before it calls answer, so a size of one means that this is
        // the first request.
        if (peer.requests.size() == 1) {
            first = socket;
            socket->write(okHead(lengthHeader(one.size())) + one);
            return;
        }
        const QByteArray reply = okHead(lengthHeader(two.size())) + two;
        switch (second) {
        case Ending::KeepOpen: socket->write(reply); break;
        case Ending::Close: RawHttpPeer::writeAndClose(socket, {}); break;
        case Ending::Reset: RawHttpPeer::writeAndReset(socket, {}); break;
        }
    };

    CallableHttpTransport transport;
    const QUrl url = peer.url(QStringLiteral("fn"));
    QCOMPARE(outcomeOf(transport.call(url, {}, 10s)), QStringLiteral("[1]"));
    QVERIFY(first);
    // The first reply must have left before the peer misbehaves. waitForBytesWritten() returns
    // false when nothing is left to write, so an empty write buffer is accepted as well.
    QVERIFY(first->waitForBytesWritten(1000) || first->bytesToWrite() == 0);
    // No event loop turns on this thread between the peer's act and the next call. The second call
    // therefore starts before any socket notification about it could be delivered here.
    if (idle == QStringLiteral("close"))
        RawHttpPeer::writeAndClose(first, {});
    else if (idle == QStringLiteral("reset"))
        RawHttpPeer::writeAndReset(first, {});
    else if (idle == QStringLiteral("stray"))
        QVERIFY(first->write("HTTP/1.1 200 OK\r\n") > 0 && first->waitForBytesWritten(1000));

    QCOMPARE(outcomeOf(transport.call(url, {}, 10s)), outcome);
    QCOMPARE(int(peer.requests.size()), 2); // each call reached the peer once, never twice
    QCOMPARE(peer.connections, connections);
}

// Many calls at once share at most six connections to one origin; the rest wait their turn.
void TestCallableHttpTransport::concurrentCallsShareConnections()
{
    RawHttpPeer peer;
    peer.answer = [](QTcpSocket *socket, const RawHttpPeer::Request &request) {
        const QByteArray body = R"({"result":)" + QJsonDocument::fromJson(request.body)["data"].toVariant().toByteArray() + "}";
        socket->write(okHead(lengthHeader(body.size())) + body);
    };
    CallableHttpTransport transport;
    std::vector<QCoro::Task<QVariant>> calls;
    for (int i = 0; i < 20; ++i)
        calls.push_back(transport.call(peer.url(QStringLiteral("fn")), i, 10s));
    // The calls finish in any order, yet each must return its own number, which shows that no call
    // was given the reply to another.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(outcomeOf(std::move(calls[size_t(i)])), QStringLiteral("[%1]").arg(i));
    QCOMPARE(int(peer.requests.size()), 20);
    QVERIFY2(peer.connections <= 6, qPrintable(QString::number(peer.connections)));
}

// Replies are read without a JSON document in between; what comes out is what the document
// gives, and what the document refuses gives nothing.
void TestCallableHttpTransport::readsJsonAsTheDocumentDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("nested") << QByteArray(R"({"a":[1,-2.5,1e3,true,false,null,{"b":"c"}],"d":{}})");
    QTest::newRow("escapes") << QByteArray(R"(["q\"b\\s\/\b\f\n\r\t","\u00e9\u20ac","\ud83d\ude00","cafÃ©"])");
    QTest::newRow("repeated keys, the last wins") << QByteArray(R"({"k":1,"k":2,"l":[{"k":3},{"k":4}]})");
    // The first two are the limits of a 64-bit integer and the third is one past the upper limit,
    // where the number has to become a double.
    QTest::newRow("integers at the edges")
        << QByteArray(R"([9223372036854775807,-9223372036854775808,9223372036854775808,0,-0,0.5e-3])");
    QTest::newRow("space around") << QByteArray(" \n\t{ \"a\" : [ 1 , 2 ] }\r\n");
    QTest::newRow("empty key and string") << QByteArray(R"({"":""})");
    // The table doesn't say which texts are valid. The test asks QJsonDocument about each and
    // wants the same verdict from the reader, so a row can't be wrong about the rules.
    for (const char *text : {"", "1", "\"text\"", "{", "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[1e]", "[+1]",
                            "[1e400]", "[tru]", "[\"\\u12\"]", "[\"a\tb\"]", "{\"a\" 1}", "[1] x", "{'a':1}",
                            "[\"\\x\"]", "[NaN]"})
        QTest::newRow(QByteArray("text " + QByteArray(text)).constData()) << QByteArray(text);
    // The depths of 1100 and 1000 lie on either side of the document's own nesting limit, which
    // the reader has to share.
    QTest::newRow("too deep") << QByteArray(1100, '[') + QByteArray(1100, ']');
    QTest::newRow("deep within the limit") << QByteArray(1000, '[') + QByteArray(1000, ']');
    // Long arrays are counted before they are read: brackets, commas and quotes inside strings,
    // nested long arrays and empty ones count for nothing.
    QTest::newRow("long array") << jsonArray("7", 5000);
    QTest::newRow("long array of texts with brackets")
        << jsonArray(R"("a,]"[,{")", 3000);
    // The outer list has three elements, though its text holds 6300 empty arrays and thousands of
    // commas. Counting must therefore keep to one level at a time.
    QTest::newRow("long arrays nested") << R"({"a":)" + jsonArray(jsonArray("[]", 2100), 3) + R"(,"b":)" + jsonArray("{}", 2048) + "}";
    QTest::newRow("long array, one short") << jsonArray("1", 2047);
    QTest::newRow("long array cut short") << jsonArray("1", 3000).chopped(1);
    QTest::newRow("long array with a trailing comma") << jsonArray("1", 3000).chopped(1) + ",]";
}

void TestCallableHttpTransport::readsJsonAsTheDocumentDoes()
{
    QFETCH(QByteArray, text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const std::optional<QVariant> read = JsonVariantReader().read(text);
    // Both must accept the text or both refuse it; a reader that is more lenient than the document
    // fails here as much as a stricter one.
    QCOMPARE(read.has_value(), error.error == QJsonParseError::NoError);
    if (!read)
        return;
    const QVariant expected = document.isObject() ? QVariant(document.object().toVariantMap())
                                                  : QVariant(document.array().toVariantList());
    QCOMPARE(jsonText(*read), jsonText(expected));
    // Equal texts are not enough, since a QStringList and a QVariantList are written alike. This
    // comparison looks at the variants' types and values too.
    QCOMPARE(*read, expected);
    QVERIFY(noSpareCapacity(*read));
}

// Creates the application object that the sockets and timers need and runs the private slots as
// tests. As the class is defined in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestCallableHttpTransport)
#include "test_callable_http_transport.moc"
