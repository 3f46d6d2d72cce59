#include "src/features/campaigns/screens/campaign_table_model.h"

#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/campaign_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {
// What a row without an entry in the attached reply shows.
const CampaignMetricsRow &noMetrics()
{
    static const CampaignMetricsRow none = CampaignMetricsRow::empty();
    return none;
}
} // namespace

CampaignTableModel::CampaignTableModel(QObject *parent) : QAbstractTableModel(parent) {}

CampaignTableModel::~CampaignTableModel()
{
    releaseOnWorker(std::move(m_rows)); // often the last hold on a large account's rows
}

namespace {
// Appends the lower-cased name: ASCII names in place, without a string of their own.
void appendLowered(QString &into, QStringView name)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        into += name.toString().toLower(); // lower-casing may change the length
        return;
    }
    const qsizetype at = into.size();
    into += name;
    char16_t *c = reinterpret_cast<char16_t *>(into.data()) + at;
    for (char16_t *end = c + name.size(); c != end; ++c) {
        if (*c >= u'A' && *c <= u'Z')
            *c = char16_t(*c + (u'a' - u'A'));
    }
}
} // namespace

void CampaignTableModel::setRows(CampaignEntityLevel level, CampaignRowList rows)
{
    // The list shown already (the page was told of another stream's delivery): the entries hold.
    if (level == m_level && !rows.isEmpty() && rows.sharesWith(m_rows))
        return;
    if (level == m_level && replaceInPlace(rows))
        return;
    beginResetModel();
    m_level = level;
    m_rows = std::move(rows);
    m_entries.assign(size_t(m_rows.size()), Entry{});
    m_lowerNames.clear();
    m_namesLowered = false;
    m_namesRanked = false;
    attachMetrics();
    rebuild();
    endResetModel();
    emit shownRowsChanged();
}

namespace {
enum class Kept { all, allButName, not_ };

// What a row of a later list keeps of the row it takes the place of: everything the order, the
// search, the totals and the figures' place read of it, or all of that but its name.
Kept keptOf(const CampaignRowView &was, const CampaignRowView &now)
{
    const CampaignFigures &a = was.figures();
    const CampaignFigures &b = now.figures();
    const bool figures = was.status() == now.status() && was.platform() == now.platform() && was.budgetAmount() == now.budgetAmount()
        && a.spend == b.spend && a.impressions == b.impressions && a.clicks == b.clicks && a.ctr == b.ctr && a.cpc == b.cpc
        && a.reach == b.reach && a.conversions == b.conversions && was.hasMetricsEntity() == now.hasMetricsEntity()
        && was.apiId() == now.apiId() && was.currency() == now.currency() && was.id() == now.id();
    if (!figures)
        return Kept::not_;
    return was.name() == now.name() ? Kept::all : Kept::allButName;
}
} // namespace

bool CampaignTableModel::replaceInPlace(const CampaignRowList &rows)
{
    // A later list of the same rows in the same places, whose changed rows keep their statuses,
    // budgets and figures (a campaign renamed; its ads carrying the new campaign record): the
    // order, the search's marks, the totals and the figures' places all stand, so only the
    // changed rows' cells are repainted. A changed name keeps the order only while it is not
    // sorted by name and no search reads the names.
    if (rows.size() != m_rows.size() || rows.isEmpty() || m_entries.size() != size_t(rows.size()))
        return false;
    const bool namesRead = std::holds_alternative<SortByName>(m_sort.effective(m_level)) || !m_search.isEmpty();
    bool renamed = false;
    std::vector<int> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CampaignRowView was = m_rows.view(i);
        const CampaignRowView now = rows.view(i);
        if (was.block() == now.block() && was.index() == now.index())
            continue;
        const Kept kept = keptOf(was, now);
        if (kept == Kept::not_ || (kept == Kept::allButName && namesRead))
            return false;
        renamed |= kept == Kept::allButName;
        changed.push_back(int(i));
    }
    CampaignRowList previous = std::exchange(m_rows, rows);
    releaseOnWorker(std::move(previous)); // it may be the last hold on the replaced rows
    if (renamed) {
        // Lower-cased and ranked again when a search or a sort by name next needs them.
        m_lowerNames.clear();
        m_namesLowered = false;
        m_namesRanked = false;
    }
    if (changed.empty())
        return true;
    const int last = columnCount() - 1;
    if (changed.size() > 1024) {
        // Many rows (a list read anew): one change over every shown row costs the view one repaint
        // of what it shows, where a change per row would cost it a look-up each.
        if (!m_shown.empty())
            emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, last));
        return true;
    }
    std::vector<bool> isChanged(m_entries.size(), false);
    for (int entry : changed)
        isChanged[size_t(entry)] = true;
    for (size_t shown = 0; shown < m_shown.size(); ++shown) {
        if (isChanged[size_t(m_shown[shown])])
            emit dataChanged(index(int(shown), 0), index(int(shown), last));
    }
    return true;
}

void CampaignTableModel::setMetrics(std::optional<QHash<QString, CampaignMetricsRow>> metrics)
{
    m_metrics = std::move(metrics);
    if (!m_metrics)
        return; // the figures attached stay until the next rows
    beginResetModel();
    attachMetrics();
    rebuild();
    endResetModel();
    emit shownRowsChanged();
}

void CampaignTableModel::attachMetrics()
{
    // The entries read the rows' own figures (no reply) or point into the attached reply, which
    // the model holds until the next one, so neither is copied per row.
    if (m_metrics)
        m_attached = *m_metrics;
    else
        m_attached.clear();
    QString key;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_metrics) {
            m_entries[i].metrics = nullptr;
            continue;
        }
        const CampaignRowView &row = rowOf(int(i));
        const CampaignMetricsRow *found = campaign_manager::findMetrics(row.platform(), row.apiId(), m_attached, &key);
        m_entries[i].metrics = found ? found : &noMetrics();
    }
}

const CampaignFigures &CampaignTableModel::figuresOf(int entry) const
{
    const CampaignMetricsRow *metrics = m_entries[size_t(entry)].metrics;
    if (metrics)
        return *metrics;
    return rowOf(entry).figures();
}

bool CampaignTableModel::hasMetrics(int entry) const
{
    // Figures from a metrics reply are attached (not the empty metrics row).
    const CampaignMetricsRow *metrics = m_entries[size_t(entry)].metrics;
    return metrics ? !metrics->entityId.isEmpty() : rowOf(entry).hasMetricsEntity();
}

void CampaignTableModel::lowerNames()
{
    if (m_namesLowered)
        return;
    m_namesLowered = true;
    qsizetype length = 0;
    for (const CampaignRowView &row : m_rows)
        length += row.name().size();
    m_lowerNames.reserve(length);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Entry &entry = m_entries[size_t(i)];
        entry.nameAt = int(m_lowerNames.size());
        appendLowered(m_lowerNames, rowOf(int(i)).name());
    }
    m_lowerNames.squeeze();
}

void CampaignTableModel::rankNames()
{
    if (m_namesRanked)
        return;
    m_namesRanked = true;
    lowerNames();
    // Names are compared once here, code unit by code unit; a sort by name then orders integers.
    // The data layer hands the rows in by name already, so one pass usually finds them in order.
    std::vector<int> byName(m_entries.size());
    std::iota(byName.begin(), byName.end(), 0);
    const auto less = [this](int a, int b) { return lowerName(size_t(a)) < lowerName(size_t(b)); };
    if (!std::is_sorted(byName.begin(), byName.end(), less))
        std::sort(byName.begin(), byName.end(), less);
    int rank = 0;
    for (size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && lowerName(size_t(byName[i])) != lowerName(size_t(byName[i - 1])))
            ++rank;
        m_entries[size_t(byName[i])].nameRank = rank;
    }
}

void CampaignTableModel::rebuild()
{
    reorder();
    refilter();
    collectShown();
}

namespace {
// An entry and its sort key: 64 bits whose unsigned order is the order wanted.
struct Keyed {
    std::uint64_t key;
    int entry;
};

// A figure's key: the unsigned order of these bits is the order of the numbers (−0 with +0). A
// figure that is not a number shows as a missing one and sorts with 0.
std::uint64_t figureKey(double value)
{
    if (value == 0 || std::isnan(value))
        value = 0;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    constexpr std::uint64_t sign = std::uint64_t(1) << 63;
    return bits & sign ? ~bits : bits | sign;
}

// The entries by key, smallest first, equal keys in the entries' own order: a radix sort over the
// keys' 11-bit digits (stable, so each pass keeps the previous passes' order), leaving out the
// digits every key shares (most of a rank's, a status's or a whole figure's).
std::vector<int> orderByKeys(std::vector<Keyed> keyed)
{
    std::vector<int> order(keyed.size());
    const bool inOrder = std::is_sorted(keyed.cbegin(), keyed.cend(),
                                        [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    if (!inOrder) {
        std::uint64_t any = 0;
        std::uint64_t every = ~std::uint64_t(0);
        for (const Keyed &k : keyed) {
            any |= k.key;
            every &= k.key;
        }
        const std::uint64_t varying = any & ~every;
        constexpr int digitBits = 11;
        constexpr std::uint64_t digitMask = (std::uint64_t(1) << digitBits) - 1;
        std::vector<Keyed> spare(keyed.size());
        std::vector<size_t> start(size_t(digitMask) + 1);
        for (int shift = 0; shift < 64; shift += digitBits) {
            if (((varying >> shift) & digitMask) == 0)
                continue;
            std::fill(start.begin(), start.end(), size_t(0));
            for (const Keyed &k : keyed)
                ++start[size_t((k.key >> shift) & digitMask)];
            size_t at = 0;
            for (size_t &s : start)
                at += std::exchange(s, at);
            for (const Keyed &k : keyed)
                spare[start[size_t((k.key >> shift) & digitMask)]++] = k;
            keyed.swap(spare);
        }
    }
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].entry;
    return order;
}
} // namespace

void CampaignTableModel::reorder()
{
    const CampaignSort key = m_sort.effective(m_level);
    const int direction = m_sort.direction;
    // The key of every entry is read once, in the entries' order (the rows' order in memory). A
    // descending order turns the keys' bits over, so equal keys still keep the rows' order.
    std::vector<Keyed> keyed(m_entries.size());
    const auto keyAll = [&keyed](auto keyOf, int factor) {
        for (size_t i = 0; i < keyed.size(); ++i) {
            const std::uint64_t k = keyOf(int(i));
            keyed[i] = Keyed{factor > 0 ? k : ~k, int(i)};
        }
    };
    // Names and statuses are compared times −direction, figures times direction.
    if (std::holds_alternative<SortByName>(key)) {
        rankNames();
        keyAll([this](int i) { return std::uint64_t(m_entries[size_t(i)].nameRank); }, -direction);
    } else if (std::holds_alternative<SortByStatus>(key)) {
        keyAll([this](int i) { return std::uint64_t(statusRank(rowOf(i).status())); }, -direction);
    } else {
        const CampaignColumn column = std::get<SortByColumn>(key).column;
        // Only the budget column reads a row's budget (which may be its records').
        if (column == CampaignColumn::budget)
            keyAll([this](int i) { return figureKey(rowOf(i).budgetAmount()); }, direction);
        else
            keyAll([this, column](int i) { return figureKey(sortValue(column, 0, figuresOf(i))); }, direction);
    }
    m_order = orderByKeys(std::move(keyed));
}

void CampaignTableModel::refilter(bool narrowing)
{
    m_totals = {};
    const size_t count = m_entries.size();
    if (m_search.isEmpty()) {
        m_passes.clear();
    } else {
        lowerNames();
        // A text that holds the previous one can only narrow: only the entries let through are
        // looked at again.
        if (!narrowing || m_passes.size() != count)
            m_passes.assign(count, true);
        for (size_t i = 0; i < count; ++i) {
            if (m_passes[i])
                m_passes[i] = lowerName(i).contains(m_search);
        }
    }
    // Summed in the entries' own order: the same sums whatever the sort, and the rows are read
    // through memory in order rather than jumping about in the sort's.
    for (size_t i = 0; i < count; ++i) {
        if (m_passes.empty() || m_passes[i])
            m_totals.add(rowOf(int(i)).currency(), figuresOf(int(i)));
    }
}

void CampaignTableModel::collectShown()
{
    if (m_passes.empty()) {
        m_shown = m_order;
        return;
    }
    m_shown.clear();
    m_shown.reserve(m_order.size());
    for (int i : m_order) {
        if (m_passes[size_t(i)])
            m_shown.push_back(i);
    }
}

void CampaignTableModel::setSearchText(const QString &text)
{
    const QString needle = text.trimmed().toLower();
    if (needle == m_search)
        return;
    beginResetModel();
    const bool narrowing = !m_search.isEmpty() && needle.contains(m_search);
    m_search = needle;
    refilter(narrowing);
    collectShown();
    endResetModel();
    emit shownRowsChanged();
}

void CampaignTableModel::setSort(const CampaignSortState &sort)
{
    if (sort.sort == m_sort.sort && sort.direction == m_sort.direction)
        return;
    beginResetModel();
    m_sort = sort;
    reorder();
    collectShown(); // the same rows, in another order: the totals stand
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit shownRowsChanged();
}

void CampaignTableModel::sortBy(const CampaignSort &key)
{
    CampaignSortState next = m_sort;
    next.sortBy(key);
    setSort(next);
}

void CampaignTableModel::emitColumnChanged(int firstColumn, int lastColumn, const QList<int> &roles)
{
    if (m_shown.empty())
        return;
    emit dataChanged(index(0, firstColumn), index(int(m_shown.size()) - 1, lastColumn), roles);
}

void CampaignTableModel::setSelectedIds(const QSet<QString> &ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    emitColumnChanged(0, columnCount() - 1, {SelectedRole});
    emit headerDataChanged(Qt::Horizontal, CheckColumn, CheckColumn);
}

void CampaignTableModel::setOpenRowId(const std::optional<QString> &id)
{
    if (id == m_openRowId)
        return;
    m_openRowId = id;
    emitColumnChanged(0, columnCount() - 1, {OpenRole});
}

void CampaignTableModel::setPendingToggles(const QHash<QString, bool> &pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    emitColumnChanged(ToggleColumn, ToggleColumn, {ToggleOnRole, ToggleEnabledRole, ToggleTooltipRole, Qt::ToolTipRole});
}

void CampaignTableModel::setStaleIds(const QSet<QString> &ids)
{
    if (ids == m_stale)
        return;
    m_stale = ids;
    emitColumnChanged(ToggleColumn, DeliveryColumn, {});
}

void CampaignTableModel::setChildCounts(const QHash<QString, int> &counts)
{
    if (counts == m_childCounts)
        return;
    m_childCounts = counts;
    emitColumnChanged(NameColumn, NameColumn, {ChildCountRole});
}

void CampaignTableModel::setMetricsLoading(bool loading)
{
    if (loading == m_metricsLoading)
        return;
    m_metricsLoading = loading;
    emitColumnChanged(FirstMetricColumn, columnCount() - 1, {PlaceholderRole});
}

CampaignEntityRow CampaignTableModel::shownRow(int row) const
{
    return shownView(row).row();
}

CampaignMetricsRow CampaignTableModel::shownMetrics(int row) const
{
    const int at = m_shown[size_t(row)];
    const CampaignMetricsRow *metrics = m_entries[size_t(at)].metrics;
    return metrics ? *metrics : rowOf(at).metrics();
}

CampaignEntityRow CampaignTableModel::shownRowWithMetrics(int row) const
{
    return shownRow(row).withMetrics(shownMetrics(row));
}

std::optional<CampaignColumn> CampaignTableModel::metricColumn(int column) const
{
    const QList<CampaignColumn> &columns = columnsForLevel(m_level);
    const int i = column - FirstMetricColumn;
    if (i < 0 || i >= columns.size())
        return std::nullopt;
    return columns[i];
}

bool CampaignTableModel::allShownIn(const QSet<QString> &ids) const
{
    if (m_shown.empty() || ids.size() < qsizetype(m_shown.size()))
        return false;
    return std::all_of(m_shown.cbegin(), m_shown.cend(), [&ids, this](int i) { return ids.contains(rowOf(i).id()); });
}

bool CampaignTableModel::selectAllMixed() const
{
    return !m_selected.isEmpty() && !allShownSelected();
}

QSet<QString> CampaignTableModel::selectionAfterSelectAll(const QSet<QString> &selected) const
{
    QSet<QString> next = selected;
    const bool removing = allShownIn(selected);
    for (int i : m_shown) {
        if (removing)
            next.remove(rowOf(i).id());
        else
            next.insert(rowOf(i).id());
    }
    return next;
}

QSet<QString> CampaignTableModel::selectionAfterToggling(QSet<QString> selected, const QString &rowId)
{
    if (!selected.remove(rowId))
        selected.insert(rowId);
    return selected;
}

int CampaignTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int CampaignTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstMetricColumn + int(columnsForLevel(m_level).size());
}

bool CampaignTableModel::toggleOn(const QString &id, EntityStatus status) const
{
    const auto pending = m_pending.constFind(id);
    return pending != m_pending.cend() ? *pending : status == EntityStatus::active;
}

bool CampaignTableModel::toggleEnabled(const QString &id, EntityStatus status, bool stale) const
{
    return status != EntityStatus::ended && status != EntityStatus::draft && !stale && !m_pending.contains(id);
}

namespace {
// What the keys do on a row, for those who cannot see the table: the keyboard's row reads it.
QString rowKeys(const CampaignRowView &row, int children, bool switchable, bool on)
{
    QStringList keys{QStringLiteral("Space selects"), QStringLiteral("Return opens")};
    if (switchable)
        keys << (on ? QStringLiteral("P pauses") : QStringLiteral("P turns on"));
    if (children > 0)
        keys << QStringLiteral("Right arrow shows its ") + childLinkText(row.level(), children);
    if (row.level() != CampaignEntityLevel::campaigns) {
        const auto up = row.level() == CampaignEntityLevel::ads ? CampaignEntityLevel::adSets : CampaignEntityLevel::campaigns;
        keys << QStringLiteral("Left arrow goes back to ") + levelWordPlural(up);
    }
    return keys.join(QStringLiteral(", "));
}

QString toggleTooltip(const CampaignRowView &row, bool pending, bool stale)
{
    const Campaign &campaign = *row.campaign();
    if (pending)
        return QStringLiteral("Updating on ") + labelForId(campaign.platformId) + QStringLiteral("…");
    if (const std::optional<QString> refusal = CampaignActionService::unknownPlatformNote(campaign.platformId))
        return *refusal;
    if (stale)
        return QStringLiteral("Reconnect ") + CampaignFormat::platformShort(row.platform()) + QStringLiteral(" to edit");
    switch (row.status()) {
    case EntityStatus::ended: return QStringLiteral("Ended");
    case EntityStatus::active: return QStringLiteral("Pause");
    default: return QStringLiteral("Turn on");
    }
}

QString secondaryText(const CampaignRowView &row)
{
    const Campaign &campaign = *row.campaign();
    QStringList parts;
    if (row.level() == CampaignEntityLevel::ads) {
        parts << (row.hasAd() ? adFormatLabel(row.adFormat()) : QStringLiteral("Ad"))
              << (campaign.knownPlatform() ? CampaignFormat::platformShort(row.platform()) : labelForId(campaign.platformId));
    } else {
        parts << objectiveLabel(campaign.objective) << CampaignFormat::account(campaign.accountId);
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}
} // namespace

QVariant CampaignTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int at = m_shown[size_t(index.row())];
    const CampaignRowView &row = rowOf(at);
    const int column = index.column();
    const QString id = row.id();
    const bool stale = m_stale.contains(id);
    const EntityStatus status = row.status();
    switch (role) {
    case RowIdRole: return id;
    case SelectedRole: return m_selected.contains(id);
    case OpenRole: return m_openRowId && *m_openRowId == id;
    case StaleRole: return stale;
    case ChildCountRole: return m_childCounts.value(id);
    case EndedRole: return status == EntityStatus::ended;
    case ToggleOnRole: return toggleOn(id, status);
    case ToggleEnabledRole: return toggleEnabled(id, status, stale);
    case ToggleTooltipRole: return toggleTooltip(row, m_pending.contains(id), stale);
    case SecondaryTextRole: return secondaryText(row);
    case MetricColumnRole: {
        const auto metric = metricColumn(column);
        return metric ? int(*metric) : -1;
    }
    case PlaceholderRole: {
        const auto metric = metricColumn(column);
        return metric && *metric != CampaignColumn::budget && m_metricsLoading && !hasMetrics(at);
    }
    case Qt::ToolTipRole:
        return column == ToggleColumn ? QVariant(toggleTooltip(row, m_pending.contains(id), stale)) : QVariant();
    case Qt::AccessibleTextRole:
        return column == CheckColumn ? QVariant(QStringLiteral("Select ") + row.name().toString()) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return rowKeys(row, m_childCounts.value(id), toggleEnabled(id, status, stale), toggleOn(id, status));
    case Qt::TextAlignmentRole:
        if (column >= FirstMetricColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::DisplayRole:
        switch (column) {
        case CheckColumn:
        case ToggleColumn: return {};
        case NameColumn: return row.name().toString();
        case DeliveryColumn: return stale ? QStringLiteral("Not synced") : label(status);
        default: return format(*metricColumn(column), row.budgetAmount(), row.budgetType(), row.currency(), figuresOf(at));
        }
    default: return {};
    }
}

QVariant CampaignTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case CheckColumn:
        case ToggleColumn: return QString();
        case NameColumn: return levelNameHead(m_level);
        case DeliveryColumn: return QStringLiteral("Delivery");
        default: return label(*metricColumn(section));
        }
    }
    if (role == Qt::AccessibleTextRole && section == CheckColumn)
        return QStringLiteral("Select all");
    if (role == Qt::TextAlignmentRole && section >= FirstMetricColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}
