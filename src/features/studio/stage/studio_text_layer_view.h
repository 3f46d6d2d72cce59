#pragma once

#include "src/features/studio/models/studio_text_layer.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class StudioComposerController;

// The run's text overlay on a stage frame, drawn as the saved composite carries it ("Your
// headline" stands in for a blank headline). In the interactive frame a handle over the text
// block lets the user drag it; each step writes the new anchor through the controller, which
// keeps the block inside the safe margins. The view covers the frame and lets the pointer
// through; the handle is a sibling above it (the frame's own child), so the art below still
// takes drags elsewhere.
class StudioTextLayerView : public QWidget {
    Q_OBJECT
public:
    static QString placeholder() { return QStringLiteral("Your headline"); }

    StudioTextLayerView(StudioComposerController &controller, StudioRatio ratio, bool interactive, QColor resting,
                        QWidget *parent);
    ~StudioTextLayerView() override;

    void setRatio(StudioRatio ratio);
    void setInteractive(bool interactive);
    // Reads the controller's layer again (on every change).
    void sync();

    // The handle (null when not interactive or nothing is laid out).
    QWidget *handle() const;
    bool hovering() const { return m_hovering; }
    bool dragging() const { return m_dragOrigin.has_value(); }

    // The anchor that the text of `layer` gets in `ratio` on a canvas of `size` when its block,
    // which was at `origin` when the drag began, has followed the pointer by `travel`; kept so
    // that the block stays inside the safe margins. None when nothing is laid out.
    static std::optional<QPointF> dragAnchor(const StudioTextLayer &layer, StudioRatio ratio, QSizeF size,
                                             QPointF origin, QPointF travel);
    // Where the block of `layer` sits on a canvas of `size` (none when nothing is laid out).
    static std::optional<QRectF> blockOf(const StudioTextLayer &layer, StudioRatio ratio, QSizeF size);
    // Where the "TEXT · DRAG" tag of a tag-sized box goes by the handle: 20 above its top at its
    // left edge, below it when the canvas has no room above, and never past the canvas's sides.
    static QRectF tagRect(const QRectF &handle, QSizeF tag, QSizeF canvas);

    // The drag's steps (the handle's gestures call these).
    void beginDrag();
    void dragBy(QPointF delta);
    void endDrag();
    void setHovering(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeHandle();

    StudioComposerController &m_controller;
    StudioRatio m_ratio;
    bool m_interactive;
    QColor m_resting;
    QPointer<QWidget> m_handle;
    std::optional<QRectF> m_block;
    bool m_hovering = false;
    std::optional<QPointF> m_dragOrigin;
    QPointF m_dragDelta;
};
