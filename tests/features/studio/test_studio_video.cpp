#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/file_store.h"
#include "server/workspace_server.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

StudioJobOutput output(const QString &status, const QString &url = {}, const QString &contentType = {},
                       const QString &error = {})
{
    StudioJobOutput o;
    o.status = status;
    if (!url.isEmpty())
        o.url = url;
    if (!contentType.isEmpty())
        o.contentType = contentType;
    if (!error.isEmpty())
        o.error = error;
    return o;
}

} // namespace

// The player against this workspace's own local server: a tiny H.264 clip (96 × 64, one second,
// with a quiet AAC track; made for these tests with ffmpeg) stored as a workspace file.
class TestStudioVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void clock_data();
    void clock();
    void coverFit();

    void previewLoadsAtOnceLoopsSilently();
    void threePreviewsAtOnceAllShowTheirPicture();
    void postersTakeTurns();
    void failedPipelineFallsBackToThePicture();
    void aStoppingPipelineHoldsUpNoStart();
    void stagePlayerStartsMutedAndShowsControls();
    void playerWithoutAutoplayWaitsForAClick();
    void brokenAddressOffersToOpenTheVideo_data();
    void brokenAddressOffersToOpenTheVideo();
    void newAddressReleasesTheOldVideo();

    void outputArtLooks_data();
    void outputArtLooks();
    void outputArtRebuildsThePlayerForAnotherLook();
    void outputArtLoadsAPictureOrShowsItBroken();
    void goneWhileLoadingChangesNothing();

private:
    // Waits for a player to show its first frame; skips when this machine cannot decode the clip.
    bool waitForPicture(StudioVideoPlayer &player);

    QTemporaryDir m_dir;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> m_appCheck;
    std::unique_ptr<server::WorkspaceServer> m_server;
    QString m_clipUrl;
    QString m_imageUrl;
    QByteArray m_png;
    QList<QUrl> m_launched;
};

void TestStudioVideo::initTestCase()
{
    m_auth = cloud::openEmbeddedAuth(m_dir.path());
    m_appCheck = cloud::openEmbeddedAppCheck(m_dir.path());
    m_server = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck);
    m_server->setFileFolder(m_dir.filePath(QStringLiteral("files")));
    const QString origin = m_server->start();
    safe_url::setWorkspaceOrigin(QUrl(origin));

    QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    m_clipUrl = server::FileStore::urlFor(origin, m_server->files()->put(clip.readAll()));

    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(QColor(0x2F, 0x4A, 0x3A));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_png = png;
    m_imageUrl = server::FileStore::urlFor(origin, m_server->files()->put(png));

    safe_url::setLauncherForTesting([this](const QUrl &url) {
        m_launched.append(url);
        return true;
    });
}

void TestStudioVideo::cleanupTestCase()
{
    safe_url::setLauncherForTesting({});
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestStudioVideo::init()
{
    m_launched.clear();
}

bool TestStudioVideo::waitForPicture(StudioVideoPlayer &player)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60'000) {
        if (player.hasFailed())
            break;
        if (player.controller() && player.controller()->isInitialised() && !player.controller()->frame().isNull())
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The only reason to skip: no H.264 decoder in this machine's GStreamer (gstreamer1.0-libav).
#define WAIT_FOR_PICTURE_OR_SKIP(player)                                                                          \
    do {                                                                                                          \
        if (!waitForPicture(player)) {                                                                            \
            const QString why = (player).controller() ? (player).controller()->errorText() : QString(); \
            if (why.contains(QLatin1String("decod"), Qt::CaseInsensitive) || why.contains(QLatin1String("plugin"), Qt::CaseInsensitive)) \
                QSKIP(qPrintable(QStringLiteral("GStreamer here cannot decode H.264 (install gstreamer1.0-libav): ") + why)); \
            QFAIL(qPrintable(QStringLiteral("the clip did not play: ") + why));                                   \
        }                                                                                                         \
    } while (false)

void TestStudioVideo::clock_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3.4 s") << qint64(3400) << "0:03";
    QTest::newRow("8 s") << qint64(8000) << "0:08";
    QTest::newRow("9 s") << qint64(9000) << "0:09";
    QTest::newRow("75 s") << qint64(75000) << "1:15";
    QTest::newRow("2 min") << qint64(120000) << "2:00";
    QTest::newRow("none") << qint64(0) << "0:00";
}

void TestStudioVideo::clock()
{
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(StudioVideoPlayer::clock(ms), expected);
}

void TestStudioVideo::coverFit()
{
    // A wide picture in a square box is as tall as the box and cut at the sides.
    QCOMPARE(StudioVideoPlayer::coverRect(QSizeF(100, 50), QRectF(0, 0, 50, 50)), QRectF(-25, 0, 100, 50));
    QCOMPARE(StudioOutputArt::coverRect(QSizeF(100, 50), QRectF(0, 0, 50, 50), QPointF(-1, 0)), QRectF(0, 0, 100, 50));
    QCOMPARE(StudioOutputArt::coverRect(QSizeF(100, 50), QRectF(0, 0, 50, 50), QPointF(1, 0)), QRectF(-50, 0, 100, 50));
    QCOMPARE(StudioOutputArt::coverRect(QSizeF(50, 100), QRectF(0, 0, 40, 20), QPointF(0, 0)), QRectF(0, -30, 40, 80));
}

void TestStudioVideo::previewLoadsAtOnceLoopsSilently()
{
    StudioVideoPlayer player({.url = m_clipUrl, .autoplay = true, .controls = false, .radius = 8});
    QVERIFY(player.controller()); // loads at once
    player.resize(120, 120);
    player.show();
    WAIT_FOR_PICTURE_OR_SKIP(player);
    QCOMPARE(player.controller()->volume(), 0.0);
    QVERIFY(player.controller()->loopsForever());
    QVERIFY(player.visibleControlTips().isEmpty());
    // It comes back to the start after the end of the one-second clip, and goes on playing.
    QTRY_VERIFY_WITH_TIMEOUT(player.controller()->loopsPlayed() >= 1, 60000);
    QVERIFY(player.controller()->isPlaying());
    QVERIFY(!player.controlsVisible());
    // The picture is drawn: the frame's many colours, not the flat placeholder.
    const QImage shot = player.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 10; y < 110; y += 7)
        for (int x = 10; x < 110; x += 7)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
}

void TestStudioVideo::threePreviewsAtOnceAllShowTheirPicture()
{
    // The wizard's header: three stored clips at once, the top one playing, the two under it held
    // on their first picture. Muted previews open no sound output, so a machine without a sound
    // server refuses nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Connection refused")));
    QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    QTRY_COMPARE_WITH_TIMEOUT(StudioVideoController::livePipelines(), 0, 20000); // the earlier tests' are gone
    QWidget stack;
    stack.resize(200, 60);
    std::vector<std::unique_ptr<StudioVideoPlayer>> players;
    for (int i = 0; i < 3; ++i) {
        const QString url = server::FileStore::urlFor(m_server->origin(), m_server->files()->put(bytes));
        players.push_back(std::make_unique<StudioVideoPlayer>(
            StudioVideoPlayer::Props{.url = url, .autoplay = true, .controls = false, .radius = 8, .held = i > 0}, &stack));
        players.back()->setGeometry(i * 60, 0, 44, 44);
    }
    int most = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { most = std::max(most, StudioVideoController::livePipelines()); });
    watch.start(2);
    stack.show();
    WAIT_FOR_PICTURE_OR_SKIP(*players[0]);
    // The held ones show their first picture without a pipeline of their own.
    for (int i = 1; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!players[i]->poster().isNull() || players[i]->hasFailed(), 30000);
        QVERIFY(!players[i]->hasFailed());
        QVERIFY(!players[i]->controller());
    }
    // Another one chosen: it plays, and the one held again lets its pipeline go.
    players[0]->setHeld(true);
    players[1]->setHeld(false);
    QVERIFY(!players[0]->controller());
    WAIT_FOR_PICTURE_OR_SKIP(*players[1]);
    QTRY_VERIFY(players[1]->controller()->isPlaying());
    QVERIFY(!players[0]->poster().isNull()); // the picture it stopped on
    QTRY_COMPARE_WITH_TIMEOUT(StudioVideoController::livePipelines(), 1, 20000);
    // One playing and one taking pictures (or stopping) at most, never one a held preview.
    QVERIFY2(most <= 2, qPrintable(QString::number(most)));
}

// Many first pictures asked for at once, refused addresses among playable ones: they are taken
// one after the other, each answered once, the refused ones with nothing.
void TestStudioVideo::postersTakeTurns()
{
    QTRY_COMPARE_WITH_TIMEOUT(StudioVideoController::livePipelines(), 0, 20000);
    QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    const QString first = server::FileStore::urlFor(m_server->origin(), m_server->files()->put(bytes));
    const QString second = server::FileStore::urlFor(m_server->origin(), m_server->files()->put(bytes));
    const QString refused = QStringLiteral("http://example.com/clip.mp4");
    const QStringList asked{first, refused, refused, second, refused, first, refused};
    QList<std::optional<QImage>> answers(asked.size());
    const auto ask = [](QString address, std::optional<QImage> *answer) -> QCoro::Task<> {
        *answer = co_await studioVideoPoster(address);
    };
    int most = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { most = std::max(most, StudioVideoController::livePipelines()); });
    watch.start(2);
    for (int i = 0; i < asked.size(); ++i)
        ask(asked[i], &answers[i]);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(answers.cbegin(), answers.cend(), [](const auto &a) { return a.has_value(); }), 60000);
    for (int i = 0; i < asked.size(); ++i)
        QCOMPARE(answers[i]->isNull(), asked[i] == refused);
    QCOMPARE(answers[5]->cacheKey(), answers[0]->cacheKey()); // the same address: taken once
    QVERIFY2(most <= 1, qPrintable(QString::number(most)));
    QCoreApplication::processEvents(); // nothing left to answer twice
}

// A playing preview whose pipeline fails (the media framework's "Internal data stream error" on a
// busy machine) while its video's first picture is at hand: it shows that picture, not the
// failure, and plays again on the art's next change. (A video whose picture cannot be taken
// either is given up: brokenAddressOffersToOpenTheVideo.)
void TestStudioVideo::failedPipelineFallsBackToThePicture()
{
    const QString url = server::FileStore::urlFor(m_server->origin(), m_server->files()->put([] {
        QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
        return clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
    }()));
    StudioOutputArt::Props props{.controls = true, .compact = true, .radius = 6};
    StudioOutputArt art(output(QStringLiteral("succeeded"), url, QStringLiteral("video/mp4")), props);
    art.resize(120, 120);
    art.show();
    StudioVideoPlayer *player = art.player();
    QVERIFY(player);
    WAIT_FOR_PICTURE_OR_SKIP(*player);
    QPointer<StudioVideoController> failing = player->controller();
    emit failing->failed();
    QTRY_VERIFY_WITH_TIMEOUT(!player->controller(), 30000); // the picture is taken meanwhile
    QVERIFY(!failing);
    QVERIFY(!player->hasFailed());
    QVERIFY(!player->poster().isNull());
    art.setProps(props);
    QVERIFY(player->controller());
    WAIT_FOR_PICTURE_OR_SKIP(*player);
    QTRY_VERIFY(player->controller()->isPlaying());
}

// A player's pipeline stopping blocks its thread for a while: a player started meanwhile starts on
// another thread, so the stop cannot keep it from setting up its output in time.
void TestStudioVideo::aStoppingPipelineHoldsUpNoStart()
{
    auto *first = new StudioVideoPlayer({.url = m_clipUrl, .autoplay = true});
    WAIT_FOR_PICTURE_OR_SKIP(*first);
    QThread *stopping = first->controller()->pipelineThread();
    delete first; // its stop is queued on its thread
    StudioVideoPlayer second({.url = m_clipUrl, .autoplay = true});
    QVERIFY(second.controller()->pipelineThread() != stopping);
    WAIT_FOR_PICTURE_OR_SKIP(second);
}

void TestStudioVideo::stagePlayerStartsMutedAndShowsControls()
{
    // The player in a larger window, so the pointer can leave it for another part of the window.
    QWidget window;
    window.resize(400, 300);
    auto *playerWidget = new StudioVideoPlayer({.url = m_clipUrl, .autoplay = true, .controls = true}, &window);
    StudioVideoPlayer &player = *playerWidget;
    player.setGeometry(0, 0, 240, 200);
    QTest::mouseMove(&window, QPoint(350, 260));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_PICTURE_OR_SKIP(player);
    QCOMPARE(player.controller()->volume(), 0.0);
    QTRY_VERIFY(player.controller()->isPlaying());
    QVERIFY(!player.controlsVisible()); // playing, the pointer elsewhere
    QVERIFY(player.visibleControlTips().isEmpty());

    QTest::mouseMove(&player, QPoint(100, 60));
    QTRY_VERIFY(player.controlsVisible());
    QCOMPARE(player.visibleControlTips(), QStringList({"Pause", "Sound on", "Open the file"}));

    // "Sound on" switches the sound on and becomes "Mute".
    QWidget *sound = nullptr;
    for (QWidget *w : player.findChildren<QWidget *>()) {
        if (w->toolTip() == QLatin1String("Sound on"))
            sound = w;
    }
    QVERIFY(sound);
    QTest::mouseClick(sound, Qt::LeftButton);
    QCOMPARE(player.controller()->volume(), 1.0);
    QTRY_VERIFY(player.visibleControlTips().contains(QStringLiteral("Mute")));

    // A click on the picture pauses; paused, the controls stay without the pointer, with the
    // round "Play" in the middle.
    QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(100, 60));
    QTRY_VERIFY(!player.controller()->isPlaying());
    QTest::mouseMove(&window, QPoint(350, 260));
    QTRY_VERIFY(!player.underMouse());
    QVERIFY(player.controlsVisible());
    QCOMPARE(player.visibleControlTips().first(), QStringLiteral("Play"));
    // Another click plays again.
    QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(100, 60));
    QTRY_VERIFY(player.controller()->isPlaying());
}

void TestStudioVideo::playerWithoutAutoplayWaitsForAClick()
{
    StudioVideoPlayer player({.url = m_clipUrl, .autoplay = false, .controls = true});
    player.resize(240, 200);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QVERIFY(!player.controller());
    QCOMPARE(player.visibleControlTips(), QStringList({"Play video"}));
    QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(120, 100));
    QVERIFY(player.controller());
    QCOMPARE(player.controller()->volume(), 1.0); // played by hand: with sound
    WAIT_FOR_PICTURE_OR_SKIP(player);
    QTRY_VERIFY(player.controller()->isPlaying());
}

void TestStudioVideo::brokenAddressOffersToOpenTheVideo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("reachesThePlayer");
    QTest::addColumn<bool>("opens");
    // A stored-file address of this workspace that holds nothing (the server answers 404).
    QTest::newRow("missing workspace file") << QStringLiteral("/files/0123456789abcdef0123456789abcdef") << true << false;
    // https that nothing answers: played and failed, then offered to the browser.
    QTest::newRow("https nobody answers") << QStringLiteral("https://127.0.0.1:1/clip.mp4") << true << true;
    // Refused before any player is made.
    QTest::newRow("plain http elsewhere") << QStringLiteral("http://example.com/clip.mp4") << false << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false << false;
    QTest::newRow("another loopback port") << QStringLiteral("http://127.0.0.1:9/clip.mp4") << false << false;
}

void TestStudioVideo::brokenAddressOffersToOpenTheVideo()
{
    QFETCH(QString, url);
    QFETCH(bool, reachesThePlayer);
    QFETCH(bool, opens);
    if (url.startsWith(QLatin1Char('/')))
        url = m_server->origin() + url;
    StudioVideoPlayer player({.url = url, .autoplay = true, .controls = true});
    player.resize(240, 200);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QCOMPARE(bool(player.controller()), reachesThePlayer);
    QTRY_VERIFY_WITH_TIMEOUT(player.hasFailed(), 20000);
    QVERIFY(player.visibleControlTips().isEmpty());
    QCOMPARE(StudioVideoPlayer::failureText(), QStringLiteral("Can’t play here · open video"));

    QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(120, 100));
    if (opens)
        QCOMPARE(m_launched, QList<QUrl>({QUrl(url)}));
    else
        QVERIFY(m_launched.isEmpty()); // only https ever reaches the browser
}

void TestStudioVideo::newAddressReleasesTheOldVideo()
{
    StudioVideoPlayer player({.url = m_clipUrl, .autoplay = true, .controls = false});
    QPointer<StudioVideoController> first = player.controller();
    QVERIFY(first);
    player.setUrl(m_clipUrl);
    QCOMPARE(player.controller(), first.data()); // the same address does nothing
    player.setUrl(m_server->origin() + QStringLiteral("/files/0123456789abcdef0123456789abcdef"));
    QVERIFY(!first); // released before the new one is made
    QVERIFY(player.controller());
    QTRY_VERIFY_WITH_TIMEOUT(player.hasFailed(), 20000);
    // Back to a good address: the failure is forgotten and it loads again.
    player.setUrl(m_clipUrl);
    QVERIFY(!player.hasFailed());
    QVERIFY(player.controller());
}

void TestStudioVideo::outputArtLooks_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("title");
    QTest::newRow("failed, compact: the red mark alone") << "failed" << "Timed out" << true << "circle-alert" << "";
    QTest::newRow("blocked, full: says why") << "blocked" << "Contains a logo" << false << "ban" << "Blocked by the model’s safety filter";
    QTest::newRow("failed, full") << "failed" << "" << false << "circle-alert" << "This variant didn’t render";
    QTest::newRow("still running: the mark alone") << "running" << "" << false << "circle-alert" << "";
    QTest::newRow("succeeded without an address") << "succeeded" << "" << false << "circle-alert" << "";
}

void TestStudioVideo::outputArtLooks()
{
    QFETCH(QString, status);
    QFETCH(QString, error);
    QFETCH(bool, compact);
    QFETCH(QString, icon);
    QFETCH(QString, title);
    StudioOutputArt art(output(status, {}, {}, error), {.compact = compact});
    QCOMPARE(art.look(), StudioOutputArt::Look::status);
    QCOMPARE(art.statusIcon(), icon);
    QCOMPARE(art.statusTitle(), title);
    QCOMPARE(art.iconSize(), compact ? 14.0 : 22.0);
}

void TestStudioVideo::outputArtRebuildsThePlayerForAnotherLook()
{
    const StudioJobOutput video = output(QStringLiteral("succeeded"), m_clipUrl, QStringLiteral("video/mp4"));
    StudioOutputArt art(video, {.autoplay = false, .controls = true});
    QCOMPARE(art.look(), StudioOutputArt::Look::video);
    QPointer<StudioVideoPlayer> full = art.player();
    QVERIFY(full);
    QVERIFY(full->props().controls);
    QVERIFY(!full->props().autoplay);
    art.setOutput(video); // the same look keeps the player
    QCOMPARE(art.player(), full.data());

    art.setProps({.autoplay = false, .controls = true, .compact = true});
    QVERIFY(!full);
    QVERIFY(art.player());
    QVERIFY(!art.player()->props().controls);
    QVERIFY(art.player()->props().autoplay); // the preview loops at once
    QVERIFY(art.player()->controller());

    art.setOutput(output(QStringLiteral("failed")));
    QVERIFY(!art.player());
}

void TestStudioVideo::outputArtLoadsAPictureOrShowsItBroken()
{
    StudioOutputArt art(output(QStringLiteral("succeeded"), m_imageUrl, QStringLiteral("image/png")), {});
    art.resize(100, 100);
    QCOMPARE(art.look(), StudioOutputArt::Look::imageLoading);
    QTRY_COMPARE(art.look(), StudioOutputArt::Look::image);

    StudioOutputArt broken(output(QStringLiteral("succeeded"), m_server->origin() + QStringLiteral("/files/0123456789abcdef0123456789abcdef"),
                                  QStringLiteral("image/png")),
                           {});
    QTRY_COMPARE(broken.look(), StudioOutputArt::Look::imageFailed);
    StudioOutputArt refused(output(QStringLiteral("succeeded"), QStringLiteral("file:///etc/hosts"), QStringLiteral("image/png")), {});
    QTRY_COMPARE(refused.look(), StudioOutputArt::Look::imageFailed);
}

void TestStudioVideo::goneWhileLoadingChangesNothing()
{
    // An art whose picture is on its way, and a player starting up, both removed at once.
    const QString fresh = server::FileStore::urlFor(m_server->origin(), m_server->files()->put(m_png));
    auto *art = new StudioOutputArt(output(QStringLiteral("succeeded"), fresh, QStringLiteral("image/png")), {});
    QCOMPARE(art->look(), StudioOutputArt::Look::imageLoading);
    auto *player = new StudioVideoPlayer({.url = m_clipUrl, .autoplay = true});
    QPointer<StudioVideoController> controller = player->controller();
    delete art;
    delete player;
    QVERIFY(!controller); // the video goes with its player
    // Its pipeline stops on the video thread, unwaited, and is gone soon after.
    QTRY_COMPARE_WITH_TIMEOUT(StudioVideoController::livePipelines(), 0, 20000);
    // A later art of the same picture loads it as usual (the first load ended quietly).
    StudioOutputArt again(output(QStringLiteral("succeeded"), fresh, QStringLiteral("image/png")), {});
    QTRY_COMPARE(again.look(), StudioOutputArt::Look::image);
    QTest::qWait(100);
}

QTEST_MAIN(TestStudioVideo)
#include "test_studio_video.moc"
