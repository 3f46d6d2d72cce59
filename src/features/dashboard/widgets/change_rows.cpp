/*
 * Paints the dashboard's change history and lets the user narrow it by who made the change. A
 * ChangesBody holds the loaded feed and the chosen filter, and both setHistory and choose end in
 * rebuild, which throws the tile's widgets away and makes the chips, rows and notes again from
 * that state. Each ChangeRow paints itself without child widgets: layoutRow does the measuring for
 * its height as well as its painting, so the two agree. A filter's chip count and its rows rest on
 * the same matches test.
 */
#include "src/features/dashboard/widgets/change_rows.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/models/dash_insight.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The order here is the order of the chips from left to right. A filter missing from this list
// gets no chip, even if chipLabel knows it.
const QList<ChangeFilter> &allFilters()
{
    static const QList<ChangeFilter> filters{ChangeFilter::all, ChangeFilter::people, ChangeFilter::agent, ChangeFilter::platform};
    return filters;
}

QString iconOf(ChangeActorKind kind)
{
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added later; until then it would get the person's icon.
    switch (kind) {
    case ChangeActorKind::agent: return QStringLiteral("sparkles");
    case ChangeActorKind::brisko: return QStringLiteral("wand-sparkles");
    case ChangeActorKind::platform: return QStringLiteral("building-2");
    case ChangeActorKind::person: break;
    }
    return QStringLiteral("user");
}

// The colour serves both the small icon and the actor text beside it. A person and Brisko share
// the soft ink and differ only by icon.
QColor toneOf(ChangeActorKind kind, const DashTokens &t)
{
    switch (kind) {
    case ChangeActorKind::agent: return t.s1();
    case ChangeActorKind::platform: return t.muted();
    case ChangeActorKind::person:
    case ChangeActorKind::brisko: break;
    }
    return t.softInk();
}

QStringList labelsOf(const QList<AdPlatform> &platforms)
{
    QStringList labels;
    for (AdPlatform p : platforms)
        labels << label(p);
    return labels;
}

// Row geometry: the title wraps in the middle column; values and the actor line below it.
struct RowLayout {
    // 14 of left margin, a 16 wide logo and a gap of 10 put the text at 40. The column stays there
    // when an entry has no platform, so titles line up.
    qreal textLeft = 14 + 16 + 10;
    qreal textWidth = 0;
    qreal timeWidth = 0;
    QStringList titleLines;
    qreal titleLine = 0;
    bool values = false;
    qreal height = 0;
};

TextStyle titleStyle() { return BriskoType::sans(600, 12.5, {.height = 1.4}); }
TextStyle timeStyle() { return BriskoType::mono(10.5); }

// Pure measuring, with no painter needed, so heightForWidth can call it before the row is ever
// shown. Any change to the vertical steps in paintEvent has to be made in the height sum here too,
// or the last line is cut off or leaves a gap.
RowLayout layoutRow(const ChangeEntry &e, qreal width, const QString &time)
{
    RowLayout l;
    l.timeWidth = ds::textSize(timeStyle(), time).width();
    // What is left after the text's left edge, a gap of 8, the time and the right margin of 14: a
    // 360 wide row with a 60 wide time leaves 360 - 40 - 8 - 60 - 14 = 238. The floor of 40 keeps
    // the wrapping width positive in a very narrow row.
    l.textWidth = std::max<qreal>(40, width - l.textLeft - 8 - l.timeWidth - 14);
    const TextStyle title = titleStyle();
    l.titleLine = title.lineHeight();
    QTextLayout text(e.title, title.font());
    text.beginLayout();
    // QTextLayout only decides where the title breaks; the pieces are kept as strings and painted
    // one by one later. Trimming drops the space a wrapped line ends with.
    for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
        line.setLineWidth(l.textWidth);
        l.titleLines << e.title.mid(line.textStart(), line.textLength()).trimmed();
    }
    text.endLayout();
    // An empty title still takes one line, so the time beside it has its place and the actor line
    // does not move up.
    if (l.titleLines.isEmpty())
        l.titleLines << QString();
    // One known side is enough for the values line; paintEvent puts a dash for the other.
    l.values = e.from || e.to;
    // Margins of 9 at top and bottom, the title lines, then 3 + 16 for each line below. With one
    // title line of 17.5 that is 54.5, and 73.5 with values; heightForWidth rounds up to 55 and
    // 74.
    l.height = 9 + l.titleLines.size() * l.titleLine + (l.values ? 3 + 16 : 0) + 3 + 16 + 9;
    return l;
}

// A filter chip: its label and the count it keeps.
class FilterChip : public DashControl {
public:
    FilterChip(QString label, int count, bool chosen, Action action)
        : m_label(std::move(label)), m_count(QString::number(count)), m_chosen(chosen)
    {
        setAction(std::move(action));
        setAccessibleName(m_label);
    }
    QSize naturalSize() const override
    {
        // The paddings match paintEvent: 10, label, 5, count, 10. A label 30 wide and a count 12
        // wide make a chip of 67.
        const qreal w = 10 + ds::textSize(BriskoType::sans(600, 12), m_label).width() + 5
            + ds::textSize(BriskoType::mono(10.5), m_count).width() + 10;
        return QSize(int(std::ceil(w)), 24);
    }
    bool isChosen() const { return m_chosen; }
    QString label() const { return m_label; }
    QString count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_chosen || isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_chosen ? t.activeFill() : t.hoverFill());
            p.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        const TextStyle label = BriskoType::sans(600, 12);
        const qreal lw = ds::textSize(label, m_label).width();
        ds::drawLine(p, QRectF(10, 0, lw + 1, height()), label, m_chosen ? t.strongInk() : t.softInk(), m_label);
        // The count starts after the label and the gap of 5, and its box runs to the chip's edge,
        // so the right padding serves as slack for rounding.
        ds::drawLine(p, QRectF(10 + lw + 5, 0, width() - lw - 15, height()), BriskoType::mono(10.5), t.muted(), m_count);
    }

private:
    QString m_label;
    QString m_count;
    bool m_chosen;
};

} // namespace

// ---- ChangeRow -----------------------------------------------------------------------------

QString ChangeRow::timeLabel(const QDateTime &at, const QDateTime &now)
{
    // Both moments are turned to local time before their dates are compared, so the day changes at
    // the user's midnight. At 00:10 an entry made at 23:50 is already "Yest.", though only twenty
    // minutes old.
    const QDateTime local = at.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today)
        return QStringLiteral("Today ") + local.toString(QStringLiteral("HH:mm"));
    if (local.date() == today.addDays(-1))
        return QStringLiteral("Yest. ") + local.toString(QStringLiteral("HH:mm"));
    return QLocale().toString(local.date(), QStringLiteral("MMM d"));
}

// Builds the line from up to three parts. Without a name, a platform change falls back to the
// platform's label and any other kind to "Someone"; "via Brisko" needs a name to follow. Names are
// wrapped in bidi isolates so that a right-to-left name cannot reorder the separators and words
// around it.
QString ChangeRow::actorText(const ChangeEntry &e)
{
    QStringList parts;
    if (e.actor && !e.actor->isEmpty())
        parts << bidi::isolate(*e.actor);
    else if (e.actorKind == ChangeActorKind::platform)
        parts << (e.platform ? label(*e.platform) : QStringLiteral("Platform"));
    else
        parts << QStringLiteral("Someone");
    if (e.actorKind == ChangeActorKind::brisko && e.actor && !e.actor->isEmpty())
        parts << QStringLiteral("via Brisko");
    if (e.approvedBy && !e.approvedBy->isEmpty())
        parts << QStringLiteral("approved by ") + bidi::isolate(*e.approvedBy);
    return parts.join(QStringLiteral(" · "));
}

ChangeRow::ChangeRow(ChangeEntry entry, Clock now, QWidget *parent) : QWidget(parent), m_entry(std::move(entry))
{
    // The clock is read once, here, and an empty clock means the system time. The text is kept as
    // a property that measuring and painting both read, so the width set aside for the time fits
    // the text drawn.
    const QString time = timeLabel(m_entry.at, now ? now() : QDateTime::currentDateTime());
    setProperty("timeLabel", time);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ds::repaintOnThemeChange(this);
}

int ChangeRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutRow(m_entry, width, property("timeLabel").toString()).height));
}

QSize ChangeRow::sizeHint() const
{
    // The hint is never narrower than 360, and its height belongs to the wider of that and the
    // present width: a row 500 wide reports the height of its title wrapped for 500.
    return QSize(360, heightForWidth(std::max(width(), 360)));
}

void ChangeRow::paintEvent(QPaintEvent *)
{
    // From here y runs down the row as a cursor, in the same steps layoutRow added up for the
    // height.
    const DashTokens t = DashTokens::of(this);
    const QString time = property("timeLabel").toString();
    const RowLayout l = layoutRow(m_entry, width(), time);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.grid(), 1));
    // Half a pixel down, a one pixel pen fills exactly the top pixel row instead of blurring over
    // two.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    if (m_entry.platform)
        p.drawPixmap(QPointF(14, 9 + 1), PlatformVisuals::logo(*m_entry.platform, 16, devicePixelRatioF()));
    qreal y = 9;
    for (const QString &line : l.titleLines) {
        ds::drawLine(p, QRectF(l.textLeft, y, l.textWidth, l.titleLine), titleStyle(), t.strongInk(), line);
        y += l.titleLine;
    }
    if (l.values) {
        y += 3;
        const TextStyle before = BriskoType::mono(11);
        const QString from = m_entry.from.value_or(QStringLiteral("—"));
        const QString to = m_entry.to.value_or(QStringLiteral("—"));
        // 23 is the arrow's 11 with a gap of 6 on each side. The old value gets at most half of
        // the rest, so a long one cannot push out the new value: a text width of 223 leaves 200,
        // so the old value stops at 100 and is elided.
        const qreal room = std::max<qreal>(0, l.textWidth - 23);
        const qreal fromWidth = std::min(ds::textSize(before, from).width(), room / 2);
        // Drawn by hand rather than with ds::drawLine because the old value needs a struck-through
        // font; the eliding is measured with that same font.
        QFont struck = before.font();
        struck.setStrikeOut(true);
        p.setFont(struck);
        p.setPen(t.muted());
        const QFontMetricsF fm(struck);
        p.drawText(QRectF(l.textLeft, y, fromWidth + 1, 16), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(from, Qt::ElideRight, fromWidth + 1));
        qreal x = l.textLeft + fromWidth + 6;
        ds::drawIcon(p, QRectF(x, y, 11, 16), QStringLiteral("arrow-right"), 11, t.muted());
        x += 11 + 6;
        ds::drawLine(p, QRectF(x, y, std::max<qreal>(0, l.textLeft + l.textWidth - x), 16), BriskoType::mono(11, {.weight = 600}),
                     t.strongInk(), to);
        y += 16;
    }
    y += 3;
    const QColor tone = toneOf(m_entry.actorKind, t);
    ds::drawIcon(p, QRectF(l.textLeft, y, 11, 16), iconOf(m_entry.actorKind), 11, tone);
    const TextStyle actorStyle = BriskoType::sans(600, 11.5);
    const QString actor = actorText(m_entry);
    qreal x = l.textLeft + 11 + 4;
    const qreal right = l.textLeft + l.textWidth;
    // The actor may use the whole text width but not run under the time. The entity gets only what
    // remains, and is left out when the actor has filled the line.
    const qreal actorWidth = std::min(ds::textSize(actorStyle, actor).width() + 1, std::max<qreal>(0, right - x));
    ds::drawLine(p, QRectF(x, y, actorWidth, 16), actorStyle, tone, actor);
    x += actorWidth;
    if (m_entry.entity && !m_entry.entity->isEmpty() && x < right) {
        const TextStyle entityStyle = BriskoType::sans(400, 11.5);
        const qreal dot = ds::textSize(entityStyle, QStringLiteral("  ·  ")).width();
        ds::drawLine(p, QRectF(x, y, dot, 16), entityStyle, t.muted(), QStringLiteral("  ·  "));
        x += dot;
        ds::drawLine(p, QRectF(x, y, std::max<qreal>(0, right - x), 16), entityStyle, t.softInk(), *m_entry.entity);
    }
    // Shares the top and the height of the first title line, so the time sits beside that line
    // however far the title wraps.
    ds::drawLine(p, QRectF(width() - 14 - l.timeWidth, 9, l.timeWidth + 1, l.titleLine), timeStyle(), t.muted(), time,
                 Qt::AlignRight);
}

// ---- ChangesBody ---------------------------------------------------------------------------

QString ChangesBody::chipLabel(ChangeFilter filter)
{
    switch (filter) {
    case ChangeFilter::all: return QStringLiteral("All");
    case ChangeFilter::people: return QStringLiteral("People");
    case ChangeFilter::agent: return QStringLiteral("Agent");
    case ChangeFilter::platform: break;
    }
    return QStringLiteral("Platform");
}

// Counts the whole feed, whatever chip is chosen and before the row limit: with 12 matching
// entries and a limit of 5 the chip says 12 above five rows.
int ChangesBody::countOf(const ChangeFeed &feed, ChangeFilter filter)
{
    return int(std::count_if(feed.changes.cbegin(), feed.changes.cend(), [filter](const ChangeEntry &e) { return matches(filter, e); }));
}

// The note on platforms without a change log comes before the one on failed loads, and either is
// left out when its list is empty. One platform reads "has ... it", two read "A and B have ...
// them".
QStringList ChangesBody::notesOf(const ChangeFeed &feed)
{
    QStringList notes;
    if (!feed.unsupported.isEmpty()) {
        const bool one = feed.unsupported.size() == 1;
        notes << labelsOf(feed.unsupported).join(QStringLiteral(" and ")) + (one ? QStringLiteral(" has") : QStringLiteral(" have"))
                + QStringLiteral(" no change-log API; only changes made through Brisko appear for ")
                + (one ? QStringLiteral("it") : QStringLiteral("them")) + QLatin1Char('.');
    }
    if (!feed.errors.isEmpty())
        notes << labelsOf(feed.errors).join(QStringLiteral(", ")) + QStringLiteral(" history failed to load.");
    return notes;
}

ChangesBody::ChangesBody(Loadable<ChangeFeed> history, int limit, ChangeRow::Clock now, QWidget *parent)
    : QWidget(parent), m_history(std::move(history)), m_limit(limit), m_now(std::move(now))
{
    // The layout has to be in place before rebuild, which fetches it through layout() and fills
    // it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void ChangesBody::setHistory(Loadable<ChangeFeed> history)
{
    m_history = std::move(history);
    rebuild();
}

void ChangesBody::choose(ChangeFilter filter)
{
    // The filter is kept apart from the history, so rebuild works the same for a new choice as for
    // new data.
    m_filter = filter;
    rebuild();
}

QList<ChangeRow *> ChangesBody::rows() const
{
    QList<ChangeRow *> out;
    for (ChangeRow *row : findChildren<ChangeRow *>()) {
        // Asks isHidden, not isVisible, so the rows of a tile that is itself not on screen still
        // count.
        if (!row->isHidden())
            out.append(row);
    }
    return out;
}

// Picks one of three outcomes: loading, failed, or chips with rows and notes. Loading is tested
// first, so a feed still held from before is not shown while a new one is on its way.
void ChangesBody::rebuild()
{
    // Must be made before the layout is cleared, while the old row still has the focus. It lives
    // until the function returns, early returns included, and so spans both the old and the new
    // widgets.
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    QLayout *column = layout();
    focus_handover::clearLayout(column);
    // The chips listed here went with the layout, so the pointers must go too. The notes are
    // cleared as well, so notes() is empty while loading and after a failure.
    m_chips.clear();
    m_notes.clear();
    if (m_history.loading) {
        column->addWidget(new DashLoading(4));
        return;
    }
    if (!m_history.value) {
        column->addWidget(new DashEmpty(QStringLiteral("Change history did not load. ")
                                            + dashErrorText(m_history.error, QStringLiteral("getHomeChangeHistory")),
                                        QStringLiteral("triangle-alert")));
        return;
    }
    const ChangeFeed &feed = *m_history.value;
    m_notes = notesOf(feed);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(14, 0, 14, 8);
    chipRow->setSpacing(4);
    for (ChangeFilter f : allFilters()) {
        // The filter is captured by value, since the loop variable is gone when the chip is
        // pressed.
        auto *chip = new FilterChip(chipLabel(f), countOf(feed, f), f == m_filter, [this, f] { choose(f); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch();
    column->addWidget(chips);

    // Entries keep the feed's order; nothing is sorted here, so the row limit takes the first
    // matching ones.
    QList<ChangeEntry> kept;
    for (const ChangeEntry &e : feed.changes) {
        if (matches(m_filter, e))
            kept.append(e);
    }
    // Also reached when only the chosen filter matches nothing. The chips are already in place
    // above, so another can be picked, and the notes still follow below.
    if (kept.isEmpty()) {
        column->addWidget(new DashEmpty(QStringLiteral("No changes in the last 30 days."), QStringLiteral("history")));
    } else {
        // The template argument brings the int limit and the list's qsizetype to one type, which
        // std::min requires.
        for (qsizetype i = 0; i < std::min<qsizetype>(m_limit, kept.size()); ++i)
            column->addWidget(new ChangeRow(kept.at(i), m_now));
    }
    if (!m_notes.isEmpty()) {
        auto *notes = new QWidget;
        auto *noteColumn = new QVBoxLayout(notes);
        noteColumn->setContentsMargins(14, 6, 14, 12);
        noteColumn->setSpacing(4);
        // std::as_const keeps the loop from detaching the shared list, which would copy it.
        for (const QString &note : std::as_const(m_notes))
            noteColumn->addWidget(dashText(note, [](const DashTokens &t) { return BriskoType::sans(400, 11, {.color = t.muted(), .height = 1.4}); }, 4));
        column->addWidget(notes);
    }
}
