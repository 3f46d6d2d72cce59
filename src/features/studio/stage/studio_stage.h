#pragma once

#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/stage/studio_variant_strip.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QPointer>
#include <QWidget>

class QPainter;
class QScrollArea;
class StudioAdaptCard;
class StudioComposerController;
class StudioCompositeRenderer;
class StudioStageFrame;
class StudioStageToast;
class StudioStageToolbar;

// The stage's ground over `dirty` of a stage of `size`: its fill and dots of radius 1 every 16
// pixels from 8 (those whose centre lies inside the stage). The fill and one dot are drawn once
// into a tile of one cell, kept while the colours and the device's pixel ratio stay, and laid
// over the region: a full repaint would otherwise draw thousands of round dots.
void paintStudioStageGround(QPainter &p, QSize size, const QRect &dirty, const QColor &fill, const QColor &dot);

// The studio's central canvas: on a dotted ground, the toolbar, the current creative in one
// frame sized for the ratio on display (or two side by side to compare), and the variant strip.
// While a run adapts its renditions the adapt card stands in the bottom right corner; when a run
// completes a toast floats above the strip. The stage keeps no state of its own: it follows
// the composer controller, and changes it only through its operations.
class StudioStage : public QWidget {
    Q_OBJECT
public:
    StudioStage(StudioComposerController &controller, QString brandName, StudioStageOpeners openers = {},
                StudioNoticeHost notice = {}, QWidget *parent = nullptr);
    // With the render function of its saves made by `render` (tests stand in for the renderer).
    StudioStage(StudioComposerController &controller, QString brandName, StudioStageOpeners openers,
                StudioNoticeHost notice, StudioVariantStrip::RenderSource render, QWidget *parent = nullptr);
    ~StudioStage() override;

    // The renderer the stage's saves use: stateless, alive as long as the program, so a save
    // outlives a stage closed meanwhile.
    static const StudioCompositeRenderer &renderer();

    StudioComposerController &controller() const { return m_controller; }
    const studio_stage::StageLayout &layoutNow() const { return m_layout; }
    StudioStageToolbar *toolbar() const { return m_toolbar; }
    StudioVariantStrip *strip() const { return m_strip; }
    QScrollArea *framesArea() const { return m_area; }
    // The frames shown now: one, or two in compare mode.
    QList<StudioStageFrame *> frames() const;
    StudioAdaptCard *adaptCard() const { return m_adapt; }
    StudioStageToast *toast() const { return m_toast; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void placeFrames();
    void placeNotices();

    StudioComposerController &m_controller;
    QString m_brandName;
    StudioNoticeHost m_notice;
    StudioStageToolbar *m_toolbar;
    QScrollArea *m_area;
    QWidget *m_content;
    QList<QPointer<StudioStageFrame>> m_frames;
    StudioVariantStrip *m_strip;
    StudioAdaptCard *m_adapt;
    StudioStageToast *m_toast = nullptr;
    studio_stage::StageLayout m_layout;
    bool m_toastShown = false;
};
