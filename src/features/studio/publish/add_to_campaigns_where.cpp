// The Where step of the add-to-campaigns wizard: the filter row, the painted campaign list and
// the selection panel.

#include "src/features/studio/publish/add_to_campaigns_steps.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/platform_visuals.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Heights in pixels. rebuild() stacks the items with these, while paintEvent() and checkOf() place
// things inside a row by them, so a change here also has to suit the fixed offsets in the
// painting: a campaign's two text lines end at 30 + 18 = 48 of the 58, and its check box starts
// (58 - 16) / 2 = 21 below the row's top.
constexpr int kHeader = 30;
constexpr int kRow = 58;
constexpr int kLine = 30;
constexpr int kGap = 8;
constexpr int kCheck = 16;

// The platform's own word for an ad set, in lower case. The plural is a plain "s" for every count
// but 1, so 0 also reads as plural.
QString adSetWord(AdPlatform platform, int n)
{
    const QString word = PlatformCampaignVocab::of(platform).adSetLabel().toLower();
    return n == 1 ? word : word + u's';
}

QString metaLine(const AddToCampaignsState &state, const Campaign &c)
{
    // The picked part is added only for a count above zero. The count picks the singular or plural
    // word too, so one pick ends in "1 ad set picked" on a platform whose word is "ad set".
    QString line = AddToCampaignsState::objectiveLabel(c.objective) + QStringLiteral(" \u00b7 ") + toWire(c.status);
    if (const int picked = state.pickedIn(c.id))
        line += QStringLiteral(" \u00b7 %1 %2 picked").arg(picked).arg(adSetWord(c.platform, picked));
    return line;
}

void paintCheck(QPainter &p, const QRectF &box, AddToCampaignsState::Check check, const StudioPalette &palette)
{
    // Pen, brush and hints are restored at the end, so callers can go on with the painter settings
    // they had.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (check == AddToCampaignsState::Check::unticked) {
        // The outline is inset by 0.75, half the pen's 1.5, which keeps the whole stroke inside
        // the box.
        p.setPen(QPen(palette.faint, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal w = box.width();
        if (check == AddToCampaignsState::Check::ticked) {
            // The tick is set in fractions of the width because boxes of 16 and 14 px are both
            // drawn here: at 16 it starts at x 4, turns at about 7 and ends at about 12. The
            // accent brush is still set, so whatever fill the open path gets vanishes into the
            // box.
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.25, box.top() + w * 0.52);
            tick.lineTo(box.left() + w * 0.43, box.top() + w * 0.70);
            tick.lineTo(box.left() + w * 0.76, box.top() + w * 0.32);
            p.drawPath(tick);
        } else {
            // The remaining state, neither unticked nor ticked, is a bar across the middle.
            p.drawLine(QPointF(box.left() + w * 0.28, box.center().y()), QPointF(box.right() - w * 0.28, box.center().y()));
        }
    }
    p.restore();
}

// A filter chip: 30 high, an optional 14 px logo before the label; filled and bordered more
// strongly when selected.
class FilterChip : public StudioTap {
public:
    FilterChip(const QString &label, std::optional<AdPlatform> logo, const QString &tooltip, std::function<void()> onTap)
        : StudioTap(new QWidget, {.onTap = std::move(onTap), .radius = 15, .padding = QMargins(12, 0, 12, 0), .height = 30,
                                  .tooltip = tooltip})
        , m_tooltip(tooltip)
        , m_logo(logo.has_value())
    {
        auto *row = studioRow(content(), 6);
        if (logo)
            row->addWidget(new StudioPlatformLogo(*logo, 14));
        m_label = studioText(label, [](const StudioPalette &p) { return studioSans(500, p.ink, 12.5); });
        row->addWidget(m_label, 1);
        setObjectName(QStringLiteral("studio-publish-chip"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // m_label already holds this text, so setLabel() would return at once but for its test on
        // the accessible name. This first call is what sets that name.
        setLabel(label);
        setSelected(false);
    }
    void setLabel(const QString &label)
    {
        if (m_label->text() == label && !accessibleName().isEmpty())
            return;
        m_label->setText(label);
        // A platform chip shows only its count, so the name read out puts the platform's label
        // from the tooltip in front of it. The "All" chip has no tooltip and is read as its label.
        setAccessibleName(m_tooltip.isEmpty() ? label : QStringLiteral("%1 \u00b7 %2").arg(m_tooltip, label));
        // The width comes from the text, and the policy is Fixed, so the layout has to ask for
        // sizeHint() again.
        updateGeometry();
    }
    void setSelected(bool selected)
    {
        // m_selected starts without a value, which equals neither true nor false. The
        // constructor's setSelected(false) therefore gets past this test and sets the first style
        // and look.
        if (m_selected == selected)
            return;
        m_selected = selected;
        m_label->setStyleFn(studioStyle([selected](const StudioPalette &p) { return studioSans(selected ? 600 : 500, p.ink, 12.5); }));
        // The callbacks hold only the flag and take their colours from the palette they are
        // handed. An unselected chip has no fill at all, just the plain line.
        setLook([selected](const StudioPalette &p) {
            return StudioTap::Look{selected ? std::optional<QColor>(p.selectedFill) : std::nullopt, selected ? p.lineActive : p.line};
        });
        setChecked(selected);
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        // The label as the selected weight draws it: the chip keeps one width either way.
        const qreal text = ds::textSize(studioSans(600, Qt::black, 12.5), m_label->text()).width();
        // Text width rounded up, 14 + 6 for the logo and its gap, 24 for the side padding of 12 +
        // 12, and 2 more. A text 30.2 wide beside a logo gives 31 + 20 + 24 + 2 = 77.
        return {int(std::ceil(text)) + (m_logo ? 14 + 6 : 0) + 24 + 2, 30};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QString m_tooltip;
    bool m_logo;
    std::optional<bool> m_selected;
    DsText *m_label;
};

} // namespace

// ------------------------------------------------------------------ the painted list

AddToCampaignsCampaignList::AddToCampaignsCampaignList(AddToCampaignsState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("studio-publish-campaigns"));
    setAccessibleName(QStringLiteral("Campaigns"));
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    ds::repaintOnThemeChange(this);
    // The cursor is given no rows, only callbacks that read m_items by index. An index means
    // something only until the next rebuild(), which is why keyOf() names the rows by id.
    // Activating a row and toggling it both end in act() and differ only in its check flag.
    m_keys = new item_keys::ListCursor(this, {.count = [this] { return int(m_items.size()); },
                                              .key = [this](int i) { return keyOf(i); },
                                              .rowRect = [this](int i) { return m_items.at(i).rect; },
                                              .isStop = [this](int i) { return isStop(i); },
                                              .activate = [this](int i) { act(i, false); },
                                              .toggle = [this](int i) { act(i, true); },
                                              .expand = [this](int i, bool open) { expand(i, open); },
                                              // A row that comes into view brings its platform's
                                              // heading along when it is the first under it.
                                              .reveal = [this](int i) {
                                                  // With a heading at 0 to 29 and its first campaign
                                                  // at 30 to 87, the area revealed is 0 to 87. For a
                                                  // campaign further down the group the item before it
                                                  // is no heading, and its own rect is enough.
                                                  QRect rect = m_items.at(i).rect;
                                                  if (i > 0 && m_items.at(i - 1).kind == Kind::header)
                                                      rect.setTop(m_items.at(i - 1).rect.top());
                                                  item_keys::reveal(this, rect);
                                              }});
    installEventFilter(this); // after the cursor's: sees the keys first
}

bool AddToCampaignsCampaignList::eventFilter(QObject *watched, QEvent *event)
{
    // The ring shows the keyboard's row once the keyboard works the list, not after a click.
    if (watched == this) {
        if (event->type() == QEvent::FocusIn)
            m_ringShown = static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason;
        else if (event->type() == QEvent::KeyPress && !m_ringShown) {
            // The key is only noticed here, not consumed: the base class returns false below, so
            // the same press goes on to the cursor's filter. The repaint is needed because the
            // ring may appear without the current row changing.
            m_ringShown = true;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

int AddToCampaignsCampaignList::ringItem() const
{
    return m_ringShown ? m_keys->ringRow() : -1;
}

QVariant AddToCampaignsCampaignList::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // QScrollArea::ensureWidgetVisible() asks its child for this rectangle, so focus that arrives
    // by Tab scrolls to the current row instead of to some part of a very tall widget. Without a
    // current row the base class answers.
    if (query == Qt::ImCursorRectangle)
        if (const int row = m_keys->current(); row >= 0)
            return m_items.at(row).rect;
    return QWidget::inputMethodQuery(query);
}

QString AddToCampaignsCampaignList::keyOf(int item) const
{
    // The prefix keeps the kinds apart, and an ad set's key also carries its campaign: ad set 4 of
    // campaign 17 is "a:17/4". Items that can't be stops get an empty key. The notes at the end of
    // the list have campaign -1, hence the test before m_shown is read.
    const Item &it = m_items.at(item);
    const QString campaign = it.campaign >= 0 ? m_shown.at(it.campaign).id : QString();
    switch (it.kind) {
    case Kind::campaign: return QStringLiteral("c:") + campaign;
    case Kind::adSet: return QStringLiteral("a:") + campaign + u'/' + it.group.id;
    case Kind::failed: return QStringLiteral("f:") + campaign;
    default: return {};
    }
}

bool AddToCampaignsCampaignList::isStop(int item) const
{
    const Item &it = m_items.at(item);
    switch (it.kind) {
    // A campaign on an unknown platform is painted without a check box or chevron, so the keyboard
    // passes over it.
    case Kind::campaign: return m_shown.at(it.campaign).knownPlatform().has_value();
    case Kind::adSet:
    case Kind::failed: return true;
    default: return false;
    }
}

void AddToCampaignsCampaignList::act(int item, bool check)
{
    // Taken as a copy, so that it stays valid even if the state change below leads to a rebuild(),
    // which clears m_items.
    const Item it = m_items.at(item);
    switch (it.kind) {
    case Kind::campaign: {
        const Campaign c = m_shown.at(it.campaign);
        // The keyboard never stops on such a row, but clickAt() calls act() for whatever item was
        // hit, so the test is needed here as well.
        if (!c.knownPlatform())
            return;
        if (check) {
            // The check box: a ticked campaign is cleared, any other takes every ad set.
            m_state.toggleCampaign(c, m_state.checkOf(c) != AddToCampaignsState::Check::ticked);
        } else {
            m_state.toggleExpanded(c);
        }
        return;
    }
    case Kind::adSet:
        // An ad set has only one thing to do, so activating and toggling it come to the same and
        // the check flag isn't read.
        m_state.toggleAdGroup(m_shown.at(it.campaign), it.group);
        return;
    case Kind::failed:
        m_state.retryAdGroups(m_shown.at(it.campaign));
        return;
    default:
        return;
    }
}

void AddToCampaignsCampaignList::expand(int item, bool open)
{
    const Item &it = m_items.at(item);
    if (it.kind == Kind::campaign) {
        const Campaign c = m_shown.at(it.campaign);
        // act() flips the state, so it is called only when the row isn't yet as asked. Without the
        // comparison, "open" on an open campaign would close it.
        if (m_state.isExpanded(c.id) != open)
            act(item, false);
        return;
    }
    // Left from an ad set (or its retry) goes up to its campaign.
    if (!open && it.campaign >= 0) {
        // rebuild() puts a campaign's lines directly below its row, so walking up from the line
        // reaches that row before any other campaign's.
        for (int i = item - 1; i >= 0; --i)
            if (m_items.at(i).kind == Kind::campaign && m_items.at(i).campaign == it.campaign) {
                m_keys->setCurrent(i);
                return;
            }
    }
}

void AddToCampaignsCampaignList::rebuild()
{
    // One group per platform, in the order the platforms first appear (newest first), each
    // with its campaigns in their own order. A platform Brisko does not know is a group of its
    // own under the id as stored, never Meta's.
    const QList<Campaign> shown = m_state.shownCampaigns();
    // groups and members run in parallel. Campaigns on platforms A, B, A give groups {A, B} and
    // members {{0, 2}, {1}}, so m_shown below takes them in the order 0, 2, 1 and groupAt becomes
    // {0, 0, 1}.
    QStringList groups;
    QList<QList<int>> members; // per group, its campaigns' indices in `shown`
    for (int i = 0; i < shown.size(); ++i) {
        const QString group = groupOf(shown.at(i));
        qsizetype at = groups.indexOf(group);
        if (at < 0) {
            at = groups.size();
            groups << group;
            members.emplaceBack();
        }
        members[at] << i;
    }
    m_shown.clear();
    m_shown.reserve(shown.size());
    QList<qsizetype> groupAt; // per campaign of m_shown, its group
    groupAt.reserve(shown.size());
    for (qsizetype g = 0; g < members.size(); ++g)
        for (const int i : std::as_const(members.at(g))) {
            m_shown << shown.at(i);
            groupAt << g;
        }
    m_items.clear();
    // The rows are never laid out narrower than 200, but m_laidOutWidth keeps the real width.
    // resizeEvent() compares against that one, and with the clamped value it would rebuild at
    // every resize of a narrow list.
    const int w = std::max(200, width());
    m_laidOutWidth = width();
    int y = 0;
    for (int i = 0; i < m_shown.size(); ++i) {
        const Campaign &c = m_shown.at(i);
        // A heading goes in wherever the group changes. It stores the index of the group's first
        // campaign, from which paintEvent() gets the platform's logo.
        if (i == 0 || groupAt.at(i) != groupAt.at(i - 1)) {
            const int count = int(members.at(groupAt.at(i)).size());
            const QString name = c.knownPlatform() ? label(c.platform) : labelForId(c.platformId);
            m_items << Item{Kind::header, QRect(0, y, w, kHeader), i, {}, name.toUpper() + QStringLiteral(" \u00b7 %1").arg(count)};
            y += kHeader;
        }
        const bool open = m_state.isExpanded(c.id);
        const int picked = m_state.pickedIn(c.id);
        m_items << Item{Kind::campaign, QRect(0, y, w, kRow), i, {}, {}};
        y += kRow;
        if (open || picked > 0) {
            // A closed campaign that has picks gets here too. The call is made for it, but lines
            // are added only when the campaign is open.
            const AddToCampaignsState::AdGroupLoad &load = m_state.adGroups(c);
            if (open) {
                // Pending and failed are tested before the empty case, because an empty list of
                // groups says "none yet" only once loading has succeeded.
                if (load.state == AddToCampaignsState::Load::pending) {
                    m_items << Item{Kind::loading, QRect(0, y, w, kLine), i, {}, {}};
                    y += kLine;
                } else if (load.state == AddToCampaignsState::Load::failed) {
                    m_items << Item{Kind::failed, QRect(0, y, w, kLine + 4), i, {}, load.error};
                    y += kLine + 4;
                } else if (load.groups.isEmpty()) {
                    const QString word = PlatformCampaignVocab::of(c.platform).adSetLabel().toLower();
                    m_items << Item{Kind::empty, QRect(0, y, w, kLine), i, {},
                                    QStringLiteral("No %1s yet \u2014 add one in Campaigns first.").arg(word)};
                    y += kLine;
                } else {
                    for (const AdGroup &g : load.groups) {
                        m_items << Item{Kind::adSet, QRect(0, y, w, kLine), i, g, {}};
                        y += kLine;
                    }
                }
                // Room under the open lines, which paintEvent() counts into the campaign's block.
                // For a row at 30 with two ad sets, the lines end at 148, this makes it 154 and
                // the gap below puts the next campaign at 162.
                y += 6;
            }
        }
        y += kGap;
    }
    if (m_shown.isEmpty()) {
        // These two closing items belong to no campaign. Their index of -1 must not be used on
        // m_shown, so code that reads it tests the kind or the index first.
        m_items << Item{Kind::noMatch, QRect(0, y, w, 80), -1, {}, QStringLiteral("No campaigns match.")};
        y += 80;
    }
    if (const QString hidden = m_state.hiddenLine(); !hidden.isEmpty()) {
        const TextStyle style = studioSans(400, Qt::black, 12, {.height = 1.45});
        const QFontMetricsF fm(style.font());
        // Wrapped at w - 8 because the painting insets the text by 4 on each side; the two have to
        // match or the line breaks differ. The height gets a tenth more and then 16, 8 of which is
        // the space above the text: a bound of 25 gives 28 + 16 = 44.
        const QRectF bound = fm.boundingRect(QRectF(0, 0, w - 8, 1000), Qt::TextWordWrap, hidden);
        const int h = int(std::ceil(bound.height() * 1.1)) + 16;
        m_items << Item{Kind::hidden, QRect(0, y, w, h), -1, {}, hidden};
        y += h;
    }
    m_height = y + 4;
    // The list fixes its own height and takes its width from the scroll area. The resize this
    // brings doesn't cause another layout by itself, since resizeEvent() looks only at the width,
    // already stored above.
    setFixedHeight(m_height);
    // Called after the items and the height are in place, because the cursor's callbacks read
    // m_items.
    m_keys->rowsChanged();
    update();
}

QString AddToCampaignsCampaignList::groupOf(const Campaign &campaign)
{
    // The "?" separates an id the program doesn't know from the wire names of known platforms, so
    // the two can't share a group.
    return campaign.knownPlatform() ? toWire(campaign.platform) : QStringLiteral("?") + campaign.platformId;
}

void AddToCampaignsCampaignList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rects depend on the width alone. This test also ends the round trip in which rebuild()
    // sets the height and so causes a resize.
    if (width() != m_laidOutWidth)
        rebuild();
}

QRect AddToCampaignsCampaignList::rowOf(const QString &campaignId) const
{
    // The kind is tested first, as items without a campaign would index m_shown with -1. A
    // campaign that is filtered out gives a null rect.
    for (const Item &item : m_items)
        if (item.kind == Kind::campaign && m_shown.at(item.campaign).id == campaignId)
            return item.rect;
    return {};
}

QRect AddToCampaignsCampaignList::checkOf(const QString &campaignId) const
{
    const QRect row = rowOf(campaignId);
    // The same place where paintEvent() draws the box, 14 in and centred in height: for a row at
    // 30 it starts at y 51. Change the two together.
    return row.isEmpty() ? QRect() : QRect(row.left() + 14, row.top() + (kRow - kCheck) / 2, kCheck, kCheck);
}

QRect AddToCampaignsCampaignList::adSetLine(const QString &campaignId, const QString &adGroupId) const
{
    // Ad sets are items only while their campaign is open and loaded, so for a closed one this
    // returns a null rect.
    for (const Item &item : m_items)
        if (item.kind == Kind::adSet && m_shown.at(item.campaign).id == campaignId && item.group.id == adGroupId)
            return item.rect;
    return {};
}

void AddToCampaignsCampaignList::clickAt(QPoint pos)
{
    for (int i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        if (!item.rect.contains(pos))
            continue;
        // The keyboard goes on from the row clicked.
        if (isStop(i))
            m_keys->setCurrent(i, false);
        // The whole left 40 px of a campaign's row counts as its check box, though the box itself
        // covers only 14 to 30. A click at x 35 ticks, one at x 60 opens or closes. On other kinds
        // the flag is false.
        act(i, item.kind == Kind::campaign && pos.x() < item.rect.left() + 40);
        return;
    }
}

void AddToCampaignsCampaignList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position().toPoint());
}

//  ┌──────────────────────────────────────────────────────────────┐
//  │ [✓]  Summer sale                                  LIVE   ⌄   │  58
//  │      Sales · active · 2 ad sets picked                       │
//  │      [✓] Set 1                                    active     │  30 each when open
//  └──────────────────────────────────────────────────────────────┘
void AddToCampaignsCampaignList::paintEvent(QPaintEvent *event)
{
    const StudioPalette &pal = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painting goes in three passes: the campaigns' blocks, the other items on top of them, and
    // the keyboard's ring last. In another order a block's fill would cover its own ad sets.
    const QRect exposed = event->rect();
    const TextStyle nameStyle = studioSans(600, pal.ink, 13.5);
    const TextStyle metaStyle = studioSans(400, pal.muted, 12);
    const TextStyle pickedStyle = studioSans(500, pal.accent, 12);
    const TextStyle lineStyle = studioSans(400, pal.ink, 12.5);
    const TextStyle monoStyle = studioMono(pal.muted, 11);
    const TextStyle eyebrow = StudioEyebrow::style(pal.muted);

    // The blocks: each campaign row with its open lines, bordered together.
    for (int i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        if (item.kind != Kind::campaign)
            continue;
        // The block grows over the items that follow with the same campaign, plus the 6 px
        // rebuild() leaves below them. Rows to 87 and ad sets to 147 give a bottom of 153. A
        // closed campaign's block is just its row.
        QRect block = item.rect;
        for (int j = i + 1; j < m_items.size() && m_items.at(j).campaign == item.campaign && m_items.at(j).kind != Kind::campaign
                            && m_items.at(j).kind != Kind::header;
             ++j)
            block.setBottom(m_items.at(j).rect.bottom() + 6);
        // The test is on the whole block, not on the row: when scrolling exposes only some ad
        // sets, the background behind them still has to be painted.
        if (!block.intersects(exposed))
            continue;
        const Campaign &c = m_shown.at(item.campaign);
        const int picked = m_state.pickedIn(c.id);
        const QRect row = item.rect;
        if (const std::optional<QString> why = AddToCampaignsState::unpickableReason(c)) {
            // Listed as it is stored, with no check box: it takes no ad.
            p.setPen(QPen(pal.line, 1));
            p.setBrush(pal.sunken);
            p.drawRoundedRect(QRectF(block).adjusted(1, 1, -1, -1), 10, 10);
            const int x = row.left() + 42;
            // The logo takes the place of the check box: 14 px wide from 15, it has the same
            // middle, 22, as the 16 px box from 14.
            p.drawPixmap(QRect(row.left() + 15, row.top() + (kRow - 14) / 2, 14, 14),
                         PlatformVisuals::logoForId(c.platformId, 14, pal.muted, devicePixelRatioF()));
            ds::drawLine(p, QRectF(x, row.top() + 9, row.right() - 16 - x, 20), studioSans(600, pal.inkSoft, 13.5), pal.inkSoft, c.name);
            ds::drawLine(p, QRectF(x, row.top() + 30, row.right() - 16 - x, 18), metaStyle, pal.muted, *why);
            continue;
        }
        // A picked campaign reads as a chosen card (its ticks and its line say the rest): the blue
        // outline is the keyboard's ring alone.
        p.setPen(picked > 0 ? QPen(pal.lineActive, 1.5) : QPen(pal.line, 1));
        p.setBrush(picked > 0 ? pal.selectedFill : pal.surface);
        p.drawRoundedRect(QRectF(block).adjusted(1, 1, -1, -1), 10, 10);

        paintCheck(p, QRectF(row.left() + 14, row.top() + (kRow - kCheck) / 2.0, kCheck, kCheck), m_state.checkOf(c), pal);
        const int right = row.right() - 16;
        // Where the text has to end: 16 px for the chevron and 8 of space. In a row 500 wide,
        // right is 483 and this is 459. A LIVE tag moves it further left, so that a long name
        // stops before the tag.
        int textRight = right - 24;
        ds::drawIcon(p, QRectF(right - 16, row.top(), 16, kRow), m_state.isExpanded(c.id) ? QStringLiteral("chevron-up")
                                                                                          : QStringLiteral("chevron-down"),
                     14, pal.inkSoft);
        if (c.status == EntityStatus::active) {
            const QString live = QStringLiteral("LIVE");
            const TextStyle tag = studioMono(pal.good, 10, {.w = 600});
            // The text's width plus 7 px on either side. With a text 30 wide the tag takes 44,
            // from 415 to 459 in that same row, and the name then ends at 405.
            const qreal tw = ds::textSize(tag, live).width() + 14;
            const QRectF tagRect(textRight - tw, row.top() + (kRow - 18) / 2.0, tw, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(pal.goodSoft);
            p.drawRoundedRect(tagRect, 5, 5);
            ds::drawLine(p, tagRect, tag, pal.good, live, Qt::AlignHCenter);
            textRight = int(tagRect.left()) - 10;
        }
        const int x = row.left() + 42;
        ds::drawLine(p, QRectF(x, row.top() + 9, textRight - x, 20), nameStyle, pal.ink, c.name);
        ds::drawLine(p, QRectF(x, row.top() + 30, textRight - x, 18), picked > 0 ? pickedStyle : metaStyle,
                     picked > 0 ? pal.accent : pal.muted, metaLine(m_state, c));
    }

    for (const Item &item : m_items) {
        if (!item.rect.intersects(exposed))
            continue;
        const QRectF r(item.rect);
        switch (item.kind) {
        case Kind::header: {
            p.drawPixmap(QRect(int(r.left()) + 2, int(r.top()) + 8, 14, 14),
                         PlatformVisuals::logoForId(m_shown.at(item.campaign).platformId, 14, pal.muted, devicePixelRatioF()));
            ds::drawLine(p, QRectF(r.left() + 22, r.top() + 4, r.width() - 22, 22), eyebrow, pal.muted, item.text);
            break;
        }
        case Kind::adSet: {
            // A pick is looked up by campaign id and ad set id together, joined with a slash.
            const bool ticked = m_state.isPicked(m_shown.at(item.campaign).id + u'/' + item.group.id);
            paintCheck(p, QRectF(r.left() + 44, r.top() + 8, 14, 14),
                       ticked ? AddToCampaignsState::Check::ticked : AddToCampaignsState::Check::unticked, pal);
            // The name gives up 168 px: 68 on the left for the indent and the box, 100 on the
            // right for the status. The status is 84 wide and right-aligned, so it ends 16 from
            // the edge like the contents of the campaign's row.
            ds::drawLine(p, QRectF(r.left() + 68, r.top(), r.width() - 68 - 100, r.height()), lineStyle, pal.ink, item.group.name);
            ds::drawLine(p, QRectF(r.right() - 100, r.top(), 84, r.height()), monoStyle, pal.muted, toWire(item.group.status),
                         Qt::AlignRight);
            break;
        }
        case Kind::loading:
            paintStudioSpinner(p, QRectF(r.left() + 45, r.center().y() - 6, 12, 12), 1.6, pal.ink, pal.faint, 0.25);
            break;
        case Kind::empty:
            ds::drawLine(p, QRectF(r.left() + 44, r.top(), r.width() - 60, r.height()), metaStyle, pal.muted, item.text);
            break;
        case Kind::failed: {
            const TextStyle bad = studioSans(400, pal.bad, 12);
            const TextStyle retry = studioSans(600, pal.accent, 12);
            const qreal rw = ds::textSize(retry, QStringLiteral("Retry")).width();
            // The width of "Retry" is measured first so that the error stops 20 px before it.
            // "Retry" is only painted: a click anywhere on the line reaches act(), which starts
            // the ad sets' loading again.
            ds::drawLine(p, QRectF(r.left() + 44, r.top(), r.width() - 80 - rw, r.height()), bad, pal.bad, item.text);
            ds::drawLine(p, QRectF(r.right() - 16 - rw, r.top(), rw, r.height()), retry, pal.accent, QStringLiteral("Retry"));
            break;
        }
        case Kind::noMatch:
            ds::drawLine(p, r, studioSans(400, pal.inkSoft, 13), pal.inkSoft, item.text, Qt::AlignHCenter);
            break;
        case Kind::hidden: {
            const TextStyle style = studioSans(400, pal.muted, 12, {.height = 1.45});
            p.setFont(style.font());
            p.setPen(pal.muted);
            // The insets belong to the measuring in rebuild(): 4 on each side makes the w - 8 used
            // there, and the 8 on top is part of its extra 16.
            p.drawText(r.adjusted(4, 8, -4, 0), Qt::TextWordWrap, item.text);
            break;
        }
        case Kind::campaign:
            // Already painted in full by the first pass.
            break;
        }
    }

    // The keyboard's row: the campaign's row inside its box, or the ad set's line.
    if (const int ring = ringItem(); ring >= 0) {
        const Item &item = m_items.at(ring);
        // On an ad set the ring starts 36 in, just left of the check box at 44. A campaign's ring
        // stays 4 px inside its card, so its own outline remains visible.
        const QRectF r(item.rect);
        if (item.kind == Kind::campaign)
            item_keys::paintFocusRing(p, r.adjusted(4, 4, -4, -4), 8, this);
        else
            item_keys::paintFocusRing(p, r.adjusted(36, 2, -8, -2), 6, this);
    }
}

// ------------------------------------------------------------------ the step

AddToCampaignsWhereStep::AddToCampaignsWhereStep(AddToCampaignsState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("studio-publish-where"));
    auto *outer = studioColumn(this);
    m_body = new QWidget;
    m_whole = new QWidget;
    m_wholeColumn = studioColumn(m_whole);
    // Two pages share the column and sync() shows one of them at a time: m_body with the filters,
    // list and panel, or m_whole with a spinner or a note in place of everything.
    outer->addWidget(m_body, 1);
    outer->addWidget(m_whole, 1);
    m_whole->hide();

    auto *bodyRow = studioRow(m_body, 20);
    auto *left = new QWidget;
    auto *leftColumn = studioColumn(left, 12);
    auto *filters = new QWidget;
    auto *filterRow = studioRow(filters, 8);
    m_search = new QLineEdit;
    text_limits::limit(m_search, cloud::limits::kMaxSearchText);
    m_search->setPlaceholderText(QStringLiteral("Search campaigns"));
    m_search->setObjectName(QStringLiteral("studio-publish-search"));
    m_search->setAccessibleName(QStringLiteral("Search campaigns"));
    m_search->setFrame(false);
    // The left padding of 30 leaves room for the magnifying glass, which isn't in a layout but
    // laid over the field at x 9 and ends at 23.
    auto *field = new StudioFieldBox(m_search, {.padding = QMargins(30, 7, 10, 7)});
    auto *glass = new StudioGlyph(QStringLiteral("search"), 14, [](const StudioPalette &p) { return p.muted; }, field);
    // The glyph keeps its own size: centred on the field's fixed height.
    field->setFixedSize(240, 32);
    glass->move(9, (32 - glass->height()) / 2);
    // Otherwise a click on the glyph would stop there instead of reaching the field below it.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    filterRow->addWidget(field, 0, Qt::AlignTop);
    // The chips keep their widths: where the row is too narrow for them, they wrap.
    m_chips = new QWidget;
    // Given m_chips as its parent, the layout becomes that widget's own. syncChips() gets it back
    // through m_chips->layout().
    new ReportFlowLayout(6, false, m_chips);
    filterRow->addWidget(m_chips, 1);
    leftColumn->addWidget(filters);
    m_list = new AddToCampaignsCampaignList(state);
    m_scroll = studioScrollArea(m_list);
    // The list follows the viewport's width, and each change of it makes the list lay its rows out
    // again.
    m_scroll->setWidgetResizable(true);
    leftColumn->addWidget(m_scroll, 1);
    bodyRow->addWidget(left, 1);

    // The selection panel: built once and brought up to date in place, so that a removal keeps
    // the list where it was scrolled.
    m_panel = new QWidget;
    m_panel->setFixedWidth(280);
    auto *column = studioColumn(m_panel, 10);
    auto *head = new QWidget;
    auto *headRow = studioRow(head, 8);
    headRow->addWidget(new StudioEyebrow(QStringLiteral("SELECTED")), 1);
    m_clear = studioTextButton(QStringLiteral("Clear"), [this] { m_state.clearTargets(); });
    headRow->addWidget(m_clear);
    column->addWidget(head);
    m_count = studioText(QString(), [](const StudioPalette &p) { return studioSans(700, p.ink, 15); });
    m_count->setObjectName(QStringLiteral("studio-publish-count"));
    column->addWidget(m_count);
    m_hint = studioText(QStringLiteral("Tick ad sets on the left \u2014 in one campaign, several, or across platforms. The same "
                                       "creative goes into each as its own paused ad."),
                        [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12.5, {.height = 1.5}); }, nullptr, 6);
    column->addWidget(m_hint);
    auto *picks = new QWidget;
    m_picks = studioColumn(picks, 4);
    // Keeps the rows at the top when they are few. syncPanel() takes it out with the other layout
    // items and adds it again after the last row.
    m_picks->addStretch(1);
    m_picksArea = studioScrollArea(picks);
    m_picksArea->setObjectName(QStringLiteral("studio-publish-picks"));
    column->addWidget(m_picksArea, 1);
    column->addStretch(0);
    bodyRow->addWidget(m_panel);

    // The handler only passes the text to the state. The rows shown follow when sync() next runs.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.setQuery(text); });
    // Has to come last, as it works on nearly every widget made above.
    sync();
}

QString AddToCampaignsWhereStep::note() const { return m_note; }

void AddToCampaignsWhereStep::sync()
{
    m_state.loadCampaigns();
    // Names what fills the whole step: "spinner", "note:" with its text, or nothing when the body
    // is to be shown.
    QString key;
    QWidget *whole = nullptr;
    // Emptied on every run, so note() returns text only while a note stands in place of the step,
    // not while loading or with the list on screen.
    m_note.clear();
    if (m_state.campaignsState() == AddToCampaignsState::Load::pending) {
        key = QStringLiteral("spinner");
    } else if (m_state.campaignsState() == AddToCampaignsState::Load::failed) {
        m_note = QStringLiteral("Couldn\u2019t load campaigns: ") + m_state.campaignsError();
    } else if (const auto note = m_state.wholeNote()) {
        m_note = *note;
    }
    if (!m_note.isEmpty())
        key = QStringLiteral("note:") + m_note;
    if (!key.isEmpty()) {
        // The same key as last time leaves the widget alone, so repeated calls while loading don't
        // replace the spinner with a new one.
        if (key != m_wholeKey) {
            studioClearLayout(m_wholeColumn);
            whole = key == QLatin1String("spinner") ? studioDialogSpinner() : studioDialogEmpty(m_note);
            m_wholeColumn->addWidget(whole, 1);
            m_wholeKey = key;
        }
        m_body->hide();
        m_whole->show();
        // The chips, list and panel aren't brought up to date while they are hidden. The first
        // sync() that gets past here does it.
        return;
    }
    // Forgets the last page, so the next spinner or note is built anew even if it is the same one.
    m_wholeKey.clear();
    m_whole->hide();
    m_body->show();
    syncChips();
    m_list->rebuild();
    syncPanel();
}

StudioTap *AddToCampaignsWhereStep::chip(std::optional<AdPlatform> platform) const
{
    // Uses the keys syncChips() stores: "all" for no platform, otherwise the wire name. A platform
    // without a chip gives null.
    const auto it = m_chipByKey.find(platform ? toWire(*platform) : QStringLiteral("all"));
    return it == m_chipByKey.end() ? nullptr : it->second;
}

void AddToCampaignsWhereStep::syncChips()
{
    const QList<AddToCampaignsState::PlatformChip> platforms = m_state.platformChips();
    // Only the platforms and their order make up the keys, not the counts. A changed count
    // therefore keeps the chips, and with them the focus, and is just written into them at the
    // end.
    QStringList keys{QStringLiteral("all")};
    for (const AddToCampaignsState::PlatformChip &c : platforms)
        keys << toWire(c.platform);
    if (keys != m_chipKeys) {
        // Other platforms: the chips are made anew, the keyboard kept on the same platform's.
        QString focused;
        for (const auto &[key, chip] : m_chipByKey)
            if (chip->hasFocus())
                focused = key;
        // Deleting a widget also takes it out of its layout. The map holds dangling pointers from
        // here until the clear() that follows.
        for (const auto &[key, chip] : m_chipByKey)
            delete chip;
        m_chipByKey.clear();
        auto *all = new FilterChip(QStringLiteral("All"), std::nullopt, {}, [this] { m_state.setPlatformFilter(std::nullopt); });
        m_chipByKey.emplace(keys.first(), all);
        m_chips->layout()->addWidget(all);
        for (const AddToCampaignsState::PlatformChip &c : platforms) {
            // Copied because the tap handler lives as long as the chip, while c refers to a list
            // that ends with this function.
            const AdPlatform platform = c.platform;
            auto *chip = new FilterChip(QString::number(c.count), platform, label(platform), [this, platform] { m_state.tapPlatformChip(platform); });
            m_chipByKey.emplace(toWire(platform), chip);
            m_chips->layout()->addWidget(chip);
        }
        m_chipKeys = keys;
        // Focus goes back only if the same key still has a chip. If its platform is gone, or no
        // chip had the focus, nothing is focused.
        if (const auto it = m_chipByKey.find(focused); it != m_chipByKey.end())
            it->second->setFocus(Qt::OtherFocusReason);
    }
    // The cast holds because this function puts nothing but FilterChips into the map, and at()
    // finds each key since the chips now match the list of platforms.
    static_cast<FilterChip *>(m_chipByKey.at(QStringLiteral("all")))->setSelected(!m_state.platformFilter());
    for (const AddToCampaignsState::PlatformChip &c : platforms) {
        auto *chip = static_cast<FilterChip *>(m_chipByKey.at(toWire(c.platform)));
        chip->setLabel(QString::number(c.count));
        // With no filter set, the comparison is false for every platform, which leaves "All" as
        // the one selected chip.
        chip->setSelected(m_state.platformFilter() == c.platform);
    }
}

QWidget *AddToCampaignsWhereStep::pickRow(const AddToCampaignsTarget &target, bool title)
{
    auto *line = new QWidget;
    auto *row = studioRow(line, title ? 6 : 4);
    // A title row is the campaign's logo and name and has no remove button, a difference
    // removeButton() relies on. Any other row is one picked ad set.
    if (title) {
        line->setContentsMargins(0, 6, 0, 0);
        row->addWidget(new StudioPlatformLogo(target.campaign.platform, 14));
        row->addWidget(studioText(target.campaign.name, [](const StudioPalette &p) { return studioSans(700, p.ink, 12.5); }), 1);
        return line;
    }
    // Indents the ad set below its campaign's name, past the logo.
    row->addSpacing(20);
    row->addWidget(studioText(target.adGroup.name, [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12.5); }), 1);
    // The key is copied into the handler, which may run long after the target passed in here has
    // changed or gone.
    const QString key = target.key();
    auto *remove = new StudioTap(new StudioGlyph(QStringLiteral("x"), 13, [](const StudioPalette &p) { return p.muted; }),
                                 {.onTap = removal_guard::guarded(m_picksArea, [this, key] { m_state.removeTarget(key); }), .radius = 6, .padding = QMargins(4, 4, 4, 4),
                                  .tooltip = QStringLiteral("Remove")});
    // removeButton() finds the button by this name, so the two strings have to stay the same.
    remove->setObjectName(QStringLiteral("studio-publish-remove"));
    remove->setAccessibleName(QStringLiteral("Remove ") + target.adGroup.name);
    row->addWidget(remove);
    return line;
}

void AddToCampaignsWhereStep::syncPanel()
{
    // A reference to the state's own list, and byKey holds pointers into it. Both are good only
    // while the targets stay unchanged, so nothing in this function may alter the selection.
    const QList<AddToCampaignsTarget> &targets = m_state.targets();
    m_clear->setVisible(!targets.isEmpty());
    m_count->setText(m_state.selectionLine());
    m_hint->setVisible(targets.isEmpty());
    m_picksArea->setVisible(!targets.isEmpty());

    // Picks are grouped by campaign, the campaigns in the order of their first pick: each once,
    // whatever was picked in between.
    QStringList keys;
    QHash<QString, const AddToCampaignsTarget *> byKey;
    for (const AddToCampaignsTarget &t : targets) {
        const QString title = QStringLiteral("c:") + t.campaign.id;
        if (keys.contains(title))
            continue;
        keys << title;
        byKey.insert(title, &t);
        // Picks made in the order A1, B1, A2 give the keys c:A, A1, A2, c:B, B1. When A2 comes up
        // in the outer loop its title is already there and it is skipped.
        for (const AddToCampaignsTarget &u : targets) {
            if (u.campaign.id == t.campaign.id) {
                keys << u.key();
                byKey.insert(u.key(), &u);
            }
        }
    }
    // Same rows in the same order: layout, focus and scroll position are left untouched. The count
    // and the visibility are set before this, so they are updated either way.
    if (keys == m_pickKeys)
        return;
    // The rows that stay are moved, not made again; the keyboard on a remove button that goes
    // moves to the next one (or the one before at the end).
    QWidget *focused = QApplication::focusWidget();
    QString focusedKey;
    // Looks for the row that holds the focused widget, usually its remove button. With the focus
    // elsewhere, focusedKey stays empty and no focus is moved later.
    for (const auto &[key, row] : m_pickRowByKey)
        if (row && row->isAncestorOf(focused))
            focusedKey = key;
    while (m_picks->count() > 0)
        delete m_picks->takeAt(0); // the items only: the rows stay
    for (auto it = m_pickRowByKey.begin(); it != m_pickRowByKey.end();) {
        if (keys.contains(it->first)) {
            ++it;
        } else {
            // Deleted at once, along with its button. This is why the focused row had to be found
            // before this loop.
            delete it->second.data();
            it = m_pickRowByKey.erase(it);
        }
    }
    for (const QString &key : std::as_const(keys)) {
        // For a new key this creates an empty entry, which the next line fills. Rows that were
        // kept are used as they are and only take their new place in the layout.
        QPointer<QWidget> &row = m_pickRowByKey[key];
        if (!row)
            row = pickRow(*byKey.value(key), key.startsWith(QLatin1String("c:")));
        m_picks->addWidget(row);
    }
    m_picks->addStretch(1);
    if (!focusedKey.isEmpty() && !keys.contains(focusedKey)) {
        // Positions are looked up in m_pickKeys, which still has the order from before the change;
        // that is why it is replaced only at the very end.
        const qsizetype was = m_pickKeys.indexOf(focusedKey);
        StudioTap *next = nullptr;
        // Titles and rows that are gone have no button and are passed over. From c:A, A1, A2,
        // removing A1 moves the focus to A2. Removing A2 finds nothing after it, so the second
        // loop goes back to A1.
        for (qsizetype i = was + 1; i < m_pickKeys.size() && !next; ++i)
            next = removeButton(m_pickKeys.at(i));
        for (qsizetype i = was - 1; i >= 0 && !next; --i)
            next = removeButton(m_pickKeys.at(i));
        if (next)
            next->setFocus(Qt::TabFocusReason);
    }
    m_pickKeys = keys;
}

StudioTap *AddToCampaignsWhereStep::removeButton(const QString &key) const
{
    const auto it = m_pickRowByKey.find(key);
    // Null for a key without a row, for a row already destroyed, and for a title, in which
    // findChild() finds no such button.
    return it == m_pickRowByKey.end() || !it->second ? nullptr : it->second->findChild<StudioTap *>(QStringLiteral("studio-publish-remove"));
}

QStringList AddToCampaignsWhereStep::pickLines() const
{
    QStringList lines;
    // Goes by m_pickKeys, so the lines come in the order shown, each campaign's name followed by
    // its ad sets. The map alone wouldn't give that order.
    for (const QString &key : m_pickKeys)
        if (const auto it = m_pickRowByKey.find(key); it != m_pickRowByKey.end() && it->second)
            if (const auto *text = it->second->findChild<DsText *>())
                lines << text->text();
    return lines;
}
