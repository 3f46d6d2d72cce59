#pragma once

#include "src/features/campaigns/models/campaign_draft.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <optional>

class CampaignActionService;
class CreativeService;

// The create-campaign sheet's state and operations without widgets: the draft, the busy flag
// and progress sentence, and the submission — validation, one "createCampaignFromManager" call
// for the campaign and its ad sets, then each ad's upload and paused publish, one after the
// other. Owned by the sheet: when it goes, a running submission stops touching anything.
class CreateCampaignFlow : public QObject {
    Q_OBJECT
public:
    struct Services {
        CampaignActionService &actions;
        CreativeService &creatives;
        // The studio's creative library, when the program has one.
        CreativeLibraryLookup library{};
    };

    CreateCampaignFlow(Services services, QString projectId, std::optional<AdPlatform> platform, QObject *parent = nullptr);
    ~CreateCampaignFlow() override;

    const QString &projectId() const { return m_projectId; }
    const Services &services() const { return m_services; }
    const CampaignDraft &draft() const { return m_draft; }
    // For the editors' in-place edits of text; call touched() afterwards.
    CampaignDraft &draft() { return m_draft; }
    bool busy() const { return m_busy; }
    const QString &status() const { return m_status; }

    // The operations of the sheet's controls. structureChanged() follows those that change which
    // editor or which rows are shown; touched() any other edit.
    void changePlatform(AdPlatform platform);
    // The notice to show when nothing was added (Google's single ad group).
    std::optional<QString> addAdSet();
    void duplicateAdSet(const QString &id);
    void removeAdSet(const QString &id);
    void focusCampaign();
    void focusAdSet(const QString &id);
    void focusAd(const QString &id);
    void setAccount(const std::optional<QString> &accountId);
    void setObjective(CampaignObjective objective);
    void touched()
    {
        m_edited = true;
        emit changed();
    }
    // Whether the user changed the draft since the sheet opened (typed, chose or added anything);
    // moving between its parts changes nothing.
    bool edited() const { return m_edited; }

    // Validates and, when the draft passes, creates the campaign; created() carries the result.
    void submit();

    // What the submission sends and how the ads are published, for tests.
    static QString adNameFor(const AdSetDraft &set);

signals:
    // Anything shown may have changed (names, marks, progress, the error sentence).
    void changed();
    // The focus, the ad sets or the platform changed.
    void structureChanged();
    // The campaign was created: the server's reply, with `adWarnings` when some ad was not published.
    void created(const QVariantMap &result);

private:
    QCoro::Task<> run(CampaignDraft snapshot);
    QCoro::Task<QStringList> publishAds(CampaignDraft snapshot, QVariantMap result);
    void setStatus(const QString &status);

    Services m_services;
    QString m_projectId;
    CampaignDraft m_draft;
    bool m_busy = false;
    bool m_edited = false;
    QString m_status;
};
