/*
 * Shows audience research as a card whose rows can be ticked and carries the ticked ones on to a
 * drafted proposal. The panel owns the artifact and the set of selected ids, while the row list
 * only paints them and reports toggles through callbacks. Each change of selection, folding or
 * drafting state ends in rebuild, which brings the widgets in line with the members. A footer
 * button starts a coroutine that opens the apply dialog, waits for its outcome and calls the apply
 * function it was given. Clicks on the buttons and rows are ignored while that drafting runs.
 */
#include "src/features/agent/widgets/audience_research_panel.h"

#include "src/core/ads/ad_platform.h"
#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_type.h"
#include "src/design/button_keys.h"
#include "src/features/agent/models/action_failure.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A small text link of the header: 12 px, medium weight, faint, with a click cursor. A Tab stop
// with the kit's ring; Return or Space press it as a click does.
class TextLink : public QAbstractButton {
public:
    static constexpr int kPad = 4;
    // Above and below the line: room for the ring clear of the glyphs.
    static constexpr int kPadY = 3;

    TextLink(const QString &text, std::function<void()> onClick, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button_keys::pressOnReturn(this);
        // The callback is moved into the connection, so it lives as long as the button does. An
        // empty one makes the click do nothing.
        connect(this, &QAbstractButton::clicked, this, [onClick = std::move(onClick)] {
            if (onClick)
                onClick();
        });
        ds::repaintOnThemeChange(this);
    }

    QSize sizeHint() const override
    {
        const QSizeF text = ds::textSize(style(), this->text());
        // As tall as its line and the ring's room: the header's lines below the links run on
        // under them.
        return {int(std::ceil(text.width())) + 2 * kPad, int(text.height()) + 2 * kPadY};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor color = AgentChatTokens::of(this).textFaint;
        ds::drawLine(p, QRectF(rect()).adjusted(kPad, kPadY, -kPad, -kPadY), style(), color, text(), Qt::AlignHCenter);
        if (hasFocus())
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 5, this);
    }

private:
    static TextStyle style() { return BriskoType::sans(500, 12); }
};

// The header's chevron: collapses or expands the card, from the pointer and from the keyboard.
class Chevron : public QAbstractButton {
public:
    explicit Chevron(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(18, 16);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        button_keys::pressOnReturn(this);
        // Called here although the arrow already starts up, because this also sets the accessible
        // name.
        setUp(true);
    }
    bool up() const { return m_up; }
    // The name tells what a press would do, not the present state: an upward arrow means the card
    // is open and reads "Collapse".
    void setUp(bool up)
    {
        m_up = up;
        setAccessibleName(up ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(2, 1, 14, 14), m_up ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 14,
                     AgentChatTokens::of(this).textFaint);
        if (hasFocus())
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 5, this);
    }

private:
    bool m_up = true;
};

// The header takes a click anywhere outside its links to collapse or expand the card.
class ClickableHeader : public QWidget {
public:
    ClickableHeader(QWidget *inner, std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // The inner header is placed inside this widget, so the links in it receive their own
        // clicks first and only the rest of the area reaches the handlers below.
        inner->setParent(this);
        l->addWidget(inner);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this widget the one that gets the matching release. Left
    // unaccepted, the press would go on to the parent and the release with it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the header before the release does nothing, as with a
        // button.
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The 1 px bordered box (radius 8) that clips the list of rows.
class RowBox : public QWidget {
public:
    explicit RowBox(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AgentChatTokens::of(this).border, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Gives the short form for the subtitle: a label "Google Ads" loses its last four characters and
// becomes "Google". An unknown id gives an empty string, which subtitle() leaves out.
QString platformWord(const QString &id)
{
    const std::optional<AdPlatform> platform = adPlatformTryFromId(id);
    if (!platform)
        return {};
    QString text = label(*platform);
    if (text.endsWith(QLatin1String(" Ads")))
        text.chop(4);
    return text;
}

} // namespace

// ---- ResearchRowList ----

ResearchRowList::ResearchRowList(const AudienceResearchArtifact &artifact, std::function<bool(int)> selected,
                                 std::function<void(int)> onToggle, QWidget *parent)
    : QWidget(parent), m_artifact(artifact), m_selected(std::move(selected)), m_onToggle(std::move(onToggle))
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Audiences"));
    ds::repaintOnThemeChange(this);
    // One handler serves both keyboard actions, activate and toggle. It tests m_interactive at the
    // time of the key press, so the keys go dead during drafting just as the mouse does.
    const auto tick = [this](int row) {
        if (m_interactive && m_onToggle)
            m_onToggle(row);
    };
    // The cursor keeps no rows of its own here: it asks for count, id and rectangle through these
    // callbacks. The rectangles must match the rows that paintEvent draws, or the ring and the row
    // would part.
    m_keys = new item_keys::ListCursor(this, {.count = [this] { return int(m_artifact.results.size()); },
                                              .key = [this](int row) { return m_artifact.results.at(row).id; },
                                              .rowRect = [this](int row) { return QRect(0, row * kRowHeight, width(), kRowHeight); },
                                              .activate = tick,
                                              .toggle = tick});
}

void ResearchRowList::rowsChanged() { m_keys->rowsChanged(); }

int ResearchRowList::currentRow() const { return m_keys->current(); }

int ResearchRowList::ringRow() const { return m_keys->ringRow(); }

QSize ResearchRowList::sizeHint() const { return {360, int(m_artifact.results.size()) * kRowHeight}; }

// Only stops toggling and the hover fill. The ticks stay visible, and the tooltip of the id tail
// still works.
void ResearchRowList::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Audiences show their metric. Places show type and country code, with whatever is missing or
// empty left out: "City" and "GB" give "City · GB", the type alone gives "City", and neither gives
// an empty string that takes no room in the row.
QString ResearchRowList::figureOf(const AudienceResearchRow &row, bool places)
{
    if (!places)
        return row.metricLabel();
    QStringList parts;
    for (const std::optional<QString> &part : {row.type, row.countryCode}) {
        if (part && !part->isEmpty())
            parts << *part;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Repeats the geometry paintEvent uses for the tail: the same font, the same text and the same 10
// px right margin. A change to one needs the other, or the tooltip would answer beside the text.
QRectF ResearchRowList::tailRect(int row) const
{
    const QFont mono = BriskoType::mono(11).font();
    const QString tail = AudienceResearchPanel::idTail(m_artifact.results.at(row).id);
    const qreal w = QFontMetricsF(mono).horizontalAdvance(tail);
    return {width() - 10 - w, qreal(row * kRowHeight), w, qreal(kRowHeight)};
}

//  ┌──────────────────────────────────────────────────┐
//  │ ☑  name …                      1.2M–1.5M   ··1234 │  34 px, 10 × 8 inset
//  ├──────────────────────────────────────────────────┤  divider except above the first
void ResearchRowList::paintEvent(QPaintEvent *event)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool places = m_artifact.isLocationCategory();
    const QFont nameFont = BriskoType::sans(500, 13).font();
    const QFont figureFont = BriskoType::mono(11.5).font();
    const QFont tailFont = BriskoType::mono(11).font();
    // Only rows touching the exposed area are painted. With rows of 34 px, an area from y 40 to
    // 100 gives rows 1 and 2. The upper bound is one less than the row count, so an empty list
    // gives -1 and the loop does not run.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(int(m_artifact.results.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i) {
        const AudienceResearchRow &row = m_artifact.results.at(i);
        const QRectF r(0, i * kRowHeight, width(), kRowHeight);
        if (i == m_hovered && m_interactive)
            p.fillRect(r, t.surfaceMuted);
        if (i > 0)
            p.fillRect(QRectF(0, r.top(), width(), 1), t.divider);
        // Check box.
        const QRectF box(10.5, r.top() + (kRowHeight - 16) / 2.0 + 0.5, 15, 15);
        const bool ticked = m_selected(i);
        p.setPen(QPen(ticked ? t.ink : t.fieldBorder, 1));
        p.setBrush(ticked ? t.ink : t.field);
        p.drawRoundedRect(box, 4, 4);
        if (ticked)
            ds::drawIcon(p, box, QStringLiteral("check"), 11, t.onInk);
        // Tail, figure, name from the right.
        qreal right = width() - 10;
        const QString tail = AudienceResearchPanel::idTail(row.id);
        p.setFont(tailFont);
        p.setPen(t.textFaint);
        const qreal tailWidth = QFontMetricsF(tailFont).horizontalAdvance(tail);
        p.drawText(QRectF(right - tailWidth, r.top(), tailWidth, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, tail);
        right -= tailWidth + 10;
        const QString figure = figureOf(row, places);
        if (!figure.isEmpty()) {
            p.setFont(figureFont);
            p.setPen(t.textMuted);
            const qreal w = QFontMetricsF(figureFont).horizontalAdvance(figure);
            p.drawText(QRectF(right - w, r.top(), w, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, figure);
            right -= w + 10;
        }
        const qreal left = 10 + 16 + 10;
        p.setFont(nameFont);
        p.setPen(t.text);
        const QString name = places ? row.displayName() : row.name;
        // In a very narrow list the right edge can pass the left one. The width is held at zero
        // then, and a name that does not fit ends in an ellipsis.
        p.drawText(QRectF(left, r.top(), std::max<qreal>(0, right - left), kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, std::max<qreal>(0, right - left)));
        if (i == m_keys->ringRow())
            item_keys::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 6, this);
    }
}

void ResearchRowList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    // The list can be taller than its rows, so a position below the last one counts as no row.
    const int hovered = row >= 0 && row < m_artifact.results.size() ? row : -1;
    if (hovered != m_hovered) {
        const int old = m_hovered;
        m_hovered = hovered;
        // Only the row left and the row entered are repainted. The -1 that stands for no row is
        // skipped.
        for (int r : {old, hovered}) {
            if (r >= 0)
                update(QRect(0, r * kRowHeight, width(), kRowHeight));
        }
    }
}

// Toggles the row under the release. The test of m_interactive comes first, so a click during
// drafting moves the keyboard cursor as little as it changes a tick.
void ResearchRowList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    if (!m_interactive || row < 0 || row >= m_artifact.results.size())
        return;
    m_keys->setCurrent(row, false); // the keyboard goes on from the row clicked
    if (m_onToggle)
        m_onToggle(row);
}

void ResearchRowList::leaveEvent(QEvent *)
{
    if (m_hovered >= 0) {
        update(QRect(0, m_hovered * kRowHeight, width(), kRowHeight));
        m_hovered = -1;
    }
}

bool ResearchRowList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        // The full id is shown only over the tail itself, since the row has room for just its last
        // characters. Anywhere else an open tooltip is closed.
        if (row >= 0 && row < m_artifact.results.size() && tailRect(row).contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_artifact.results.at(row).id, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- AudienceResearchPanel ----

QString AudienceResearchPanel::idTail(const QString &id)
{
    return QStringLiteral("\u00b7\u00b7") + (id.size() <= 4 ? id : id.right(4));
}

// Joins the names of the first two picks only, so "A", "B" and "C" give "A, B". With nothing to
// join, the fixed text is used and the name offered is not empty.
QString AudienceResearchPanel::defaultName(const QList<AudienceResearchRow> &picked)
{
    QStringList names;
    for (qsizetype i = 0; i < picked.size() && i < 2; ++i)
        names << picked.at(i).name;
    const QString joined = names.join(QStringLiteral(", "));
    return joined.isEmpty() ? QStringLiteral("Researched audience") : joined;
}

// A new campaign needs a budget on every platform, an update on none. A new ad set needs one only
// on the three platforms listed: "createAdSet" on "tiktok" gives true, on "google" false.
bool AudienceResearchPanel::needsBudget(const QString &mode, const QString &platform)
{
    if (mode == QLatin1String("update"))
        return false;
    static const QStringList perAdSet{QStringLiteral("tiktok"), QStringLiteral("pinterest"), QStringLiteral("linkedin")};
    return perAdSet.contains(platform) || mode == QLatin1String("createCampaign");
}

AudienceResearchPanel::AudienceResearchPanel(AudienceResearchArtifact artifact, QList<Campaign> campaigns, ResearchPanelDeps deps,
                                             QWidget *parent)
    : QWidget(parent), m_artifact(std::move(artifact)), m_campaigns(std::move(campaigns)), m_deps(std::move(deps))
{
    // Every row starts ticked. This has to come before the header is built, whose subtitle already
    // counts the selection.
    for (const AudienceResearchRow &row : std::as_const(m_artifact.results))
        m_selected.insert(row.id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without rows the panel hides itself and builds nothing, so m_body and the other widget
    // pointers stay unset. rebuild and setArtifact test m_body for this case before they touch a
    // widget.
    if (m_artifact.results.isEmpty()) {
        hide();
        return;
    }
    auto *card = new AgentCard({}, this);
    column->addWidget(card);

    // Header: title, subtitle and the links, the chevron at the end.
    auto *trailing = new QWidget;
    auto *links = new QHBoxLayout(trailing);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    // The links' and the chevron's own padding make up part of the gaps between them.
    m_selectLink = new TextLink(QString(), [this] { toggleAll(); }, trailing);
    links->addWidget(m_selectLink);
    // Each link has 4 px of padding on both sides, so 4 px of spacing gives 4 + 4 + 4 = 12 px
    // between the two texts.
    links->addSpacing(12 - 2 * TextLink::kPad);
    links->addWidget(new TextLink(QStringLiteral("Dismiss"), [this] {
        if (m_deps.dismiss)
            m_deps.dismiss();
    }, trailing));
    // The same sum for the chevron: 4 px of link padding, 4 px of spacing and the 2 px by which
    // the icon is inset make 10 px.
    links->addSpacing(10 - TextLink::kPad - 2);
    auto *chevron = new Chevron(trailing);
    connect(chevron, &QAbstractButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    m_chevron = chevron;
    links->addWidget(m_chevron);
    const std::optional<AdPlatform> platform = adPlatformTryFromId(m_artifact.platform);
    auto *header = new AgentCardHeader({.title = title(),
                                        .subtitle = subtitle(),
                                        .platform = platform ? std::optional(m_artifact.platform) : std::nullopt,
                                        .icon = QStringLiteral("search"),
                                        .trailing = trailing});
    m_title = header->titleLabel();
    m_subtitle = header->subtitleLabel();
    m_header = new ClickableHeader(header, [this] { setCollapsed(!m_collapsed); }, card);
    card->addChild(m_header);

    // Body: the rows in a bordered box, then the footer.
    m_body = new QWidget(card);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *boxHolder = new QWidget(m_body);
    auto *boxMargins = new QVBoxLayout(boxHolder);
    boxMargins->setContentsMargins(14, 0, 14, 12);
    auto *box = new RowBox(boxHolder);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_scroll = new QScrollArea(box);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the rows are the stop
    m_rows = new ResearchRowList(
        m_artifact, [this](int row) { return isSelected(row); }, [this](int row) { toggleRow(row); });
    // The scroll area takes ownership of the list, which was made without a parent. fitRows must
    // follow, as it sizes both.
    m_scroll->setWidget(m_rows);
    fitRows();
    boxLayout->addWidget(m_scroll);
    boxMargins->addWidget(box);
    bodyColumn->addWidget(boxHolder);

    const bool places = m_artifact.isLocationCategory();
    QList<QWidget *> actions;
    // Google places cannot be added to an existing ad set from here, so that button is left out
    // and the footer has two buttons instead of three.
    if (!(places && m_artifact.platform == QLatin1String("google")))
        actions << new AgentQuietButton(places ? QStringLiteral("Target in existing ad set") : QStringLiteral("Add to existing"),
                                        [this] { start(QStringLiteral("update")); }, true);
    actions << new AgentQuietButton(QStringLiteral("New ad set"), [this] { start(QStringLiteral("createAdSet")); }, true);
    actions << new AgentInkButton(QStringLiteral("New campaign"), [this] { start(QStringLiteral("createCampaign")); });
    // rebuild relies on this order: the last entry is the ink button that shows the busy state,
    // and all before it are merely disabled.
    m_buttons = actions;
    auto *note = new DsText(QStringLiteral("Pick audiences, then choose where they go."), [](const Theme &t) {
        return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textFaint});
    });
    note->setMaxLines(2);
    bodyColumn->addWidget(new AgentCardFooter(note, actions, m_body));
    card->addChild(m_body);
    rebuild();
}

AudienceResearchPanel::~AudienceResearchPanel()
{
    // A dialog still open goes with its panel.
    if (m_dialog)
        m_dialog->dismiss();
}

// Affects the next dialog only. One already open works on the copies that runApply put into its
// input.
void AudienceResearchPanel::setCampaigns(QList<Campaign> campaigns) { m_campaigns = std::move(campaigns); }

// Swaps in new research while keeping the user's choices: rows known before keep their tick or
// lack of it, new rows start ticked, and ids no longer present drop out. With a and b shown and
// only a ticked, a new list of a, b and c leaves a and c ticked.
void AudienceResearchPanel::setArtifact(AudienceResearchArtifact artifact)
{
    // The old ids have to be gathered before the artifact is replaced, as they alone tell a new
    // row from one the user has unticked.
    QSet<QString> before;
    for (const AudienceResearchRow &row : std::as_const(m_artifact.results))
        before.insert(row.id);
    QSet<QString> selected;
    for (const AudienceResearchRow &row : std::as_const(artifact.results)) {
        if (!before.contains(row.id) || m_selected.contains(row.id))
            selected.insert(row.id);
    }
    // The row list reads this member, so it sees the new rows once it is resized and repainted.
    m_artifact = std::move(artifact);
    m_selected = std::move(selected);
    if (!m_body)
        return; // built without rows: the shelf shows no card for such research
    if (m_title)
        m_title->setText(title());
    fitRows();
    m_rows->updateGeometry();
    // Tells the keyboard cursor about the new rows before rebuild repaints them, since the ring is
    // painted at the row the cursor reports.
    m_rows->rowsChanged();
    rebuild();
}

void AudienceResearchPanel::fitRows()
{
    const int height = int(m_artifact.results.size()) * ResearchRowList::kRowHeight;
    m_rows->setMinimumHeight(height);
    // The box is at most 232 px high, 2 of which go to its border. With 34 px rows, five take 170
    // px and show in full, while seven need 238, are held at 230 and scroll.
    m_scroll->setFixedHeight(std::min(232 - 2, height));
}

QString AudienceResearchPanel::title() const { return QStringLiteral("Audience research \u00b7 ") + m_artifact.query; }

// Accepts any row number: one outside the list counts as not selected instead of reaching past the
// end.
bool AudienceResearchPanel::isSelected(int row) const
{
    return row >= 0 && row < m_artifact.results.size() && m_selected.contains(m_artifact.results.at(row).id);
}

// Joins up to three parts, for example "12 audiences · 3 selected" when the platform is unknown
// and its word falls away. The count goes over the rows shown, not over the size of the id set.
QString AudienceResearchPanel::subtitle() const
{
    QStringList parts;
    const QString platform = platformWord(m_artifact.platform);
    if (!platform.isEmpty())
        parts << platform;
    int selectedRows = 0;
    for (int i = 0; i < m_artifact.results.size(); ++i)
        selectedRows += isSelected(i) ? 1 : 0;
    parts << QStringLiteral("%1 %2").arg(m_artifact.results.size()).arg(m_artifact.isLocationCategory() ? QStringLiteral("places")
                                                                                                        : QStringLiteral("audiences"));
    parts << QStringLiteral("%1 selected").arg(selectedRows);
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Offers "Clear" only when everything is ticked, the same test by which toggleAll decides, so the
// text and the action agree. Folded, the link is hidden and its text is empty.
QString AudienceResearchPanel::selectionLinkText() const
{
    if (m_collapsed)
        return {};
    return m_selected.size() == m_artifact.results.size() ? QStringLiteral("Clear") : QStringLiteral("Select all");
}

void AudienceResearchPanel::toggleRow(int row)
{
    if (m_drafting || row < 0 || row >= m_artifact.results.size())
        return;
    const QString &id = m_artifact.results.at(row).id;
    // remove tells whether the id was in the set. If it was, the row is now unticked; if not, it
    // gets ticked.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    rebuild();
}

void AudienceResearchPanel::toggleAll()
{
    if (m_selected.size() == m_artifact.results.size()) {
        m_selected.clear();
    } else {
        for (const AudienceResearchRow &row : std::as_const(m_artifact.results))
            m_selected.insert(row.id);
    }
    rebuild();
}

void AudienceResearchPanel::setCollapsed(bool collapsed)
{
    // Stops here when nothing changes, so collapsedChanged is called only for a real change and a
    // listener that sets the same value back causes no loop.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    rebuild();
    if (m_deps.collapsedChanged)
        m_deps.collapsedChanged(collapsed);
}

QStringList AudienceResearchPanel::buttonLabels() const
{
    QStringList out;
    for (QWidget *b : m_buttons) {
        if (auto *button = qobject_cast<QAbstractButton *>(b))
            out << button->text();
    }
    return out;
}

// Writes the whole visible state from m_collapsed, m_drafting and the selection, and can be called
// any number of times. Whoever changes one of these has to call it afterwards, as the widgets do
// not follow by themselves.
void AudienceResearchPanel::rebuild()
{
    if (!m_body)
        return;
    m_body->setVisible(!m_collapsed);
    if (m_subtitle)
        m_subtitle->setText(subtitle());
    m_selectLink->setText(selectionLinkText());
    m_selectLink->setVisible(!m_collapsed);
    static_cast<Chevron *>(m_chevron)->setUp(!m_collapsed);
    m_rows->setInteractive(!m_drafting);
    m_rows->update();
    // Runs to the last but one, because the last button shows its state through setBusy below
    // instead.
    for (qsizetype i = 0; i + 1 < m_buttons.size(); ++i)
        m_buttons.at(i)->setEnabled(!m_drafting);
    if (auto *ink = qobject_cast<AgentInkButton *>(m_buttons.last()))
        ink->setBusy(m_drafting, QStringLiteral("Drafting"));
}

void AudienceResearchPanel::start(const QString &mode)
{
    // One dialog or one draft at a time. m_dialog covers the time the dialog is open and
    // m_drafting the time after it, until the apply call has ended.
    if (m_drafting || m_dialog)
        return;
    runApply(mode);
}

// Takes the mode by value, since the caller's string may be gone by the time the coroutine
// resumes. The rows are picked before the dialog opens, so research that arrives while it is open
// does not change what gets drafted.
QCoro::Task<> AudienceResearchPanel::runApply(QString mode)
{
    QPointer<AudienceResearchPanel> self(this);
    // Copied out of the panel, so the outcome can still be reported when the panel is deleted
    // during the wait.
    const auto notice = m_deps.notice;
    QList<AudienceResearchRow> picked;
    for (int i = 0; i < m_artifact.results.size(); ++i) {
        if (isSelected(i))
            picked << m_artifact.results.at(i);
    }
    if (picked.isEmpty()) {
        if (notice)
            notice(QStringLiteral("Select at least one audience row."));
        co_return;
    }
    AudienceApplyInput input;
    input.mode = mode;
    input.platform = m_artifact.platform;
    input.category = m_artifact.category;
    input.query = m_artifact.query;
    input.selectedCount = int(picked.size());
    // The panel holds campaigns of several platforms, while the dialog expects only those of the
    // research's own.
    for (const Campaign &c : std::as_const(m_campaigns)) {
        if (c.platformId == m_artifact.platform)
            input.campaigns << c;
    }
    input.loadAdGroups = m_deps.loadAdGroups;
    input.defaultName = defaultName(picked);
    input.needsBudget = needsBudget(mode, m_artifact.platform);
    m_dialog = new AudienceApplyDialog(this, std::move(input));
    m_dialog->open();
    auto finished = signalOrGone(m_dialog.data(), &AudienceApplyDialog::finished);
    const std::optional<MaybeApplyResult> result = co_await finished;
    // The panel may have been deleted while the dialog was open, so no member may be touched
    // before this test.
    if (!self)
        co_return;
    m_dialog = nullptr; // closed: another can open while this one is deleted
    // Two levels of optional: the outer one is empty when no signal value arrived, the inner one
    // when the dialog was cancelled. Either way nothing is drafted, and no notice is given.
    if (!result || !*result)
        co_return;
    QList<QVariantMap> rows;
    for (const AudienceResearchRow &row : std::as_const(picked))
        rows << row.toApplyPayload();
    // Copied like the notice, so the function object stays alive in the coroutine while its task
    // runs, even without the panel. The rows and the result are kept as locals for the same
    // reason.
    const auto apply = m_deps.apply;
    AudienceApplyResult chosen = **result;
    m_drafting = true;
    rebuild();
    try {
        // Thrown inside the try, so a panel without an apply function reports through the same
        // notice as a failed draft and goes on to leave the drafting state.
        if (!apply)
            throw std::runtime_error("Drafting is not available here.");
        co_await apply(mode, rows, chosen);
        if (notice)
            notice(QStringLiteral("Queued for approval"));
    } catch (const std::exception &e) {
        if (notice)
            notice(QStringLiteral("Could not draft apply: ") + action_failure::messageOf(e, QStringLiteral("[agent] draft apply failed:")));
    }
    // The notices above need no panel, but the state below does. Both success and failure come
    // through here, so the buttons are enabled again in either case.
    if (!self)
        co_return;
    m_drafting = false;
    rebuild();
}
