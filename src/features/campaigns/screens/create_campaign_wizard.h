#pragma once

#include "src/features/campaigns/screens/create_campaign_flow.h"
#include "src/features/integrations/models/integration.h"
#include "src/widgets/shell/modal_overlay.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

class DsText;
class IntegrationService;
class QStackedWidget;
class QVariantAnimation;
class WizardEditor;
class WizardFooter;
class WizardHeader;
class WizardRail;

// What the create-campaign sheet uses. The services outlive every sheet.
struct CreateCampaignServices {
    CampaignActionService &actions;
    CreativeService &creatives;
    IntegrationService &integrations;
    // The studio's creative library, when the program has one.
    CreativeLibraryLookup library{};
    // A transient notice over the anchor's window.
    std::function<void(QWidget *anchor, const QString &text, int ms)> notice{};
};

// Builds one new campaign on one ad platform — its ad sets with their audiences and one ad each —
// and creates it paused. A sheet that slides in from the right edge over a dimmed window; a click
// beside it and Escape leave an untouched sheet open, and once the draft was changed every way out
// but a successful creation (a click beside, Escape, its close icon, "Close", the window's close)
// asks "Discard changes?" first, so a half-built campaign is never lost by accident.
class CreateCampaignWizard : public ModalOverlay {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 280;

    CreateCampaignWizard(QWidget *host, CreateCampaignServices services, QString projectId, std::optional<AdPlatform> platform);
    ~CreateCampaignWizard() override;

    // Opens the sheet over `host`'s window; the creation's result map, or none when it was closed
    // (or its window went away).
    static QCoro::Task<std::optional<QVariantMap>> show(QWidget *host, CreateCampaignServices services,
                                                        std::optional<AdPlatform> platform, QString projectId);

    void open();
    // Discards the draft and closes, without asking; nothing happens while a submission runs.
    void requestClose();
    void dismiss() override { requestClose(); }

    CreateCampaignFlow &flow() { return m_flow; }
    WizardHeader *header() const { return m_header; }
    WizardRail *rail() const { return m_rail; }
    WizardFooter *footer() const { return m_footer; }
    WizardEditor *currentEditor() const;
    QString errorText() const;
    QWidget *sheet() const { return card(); }
    // How many editors were built so far (a keystroke builds none).
    int editorsBuilt() const { return m_editorsBuilt; }
    // The integrations as the stream gave them (also what tests feed).
    void setIntegrations(const QList<Integration> &integrations);

signals:
    void finished(const std::optional<QVariantMap> &result);

protected:
    void barrierClicked() override {}
    void escapePressed() override {}
    bool holdsEdits() const override { return m_flow.edited(); }
    bool dismissible() const override { return !m_flow.busy(); }
    void layoutCard() override;
    // The editor's fields first, then its footer, the header and the structure rail.
    QList<QWidget *> tabStops() const override;

private:
    void refresh();
    void showFocusedEditor();
    void adoptFirstCandidate();
    void finish(const std::optional<QVariantMap> &result);
    void notice(const QString &text);

    CreateCampaignServices m_services;
    CreateCampaignFlow m_flow;
    QList<Integration> m_integrations;
    cloud::ListenerRegistration m_watch;

    WizardHeader *m_header;
    WizardRail *m_rail;
    QStackedWidget *m_editors;
    QHash<QString, QPointer<QWidget>> m_editorPages; // by editor key: kind, ad set and platform
    QWidget *m_errorRow;
    DsText *m_error;
    WizardFooter *m_footer;
    QVariantAnimation *m_slide;
    qreal m_offset = 1.0; // the part of the sheet still outside the window
    bool m_closing = false;
    int m_editorsBuilt = 0;
};
