#pragma once

#include <QCoroTask>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

struct VizPalette;

#include <functional>
#include <optional>

// A creative's thumbnail: the hatched placeholder, replaced by the picture at the address once
// it has loaded (scaled to cover, cropped), a play badge for a video, and a 1-pixel outline that
// follows the corner radius (the whole tile clipped to it). While the picture loads the tile
// stays empty; a refused or failed address keeps the hatch.
class AdThumb : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString imageUrl{};
        bool isVideo = false;
        qreal radius = 0;
        std::optional<QColor> border{}; // the palette's `border` when not given
        // Corners rounded at the top only, as at the top of a card whose corners clip it.
        bool topCornersOnly = false;
    };
    enum class State { placeholder, loading, image, failed };

    explicit AdThumb(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    State state() const { return m_state; }
    // The thumbnail as drawn now, at its size, as a drawing made of copies: it may be painted
    // later and on any thread (a chart's saved image is drawn on a worker).
    std::function<void(QPainter &)> picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static void paintThumb(QPainter &p, const QSizeF &size, const Props &props, State state, const QImage &image,
                           const VizPalette &palette);
    void start();
    QCoro::Task<> load(QString url, quint64 generation, QSize box);
    // The picture is decoded to cover the thumbnail at twice its size (sharp in a saved image
    // too), never at full size into the shared cache; none until the thumbnail has a size.
    QSize coverBox() const;

    Props m_props;
    State m_state = State::placeholder;
    QImage m_image;
    quint64 m_generation = 0;
    QSize m_loadedBox; // the box the picture was asked for
};
