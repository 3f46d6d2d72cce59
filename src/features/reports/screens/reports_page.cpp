/*
 * Shows a project's reports in one of three forms: the empty state, a filtered list beside the
 * chosen report on a wide page, or the list alone with an opened report pushed over it on a narrow
 * one. The live stream replaces the held list and calls refresh(), which settles the form; the
 * filter, the selection and resizes lead there too. A view being taken down leaves its scroll
 * place and keyboard position behind, and the next view of the same report takes them back.
 * Generating and deleting are coroutines that wait on a dialog and then on the controller, so they
 * check that the page still exists before using it again.
 */
#include "src/features/reports/screens/reports_page.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_chip.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/scroll_place.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

struct NewMenuEntry {
    ReportType type;
    const char *hint;
};

// The menu lists the entries in this order. The hints are read as QLatin1String, so they must stay
// within Latin-1; a character outside it would show as garbage.
const NewMenuEntry kNewMenu[] = {
    {ReportType::weekly, "Last 7 days, for the client"},
    {ReportType::monthly, "Month in review"},
    {ReportType::executiveSummary, "One page for leadership"},
    {ReportType::campaignAudit, "Structure, targeting, waste"},
    {ReportType::creativeAudit, "What creative is working"},
    {ReportType::budgetRecommendation, "Where to move spend"},
    {ReportType::performance, "Custom metrics and range"},
};

// The palette is looked up from the label at each call of the style function instead of being
// captured here, because many labels are made without a parent and join the page only when a
// layout takes them.
DsText *pageText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent = nullptr)
{
    auto *label = new DsText(text, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

// The New button: a plus, "New" and a small down chevron.
class NewButton : public BriskoButton {
public:
    explicit NewButton(QWidget *parent) : BriskoButton(parent, QStringLiteral("New"), ButtonVariant::Primary)
    {
        setIconName(QStringLiteral("plus"));
    }
    // The extra 14 px make room for the chevron that paintEvent() draws over the base button; the
    // minimum is the same size, so a tight header cannot squeeze the chevron onto the text.
    QSize sizeHint() const override { return BriskoButton::sizeHint() + QSize(14, 0); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        BriskoButton::paintEvent(event);
        QPainter p(this);
        const QRect body = bodyRect();
        // The chevron's strip is 14 px wide and ends 6 px before the right edge: with body.right()
        // at 90 it spans 70 to 84.
        ds::drawIcon(p, QRectF(body.right() - 20, body.top(), 14, body.height()), QStringLiteral("chevron-down"), 12,
                     appearance().label);
    }
};

// A thin line between the list and the report.
class VerticalRule : public QWidget {
public:
    explicit VerticalRule(QWidget *parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), CampaignPalette::of(this).hairline());
    }
};

} // namespace

// ---- generating bar ---------------------------------------------------------------------------

class ReportGeneratingBar::Motion {
public:
    QVariantAnimation height;
    QTimer tick;
    // How far the sweep has come, from 0 up to but not including 1. Stopping the timer does not
    // reset it, so the next run goes on from the same point.
    qreal phase = 0;
};

ReportGeneratingBar::ReportGeneratingBar(ReportController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_motion(std::make_unique<Motion>())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_motion->height.setDuration(120);
    m_motion->height.setStartValue(0.0);
    m_motion->height.setEndValue(2.0);
    connect(&m_motion->height, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setFixedHeight(qRound(value.toReal()));
    });
    m_motion->tick.setInterval(33);
    connect(&m_motion->tick, &QTimer::timeout, this, [this] {
        // At 0.02 per 33 ms tick a full sweep takes 50 ticks, about 1.65 seconds, and fmod wraps
        // it back to the start.
        m_motion->phase = std::fmod(m_motion->phase + 0.02, 1.0);
        update();
    });
    connect(&m_controller, &ReportController::changed, this, &ReportGeneratingBar::follow);
    // Set without animation, so that a bar built while the controller is already busy stands at
    // its full 2 px at once. The timer has to be started here as well, since follow() runs only on
    // the next change.
    setFixedHeight(m_controller.busy() ? 2 : 0);
    if (m_controller.busy())
        m_motion->tick.start();
}

// Defined here, where Motion is a complete type, because the owning pointer needs the full type to
// delete it.
ReportGeneratingBar::~ReportGeneratingBar() = default;

bool ReportGeneratingBar::running() const
{
    return m_controller.busy();
}

QSize ReportGeneratingBar::sizeHint() const
{
    return QSize(100, height());
}

void ReportGeneratingBar::follow()
{
    const bool busy = m_controller.busy();
    const qreal target = busy ? 2.0 : 0.0;
    // An animation already heading for the same height is left to finish, as restarting it on each
    // change signal would stretch it out; the timer was set when that animation began. Both sides
    // get 1 added because qFuzzyCompare does not work against zero, and one of the targets is 0.
    if (qFuzzyCompare(m_motion->height.endValue().toReal() + 1, target + 1) && m_motion->height.state() == QAbstractAnimation::Running)
        return;
    m_motion->height.stop();
    // Starting from the present height lets a change of direction halfway go on smoothly, for
    // example from 1 px back to 0, without a jump.
    m_motion->height.setStartValue(qreal(height()));
    m_motion->height.setEndValue(target);
    m_motion->height.start();
    if (busy)
        m_motion->tick.start();
    else
        m_motion->tick.stop();
}

void ReportGeneratingBar::paintEvent(QPaintEvent *)
{
    if (height() == 0)
        return;
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.track());
    const qreal w = width() * 0.3;
    // The block enters from beyond the left edge and leaves past the right one. With a width of
    // 1000 it is 300 wide, and x runs from -300 at phase 0 through 350 at phase 0.5 towards 1000,
    // so the wrap to phase 0 happens out of sight.
    const qreal x = (width() + w) * m_motion->phase - w;
    p.fillRect(QRectF(x, 0, w, height()), palette.accent());
}

// ---- page -------------------------------------------------------------------------------------

ReportsPage::ReportsPage(ReportsContext &context, QString projectId, QWidget *parent)
    : QWidget(parent), m_context(context), m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("reports-page"));
    // The stack's pages are m_main, the empty state once refresh() has built it, and a pushed
    // report while one is open.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_main = new QWidget(this);
    m_stack->addWidget(m_main);
    auto *row = new QHBoxLayout(m_main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_panel = new QWidget(m_main);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 16, 0, 0);
    panel->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 14, 0);
    header->addWidget(pageText(QStringLiteral("Reports"), [](const CampaignPalette &p) { return BriskoType::sans(700, 17, {.color = p.ink()}); }), 1);
    m_new = new NewButton(m_panel);
    connect(m_new, &QAbstractButton::clicked, this, &ReportsPage::toggleNewMenu);
    header->addWidget(m_new);
    panel->addLayout(header);
    panel->addSpacing(12);
    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(16, 0, 16, 0);
    chips->setSpacing(6);
    // The chips are appended in the order of allReportFilters(); setFilter() pairs them with the
    // filters by index and depends on that.
    for (ReportFilter filter : allReportFilters()) {
        auto *chip = new ReportChip(label(filter), filter == m_filter, false, 200, m_panel);
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { setFilter(filter); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    panel->addLayout(chips);
    panel->addSpacing(8);
    m_list = new ReportListView(m_panel);
    connect(m_list, &ReportListView::openRequested, this, &ReportsPage::open);
    connect(m_list, &ReportListView::deleteRequested, this, &ReportsPage::deleteReport);
    panel->addWidget(m_list, 1);
    m_filterEmpty = pageText(QString(), [](const CampaignPalette &p) { return BriskoType::sans(500, 12.5, {.color = p.muted()}); });
    m_filterEmpty->setAlignment(Qt::AlignCenter);
    // Shares the place of the list with the same stretch; refresh() shows exactly one of the two.
    panel->addWidget(m_filterEmpty, 1);
    row->addWidget(m_panel);
    m_rule = new VerticalRule(m_main);
    row->addWidget(m_rule);

    m_right = new QWidget(m_main);
    auto *right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // The bar stays at the top of the right side; showShownReport() adds the embedded view to the
    // same layout beneath it.
    m_bar = new ReportGeneratingBar(m_context.controller, m_right);
    right->addWidget(m_bar);
    row->addWidget(m_right, 1);

    if (m_context.followSelection)
        m_context.followSelection(this, [this] { refresh(); });
    subscribe();
    // Gives the page a form without waiting for the first snapshot; while m_reports is empty that
    // is the empty state.
    refresh();
}

ReportsPage::~ReportsPage()
{
    if (m_menu)
        m_menu->close();
}

// Zero means the page is too narrow for two columns. From kWideFrom the list is 280 px wide, and
// from kWideListFrom it is 320.
int ReportsPage::listWidth(int pageWidth)
{
    if (pageWidth < kWideFrom)
        return 0;
    return pageWidth >= kWideListFrom ? 320 : 280;
}

// The selected report wins, then the first ready one, then simply the first. With A not ready, B
// ready and a selected id that is no longer in the list, B is shown. The result points into
// `reports`, so it must not be kept after that list changes; it is null only for an empty list.
const Report *ReportsPage::pickShown(const QList<Report> &reports, const std::optional<QString> &selectedId)
{
    if (selectedId) {
        for (const Report &r : reports) {
            if (r.id == *selectedId)
                return &r;
        }
    }
    for (const Report &r : reports) {
        if (r.status == ReportStatus::ready)
            return &r;
    }
    return reports.isEmpty() ? nullptr : &reports.first();
}

void ReportsPage::subscribe()
{
    // The callbacks hold a QPointer rather than `this`, so one that arrives after the page is
    // destroyed does nothing to it.
    QPointer self(this);
    m_stream = m_context.service.watchReports(
        m_projectId,
        [self](const QList<Report> &reports) {
            if (!self)
                return;
            self->m_reports = reports;
            self->m_streamFailed = false;
            self->refresh();
            emit self->reportsChanged();
        },
        [self](const cloud::Error &error) {
            qWarning().noquote() << "[reports] the list stream failed:" << error.code() << error.message();
            if (!self)
                return;
            // A failed stream also drops the reports held so far. The refresh() below then closes
            // the open views and shows the empty state, with m_streamFailed turning on its error
            // line.
            self->m_reports.clear();
            self->m_streamFailed = true;
            self->refresh();
            emit self->reportsChanged();
        });
}

bool ReportsPage::isWide() const
{
    return width() >= kWideFrom;
}

bool ReportsPage::showsEmptyState() const
{
    return m_empty && m_stack->currentWidget() == m_empty;
}

BriskoButton *ReportsPage::emptyStateButton() const
{
    if (!m_empty)
        return nullptr;
    const auto states = m_empty->findChildren<BriskoEmptyState *>();
    return states.isEmpty() ? nullptr : states.first()->actionButton();
}

QString ReportsPage::filterEmptyText() const
{
    // isHidden() reads the label's own flag, so the answer is right even while the page itself is
    // not on screen, where isVisible() would be false.
    return m_filterEmpty->isHidden() ? QString() : m_filterEmpty->text();
}

void ReportsPage::setFilter(ReportFilter filter)
{
    m_filter = filter;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(allReportFilters().at(i) == filter);
    refresh();
}

void ReportsPage::refresh()
{
    if (m_reports.isEmpty()) {
        // The empty state is built on first need and kept for later; only its error line is
        // brought up to date on each pass.
        if (!m_empty) {
            m_empty = new QWidget(this);
            auto *column = new QVBoxLayout(m_empty);
            column->setContentsMargins(0, 0, 0, 0);
            m_emptyBar = new ReportGeneratingBar(m_context.controller, m_empty);
            column->addWidget(m_emptyBar);
            column->addStretch(1);
            QPointer self(this);
            auto *state = new BriskoEmptyState({.icon = QStringLiteral("file-text"),
                                                .title = QStringLiteral("No reports yet"),
                                                .message = QStringLiteral("The agent writes weekly, monthly and audit reports from your live "
                                                                          "platform data, with recommendations you can approve straight from "
                                                                          "the report."),
                                                .actionLabel = QStringLiteral("Generate report"),
                                                .onAction = [self] {
                                                    if (self)
                                                        self->generate();
                                                },
                                                .maxWidth = 460},
                                               m_empty);
            column->addWidget(state, 0, Qt::AlignHCenter);
            auto *error = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.error); }, m_empty);
            error->setObjectName(QStringLiteral("stream-error"));
            error->setAlignment(Qt::AlignCenter);
            column->addSpacing(12);
            column->addWidget(error);
            column->addStretch(2);
            m_stack->addWidget(m_empty);
        }
        if (auto *error = m_empty->findChild<DsText *>(QStringLiteral("stream-error"))) {
            error->setText(m_streamFailed ? QStringLiteral("Your reports could not be loaded. Check your connection and open the page again.")
                                          : QString());
            error->setVisible(m_streamFailed);
        }
        closePushed();
        // Needed even after closePushed(), which returns early and leaves the stack alone when no
        // report is pushed.
        m_stack->setCurrentWidget(m_empty);
        dropEmbedded();
        return;
    }
    // A pushed report stays on top while the list beneath it is refreshed.
    if (!m_pushed)
        m_stack->setCurrentWidget(m_main);

    QList<Report> filtered;
    for (const Report &r : m_reports) {
        if (matches(m_filter, r))
            filtered << r;
    }
    m_list->setReports(filtered, m_context.now());
    m_list->setVisible(!filtered.isEmpty());
    m_filterEmpty->setText(emptyFilterText(m_filter));
    m_filterEmpty->setVisible(filtered.isEmpty());

    const int listW = listWidth(width());
    const bool wide = listW > 0;
    if (wide) {
        m_panel->setFixedWidth(listW);
        m_panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        // Undoes setFixedWidth(), which set both the minimum and the maximum; leaving either would
        // keep the list at 280 or 320 px instead of filling the narrow page.
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Must come before m_right is hidden below. A view kept for its edit in progress never goes
    // through dropEmbedded(), so this is its only chance to hand the keyboard over. For a view
    // that is dropped, the second call finds the focus already moved and keeps what was recorded
    // here.
    if (!wide && m_embedded)
        holdKeyboard(m_embedded);
    m_right->setVisible(wide);
    m_rule->setVisible(wide);
    // Closing the pushed view before the embedded one is made records its scroll place first, so
    // widening the window while reading a report continues at the same spot if that report is the
    // one shown.
    if (wide)
        closePushed();
    showShownReport();
}

void ReportsPage::showShownReport()
{
    const bool wide = isWide();
    const std::optional<QString> selected = m_context.selectedReportId ? m_context.selectedReportId() : std::nullopt;
    const Report *shown = pickShown(m_reports, selected);
    // A row is marked only on a wide page, where the report is visible beside it; an empty id
    // clears the mark.
    m_list->setSelectedId(wide && shown ? shown->id : QString());
    if (!wide || !shown) {
        // An edit in progress stays (hidden with the right side) while the page is narrow: the
        // window passes through narrow widths as the shell folds its rail a turn after a resize.
        const bool keepEditing = !wide && shown && m_embedded && m_embedded->editing() && m_embedded->report().id == shown->id;
        if (!keepEditing)
            dropEmbedded();
        return;
    }
    // Keyed by the report: another report gets a fresh view with fresh state.
    if (m_embedded && m_embedded->report().id == shown->id) {
        // The same view may have been hidden with the right side during an edit, so it gets the
        // keyboard back here. On an ordinary refresh nothing is recorded and this has no effect.
        giveKeyboardBack(m_embedded);
        return;
    }
    dropEmbedded();
    // The view takes its own copy of the report, since `shown` points into m_reports, which the
    // next snapshot replaces.
    m_embedded = new ReportView(m_context, m_projectId, *shown, true, m_right);
    m_right->layout()->addWidget(m_embedded);
    m_embedded->show();
    takeKeptPlace(m_embedded);
}

// There is a single slot, so only the view taken down last is remembered. Call it while the view
// is still shown and alive, as both the scroll place and the focus are read from it.
void ReportsPage::keepPlace(ReportView *view)
{
    m_keptPlace = {view->report().id, view->scrollPlace()->place()};
    holdKeyboard(view);
}

void ReportsPage::holdKeyboard(ReportView *view)
{
    // The keyboard in the view goes to the list (the report's row) before the view or the right
    // side is hidden, not on to the window's first control; the same report shown again takes it
    // back.
    QWidget *focus = QApplication::focusWidget();
    // With the focus outside the view nothing is recorded, and an earlier record stays as it was.
    if (!focus || (focus != view && !view->isAncestorOf(focus)))
        return;
    // A path within the view is stored, not a widget pointer, because the view is usually
    // destroyed and the position must be found again in a new one.
    m_keptKeyboard = {view->report().id, focus_handover::pathOf(view, focus)};
    m_listHoldsKeyboard = focus_handover::canLand(m_list, this);
    if (m_listHoldsKeyboard)
        m_list->setFocus(Qt::OtherFocusReason);
}

void ReportsPage::giveKeyboardBack(ReportView *view)
{
    // Where it was in the view before, unless it was moved on purpose meanwhile.
    if (m_keptKeyboard && m_keptKeyboard->first == view->report().id && m_listHoldsKeyboard
        && QApplication::focusWidget() == m_list) {
        // The path is copied out because the record is cleared below, before the timer fires.
        const QStringList path = m_keptKeyboard->second;
        // Once the view is shown and laid out.
        QTimer::singleShot(0, view, [this, view, path] {
            // Checked again because the user may have moved the focus, or the view may have been
            // hidden, before the timer fired. With `view` as the timer's context, a destroyed view
            // cancels the call.
            if (QApplication::focusWidget() != m_list || !view->isVisible())
                return;
            QWidget *to = focus_handover::findPath(view, path);
            // The control may have no counterpart now, for instance after a switch between the
            // embedded toolbar and the pushed bar, or it may be unable to take focus; the view's
            // body is used then.
            if (!to || !to->isVisible() || to->focusPolicy() == Qt::NoFocus)
                to = view->keyboardHome();
            to->setFocus(Qt::OtherFocusReason);
        });
    }
    // Cleared even when nothing was given back, so that an old record cannot pull the focus away
    // at some later refresh.
    m_keptKeyboard.reset();
    m_listHoldsKeyboard = false;
}

void ReportsPage::takeKeptPlace(ReportView *view)
{
    // The same report made again (the page passed through the other layout on a resize) opens
    // where the reader was; another report opens at its top.
    if (m_keptPlace && m_keptPlace->first == view->report().id)
        view->scrollPlace()->setPlace(m_keptPlace->second);
    m_keptPlace.reset();
    giveKeyboardBack(view);
}

void ReportsPage::dropEmbedded()
{
    if (!m_embedded)
        return;
    // The place and the focus must be read before the view is hidden. deleteLater() puts off the
    // destruction until control is back in the event loop, as this can run while the view's own
    // events are being handled.
    keepPlace(m_embedded);
    m_embedded->hide();
    m_right->layout()->removeWidget(m_embedded);
    m_embedded->deleteLater();
    m_embedded = nullptr;
}

void ReportsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWide();
    const int listW = listWidth(width());
    // Refreshes only when the layout would differ: the right side has to appear or go, or the list
    // has to change between 280 and 320 px. Other resizes are left to the layouts, which avoids
    // rebuilding the list at each step of a drag.
    if (!m_reports.isEmpty() && (wide != m_right->isVisible() || (wide && m_panel->width() != listW)))
        refresh();
}

void ReportsPage::open(const Report &report)
{
    if (isWide()) {
        if (m_context.selectReport)
            m_context.selectReport(report.id);
        // Called directly because both selectReport and followSelection are optional, so the
        // selection change alone may not bring a refresh.
        refresh();
        return;
    }
    // On a narrow page the shell's selection is left alone and the report is only laid over the
    // list. Closing an earlier pushed view first records its place, which the new view takes on if
    // it shows the same report.
    closePushed();
    m_pushed = new ReportView(m_context, m_projectId, report, false, this);
    takeKeptPlace(m_pushed);
    connect(m_pushed, &ReportView::closeRequested, this, &ReportsPage::closePushed);
    m_stack->addWidget(m_pushed);
    m_stack->setCurrentWidget(m_pushed);
}

void ReportsPage::closePushed()
{
    if (!m_pushed)
        return;
    ReportView *view = m_pushed;
    // Cleared first, so that anything triggered by the steps below, such as a focus change,
    // already finds no pushed view.
    m_pushed = nullptr;
    keepPlace(view);
    m_stack->removeWidget(view);
    // The view itself emits closeRequested, so deleting it directly would destroy the sender in
    // the middle of its own signal.
    view->deleteLater();
    m_stack->setCurrentWidget(m_reports.isEmpty() && m_empty ? m_empty : m_main);
}

void ReportsPage::toggleNewMenu()
{
    // m_menu stays set after the popover has closed, so isOpen() decides whether the click closes
    // the menu or opens a new one.
    if (m_menu && m_menu->isOpen()) {
        m_menu->close();
        return;
    }
    QPointer self(this);
    m_menu = ComposerPopover::open(m_new, [self](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const NewMenuEntry &entry : kNewMenu) {
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(4, 6, 4, 6);
            line->setSpacing(10);
            const QString icon = reportTypeIcon(entry.type);
            auto *glyph = new QWidget(content);
            glyph->setFixedSize(18, 18);
            line->addWidget(glyph);
            // A tiny painter draws the type's icon.
            struct Glyph : QObject {
                QString name;
                bool eventFilter(QObject *watched, QEvent *event) override
                {
                    if (event->type() != QEvent::Paint)
                        return false;
                    auto *w = static_cast<QWidget *>(watched);
                    QPainter p(w);
                    ds::drawIcon(p, QRectF(w->rect()), name, 15, CampaignPalette::of(w).ink());
                    return true;
                }
            };
            // Parented to the glyph so that both are destroyed together; installEventFilter() does
            // not take ownership. Returning true for paint events replaces the widget's own
            // painting, while other events pass through.
            auto *painter = new Glyph;
            painter->name = icon;
            painter->setParent(glyph);
            glyph->installEventFilter(painter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(pageText(label(entry.type), [](const CampaignPalette &p) { return BriskoType::sans(600, 12.5, {.color = p.ink()}); }));
            texts->addWidget(pageText(QLatin1String(entry.hint), [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }));
            line->addLayout(texts, 1);
            const ReportType type = entry.type;
            auto *row = new PopoverRow(content, [self, close, type] {
                // The menu is closed before the dialog is opened, and the page is checked only
                // after that.
                close();
                if (self)
                    self->generate(type);
            });
            row->setObjectName(label(type));
            column->addWidget(row);
        }
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 280, {.alignRight = true, .maxHeight = 460});
}

void ReportsPage::generate(ReportType type)
{
    // A QCoro task starts at once and runs on when its returned object is dropped, so this returns
    // at the first wait.
    runGenerate(type);
}

QCoro::Task<> ReportsPage::runGenerate(ReportType type)
{
    QPointer self(this);
    ReportsContext &context = m_context; // outlives every page
    ReportController &controller = context.controller;
    // Taken before the first wait, while the page is certain to exist, so that notices still have
    // an anchor if the page is gone by the end.
    QPointer<QWidget> window = this->window();
    // The controller's error outlasts a single call; clearing it means that an error found after
    // the wait does not come from an earlier action.
    controller.clearError();
    QCoro::Task<std::optional<ReportGenerateRequest>> asking = GenerateReportDialog::show(this, type, m_projectId, context.sources);
    const std::optional<ReportGenerateRequest> request = co_await std::move(asking);
    // A null request ends the run without a notice. The page has to exist here because its
    // m_projectId is read next; after the second wait only locals are used without a check.
    if (!request || !self)
        co_return;
    QCoro::Task<std::optional<ReportGenerateResult>> generating =
        controller.generate(m_projectId, request->type, request->periodStart, request->periodEnd, request->scope);
    const std::optional<ReportGenerateResult> result = co_await std::move(generating);
    // From here on the page may be gone: the selection lives in the shell and the notice shows
    // wherever the user is.
    QWidget *anchor = self ? static_cast<QWidget *>(self.data()) : window.data();
    if (!controller.error().isEmpty()) {
        if (anchor)
            context.show(anchor, controller.error(), 10'000);
        co_return;
    }
    if (!result)
        co_return;
    if (context.selectReport)
        context.selectReport(result->reportId);
    // The notice appears only when there are suggestions: 1 gives "1 knowledge suggestion added",
    // 3 gives "3 knowledge suggestions added", and 0 shows nothing.
    if (result->knowledgeSuggested >= 1 && anchor) {
        const int n = result->knowledgeSuggested;
        context.show(anchor, QStringLiteral("Report ready · %1 knowledge suggestion%2 added for review.").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    }
}

void ReportsPage::deleteReport(const Report &report)
{
    if (!report.canBeDeleted())
        return;
    runDelete(report);
}

// The report is taken by value, so the coroutine holds its own copy across the waits; a reference
// into the list could dangle once a new snapshot replaces it.
QCoro::Task<> ReportsPage::runDelete(Report report)
{
    QPointer self(this);
    // The title is isolated so that right-to-left text in it cannot reorder the quotation marks
    // and the sentence around it.
    QCoro::Task<bool> asking = ConfirmDeleteDialog::show(
        this, QStringLiteral("Delete report?"), QStringLiteral("“") + bidi::isolate(report.title) + QStringLiteral("” will be permanently removed. This cannot be undone."));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    ReportController &controller = m_context.controller;
    controller.clearError();
    QCoro::Task<> deleting = controller.deleteReport(m_projectId, report.id);
    co_await std::move(deleting);
    if (!self)
        co_return;
    if (!controller.error().isEmpty()) {
        m_context.show(this, controller.error());
        co_return;
    }
    // The selection is cleared only if it is still on the deleted report, so a choice made during
    // the wait is kept. With none selected, pickShown() falls back to the first ready report.
    if (m_context.selectedReportId && m_context.selectedReportId() == report.id && m_context.selectReport)
        m_context.selectReport(std::nullopt);
}
