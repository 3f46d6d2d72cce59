#include "src/features/studio/widgets/studio_video_player.h"

#include "src/core/async/decode_pool.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/media/studio_video_engine.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_paint.h"

#include <QCache>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QHBoxLayout>
#include <QLibrary>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

#include <cmath>

namespace {

const QColor kScrim = QColor::fromRgba(0xCC000000);
const QColor kBarShade = QColor::fromRgba(0x99000000);
const QColor kBuffered = QColor::fromRgba(0x66FFFFFF);
const QColor kTrack = QColor::fromRgba(0x33FFFFFF);

// The address the player may open: a stored file of this workspace on its current origin, or
// https. None for anything else.
std::optional<QUrl> playableAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QUrl mapped = safe_url::workspaceFileAddress(parsed);
    if (!safe_url::canFetch(mapped))
        return std::nullopt;
    return mapped;
}

// The media module's engine factory, loaded on the video thread the first time a video plays;
// null when it cannot be loaded.
studio_video_engine::Create mediaModule()
{
    static const studio_video_engine::Create create = []() -> studio_video_engine::Create {
        QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(studio_video_engine::kModule)));
        if (!library.load()) {
            qWarning().noquote() << "[studio] the media module could not be loaded:" << library.errorString();
            return nullptr;
        }
        // The module stays loaded: QLibrary does not unload it when it goes.
        return reinterpret_cast<studio_video_engine::Create>(library.resolve(studio_video_engine::kCreate));
    }();
    return create;
}

} // namespace

// ---- the video thread ---------------------------------------------------------------------------

// The pipeline of one controller, living on the video thread: it holds the media module's
// engine (studio_video_engine.h), made there on the first command, so that loading the module
// (Qt Multimedia with the sound server's and codecs' libraries, tens of milliseconds) never holds
// the window. What the engine reports goes back to the controller through queued signals.
class StudioVideoEngine : public QObject {
    Q_OBJECT
public:
    StudioVideoEngine() { s_alive.fetch_add(1); }
    ~StudioVideoEngine() override { s_alive.fetch_sub(1); }

    static int alive() { return s_alive.load(); }

    // On the video thread.
    void open(const QUrl &url, qreal volume, bool held)
    {
        if (m_pipeline)
            return;
        const studio_video_engine::Create create = mediaModule();
        m_pipeline = create ? create() : nullptr;
        if (!m_pipeline) {
            emit failed(QStringLiteral("the media module could not be loaded"));
            return;
        }
        m_pipeline->setParent(this);
        connect(m_pipeline, SIGNAL(reported(bool, bool, qint64, qint64, qint64)), this,
                SIGNAL(reported(bool, bool, qint64, qint64, qint64)));
        connect(m_pipeline, SIGNAL(frameReady(QImage)), this, SIGNAL(frameReady(QImage)));
        connect(m_pipeline, SIGNAL(failed(QString)), this, SIGNAL(failed(QString)));
        QMetaObject::invokeMethod(m_pipeline, "open", Q_ARG(QUrl, url), Q_ARG(double, volume), Q_ARG(bool, held));
    }
    void play() { call("play"); }
    void pause() { call("pause"); }
    void setVolume(qreal volume)
    {
        if (m_pipeline)
            QMetaObject::invokeMethod(m_pipeline, "setVolume", Q_ARG(double, volume));
    }
    void seek(qint64 ms)
    {
        if (m_pipeline)
            QMetaObject::invokeMethod(m_pipeline, "seek", Q_ARG(qint64, ms));
    }
    // Stops the pipeline (which then deletes itself), then goes.
    void shutDown()
    {
        disconnect();
        if (QObject *pipeline = m_pipeline) {
            pipeline->disconnect(this);
            pipeline->setParent(nullptr);
            QMetaObject::invokeMethod(pipeline, "shutDown");
        }
        delete this;
    }

signals:
    void reported(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered);
    void frameReady(const QImage &frame);
    void failed(const QString &why);

private:
    void call(const char *method)
    {
        if (m_pipeline)
            QMetaObject::invokeMethod(m_pipeline, method);
    }

    static inline std::atomic<int> s_alive{0};
    QPointer<QObject> m_pipeline;
};

namespace {

// The threads of the studio's videos. Starting, stopping and tearing down a pipeline block in the
// media framework on its thread (a third of a second, more under load), and the framework gives a
// starting pipeline one second to set up its video output there before it fails it with an
// internal data stream error: so a start never waits behind another pipeline's stop. First
// pictures have a thread of their own (grabs take turns, one pipeline at a time); players take a
// thread on which nothing is stopping, a new one when every thread has a stop under way. Each
// thread is stopped when the application goes: the pipelines still open are stopped there
// first, while the application waits.
struct VideoThread {
    QThread *thread = nullptr;
    QObject *anchor = nullptr; // lives on the thread; the pipelines still open are its children
    int stopping = 0;          // players' stops queued or under way on it (counted on the UI thread)
};

constexpr int kMostPlayThreads = 4;

std::unique_ptr<VideoThread> startVideoThread(const QString &name)
{
    auto v = std::make_unique<VideoThread>();
    v->thread = new QThread;
    v->thread->setObjectName(name);
    v->anchor = new QObject;
    v->anchor->moveToThread(v->thread);
    v->thread->start();
    return v;
}

void stopVideoThread(VideoThread &t)
{
    QMetaObject::invokeMethod(
        t.anchor,
        [anchor = t.anchor] {
            for (StudioVideoEngine *engine : anchor->findChildren<StudioVideoEngine *>(Qt::FindDirectChildrenOnly))
                engine->shutDown();
            delete anchor;
        },
        Qt::BlockingQueuedConnection);
    t.thread->quit();
    t.thread->wait();
    delete t.thread;
}

// The players' threads (none before the first video or after the application).
std::vector<std::unique_ptr<VideoThread>> &playThreads()
{
    static std::vector<std::unique_ptr<VideoThread>> threads;
    return threads;
}

void stopPlayThreads()
{
    for (const std::unique_ptr<VideoThread> &t : playThreads())
        stopVideoThread(*t);
    playThreads().clear();
}

// The thread a new player starts on: the first with no stop under way.
VideoThread &playThread()
{
    std::vector<std::unique_ptr<VideoThread>> &threads = playThreads();
    if (threads.empty())
        qAddPostRoutine(&stopPlayThreads);
    for (const std::unique_ptr<VideoThread> &t : threads)
        if (t->stopping == 0)
            return *t;
    if (threads.size() < size_t(kMostPlayThreads)) {
        threads.push_back(startVideoThread(QStringLiteral("studio-video-%1").arg(threads.size() + 1)));
        return *threads.back();
    }
    return **std::ranges::min_element(threads, {}, [](const std::unique_ptr<VideoThread> &t) { return t->stopping; });
}

// A player's stop on `thread` is over (told on the UI thread).
void playerStopped(QThread *thread)
{
    for (const std::unique_ptr<VideoThread> &t : playThreads())
        if (t->thread == thread)
            --t->stopping;
}

std::unique_ptr<VideoThread> &pictureThreadState()
{
    static std::unique_ptr<VideoThread> thread;
    return thread;
}

void closePosters();

void stopPictureThread()
{
    // The grabs still waiting for a picture are answered first, while the pipelines they hold
    // are alive: a grab that resumed after its pipeline was gone would touch it.
    closePosters();
    stopVideoThread(*pictureThreadState());
    pictureThreadState().reset();
}

VideoThread &pictureThread()
{
    std::unique_ptr<VideoThread> &v = pictureThreadState();
    if (!v) {
        v = startVideoThread(QStringLiteral("studio-poster"));
        qAddPostRoutine(&stopPictureThread);
    }
    return *v;
}

} // namespace

// ---- the first picture of a video ----------------------------------------------------------------

namespace {

constexpr int kPosterCacheKb = 24 * 1024;

// Set when the application goes: grabs still waiting, and the one under way, are answered with
// nothing at once, so no waiting task outlives the application.
bool posterClosing = false;

// One coroutine waiting for one answer, resumed once: straight away when answered on the UI
// thread (no queued signal that could resume it a second time).
struct PosterWait {
    std::coroutine_handle<> waiting;
    bool answered = false;
    struct Awaiter {
        PosterWait &wait;
        bool await_ready() const noexcept { return wait.answered; }
        void await_suspend(std::coroutine_handle<> h) noexcept { wait.waiting = h; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }
    void answer()
    {
        if (std::exchange(answered, true))
            return;
        if (const std::coroutine_handle<> h = std::exchange(waiting, {}))
            h.resume();
    }
};

// Where one grab's answer and its pipeline's end come back to, on the UI thread.
class PosterGrab : public QObject {
public:
    // The first answer counts: a frame, a failure or the time-out.
    void finish(const QImage &picture)
    {
        if (done.answered)
            return;
        frame = picture;
        done.answer();
    }
    QImage frame;
    PosterWait done;
    PosterWait gone;
};

// Grabs take turns, in the order they were asked for: however many previews ask at once, one
// pipeline takes pictures at a time. A turn passes straight to the next waiting grab, resumed
// once on a later turn of the event loop.
class PosterTurns {
public:
    static PosterTurns &instance()
    {
        static PosterTurns turns;
        return turns;
    }
    struct Turn {
        PosterTurns &turns;
        bool await_ready() noexcept
        {
            if (turns.m_busy)
                return false;
            turns.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) { turns.m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Turn take() { return Turn{*this}; }
    void give()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        if (posterClosing)
            next.resume();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }
    // Resumes every waiting grab at once (the application is going: each ends with nothing).
    void drain()
    {
        while (!m_waiting.empty()) {
            const std::coroutine_handle<> next = m_waiting.front();
            m_waiting.pop_front();
            next.resume();
        }
        m_busy = false;
    }
    PosterGrab *current = nullptr; // the grab under way, until its pipeline is gone

private:
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// At the application's end, before the pictures' thread stops its pipelines: the grab under way
// and every waiting one end with nothing. A later application starts afresh.
void closePosters()
{
    posterClosing = true;
    PosterTurns &turns = PosterTurns::instance();
    if (PosterGrab *grab = turns.current) {
        if (!grab->done.answered) {
            grab->finish({});
        } else {
            // Its pipeline's stop is queued on the video thread and then tells the grab: let it
            // run first, so nothing is told after the grab is gone.
            if (const std::unique_ptr<VideoThread> &thread = pictureThreadState())
                QMetaObject::invokeMethod(thread->anchor, [] {}, Qt::BlockingQueuedConnection);
            grab->gone.answer();
        }
    }
    turns.drain();
    posterClosing = false;
}

QCache<QString, QImage> &posters()
{
    static QCache<QString, QImage> cache(kPosterCacheKb);
    return cache;
}

QImage shrinkToShortSide(const QImage &frame, int maxSide)
{
    const int shortSide = std::min(frame.width(), frame.height());
    if (shortSide <= maxSide)
        return frame;
    const double scale = double(maxSide) / shortSide;
    return frame.scaled(std::max(1, int(std::lround(frame.width() * scale))), std::max(1, int(std::lround(frame.height() * scale))),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

static QCoro::Task<QImage> grabPoster(QString address, int maxSide, std::chrono::milliseconds timeout);

QCoro::Task<QImage> studioVideoPoster(QString address, int maxSide, std::chrono::milliseconds timeout)
{
    if (const QImage *hit = posters().object(address))
        co_return *hit;
    PosterTurns &turns = PosterTurns::instance();
    co_await turns.take();
    QImage picture;
    if (const QImage *hit = posters().object(address)) // taken while this one waited its turn
        picture = *hit;
    else
        picture = co_await grabPoster(address, maxSide, timeout);
    turns.give();
    co_return picture;
}

static QCoro::Task<QImage> grabPoster(QString address, int maxSide, std::chrono::milliseconds timeout)
{
    if (posterClosing)
        co_return QImage();
    const std::optional<QUrl> url = playableAddress(address);
    if (!url) {
        qWarning().noquote() << "[studio] a video address that may not be played was refused";
        co_return QImage();
    }
    VideoThread &thread = pictureThread();
    auto *engine = new StudioVideoEngine;
    engine->moveToThread(thread.thread);
    auto *g = new PosterGrab;
    PosterTurns::instance().current = g;
    QObject::connect(engine, &StudioVideoEngine::frameReady, g, [g](const QImage &frame) { g->finish(frame); });
    QObject::connect(engine, &StudioVideoEngine::failed, g, [g](const QString &why) {
        qWarning().noquote() << "[studio] a video's first picture could not be taken:" << why;
        g->finish({});
    });
    QTimer::singleShot(timeout, g, [g] { g->finish({}); });
    // Held: the pipeline loads and decodes its first picture, and plays nothing.
    QMetaObject::invokeMethod(
        engine,
        [engine, anchor = thread.anchor, url = *url] {
            engine->setParent(anchor);
            engine->open(url, 0, true);
        },
        Qt::QueuedConnection);
    co_await g->done;
    QImage frame = std::exchange(g->frame, {});
    if (posterClosing) {
        // The video thread stops what is left of its pipelines itself.
        PosterTurns::instance().current = nullptr;
        QObject::disconnect(engine, nullptr, g, nullptr);
        delete g; // not inside one of its own calls: answered by closePosters
        co_return QImage();
    }

    // The pipeline goes first, on the video thread; the next grab starts only after it.
    QObject::disconnect(engine, nullptr, g, nullptr);
    QMetaObject::invokeMethod(
        engine,
        [engine, g] {
            engine->shutDown();
            QMetaObject::invokeMethod(g, [g] { g->gone.answer(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    co_await g->gone;
    PosterTurns::instance().current = nullptr;
    if (posterClosing) {
        delete g; // answered by closePosters, not inside one of its own calls
        co_return QImage();
    }
    g->deleteLater(); // answered inside one of its own calls
    if (frame.isNull())
        co_return QImage();

    QFuture<QImage> shrinking = QtConcurrent::run(&decodePool(), [frame = std::move(frame), maxSide] {
        return shrinkToShortSide(frame, maxSide);
    });
    QImage picture = co_await shrinking;
    if (!picture.isNull())
        posters().insert(address, new QImage(picture), std::max<int>(1, int(picture.sizeInBytes() / 1024)));
    co_return picture;
}

// ---- StudioVideoController --------------------------------------------------------------------

StudioVideoController::StudioVideoController(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    VideoThread &thread = playThread();
    auto *engine = new StudioVideoEngine;
    engine->moveToThread(thread.thread);
    m_engine = engine;
    m_thread = thread.thread;
    connect(engine, &StudioVideoEngine::reported, this, &StudioVideoController::onReport);
    connect(engine, &StudioVideoEngine::frameReady, this, &StudioVideoController::onFrame);
    connect(engine, &StudioVideoEngine::failed, this, &StudioVideoController::fail);
    post([engine, anchor = thread.anchor] { engine->setParent(anchor); });
}

StudioVideoController::~StudioVideoController()
{
    // The stop blocks in the media framework: it happens on the video thread, unwaited, and no
    // player starts on that thread until it is over.
    if (StudioVideoEngine *engine = m_engine) {
        engine->disconnect(this);
        for (const std::unique_ptr<VideoThread> &t : playThreads())
            if (t->thread == m_thread)
                ++t->stopping;
        post([engine, thread = m_thread] {
            engine->shutDown();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [thread] { playerStopped(thread); }, Qt::QueuedConnection);
        });
    }
}

template <typename F> void StudioVideoController::post(F &&command)
{
    if (StudioVideoEngine *engine = m_engine)
        QMetaObject::invokeMethod(engine, std::forward<F>(command), Qt::QueuedConnection);
}

int StudioVideoController::livePipelines()
{
    return StudioVideoEngine::alive();
}

void StudioVideoController::start(qreal volume, bool held)
{
    m_volume = volume;
    m_loopsForever = true;
    post([engine = m_engine.data(), url = m_url, volume, held] { engine->open(url, volume, held); });
    emit changed();
}

void StudioVideoController::play()
{
    post([engine = m_engine.data()] { engine->play(); });
}

void StudioVideoController::pause()
{
    post([engine = m_engine.data()] { engine->pause(); });
}

void StudioVideoController::setVolume(qreal volume)
{
    if (m_volume == volume)
        return;
    m_volume = volume;
    post([engine = m_engine.data(), volume] { engine->setVolume(volume); });
    emit changed();
}

void StudioVideoController::seek(qint64 ms)
{
    post([engine = m_engine.data(), ms] { engine->seek(ms); });
}

void StudioVideoController::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_errorText = why;
    qWarning().noquote() << "[studio] a video could not play:" << why;
    emit failed();
    emit changed();
}

void StudioVideoController::onReport(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered)
{
    // Looping brings the position back to the start.
    if (position + 250 < m_lastPosition)
        ++m_loopsPlayed;
    m_lastPosition = position;
    m_initialised = m_initialised || initialised;
    m_playing = playing;
    m_position = position;
    m_duration = duration;
    m_buffered = buffered;
    emit changed();
}

void StudioVideoController::onFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    m_frame = frame;
    m_initialised = true;
    emit changed();
}

// ---- the player's controls --------------------------------------------------------------------

// A glyph button of the player: the round play button (46, a dark disc) or a bar button (28, no
// fill), each with its tooltip.
class StudioVideoPlayer::RoundButton : public QWidget {
public:
    RoundButton(int side, qreal glyphSize, bool disc, QWidget *parent)
        : QWidget(parent), m_glyphSize(glyphSize), m_disc(disc)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }
    void set(const QString &icon, const QString &tip, std::function<void()> onTap)
    {
        m_icon = icon;
        setToolTip(tip);
        m_onTap = std::move(onTap);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_disc) {
            p.setPen(Qt::NoPen);
            p.setBrush(kScrim);
            p.drawEllipse(QRectF(rect()));
            if (m_down) {
                p.setBrush(QColor(255, 255, 255, 40)); // the press ripple
                p.drawEllipse(QRectF(rect()));
            }
        } else if (m_down || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, m_down ? 48 : 28));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        ds::drawIcon(p, QRectF(rect()), m_icon, m_glyphSize, Qt::white);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_down = event->button() == Qt::LeftButton;
        event->accept();
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool tap = m_down && rect().contains(event->position().toPoint());
        m_down = false;
        event->accept();
        update();
        if (tap && m_onTap) {
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    QString m_icon;
    std::function<void()> m_onTap;
    qreal m_glyphSize;
    bool m_disc;
    bool m_down = false;
};

// The bar along the bottom: a scrubbing progress bar over a row of play/pause, the clock, mute
// and open, on a gradient to #99000000.
class StudioVideoPlayer::ControlBar : public QWidget {
public:
    static constexpr int barHeight = 64; // 14 + 3 + 10 + 3 + 28 + 6

    explicit ControlBar(StudioVideoPlayer *player) : QWidget(player), m_player(player)
    {
        setFixedHeight(barHeight);
        m_play = new RoundButton(28, 15, false, this);
        m_sound = new RoundButton(28, 15, false, this);
        m_open = new RoundButton(28, 15, false, this);
    }

    void refresh()
    {
        StudioVideoController *c = m_player->controller();
        const bool playing = c && c->isPlaying();
        m_play->set(playing ? QStringLiteral("pause") : QStringLiteral("play"),
                    playing ? QStringLiteral("Pause") : QStringLiteral("Play"), [p = m_player] { p->toggle(); });
        const bool muted = !c || c->volume() == 0;
        m_sound->set(muted ? QStringLiteral("volume-x") : QStringLiteral("volume-2"),
                     muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"), [p = m_player, muted] {
                         if (p->controller())
                             p->controller()->setVolume(muted ? 1.0 : 0.0);
                     });
        m_open->set(QStringLiteral("external-link"), QStringLiteral("Open the file"), [p = m_player] { p->openExternally(); });
        update();
    }

    QStringList tips() const { return {m_play->toolTip(), m_sound->toolTip(), m_open->toolTip()}; }

    QRectF progressRect() const { return QRectF(8, 14 + 3, width() - 16, 10); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int rowTop = 14 + 16;
        m_play->move(8, rowTop);
        m_open->move(width() - 8 - 28, rowTop);
        m_sound->move(width() - 8 - 56, rowTop);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(1, kBarShade);
        p.fillRect(rect(), shade);

        StudioVideoController *c = m_player->controller();
        const qint64 duration = c ? c->duration() : 0;
        const qint64 position = c ? c->position() : 0;
        const QRectF bar = progressRect();
        const QRectF track(bar.left(), bar.center().y() - 2, bar.width(), 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(track, 2, 2);
        if (duration > 0) {
            const auto part = [&](qint64 ms) { return track.width() * std::clamp(double(ms) / double(duration), 0.0, 1.0); };
            p.setBrush(kBuffered);
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(part(c->buffered()), track.height())), 2, 2);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(part(position), track.height())), 2, 2);
        }
        const QString clock = StudioVideoPlayer::clock(position) + QStringLiteral(" / ") + StudioVideoPlayer::clock(duration);
        const TextStyle style = studioMono(Qt::white, 10.5);
        ds::drawLine(p, QRectF(8 + 28 + 4, 14 + 16, width() / 2.0, 28), style, Qt::white, clock);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept(); // clicks on the bar never toggle the player
        if (progressRect().adjusted(0, -3, 0, 3).contains(event->position())) {
            m_scrubbing = true;
            scrub(event->position().x());
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_scrubbing)
            scrub(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        m_scrubbing = false;
    }

private:
    void scrub(qreal x)
    {
        StudioVideoController *c = m_player->controller();
        const QRectF bar = progressRect();
        if (!c || c->duration() <= 0 || bar.width() <= 0)
            return;
        c->seek(qint64(std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0) * c->duration()));
    }

    StudioVideoPlayer *m_player;
    RoundButton *m_play;
    RoundButton *m_sound;
    RoundButton *m_open;
    bool m_scrubbing = false;
};

// ---- StudioVideoPlayer ------------------------------------------------------------------------

StudioVideoPlayer::StudioVideoPlayer(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setAttribute(Qt::WA_Hover);
    ds::repaintOnThemeChange(this);
    if (m_props.controls) {
        m_round = new RoundButton(46, 46 * 0.42, true, this);
        m_bar = new ControlBar(this);
        m_spinner = new StudioSpinner(18, this);
        m_spinner->setColours(QColor(Qt::white), QColor(255, 255, 255, 60));
    }
    start();
    refresh();
}

StudioVideoPlayer::~StudioVideoPlayer()
{
    dispose();
}

QString StudioVideoPlayer::failureText()
{
    return QStringLiteral("Can’t play here · open video");
}

QString StudioVideoPlayer::clock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QRectF StudioVideoPlayer::coverRect(const QSizeF &natural, const QRectF &box)
{
    return studioCoverRect(natural, box);
}

void StudioVideoPlayer::setUrl(const QString &url)
{
    if (url == m_props.url)
        return;
    dispose();
    m_props.url = url;
    m_failed = false;
    m_fellBack = false;
    m_poster = QImage();
    m_posterAsked = false;
    start();
    refresh();
}

void StudioVideoPlayer::start()
{
    if (!plays())
        return;
    if (posterOnly())
        askPoster();
    else
        load();
}

void StudioVideoPlayer::askPoster()
{
    if (m_posterAsked)
        return;
    m_posterAsked = true;
    [](QPointer<StudioVideoPlayer> self, QString url) -> QCoro::Task<> {
        const QImage picture = co_await studioVideoPoster(url);
        if (!self || self->m_props.url != url)
            co_return;
        self->m_poster = picture;
        if (picture.isNull() && !self->m_controller)
            self->m_failed = true;
        self->refresh();
    }(this, m_props.url);
}

void StudioVideoPlayer::load()
{
    dispose();
    m_fellBack = false;
    const std::optional<QUrl> address = playableAddress(m_props.url);
    if (!address) {
        qWarning().noquote() << "[studio] a video address that may not be played was refused";
        m_failed = true;
        refresh();
        return;
    }
    auto *controller = new StudioVideoController(*address, this);
    m_controller = controller;
    connect(controller, &StudioVideoController::changed, this, &StudioVideoPlayer::refresh);
    connect(controller, &StudioVideoController::failed, this, &StudioVideoPlayer::fallBack);
    controller->start(plays() ? 0.0 : 1.0, m_props.held && !m_props.controls);
    refresh();
}

void StudioVideoPlayer::fallBack()
{
    // A pipeline may fail although its video plays (on a busy machine its output was not set up
    // in time): with the video's first picture at hand the player shows it and plays again on
    // its next change. Only a video whose picture cannot be taken either is given up.
    [](QPointer<StudioVideoPlayer> self, QPointer<StudioVideoController> failed, QString url) -> QCoro::Task<> {
        const QImage picture = co_await studioVideoPoster(url);
        if (!self || self->m_props.url != url || self->m_controller != failed)
            co_return;
        if (picture.isNull()) {
            self->m_failed = true;
        } else {
            self->dispose();
            self->m_poster = picture;
            self->m_fellBack = true;
        }
        self->refresh();
    }(this, m_controller, m_props.url);
}

void StudioVideoPlayer::retry()
{
    if (m_fellBack)
        load();
}

void StudioVideoPlayer::dispose()
{
    if (StudioVideoController *controller = m_controller) {
        m_controller = nullptr;
        controller->disconnect(this);
        delete controller;
    }
}

void StudioVideoPlayer::setHeld(bool held)
{
    if (m_props.held == held)
        return;
    m_props.held = held;
    if (m_props.controls)
        return;
    if (held) {
        // Back to its picture: the pipeline goes (stopped on the video thread), so of a grid
        // only the chosen preview keeps one.
        if (m_poster.isNull() && m_controller && !m_controller->frame().isNull())
            m_poster = m_controller->frame(); // the picture it stopped on
        dispose();
        if (m_poster.isNull())
            askPoster();
    } else {
        m_failed = false;
        load();
    }
    refresh();
}

void StudioVideoPlayer::toggle()
{
    if (m_failed)
        return;
    if (!m_controller) {
        load();
        return;
    }
    if (m_controller->isPlaying())
        m_controller->pause();
    else
        m_controller->play();
}

void StudioVideoPlayer::openExternally()
{
    const QUrl url(m_props.url, QUrl::StrictMode);
    // https only: a workspace file or any other address is never handed to another program.
    if (!safe_url::launch(url))
        qInfo().noquote() << "[studio] the video's address cannot be opened outside the application";
}

bool StudioVideoPlayer::controlsVisible() const
{
    return m_props.controls && !m_failed && m_controller && m_controller->isInitialised()
        && (m_hovering || !m_controller->isPlaying());
}

QStringList StudioVideoPlayer::visibleControlTips() const
{
    QStringList tips;
    if (m_round && m_round->isVisible())
        tips << m_round->toolTip();
    if (m_bar && m_bar->isVisible())
        tips << m_bar->tips();
    return tips;
}

void StudioVideoPlayer::refresh()
{
    if (m_props.controls) {
        const bool idle = !m_failed && !m_controller;
        const bool paused = controlsVisible() && !m_controller->isPlaying();
        if (idle)
            m_round->set(QStringLiteral("play"), QStringLiteral("Play video"), [this] { toggle(); });
        else
            m_round->set(QStringLiteral("play"), QStringLiteral("Play"), [this] { toggle(); });
        m_round->setVisible(idle || paused);
        m_bar->setVisible(controlsVisible());
        m_spinner->setVisible(!m_failed && m_controller && (!m_controller->isInitialised() || m_controller->frame().isNull()));
        if (m_bar->isVisible())
            m_bar->refresh();
        layoutControls();
    }
    setCursor(m_props.controls && (m_failed || !m_controller || (m_controller && m_controller->isInitialised()))
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
    update();
}

void StudioVideoPlayer::layoutControls()
{
    if (!m_round)
        return;
    m_round->move(rect().center() - QPoint(m_round->width() / 2, m_round->height() / 2));
    m_bar->setGeometry(0, height() - ControlBar::barHeight, width(), ControlBar::barHeight);
    m_spinner->move(rect().center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
}

void StudioVideoPlayer::resizeEvent(QResizeEvent *event)
{
    layoutControls();
    QWidget::resizeEvent(event);
}

void StudioVideoPlayer::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    refresh();
    QWidget::enterEvent(event);
}

void StudioVideoPlayer::leaveEvent(QEvent *event)
{
    m_hovering = false;
    refresh();
    QWidget::leaveEvent(event);
}

void StudioVideoPlayer::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_props.controls && event->button() == Qt::LeftButton;
    event->accept();
}

void StudioVideoPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = std::exchange(m_pressed, false) && rect().contains(event->position().toPoint());
    event->accept();
    if (!tap)
        return;
    if (m_failed)
        openExternally();
    else if (!m_controller || m_controller->isInitialised())
        toggle();
}

void StudioVideoPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(rect());
    beginPictureBox(p, box, m_props.radius);
    const StudioPalette &palette = StudioPalette::of(this);
    const bool initialised = m_controller && m_controller->isInitialised() && !m_controller->frame().isNull();

    if (!initialised && !m_failed && !m_poster.isNull()) {
        // A preview held on its first picture, one whose playing has not shown a frame yet, or a
        // player back on its picture after its pipeline failed.
        p.fillRect(box, Qt::black);
        p.drawImage(coverRect(QSizeF(m_poster.size()), box), m_poster);
        return;
    }
    if (m_failed || !initialised) {
        const bool waiting = m_controller && !m_failed;
        p.fillRect(box, m_props.controls && waiting ? QColor(Qt::black) : palette.inverse);
        if (!m_props.controls) {
            // The preview: a failure mark, or a video mark until the first frame.
            ds::drawIcon(p, box, m_failed ? QStringLiteral("video-off") : QStringLiteral("video"), 16, palette.onInverse);
        } else if (m_failed) {
            const TextStyle style = studioSans(600, palette.onInverse, 12.5);
            const qreal textHeight = ds::lineBoxHeight(style);
            const qreal top = box.center().y() - (24 + 8 + textHeight) / 2;
            ds::drawIcon(p, QRectF(box.left(), top, box.width(), 24), QStringLiteral("external-link"), 24, palette.onInverse);
            ds::drawLine(p, QRectF(box.left() + 8, top + 32, box.width() - 16, textHeight), style, palette.onInverse,
                         failureText(), Qt::AlignHCenter);
        }
        return;
    }
    p.fillRect(box, Qt::black);
    const QImage &frame = m_controller->frame();
    p.drawImage(coverRect(QSizeF(frame.size()), box), frame);
}

#include "studio_video_player.moc"
