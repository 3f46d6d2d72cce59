#pragma once

#include "src/features/studio/models/studio_records.h"

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class StudioSpinner;
class StudioVideoPlayer;

// The art of one generated output, filling its box:
// - a succeeded video: the studio video player, cover-fit (compact or control-less art gets the
//   silent looping preview; otherwise the art's autoplay with controls); the player is rebuilt
//   when the address or the preview choice changes;
// - a succeeded image: the picture, cover-fit with the given alignment (-1..1 per axis); while it
//   loads a hatch with a spinner, when it fails a finer hatch with a broken-image mark; a new
//   address keeps the old picture until the new one is there;
// - anything else: a flat `sunken` box with a red mark ("blocked" or alert); failed and blocked
//   outputs in full size also say why, with the output's error text below.
// Callers show outputs still rendering with GeneratingShimmer instead.
class StudioOutputArt : public QWidget {
    Q_OBJECT
public:
    struct Props {
        bool autoplay = false;
        bool controls = true;
        QPointF alignment{};  // -1..1 per axis, centre by default
        bool compact = false;
        qreal radius = 0;
        // A video preview among many holds on its first picture (see StudioVideoPlayer).
        bool held = false;
    };
    enum class Look { video, image, imageLoading, imageFailed, status };

    StudioOutputArt(const StudioJobOutput &output, Props props, QWidget *parent = nullptr);
    ~StudioOutputArt() override;

    void setOutput(const StudioJobOutput &output);
    void setProps(Props props);

    Look look() const { return m_look; }
    StudioVideoPlayer *player() const { return m_player; }
    // The title of a failed or blocked output in full size; empty otherwise.
    QString statusTitle() const;
    // The status mark's icon name and size.
    QString statusIcon() const;
    qreal iconSize() const { return m_props.compact ? 14 : 22; }

    // Where a picture of `natural` size goes when cover-fitted into `box` with an alignment.
    static QRectF coverRect(const QSizeF &natural, const QRectF &box, const QPointF &alignment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void startImage(const QString &url);
    QCoro::Task<> loadImage(QString url, quint64 generation);

    StudioJobOutput m_output;
    Props m_props;
    Look m_look = Look::status;
    QPointer<StudioVideoPlayer> m_player;
    QString m_playerKey;
    StudioSpinner *m_spinner = nullptr;
    QString m_imageUrl;      // the address being shown or loaded
    QImage m_image;          // the last picture that arrived (kept while a new one loads)
    bool m_imageFailed = false;
    quint64 m_generation = 0;
};
