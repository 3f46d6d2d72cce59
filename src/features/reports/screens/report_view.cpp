/*
 * Shows one report as a page: a bar of commands on top and, below it in a scroll area, either a
 * writing placeholder or a header with the article that the context builds. Two streams feed it.
 * Report snapshots go through setReport, which decides whether to build bar and body anew or to
 * swap just the header, while the agent's actions are kept in a list and announced by signals.
 * Editing and client view are flags on the view: changing one rebuilds the bar and emits
 * modeChanged so that the article can follow. Longer work runs in coroutines, which must check
 * through a QPointer that the view still exists after each wait before touching it.
 */
#include "src/features/reports/screens/report_view.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/prepared_file_dialog.h"
#include "src/widgets/ds/scroll_place.h"
#include "src/widgets/ds/workspace_kit.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxBodyWidth = 760;

// The style is worked out from the palette of the label itself, looked up each time the style
// function runs, so it is not frozen at the colours of the moment of creation.
DsText *paletteText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(text, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

// The body's column, never wider than kMaxBodyWidth: asked for its height at a greater width it
// answers for the width it will have. A layout asks its items' heights at the width it has
// itself, past a narrower item's maximum, and the report's long texts would be laid out for
// widths they are never shown at.
class BodyColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    // Asked for the height at 1200, it answers for 760; asked at 500, it answers for 500.
    int heightForWidth(int width) const override { return QVBoxLayout::heightForWidth(std::min(width, kMaxBodyWidth)); }
    int minimumHeightForWidth(int width) const override { return QVBoxLayout::minimumHeightForWidth(std::min(width, kMaxBodyWidth)); }
};

// The writing placeholder's grey bars.
class PlaceholderBars : public QWidget {
public:
    // Eight bars of 12 and seven gaps of 16 make 208. The painting steps by 28, a bar and a gap,
    // so the last bar starts at 196 and ends exactly at 208; change these numbers together.
    explicit PlaceholderBars(QWidget *parent) : QWidget(parent) { setFixedHeight(8 * 12 + 7 * 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Shares of the widget's width, one per bar: at 760 wide the first bar is 304 long and the
        // sixth fills the line. The loop's count must match the length of this array.
        static const qreal fractions[] = {0.4, 0.92, 0.86, 0.95, 0.6, 1.0, 0.88, 0.72};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CampaignPalette::of(this).track());
        for (int i = 0; i < 8; ++i)
            p.drawRoundedRect(QRectF(0, i * 28, width() * fractions[i], 12), 4, 4);
    }
};

// The platform logos of the header, each with its label as tooltip.
QWidget *platformLogos(const QStringList &ids, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const QString &id : ids) {
        const std::optional<AdPlatform> platform = adPlatformTryFromId(id);
        // An id that names no known platform is left out rather than shown as an empty box.
        if (!platform)
            continue;
        auto *logo = new QWidget(row);
        logo->setFixedSize(13, 13);
        logo->setToolTip(label(*platform));
        logo->setAttribute(Qt::WA_StyledBackground, false);
        // Paints the logo from outside, which spares a QWidget subclass. It overrides only a
        // virtual and declares no signals or slots, so a local struct without Q_OBJECT is enough.
        struct Painter : QObject {
            AdPlatform platform;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    auto *w = static_cast<QWidget *>(watched);
                    QPainter p(w);
                    // The pixmap is asked for at each paint with the pixel ratio the widget has
                    // then, so a move to a screen of another density is followed.
                    p.drawPixmap(0, 0, PlatformVisuals::logo(platform, 13, w->devicePixelRatioF()));
                    // True ends the handling of the event here; the widget's own paint does not
                    // run over the logo.
                    return true;
                }
                return false;
            }
        };
        auto *painter = new Painter;
        painter->platform = *platform;
        // The logo owns its filter, so the two go away together.
        painter->setParent(logo);
        logo->installEventFilter(painter);
        layout->addWidget(logo);
    }
    // With no logo to show the row is deleted and null returned, so the caller adds no empty item,
    // with its spacing, to the line.
    return layout->count() ? row : (delete row, nullptr);
}

// A text that runs an action when clicked, in the accent colour.
class LinkText : public DsText {
public:
    LinkText(const QString &text, std::function<void()> onClick, QWidget *parent) : DsText(text, {}, parent), m_onClick(std::move(onClick))
    {
        setStyleFn([this](const Theme &) { return BriskoType::sans(600, 12, {.color = CampaignPalette::of(this).accent()}); });
        setCursor(Qt::PointingHandCursor);
        setObjectName(text);
    }

protected:
    // The action runs on release, and only inside the text: sliding off before letting go cancels
    // the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// Both times are turned into local time before their dates are compared, so "today" is the
// reader's day. The order of the tests matters at New Year: seen on 1 January 2025, 31 December
// 2024 at 10:00 gives "yesterday, 10:00", while the day before it falls through to "Dec 30, 2024".
QString reportWhenText(const QDateTime &time, const QDateTime &now)
{
    const QLocale locale;
    const QDateTime t = time.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (t.date() == today)
        return QStringLiteral("today, ") + locale.toString(t, QStringLiteral("HH:mm"));
    if (t.date() == today.addDays(-1))
        return QStringLiteral("yesterday, ") + locale.toString(t, QStringLiteral("HH:mm"));
    if (t.date().year() == today.year())
        return locale.toString(t, QStringLiteral("MMM d"));
    return locale.toString(t, QStringLiteral("MMM d, yyyy"));
}

// No platforms end the sentence with "Reading your platforms.", one with "Reading 1 platform.",
// three with "Reading 3 platforms."
QString reportWritingText(const Report &report)
{
    const qsizetype count = report.platforms.size();
    const QString reading = count == 0 ? QStringLiteral("your platforms")
                                       : QString::number(count) + (count == 1 ? QStringLiteral(" platform") : QStringLiteral(" platforms"));
    return QStringLiteral("Writing your ") + label(report.type) + QStringLiteral(". Reading ") + reading + QLatin1Char('.');
}

// The scroll area is made once and survives each rebuild of bar and body, so it is a lasting place
// for the keyboard.
QWidget *ReportView::keyboardHome() const { return m_scroll; }

// The order counts: the scroll area must exist before its ScrollPlace and before the body that
// goes into it, m_editing must be settled before the bar that reads it is built, and the streams
// open last, when there is a page for their snapshots to change.
ReportView::ReportView(ReportsContext &context, QString projectId, Report report, bool embedded, QWidget *parent)
    : QWidget(parent), m_context(context), m_projectId(std::move(projectId)), m_report(std::move(report)), m_embedded(embedded)
{
    setObjectName(QStringLiteral("report-view"));
    prepared_file_dialog::prepareAhead(this); // for "Share PDF"'s save dialog
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->addWidget(m_scroll, 1);
    // The reader's place stays on what they read while the body is laid out again: a new
    // snapshot's sections, a window resized and the narrative wrapped anew.
    m_place = new ScrollPlace(m_scroll);
    m_actionsRetry = new QTimer(this);
    m_actionsRetry->setSingleShot(true);
    // The retry goes through watchActions, so it does nothing if a stream has been opened in the
    // meantime or the report is being written again.
    connect(m_actionsRetry, &QTimer::timeout, this, &ReportView::watchActions);
    // The bar shows whether the controller is busy, so it is built again when the controller
    // reports a change.
    connect(&m_context.controller, &ReportController::changed, this, &ReportView::rebuildBars);
    // An edit left by an earlier view of this report (a resize, another section) goes on.
    m_editing = m_embedded && m_context.article && m_report.status == ReportStatus::ready && m_context.drafts
        && m_context.drafts->findRecord<ReportEditDraft>(reportEditDraftKey(m_projectId, m_report.id));
    rebuildBars();
    rebuildBody();
    subscribe();
    loadProjectName();
}

ReportView::~ReportView()
{
    // The menu's row acts on this view, so an open menu is closed with it.
    if (m_menu)
        m_menu->close();
}

// Runs once, from the constructor. The callbacks hold a QPointer because a snapshot may arrive
// when the view is already gone.
void ReportView::subscribe()
{
    QPointer self(this);
    m_reportStream = m_context.service.watchReport(
        m_projectId, m_report.id,
        [self](const std::optional<Report> &report) {
            // A deleted document leaves the view on the report it was showing.
            if (self && report)
                self->setReport(*report);
        },
        [self](const cloud::Error &error) {
            // A failure here is only logged: the page stays on the last report it had, and no
            // retry is scheduled as there is for the actions.
            qWarning().noquote() << "[reports] the report stream failed:" << error.code() << error.message();
        });
    watchActions();
}

// May be called at any time: it returns while the report is being written or while a stream is
// active. That is why the constructor, every snapshot and the retry timer can call it without
// checking first.
void ReportView::watchActions()
{
    if (m_report.status == ReportStatus::generating || m_actionsStream.isActive())
        return;
    QPointer self(this);
    m_actionsStream = m_context.service.watchActions(
        m_projectId, m_report.id,
        [self](const QList<AgentAction> &actions) {
            if (!self)
                return;
            // A snapshot replaces the whole list and ends the row of failures, so the next failure
            // waits 1 s again.
            self->m_actions = actions;
            self->m_actionsFailed = false;
            self->m_actionsRetries = 0;
            emit self->actionsChanged();
            emit self->changed();
        },
        [self](const cloud::Error &error) {
            qWarning().noquote() << "[reports] the actions stream failed:" << error.code() << error.message();
            if (self)
                self->actionsStreamFailed();
        });
}

// Called from the stream's own error callback, so the handle is dropped on the next turn of the
// event loop and not under the running call. The shortest retry comes a second later, after that
// drop.
void ReportView::actionsStreamFailed()
{
    // Keep the list already shown, say the stream failed, and open it again after a pause that
    // doubles with each failure in a row (1 s up to 30 s).
    QTimer::singleShot(0, this, [this] { m_actionsStream = {}; });
    m_actionsFailed = true;
    // With 0 failures before this one the delay is 1000 ms, with 1 it is 2000, with 4 it is 16000;
    // with 5 it would be 32000 and is cut to 30000. The inner limit keeps the shift from growing
    // with a long row of failures and overflowing.
    const int delay = std::min(30'000, 1000 << std::min(m_actionsRetries, 5));
    ++m_actionsRetries;
    m_actionsRetry->start(delay);
    emit actionsChanged();
    emit changed();
}

void ReportView::setReport(const Report &report)
{
    // A snapshot that changes nothing (the store's first one, the same report as opened) leaves
    // the page as it is: a long narrative is not laid out again.
    if (report == m_report) {
        // Even an unchanged report may find the actions stream closed, so it is checked here too.
        watchActions();
        return;
    }
    // Both comparisons need the old state and so come before m_report is overwritten.
    const bool statusChanged = report.status != m_report.status;
    // Compared with what the body shows (m_writing, set by rebuildBody) and not with the old
    // status. From failed to ready the bar is rebuilt but the body stays; from generating to ready
    // both are rebuilt.
    const bool writingChanged = (report.status == ReportStatus::generating) != m_writing;
    m_report = report;
    // Reads the new status, so it follows the assignment: a report that has just been written gets
    // its actions stream here.
    watchActions();
    if (statusChanged)
        rebuildBars();
    if (writingChanged) {
        rebuildBody();
    } else {
        // The same body follows the new snapshot in place, where the reader left it (the
        // scroll place holds it while the new sections lay out).
        replaceHeader();
        // The article stays the same widget; this signal is its cue that the report has new
        // content.
        emit reportChanged();
    }
    emit changed();
}

void ReportView::showTop()
{
    // Another mode is another page: it opens at its top (the banner, the edit panel).
    m_scroll->verticalScrollBar()->setValue(0);
}

bool ReportView::offersRestore() const
{
    // An edited report without a kept original offers nothing to restore; either the text or the
    // numbers are enough.
    return bool(m_context.article) && m_report.manuallyEdited && (m_report.originalContent || m_report.originalMetrics);
}

void ReportView::replaceHeader()
{
    // There is no header while the report is being written.
    if (!m_header || !m_bodyColumn)
        return;
    QWidget *fresh = buildHeader(m_header->parentWidget());
    // replaceWidget returns the layout item of the old header, which the caller owns; deleting it
    // does not delete the widget.
    delete m_bodyColumn->replaceWidget(m_header, fresh);
    m_header->hide();
    // Deleted later, so that a click still being handled inside the old header does not lose its
    // widget.
    m_header->deleteLater();
    m_header = fresh;
}

// The page is shown without waiting for the name. If the reading fails, the name stays unset and
// changed is not emitted.
QCoro::Task<> ReportView::loadProjectName()
{
    if (!m_context.projectName)
        co_return;
    QPointer self(this);
    std::optional<QString> name;
    try {
        QCoro::Task<std::optional<QString>> task = m_context.projectName(m_projectId);
        name = co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[reports] the client's name could not be read:" << e.what();
    }
    // The view may have been closed during the wait, so self is tested before any member is
    // touched.
    if (!self || !name)
        co_return;
    m_projectName = name;
    emit changed();
}

bool ReportView::canDeleteFromMenu() const
{
    // A report being written is deleted neither here nor in the list: the server still writes it.
    return !m_editing && m_report.canBeDeleted();
}

// Builds one of two bars: a pushed page has back, title and an export button, an embedded one a
// wrapping row of commands. Buttons are never updated in place, so a change of status, mode or
// busy state has to come through here.
void ReportView::rebuildBars()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    if (m_bar) {
        m_bar->hide();
        m_column->removeWidget(m_bar);
        m_bar->deleteLater();
    }
    // The old buttons are about to be deleted. Those the new bar does not make stay null, and
    // keepKeyboardOn takes a null target as "go to the body".
    m_edit = m_regenerate = m_client = m_email = m_export = nullptr;
    m_more = m_back = m_pushedExport = nullptr;
    m_bar = new QWidget(this);
    const bool ready = m_report.status == ReportStatus::ready;
    const bool hasArticle = bool(m_context.article);
    QPointer self(this);
    if (!m_embedded) {
        auto *row = new QHBoxLayout(m_bar);
        row->setContentsMargins(12, 10, 16, 10);
        row->setSpacing(8);
        m_back = new DsIconButton(QStringLiteral("arrow-left"), 18, QStringLiteral("Back"), m_bar);
        connect(m_back, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
        row->addWidget(m_back);
        row->addWidget(paletteText(m_report.title, [](const CampaignPalette &p) { return BriskoType::sans(700, 14, {.color = p.ink()}); }, m_bar), 1);
        if (ready) {
            m_pushedExport = new DsIconButton(QStringLiteral("download"), 18, QStringLiteral("Export PDF"), m_bar);
            connect(m_pushedExport, &QAbstractButton::clicked, this, &ReportView::exportPdf);
            row->addWidget(m_pushedExport);
        }
        m_column->insertWidget(0, m_bar);
        return;
    }
    auto *flow = new ReportFlowLayout(6, true, m_bar);
    flow->setContentsMargins(24, 12, 24, 8);
    const bool busy = m_context.controller.busy();
    // Wraps a member function as a button's callback that does nothing once the view is gone.
    const auto act = [self](void (ReportView::*command)()) {
        return [self, command] {
            if (self)
                (self.data()->*command)();
        };
    };
    if (ready && !m_editing && hasArticle) {
        m_edit = new WorkspaceSmallButton(QStringLiteral("Edit"), QStringLiteral("pencil"), act(&ReportView::startEditing),
                                          WorkspaceButtonKind::ghost, m_bar);
        flow->addWidget(m_edit);
    }
    // While a report is generated or an edit is open the button gets an empty function, so it
    // stays in its place with no command behind it. The buttons below do the same during an edit.
    m_regenerate = new WorkspaceSmallButton(busy ? QStringLiteral("Generating…") : QStringLiteral("Regenerate"), QStringLiteral("refresh-cw"),
                                            busy || m_editing ? std::function<void()>() : act(&ReportView::regenerate),
                                            WorkspaceButtonKind::ghost, m_bar);
    flow->addWidget(m_regenerate);
    if (ready) {
        if (hasArticle) {
            m_client = new WorkspaceSmallButton(m_clientView ? QStringLiteral("Exit preview") : QStringLiteral("Client view"),
                                                m_clientView ? QStringLiteral("eye-off") : QStringLiteral("eye"),
                                                m_editing ? std::function<void()>() : act(&ReportView::toggleClientView),
                                                WorkspaceButtonKind::ghost, m_bar);
            flow->addWidget(m_client);
        }
        m_email = new WorkspaceSmallButton(QStringLiteral("Email client"), QStringLiteral("mail"),
                                           m_editing ? std::function<void()>() : act(&ReportView::emailClient),
                                           WorkspaceButtonKind::outline, m_bar);
        flow->addWidget(m_email);
        m_export = new WorkspaceSmallButton(QStringLiteral("Export PDF"), QStringLiteral("download"),
                                            m_editing ? std::function<void()>() : act(&ReportView::exportPdf),
                                            WorkspaceButtonKind::ink, m_bar);
        flow->addWidget(m_export);
    }
    // Present in every status, also for a failed report or one being written; whether its delete
    // row is enabled is decided when the menu opens.
    m_more = new DsIconButton(QStringLiteral("ellipsis"), 16, QStringLiteral("More"), m_bar);
    m_more->setBoxSize(QSize(28, 28));
    connect(m_more, &QAbstractButton::clicked, this, &ReportView::toggleMoreMenu);
    flow->addWidget(m_more);
    // Index 0 puts the bar above the scroll area, which was added to the column first.
    m_column->insertWidget(0, m_bar);
}

void ReportView::rebuildBody()
{
    // Remembers which kind of body is shown, for setReport to compare the next status with.
    m_writing = m_report.status == ReportStatus::generating;
    auto *outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(32, 28, 32, 64);
    auto *content = new QWidget(outer);
    content->setMaximumWidth(kMaxBodyWidth);
    auto *column = new BodyColumn(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bodyColumn = column;
    // Stays null for a body that is being written, which makes replaceHeader return early.
    m_header = nullptr;
    if (m_writing) {
        column->addWidget(buildWriting(content));
    } else {
        m_header = buildHeader(content);
        column->addWidget(m_header);
        if (m_context.article) {
            column->addSpacing(20);
            if (QWidget *article = m_context.article(*this, content))
                column->addWidget(article);
        }
    }
    column->addStretch(1);
    // The content takes the width first, up to its maximum, and the two empty stretches share the
    // rest, which centres it: of 1200, the margins leave 1136, the content takes 760, and 188 go
    // to each side.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    // setWidget would delete the present widget at once. Taking it out first lets it be deleted
    // later, when a click from inside it has been handled.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(outer);
    outer->setAutoFillBackground(false); // after setWidget, which turns it on
    m_body = outer;
    if (old)
        old->deleteLater();
}

// The sentence is made from the report as it is now. Leaving the writing state replaces this whole
// box through rebuildBody.
QWidget *ReportView::buildWriting(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new BusySpinner(16, box));
    auto *text = paletteText(reportWritingText(m_report), [](const CampaignPalette &p) { return BriskoType::sans(600, 13.5, {.color = p.ink()}); }, box);
    text->setMaxLines(2);
    line->addWidget(text, 1);
    column->addLayout(line);
    column->addSpacing(24);
    column->addWidget(new PlaceholderBars(box));
    return box;
}

//  TYPE · PERIOD (mono, letter-spaced, upper case)
//  Title
//  [logos]  Generated today, 09:05 by the agent  · Edited yesterday, 10:00
//  Scope: meta · 2 campaigns
//  Window label
QWidget *ReportView::buildHeader(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *eyebrow = paletteText(label(m_report.type) + QStringLiteral(" · ") + reportPeriodLabel(m_report),
                                [](const CampaignPalette &p) { return BriskoType::mono(10.5, {.color = p.muted(), .weight = 600, .letterSpacing = 1.05}); },
                                box);
    eyebrow->setUpperCase(true);
    column->addWidget(eyebrow);
    // A report without a title is headed by the label of its type.
    auto *title = paletteText(m_report.title.isEmpty() ? label(m_report.type) : m_report.title,
                              [](const CampaignPalette &p) { return BriskoType::sans(800, 24, {.color = p.ink()}); }, box);
    title->setMaxLines(3);
    column->addWidget(title);

    auto *items = new QWidget(box);
    auto *flow = new ReportFlowLayout(10, false, items);
    if (QWidget *logos = platformLogos(m_report.platforms, items))
        flow->addWidget(logos);
    // Read once, so that the generated and the edited time are judged against the same moment.
    const QDateTime now = m_context.now();
    const auto small = [](const CampaignPalette &p) { return BriskoType::sans(500, 12, {.color = p.muted()}); };
    flow->addWidget(paletteText(QStringLiteral("Generated ") + reportWhenText(m_report.generatedAt, now) + QStringLiteral(" by the agent"),
                                small, items));
    if (m_report.manuallyEdited) {
        QString edited = QStringLiteral("· Edited");
        // An edit without a time shows just "· Edited".
        if (m_report.editedAt)
            edited += QLatin1Char(' ') + reportWhenText(*m_report.editedAt, now);
        flow->addWidget(paletteText(edited, small, items));
        if (offersRestore()) {
            // The dot and the link wrap together, so a narrow window never ends a line with a dot.
            auto *restore = new QWidget(items);
            auto *row = new QHBoxLayout(restore);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(paletteText(QStringLiteral("·"), small, restore));
            QPointer self(this);
            row->addWidget(new LinkText(QStringLiteral("Restore original"), [self] {
                if (self)
                    emit self->restoreRequested();
            }, restore));
            flow->addWidget(restore);
        }
    }
    column->addWidget(items);
    if (const std::optional<QString> scope = m_report.scopeText(); scope && !scope->isEmpty())
        column->addWidget(paletteText(QStringLiteral("Scope: ") + *scope, small, box));
    if (!m_report.metricsPack.label.isEmpty())
        column->addWidget(paletteText(m_report.metricsPack.label, small, box));
    return box;
}

// A kept draft wins over the report, so an edit goes on where it was left; without one the draft
// starts from the report's present metrics and content. The caller gets a copy, and changes to it
// count only through keepEditDraft.
ReportEditDraft ReportView::editDraft() const
{
    if (m_context.drafts) {
        if (std::shared_ptr<ReportEditDraft> kept = m_context.drafts->findRecord<ReportEditDraft>(reportEditDraftKey(m_projectId, m_report.id)))
            return *kept;
    }
    return {reportMetricRows(m_report.metrics), m_report.content};
}

void ReportView::keepEditDraft(ReportEditDraft draft)
{
    // Outside an edit nothing is stored, so a late call from a closing panel cannot bring back a
    // draft that stopEditing has forgotten. The key holds project and report, which is how a later
    // view of the same report finds it.
    if (m_editing && m_context.drafts)
        *m_context.drafts->record<ReportEditDraft>(reportEditDraftKey(m_projectId, m_report.id)) = std::move(draft);
}

// Must be asked before a rebuild, which takes the focused button away.
bool ReportView::holdsKeyboard() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

void ReportView::keepKeyboardOn(QWidget *target)
{
    // The command's button went with the bar or the article it was in; the keyboard stays in the
    // report rather than falling back to the window's first control.
    if (!target) {
        page_focus::enter(m_body);
        return;
    }
    // Shows the target and its parents up to this view, but only those never shown or hidden by an
    // explicit call; what was hidden on purpose stays hidden.
    for (QWidget *w = target; w && w != this; w = w->parentWidget()) {
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show(); // laid out in a shown page, it shows on the next turn otherwise
    }
    page_focus::enter(target);
}

void ReportView::startEditing()
{
    if (m_editing)
        return;
    const bool keys = holdsKeyboard();
    // Set before keepEditDraft, which stores nothing unless an edit is on.
    m_editing = true;
    keepEditDraft(editDraft());
    // Editing and client view exclude each other; toggleClientView refuses during an edit for the
    // same reason.
    m_clientView = false;
    rebuildBars();
    // The article answers this signal with its edit panel, which is why the field is looked for
    // only after it.
    emit modeChanged();
    showTop();
    emit changed();
    if (keys) {
        // The article's panel (one it dropped before may wait for its deletion, hidden).
        QWidget *field = nullptr;
        for (const ReportEditPanel *panel : m_body ? m_body->findChildren<ReportEditPanel *>() : QList<ReportEditPanel *>()) {
            if (!panel->isHidden())
                field = panel->firstField();
        }
        // Without a visible panel the field is null and the keyboard goes to the body.
        keepKeyboardOn(field);
    }
}

// Ends the edit and forgets its draft without saving it; a caller that wants the text must take it
// from editDraft first.
void ReportView::stopEditing()
{
    if (!m_editing)
        return;
    const bool keys = holdsKeyboard();
    m_editing = false;
    if (m_context.drafts)
        m_context.drafts->forget(reportEditDraftKey(m_projectId, m_report.id));
    rebuildBars();
    emit modeChanged();
    showTop();
    emit changed();
    if (keys)
        keepKeyboardOn(m_edit);
}

void ReportView::toggleClientView()
{
    if (m_editing)
        return;
    const bool keys = holdsKeyboard();
    m_clientView = !m_clientView;
    rebuildBars();
    emit modeChanged();
    showTop();
    emit changed();
    if (keys)
        keepKeyboardOn(m_client);
}

// A click while the menu is open closes it.
void ReportView::toggleMoreMenu()
{
    if (m_menu && m_menu->isOpen()) {
        m_menu->close();
        return;
    }
    QPointer self(this);
    // Fixed for as long as this menu is open; confirmDelete asks again, since the report may
    // change meanwhile.
    const bool enabled = canDeleteFromMenu();
    m_menu = ComposerPopover::open(m_more, [self, enabled](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(8);
        const auto colour = [enabled](const Theme &t) { return enabled ? t.colors.danger : t.colors.mutedText; };
        auto *icon = new DsIconButton(QStringLiteral("trash-2"), 14, QString(), content);
        icon->setPlain(true);
        icon->setIconColor(colour);
        // The icon button serves only as a picture here: the mouse passes through it to the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setBoxSize(QSize(16, 16));
        line->addWidget(icon);
        line->addWidget(new DsText(QStringLiteral("Delete report"), [colour](const Theme &t) { return BriskoType::sans(600, 12.5).withColor(colour(t)); }, content), 1);
        auto *row = new PopoverRow(content, [self, close, enabled] {
            if (!enabled)
                return;
            // The menu goes before the confirmation dialog comes up.
            close();
            if (self)
                self->confirmDelete();
        });
        row->setEnabled(enabled);
        row->setObjectName(QStringLiteral("delete-report"));
        return new PopoverPanel(row, QMargins(4, 4, 4, 4), parent);
    }, 200, {.alignRight = true});
}

// The returned task is dropped; a QCoro coroutine runs on to its end without it.
void ReportView::regenerate()
{
    runRegenerate();
}

// What is needed after the wait is copied or referenced from locals beforehand, because the view,
// and with it its members, may be gone by then.
QCoro::Task<> ReportView::runRegenerate()
{
    QPointer self(this);
    ReportsContext &context = m_context; // outlives every view
    ReportController &controller = context.controller;
    const Report report = m_report;
    const bool embedded = m_embedded;
    // Stands in as the place for the notice if the view has gone; it becomes null if the window
    // closes too.
    QPointer<QWidget> anchor = window();
    // Cleared first, so that an error found after the wait belongs to this run.
    controller.clearError();
    QCoro::Task<std::optional<ReportGenerateResult>> task = controller.generate(
        m_projectId, report.type, report.periodStart, report.periodEnd, report.scope.value_or(ReportScope{}));
    const std::optional<ReportGenerateResult> result = co_await std::move(task);
    // The notice and the selection follow even when this view has gone meanwhile.
    if (!controller.error().isEmpty()) {
        context.show(self ? static_cast<QWidget *>(self.data()) : anchor.data(), controller.error(), 10'000);
        co_return;
    }
    // No error does not mean a result: with neither, nothing is selected. A pushed page never
    // changes the selection.
    if (result && embedded && context.selectReport)
        context.selectReport(result->reportId);
}

void ReportView::confirmDelete()
{
    // The report may have started to be written again after the menu was opened.
    if (!canDeleteFromMenu())
        return;
    runDelete();
}

QCoro::Task<> ReportView::runDelete()
{
    QPointer self(this);
    // The title is isolated so that one written right to left does not reorder the quotes and the
    // sentence around it.
    QCoro::Task<bool> asking = ConfirmDeleteDialog::show(
        this, QStringLiteral("Delete report?"),
        QStringLiteral("“") + bidi::isolate(m_report.title) + QStringLiteral("” will be permanently removed. This cannot be undone."));
    const bool confirmed = co_await std::move(asking);
    // The view can disappear while the question is open; then nothing is deleted, even after a
    // yes.
    if (!confirmed || !self)
        co_return;
    ReportController &controller = m_context.controller;
    controller.clearError();
    QCoro::Task<> deleting = controller.deleteReport(m_projectId, m_report.id);
    co_await std::move(deleting);
    if (!self)
        co_return;
    if (!controller.error().isEmpty()) {
        m_context.show(this, controller.error());
        co_return;
    }
    // Only a pushed page asks to be closed. An embedded view emits nothing here and, as the report
    // stream passes over a missing document, goes on showing the report.
    if (!m_embedded)
        emit closeRequested();
}

void ReportView::exportPdf()
{
    runExport();
}

void ReportView::emailClient()
{
    runEmail();
}

// The client's name may still be unset here, if its reading is not finished or failed; the dialog
// gets the optional as it is.
QCoro::Task<> ReportView::runExport()
{
    QCoro::Task<> task = ReportExportDialog::show(this, m_projectName, m_report, m_context.exportServices());
    co_await std::move(task);
}

QCoro::Task<> ReportView::runEmail()
{
    QCoro::Task<> task = ReportEmailDialog::show(this, m_projectName, m_report, m_context.exportServices());
    co_await std::move(task);
}
