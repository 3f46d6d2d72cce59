#pragma once

#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/stage/studio_framing.h"
#include "src/features/studio/stage/studio_stage_notices.h"
#include "src/features/studio/stage/studio_text_layer_view.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_video_player.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class StudioComposerController;

// Paints a dashed outline inside a box: the box deflated by half the stroke, with rounded
// corners, dashes and gaps both `dash` long from the outline's start.
void paintStudioDashedRect(QPainter &painter, const QRectF &box, const QColor &colour, qreal radius, qreal stroke,
                           qreal dash);

// One creative frame of the stage: the art of a variant in the shown ratio (or its placeholder)
// and the run's state over it — draft, queued, generating, failed or blocked — with, on the
// single interactive frame of a finished run, the reframing, safe zones, extend outline, logo,
// draggable text and method tag; optionally wrapped in a feed post. Everything follows the
// controller: the stage calls sync() on each change.
class StudioStageFrame : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QSize frameSize{100, 100};
        qint64 index = 0;
        QString label{};        // a tag at the top left; none when empty
        bool interactive = true;
        bool chrome = false;
        QString brandName{};
    };

    StudioStageFrame(StudioComposerController &controller, Props props, QWidget *parent = nullptr);
    ~StudioStageFrame() override;

    void setProps(Props props);
    const Props &props() const { return m_props; }
    void sync();

    // The W × H box of the creative (inside the feed post when wrapped).
    QWidget *box() const { return m_box; }
    StudioOutputArt *art() const { return m_art; }
    StudioReframeSurface *surface() const { return m_surface; }
    StudioReframeHint *reframeHint() const { return m_hint; }
    StudioTextLayerView *textLayer() const { return m_text; }
    StudioTap *failureButton() const { return m_failureButton; }
    // The texts the frame shows now (tags, hints, state lines), for tests and accessibility.
    QStringList shownTexts() const;
    AdaptMethod method() const;
    // The tags painted along the box's top (safe zone, variant label, method), in the box.
    QList<QRectF> tagBoxes() const;

    QSize sizeHint() const override;
    // The box's size drawn now: the frame size, or on its way there while a change animates.
    QSize shownSize() const { return m_shown; }

signals:
    // The frame's size moved one step of its animation (its owner re-centres it).
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class StudioFrameBox;
    friend class StudioFrameOverlay;
    void layoutChildren();
    // Where the reframe hint stands in a box of `all`: clear of the tags and the text's handle.
    QRect hintPlace(const QRect &all) const;
    QString methodTag() const;
    void applySize(QSize box);
    void syncArt();
    void syncFailure();
    void syncTags();
    void syncLogo();
    void paintChrome(QPainter &painter);
    void paintUnder(QPainter &painter, const QRectF &box);
    void paintOver(QPainter &painter, const QRectF &box);

    StudioComposerController &m_controller;
    Props m_props;
    QWidget *m_box;
    QWidget *m_overlay;          // painted states over the art, under the text
    QWidget *m_overlayOver;      // the tags over the text
    QWidget *m_veil;             // the art's fade-in
    QVariantAnimation *m_fade;
    QVariantAnimation *m_grow;
    QSize m_shown;
    QString m_fadeKey;
    QPointer<StudioOutputArt> m_art;
    QPointer<StudioReframeSurface> m_surface;
    QString m_artKey;
    QPointer<GeneratingShimmer> m_shimmer;
    QPointer<StudioTextLayerView> m_text;
    QPointer<StudioReframeHint> m_hint;
    QPointer<QWidget> m_failure;
    QPointer<StudioTap> m_failureButton;
    QPointer<StudioTag> m_methodTag;
    QPointer<StudioTag> m_labelTag;
    QPointer<StudioTag> m_safeTag;
    QPointer<StudioTag> m_progressTag;
    QString m_logoUrl;
    QImage m_logo;
    std::optional<StudioAsset> m_logoAsset;
};
