/*
 * Builds the modal form that turns a set of researched audiences into one AudienceApplyResult. The
 * mode decides which rows buildFields makes, and a row that is not made leaves its widget pointer
 * null, so the other methods test the pointer before use. Choosing a campaign goes through
 * refreshAdSets, which starts a coroutine to load that campaign's ad sets and sets the currency
 * sign of the budget. Submitting checks the fields in order and stops at the first failure with an
 * error in the card. Every way of closing shown here ends in finish, which emits the outcome once.
 */
#include "src/features/agent/widgets/audience_apply_dialog.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kMaxWidth = 480;
constexpr int kEdge = 24;
// The daily budget the dialog offers.
constexpr QStringView kOfferedBudget = u"20";

// The floating card: surface, radius 14 and the floating shadows around it.
class FloatingCard : public QWidget {
public:
    explicit FloatingCard(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }
    // Clear space on each side of the painted box, in which the shadow is drawn. The widget is
    // therefore 48 px wider and taller than the visible card, and both the content margins and
    // layoutCard have to add it.
    static int inset() { return 24; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(inset(), inset(), -inset(), -inset());
        paintBoxShadows(p, box, 14, t.shadowFloating);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.surface);
        // The half pixel puts the 1 px pen on pixel centres, so the antialiased border stays one
        // sharp line.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A 2 px bar with a segment sliding across it, in a 28 px line, while ad sets load.
class LoadingLine : public QWidget {
public:
    explicit LoadingLine(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(28);
        m_run = new QVariantAnimation(this);
        m_run->setStartValue(0.0);
        m_run->setEndValue(1.0);
        m_run->setDuration(1100);
        // A loop count of -1 repeats without end, so the animation has to be stopped from outside,
        // which hideEvent does.
        m_run->setLoopCount(-1);
        connect(m_run, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent *) override { m_run->start(); }
    void hideEvent(QHideEvent *) override { m_run->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        const QRectF track(0, 13, width(), 2);
        p.fillRect(track, t.surfaceMuted);
        const qreal at = m_run->currentValue().toReal();
        const qreal w = width() * 0.3;
        // The segment starts just outside the left end and leaves just past the right one. At 200
        // px wide it is 60 px long: its left edge goes from -60 at 0.0 to 200 at 1.0. Intersecting
        // with the track cuts off the part outside it.
        p.fillRect(QRectF(-w + (width() + w) * at, 13, w, 2).intersected(track), t.accent);
    }

private:
    QVariantAnimation *m_run;
};

// An id that matches no known platform is shown as it stands, so the sentence built around it
// still names something.
QString platformLabel(const QString &id)
{
    const std::optional<AdPlatform> platform = adPlatformTryFromId(id);
    return platform ? label(*platform) : id;
}

} // namespace

// Replacing applies only to targeting that already exists, so the two create modes have no such
// choice. Location research is left out in update mode too, where the result then keeps its
// default of "add".
bool AudienceApplyDialog::offersReplace(const QString &mode, const QString &category)
{
    return mode == QLatin1String("update") && category != QLatin1String("locations");
}

// Looks at the platform and mode only. Callers must also rule out the "locations" category
// themselves, as buildFields and submit both do: there the picked rows are already places.
bool AudienceApplyDialog::needsLocation(const QString &platform, const QString &mode)
{
    return platform == QLatin1String("google") && mode == QLatin1String("createCampaign");
}

// The code is upper-cased first, so "gbp" matches as well. An unlisted currency such as "CHF"
// gives an empty string, and the budget then shows no prefix.
QString AudienceApplyDialog::currencySymbol(const QString &currency)
{
    const QString c = currency.toUpper();
    if (c == QLatin1String("GBP")) return QStringLiteral("\u00a3");
    if (c == QLatin1String("USD") || c == QLatin1String("AUD") || c == QLatin1String("CAD") || c == QLatin1String("NZD"))
        return QStringLiteral("$");
    if (c == QLatin1String("EUR")) return QStringLiteral("\u20ac");
    if (c == QLatin1String("JPY")) return QStringLiteral("\u00a5");
    return {};
}

// Anything other than the two create modes gets the last title, so "update" needs no test of its
// own.
QString AudienceApplyDialog::titleOf(const QString &mode)
{
    if (mode == QLatin1String("createCampaign"))
        return QStringLiteral("Create new campaign");
    if (mode == QLatin1String("createAdSet"))
        return QStringLiteral("Create new ad set");
    return QStringLiteral("Add to existing ad set");
}

//   ┌ Title ──────────────────────────── logo ┐
//   │ 3 audiences from “query”                │
//   │ (no campaigns note)                     │
//   │ Campaign      [select]                  │
//   │ Ad set        [select] / loading line   │
//   │ Name          [input]                   │
//   │ Daily budget  [$ amount]                │
//   │ Location      [input]                   │
//   │ Existing…     [Keep and add | Replace]  │
//   │ error                                   │
//   ├─────────────────────────────────────────┤
//   │ Drafts a proposal…   Cancel  Queue for… │
//   └─────────────────────────────────────────┘
AudienceApplyDialog::AudienceApplyDialog(QWidget *anchor, AudienceApplyInput input)
    : ModalOverlay(anchor, QColor(0, 0, 0, 0x66)), m_input(std::move(input))
{
    setWindowTitle(titleOf(m_input.mode));
    keepTypedText();
    auto *card = new FloatingCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    const int in = FloatingCard::inset();
    // The extra pixel keeps the content off the card's 1 px border, which is painted just inside
    // the inset.
    column->setContentsMargins(in + 1, in + 1, in + 1, in + 1);
    column->setSpacing(0);

    const bool places = m_input.category == QLatin1String("locations");
    const int n = m_input.selectedCount;
    const QString subtitle = QStringLiteral("%1 %2%3 from \u201c%4\u201d")
                                 .arg(n)
                                 .arg(places ? QStringLiteral("place") : QStringLiteral("audience"))
                                 .arg(n == 1 ? QString() : QStringLiteral("s"))
                                 .arg(m_input.query);
    auto *header = new AgentCardHeader({.title = titleOf(m_input.mode), .subtitle = subtitle,
                                        .platform = m_input.platform, .icon = QStringLiteral("search")},
                                       card);
    column->addWidget(header);
    // This label is never shown: the header draws its own subtitle. It holds the same text for
    // subtitle() to return.
    m_subtitle = new DsText(subtitle, [](const Theme &) { return TextStyle{}; }, card);
    m_subtitle->hide();

    // Both remaining modes need an existing campaign to work on. A new campaign does not, so an
    // empty list is no obstacle there and gets no note.
    if (m_input.campaigns.isEmpty() && m_input.mode != QLatin1String("createCampaign")) {
        m_note = new DsText(QStringLiteral("No ") + platformLabel(m_input.platform)
                                + QStringLiteral(" campaigns found in this project. Sync campaigns or create a new campaign instead."),
                            [](const Theme &t) { return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textMuted}); },
                            card);
        m_note->setMaxLines(3);
        m_note->setContentsMargins(14, 0, 14, 8);
        column->addWidget(m_note);
    }

    auto *gridHolder = new QWidget(card);
    m_grid = new QVBoxLayout(gridHolder);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    column->addWidget(gridHolder);
    // The first campaign is chosen in advance. This has to come before buildFields, which reads
    // the choice for the campaign select and for the currency sign of the budget.
    if (!m_input.campaigns.isEmpty())
        m_campaignId = m_input.campaigns.first().id;
    buildFields();

    m_error = new DsText(QString(), [](const Theme &t) { return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).bad}); },
                         card);
    m_error->setMaxLines(4);
    m_error->setContentsMargins(14, 0, 14, 10);
    m_error->hide();
    column->addWidget(m_error);

    auto *note = new DsText(QStringLiteral("Drafts a proposal. Nothing runs until you approve it."), [](const Theme &t) {
        return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textFaint});
    });
    note->setMaxLines(3);
    auto *cancel = new AgentQuietButton(QStringLiteral("Cancel"), [this] { dismiss(); }, false);
    auto *queue = new AgentInkButton(QStringLiteral("Queue for approval"), [this] { submit(); });
    column->addWidget(new AgentCardFooter(note, {cancel, queue}, card));

    // Runs once all widgets exist, since it touches the ad set select, the loading line and the
    // budget. In "createCampaign" mode there is no ad set select, so it only sets the budget
    // prefix.
    if (m_campaignId)
        refreshAdSets();
}

AudienceApplyDialog::~AudienceApplyDialog() = default;

// Makes the rows from top to bottom in the order they are shown and notes each label in
// m_rowLabels. For example, "createAdSet" with a budget gives Campaign, Copy settings from, Name,
// Daily budget. Called once, from the constructor, after m_grid exists.
void AudienceApplyDialog::buildFields()
{
    QList<AgentFieldRow *> rows;
    const QString &mode = m_input.mode;
    const auto addRow = [&](const QString &label, QWidget *field) {
        rows << new AgentFieldRow(label, field);
        m_rowLabels << label;
    };
    if (mode == QLatin1String("update") || mode == QLatin1String("createAdSet")) {
        m_campaignSelect = new BriskoSelect;
        QList<BriskoSelectItem> items;
        for (const Campaign &c : std::as_const(m_input.campaigns))
            items << BriskoSelectItem{c.id, c.name, {}, {}};
        m_campaignSelect->setItems(items);
        m_campaignSelect->setPlaceholder(QStringLiteral("No campaigns"));
        m_campaignSelect->setValue(m_campaignId ? QVariant(*m_campaignId) : QVariant());
        m_campaignSelect->setOnChanged([this](const QVariant &v) { chooseCampaign(v.toString()); });
        addRow(QStringLiteral("Campaign"), m_campaignSelect);

        auto *adSetField = new QWidget;
        auto *stack = new QVBoxLayout(adSetField);
        stack->setContentsMargins(0, 0, 0, 0);
        m_adSetSelect = new BriskoSelect(adSetField);
        m_adSetSelect->setPlaceholder(QStringLiteral("No ad sets"));
        // The "None" item carries an empty id, which is stored as no ad set at all, so chosenAdSet
        // gives null for it.
        m_adSetSelect->setOnChanged([this](const QVariant &v) {
            const QString id = v.toString();
            m_adSetId = id.isEmpty() ? std::nullopt : std::optional(id);
            m_adSetSelect->setValue(v);
        });
        m_adSetLoading = new LoadingLine(adSetField);
        // The select and the loading line share one cell of the grid. Only one of them is visible
        // at a time: refreshAdSets shows the line and loadAdSets brings the select back.
        m_adSetLoading->hide();
        stack->addWidget(m_adSetSelect);
        stack->addWidget(m_adSetLoading);
        addRow(mode == QLatin1String("update") ? QStringLiteral("Ad set") : QStringLiteral("Copy settings from"), adSetField);
    }
    if (mode == QLatin1String("createAdSet") || mode == QLatin1String("createCampaign")) {
        m_name = new AgentTextInput;
        text_limits::limit(m_name->edit(), cloud::limits::kMaxCampaignName);
        m_name->edit()->setText(m_input.defaultName);
        addRow(QStringLiteral("Name"), m_name);
    }
    if (m_input.needsBudget) {
        const Campaign *campaign = chosenCampaign();
        // With no campaign to take a currency from, the prefix starts empty. refreshAdSets updates
        // it with each later choice.
        m_budget = new AgentAmountInput(campaign ? currencySymbol(campaign->currency) : QString(), 5);
        m_budget->edit()->setText(kOfferedBudget.toString());
        addRow(QStringLiteral("Daily budget"), m_budget);
    }
    // The same condition is tested again in submit, so the two have to change together: a location
    // demanded without its field could never be entered.
    if (needsLocation(m_input.platform, mode) && m_input.category != QLatin1String("locations")) {
        m_location = new AgentTextInput(QStringLiteral("City, region or country"));
        text_limits::limit(m_location->edit(), cloud::limits::kMaxSearchText);
        addRow(QStringLiteral("Location"), m_location);
    }
    if (offersReplace(mode, m_input.category)) {
        m_keywordMode = new BriskoSegmented({{false, QStringLiteral("Keep and add")}, {true, QStringLiteral("Replace")}}, false,
                                            [this](const QVariant &v) { setReplace(v.toBool()); });
        addRow(QStringLiteral("Existing targeting"), m_keywordMode);
    }
    if (!rows.isEmpty()) {
        auto *grid = new AgentFieldGrid(rows);
        m_grid->addWidget(grid);
    }
}

// Keeps the flag and the segmented control in step, whether the call comes from the control or
// from outside. Without the control only the flag changes, and submit reads it in update mode
// alone.
void AudienceApplyDialog::setReplace(bool replace)
{
    m_replace = replace;
    if (m_keywordMode)
        m_keywordMode->setValue(replace);
}

// Finds the campaign anew on each call. The pointer leads into m_input.campaigns and is null when
// nothing is chosen or the id is not in the list.
const Campaign *AudienceApplyDialog::chosenCampaign() const
{
    if (!m_campaignId)
        return nullptr;
    for (const Campaign &c : m_input.campaigns) {
        if (c.id == *m_campaignId)
            return &c;
    }
    return nullptr;
}

// The pointer leads into m_adSets, which a new campaign choice clears, so it must not be kept
// across one. While a list loads there is no chosen id and the result is null.
const AdGroup *AudienceApplyDialog::chosenAdSet() const
{
    if (!m_adSetId)
        return nullptr;
    for (const AdGroup &g : m_adSets) {
        if (g.id == *m_adSetId)
            return &g;
    }
    return nullptr;
}

void AudienceApplyDialog::chooseCampaign(const QString &campaignDocId)
{
    m_campaignId = campaignDocId;
    if (m_campaignSelect)
        m_campaignSelect->setValue(campaignDocId);
    refreshAdSets();
}

void AudienceApplyDialog::refreshAdSets()
{
    const Campaign *campaign = chosenCampaign();
    // The budget is in the chosen campaign's currency.
    if (m_budget)
        m_budget->setPrefix(campaign ? currencySymbol(campaign->currency) : QString());
    if (!campaign || !m_adSetSelect)
        return;
    m_loading = true;
    // The old list and its choice go at once, so an ad set of the previous campaign cannot be
    // submitted under the new one.
    m_adSets.clear();
    m_adSetId.reset();
    m_adSetSelect->hide();
    m_adSetLoading->show();
    // Loads are numbered: only the newest choice's list is shown, whatever order they end in.
    loadAdSets(*campaign, ++m_loadSerial);
}

// Takes the campaign by value, because a coroutine outlives the call that started it and a
// reference could dangle once it is suspended.
QCoro::Task<> AudienceApplyDialog::loadAdSets(Campaign campaign, int serial)
{
    // The dialog can be deleted while the load is suspended. The guarded pointer turns null then,
    // and it is the only thing that may be looked at first on resuming.
    QPointer<AudienceApplyDialog> self(this);
    QList<AdGroup> loaded;
    bool ok = true;
    try {
        if (m_input.loadAdGroups)
            loaded = co_await m_input.loadAdGroups(campaign);
    } catch (const std::exception &e) {
        // A failed load is only logged. The list stays empty, the select comes back without ad
        // sets, and the user can choose a campaign again to retry.
        ok = false;
        qWarning().noquote() << "[agent] ad sets for the apply dialog did not load:" << e.what();
    }
    // The order matters: m_loadSerial is a member, so it may be read only once the dialog is known
    // to exist. If campaign A was load 1 and B is load 2, the end of load 1 finds 2 here and
    // leaves everything to B's load, including m_loading.
    if (!self || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (ok) {
        m_adSets = loaded;
        // Update mode needs a target, so the first ad set is taken in advance. In "createAdSet"
        // the ad set is only a source of settings to copy, so nothing is chosen until the user
        // picks one.
        if (m_input.mode == QLatin1String("update") && !m_adSets.isEmpty())
            m_adSetId = m_adSets.first().id;
    }
    QList<BriskoSelectItem> items;
    if (m_input.mode == QLatin1String("createAdSet"))
        items << BriskoSelectItem{QString(), QStringLiteral("None"), {}, {}};
    for (const AdGroup &g : std::as_const(m_adSets))
        items << BriskoSelectItem{g.id, g.name, {}, {}};
    m_adSetSelect->setItems(items);
    m_adSetSelect->setValue(m_adSetId ? QVariant(*m_adSetId) : QVariant());
    m_adSetLoading->hide();
    m_adSetSelect->show();
}

// Handles update mode first and on its own, since it needs neither name, budget nor location. The
// create modes then check campaign, budget and location in that order, and the first failure
// returns with the dialog still open.
void AudienceApplyDialog::submit()
{
    const auto fail = [this](const QString &text) {
        m_error->setText(text);
        m_error->show();
        // The error line was hidden until now or had another text, so the card's height has to be
        // worked out again.
        layoutCard();
    };
    const Campaign *campaign = chosenCampaign();
    const AdGroup *adSet = chosenAdSet();
    AudienceApplyResult r;
    if (m_input.mode == QLatin1String("update")) {
        QString target = adSet ? adSet->apiId() : QString();
        // LinkedIn can do without an ad set: the campaign's own API id becomes the target. The
        // result then holds that id as both campaignId and adSetId, and sourceAdSetId stays unset.
        if (!adSet && m_input.platform == QLatin1String("linkedin") && campaign)
            target = campaign->apiId();
        if (target.isEmpty()) {
            fail(QStringLiteral("Pick an ad set / ad group."));
            return;
        }
        if (campaign)
            r.campaignId = campaign->apiId();
        r.adSetId = target;
        if (adSet)
            r.sourceAdSetId = adSet->apiId();
        r.keywordMode = m_replace ? QStringLiteral("replace") : QStringLiteral("add");
        finish(r);
        return;
    }
    if (m_input.mode == QLatin1String("createAdSet") && !campaign) {
        fail(QStringLiteral("Pick a campaign."));
        return;
    }
    std::optional<double> budget;
    if (m_budget) {
        bool ok = false;
        const double value = m_budget->edit()->text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(value))
            budget = value;
    }
    if (m_input.needsBudget && (!budget || *budget <= 0)) {
        fail(QStringLiteral("Enter a positive daily budget."));
        return;
    }
    const QString location = m_location ? m_location->edit()->text().trimmed() : QString();
    if (needsLocation(m_input.platform, m_input.mode) && m_input.category != QLatin1String("locations") && location.isEmpty()) {
        fail(QStringLiteral("Enter a location (e.g. \"London\"). Without one Google would serve this campaign worldwide."));
        return;
    }
    // In "createCampaign" mode a campaign may still be chosen, because the constructor takes the
    // first one and its currency labels the budget. It is no target there and stays out of the
    // result.
    if (m_input.mode != QLatin1String("createCampaign") && campaign)
        r.campaignId = campaign->apiId();
    if (adSet)
        r.sourceAdSetId = adSet->apiId();
    const QString name = m_name ? m_name->edit()->text().trimmed() : QString();
    // A name left blank or made of spaces falls back to the offered one, so the result of a create
    // mode takes its name from one of the two.
    r.name = name.isEmpty() ? m_input.defaultName : name;
    r.budgetAmount = budget;
    if (!location.isEmpty())
        r.location = location;
    finish(r);
}

void AudienceApplyDialog::dismiss() { finish(std::nullopt); }

// The flag is set before the signal, so a slot that dismisses the dialog again, or a later dismiss
// during closing, cannot emit a second outcome.
void AudienceApplyDialog::finish(MaybeApplyResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished(result);
    close();
}

void AudienceApplyDialog::open() { ModalOverlay::open(m_name ? static_cast<QWidget *>(m_name->edit()) : card()); }

void AudienceApplyDialog::layoutCard()
{
    QWidget *box = card();
    const int in = FloatingCard::inset();
    // The insets are added back because the widget includes its shadow space. An overlay 1000 px
    // wide gives 528, a visible card of 480. One 400 px wide gives 400, a card of 352 with 24 px
    // free on each side.
    const int width = std::min(kMaxWidth + 2 * in, this->width() - 2 * kEdge + 2 * in);
    // Wrapped text makes the height depend on the width, so the layout is asked for the height at
    // the width just found. The plain size hint serves only when nothing in it wraps.
    const int height = box->layout()->hasHeightForWidth() ? box->layout()->totalHeightForWidth(width)
                                                           : box->sizeHint().height();
    const int maxHeight = this->height() - 2 * kEdge + 2 * in;
    box->resize(width, std::min(height, maxHeight));
    box->move((this->width() - box->width()) / 2, (this->height() - box->height()) / 2);
}

// The texts are compared as typed, so a budget of "20.0" counts as a change although its value is
// the same. A location of spaces alone does not.
bool AudienceApplyDialog::holdsEdits() const
{
    // The name and the budget start filled in: only a change counts.
    return (m_name && m_name->edit()->text() != m_input.defaultName) || (m_budget && m_budget->edit()->text() != kOfferedBudget)
           || (m_location && !m_location->edit()->text().trimmed().isEmpty());
}

void AudienceApplyDialog::keyPressEvent(QKeyEvent *event)
{
    // A line edit passes Return on to its parent after handling it, so pressing it while typing in
    // a field submits the form too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    ModalOverlay::keyPressEvent(event);
}

QString AudienceApplyDialog::subtitle() const { return m_subtitle->text(); }
QString AudienceApplyDialog::note() const { return m_note ? m_note->text() : QString(); }
// Asks whether the label itself was hidden, not whether it is on screen, so the text can be read
// before the dialog is shown.
QString AudienceApplyDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }
QLineEdit *AudienceApplyDialog::nameEdit() const { return m_name ? m_name->edit() : nullptr; }
QString AudienceApplyDialog::budgetPrefix() const { return m_budget ? m_budget->prefix() : QString(); }

QLineEdit *AudienceApplyDialog::budgetEdit() const { return m_budget ? m_budget->edit() : nullptr; }
QLineEdit *AudienceApplyDialog::locationEdit() const { return m_location ? m_location->edit() : nullptr; }
