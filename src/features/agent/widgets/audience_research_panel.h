#pragma once

#include "src/features/agent/models/audience_research.h"
#include "src/features/agent/widgets/audience_apply_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class AgentInkButton;
class AgentQuietButton;
class QAbstractButton;
class DsText;
class QScrollArea;
class ResearchRowList;
namespace item_keys { class ListCursor; }

// What a research panel asks of its host.
struct ResearchPanelDeps {
    std::function<QCoro::Task<QList<AdGroup>>(Campaign)> loadAdGroups;
    // Drafts the proposal: the mode, the chosen rows' payloads and the dialog's result.
    std::function<QCoro::Task<>(QString mode, QList<QVariantMap> rows, AudienceApplyResult result)> apply;
    std::function<void()> dismiss;
    std::function<void(const QString &)> notice;
    // The card was folded or unfolded by the person (optional).
    std::function<void(bool collapsed)> collapsedChanged;
};

// One audience search of the agent as a card: the rows to tick (all ticked at first) and where
// they go: a new campaign, a new ad set or an existing ad set. The dialog asks for the target;
// the host drafts the proposal, which waits for approval like any other.
class AudienceResearchPanel : public QWidget {
    Q_OBJECT
public:
    AudienceResearchPanel(AudienceResearchArtifact artifact, QList<Campaign> campaigns, ResearchPanelDeps deps,
                          QWidget *parent = nullptr);
    ~AudienceResearchPanel() override;

    void setCampaigns(QList<Campaign> campaigns);
    // The same research with a newer result (rows added or dropped): rows seen before keep their
    // tick, new rows start ticked, as every row did at first.
    void setArtifact(AudienceResearchArtifact artifact);
    const AudienceResearchArtifact &artifact() const { return m_artifact; }

    QString subtitle() const;
    QString title() const;
    QString selectionLinkText() const; // "Clear" or "Select all"; empty while collapsed
    bool isSelected(int row) const;
    int selectedCount() const { return int(m_selected.size()); }
    void toggleRow(int row);
    void toggleAll();
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    bool isDrafting() const { return m_drafting; }
    // Starts one of the footer's buttons: "createCampaign", "createAdSet" or "update".
    void start(const QString &mode);
    // The footer's buttons, left to right ("Add to existing" is left out for a Google places search).
    QStringList buttonLabels() const;
    ResearchRowList *rowList() const { return m_rows; }
    QPointer<AudienceApplyDialog> openDialog() const { return m_dialog; }

    // "running, trail running", or "Researched audience".
    static QString defaultName(const QList<AudienceResearchRow> &picked);
    static bool needsBudget(const QString &mode, const QString &platform);
    // "··" and the last four characters of the id, or the whole id when it has four or fewer.
    static QString idTail(const QString &id);

private:
    void rebuild();
    void fitRows();
    QCoro::Task<> runApply(QString mode);

    AudienceResearchArtifact m_artifact;
    QList<Campaign> m_campaigns;
    ResearchPanelDeps m_deps;
    QSet<QString> m_selected;
    bool m_drafting = false;
    bool m_collapsed = false;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    ResearchRowList *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
    DsText *m_title = nullptr;
    DsText *m_subtitle = nullptr;
    QAbstractButton *m_selectLink = nullptr;
    QAbstractButton *m_chevron = nullptr;
    QList<QWidget *> m_buttons;
    QPointer<AudienceApplyDialog> m_dialog;
};

// The painted rows of a research result: a check box, the name, the figure and the id's tail.
// Only the rows in view are painted; one widget for the whole list. One Tab stop: the arrows move
// the kit's ring over the rows and Space (or Return) ticks the row under it, as a click does.
class ResearchRowList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    ResearchRowList(const AudienceResearchArtifact &artifact, std::function<bool(int)> selected,
                    std::function<void(int)> onToggle, QWidget *parent = nullptr);
    void setInteractive(bool interactive);
    // After the rows changed: the keyboard's row is found again by its id.
    void rowsChanged();
    int rowAt(int y) const { return y / kRowHeight; }
    // The row the keyboard is on (-1 for none), and the one ringed while the list has it.
    int currentRow() const;
    int ringRow() const;
    QSize sizeHint() const override;
    // The figure shown for a row: place type and country for a places search, else the metric.
    static QString figureOf(const AudienceResearchRow &row, bool places);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF tailRect(int row) const;

    const AudienceResearchArtifact &m_artifact;
    std::function<bool(int)> m_selected;
    std::function<void(int)> m_onToggle;
    bool m_interactive = true;
    int m_hovered = -1;
    item_keys::ListCursor *m_keys = nullptr;
};
