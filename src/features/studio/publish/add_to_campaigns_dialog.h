#pragma once

#include "src/features/studio/publish/add_to_campaigns_state.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class AddToCampaignsAdStep;
class AddToCampaignsPublishStep;
class StudioComposerController;
class AddToCampaignsWhereStep;
class QStackedLayout;
class QWidget;
class StudioTap;

// Opens the add-to-campaigns wizard over the window of `context`; completes when it closes.
// Nothing is passed back: the ads it created are in the platforms, paused.
QCoro::Task<> addStudioCreativesToCampaigns(QWidget *context, AddToCampaignsServices services, QList<StudioAdCreative> creatives);
// The same for one output of a run.
QCoro::Task<> addStudioCreativeToCampaigns(QWidget *context, AddToCampaignsServices services, StudioJob job, StudioTextLayer layer,
                                           StudioJobOutput output);

// The stage's "Add to campaign": opens the wizard for the selected variant of the controller's
// run, with its project, call to action and (when the brand kit's logo is on) logo; the rest of
// `base` names the services.
std::function<void(QWidget *, StudioComposerController &)> studioAddToCampaignOpener(AddToCampaignsServices base);

// The wizard: a 980 × 680 card (28 px from the window's edges at most) with a header (the
// creatives' thumbnails, the title, the step dots and the close icon), the step's body and a
// footer whose buttons move between the steps. Neither a click beside it nor Escape closes it;
// the close icon and "Done" do nothing while a run is under way. Once the ad's texts were edited,
// the close icon, a click beside it, Escape and the window's close ask before they are lost. It
// owns the state, so whatever is still under way when it closes lands nowhere.
class AddToCampaignsDialog : public ModalOverlay {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 680;
    static constexpr int kEdge = 28;

    AddToCampaignsDialog(QWidget *anchor, AddToCampaignsServices services, QList<StudioAdCreative> creatives);
    ~AddToCampaignsDialog() override;

    void open();
    AddToCampaignsState &state() const { return *m_state; }
    // Closes unless a run is under way (the close icon, "Cancel", "Done").
    void requestClose();

    // What tests and the gallery reach.
    QWidget *footer() const { return m_footer; }
    StudioTap *closeButton() const { return m_close; }
    AddToCampaignsWhereStep *whereStep() const { return m_where; }
    AddToCampaignsAdStep *adStep() const { return m_ad; }
    QWidget *publishStep() const;
    // The footer's buttons by label ("Cancel", "Next: the ad →", "Retry 2", ...), if shown.
    StudioTap *footerButton(const QString &label) const;
    QStringList footerTexts() const;

    void dismiss() override { requestClose(); }

protected:
    bool holdsEdits() const override;
    bool dismissible() const override;
    void barrierClicked() override {}
    void escapePressed() override {}
    void layoutCard() override;
    QList<QWidget *> tabStops() const override;

private:
    void scheduleSync();
    void sync();
    void rebuildFooter();
    // Where the keyboard goes after a sync: into a new step (`newStep`), back onto the footer
    // button of that name when it was made again, else the footer's last button when it was lost.
    void keepKeyboard(QWidget *newStep, const QString &footerButton);
    void rebuildPublish();
    QWidget *header();

    AddToCampaignsState *m_state;
    QWidget *m_footer = nullptr;
    StudioTap *m_close = nullptr;
    QWidget *m_dots = nullptr;
    QStackedLayout *m_steps = nullptr;
    AddToCampaignsWhereStep *m_where = nullptr;
    AddToCampaignsAdStep *m_ad = nullptr;
    AddToCampaignsPublishStep *m_publish = nullptr;
    bool m_syncQueued = false;
    int m_shownStep = -1;
};
