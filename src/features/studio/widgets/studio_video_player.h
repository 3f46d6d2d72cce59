#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;
class StudioSpinner;

// The platform's player for one address: QMediaPlayer decoding into a QVideoSink (frames kept
// as images for painting), sound through a QAudioOutput. One controller plays one address and
// is thrown away with it.
class StudioVideoController : public QObject {
    Q_OBJECT
public:
    explicit StudioVideoController(const QUrl &url, QObject *parent = nullptr);
    ~StudioVideoController() override;

    // The start-up: loops for ever, the volume (0 or 1), then plays. `failed()` is emitted when
    // the address cannot be loaded or decoded.
    void start(qreal volume);
    void play();
    void pause();
    void setVolume(qreal volume);
    void seek(qint64 ms);

    bool isInitialised() const { return m_initialised; }
    bool isPlaying() const;
    bool hasFailed() const { return m_failed; }
    qint64 position() const;
    qint64 duration() const;
    qint64 buffered() const;
    qreal volume() const;
    QSize naturalSize() const { return m_frame.size(); }
    const QImage &frame() const { return m_frame; }
    // How many times playback came back to the start after reaching the end.
    int loopsPlayed() const { return m_loopsPlayed; }
    QMediaPlayer *mediaPlayer() const { return m_player; }

signals:
    // Any change of the value: state, position, duration, volume or a new frame.
    void changed();
    void failed();

private:
    void fail(const QString &why);
    void onFrame(const QVideoFrame &frame);

    QUrl m_url;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoSink *m_sink;
    QImage m_frame;
    qint64 m_lastPosition = 0;
    int m_loopsPlayed = 0;
    bool m_initialised = false;
    bool m_failed = false;
};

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
    };
    explicit StudioVideoPlayer(Props props, QWidget *parent = nullptr);
    ~StudioVideoPlayer() override;

    // A new address releases the old video first and starts afresh; the same address does nothing.
    void setUrl(const QString &url);
    const Props &props() const { return m_props; }

    StudioVideoController *controller() const { return m_controller; }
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
    void load();
    void dispose();
    void refresh();
    void layoutControls();

    class RoundButton;
    class ControlBar;

    Props m_props;
    QPointer<StudioVideoController> m_controller;
    bool m_failed = false;
    bool m_hovering = false;
    bool m_pressed = false;
    RoundButton *m_round = nullptr;
    ControlBar *m_bar = nullptr;
    StudioSpinner *m_spinner = nullptr;
};
