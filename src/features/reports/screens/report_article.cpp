/*
 * Builds the report page as one column of sections and keeps it in step with a ReportView. A mode
 * change remakes the page through rebuildAll(), a new report remakes the figures, and a change of
 * the actions goes to refreshActions(), which matches the existing proposal cards to the list
 * instead of making them again. While a long narrative is still coming in, the sections below it
 * wait for later event-loop turns, and a generation number drops waiting work that a newer build
 * has overtaken. Decisions, saves and restores are coroutines that check a guarded pointer after
 * waiting.
 */
#include "src/features/reports/screens/report_article.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/widgets/action_proposal.h"
#include "src/features/reports/models/report_alerts.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_audit.h"
#include "src/features/reports/widgets/report_dialog.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/reports/widgets/report_entity_sections.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/reports/widgets/report_kpi_strip.h"
#include "src/features/reports/widgets/report_narrative.h"
#include "src/features/reports/widgets/report_pacing_sections.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/workspace_kit.h"

#include "cloud/cloud_error.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr int kSectionGap = 22;

TextStyle headingStyle(const CampaignPalette &p) { return BriskoType::sans(700, 17, {.color = p.ink()}); }
TextStyle smallMuted(const CampaignPalette &p) { return BriskoType::sans(500, 12, {.color = p.muted()}); }

// A thin indeterminate bar, 2 high: a segment runs across a track while it is shown.
class ThinProgress : public QWidget {
public:
    explicit ThinProgress(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(2);
        m_tick.setInterval(33);
        // One tick adds 0.02 every 33 ms, so a run across takes 50 ticks, about 1.65 seconds; fmod
        // brings the phase back into 0 to 1.
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_phase = std::fmod(m_phase + 0.02, 1.0);
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_tick.start(); }
    void hideEvent(QHideEvent *) override { m_tick.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.fillRect(rect(), palette.track());
        const qreal w = width() * 0.3;
        // The segment enters and leaves beyond the edges: for a width of 200 it is 60 wide, and
        // its left side goes from -60 at phase 0 over 70 at 0.5 towards 200.
        p.fillRect(QRectF((width() + w) * m_phase - w, 0, w, height()), palette.accent());
    }

private:
    QTimer m_tick;
    qreal m_phase = 0;
};

// A thin rule across the article.
class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), CampaignPalette::of(this).softDivider()); }
};

// "Restore AI original?": Cancel or Restore; a click beside it or Escape answers no.
class RestoreDialog : public ReportDialog {
public:
    RestoreDialog(QWidget *host, std::shared_ptr<bool> confirmed)
        : ReportDialog({.title = QStringLiteral("Restore AI original?"), .width = 380, .barrierCloses = true}, host)
    {
        setObjectName(QStringLiteral("restore-original-dialog"));
        auto *text = new DsText(QStringLiteral("This replaces your overrides with the first generated narrative and metrics."),
                                [](const Theme &t) { return t.text.bodyMedium; });
        text->setMaxLines(3);
        body()->addWidget(text);
        addAction(QStringLiteral("Cancel"), false, [this] { close(); });
        // The answer is set before close(), since closing is what lets askRestore() go on and read
        // it.
        m_restore = addAction(QStringLiteral("Restore"), true, [this, confirmed] {
            *confirmed = true;
            close();
        });
    }
    BriskoButton *restoreButton() const { return m_restore; }

private:
    BriskoButton *m_restore = nullptr;
};

// Opens the question and suspends until it is closed. The answer lives in a flag shared with the
// dialog, so it can be read when the dialog itself is already deleted, and it starts as false, so
// a way out other than Restore means no.
QCoro::Task<bool> askRestore(QWidget *host)
{
    auto confirmed = std::make_shared<bool>(false);
    QPointer<RestoreDialog> dialog = new RestoreDialog(host, confirmed);
    dialog->openWith(dialog->restoreButton());
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
    co_return *confirmed;
}

// The error's own message for a notice, never its whole text (details go to the log).
QString messageOf(const std::exception &error)
{
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error))
        return server->message().trimmed();
    if (const auto *cloudError = dynamic_cast<const cloud::Error *>(&error))
        return cloudError->message().trimmed();
    if (const auto *edit = dynamic_cast<const ReportEditError *>(&error))
        return edit->message();
    return QStringLiteral("Something went wrong. Please try again.");
}

// A deadline that has passed says nothing about the outcome: the server may still finish the work.
// runDecide() therefore words it as unconfirmed, not as failed.
bool timedOut(const std::exception &error)
{
    const auto *server = dynamic_cast<const ServerFunctionError *>(&error);
    return server && server->code() == QLatin1String("deadline-exceeded");
}

QCoro::Task<> nothingToSave()
{
    co_return;
}

// Adds a section and shows it at once (a widget added to a shown parent would otherwise show one
// event-loop turn later, and the page would shrink and grow back meanwhile), unless it hid
// itself for having nothing to show.
void place(QVBoxLayout *layout, QWidget *widget)
{
    layout->addWidget(widget);
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

// Runs `work` once the window has painted what is built so far: a turn of the event loop after
// the next.
template <typename Work>
void afterPaint(QObject *context, Work work)
{
    // Both timers are bound to the context object, so work that is still waiting is dropped when
    // that object is deleted.
    QTimer::singleShot(0, context, [context, work = std::move(work)] { QTimer::singleShot(0, context, work); });
}

// What a pending action's card is built from: the action without its stage and times, which the
// card does not show (being applied shows as the busy buttons).
AgentAction shownOnCard(AgentAction action)
{
    // refreshCards() compares this copy with the one a card was built from. With stage and times
    // levelled out, an action going from queued to executing compares equal, and its card is kept
    // instead of being filled again.
    action.lifecycle = ActionLifecycle::awaitingApproval;
    action.createdAtMs = 0;
    action.decidedAtMs = 0;
    return action;
}

// Whether `widget` is shown within `root` (every widget up to it not hidden).
bool shownWithin(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return widget != nullptr;
}

} // namespace

ReportArticle::ReportArticle(ReportView &view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("report-article"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // During editing a new report leaves the panel and what is typed in it alone; the next
    // rebuildAll() reads the current report anyway.
    connect(&view, &ReportView::reportChanged, this, [this] {
        if (m_normal && !m_view.editing())
            rebuildFigures();
    });
    connect(&view, &ReportView::actionsChanged, this, &ReportArticle::refreshActions);
    connect(&view, &ReportView::modeChanged, this, &ReportArticle::rebuildAll);
    connect(&view, &ReportView::restoreRequested, this, &ReportArticle::restore);
    rebuildAll();
}

ReportArticle::~ReportArticle() = default;

void ReportArticle::notice(const QString &text, int ms)
{
    m_view.context().show(this, text, ms);
}

//  [Client view banner]                      client view only
//  [Edit panel]                              editing only, nothing else below the header
//  Alerts · KPI strip · Summary · Budget pacing · Platforms · Entities · Creatives   (22 apart)
//  What we recommend · cards · audit trail   not in client view
//  Knowledge applied                         not in client view
void ReportArticle::rebuildAll()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // Hidden at once so that old and new sections do not show together, but deleted later: the
    // change of mode may come from a button inside the very widget that is dropped, and the
    // narrative in the old page has to live until narrativeFor() can take it over.
    const auto drop = [](QWidget *w) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    };
    drop(m_banner);
    drop(m_editPanel);
    drop(m_normal);
    ++m_lowerGeneration; // what was still to come below the old sections is not built
    // The cancelled build can no longer clear this flag, and refreshActions() does nothing while
    // it is set.
    m_lowerHeld = false;
    // The cards are children of the old page and go with it. Their sources have to be emptied as
    // well, because refreshCards() takes an entry there to mean that the action already has its
    // card, and an emptied audit list makes the next refresh build the audit again.
    m_cards.clear();
    m_cardSources.clear();
    m_auditActions.clear();
    m_audit = nullptr; // goes with the old sections
    m_cardsLayout = nullptr;
    m_figuresLayout = nullptr;
    while (m_column->count())
        delete m_column->takeAt(0);

    const bool clientView = m_view.clientView();
    if (clientView) {
        BriskoBannerOptions options;
        options.title = QStringLiteral("Client view");
        options.message = QStringLiteral("Optimisation cards are hidden. PDF and email use this same client-ready cut.");
        options.variant = BriskoBannerVariant::info;
        options.icon = QStringLiteral("eye");
        m_banner = new BriskoBanner(options, this);
        m_banner->setObjectName(QStringLiteral("report-client-banner"));
        place(m_column, m_banner);
        m_column->addSpacing(16);
    }
    if (m_view.editing()) {
        QPointer self(this);
        // m_saving goes in because the page may be rebuilt while a save is under way: the new
        // panel then starts in its saving state.
        m_editPanel = new ReportEditPanel(
            m_view.editDraft(),
            [self](QString content, QVariantMap metrics) -> QCoro::Task<> {
                if (self)
                    return self->saveEdits(std::move(content), std::move(metrics));
                return nothingToSave();
            },
            [self] {
                if (self)
                    self->m_view.stopEditing();
            },
            m_saving, this);
        // What is typed outlives this panel: a resize or a section change may take the view.
        connect(m_editPanel, &ReportEditPanel::edited, this, [this] {
            if (m_editPanel)
                m_view.keepEditDraft(m_editPanel->draft());
        });
        place(m_column, m_editPanel);
        // Both inner layouts are null here, so rebuildFigures() and refreshActions() return early
        // until a later rebuildAll() builds the sections again.
        return;
    }
    m_normal = new QWidget(this);
    auto *normal = new QVBoxLayout(m_normal);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(kSectionGap);
    m_figures = new QWidget(m_normal);
    m_figuresLayout = new QVBoxLayout(m_figures);
    m_figuresLayout->setContentsMargins(0, 0, 0, 0);
    m_figuresLayout->setSpacing(kSectionGap);
    normal->addWidget(m_figures);
    if (!clientView) {
        m_recommend = buildRecommendations(m_normal);
        normal->addWidget(m_recommend);
    }
    place(m_column, m_normal);
    // Comes before refreshActions(), because it decides whether the proposals are held back; if
    // so, that call returns at once and buildHeld() makes it later.
    rebuildFigures();
    if (!clientView)
        refreshActions();
}

// Makes the sections from alerts to summary at once. What is below them follows in the same call
// when the narrative is complete, otherwise through buildHeld() after the window has painted.
void ReportArticle::rebuildFigures()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    if (!m_figuresLayout)
        return;
    ++m_figureBuilds;
    // takeAt() hands over the layout item, which is deleted here, while its widget is deleted
    // later. That delay matters: the narrative sits inside the old summary, and buildSummary()
    // below moves it to the new one before the old one is destroyed.
    while (QLayoutItem *item = m_figuresLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_knowledge) {
        m_knowledge->hide();
        m_knowledge->deleteLater();
    }
    const Report &report = m_view.report();
    const ReportMetricsPack &pack = report.metricsPack;
    QWidget *parent = m_figures;
    const QList<ReportAlert> alerts = buildReportAlerts(pack);
    if (!alerts.isEmpty())
        place(m_figuresLayout, new ReportAlerts(alerts, parent));
    place(m_figuresLayout, new ReportKpiStrip(pack, report.metrics, report.manuallyEdited, parent));
    m_summary = buildSummary(parent);
    place(m_figuresLayout, m_summary);
    // Makes a waiting buildHeld() stale: if build 4 is still queued when this call takes number 5,
    // the callback finds 4 unequal to 5 and returns, and the lower sections are not placed twice.
    const int generation = ++m_lowerGeneration;
    if (m_narrative && !m_narrative->isComplete()) {
        // Below a narrative still coming in slices the rest of the page is out of sight: it is
        // built after the first paint, a part a turn (the figures, then the proposals), so that
        // the window shows the top of the report first and is never held for long.
        m_lowerHeld = true;
        m_pacingCards = true;
        afterPaint(this, [this, generation] { buildHeld(generation); });
        return;
    }
    placeLowerFigures();
    // An earlier build may have held the proposals back and has just been made stale, so this call
    // has to bring them in its place.
    if (std::exchange(m_lowerHeld, false))
        refreshActions();
}

// Runs the held part in two turns, the figures now and the proposals on the next, so input and
// painting get in between. The generation is checked in both, since the page may be built anew
// before either.
void ReportArticle::buildHeld(int generation)
{
    if (generation != m_lowerGeneration)
        return;
    placeLowerFigures();
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_lowerGeneration)
            return;
        m_lowerHeld = false;
        refreshActions();
    });
}

void ReportArticle::placeLowerFigures()
{
    if (!m_figuresLayout)
        return;
    const Report &report = m_view.report();
    const ReportMetricsPack &pack = report.metricsPack;
    QWidget *parent = m_figures;
    if (ReportBudgetPacingCard::shows(pack.budgetPacing))
        place(m_figuresLayout, new ReportBudgetPacingCard(pack.budgetPacing, parent));
    if (pack.hasPlatforms())
        place(m_figuresLayout, new ReportPlatformBreakdown(pack.platforms, parent));
    if (pack.hasEntities())
        place(m_figuresLayout, new ReportEntityTable(pack, parent));
    if (reportShowsCreatives(report.type, pack))
        place(m_figuresLayout, new ReportCreativeSection(report.type, pack, parent));
    if (!m_view.clientView() && m_normal) {
        m_knowledge = buildKnowledge(m_normal);
        if (m_knowledge)
            place(static_cast<QVBoxLayout *>(m_normal->layout()), m_knowledge);
    }
}

QWidget *ReportArticle::buildSummary(QWidget *parent)
{
    const Report &report = m_view.report();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("report-summary"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(reportText(QStringLiteral("Summary"), headingStyle, box));
    if (report.status == ReportStatus::failed) {
        const QString text = report.error ? *report.error : QStringLiteral("This report failed to generate.");
        // One text a line: each wraps on its own.
        auto *error = new QWidget(box);
        error->setObjectName(QStringLiteral("report-error"));
        auto *lines = new QVBoxLayout(error);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            auto *shown = new DsText(line, [](const Theme &t) { return t.text.bodyMedium.withColor(t.colors.danger); }, error);
            shown->setMaxLines(6);
            lines->addWidget(shown);
        }
        column->addWidget(error);
    } else {
        const QString narrative = m_view.clientView() ? stripOptimisationsSection(report.content) : report.content;
        column->addWidget(narrativeFor(narrative, box));
    }
    return box;
}

// Three ways to get the narrative: the widget already on the page with the same text, a new one
// laid out whole because this text was completed before, or a new one that arrives in slices. The
// last is what makes rebuildFigures() hold the lower sections.
ReportNarrative *ReportArticle::narrativeFor(const QString &text, QWidget *parent)
{
    // The narrative on the page (a new snapshot of the same report, the page built again) moves
    // to the new page as it is, slices still coming included: none of it is laid out again.
    if (m_narrative && m_narrative->text() == text) {
        m_narrative->setParent(parent);
        // setParent() hides a widget, even one that was visible, so it has to be shown again.
        m_narrative->show();
        return m_narrative;
    }
    // A narrative shown whole before (after editing, say) comes back whole at once: its layouts
    // are cached, and the page keeps its height and scroll position.
    const bool whole = m_wholeNarrative && *m_wholeNarrative == text;
    m_narrative = new ReportNarrative(text, whole, parent);
    // The text is captured by value, so what is remembered is the text that was completed, even if
    // the report has changed by then. One text is remembered, the latest to complete.
    connect(m_narrative, &ReportNarrative::completed, this, [this, text] { m_wholeNarrative = text; });
    return m_narrative;
}

// Lays out the frame once, with its progress bar, messages, card list and audit slot;
// refreshActions() fills it and decides which of them are visible.
QWidget *ReportArticle::buildRecommendations(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("report-recommendations"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(reportText(QStringLiteral("What we recommend"), headingStyle, box));
    column->addSpacing(4);
    m_recSubtitle = reportText(QString(), smallMuted, box, 3);
    column->addWidget(m_recSubtitle);
    column->addSpacing(10);
    auto *progressBox = new QWidget(box);
    auto *progressColumn = new QVBoxLayout(progressBox);
    progressColumn->setContentsMargins(0, 12, 0, 12);
    progressColumn->addWidget(new ThinProgress(progressBox));
    m_progress = progressBox;
    column->addWidget(m_progress);
    m_errorLine = new DsText(QStringLiteral("Could not load the proposed optimisations. Trying again…"),
                             [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.danger); }, box);
    m_errorLine->setObjectName(QStringLiteral("report-actions-error"));
    m_errorLine->setMaxLines(2);
    column->addWidget(m_errorLine);
    m_noneText = reportText(QStringLiteral("No executable optimisations for this period. Connect accounts with spend data, or widen the reporting window."),
                            [](const CampaignPalette &p) { return BriskoType::sans(500, 13, {.color = p.muted()}); }, box, 3);
    column->addWidget(m_noneText);
    m_cardsBox = new QWidget(box);
    m_cardsLayout = new QVBoxLayout(m_cardsBox);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    column->addWidget(m_cardsBox);
    // Holds the gap above the audit as its top margin, so no space is left when the slot is
    // hidden.
    m_auditSlot = new QWidget(box);
    auto *auditColumn = new QVBoxLayout(m_auditSlot);
    auditColumn->setContentsMargins(0, kSectionGap, 0, 0);
    column->addWidget(m_auditSlot);
    return box;
}

QWidget *ReportArticle::buildKnowledge(QWidget *parent)
{
    const std::optional<ReportKnowledgeApplied> &knowledge = m_view.report().knowledgeApplied;
    if (!knowledge || knowledge->cards.isEmpty())
        return nullptr;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("report-knowledge"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new Rule(box));
    auto *flow = new ReportFlowLayout(8);
    flow->addWidget(reportText(QStringLiteral("Knowledge applied"), smallMuted, box));
    for (const ReportKnowledgeCardRef &card : knowledge->cards)
        flow->addWidget(new WorkspaceChip(card.title, QStringLiteral("book-open"), true, box));
    column->addLayout(flow);
    return box;
}

// Brings the recommendations in line with the view's actions. No list means it has not arrived, an
// empty list means there is nothing to propose, and a filled one gives cards for the open actions
// and an audit of the decided ones. It may be called at any time: without a recommendations
// section, or while the lower part is held, it does nothing.
void ReportArticle::refreshActions()
{
    if (!m_recommend || !m_cardsLayout || m_lowerHeld)
        return;
    const std::optional<QList<AgentAction>> &actions = m_view.actions();
    const bool failed = m_view.actionsFailed();
    const bool anyPending = actions && std::any_of(actions->cbegin(), actions->cend(), [](const AgentAction &a) { return a.isOpen(); });
    // An empty list does not count as decided, so the sentence needs at least one action and none
    // of them open.
    const bool allDecided = actions && !actions->isEmpty() && !anyPending;
    m_recSubtitle->setText(allDecided ? QStringLiteral("Every proposal on this report has been decided.")
                                      : QStringLiteral("Each change runs through the platform’s API once you approve it. Rejecting one never affects the others."));
    m_progress->setVisible(!actions && !failed);
    m_errorLine->setVisible(failed);
    m_noneText->setVisible(actions && actions->isEmpty());
    if (m_pacingCards) {
        // Under a narrative still coming in slices the cards are made a few a turn, also once
        // its last slice is in, and the audit on the turn after the last card.
        const qsizetype made = m_cardSources.size();
        // Goes on to another turn when cards are still missing or when this turn made some. With 5
        // open actions and 2 a turn, the turns make 2, 2 and 1, and the fourth makes none and goes
        // on to the audit.
        if (!refreshCards(kCardsPerTurn) || m_cardSources.size() > made) {
            // The flag keeps one follow-up turn in the queue even when the view reports changes in
            // between; it is cleared before the call so that this call can queue the next.
            if (!std::exchange(m_actionsQueued, true)) {
                QTimer::singleShot(0, this, [this] {
                    m_actionsQueued = false;
                    refreshActions();
                });
            }
            return;
        }
        m_pacingCards = false;
    } else {
        refreshCards();
    }
    QList<AgentAction> decided;
    if (actions)
        std::copy_if(actions->cbegin(), actions->cend(), std::back_inserter(decided), [](const AgentAction &a) { return !a.isOpen(); });
    const bool anyDecided = !decided.isEmpty();
    if (decided != m_auditActions) {
        if (m_audit) {
            m_audit->setActions(decided);
        } else if (anyDecided) {
            m_audit = new ReportActionAudit(decided, m_auditSlot);
            place(static_cast<QVBoxLayout *>(m_auditSlot->layout()), m_audit);
        }
        m_auditActions = decided;
    }
    m_auditSlot->setVisible(anyDecided);
}

// Matches the cards to the open actions: an unchanged card is kept, a changed one gets new
// options, a missing one is made, and one whose action is no longer open goes. newCards limits how
// many are made in this call; a negative number does not reach zero and so sets no limit. False
// means open actions are left without a card.
bool ReportArticle::refreshCards(int newCards)
{
    if (!m_cardsLayout)
        return true;
    const std::optional<QList<AgentAction>> &actions = m_view.actions();
    QList<QPair<QString, QPointer<AgentProposal>>> kept;
    bool created = false;
    bool whole = true;
    QPointer self(this);
    if (actions) {
        for (const AgentAction &action : *actions) {
            if (!action.isOpen())
                continue;
            if (newCards == 0 && !m_cardSources.contains(action.id)) {
                whole = false; // a later turn makes its card
                continue;
            }
            const bool busy = m_deciding.contains(action.id) || action.lifecycle == ActionLifecycle::queued
                || action.lifecycle == ActionLifecycle::executing;
            QPointer<AgentProposal> card;
            // Takes the card out of the old list by setting its pointer to null. With cards A, B
            // and C and open actions A and C, B is the one pointer left afterwards, and the loop
            // below removes it.
            for (auto &[id, existing] : m_cards) {
                if (id == action.id) {
                    card = existing;
                    existing = nullptr;
                    break;
                }
            }
            const AgentAction shown = shownOnCard(action);
            const auto source = m_cardSources.find(action.id);
            if (card && source != m_cardSources.end() && source->first == shown) {
                // Only whether it is being applied may have changed: the buttons say so.
                if (source->second != busy) {
                    card->setBusy(busy);
                    source->second = busy;
                }
                kept.append({action.id, card});
                continue;
            }
            m_cardSources.insert(action.id, {shown, busy});
            AgentProposalOptions o = proposalOptionsFor(action);
            o.onApprove = [self, action] {
                if (self)
                    self->decide(action, true);
            };
            o.onReject = [self, action] {
                if (self)
                    self->decide(action, false);
            };
            o.busy = busy;
            o.approveLabel = QStringLiteral("Approve");
            o.busyLabel = QStringLiteral("Applying");
            if (card) {
                card->setOptions(std::move(o));
                // The card builds its body anew: show it at once, not a turn later, so the list
                // never shows a gap where the card was.
                for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                        child->show();
                }
            } else {
                card = new AgentProposal(std::move(o), m_cardsBox);
                created = true;
                card->setObjectName(QStringLiteral("report-action-") + action.id);
                if (newCards > 0)
                    --newCards;
            }
            kept.append({action.id, card});
        }
    }
    // m_cards still has its ids, though pointers were set to null above, so the old order can be
    // compared. A new card, a removed one or a changed order leads to the list being laid out
    // again; otherwise the layout is left alone.
    bool sameOrder = !created && kept.size() == m_cards.size();
    for (qsizetype i = 0; sameOrder && i < kept.size(); ++i)
        sameOrder = kept.at(i).first == m_cards.at(i).first;
    for (auto &[id, gone] : m_cards) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
            // Without its source the action counts as new if it ever opens again.
            m_cardSources.remove(id);
        }
    }
    if (!sameOrder) {
        // Deletes the layout items alone; the cards remain children of the box and are added again
        // in the new order.
        while (QLayoutItem *item = m_cardsLayout->takeAt(0))
            delete item;
        for (const auto &[id, card] : kept)
            place(m_cardsLayout, card);
    }
    m_cards = kept;
    m_cardsBox->setVisible(!kept.isEmpty());
    return whole;
}

// A second click on an action that is still being decided is ignored, so one decision at a time
// goes out for an id. QCoro starts a task at once and lets it finish when the task object is
// dropped, so the result is not kept.
void ReportArticle::decide(const AgentAction &action, bool approve)
{
    if (m_deciding.contains(action.id))
        return;
    runDecide(action, approve);
}

// Takes the action by value: the coroutine goes on after decide() has returned and its reference
// may be gone.
QCoro::Task<> ReportArticle::runDecide(AgentAction action, bool approve)
{
    QPointer self(this);
    ReportService &service = m_view.context().service; // outlives every view
    const QString projectId = m_view.projectId();
    const QString reportId = m_view.report().id;
    m_deciding.insert(action.id);
    refreshCards();
    QString failure;
    try {
        QCoro::Task<QString> task = service.decideAction(action.id, approve, projectId, reportId);
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[reports] deciding the action" << action.id << "failed:" << e.what();
        if (timedOut(e))
            failure = approve ? QStringLiteral("The approval is not confirmed yet — the platform may still apply it. The card shows the outcome once it is known.")
                              : QStringLiteral("The rejection is not confirmed yet. The card shows the outcome once it is known.");
        else
            failure = QStringLiteral("Could not ") + (approve ? QStringLiteral("approve") : QStringLiteral("reject"))
                + QStringLiteral(" the optimisation: ") + messageOf(e);
    }
    // A view that has gone lets the decision complete without a notice.
    if (!self)
        co_return;
    // Done on success and on failure alike. From here the stage in the action alone says whether
    // the card is busy. A success gives no notice.
    m_deciding.remove(action.id);
    refreshCards();
    if (!failure.isEmpty())
        notice(failure);
}

// Sends the edited narrative and metrics and closes the panel when they are stored. If it fails,
// the panel stays open with what was typed and can be used again.
QCoro::Task<> ReportArticle::saveEdits(QString content, QVariantMap metrics)
{
    QPointer self(this);
    ReportService &service = m_view.context().service;
    const QString projectId = m_view.projectId();
    const QString reportId = m_view.report().id;
    // A shared pointer of its own, so the stored draft can be forgotten after the wait even if the
    // view is no longer there.
    const std::shared_ptr<TypedDrafts> drafts = m_view.context().drafts;
    m_saving = true;
    if (m_editPanel)
        m_editPanel->setSaving(true);
    QString failure;
    try {
        QCoro::Task<> task = service.saveEdits(std::move(content), std::move(metrics), projectId, reportId);
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[reports] saving the edits failed:" << e.what();
        failure = messageOf(e);
    }
    // Saved: the edit is over even when its view has gone meanwhile.
    if (failure.isEmpty() && drafts)
        drafts->forget(reportEditDraftKey(projectId, reportId));
    if (!self)
        co_return;
    // Cleared before stopEditing(), because a panel built from then on takes its state from this
    // flag.
    m_saving = false;
    if (failure.isEmpty()) {
        notice(QStringLiteral("Report overrides saved"), 4000);
        m_view.stopEditing();
        co_return;
    }
    if (m_editPanel)
        m_editPanel->setSaving(false);
    notice(QStringLiteral("Could not save edits: ") + failure);
}

void ReportArticle::restore()
{
    runRestore();
}

// Waits twice, for the answer and for the service, and the article can be deleted during either
// wait, so the guarded pointer is checked after both.
QCoro::Task<> ReportArticle::runRestore()
{
    QPointer self(this);
    QCoro::Task<bool> asking = askRestore(this);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    ReportService &service = m_view.context().service;
    QString failure;
    try {
        QCoro::Task<> task = service.restoreOriginal(m_view.projectId(), m_view.report().id);
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[reports] restoring the AI version failed:" << e.what();
        failure = messageOf(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        notice(QStringLiteral("Could not restore: ") + failure);
        co_return;
    }
    m_view.stopEditing();
    notice(QStringLiteral("Restored original AI report"), 4000);
}

// Names the visible sections in the fixed order of this list, not in the order of the widgets.
// Several widgets can have one name for a while, as old sections stay as hidden children until
// they are deleted, so one shown match is enough.
QStringList ReportArticle::shownSections() const
{
    static const QStringList names{QStringLiteral("report-client-banner"), QStringLiteral("report-edit-panel"), QStringLiteral("report-alerts"),
                                   QStringLiteral("report-kpi-strip"), QStringLiteral("report-summary"), QStringLiteral("report-pacing"),
                                   QStringLiteral("report-platforms"), QStringLiteral("report-entities"), QStringLiteral("report-creatives"),
                                   QStringLiteral("report-recommendations"), QStringLiteral("report-audit"), QStringLiteral("report-knowledge")};
    QStringList shown;
    for (const QString &name : names) {
        const QList<QWidget *> found = findChildren<QWidget *>(name);
        if (std::any_of(found.cbegin(), found.cend(), [this](const QWidget *w) { return shownWithin(w, this); }))
            shown << name;
    }
    return shown;
}

QList<QPair<QString, AgentProposal *>> ReportArticle::cards() const
{
    QList<QPair<QString, AgentProposal *>> out;
    for (const auto &[id, card] : m_cards) {
        if (card)
            out.append({id, card.data()});
    }
    return out;
}

// Empty when the line is not shown, as in client view, so the text of a hidden section is not
// reported.
QString ReportArticle::recommendationsSubtitle() const
{
    return m_recSubtitle && shownWithin(m_recSubtitle, this) ? m_recSubtitle->text() : QString();
}

QString ReportArticle::recommendationsText() const
{
    return m_noneText && shownWithin(m_noneText, this) ? m_noneText->text() : QString();
}
