/*
 * Checks that decoding a callable request with long texts as bytes changes only their type, not
 * the content or whether the body is accepted. Each row gives a raw JSON body and the number of
 * byte arrays it should yield. The test decodes the body in both modes, turns the bytes back into
 * text and compares the two results.
 */
#include "server/callable_protocol.h"

#include "cloud/values.h"

#include <QTest>

namespace {

// The value with every QByteArray in it read as Latin-1 text, and how many there were.
QVariant asTexts(const QVariant &value, int &bytes)
{
    // The count is added to, not set, so callers pass a variable that starts at 0.
    return cloud::values::mapLeaves(value, [&bytes](const QVariant &leaf) -> QVariant {
        if (leaf.typeId() != QMetaType::QByteArray)
            return leaf;
        ++bytes;
        return QString::fromLatin1(leaf.toByteArray());
    });
}

QByteArray base64Like(qsizetype length)
{
    // As 31 is odd, 64 steps in a row visit all 64 letters; i / 64 then shifts the next block by
    // one. Index 0 gives A, index 1 gives f (31), and index 64 gives B (1984 + 1, modulo 64, is
    // 1).
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = alphabet[(i * 31 + i / 64) % 64];
    return text;
}

} // namespace

class TestCallableProtocol : public QObject {
    Q_OBJECT
private slots:
    // Long plain texts read as bytes hold the same characters as the texts read as strings;
    // everything else, and whether a body is accepted at all, is as without.
    void longTextsAsBytes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("asBytes"); // -1: the body is refused

        const qsizetype n = server::callable::kLongTextLength;
        // This is n + 4 characters long, so a row that expects 0 with it has a reason other than
        // length.
        const QByteArray file = base64Like(n + 2) + "==";
        QTest::newRow("a file's text beside other fields")
            << "{\"data\":{\"name\":\"Clip \\u00e9\",\"dataBase64\":\"" + file + "\",\"width\":1080}}" << 1;
        // The limit is inclusive: n characters become bytes, n - 1 stay a string.
        QTest::newRow("at the length") << "{\"data\":{\"t\":\"" + base64Like(n) + "\"}}" << 1;
        QTest::newRow("one under the length") << "{\"data\":{\"t\":\"" + base64Like(n - 1) + "\"}}" << 0;
        QTest::newRow("the data itself, with spaces") << " { \"data\" :  \"" + file + "\"\n}\r\n" << 1;
        QTest::newRow("two, one in a list") << "{\"data\":{\"a\":[1,\"" + file + "\"],\"b\":\"" + file + "\"}}" << 2;
        // Only values are turned into bytes; a key stays text at whatever length.
        QTest::newRow("a long key") << "{\"data\":{\"" + file + "\" :1}}" << 0;
        QTest::newRow("with an escape") << "{\"data\":{\"t\":\"" + file + "\\n\\\"\\\\\"}}" << 0;
        QTest::newRow("an escaped quote before it") << "{\"data\":{\"q\\\"\":\"" + file + "\"}}" << 1;
        // These two bytes are one character in UTF-8 but would be two in Latin-1, so the text has
        // to stay a string.
        QTest::newRow("not ASCII") << "{\"data\":{\"t\":\"" + file + "\xc3\xa9\"}}" << 0;
        QTest::newRow("a line break inside") << "{\"data\":{\"t\":\"" + file + "\n\"}}" << 0;
        // From here on the rows are refused in both modes, however long the text they hold.
        QTest::newRow("not closed") << "{\"data\":{\"t\":\"" + file << -1;
        QTest::newRow("text after it") << "{\"data\":{\"t\":\"" + file + "\"} x}" << -1;
        QTest::newRow("no data") << "{\"other\":\"" + file + "\"}" << -1;
        QTest::newRow("an array") << "[\"" + file + "\"]" << -1;
    }

    void longTextsAsBytes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, asBytes);
        const std::optional<QVariant> strings = server::callable::decodeRequest(body, false);
        const std::optional<QVariant> bytes = server::callable::decodeRequest(body, true);
        QCOMPARE(bytes.has_value(), asBytes >= 0);
        QCOMPARE(strings.has_value(), asBytes >= 0);
        if (!bytes)
            return;
        int found = 0;
        QCOMPARE(asTexts(*bytes, found), *strings);
        QCOMPARE(found, asBytes);
        // With the option off there must be no byte arrays at all, which the comparison above
        // would not show clearly.
        int inStrings = 0;
        asTexts(*strings, inStrings);
        QCOMPARE(inStrings, 0);
    }
};

QTEST_GUILESS_MAIN(TestCallableProtocol)
#include "test_callable_protocol.moc"
