#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>

class QThread;
class StudioSpinner;
class StudioVideoEngine;

// The platform's player for one address: QMediaPlayer decoding into a QVideoSink (frames kept
// as images for painting), sound through a QAudioOutput, in the studio's media module (loaded
// on the first video; when it cannot be loaded, the controller fails). One controller plays one
// address and is thrown away with it.
//
// The media pipeline runs on the studio's video thread: starting, stopping and tearing it down
// block in the platform's media framework (a third of a second per player here), so the window
// never waits for them. The controller mirrors what the pipeline last reported; commands are
// queued to it, and its destruction hands the pipeline's stop to that thread.
class StudioVideoController : public QObject {
    Q_OBJECT
public:
    explicit StudioVideoController(const QUrl &url, QObject *parent = nullptr);
    ~StudioVideoController() override;

    // The start-up: loops for ever, the volume (0 or 1), then plays (or, held, loads and shows
    // its first picture). `failed()` is emitted when the address cannot be loaded or decoded.
    void start(qreal volume, bool held = false);
    void play();
    void pause();
    void setVolume(qreal volume);
    void seek(qint64 ms);

    bool isInitialised() const { return m_initialised; }
    bool isPlaying() const { return m_playing; }
    bool hasFailed() const { return m_failed; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    qint64 buffered() const { return std::max(m_buffered, m_position); }
    qreal volume() const { return m_volume; }
    bool loopsForever() const { return m_loopsForever; }
    // The media framework's last error text (for the log and tests), empty when none.
    QString errorText() const { return m_errorText; }
    QSize naturalSize() const { return m_frame.size(); }
    const QImage &frame() const { return m_frame; }
    // How many times playback came back to the start after reaching the end.
    int loopsPlayed() const { return m_loopsPlayed; }

    // How many pipelines are alive on the video threads now, stopping ones included (for tests).
    static int livePipelines();
    // The thread the pipeline runs on (for tests).
    QThread *pipelineThread() const { return m_thread; }

signals:
    // Any change of the value: state, position, duration, volume or a new frame.
    void changed();
    void failed();

private:
    void fail(const QString &why);
    void onReport(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered);
    void onFrame(const QImage &frame);
    template <typename F> void post(F &&command);

    QUrl m_url;
    QPointer<StudioVideoEngine> m_engine;
    QThread *m_thread = nullptr;
    QImage m_frame;
    QString m_errorText;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    qint64 m_buffered = 0;
    qint64 m_lastPosition = 0;
    qreal m_volume = 1;
    int m_loopsPlayed = 0;
    bool m_initialised = false;
    bool m_playing = false;
    bool m_failed = false;
    bool m_loopsForever = false;
};

// The first picture of a video, for a grid that shows many without playing them: a paused
// pipeline on the video thread loads the address and hands back its first frame, no larger
// than `maxSide` on its short side (scaled off the UI thread). The pipeline is torn down before
// the task ends, so grabs made one after the other never hold two. A null image when the
// address may not be played, cannot be decoded, or shows nothing within the time-out. Pictures
// are kept by address for the life of the program (about 24 MB of them), so a video's picture
// is grabbed once.
QCoro::Task<QImage> studioVideoPoster(QString address, int maxSide = 512,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A generated video in the studio: a silent looping preview (controls off) in thumbnails, or a
// looping player with a play button and a control bar (controls on) on the stage and in dialogs.
// Drawn cover-fit (scaled to cover its box, cut to it) inside rounded corners.
//
// Only addresses that may be fetched are played (https, or this workspace's own stored files);
// any other address, or one that cannot be loaded or decoded, shows "Can’t play here · open
// video", whose click opens an https address in the browser. A player that autoplays or has no
// controls loads at once and starts muted; otherwise it waits for a click and plays with sound.
class StudioVideoPlayer : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString url{};
        bool autoplay = false;
        bool controls = false;
        qreal radius = 0;
        // A preview among many: while held it shows its first picture (studioVideoPoster: taken
        // once, one pipeline at a time) and has no pipeline of its own; it plays only while not
        // held, so a grid plays one at a time and holds one pipeline.
        bool held = false;
    };
    explicit StudioVideoPlayer(Props props, QWidget *parent = nullptr);
    // Holds a preview on its picture or lets it play.
    void setHeld(bool held);
    ~StudioVideoPlayer() override;

    // A new address releases the old video first and starts afresh; the same address does nothing.
    void setUrl(const QString &url);
    // After a pipeline failed while the video's first picture was at hand (shown since), plays
    // again; nothing otherwise. The art calls it on its next change.
    void retry();
    const Props &props() const { return m_props; }

    StudioVideoController *controller() const { return m_controller; }
    // The first picture a held preview shows; null until it is there.
    const QImage &poster() const { return m_poster; }
    bool hasFailed() const { return m_failed; }
    bool controlsVisible() const;
    // The tooltips of the controls shown now (for tests and accessibility).
    QStringList visibleControlTips() const;
    // Plays or pauses (loads first when there is no controller).
    void toggle();
    // Opens the address in the browser (https only).
    void openExternally();

    // "m:ss" of a duration; 75 s gives "1:15", 9 s "0:09".
    static QString clock(qint64 ms);
    // The rectangle a picture of `natural` size covers when cover-fitted into `box`, centred.
    static QRectF coverRect(const QSizeF &natural, const QRectF &box);

    // The text of the failed player.
    static QString failureText();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool plays() const { return m_props.autoplay || !m_props.controls; }
    bool posterOnly() const { return m_props.held && !m_props.controls; }
    void start();
    void askPoster();
    void load();
    void fallBack();
    void dispose();
    void refresh();
    void layoutControls();

    class RoundButton;
    class ControlBar;

    Props m_props;
    QPointer<StudioVideoController> m_controller;
    QImage m_poster;
    bool m_posterAsked = false;
    bool m_failed = false;
    bool m_fellBack = false; // a pipeline failed; the first picture shows until the next try
    bool m_hovering = false;
    bool m_pressed = false;
    RoundButton *m_round = nullptr;
    ControlBar *m_bar = nullptr;
    StudioSpinner *m_spinner = nullptr;
};
