#pragma once

#include "src/features/studio/models/studio_enums.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
namespace item_keys { class SegmentCursor; }

// One segment of a StudioTrack: its content (an optional icon or ratio glyph, then a label),
// whether it is selected, an optional tap handler and whether it is dimmed (40 % opacity; the
// look only — a given handler still gets taps).
struct StudioTrackSegment {
    bool selected = false;
    QString label{};
    QString icon{};                          // an icon-font name
    std::optional<StudioRatio> glyph{};      // a ratio glyph before the label
    std::function<void()> onTap{};
    bool dimmed = false;
};

// The studio's segmented control: a box of the given height, radius 10, `trackFill`, 2 px of
// inner margin; the segments share the width with 2 px gaps. The selected one is filled with
// `trackThumb` and outlined by `line` (radius 8); selection changes move over 120 ms. Content is
// centred and scaled down (never up) to fit, 4 px from the segment's sides. From the keyboard it
// is one Tab stop while a segment takes taps: Left, Right, Home and End move the focus ring
// between the segments (it starts on the selected one), Return, Enter or Space taps the ringed one.
class StudioTrack : public QWidget {
    Q_OBJECT
public:
    explicit StudioTrack(QList<StudioTrackSegment> segments, int height = 28, QWidget *parent = nullptr);

    // Owners pass the segments again on every change of their state.
    void setSegments(QList<StudioTrackSegment> segments);
    const QList<StudioTrackSegment> &segments() const { return m_segments; }

    // The rectangle of segment i.
    QRectF segmentRect(int index) const;
    int segmentAt(const QPoint &pos) const;

    QSize sizeHint() const override;
    // The segment the focus ring is on while the track has the keyboard, else -1.
    int keyboardSegment() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void startSelectionMove(const QList<StudioTrackSegment> &previous);
    qreal selectedAmount(int index) const;
    qreal contentWidth(const StudioTrackSegment &segment) const;

    QList<StudioTrackSegment> m_segments;
    int m_height;
    int m_pressed = -1;
    item_keys::SegmentCursor *m_keys = nullptr;
    QList<qreal> m_from;   // selection amount per segment when the last move started
    QVariantAnimation *m_move = nullptr;
};
