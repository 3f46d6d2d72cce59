/*
 * Checks the service behind ad creatives without a network: reading image sizes from header bytes,
 * picking and refusing local files, building upload and publish requests, and turning errors into
 * sentences for the user. Remote calls end in a recording subclass that keeps the last name, data
 * and timeout and answers with a prepared reply or error; the file chooser is replaced by a
 * callback that returns a path. Coroutines are run to their end with awaitTask before the record
 * is read, and a later call overwrites what an earlier one left. The PNG and JPEG builders make
 * just enough of a file for the size reader, not a picture that could be decoded.
 */
#include "tests/features/campaigns/campaign_workspace.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/services/creative_file_picker.h"
#include "src/features/campaigns/services/creative_service.h"

#include <QRandomGenerator>
#include <QTest>

using Map = QVariantMap;

namespace {

// Returns 32 bytes: 8 of signature, 8 for the length and name of the IHDR chunk, 4 each for width
// and height, and 8 zero bytes as filler. The width is at offsets 16 to 19 and the height at 20 to
// 23, so a reader needs at least 24 bytes.
QByteArray pngHeader(quint32 w, quint32 h)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the literal starts with zero bytes, which would otherwise end it
    // at once.
    b += QByteArray("\0\0\0\x0dIHDR", 8);
    // PNG stores numbers with the highest byte first: 1200 is 0x04B0 and becomes 00 00 04 B0. Each
    // cast to char keeps the lowest 8 bits.
    for (quint32 v : {w, h}) {
        b += char(v >> 24);
        b += char(v >> 16);
        b += char(v >> 8);
        b += char(v);
    }
    b += QByteArray(8, '\0');
    return b;
}

// The frame header starts at offset 20, after 2 bytes of start marker and an 18-byte segment. It
// is 9 bytes long up to the end of the width, so the result has 29 bytes plus the padding.
QByteArray jpegWithFrame(quint8 marker, quint16 w, quint16 h, qsizetype padding = 16)
{
    QByteArray b("\xFF\xD8", 2);
    // An APP0 segment of 16 bytes, then the frame header.
    b += QByteArray("\xFF\xE0\x00\x10", 4) + QByteArray(14, 'J');
    b += char(0xFF);
    b += char(marker);
    // The segment length, 17, in two bytes, then 8 bits per sample; the dimensions follow
    // directly.
    b += QByteArray("\x00\x11\x08", 3);
    // JPEG stores the height before the width, the reverse of PNG and GIF.
    b += char(h >> 8);
    b += char(h & 0xFF);
    b += char(w >> 8);
    b += char(w & 0xFF);
    b += QByteArray(padding, '\0');
    return b;
}

// Records calls and answers with a prepared reply or a prepared server error.
class RecordingCreativeService : public CreativeService {
public:
    using CreativeService::CreativeService;
    int calls = 0;
    QString lastName;
    Map lastData;
    std::chrono::milliseconds lastTimeout{};
    // The asset id is a number on purpose: the upload test expects it back as the text "42".
    QVariant reply = Map{{QStringLiteral("asset"), Map{{QStringLiteral("assetId"), 42}, {QStringLiteral("kind"), QStringLiteral("video")},
                                                          {QStringLiteral("warnings"), QVariantList{QStringLiteral("w")}}}}};
    // While set, each call throws it in place of the reply.
    std::optional<ServerFunctionError> failure;

protected:
    // Everything is recorded before the failure is thrown, so a test can also inspect the request
    // and timeout of a call that failed.
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout) override
    {
        ++calls;
        lastName = name;
        lastData = data;
        lastTimeout = timeout;
        if (failure)
            throw *failure;
        co_return reply;
    }
};

// Passes the upload checks for Meta as it stands, so a test can change one field and be sure that
// field caused the refusal.
PickedCreative metaImage()
{
    PickedCreative f;
    f.bytes = pngHeader(1080, 1080) + QByteArray(2000, 'x');
    f.fileName = QStringLiteral("square.png");
    f.mimeType = QStringLiteral("image/png");
    f.format = QStringLiteral("image");
    f.width = 1080;
    f.height = 1080;
    return f;
}

// Returns an empty string when nothing was thrown, so comparing with an expected sentence also
// proves the refusal. Exceptions of other types are not caught and fail the test.
QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const CreativeException &e) {
        return e.message();
    }
    return {};
}

} // namespace

// The tests share no state: those that need a service, a workspace or a directory make their own,
// so they can run alone or in another order.
class TestCreativeService : public QObject {
    Q_OBJECT
private slots:
    void probe_data();
    void probe();
    void jpegProbeStaysBoundedOnAnyBytes();
    void mimeAndExtension_data();
    void mimeAndExtension();
    void pick();
    void pickRefusals();
    void readFileChecksTheSizeOnDiskFirst();
    void uploadRequest();
    void uploadTimeoutIsNotAFailure();
    void friendlyTexts_data();
    void friendlyTexts();
    void destinations();
    void base64IsMadeOffTheUiThread();
};

void TestCreativeService::probe_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<int>("width"); // -1: no size
    QTest::addColumn<int>("height");
    // The MIME type is written "image/PNG" to show that its case does not matter.
    QTest::newRow("png") << pngHeader(1200, 628) << "image/PNG" << 1200 << 628;
    // Only the first byte differs from a good header; the size is still there but must not be read
    // without the signature.
    QTest::newRow("png without signature") << QByteArray("XPNG") + pngHeader(1, 1).mid(4) << "image/png" << -1 << -1;
    // 23 bytes are one short: the last byte of the height, at offset 23, is cut off.
    QTest::newRow("png too short") << pngHeader(5, 5).left(23) << "image/png" << -1 << -1;
    // GIF stores the low byte first: 40 01 is 0x0140, or 320, and F0 00 is 240. Signature and size
    // fill exactly 10 bytes, so the next row, with 9, has no complete height.
    QTest::newRow("gif") << QByteArray("GIF89a\x40\x01\xF0\x00", 10) << "image/gif" << 320 << 240;
    QTest::newRow("gif of 9 bytes") << QByteArray("GIF89a\x40\x01\xF0", 9) << "image/gif" << -1 << -1;
    QTest::newRow("baseline jpeg") << jpegWithFrame(0xC0, 1080, 1350) << "image/jpeg" << 1080 << 1350;
    QTest::newRow("progressive jpeg") << jpegWithFrame(0xC2, 640, 480) << "image/jpeg" << 640 << 480;
    // Marker C4 lies among the frame markers C0 to CF but announces a Huffman table, so the bytes
    // after it must not be taken for a size.
    QTest::newRow("huffman table is no frame") << jpegWithFrame(0xC4, 640, 480) << "image/jpeg" << -1 << -1;
    // Without padding exactly 9 bytes are left from the frame's FF to the end, and the reader
    // reports no size for that.
    QTest::newRow("frame within the last 9 bytes") << jpegWithFrame(0xC0, 640, 480, 0) << "image/jpeg" << -1 << -1;
    // D0 and D1 are markers without a length, and a repeated FF is only fill. A reader that took
    // the next two bytes for a length would jump past the frame. The mid(2) drops the second start
    // marker.
    QTest::newRow("restart markers before the frame")
        << QByteArray("\xFF\xD8\xFF\xD0\xFF\xD1\xFF\xFF", 8) + jpegWithFrame(0xC0, 10, 20).mid(2) << "image/jpeg" << 10 << 20;
    // The bytes are a good PNG, yet the result is empty: the MIME type decides how they are read.
    QTest::newRow("other type") << pngHeader(10, 10) << "image/webp" << -1 << -1;
}

void TestCreativeService::probe()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mime);
    QFETCH(int, width);
    QFETCH(int, height);
    const std::optional<ImageProbe> p = ImageProbe::read(bytes, mime);
    // A negative width in the row means that no result at all is expected, not a result with a
    // negative size.
    if (width < 0) {
        QVERIFY(!p);
    } else {
        QVERIFY(p);
        QCOMPARE(int(p->width), width);
        QCOMPARE(int(p->height), height);
    }
}

// Random bytes, and random bytes behind a JPEG start with many markers: no read past the end
// (AddressSanitizer would tell), and every probe ends: a scan that went back over the bytes would
// take hours on the megabyte below, far past the test's time-out. Its speed is no test's business.
void TestCreativeService::jpegProbeStaysBoundedOnAnyBytes()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(20261214);
    const QByteArray markers("\xD0\xD8\xD9\x01\xFF\xC4\xE0\x00", 8);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 199, which includes the empty array. The bytes are left
        // uninitialised because the loop below writes each of them.
        QByteArray b(int(rng.bounded(0, 200)), Qt::Uninitialized);
        // About a quarter of the bytes become FF, another quarter come from the marker list and
        // the other half are arbitrary, so marker pairs turn up far more often than in plain
        // noise.
        for (char &c : b)
            c = rng.bounded(4) == 0 ? char(0xFF) : (rng.bounded(3) == 0 ? markers[int(rng.bounded(markers.size()))] : char(rng.bounded(256)));
        // Odd rounds begin with the JPEG start marker, even ones with whatever was drawn.
        if (round % 2)
            b.prepend("\xFF\xD8");
        // The same bytes go through all three readers, whatever they look like.
        for (const char *mime : {"image/jpeg", "image/png", "image/gif"}) {
            const auto p = ImageProbe::read(b, QLatin1String(mime));
            // The value does not matter here; the call only has to return without reading out of
            // bounds.
            Q_UNUSED(p);
        }
    }
    // A megabyte of markers without a length is scanned in one pass.
    QByteArray restarts;
    for (int i = 0; i < 512 * 1024; ++i)
        restarts += QByteArray("\xFF\xD0", 2);
    QVERIFY(!ImageProbe::read(restarts, QStringLiteral("image/jpeg")));
}

void TestCreativeService::mimeAndExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("mime");
    QTest::newRow("clip.MOV") << "clip.MOV" << "video" << "video/quicktime";
    // Without an extension the format decides: JPEG for an image and, in the next rows, MP4 for a
    // video. A name ending in a dot counts as having none.
    QTest::newRow("no extension image") << "photo" << "image" << "image/jpeg";
    QTest::newRow("no extension video") << "clip" << "video" << "video/mp4";
    QTest::newRow("trailing dot") << "clip." << "video" << "video/mp4";
    // Only the part after the last dot is the extension.
    QTest::newRow("m4v") << "a.b.m4v" << "video" << "video/x-m4v";
    QTest::newRow("3gp") << "x.3GP" << "video" << "video/3gpp";
    QTest::newRow("gif") << "x.gif" << "image" << "image/gif";
}

void TestCreativeService::mimeAndExtension()
{
    QFETCH(QString, fileName);
    QFETCH(QString, format);
    QFETCH(QString, mime);
    // The two functions are chained as for a real file, so an empty extension from the first has
    // to be understood by the second.
    QCOMPARE(CreativeService::mimeFor(CreativeService::extensionOf(fileName), format), mime);
}

void TestCreativeService::pick()
{
    CampaignWorkspace ws;
    QTemporaryDir dir;
    // The upper-case extension has to survive in the file name and still be recognised as PNG.
    const QString path = dir.filePath(QStringLiteral("Square.PNG"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pngHeader(1080, 1080) + QByteArray(5000, 'x'));
    // Closing writes out buffered bytes, so the service finds the whole file when it opens it by
    // path.
    f.close();

    QString title;
    QStringList extensions;
    // The chooser below reads this by reference, so changing it changes the answer of the next
    // pick.
    std::optional<QString> chosen = path;
    // Stands in for the system's file chooser and notes the title and extensions it was given.
    // This outer lambda is not a coroutine itself; it only returns the task.
    CreativeService service(*ws.fb, [&](QString t, QStringList e) -> QCoro::Task<std::optional<QString>> {
        title = t;
        extensions = e;
        // The path is passed as a parameter, not captured: a coroutine keeps copies of its
        // parameters, while captures live in the lambda object, which is a temporary here.
        return [](std::optional<QString> c) -> QCoro::Task<std::optional<QString>> { co_return c; }(chosen);
    });
    const std::optional<PickedCreative> picked = awaitTask(service.pick(QStringLiteral("image"), QStringLiteral("traffic"), AdPlatform::meta));
    QCOMPARE(title, QStringLiteral("Choose single image for Meta"));
    QCOMPARE(extensions, (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}));
    QVERIFY(picked);
    QCOMPARE(picked->fileName, QStringLiteral("Square.PNG"));
    QCOMPARE(picked->mimeType, QStringLiteral("image/png"));
    // Read from the header, since the rest of the file is filler that no decoder would accept.
    QCOMPARE(picked->width, std::optional<int>(1080));
    QCOMPARE(picked->dimensionLabel(), std::optional<QString>(QStringLiteral("1080×1080")));

    chosen.reset(); // cancelled
    // A cancelled chooser gives no file and no exception, so cancelling is not shown as an error.
    QCOMPARE(awaitTask(service.pick(QStringLiteral("image"), QStringLiteral("traffic"), AdPlatform::meta)), std::nullopt);
    // Each extension is listed in lower and upper case, so files such as "A.JPG" also show where
    // patterns are matched case-sensitively.
    QCOMPARE(creativeFileFilter({QStringLiteral("jpg")}), QStringLiteral("Creative files (*.jpg *.JPG)"));
}

void TestCreativeService::pickRefusals()
{
    CampaignWorkspace ws;
    QTemporaryDir dir;
    // The file exists but has no bytes, and is refused with the same sentence as a file that is
    // missing.
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    QFile f(empty);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Read anew at each opening of the chooser, so the cases below switch the failure by assigning
    // to it.
    std::optional<FilePickerError> pickerFails;
    int opened = 0;
    CreativeService service(*ws.fb, [&](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
        ++opened;
        // Throwing inside the coroutine puts the error into the task, so it surfaces where the
        // service awaits the chooser and not while it is being called.
        return [](std::optional<FilePickerError> fail, QString path) -> QCoro::Task<std::optional<QString>> {
            if (fail)
                throw *fail;
            co_return path;
        }(pickerFails, empty);
    });
    // Runs one pick and returns the text of its refusal, or an empty string if it was accepted.
    auto pickMessage = [&](const QString &format, AdPlatform platform) {
        return messageOf([&] { awaitTask(service.pick(format, QStringLiteral("traffic"), platform)); });
    };
    QCOMPARE(pickMessage(QStringLiteral("image"), AdPlatform::meta), QStringLiteral("That file could not be read."));
    QCOMPARE(pickMessage(QStringLiteral("image"), AdPlatform::shopify), QStringLiteral("Brisko cannot upload image creative to Shopify."));
    QCOMPARE(pickMessage(QStringLiteral("video"), AdPlatform::google),
             QStringLiteral("Google Ads does not accept a video file as an ad asset. Publish the video to YouTube first, then supply its video id."));
    QCOMPARE(pickMessage(QStringLiteral("text"), AdPlatform::google), QStringLiteral("Google Ads does not accept an uploaded text."));
    QCOMPARE(opened, 1); // refused formats never open the chooser
    pickerFails = FilePickerError{QStringLiteral("ENTITLEMENT_MISSING"), QString()};
    const QString entitlement = pickMessage(QStringLiteral("image"), AdPlatform::meta);
    // The user should get a sentence they can act on, without the platform's inner terms, even
    // though the picker gave only a code.
    QVERIFY(!entitlement.contains(QLatin1String("macOS")) && !entitlement.contains(QLatin1String("entitlements")));
    // A message from the picker is trimmed and shown; when it is empty, as in the last case, the
    // code in brackets takes its place.
    pickerFails = FilePickerError{QStringLiteral("busy"), QStringLiteral("  Another dialog is open. ")};
    QCOMPARE(pickMessage(QStringLiteral("image"), AdPlatform::meta), QStringLiteral("The file chooser failed: Another dialog is open."));
    pickerFails = FilePickerError{QStringLiteral("busy"), QString()};
    QCOMPARE(pickMessage(QStringLiteral("image"), AdPlatform::meta), QStringLiteral("The file chooser failed (busy)."));
}

// A file above what one request carries is refused from its size on disk: a sparse file of
// 30 MiB is never read (it would take the whole time to fill), and the message names its size.
void TestCreativeService::readFileChecksTheSizeOnDiskFirst()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.mp4"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(30LL * 1024 * 1024));
    f.close();
    const QString message = messageOf([&] { CreativeService::readFile(big, QStringLiteral("video"), QStringLiteral("traffic"), AdPlatform::meta); });
    // The size is counted in units of 1024 × 1024: 30 × 1024 × 1024 bytes read as "30 MB", where
    // units of a million would give about 31.
    QCOMPARE(message, QStringLiteral("This file is 30 MB. Brisko uploads up to 22 MB in one request — compress it, or shorten the video."));

    // The name of the picked file is a name, never the path it came from.
    const QString small = dir.filePath(QStringLiteral("clip.mov"));
    QFile g(small);
    QVERIFY(g.open(QIODevice::WriteOnly));
    // The content is no video. The type comes from the extension alone, and the file is accepted.
    g.write(QByteArray(4096, 'v'));
    g.close();
    const PickedCreative clip = CreativeService::readFile(small, QStringLiteral("video"), QStringLiteral("traffic"), AdPlatform::meta);
    QCOMPARE(clip.fileName, QStringLiteral("clip.mov"));
    QCOMPARE(clip.mimeType, QStringLiteral("video/quicktime"));
    QVERIFY(!clip.width && !clip.durationMs); // videos from disk carry neither: the server checks them
    QCOMPARE(messageOf([&] { CreativeService::readFile(dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("image"),
                                                       QStringLiteral("traffic"), AdPlatform::meta); }),
             QStringLiteral("That file could not be read."));
}

void TestCreativeService::uploadRequest()
{
    CampaignWorkspace ws;
    RecordingCreativeService service(*ws.fb);
    PickedCreative file = metaImage();
    // A name with folders in it: only "square.png" may reach the server.
    file.fileName = QStringLiteral("../../etc/square.png");
    const UploadedCreative asset = awaitTask(service.upload(QStringLiteral("act_1"), Map{{QStringLiteral("boardId"), QStringLiteral("b")}},
                                                            file, QString(), QStringLiteral("traffic"), AdPlatform::meta, QStringLiteral("p1")));
    QCOMPARE(service.lastName, QStringLiteral("uploadAdCreative"));
    // The upload gets 300 seconds, more than the 180 checked below for registering a video id,
    // since it carries the file itself.
    QCOMPARE(service.lastTimeout, std::chrono::milliseconds(std::chrono::seconds(300)));
    QCOMPARE(service.lastData.value(QStringLiteral("fileName")), QVariant(QStringLiteral("square.png")));
    // Decoding the sent text has to give back the exact bytes of the file.
    QCOMPARE(QByteArray::fromBase64(service.lastData.value(QStringLiteral("dataBase64")).toString().toLatin1()), file.bytes);
    QCOMPARE(service.lastData.value(QStringLiteral("width")).toInt(), 1080);
    QVERIFY(!service.lastData.contains(QStringLiteral("name"))); // empty names are left out
    QVERIFY(!service.lastData.contains(QStringLiteral("durationMs")));
    QCOMPARE(service.lastData.value(QStringLiteral("accountId")), QVariant(QStringLiteral("act_1")));
    QCOMPARE(service.lastData.value(QStringLiteral("extras")).toMap().value(QStringLiteral("boardId")), QVariant(QStringLiteral("b")));
    QCOMPARE(asset.assetId, QStringLiteral("42"));
    QCOMPARE(asset.warnings, QStringList{QStringLiteral("w")});
    // The warnings are available on the returned object but are left out of its map form.
    QVERIFY(!asset.toMap().contains(QStringLiteral("warnings")));

    // An invalid file is refused before anything is sent.
    PickedCreative small = metaImage();
    // Only the field is changed; the bytes still say 1080. The refusal therefore shows that the
    // check uses the width stored with the file.
    small.width = 100;
    const int before = service.calls;
    QVERIFY(messageOf([&] { awaitTask(service.upload({}, {}, small, QString(), QStringLiteral("traffic"), AdPlatform::meta, QStringLiteral("p1"))); })
                .startsWith(QLatin1String("Width is 100px")));
    QCOMPARE(service.calls, before);

    // The asset is a text here and not a map, which counts as no asset. The same reply serves both
    // calls below, and each has its own sentence for it.
    service.reply = Map{{QStringLiteral("asset"), QStringLiteral("none")}};
    QCOMPARE(messageOf([&] { awaitTask(service.upload({}, {}, metaImage(), QString(), QStringLiteral("traffic"), AdPlatform::meta, QStringLiteral("p1"))); }),
             QStringLiteral("The upload returned no asset."));
    QCOMPARE(messageOf([&] { awaitTask(service.registerYouTubeVideo({}, QStringLiteral("n"), QStringLiteral("p1"), QStringLiteral("yt1"))); }),
             QStringLiteral("Google returned no asset for that video id."));
    // The whole map is compared, so an extra key would fail too. The account passed in was empty
    // and has to be left out.
    QCOMPARE(service.lastData, (Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("platform"), QStringLiteral("google")},
                                    {QStringLiteral("youtubeVideoId"), QStringLiteral("yt1")}, {QStringLiteral("name"), QStringLiteral("n")}}));
    QCOMPARE(service.lastTimeout, std::chrono::milliseconds(std::chrono::seconds(180)));
}

void TestCreativeService::uploadTimeoutIsNotAFailure()
{
    CampaignWorkspace ws;
    RecordingCreativeService service(*ws.fb);
    // After a timeout the server may still have finished the work. The message must therefore not
    // claim a failure, or a retry could create the creative twice.
    service.failure = ServerFunctionError(QStringLiteral("deadline-exceeded"), QStringLiteral("uploadAdCreative timed out"));
    const QString upload = messageOf([&] {
        awaitTask(service.upload({}, {}, metaImage(), QString(), QStringLiteral("traffic"), AdPlatform::meta, QStringLiteral("p1")));
    });
    QVERIFY(upload.contains(QLatin1String("not confirmed")));
    QVERIFY(upload.contains(QLatin1String("before retrying")));
    const QString publish = messageOf([&] {
        awaitTask(service.publish({}, QStringLiteral("s1"), std::nullopt, std::nullopt, {}, QStringLiteral("image"), QStringLiteral("Ad"),
                                  AdPlatform::meta, QStringLiteral("p1")));
    });
    QVERIFY(publish.contains(QLatin1String("not confirmed")));
    // The timeout was recorded although the call threw, and publishing gets 180 seconds.
    QCOMPARE(service.lastTimeout, std::chrono::milliseconds(std::chrono::seconds(180)));
}

void TestCreativeService::friendlyTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("details");
    QTest::addColumn<QString>("expected");
    // For this code and the next two the sentence is fixed and the server's message, "x", is not
    // shown.
    QTest::newRow("unavailable") << "unavailable" << "x" << QVariant() << "Could not reach the Brisko backend. Check your connection and try again.";
    QTest::newRow("unauthenticated") << "unauthenticated" << "x" << QVariant() << "Your session expired. Sign out and back in, then retry.";
    QTest::newRow("too large") << "resource-exhausted" << "x" << QVariant()
                               << "The file was too large for one request. Compress it, or use a shorter video.";
    // Here the server's message is itself a usable sentence, so it is shown after trimming.
    QTest::newRow("server sentence") << "failed-precondition" << "  Connect Meta first. " << QVariant() << "Connect Meta first.";
    // A bare "INTERNAL" tells the user nothing, so the message inside the details is used instead.
    QTest::newRow("details message") << "internal" << "INTERNAL" << QVariant(Map{{QStringLiteral("message"), QStringLiteral("Page missing.")}})
                                     << "Page missing.";
    QTest::newRow("nothing to say") << "internal" << "INTERNAL" << QVariant() << "Creative upload failed (internal).";
    // "not found" is treated like "INTERNAL": it is passed over, and the general sentence names
    // the code.
    QTest::newRow("not found message") << "aborted" << "not found" << QVariant() << "Creative upload failed (aborted).";
}

void TestCreativeService::friendlyTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QVariant, details);
    QFETCH(QString, expected);
    QCOMPARE(CreativeService::friendly(ServerFunctionError(code, message, details), CreativeService::Operation::upload), expected);
    // No sentence tells the user to deploy anything.
    const QString missing = CreativeService::friendly(ServerFunctionError(QStringLiteral("not-found"), QString()),
                                                      CreativeService::Operation::upload);
    QVERIFY(!missing.contains(QLatin1String("deploy"), Qt::CaseInsensitive));
}

void TestCreativeService::destinations()
{
    CampaignWorkspace ws;
    RecordingCreativeService service(*ws.fb);
    // Google has no destinations, so the service answers with an empty result by itself; the call
    // counter stays at 0.
    const CreativeDestinations google = awaitTask(service.destinations(QStringLiteral("a"), AdPlatform::google, QStringLiteral("p1")));
    QVERIFY(google.isEmpty() && !google.canCreate);
    QCOMPARE(service.calls, 0);

    // A reply with awkward types. The entry that is a plain text is dropped, leaving two of three;
    // the entry without a name takes its id, 7, as the name; the scope 3 becomes the text "3"; and
    // the text "true" does not count as the boolean.
    service.reply = Map{{QStringLiteral("destinations"), QVariantList{Map{{QStringLiteral("id"), 7}}, QStringLiteral("x"),
                                                                      Map{{QStringLiteral("id"), QStringLiteral("p2")}, {QStringLiteral("name"), QStringLiteral("Page")}}}},
                        {QStringLiteral("reason"), QStringLiteral("list_not_permitted")},
                        {QStringLiteral("canCreate"), QStringLiteral("true")},
                        {QStringLiteral("missingScopes"), QVariantList{QStringLiteral("pages_show_list"), 3}}};
    const CreativeDestinations meta = awaitTask(service.destinations({}, AdPlatform::meta, QStringLiteral("p1")));
    QCOMPARE(meta.destinations.size(), 2);
    QCOMPARE(meta.destinations[0].name, QStringLiteral("7"));
    QCOMPARE(meta.destinations[1].name, QStringLiteral("Page"));
    QVERIFY(meta.listNotPermitted());
    QVERIFY(!meta.canCreate); // only the boolean true
    QCOMPARE(meta.missingScopes, (QStringList{QStringLiteral("pages_show_list"), QStringLiteral("3")}));
    // The account was empty, so the request has no key for it instead of an empty value.
    QCOMPARE(service.lastData, (Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("platform"), QStringLiteral("meta")}}));
}

// Encoding on the UI thread would finish inside the call; off it, the call returns at once and
// the result arrives later through the event loop.
void TestCreativeService::base64IsMadeOffTheUiThread()
{
    // 8,388,609 bytes, large enough that encoding takes noticeable time.
    QByteArray bytes(8 * 1024 * 1024 + 1, Qt::Uninitialized);
    // With i * 7 alone the bytes would repeat every 256; the second term makes neighbouring blocks
    // of 4096 bytes differ, so slices joined in the wrong order are more likely to show.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    std::optional<QString> encoded;
    std::exception_ptr error;
    captureResult(CreativeService::encodeBase64(bytes), &encoded, &error);
    // Has to be checked directly after the call: once the event loop runs, the result may already
    // be there.
    QVERIFY(!encoded);
    QTRY_VERIFY_WITH_TIMEOUT(encoded.has_value(), 30'000);
    QVERIFY(!error);
    // Made a slice at a time: the whole text is the standard Base64 of the whole file.
    QCOMPARE(encoded->size(), (bytes.size() + 2) / 3 * 4);
    QVERIFY(*encoded == QString::fromLatin1(bytes.toBase64()));
    // Five bytes are no multiple of three, so the text ends in padding: 8 characters, the last of
    // them "=". The large array divides evenly and does not cover this.
    const QByteArray odd("\x01\x02\x03\x04\x05", 5);
    QCOMPARE(awaitTask(CreativeService::encodeBase64(odd)), QString::fromLatin1(odd.toBase64()));
    // Empty input gives an empty text and no error.
    QCOMPARE(awaitTask(CreativeService::encodeBase64(QByteArray())), QString());
}

// No widgets are shown, so a QCoreApplication is enough and the test runs without a display. Its
// event loop is still needed for the results that arrive later.
QTEST_GUILESS_MAIN(TestCreativeService)
#include "test_creative_service.moc"
