/*
 * Turns loosely typed metrics maps into typed rows, orders texts without regard to case, and
 * builds the row lists. A list made from row objects packs them into one new block and holds just
 * that block. The builder instead gathers views of rows held elsewhere, together with shared holds
 * on their blocks, and take() hands both over as a list. Views own nothing, so those holds must
 * travel with them.
 */
#include "src/features/campaigns/models/campaign_rows.h"

#include "src/features/campaigns/models/campaign_fields.h"

using namespace campaign_fields;

namespace {
// A missing or unreadable value gives 0. Text is trimmed and read in the C locale, so " 12.5 "
// gives 12.5 but "12,5" gives 0.
double metric(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (isNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = anyText(v).value_or(QString()).trimmed().toDouble(&ok);
    return ok ? d : 0;
}
} // namespace

int compareIgnoringCase(QStringView a, QStringView b)
{
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    // Folded as QString's comparison folds: a low surrogate after a high one stands for the pair's
    // code point; the character before (unfolded) tells.
    const auto folded = [](const char16_t *s, qsizetype i) -> char32_t {
        char32_t c = s[i];
        if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(s[i - 1]))
            c = QChar::surrogateToUcs4(s[i - 1], char16_t(c));
        return QChar::toCaseFolded(c);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = pa[i];
        const char16_t cb = pb[i];
        if (ca == cb)
            continue; // the characters before folded alike, so these fold alike
        // Both are ASCII, so adding 32 to capitals folds them without a Unicode lookup: 'a'
        // against 'B' compares 97 with 98 and gives -1.
        if ((ca | cb) < 0x80) {
            const int fa = ca >= u'A' && ca <= u'Z' ? ca + 32 : ca;
            const int fb = cb >= u'A' && cb <= u'Z' ? cb + 32 : cb;
            if (fa != fb)
                return fa - fb;
            continue;
        }
        const int diff = int(folded(pa, i)) - int(folded(pb, i));
        if (diff)
            return diff;
    }
    // The shared length matched, so the shorter text sorts first: "Ad" comes before "ads".
    return a.size() == b.size() ? 0 : a.size() == n ? -1 : 1;
}

CampaignMetricsRow CampaignMetricsRow::fromMap(const QVariantMap &map)
{
    CampaignMetricsRow r;
    // The first key that yields a text wins, so campaignId is taken over adId when both are there
    // and entityId is not. With none, entityId stays empty.
    for (const char *key : {"entityId", "campaignId", "adSetId", "adId"}) {
        if (auto id = anyText(map.value(QLatin1String(key)))) {
            r.entityId = *id;
            break;
        }
    }
    r.platform = anyText(map.value(QStringLiteral("platform"))).value_or(QStringLiteral("unknown"));
    r.entityLevel = anyText(map.value(QStringLiteral("entityLevel"))).value_or(QStringLiteral("campaign"));
    r.spend = metric(map, "spend");
    r.impressions = metric(map, "impressions");
    r.clicks = metric(map, "clicks");
    r.ctr = metric(map, "ctr");
    r.cpc = metric(map, "cpc");
    r.reach = metric(map, "reach");
    r.conversions = metric(map, "conversions");
    r.note = anyText(map.value(QStringLiteral("note")));
    return r;
}

CampaignRowList::CampaignRowList(const QList<CampaignEntityRow> &rows)
{
    if (!rows.isEmpty())
        *this = CampaignRowList(std::make_shared<const CampaignRowBlock>(rows));
}

CampaignRowList::CampaignRowList(std::shared_ptr<const CampaignRowBlock> block)
{
    // m_data stays null for no rows, the same state as a default-made list.
    if (!block || block->size() == 0)
        return;
    auto data = std::make_shared<Data>();
    data->whole = std::move(block);
    m_data = std::move(data);
}

QList<CampaignEntityRow> CampaignRowList::toList() const
{
    QList<CampaignEntityRow> rows;
    rows.reserve(size());
    for (const CampaignRowView &row : *this)
        rows << row.row();
    return rows;
}

void CampaignRowList::Builder::keepOwnersOf(const CampaignRowList &list)
{
    if (!list.m_data)
        return;
    if (list.m_data->whole)
        m_data->owners.push_back(list.m_data->whole);
    m_data->owners.insert(m_data->owners.end(), list.m_data->owners.cbegin(), list.m_data->owners.cend());
}

void CampaignRowList::Builder::append(CampaignRowList::const_iterator from, CampaignRowList::const_iterator to)
{
    // Iterators compare by position alone, so both must come from one list, with from not past to.
    m_data->rows.reserve(m_data->rows.size() + size_t(to - from));
    for (; from != to; ++from)
        m_data->rows.push_back(*from);
}

CampaignRowList CampaignRowList::Builder::take()
{
    CampaignRowList list;
    // The builder moves on to fresh data, so later appends can't reach the list handed out. Its
    // owners go too and must be given again before reuse.
    if (!m_data->rows.empty())
        list.m_data = std::exchange(m_data, std::make_shared<Data>());
    else
        m_data = std::make_shared<Data>();
    return list;
}
