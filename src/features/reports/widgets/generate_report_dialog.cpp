/*
 * Asks the user for a report's type, period and scope and hands the answer back as one request; it
 * starts no generation itself. show() opens the dialog and waits for its finished signal, while
 * load() fetches accounts and campaigns in the background and swaps the spinner for the form or an
 * error line. A choice changes a member or m_selection, and then refresh() writes the state into
 * the fixed widgets and rebuildLevels() makes the scope chips anew. Ad sets and ads come later
 * through reload(), whose overlapping runs are told apart by a generation number. The coroutines
 * hold a QPointer to the dialog and test it after waiting, because the dialog can be destroyed
 * meanwhile.
 */
#include "src/features/reports/widgets/generate_report_dialog.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/widgets/report_chip.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/reports/widgets/report_range_picker.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 560;
const int kPresetDays[] = {7, 14, 30, 90};

DsText *sectionLabel(const QString &text, QWidget *parent = nullptr)
{
    return new DsText(text, [](const Theme &t) { return t.text.labelLarge.withWeight(600); }, parent);
}

DsText *mutedLine(const QString &text, QWidget *parent = nullptr)
{
    auto *line = new DsText(text, [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, parent);
    line->setMaxLines(3);
    return line;
}

// A shaded box around one line of text.
class ShadedBox : public QWidget {
public:
    // The layout reparents the child to this box, so the box deletes it. The margins keep the text
    // off the rounded edge that paintEvent() draws.
    explicit ShadedBox(QWidget *child)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill is looked up at each paint and not stored, so a repaint uses the palette of
        // that moment.
        p.setBrush(CampaignPalette::of(this).softFill());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// Builds the widgets once, top to bottom, and then starts loading. The starting type only picks
// the first period: monthly begins at 30 days, the other types at 7. Without a clock the system
// time is used; a given one decides what counts as today in pickRange() and request().
GenerateReportDialog::GenerateReportDialog(GenerateReportSources sources, ReportType type, QString projectId, QWidget *host,
                                           std::function<QDateTime()> clock)
    : ReportDialog({.title = QStringLiteral("Generate report"), .width = kWidth}, host)
    , m_sources(std::move(sources))
    , m_projectId(std::move(projectId))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
    , m_type(type)
    , m_days(type == ReportType::monthly ? 30 : 7)
{
    m_spinnerBox = new QWidget;
    m_spinnerBox->setFixedHeight(160);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerBox);
    spinnerLayout->addWidget(new BusySpinner(24, m_spinnerBox), 0, Qt::AlignCenter);
    body()->addWidget(m_spinnerBox);
    m_error = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium.withColor(t.scheme.error); });
    m_error->setMaxLines(3);
    body()->addWidget(m_error);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    m_typeSelect = new BriskoSelect(m_form);
    QList<BriskoSelectItem> types;
    for (ReportType t : allReportTypes())
        types << BriskoSelectItem{int(t), label(t), {}, {}};
    m_typeSelect->setItems(types);
    // The select carries the enum as an int, both in the items above and in refresh(), so the
    // value converts straight back.
    m_typeSelect->setOnChanged([this](const QVariant &value) { setType(ReportType(value.toInt())); });
    form->addWidget(sectionLabel(QStringLiteral("Report type")));
    form->addSpacing(6);
    form->addWidget(m_typeSelect);
    form->addSpacing(14);
    m_periodSelect = new BriskoSelect(m_form);
    // Each item's value is its number of days, and 0 stands for the custom range. Choosing 14 sets
    // m_days to 14; choosing 0 clears m_days, which brings up the range button. refresh() maps an
    // empty m_days back to 0.
    m_periodSelect->setItems({{7, QStringLiteral("Last 7 days"), {}, {}},
                              {14, QStringLiteral("Last 14 days"), {}, {}},
                              {30, QStringLiteral("Last 30 days"), {}, {}},
                              {90, QStringLiteral("Last 90 days"), {}, {}},
                              {0, QStringLiteral("Custom range…"), {}, {}}});
    m_periodSelect->setOnChanged([this](const QVariant &value) {
        const int days = value.toInt();
        setDays(days > 0 ? std::optional<int>(days) : std::nullopt);
    });
    form->addWidget(sectionLabel(QStringLiteral("Reporting period")));
    form->addSpacing(6);
    form->addWidget(m_periodSelect);
    m_rangeButton = new BriskoButton(m_form, QString(), ButtonVariant::Secondary);
    m_rangeButton->setIconName(QStringLiteral("calendar-range"));
    connect(m_rangeButton, &QAbstractButton::clicked, this, &GenerateReportDialog::pickCustomRange);
    form->addSpacing(8);
    form->addWidget(m_rangeButton, 0, Qt::AlignLeft);
    form->addSpacing(18);
    form->addWidget(new DsText(QStringLiteral("Scope"), [](const Theme &t) { return t.text.titleSmall; }));
    form->addSpacing(4);
    form->addWidget(mutedLine(QStringLiteral("Leave a level on “All” to include everything under the levels above. Narrow any "
                                             "level for a granular report.")));
    form->addSpacing(12);
    // An empty slot that holds the place of the scope levels between the hint and the keywords.
    // rebuildLevels() replaces the one widget inside it.
    m_levelsHost = new QVBoxLayout;
    m_levelsHost->setContentsMargins(0, 0, 0, 0);
    form->addLayout(m_levelsHost);

    m_keywordBox = new QWidget;
    auto *keywordLayout = new QVBoxLayout(m_keywordBox);
    keywordLayout->setContentsMargins(0, 0, 0, 14);
    keywordLayout->setSpacing(6);
    keywordLayout->addWidget(sectionLabel(QStringLiteral("Keywords (Google)")));
    // Each change of the text runs refresh(), because the keywords are part of the scope line
    // below.
    m_keywords = new BriskoTextField({.hint = QStringLiteral("Optional — comma-separated keywords. Leave blank for all."),
                                      .onChanged = [this](const QString &) { refresh(); },
                                      .maxLines = 3,
                                      .minLines = 1},
                                     m_keywordBox);
    text_limits::limit(m_keywords->editor(), cloud::limits::kMaxReportKeywords);
    keywordLayout->addWidget(m_keywords);
    form->addWidget(m_keywordBox);
    m_scopeBox = new DsText(QString(), [](const Theme &t) { return t.text.bodyMedium; });
    m_scopeBox->setMaxLines(3);
    form->addWidget(new ShadedBox(m_scopeBox));
    body()->addWidget(m_form);
    body()->addStretch(1);

    m_cancel = addAction(QStringLiteral("Cancel"), false, [this] { cancel(); });
    m_generate = addAction(QStringLiteral("Generate"), true, [this] { generate(); });
    // These calls come last: refresh() touches the widgets made above, the Generate button
    // included, and rebuildLevels() needs m_levelsHost. load() runs at once up to its first real
    // wait and then goes on from the event loop, after the constructor has returned.
    rebuildLevels();
    refresh();
    load();
}

GenerateReportDialog::~GenerateReportDialog() = default;

// Opens the dialog and resumes when it has finished. Cancelling, or a dialog that goes without an
// answer, gives no request.
QCoro::Task<std::optional<ReportGenerateRequest>> GenerateReportDialog::show(QWidget *host, ReportType type, QString projectId,
                                                                           GenerateReportSources sources)
{
    QPointer<GenerateReportDialog> dialog = new GenerateReportDialog(std::move(sources), type, std::move(projectId), host);
    dialog->openWith(dialog->cancelButton());
    auto finished = signalOrGone(dialog.data(), &GenerateReportDialog::finished);
    const std::optional<bool> generated = co_await finished;
    // The pointer is tested as well as the answer, since the dialog may be gone by the time this
    // resumes and result() would then read a deleted object.
    if (!generated || !*generated || !dialog)
        co_return std::nullopt;
    co_return dialog->result();
}

// Reads the integrations and then the campaigns, one after the other. The selection is filled only
// when both have arrived, so a failure of either leaves it untouched and shows the error line in
// place of the form.
QCoro::Task<> GenerateReportDialog::load()
{
    QPointer self(this);
    m_loading = true;
    m_loadError.clear();
    try {
        QCoro::Task<QList<Integration>> integrationsTask = m_sources.integrations(m_projectId);
        const QList<Integration> integrations = co_await std::move(integrationsTask);
        // The wait may outlast the dialog. From here on members may be touched only after this
        // test, and it is repeated after the next wait for the same reason.
        if (!self)
            co_return;
        QCoro::Task<QList<Campaign>> campaignsTask = m_sources.campaigns(m_projectId);
        const QList<Campaign> campaigns = co_await std::move(campaignsTask);
        if (!self)
            co_return;
        m_selection.setSources(integrations, campaigns);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning().noquote() << "[reports] the generate dialog could not read accounts and campaigns:" << e.what();
        m_loadError = QStringLiteral("Could not load accounts and campaigns.");
    }
    m_loading = false;
    rebuildLevels();
    refresh();
}

// Raises the generation before the run starts, so runs still waiting no longer match
// m_reloadGeneration and their results are dropped.
void GenerateReportDialog::reloadChildren()
{
    reload(++m_reloadGeneration);
}

// Collects the ad sets and ads of the selection's child campaigns, one campaign at a time, into
// local lists and stores them in one go at the end. An error part of the way through discards the
// partial lists and keeps the earlier ones. With no campaigns the loop is skipped and empty lists
// are stored.
QCoro::Task<> GenerateReportDialog::reload(int generation)
{
    QPointer self(this);
    // Copies that last for the whole run: the user can click chips while a request is out, and the
    // loop must not walk a list that changes under it.
    const QList<Campaign> campaigns = m_selection.childCampaigns();
    const QString projectId = m_projectId;
    const GenerateReportSources sources = m_sources;
    // Counted before the rebuild, so that the rebuilt block shows the spinner in place of the Load
    // button.
    ++m_childLoads;
    rebuildLevels();
    QList<ReportNamedId> adSets, ads;
    bool failed = false;
    try {
        for (const Campaign &campaign : campaigns) {
            // Ad sets and ads of several platforms share one list, so each label starts with its
            // campaign's platform: a platform label "X" and a group "Shoes" give "X: Shoes".
            const QString prefix = labelForId(campaign.platformId) + QStringLiteral(": ");
            QCoro::Task<QList<AdGroup>> groupsTask = sources.adGroups(projectId, campaign.id);
            const QList<AdGroup> groups = co_await std::move(groupsTask);
            if (!self)
                co_return;
            for (const AdGroup &group : groups)
                adSets << ReportNamedId{group.apiId(), prefix + group.name};
            QCoro::Task<QList<Ad>> adsTask = sources.ads(projectId, campaign.id);
            const QList<Ad> found = co_await std::move(adsTask);
            if (!self)
                co_return;
            for (const Ad &ad : found)
                ads << ReportNamedId{ad.apiId(), prefix + ad.name};
        }
    } catch (const std::exception &e) {
        failed = true;
        qWarning().noquote() << "[reports] loading ad sets and ads failed:" << e.what();
    }
    if (!self)
        co_return;
    // A count and not a flag, because runs can overlap. With runs 1 and 2 under way it is 2; when
    // run 1 ends it drops to 1, the spinner stays and its lists are ignored, as 1 is not the
    // newest generation. Run 2 brings it to 0 and stores its lists.
    --m_childLoads;
    // The newest reload wins: an older one that ends later changes nothing.
    if (!failed && generation == m_reloadGeneration)
        m_selection.setChildren(adSets, ads);
    // Done for a failed or outdated run too, since the spinner has to turn back into the Load
    // button once the count is 0.
    rebuildLevels();
    refresh();
}

void GenerateReportDialog::setType(ReportType type)
{
    m_type = type; // the period stays as chosen
    refresh();
}

// No value means the custom range. m_range is left alone, so dates picked earlier are still there
// when the user goes from a preset back to the custom range.
void GenerateReportDialog::setDays(std::optional<int> days)
{
    m_days = days;
    refresh();
}

void GenerateReportDialog::setCustomRange(const ReportDayRange &range)
{
    m_range = range;
    refresh();
}

void GenerateReportDialog::pickCustomRange()
{
    pickRange();
}

QCoro::Task<> GenerateReportDialog::pickRange()
{
    QPointer self(this);
    const QDate today = m_clock().date();
    // Without an earlier choice the picker opens on seven days, both ends counted: on the 10th
    // that is the 4th to the 10th.
    const ReportDayRange initial = m_range.value_or(ReportDayRange{today.addDays(-6), today});
    QCoro::Task<std::optional<ReportDayRange>> picking = ReportRangePicker::pick(this, initial, reportPickableDays(today));
    const std::optional<ReportDayRange> picked = co_await std::move(picking);
    // Dismissing the picker leaves the earlier range, or its absence, as it was.
    if (!self || !picked)
        co_return;
    setCustomRange(*picked);
}

// The chip handlers call this with the result of the change to m_selection as the argument, so the
// selection is already up to date when reloadChildren() reads its campaigns. A reload rebuilds the
// levels itself, hence the rebuild only in the other branch; the scope line needs refresh() either
// way.
void GenerateReportDialog::selectionChanged(bool reload)
{
    if (reload)
        reloadChildren();
    else
        rebuildLevels();
    refresh();
}

// Built anew from the chips and the keyword text at each call. The scope line and the request both
// use it, so what is shown is what is sent.
ReportScope GenerateReportDialog::scope() const
{
    return m_selection.scope(m_keywords->text());
}

QString GenerateReportDialog::scopeText() const
{
    return QStringLiteral("Selected scope: ") + scope().summary();
}

bool GenerateReportDialog::keywordsShown() const
{
    // Asks for the box's own hidden flag and not isVisible(), which would also be false while the
    // form or the whole dialog is not on screen.
    return !m_keywordBox->isHidden();
}

bool GenerateReportDialog::canGenerate() const
{
    // A preset is enough by itself. With the custom range chosen, Generate stays off until dates
    // have been picked.
    return !m_loading && (m_days || m_range);
}

// Meant to be called only when canGenerate() holds, so that there is a preset or a range to make
// the period from. The clock is read now and not when the dialog opened, so the period is worked
// out from the moment of the click.
ReportGenerateRequest GenerateReportDialog::request() const
{
    ReportGenerateRequest request;
    request.type = m_type;
    const auto [start, end] = reportPeriod(m_days, m_range, m_clock());
    request.periodStart = start;
    request.periodEnd = end;
    request.scope = scope();
    return request;
}

void GenerateReportDialog::generate()
{
    if (!canGenerate() || !isOpen())
        return;
    // Stored before the signal, because show() reads result() once finished has reached it.
    m_result = request();
    emit finished(true);
    close();
}

void GenerateReportDialog::cancel()
{
    // A dialog that is no longer open must not emit finished a second time.
    if (!isOpen())
        return;
    emit finished(false);
    close();
}

// Writes the whole state into the fixed widgets, so a setter only has to change its member and
// call this. Spinner, error line and form exclude one another: loading shows the spinner, a failed
// load the error, anything else the form.
void GenerateReportDialog::refresh()
{
    m_spinnerBox->setVisible(m_loading);
    m_error->setText(m_loadError);
    m_error->setVisible(!m_loading && !m_loadError.isEmpty());
    m_form->setVisible(!m_loading && m_loadError.isEmpty());
    m_typeSelect->setValue(int(m_type));
    m_periodSelect->setValue(m_days.value_or(0));
    m_rangeButton->setVisible(!m_days);
    m_rangeButton->setText(m_range ? reportDateText(m_range->start) + QStringLiteral(" – ") + reportDateText(m_range->end)
                                   : QStringLiteral("Choose start and end dates"));
    // Hiding the box keeps its text, and scope() still passes it on.
    // ReportService::generateRequest() leaves keywords out when platforms are chosen and Google is
    // not among them.
    m_keywordBox->setVisible(m_selection.googleInScope());
    m_scopeBox->setText(scopeText());
    m_generate->setEnabled(canGenerate());
    // Comes last, as the visibility and texts set above change the height the card needs.
    relayout();
}

QWidget *GenerateReportDialog::levelLabel(const QString &text, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sectionLabel(text));
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

// Throws the chip block away and builds it again from m_selection, so chips never have to be
// updated one by one. Each level with entries starts with an "All" chip, which is on while no id
// of that level is chosen; a level without entries shows a hint instead.
void GenerateReportDialog::rebuildLevels()
{
    if (m_levels) {
        // deleteLater() takes effect only back in the event loop. Until then the old block would
        // stay visible beside the new one, so it is hidden and taken out of the layout at once.
        m_levels->hide();
        m_levelsHost->removeWidget(m_levels);
        m_levels->deleteLater();
    }
    m_levels = new QWidget;
    m_levelsHost->addWidget(m_levels);
    auto *column = new QVBoxLayout(m_levels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QPointer self(this);
    // Every chip acts through the dialog, which rebuilds this block afterwards (later, so the
    // chip that was clicked finishes its click first).
    const auto chipRow = [&](QList<std::pair<QAbstractButton *, std::function<void()>>> chips) {
        auto *flow = new QWidget;
        auto *layout = new ReportFlowLayout(6, false, flow);
        for (const auto &entry : chips) {
            QAbstractButton *chip = entry.first;
            // Copied into the handler, because the list of chips is gone by the time one is
            // clicked.
            const std::function<void()> action = entry.second;
            layout->addWidget(chip);
            connect(chip, &QAbstractButton::clicked, this, [self, action] {
                QMetaObject::invokeMethod(self.data(), [self, action] {
                    if (self)
                        action();
                }, Qt::QueuedConnection);
            });
        }
        column->addWidget(flow);
        column->addSpacing(8);
    };
    ReportScopeSelection &s = m_selection;

    column->addWidget(levelLabel(QStringLiteral("Platforms")));
    {
        QList<std::pair<QAbstractButton *, std::function<void()>>> chips;
        // The change to the selection returns whether the ad sets and ads have to be loaded again,
        // and that goes straight into selectionChanged(). Platforms, accounts and campaigns work
        // this way.
        chips.append({new ReportChip(QStringLiteral("All platforms"), s.platforms().isEmpty()), [this] { selectionChanged(m_selection.allPlatforms()); }});
        for (AdPlatform platform : allAdPlatforms()) {
            // Only platforms of the ads category can narrow a report's scope, so the others get no
            // chip.
            if (category(platform) != AdPlatformCategory::ads)
                continue;
            chips.append({new BriskoPlatformChip(platform, s.platforms().contains(toWire(platform)), {}, true),
                          [this, platform] { selectionChanged(m_selection.togglePlatform(platform)); }});
        }
        chipRow(chips);
    }

    column->addWidget(levelLabel(QStringLiteral("Accounts")));
    const QList<Integration> accounts = s.visibleAccounts();
    if (accounts.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("No connected ad accounts in this platform filter.")));
        column->addSpacing(8);
    } else {
        QList<std::pair<QAbstractButton *, std::function<void()>>> chips;
        chips.append({new ReportChip(QStringLiteral("All accounts"), s.accountIds().isEmpty()), [this] { selectionChanged(m_selection.allAccounts()); }});
        for (const Integration &account : accounts) {
            const QString id = account.accountId;
            // The display name is isolated so that right-to-left text in it cannot reorder the
            // platform label and colon before it.
            chips.append({new ReportChip(label(account.platform) + QStringLiteral(": ") + bidi::isolate(account.displayName()), s.accountIds().contains(id), true),
                          [this, id] { selectionChanged(m_selection.toggleAccount(id)); }});
        }
        chipRow(chips);
    }

    column->addWidget(levelLabel(QStringLiteral("Campaigns")));
    const QList<Campaign> campaigns = s.visibleCampaigns();
    if (campaigns.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("No campaigns synced for this scope yet.")));
        column->addSpacing(8);
    } else {
        QList<std::pair<QAbstractButton *, std::function<void()>>> chips;
        chips.append({new ReportChip(QStringLiteral("All campaigns"), s.campaignIds().isEmpty()), [this] { selectionChanged(m_selection.allCampaigns()); }});
        // Only the first kChipLimit campaigns get a chip, which bounds the number of widgets made
        // at each rebuild. The ad set and ad lists are cut in the same way.
        for (const Campaign &campaign : campaigns.mid(0, ReportScopeSelection::kChipLimit)) {
            // The selection knows campaigns by apiId(), while reload() asks the sources with
            // campaign.id. The two must not be mixed up.
            const QString id = campaign.apiId();
            chips.append({new ReportChip(labelForId(campaign.platformId) + QStringLiteral(": ") + bidi::isolate(campaign.name), s.campaignIds().contains(id), true),
                          [this, id] { selectionChanged(m_selection.toggleCampaign(id)); }});
        }
        chipRow(chips);
    }

    QWidget *loadControl = nullptr;
    // While a load runs the spinner takes the button's place, so Load cannot be clicked again; a
    // chip can still start another run.
    if (m_childLoads > 0) {
        loadControl = new BusySpinner(16);
    } else {
        auto *load = new BriskoButton(nullptr, QStringLiteral("Load"), ButtonVariant::Ghost);
        connect(load, &QAbstractButton::clicked, this, [self] {
            // Queued for the same reason as the chips: reloadChildren() replaces the block this
            // button sits in.
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->reloadChildren();
            }, Qt::QueuedConnection);
        });
        loadControl = load;
    }
    column->addWidget(levelLabel(QStringLiteral("Ad sets / ad groups"), loadControl));
    if (s.adSets().isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Tap Load to pull ad sets/groups for the selected campaigns (or leave on All).")));
        column->addSpacing(8);
    } else {
        QList<std::pair<QAbstractButton *, std::function<void()>>> chips;
        chips.append({new ReportChip(QStringLiteral("All ad sets / groups"), s.adSetIds().isEmpty()), [this] {
                          m_selection.allAdSets();
                          // False, because ad sets and ads are fetched per campaign: choosing
                          // among them changes the scope but leaves nothing new to load.
                          selectionChanged(false);
                      }});
        for (const ReportNamedId &item : s.adSets().mid(0, ReportScopeSelection::kChipLimit)) {
            const QString id = item.id;
            chips.append({new ReportChip(item.label, s.adSetIds().contains(id), true), [this, id] {
                              m_selection.toggleAdSet(id);
                              selectionChanged(false);
                          }});
        }
        chipRow(chips);
    }

    column->addWidget(levelLabel(QStringLiteral("Ads")));
    // Ads arrive in the same run as the ad sets, so this level has no Load button of its own.
    if (s.ads().isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Load ad sets above to also list ads, or leave on All.")));
        column->addSpacing(8);
    } else {
        QList<std::pair<QAbstractButton *, std::function<void()>>> chips;
        chips.append({new ReportChip(QStringLiteral("All ads"), s.adIds().isEmpty()), [this] {
                          m_selection.allAds();
                          selectionChanged(false);
                      }});
        for (const ReportNamedId &item : s.ads().mid(0, ReportScopeSelection::kChipLimit)) {
            const QString id = item.id;
            chips.append({new ReportChip(item.label, s.adIds().contains(id), true), [this, id] {
                              m_selection.toggleAd(id);
                              selectionChanged(false);
                          }});
        }
        chipRow(chips);
    }
    column->addSpacing(6);
    // Shown before the card is fitted: a widget added to a layout is shown only on the next turn
    // of the event loop, and until then the card would measure the levels as nothing.
    m_levels->show();
    relayout();
}
