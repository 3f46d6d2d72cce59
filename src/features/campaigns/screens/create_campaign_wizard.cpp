/*
 * Lays out and runs the sheet in which a new campaign is put together. The draft lives in the flow
 * object: rail, footer and editors call into it, and its signals bring the result back to the
 * screen. A structure change swaps the editor page, taken from a cache by key or built anew, while
 * a plain change pushes fresh values into header, rail, error line, footer and the editor on show.
 * One animation moves the sheet both ways by changing a shared offset that the layout code turns
 * into a position. Callers construct the sheet, open it, and get one result when it finishes.
 */
#include "src/features/campaigns/screens/create_campaign_wizard.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/reduced_motion.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/screens/create_campaign_parts.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr qreal kSheetBarrierOpacity = 0.45;
constexpr int kEditorMaxWidth = 760;

// The sheet: the theme's surface with a hairline along its open edge.
class SheetSurface : public QWidget {
public:
    explicit SheetSurface(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        QPainter p(this);
        p.fillRect(rect(), t.scheme.surface);
        p.fillRect(QRect(0, 0, 1, height()), t.colors.hairline);
    }
};

class Rule : public QWidget {
public:
    // Only the thickness is fixed, at one pixel; the length comes from the layout the rule is put
    // in.
    Rule(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
        ds::repaintOnThemeChange(this);
    }

protected:
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // handler returns.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ds::theme(this).colors.hairline); }
};

// An editor in its scroll area: 28 at the sides, 24 above and below, at most 760 wide.
QWidget *editorPage(WizardEditor *editor, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width. Without this it would keep its own width, and with
    // the horizontal bar switched off whatever is wider could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(28, 24, 28, 24);
    row->setSpacing(0);
    // The editor becomes the holder's child and the holder the scroll area's, so deleting the page
    // deletes its editor too.
    editor->setParent(holder);
    editor->setMaximumWidth(kEditorMaxWidth);
    // The editor has the stretch factor and takes the spare width until its maximum; the empty
    // stretch after it takes what is left. In a page 900 wide, 844 remain between the margins: the
    // editor gets 760 and 84 stay empty at its right.
    row->addWidget(editor, 1, Qt::AlignTop);
    row->addStretch(0);
    // Set last because Qt wants the holder's layout in place before the scroll area takes the
    // widget.
    scroll->setWidget(holder);
    // currentEditor() finds the editor through this property, as the stack knows only the scroll
    // area around it. It is stored as a QObject pointer and cast back there, so both places must
    // keep the same name and type.
    scroll->setProperty("editor", QVariant::fromValue(static_cast<QObject *>(editor)));
    return scroll;
}

// Names the page a focus needs. An ad set with id a1 has two pages, audience-a1-<platform> and
// creative-a1-<platform>, while the campaign has one per platform. showFocusedEditor() takes these
// keys apart again, so the two must change together. With the focus on an ad set or its ad,
// focusedAdSet() must not be null, because it is dereferenced here.
QString editorKey(const CampaignDraft &draft)
{
    const QString platform = toWire(draft.platform);
    switch (draft.focus.kind) {
    case WizardFocusKind::campaign:
        return QStringLiteral("campaign-") + platform;
    case WizardFocusKind::adSet:
        return QStringLiteral("audience-") + draft.focusedAdSet()->id + u'-' + platform;
    case WizardFocusKind::creative:
        return QStringLiteral("creative-") + draft.focusedAdSet()->id + u'-' + platform;
    }
    return {};
}

} // namespace

// m_services has to be declared before m_flow in the class, because the flow is built from its
// members. The project id is moved into the flow, so the body below asks the flow for it and not
// the emptied parameter.
CreateCampaignWizard::CreateCampaignWizard(QWidget *host, CreateCampaignServices services, QString projectId,
                                           std::optional<AdPlatform> platform)
    : ModalOverlay(host, ThemeTokens::withOpacity(QColor(Qt::black), kSheetBarrierOpacity))
    , m_services(std::move(services))
    , m_flow({m_services.actions, m_services.creatives, m_services.library}, std::move(projectId), platform)
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("create-campaign-wizard"));
    auto *sheet = new SheetSurface(this);
    setCard(sheet);
    auto *column = new QVBoxLayout(sheet);
    // The one pixel at the left keeps the children off the hairline that SheetSurface paints in
    // its first column; with no margin they would cover it.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    // Its close icon and "Close", like the window's close, ask before a changed draft goes.
    keepTypedText();
    m_header = new WizardHeader([this] { requestDismissal(Dismissal::closeIcon); }, sheet);
    column->addWidget(m_header);
    column->addWidget(new Rule(Qt::Horizontal, sheet));

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    CreateCampaignFlow *flow = &m_flow;
    // The rail's callbacks change the flow and nothing on the screen; rows and editor follow
    // through the flow's signals connected below.
    m_rail = new WizardRail({.selectCampaign = [flow] { flow->focusCampaign(); },
                             .selectAdSet = [flow](const QString &id) { flow->focusAdSet(id); },
                             .selectAd = [flow](const QString &id) { flow->focusAd(id); },
                             .addAdSet = [this] {
                                 // A returned text means that the ad set was refused, and it is
                                 // shown as a notice; an empty result needs no message.
                                 if (const std::optional<QString> refusal = m_flow.addAdSet())
                                     notice(*refusal);
                             },
                             .duplicateAdSet = [flow](const QString &id) { flow->duplicateAdSet(id); },
                             .removeAdSet = [flow](const QString &id) { flow->removeAdSet(id); }},
                            sheet);
    body->addWidget(m_rail);
    body->addWidget(new Rule(Qt::Vertical, sheet));
    auto *editorColumn = new QVBoxLayout;
    editorColumn->setSpacing(0);
    m_editors = new QStackedWidget(sheet);
    editorColumn->addWidget(m_editors, 1);
    m_errorRow = new QWidget(sheet);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(28, 8, 28, 8);
    m_error = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.error); }, m_errorRow);
    m_error->setMaxLines(4);
    errorLine->addWidget(m_error);
    editorColumn->addWidget(m_errorRow);
    m_footer = new WizardFooter([this] { requestDismissal(Dismissal::closeIcon); }, [flow] { flow->submit(); }, sheet);
    editorColumn->addWidget(m_footer);
    body->addLayout(editorColumn, 1);
    column->addLayout(body, 1);

    connect(&m_flow, &CreateCampaignFlow::structureChanged, this, &CreateCampaignWizard::showFocusedEditor);
    connect(&m_flow, &CreateCampaignFlow::changed, this, &CreateCampaignWizard::refresh);
    connect(&m_flow, &CreateCampaignFlow::structureChanged, this, &CreateCampaignWizard::adoptFirstCandidate);
    connect(&m_flow, &CreateCampaignFlow::created, this, [this](const QVariantMap &result) { finish(result); });

    m_slide->setDuration(kSlideMs);
    // Each step of the animation places the sheet anew, so opening and closing share this one
    // connection and differ in their start and end values.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toReal();
        layoutCard();
    });

    // The callback checks this guarded pointer, so a list that arrives after the sheet is gone is
    // dropped.
    QPointer self(this);
    m_watch = m_services.integrations.watchIntegrations(
        m_flow.projectId(), [self](const QList<Integration> &list) {
            if (self)
                self->setIntegrations(list);
        },
        [](const cloud::Error &) {}); // a failed stream leaves the last list (empty at first)
    // The first page must exist before open() asks the current editor for its focus target.
    showFocusedEditor();
    refresh();
}

CreateCampaignWizard::~CreateCampaignWizard() = default;

QCoro::Task<std::optional<QVariantMap>> CreateCampaignWizard::show(QWidget *host, CreateCampaignServices services,
                                                                   std::optional<AdPlatform> platform, QString projectId)
{
    auto *wizard = new CreateCampaignWizard(host, std::move(services), std::move(projectId), platform);
    wizard->open();
    auto finished = signalOrGone(wizard, &CreateCampaignWizard::finished);
    const std::optional<std::optional<QVariantMap>> result = co_await finished;
    // The outer optional is empty when the sheet went away without a signal, the inner one when it
    // was closed without a creation. The caller gets none for both.
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

void CreateCampaignWizard::open()
{
    WizardEditor *editor = currentEditor();
    ModalOverlay::open(editor ? editor->focusTarget() : nullptr);
    // The offset is a share of the sheet's width: 1 is wholly outside the window, 0 fully in. With
    // reduced motion it starts at 0 and no animation runs. Otherwise the sheet is placed outside
    // before the slide begins, so it does not flash at its final place.
    m_offset = reduced_motion::active() ? 0.0 : 1.0;
    layoutCard();
    if (m_offset > 0) {
        m_slide->stop();
        m_slide->setStartValue(1.0);
        m_slide->setEndValue(0.0);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        m_slide->start();
    }
}

QList<QWidget *> CreateCampaignWizard::tabStops() const
{
    // The rail stands beside the editor: sorted together by height, its rows would fall between
    // the editor's fields. Each part is walked whole, the one being filled in first.
    // The editor reads in its layout's order: fields side by side (a budget beside its type) from
    // left to right, though the taller one's top stands higher.
    QList<QWidget *> stops = page_focus::stopsInReadingOrder(m_editors->currentWidget());
    stops.removeIf([](const QWidget *w) { return !page_focus::isControl(w); });
    const QList<const QWidget *> parts{m_errorRow, m_footer, m_header, m_rail};
    for (const QWidget *part : parts)
        stops += stopsIn(part);
    return stops;
}

void CreateCampaignWizard::layoutCard()
{
    QWidget *box = card();
    if (!box)
        return;
    const int w = wizardSheetWidth(width());
    // Down the window's right side, below the window's own buttons: they stay in view over the
    // barrier, and minimise, maximise and close do their job with the sheet open.
    const QRect buttons = parentWidget() ? WindowButtons::stripIn(parentWidget(), this) : QRect();
    // QRect::bottom() is the last row inside the rectangle, hence the one added: a strip covering
    // rows 0 to 31 puts the sheet's top at 32.
    const int top = buttons.isEmpty() ? 0 : buttons.bottom() + 1;
    box->setFixedSize(w, height() - top);
    // For a window 1000 wide and a sheet of 900, offset 0 gives x = 100, offset 0.5 gives 550, and
    // offset 1 gives 1000, just past the right edge.
    box->move(width() - w + int(std::round(m_offset * w)), top);
}

void CreateCampaignWizard::requestClose()
{
    // A running submission keeps the sheet open so that its outcome still has a place to arrive. A
    // successful creation goes straight to finish() and does not pass this check.
    if (m_flow.busy())
        return;
    finish(std::nullopt);
}

void CreateCampaignWizard::finish(const std::optional<QVariantMap> &result)
{
    // Lets one result through. The flag is set before the signal goes out, so a listener that asks
    // to close again, or a second request during the closing slide, returns here.
    if (!isOpen() || m_closing)
        return;
    m_closing = true;
    // Sent before the slide out, so whoever waits for the result need not wait for the animation.
    emit finished(result);
    if (reduced_motion::active() || !isVisible()) {
        close();
        return;
    }
    m_slide->stop();
    // Starts from where the sheet is now: closed halfway through its opening at offset 0.4, it
    // moves from 0.4 to 1 without a jump.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    // Connected here and not in the constructor, since the end of the opening slide would
    // otherwise close the sheet.
    connect(m_slide, &QVariantAnimation::finished, this, [this] { close(); });
    m_slide->start();
}

void CreateCampaignWizard::notice(const QString &text)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (m_services.notice)
        m_services.notice(this, text, 4000);
}

WizardEditor *CreateCampaignWizard::currentEditor() const
{
    QWidget *page = m_editors->currentWidget();
    return page ? qobject_cast<WizardEditor *>(page->property("editor").value<QObject *>()) : nullptr;
}

QString CreateCampaignWizard::errorText() const
{
    // isHidden() tells whether the row itself was hidden by refresh(). isVisible() would also be
    // false while the sheet around it is not shown, and the error would seem to be gone.
    return m_errorRow->isHidden() ? QString() : m_error->text();
}

void CreateCampaignWizard::setIntegrations(const QList<Integration> &integrations)
{
    // Stored before the sync, because editors read the list back through the function in their
    // context.
    m_integrations = integrations;
    if (WizardEditor *editor = currentEditor())
        editor->sync();
    adoptFirstCandidate();
}

void CreateCampaignWizard::adoptFirstCandidate()
{
    // After the frame is drawn, so that the account shown first is also the one sent.
    QPointer self(this);
    // The conditions are tested when the timer fires and not when it is set. An account chosen or
    // a submission started in between is left alone, and of several queued calls those that find
    // an account already set do nothing.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_flow.draft().accountId || self->m_flow.busy())
            return;
        const WizardAccounts accounts = WizardAccounts::of(self->m_integrations, self->m_flow.draft().platform);
        if (!accounts.candidates.isEmpty())
            self->m_flow.setAccount(accounts.candidates.first().accountId);
    });
}

void CreateCampaignWizard::showFocusedEditor()
{
    const CampaignDraft &draft = m_flow.draft();
    const QString key = editorKey(draft);
    // Editors of ad sets that are gone, or of another platform, go with them.
    const QString platformSuffix = u'-' + toWire(draft.platform);
    // erase() returns the next entry, so the iterator is advanced by hand only for pages that
    // stay.
    for (auto it = m_editorPages.begin(); it != m_editorPages.end();) {
        const QString &k = it.key();
        bool keep = !it.value().isNull();
        if (keep && k.startsWith(QLatin1String("campaign-")))
            keep = k == QStringLiteral("campaign") + platformSuffix;
        else if (keep) {
            keep = k.endsWith(platformSuffix);
            const QString rest = k.mid(k.indexOf(u'-') + 1);
            // Cuts the id out between the first hyphen and the platform suffix: with the suffix
            // -x, audience-a1-x leaves a1-x and then a1. Ids that contain hyphens themselves come
            // through whole.
            const QString id = rest.left(rest.size() - platformSuffix.size());
            // For a page of another platform keep is already false and the lookup is skipped. The
            // const is cast away just to call adSet(); the result is only compared with null.
            keep = keep && const_cast<CampaignDraft &>(draft).adSet(id) != nullptr;
        }
        if (!keep) {
            if (it.value()) {
                // removeWidget() takes the page out of the stack but does not delete it. Deletion
                // waits for the event loop, as a page's own editor may have set off the change
                // that led here.
                m_editors->removeWidget(it.value());
                it.value()->deleteLater();
            }
            it = m_editorPages.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<QWidget> page = m_editorPages.value(key);
    if (!page) {
        // The editor gets a function and not a list, so one built before the integrations arrive
        // can read them at a later sync.
        WizardEditorContext context{m_flow, [this] { return m_integrations; }};
        WizardEditor *editor = nullptr;
        const QString id = draft.focusedAdSet() ? draft.focusedAdSet()->id : QString();
        switch (draft.focus.kind) {
        case WizardFocusKind::campaign:
            editor = new CampaignEditor(context);
            break;
        case WizardFocusKind::adSet:
            editor = new AudienceEditor(context, id);
            break;
        case WizardFocusKind::creative:
            editor = new AdEditor(context, id);
            break;
        }
        ++m_editorsBuilt;
        page = editorPage(editor, m_editors);
        m_editors->addWidget(page);
        m_editorPages.insert(key, page);
    }
    m_editors->setCurrentWidget(page);
    if (WizardEditor *editor = currentEditor()) {
        // refresh() syncs only the editor on show, so a page that comes back from the cache may
        // hold old values until this call.
        editor->sync();
        // Before the sheet is open the focus is left alone; open() hands the same target to the
        // overlay.
        if (isOpen() && isVisible())
            editor->focusTarget()->setFocus(Qt::OtherFocusReason);
    }
}

void CreateCampaignWizard::refresh()
{
    const CampaignDraft &draft = m_flow.draft();
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(draft.platform);
    const AdSetDraft *focused = draft.focusedAdSet();
    const bool campaignFocused = draft.focus.kind == WizardFocusKind::campaign;
    m_header->setContent({.platform = draft.platform,
                          .campaignTitle = draft.campaignTitle(),
                          .adSetName = !campaignFocused && focused ? focused->name() : QString(),
                          .campaignFocused = campaignFocused,
                          .busy = m_flow.busy()});

    QList<WizardTreeRow> rows;
    rows << WizardTreeRow{WizardTreeRow::Kind::campaign, {}, draft.campaignTitle(), vocab.campaignLabel(), campaignFocused, false};
    const QString newAd = QStringLiteral("New ") + vocab.adLabel().toLower();
    for (const AdSetDraft &set : draft.adSets) {
        // An ad set and its ad carry the same id, so the match on the id counts only together with
        // the focus kind; otherwise both rows would be marked as selected.
        const bool focusedHere = draft.focus.adSetId == set.id;
        rows << WizardTreeRow{WizardTreeRow::Kind::adSet, set.id, set.name(), vocab.adSetLabel(),
                              draft.focus.kind == WizardFocusKind::adSet && focusedHere, set.isComplete()};
        // A name of nothing but spaces counts as empty and shows the placeholder.
        const QString adName = set.adNameText.trimmed();
        rows << WizardTreeRow{WizardTreeRow::Kind::ad, set.id, adName.isEmpty() ? newAd : adName, vocab.adLabel(),
                              draft.focus.kind == WizardFocusKind::creative && focusedHere, false};
    }
    const QString setWord = vocab.adSetLabel().toLower();
    // Deletion is offered from two ad sets on, so the menu does not offer to remove the last one.
    m_rail->setRows(rows,
                    {.duplicateLabel = QStringLiteral("Duplicate ") + setWord,
                     .deleteLabel = QStringLiteral("Delete ") + setWord,
                     .duplicationOffered = draft.duplicationOffered(),
                     .deletionOffered = draft.adSets.size() > 1},
                    QStringLiteral("Create ") + setWord);

    m_error->setText(draft.error.value_or(QString()));
    // An error that is set but empty is treated like none, so no blank row opens above the footer.
    m_errorRow->setVisible(draft.error.has_value() && !draft.error->isEmpty());
    m_footer->setState(m_flow.busy(), QStringLiteral("Publish ") + vocab.campaignLabel().toLower() + QStringLiteral(" (paused)"),
                       m_flow.status());
    if (WizardEditor *editor = currentEditor())
        editor->sync();
}
