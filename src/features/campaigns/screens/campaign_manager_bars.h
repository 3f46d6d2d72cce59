#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/campaign_enums.h"
#include "src/features/campaigns/models/campaign_rows.h"
#include "src/features/integrations/models/integration.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class BriskoButton;
class BriskoBusyLabel;
class DsText;
class QHBoxLayout;
class QLabel;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class WorkspaceSearchField;
template <typename T> class CampaignTrackOf;

// The views the campaign manager stacks around its table: header, reconnect strip, filter bar,
// empty state, bulk bar and the inspector's drawer. Each shows what the page hands it and calls
// the page back for every action; only the search field and the last-sync label keep state.

// The age of the last sync, "SYNCED 5M AGO", brought up to date every 30 seconds.
class CampaignSyncedAgo : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    CampaignSyncedAgo(QDateTime syncedAt, Clock clock = {}, QWidget *parent = nullptr);

    void setSyncedAt(const QDateTime &at);
    QString text() const; // "SYNCED " and the age
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDateTime m_syncedAt;
    Clock m_clock;
    QTimer m_tick;
};

// A 30-high search box that shows a "/" key badge while it is empty and has no focus; a change of
// width animates over 120 ms.
class CampaignSearchField : public QWidget {
    Q_OBJECT
public:
    CampaignSearchField(std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    QLineEdit *input() const;
    void setHint(const QString &hint);
    void setFieldWidth(int width);
    int fieldWidth() const { return m_width; }
    // The narrowest box that shows the whole hint beside the search icon and the key badge.
    int widthForHint() const;
    bool showsKeyBadge() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshBadge();
    WorkspaceSearchField *m_field;
    QWidget *m_badge;
    int m_width = 0;
    QVariantAnimation *m_widthAnimation = nullptr;
};

// Title, subtitle, period track, search, last-sync label and the sync button.
class CampaignManagerHeader : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(CampaignDatePreset)> presetChanged;
        std::function<void(const QString &)> searchChanged;
        std::function<void()> sync;
        // Opens the create-campaign sheet; none hides "New campaign".
        std::function<void()> newCampaign{};
    };
    CampaignManagerHeader(Actions actions, CampaignSyncedAgo::Clock clock = {}, QWidget *parent = nullptr);

    void show(const QString &subtitle, CampaignDatePreset preset, const QString &hint, bool syncing,
              const std::optional<QDateTime> &syncedAt);
    CampaignSearchField *searchField() const { return m_search; }
    BriskoButton *syncButton() const { return m_sync; }
    BriskoButton *newCampaignButton() const { return m_newCampaign; }
    CampaignSyncedAgo *syncedAgo() const { return m_ago; }
    QString subtitle() const;
    // Wide: the search is 220 and the last-sync label shows; narrow (below 900) 150 and hidden.
    static bool isWide(int contentWidth) { return contentWidth >= 900; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth();
    Actions m_actions;
    DsText *m_subtitle;
    CampaignTrackOf<CampaignDatePreset> *m_presets;
    CampaignSearchField *m_search;
    CampaignSyncedAgo *m_ago;
    BriskoButton *m_sync;
    BriskoBusyLabel *m_syncing;
    BriskoButton *m_newCampaign = nullptr;
    std::optional<QDateTime> m_syncedAt;
};

// "Meta needs reconnecting. …" on the warning background, with Reconnect and Dismiss.
class CampaignReconnectStrip : public QWidget {
    Q_OBJECT
public:
    CampaignReconnectStrip(std::function<void()> reconnect, std::function<void()> dismiss, QWidget *parent = nullptr);
    void show(const QList<AdPlatform> &platforms, int affected);
    QString text() const; // both parts, as shown
    QAbstractButton *reconnectButton() const { return m_reconnect; }
    QAbstractButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    QLabel *m_text;
    QString m_lead;
    QString m_detail;
    QAbstractButton *m_reconnect;
    QAbstractButton *m_dismiss;
};

// Level track with counts, drill crumbs and the platform chips.
class CampaignFilterBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CampaignEntityLevel level = CampaignEntityLevel::campaigns;
        std::array<int, 3> levelCounts{0, 0, 0};
        std::optional<AdPlatform> platformFilter;
        QList<Campaign> campaigns;
        QList<AdPlatform> connectedPlatforms;
        QList<AdPlatform> reconnectPlatforms;
        std::optional<Campaign> drilledCampaign;
        std::optional<CampaignEntityRow> drilledAdSet;
    };
    struct Actions {
        std::function<void(CampaignEntityLevel)> level{};
        std::function<void(std::optional<AdPlatform>)> platform{};
        std::function<void()> campaignCrumb{};
        std::function<void()> clearCampaign{};
        std::function<void()> clearAdSet{};
    };
    CampaignFilterBar(Actions actions, QWidget *parent = nullptr);
    void show(const Inputs &inputs);

    // Each chip's label, whether it can be pressed, its warning dot and tooltip, in order.
    struct ChipState {
        std::optional<AdPlatform> platform;
        QString label;
        bool selected = false;
        bool pressable = true;
        bool warning = false;
        QString tooltip;
    };
    static QList<ChipState> chips(const Inputs &inputs);
    QList<QAbstractButton *> chipButtons() const { return m_chipButtons; }
    QList<QAbstractButton *> crumbButtons() const { return m_crumbButtons; }
    QWidget *levelTrack() const;
    // How many times show() took new counts into the bar as it stood.
    int updatesInPlace() const { return m_updatesInPlace; }

private:
    std::function<void()> pressFor(const ChipState &chip);
    void rebuild(const Inputs &inputs, const QList<ChipState> &chipStates);

    Actions m_actions;
    QHBoxLayout *m_row;
    CampaignTrackOf<CampaignEntityLevel> *m_levels = nullptr;
    QString m_shape;
    int m_updatesInPlace = 0;
    QWidget *m_crumbs = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QList<QAbstractButton *> m_chipButtons;
    QList<QAbstractButton *> m_crumbButtons;
};

// "No campaigns yet" with the ways to bring campaigns in.
class CampaignEmptyState : public QWidget {
    Q_OBJECT
public:
    // Without `newCampaign` there is no "New campaign" button.
    CampaignEmptyState(const QList<Integration> &adIntegrations, bool syncing, std::function<void()> syncAll,
                       std::function<void()> connect, std::function<void()> newCampaign = {}, QWidget *parent = nullptr);
    BriskoButton *primaryButton() const { return m_button; }
    BriskoButton *newCampaignButton() const { return m_newCampaign; }

private:
    BriskoButton *m_button;
    BriskoButton *m_newCampaign = nullptr;
};

// The floating bar of a selection: count, Pause, Turn on, Ask agent and Clear.
class CampaignBulkBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> pause;
        std::function<void()> turnOn;
        std::function<void()> askAgent;
        std::function<void()> clear;
    };
    CampaignBulkBar(Actions actions, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    // Fades in while rising 8 pixels into place (180 ms).
    void playEntrance();
    qreal entranceProgress() const { return m_progress; }
    // Where the bar rests once it has risen into place.
    void setRestingGeometry(const QRect &rest);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    DsText *m_label;
    QRect m_rest;
    int m_count = 0;
    QList<QAbstractButton *> m_buttons;
    qreal m_progress = 1;
    QVariantAnimation *m_entrance = nullptr;
};

// Holds the inspector at the right edge; it fades in while sliding 16 pixels from the right over
// 280 ms each time a new inspector is put in.
class CampaignDrawer : public QWidget {
    Q_OBJECT
public:
    explicit CampaignDrawer(QWidget *parent = nullptr);
    // Takes ownership; null empties the drawer. A panel slides and fades in only into an empty
    // drawer; one that takes another's place shows at once. Once in, a panel is drawn directly,
    // fully opaque over what lies behind the drawer.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    qreal progress() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QPointer<QWidget> m_panel;
    qreal m_progress = 1;
    QVariantAnimation *m_entrance = nullptr;
};
