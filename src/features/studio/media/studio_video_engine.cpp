#include "src/features/studio/media/studio_video_engine.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>

namespace {

// Qt picks its media backend on the first player. On Linux we stay on GStreamer: the ffmpeg
// backend of Qt 6.4 crashes on play() without an audio device.
void chooseBackend()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
#endif
}

// A decoded picture as an image, converted on the processor. QVideoFrame::toImage converts
// through a graphics context made on the calling thread; on the video thread of an X11 session
// that context fails now and then, and takes the pipeline down with an "Internal data stream
// error". Software decoding hands over planar YUV, converted here; any other layout falls back.
QImage frameImage(QVideoFrame frame)
{
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool nv = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if ((!planar && !nv) || !frame.map(QVideoFrame::ReadOnly))
        return frame.toImage();
    const int w = frame.width();
    const int h = frame.height();
    QImage image(w, h, QImage::Format_RGB32);
    const uchar *luma = frame.bits(0);
    const int lumaStride = frame.bytesPerLine(0);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *row = luma + y * lumaStride;
        const uchar *u = nullptr;
        const uchar *v = nullptr;
        int step = 1;
        if (planar) {
            const int first = format == QVideoFrameFormat::Format_YUV420P ? 1 : 2;
            u = frame.bits(first) + (y / 2) * frame.bytesPerLine(first);
            v = frame.bits(3 - first) + (y / 2) * frame.bytesPerLine(3 - first);
        } else {
            const uchar *pairs = frame.bits(1) + (y / 2) * frame.bytesPerLine(1);
            u = pairs + (format == QVideoFrameFormat::Format_NV12 ? 0 : 1);
            v = pairs + (format == QVideoFrameFormat::Format_NV12 ? 1 : 0);
            step = 2;
        }
        for (int x = 0; x < w; ++x) {
            // BT.601, video range.
            const int c = 298 * (int(row[x]) - 16);
            const int d = int(u[(x / 2) * step]) - 128;
            const int e = int(v[(x / 2) * step]) - 128;
            out[x] = qRgb(std::clamp((c + 409 * e + 128) >> 8, 0, 255), std::clamp((c - 100 * d - 208 * e + 128) >> 8, 0, 255),
                          std::clamp((c + 516 * d + 128) >> 8, 0, 255));
        }
    }
    frame.unmap();
    return image;
}

} // namespace

namespace {

// The pipeline of one controller, living on the video thread: every QMediaPlayer call happens
// there, and what the player reports goes back to the controller through queued signals. The
// controller knows it only by its methods' and signals' names (studio_video_engine.h).
class StudioMediaPipeline : public QObject {
    Q_OBJECT
public:
    // On the video thread.
    Q_INVOKABLE void open(const QUrl &url, double volume, bool held)
    {
        if (m_player)
            return;
        chooseBackend();
        m_player = new QMediaPlayer(this);
        m_sink = new QVideoSink(this);
        m_player->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (!frame.isValid())
                return;
            m_initialised = true;
            // Converted here, so the window only paints.
            emit frameReady(frameImage(frame));
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia) {
                emit failed(QStringLiteral("invalid media"));
                return;
            }
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                m_initialised = true;
            report();
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                emit failed(text.isEmpty() ? QStringLiteral("error %1").arg(int(error)) : text);
        });
        connect(m_player, &QMediaPlayer::positionChanged, this, &StudioMediaPipeline::report);
        connect(m_player, &QMediaPlayer::durationChanged, this, &StudioMediaPipeline::report);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &StudioMediaPipeline::report);
        connect(m_player, &QMediaPlayer::bufferProgressChanged, this, &StudioMediaPipeline::report);
        m_player->setLoops(QMediaPlayer::Infinite);
        setVolume(volume);
        m_player->setSource(url);
        if (held)
            m_player->pause(); // loads and shows the first picture
        else
            m_player->play();
    }
    Q_INVOKABLE void play()
    {
        if (m_player)
            m_player->play();
    }
    Q_INVOKABLE void pause()
    {
        if (m_player)
            m_player->pause();
    }
    // A silent player has no sound output at all: a muted preview never opens the sound server,
    // which on a machine without one refuses the connection and can fail the whole pipeline.
    // The output is made the first time the sound is turned on.
    Q_INVOKABLE void setVolume(double volume)
    {
        if (!m_audio && volume > 0 && m_player) {
            m_audio = new QAudioOutput(this);
            m_player->setAudioOutput(m_audio);
        }
        if (m_audio)
            m_audio->setVolume(float(volume));
    }
    Q_INVOKABLE void seek(qint64 ms)
    {
        if (m_player)
            m_player->setPosition(std::clamp<qint64>(ms, 0, std::max<qint64>(0, m_player->duration())));
    }
    // Stops the pipeline before its sink and output go, then goes.
    Q_INVOKABLE void shutDown()
    {
        disconnect();
        if (m_player) {
            m_player->disconnect(this);
            m_sink->disconnect(this);
            m_player->stop();
            m_player->setVideoSink(nullptr);
        }
        delete this;
    }

signals:
    void reported(bool initialised, bool playing, qint64 position, qint64 duration, qint64 buffered);
    void frameReady(const QImage &frame);
    void failed(const QString &why);

private:
    void report()
    {
        const QMediaTimeRange range = m_player->bufferedTimeRange();
        emit reported(m_initialised, m_player->playbackState() == QMediaPlayer::PlayingState, m_player->position(), m_player->duration(),
                      range.isEmpty() ? 0 : range.latestTime());
    }

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    bool m_initialised = false;
};

} // namespace

extern "C" Q_DECL_EXPORT QObject *brisko_studio_video_engine_create()
{
    return new StudioMediaPipeline;
}

#include "studio_video_engine.moc"
