#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/reports/widgets/report_audit.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_text.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class ReportNarrative;
class ReportView;

// The body of a shown report under its header: alerts, key figures, the narrative, pacing,
// platforms, entities and creatives, the proposed actions with their decisions, the audit trail
// and the knowledge applied; in client view the client's cut, while editing the edit panel
// alone. It follows the view: a new report rebuilds the figures, a new actions list only the
// cards and the audit, a change of mode the whole article.
class ReportArticle : public QWidget {
    Q_OBJECT
public:
    ReportArticle(ReportView &view, QWidget *parent = nullptr);
    ~ReportArticle() override;

    // The commands, as the cards, the panel and the header run them.
    void decide(const AgentAction &action, bool approve);
    QCoro::Task<> saveEdits(QString content, QVariantMap metrics);
    void restore();

    // What is shown, for tests and the gallery: the object names of the visible sections in
    // order ("report-alerts", "report-kpi-strip", "report-summary", ...).
    QStringList shownSections() const;
    // The pending actions' cards by action id, in order.
    QList<QPair<QString, AgentProposal *>> cards() const;
    bool isDeciding(const QString &actionId) const { return m_deciding.contains(actionId); }
    bool saving() const { return m_saving; }
    ReportEditPanel *editPanel() const { return m_editPanel; }
    // The line under "What we recommend" and the text in place of cards ("" when cards show).
    QString recommendationsSubtitle() const;
    QString recommendationsText() const;
    ReportActionAudit *audit() const { return m_audit; }
    QWidget *summary() const { return m_summary; }
    // How many times the figures were built (a new actions list does not rebuild them).
    int figureBuilds() const { return m_figureBuilds; }

private:
    void rebuildAll();
    void rebuildFigures();
    // The figures under the summary and the knowledge applied.
    void placeLowerFigures();
    void refreshActions();
    // Makes at most `newCards` new cards (any number when negative); whether every pending
    // action has its card.
    bool refreshCards(int newCards = -1);
    // The sections held below a narrative still coming in slices: the figures, and on the next
    // turn the proposals.
    void buildHeld(int generation);
    QWidget *buildSummary(QWidget *parent);
    ReportNarrative *narrativeFor(const QString &text, QWidget *parent);
    QWidget *buildRecommendations(QWidget *parent);
    QWidget *buildKnowledge(QWidget *parent);
    QCoro::Task<> runDecide(AgentAction action, bool approve);
    QCoro::Task<> runRestore();
    void notice(const QString &text, int ms = 4000);

    ReportView &m_view;
    QSet<QString> m_deciding;
    bool m_saving = false;
    int m_figureBuilds = 0;
    // The sections under a narrative still coming in slices wait for later turns: each build
    // of the sections counts on, and what an older one left to come is not built.
    static constexpr int kCardsPerTurn = 3;
    int m_lowerGeneration = 0;
    bool m_lowerHeld = false;
    bool m_pacingCards = false; // the proposals' cards still made a few a turn
    bool m_actionsQueued = false;

    QVBoxLayout *m_column;
    QPointer<BriskoBanner> m_banner;
    QPointer<ReportEditPanel> m_editPanel;
    QPointer<QWidget> m_normal;
    QPointer<QWidget> m_figures;
    QVBoxLayout *m_figuresLayout = nullptr;
    QPointer<QWidget> m_summary;
    QPointer<ReportNarrative> m_narrative;
    std::optional<QString> m_wholeNarrative; // the last narrative shown to its end
    QPointer<QWidget> m_recommend;
    QPointer<DsText> m_recSubtitle;
    QPointer<QWidget> m_progress;
    QPointer<DsText> m_errorLine;
    QPointer<DsText> m_noneText;
    QPointer<QWidget> m_cardsBox;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<QPair<QString, QPointer<AgentProposal>>> m_cards;
    // What each card was last built from (what the card shows of the action, and whether it was
    // busy): a new list that leaves that as it was leaves the card alone, and one that only
    // starts or ends applying an action changes its buttons.
    QHash<QString, QPair<AgentAction, bool>> m_cardSources;
    QPointer<QWidget> m_auditSlot;
    QPointer<ReportActionAudit> m_audit;
    QList<AgentAction> m_auditActions; // the decided actions the audit shows
    QPointer<QWidget> m_knowledge;
};
