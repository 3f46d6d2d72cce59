#pragma once

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class StudioInkButton;
class StudioOutlineButton;
class StudioTap;
class QScrollArea;

// What the strip can open besides its own actions; each is optional and its button is shown
// only with it.
struct StudioStageOpeners {
    // Puts the selected variant into an ad (created paused).
    std::function<void(QWidget *context, StudioComposerController &controller)> addToCampaign;
    // Shows the placement board of the run.
    std::function<void(QWidget *context, StudioComposerController &controller)> placementBoard;
};

// The strip along the bottom of the stage: the variants as thumbnails (a click shows one on the
// stage) and, once the run has finished, the actions on the selected one — save it with the
// text burned in, put it into an ad, download it, open the placement board. Too narrow for the
// labelled buttons, it shows icons with the labels as tooltips.
class StudioVariantStrip : public QWidget {
    Q_OBJECT
public:
    // Makes the render function of a save (the composite renderer over the current layer).
    using RenderSource = std::function<StudioComposerController::RenderFunction()>;

    StudioVariantStrip(StudioComposerController &controller, StudioStageOpeners openers, StudioNoticeHost notice,
                       RenderSource render, QWidget *parent = nullptr);
    ~StudioVariantStrip() override;
    void sync();

    QList<StudioTap *> thumbnails() const { return m_thumbs; }
    bool compact() const { return m_compact; }
    // The action buttons shown now (none before a run finishes).
    StudioTap *saveButton() const;
    StudioTap *addButton() const;
    StudioTap *downloadButton() const;
    StudioTap *boardButton() const;
    // The save button's label and tooltip, as derived now.
    struct SaveLook {
        bool shown = false;
        bool saved = false; // "Text saved"
        QString label;
        QString tooltip;
        bool enabled = false;
        bool busy = false;
    };
    SaveLook saveLook() const;

    // Runs the save of the selected variant with the text (as its button does).
    void saveWithText();
    void download();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildThumbs();
    void syncActions();
    void place();
    bool shows(const QWidget *button) const;

    StudioComposerController &m_controller;
    StudioStageOpeners m_openers;
    StudioNoticeHost m_notice;
    RenderSource m_render;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QList<StudioTap *> m_thumbs;
    QWidget *m_actions;
    StudioOutlineButton *m_saved;
    StudioInkButton *m_save;
    StudioOutlineButton *m_add;
    StudioOutlineButton *m_download;
    StudioOutlineButton *m_board;
    bool m_compact = false;
    QString m_thumbKey;
};
