#pragma once

#include "src/features/studio/models/studio_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DsText;
class QVBoxLayout;
class RollingNumber;
class StudioAnchoredPopover;
class StudioComposerController;
class StudioTap;
class StudioTrack;

// The words of the output panel, derived from the composer without pixels.
namespace studio_output {

// "Draft", "Standard", "Premium", "Ultra".
QString tierLabel(StudioTier tier);
// Filled bars of the tier mark: 1 to 4.
int tierBars(StudioTier tier);
// "IMAGE ONLY", "VIDEO ONLY", "EXPORT ONLY" or empty.
QString placementTag(const StudioPlacement &placement, StudioMode mode);
// The tooltip of a placement row.
QString placementTooltip(const StudioPlacement &placement);
// "NATIVE", "CROP" or "AI EXTEND · SOON".
QString planTag(AdaptMethod method);
// "1080×1080 · 2 placements".
QString planDetail(const StudioRendition &rendition);
// The footer's summary lines.
QStringList summary(const StudioComposerController &controller);
// "Generate" or "Generate again".
QString generateLabel(const StudioComposerController &controller);
// Whether the footer's Generate takes a press now.
bool canPressGenerate(const StudioComposerController &controller);
// The line under Generate; empty for none.
QString generateHint(const StudioComposerController &controller);

} // namespace studio_output

class StudioGenerateButton;

// The right-hand column of the composer: model, master format, duration, variants and
// placements over a footer that sums the run up and holds Generate. It keeps no state: every
// notification of the composer updates its controls in place.
class StudioOutputPanel : public QWidget {
    Q_OBJECT
public:
    explicit StudioOutputPanel(StudioComposerController &controller, QWidget *parent = nullptr);

    StudioComposerController &controller() const { return m_controller; }

    // For tests and the gallery.
    StudioTap *modelTile() const { return m_tile; }
    StudioAnchoredPopover *modelPopover() const { return m_popover; }
    QString tileName() const;
    QStringList tileTags() const;
    StudioTrack *masterTrack() const { return m_master; }
    QWidget *durationBlock() const { return m_durationBlock; }
    QList<StudioTap *> durationTiles() const { return m_durationTiles; }
    StudioTap *fewerStep() const { return m_fewer; }
    StudioTap *moreStep() const { return m_more; }
    QString variantText() const;
    StudioTap *groupButton(AdPlatform platform) const;
    QString groupButtonText(AdPlatform platform) const;
    StudioTap *placementRow(const QString &placementId) const;
    QString placementRowTag(const QString &placementId) const;
    qint64 headerPlacements() const;
    qint64 headerRenditions() const;
    // Each plan row as "<aspect> <detail> <tag>", or the empty text alone.
    QStringList planLines() const;
    QStringList summaryLines() const;
    QString errorText() const;
    QString hintText() const;
    StudioGenerateButton *generateButton() const { return m_generate; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Group {
        StudioPlatformGroup group;
        StudioTap *button = nullptr;
        DsText *buttonText = nullptr;
    };
    struct Row {
        QString id;
        StudioTap *tap = nullptr;
        QWidget *check = nullptr;
        QWidget *tag = nullptr;
    };

    QWidget *buildModelBlock();
    QWidget *buildMasterBlock();
    QWidget *buildDurationBlock();
    QWidget *buildVariantsBlock();
    QWidget *buildPlacementsBlock();
    QWidget *buildFooter();
    void refresh();
    void refreshModel();
    void refreshDurations();
    void refreshPlacements();
    void refreshPlan();
    void refreshFooter();

    StudioComposerController &m_controller;
    // Model.
    StudioTap *m_tile = nullptr;
    DsText *m_modelName = nullptr;
    DsText *m_modelLine = nullptr;
    QWidget *m_tierBars = nullptr;
    DsText *m_tierLabel = nullptr;
    QWidget *m_tags = nullptr;
    QStringList m_shownTags;
    StudioAnchoredPopover *m_popover = nullptr;
    // Master, duration, variants.
    DsText *m_masterTrailing = nullptr;
    StudioTrack *m_master = nullptr;
    QWidget *m_durationBlock = nullptr;
    QWidget *m_durationGap = nullptr;
    QWidget *m_durationRow = nullptr;
    QList<StudioTap *> m_durationTiles;
    QList<int> m_shownDurations;
    StudioTap *m_fewer = nullptr;
    StudioTap *m_more = nullptr;
    DsText *m_count = nullptr;
    // Placements.
    RollingNumber *m_placementCount = nullptr;
    RollingNumber *m_renditionCount = nullptr;
    QList<Group> m_groups;
    QList<Row> m_rows;
    QWidget *m_plan = nullptr;
    QVBoxLayout *m_planLayout = nullptr;
    QStringList m_planLines;
    // Footer.
    QList<DsText *> m_summary;
    QWidget *m_errorGap = nullptr;
    DsText *m_error = nullptr;
    StudioGenerateButton *m_generate = nullptr;
    QWidget *m_hintGap = nullptr;
    DsText *m_hint = nullptr;
};

// The footer's Generate bar: a sparkle, the label and the key hint, on `inverse`; without a
// press callback it is dimmed and takes no clicks.
class StudioGenerateButton : public QWidget {
    Q_OBJECT
public:
    explicit StudioGenerateButton(QWidget *parent = nullptr);
    void setState(const QString &label, std::function<void()> onPress);
    QString label() const { return m_label; }
    bool isEnabledToPress() const { return bool(m_onPress); }
    bool isHovered() const { return m_hovered; }
    // The fill for a palette and state.
    static QColor fillFor(bool dark, const QColor &inverse, bool enabled, bool hovered);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void animateFill();
    QString m_label;
    std::function<void()> m_onPress;
    bool m_hovered = false;
    QColor m_fill;
    class QVariantAnimation *m_fade = nullptr;
};
