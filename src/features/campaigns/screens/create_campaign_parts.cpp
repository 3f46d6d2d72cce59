/*
 * Draws and wires the frame of the create-campaign sheet: the header, the rail with the tree of
 * campaign, ad sets and ads, and the footer with its publish button. The widgets hold no draft of
 * their own. State is pushed in through setContent(), setRows() and setState(), and clicks leave
 * through the callbacks given at construction. The rail keeps its row widgets while the tree has
 * the same shape and rebuilds them otherwise. Its menu can outlive a rebuild or the rail itself,
 * so it works on copies and a guarded pointer.
 */
#include "src/features/campaigns/screens/create_campaign_parts.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitleJoin = QStringLiteral("  ›  ");

TextStyle eyebrowStyle() { return BriskoType::sans(600, 12); }

} // namespace

// Below 720 the sheet fills the window; above, it takes nine tenths within 720 to 1180. A window
// of 750 gives 675, raised to 720; 1000 gives 900; 1400 gives 1260, cut to 1180.
int wizardSheetWidth(int windowWidth)
{
    if (windowWidth < 720)
        return windowWidth;
    return std::clamp(int(windowWidth * 0.9), 720, 1180);
}

// ---- header --------------------------------------------------------------------------------------

WizardHeader::WizardHeader(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_close(new DsIconButton(QStringLiteral("x"), 18, QStringLiteral("Close"), this))
{
    setFixedHeight(68);
    connect(m_close, &QAbstractButton::clicked, this, std::move(onClose));
    ds::repaintOnThemeChange(this);
}

void WizardHeader::setContent(const Content &content)
{
    // Equal content ends here, so callers can push the state on every change without causing a
    // repaint.
    if (content == m_content)
        return;
    m_content = content;
    // The sheet cannot be closed from here while a submission is running; the footer disables its
    // own Close button in the same way.
    m_close->setEnabled(!content.busy);
    update();
}

QString WizardHeader::eyebrowText() const
{
    return QStringLiteral("Create · ") + label(m_content.platform);
}

// The whole title as one string, joined as paintEvent() draws it but without the shortening that a
// narrow header brings.
QString WizardHeader::titleText() const
{
    return m_content.adSetName.isEmpty() ? m_content.campaignTitle : m_content.campaignTitle + kTitleJoin + m_content.adSetName;
}

void WizardHeader::paintEvent(QPaintEvent *)
{
    // [tile] Create · Meta Ads                               [x]
    //        Campaign title  ›  Ad set
    const Theme &t = ds::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int left = 24;
    // Placed before the text is laid out, because textRight below is measured from the button's
    // left edge.
    m_close->move(width() - 20 - m_close->width(), (height() - m_close->height()) / 2);
    // In the fixed height of 68 the tile spans 16 to 52. The eyebrow line then takes 15 to 32 and
    // the title 32 to 54, so the two lines meet without overlapping.
    const QRectF tile(left, (height() - 36) / 2.0, 36, 36);
    QColor tint = PlatformVisuals::brandColor(m_content.platform);
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(tile, 9, 9);
    const QPixmap logo = PlatformVisuals::logo(m_content.platform, 18, devicePixelRatioF());
    p.drawPixmap(QPointF(tile.center().x() - 9, tile.center().y() - 9), logo);

    const qreal textLeft = tile.right() + 12;
    const qreal textRight = m_close->x() - 12;
    ds::drawLine(p, QRectF(textLeft, tile.top() - 1, textRight - textLeft, 17), eyebrowStyle(), t.colors.mutedText, eyebrowText());
    // The campaign's title is heavier while the campaign itself is being edited. The same style
    // must be used for measuring and drawing the head below, or the ad set's name would start in
    // the wrong place.
    const TextStyle campaignStyle = BriskoType::sans(m_content.campaignFocused ? 800 : 600, 16);
    const QRectF titleBox(textLeft, tile.top() + 16, textRight - textLeft, 22);
    if (m_content.adSetName.isEmpty()) {
        ds::drawLine(p, titleBox, campaignStyle, t.colors.ink, m_content.campaignTitle);
        return;
    }
    // The campaign keeps at most 60 % of the line; the ad set gets the rest.
    const QString head = m_content.campaignTitle + kTitleJoin;
    // The join counts as part of the campaign's share. In a box 500 wide a head of 200 leaves 300
    // for the ad set, while a head of 400 is held to 300 and leaves 200.
    const qreal headWidth = std::min(ds::textSize(campaignStyle, head).width(), titleBox.width() * 0.6);
    ds::drawLine(p, QRectF(titleBox.left(), titleBox.top(), headWidth, titleBox.height()), campaignStyle, t.colors.ink, head);
    ds::drawLine(p, titleBox.adjusted(headWidth, 0, 0, 0), BriskoType::sans(700, 16), t.colors.ink, m_content.adSetName);
}

// ---- tree rows -----------------------------------------------------------------------------------

WizardTreeItem::WizardTreeItem(const WizardTreeRow &row, QWidget *parent)
    : QAbstractButton(parent)
    , m_row(row)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
    // The More button is made here once, by the row's kind, and setRow() neither adds nor removes
    // it. A widget must therefore keep its kind for life, which WizardRail::setRows() sees to.
    if (row.kind == WizardTreeRow::Kind::adSet) {
        m_more = new DsIconButton(QStringLiteral("ellipsis"), 15, QStringLiteral("More"), this);
        m_more->setBoxSize(QSize(24, 24));
        m_more->setIconColor([](const Theme &t) { return t.colors.mutedText; });
    }
    ds::repaintOnThemeChange(this);
}

void WizardTreeItem::setRow(const WizardTreeRow &row)
{
    if (row == m_row)
        return;
    m_row = row;
    update();
}

void WizardTreeItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void WizardTreeItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void WizardTreeItem::resizeEvent(QResizeEvent *)
{
    // Centred in the height and 6 from the right edge; paintEvent() keeps the text clear of this
    // place.
    if (m_more)
        m_more->move(width() - 6 - m_more->width(), (height() - m_more->height()) / 2);
}

void WizardTreeItem::paintEvent(QPaintEvent *)
{
    const Theme &t = ds::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The kind's number is both the indent step and the index into the icons below: 0, 1 and 2
    // give indents of 0, 14 and 28. Reordering the kinds or adding one means changing the icon
    // list too.
    const int depth = int(m_row.kind);
    const QRectF box = QRectF(rect()).adjusted(depth * 14, 2, 0, -2);
    if (m_row.selected) {
        QColor fill = t.scheme.primary;
        fill.setAlphaF(t.isDark() ? 0.2 : 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
    } else if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.softFill);
        p.drawRoundedRect(box, 8, 8);
    }
    // The kit's ring, also on the selected row (a fill alone would not show the keyboard there).
    if (hasFocus()) // within what the rail shows of the row (its scroll area clips the right end)
        item_keys::paintFocusRing(p, box.intersected(QRectF(visibleRegion().boundingRect())).adjusted(1, 1, -1, -1), 7, this);
    const QColor ink = m_row.selected ? t.scheme.primary : t.colors.ink;
    static const QString icons[] = {QStringLiteral("megaphone"), QStringLiteral("users"), QStringLiteral("image")};
    ds::drawIcon(p, QRectF(box.left() + 8, box.top(), 18, box.height()), icons[depth], 15, ink);
    // The right end of the text moves left for whatever stands there. In a complete ad set row 240
    // wide it starts at 240 - 8 - 26 = 206, the check mark takes 188 to 206, and the text ends at
    // 184.
    qreal right = box.right() - 8 - (m_more ? 26 : 0);
    if (m_row.complete) {
        ds::drawIcon(p, QRectF(right - 18, box.top(), 18, box.height()), QStringLiteral("circle-check"), 14, t.colors.success);
        right -= 22;
    }
    const qreal left = box.left() + 32;
    ds::drawLine(p, QRectF(left, box.top() + 3, right - left, 19), BriskoType::sans(700, 13), ink, m_row.title);
    ds::drawLine(p, QRectF(left, box.top() + 21, right - left, 16), BriskoType::sans(500, 11.5), t.colors.mutedText, m_row.subtitle);
}

// ---- rail ----------------------------------------------------------------------------------------

WizardRail::WizardRail(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 18, 12, 14);
    column->setSpacing(10);
    auto *heading = new DsText(QStringLiteral("STRUCTURE"), [](const Theme &t) {
        return BriskoType::sans(700, 11, {.color = t.colors.mutedText, .letterSpacing = 1.2});
    }, this);
    heading->setContentsMargins(6, 0, 0, 0);
    column->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list paint no background, so the fill from the rail's own paintEvent()
    // shows through behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    // The stretch stays the last item of the column and keeps a short list at the top; setRows()
    // inserts in front of it.
    m_column->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    m_add = new BriskoButton(this, QString(), ButtonVariant::Secondary);
    m_add->setIconName(QStringLiteral("plus"));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // Only this action may be left empty. The select actions of the rows are called without a
        // check and must be set.
        if (m_actions.addAdSet)
            m_actions.addAdSet();
    });
    column->addWidget(m_add);
    ds::repaintOnThemeChange(this);
}

// An open menu hangs from a row of this rail, so it is closed together with it.
WizardRail::~WizardRail()
{
    if (m_popover)
        m_popover->close();
}

void WizardRail::paintEvent(QPaintEvent *)
{
    const Theme &t = ds::theme(this);
    QPainter p(this);
    p.fillRect(rect(), t.scheme.surfaceContainerLow);
}

// Brings the tree into view. Changes of text, marks or selection go into the existing widgets,
// while an added, removed or reordered row replaces them all. The menu's labels and offers are
// stored for the next openMenu(); one already open keeps its own.
void WizardRail::setRows(const QList<WizardTreeRow> &rows, const Menu &menu, const QString &addLabel)
{
    m_menu = menu;
    m_add->setText(addLabel);
    // Same shape means the same kinds and ad set ids in the same order. The sizes are compared
    // first, and the loop stops at the first difference, so the index never runs past the old
    // items.
    bool sameShape = rows.size() == m_items.size();
    for (qsizetype i = 0; sameShape && i < rows.size(); ++i)
        sameShape = rows.at(i).kind == m_items.at(i)->row().kind && rows.at(i).adSetId == m_items.at(i)->row().adSetId;
    if (sameShape) {
        // Reusing the widgets keeps the keyboard focus and the hover state on the row, and the
        // anchor of an open menu alive.
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_items.at(i)->setRow(rows.at(i));
        return;
    }
    // Out of the list at once: the new rows must not share it with the old ones until they go.
    for (WizardTreeItem *item : std::as_const(m_items)) {
        m_column->removeWidget(item);
        item->hide();
        // Deleted later, not at once: a row's click can lead back here through the select action,
        // and the row must survive until its own signal has returned.
        item->deleteLater();
    }
    m_items.clear();
    for (const WizardTreeRow &row : rows) {
        auto *item = new WizardTreeItem(row, m_column->parentWidget());
        // A copy for the handlers, which outlive both the loop and the list passed in.
        const QString id = row.adSetId;
        switch (row.kind) {
        case WizardTreeRow::Kind::campaign:
            connect(item, &QAbstractButton::clicked, this, [this] { m_actions.selectCampaign(); });
            break;
        case WizardTreeRow::Kind::adSet:
            connect(item, &QAbstractButton::clicked, this, [this, id] { m_actions.selectAdSet(id); });
            connect(item->moreButton(), &QAbstractButton::clicked, this, [this, id] { openMenu(id); });
            break;
        case WizardTreeRow::Kind::ad:
            connect(item, &QAbstractButton::clicked, this, [this, id] { m_actions.selectAd(id); });
            break;
        }
        // One before the end, in front of the stretch, so the rows keep the order of the list.
        m_column->insertWidget(m_column->count() - 1, item);
        m_items << item;
    }
}

// The content of the menu while it is open, null when there is none or it has closed.
QWidget *WizardRail::openMenuContent() const
{
    return m_popover && m_popover->isOpen() ? m_popover->content() : nullptr;
}

// Opens the menu of one ad set, anchored to the More button of its row. The row is looked up by id
// at the time of the click; an id without a row opens nothing.
void WizardRail::openMenu(const QString &adSetId)
{
    WizardTreeItem *anchor = nullptr;
    for (WizardTreeItem *item : std::as_const(m_items)) {
        // The kind is compared too, since an ad's row can carry the same ad set id and has no More
        // button to anchor to.
        if (item->row().kind == WizardTreeRow::Kind::adSet && item->row().adSetId == adSetId)
            anchor = item;
    }
    if (!anchor)
        return;
    if (m_popover)
        m_popover->close();
    // The entries may be clicked after the rail is gone, so they hold a guarded pointer to it and
    // their own copy of the menu's texts and offers.
    QPointer self(this);
    const Menu menu = m_menu;
    m_popover = ComposerPopover::open(anchor->moreButton(), [self, menu, adSetId](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Builds one line of the menu, icon and text, both faint when disabled. The action
        // receives the rail's callbacks only at the click, after the rail was found to be still
        // there.
        const auto entry = [&](const QString &text, const QString &icon, bool enabled, std::function<void(Actions &)> act) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto *glyph = new DsIconButton(icon, 14, QString(), content);
            glyph->setPlain(true);
            glyph->setBoxSize(QSize(16, 16));
            glyph->setEnabled(enabled);
            glyph->setIconColor([enabled](const Theme &t) { return enabled ? t.colors.ink : t.colors.faintText; });
            row->addWidget(glyph);
            row->addWidget(new DsText(text, [enabled](const Theme &t) {
                return BriskoType::sans(500, 13, {.color = enabled ? t.colors.ink : t.colors.faintText});
            }, content), 1);
            auto *item = new PopoverRow(content, [self, close, enabled, act] {
                if (!enabled)
                    return;
                // The menu closes before the action runs, because the action can rebuild the rows,
                // including the one the menu is anchored to.
                close();
                if (self)
                    act(self->m_actions);
            });
            item->setEnabled(enabled);
            item->setMinHeight(32);
            column->addWidget(item);
        };
        // Duplicating is always listed and merely greyed out when not offered, whereas deleting is
        // left out of the menu altogether.
        entry(menu.duplicateLabel, QStringLiteral("copy"), menu.duplicationOffered,
              [adSetId](Actions &a) { a.duplicateAdSet(adSetId); });
        if (menu.deletionOffered)
            entry(menu.deleteLabel, QStringLiteral("trash-2"), true, [adSetId](Actions &a) { a.removeAdSet(adSetId); });
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 200, {.alignRight = true, .maxHeight = 200});
}

// ---- footer --------------------------------------------------------------------------------------

WizardFooter::WizardFooter(std::function<void()> onClose, std::function<void()> onSubmit, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    m_close = new BriskoButton(this, QStringLiteral("Close"), ButtonVariant::Ghost);
    connect(m_close, &QAbstractButton::clicked, this, std::move(onClose));
    row->addWidget(m_close);
    m_status = new DsText(QString(), [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.mutedText); }, this);
    row->addWidget(m_status, 1);
    m_publish = new BriskoButton(this, QString(), ButtonVariant::Primary);
    connect(m_publish, &QAbstractButton::clicked, this, std::move(onSubmit));
    row->addWidget(m_publish);
    // The spinner sits in a layout inside the publish button, which centres it where the label was
    // while the button is busy.
    auto *inside = new QHBoxLayout(m_publish);
    inside->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(18, m_publish, AppTheme::of(this).buttons.primary.foreground);
    inside->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    ds::repaintOnThemeChange(this);
}

// Switches between idle and busy. Busy disables both buttons, puts the spinner in place of the
// label and shows the progress sentence; idle restores the label and clears the sentence, whatever
// status was passed.
void WizardFooter::setState(bool busy, const QString &publishLabel, const QString &status)
{
    m_label = publishLabel;
    m_close->setEnabled(!busy);
    m_publish->setEnabled(!busy);
    if (busy) {
        // The button's width is pinned before its text is removed, so it does not shrink around
        // the spinner. Progress calls this repeatedly while the label is already empty, hence the
        // larger of the two: pinned at 140, a later hint of 60 leaves it at 140.
        m_publish->setMinimumWidth(std::max(m_publish->minimumWidth(), m_publish->sizeHint().width()));
        m_publish->setText(QString());
    } else {
        m_publish->setText(publishLabel);
        // Released once the label is back, so a shorter label later gets a narrower button again.
        m_publish->setMinimumWidth(0);
    }
    m_spinner->setVisible(busy);
    m_status->setText(busy ? status : QString());
}

QString WizardFooter::statusText() const
{
    return m_status->text();
}

void WizardFooter::paintEvent(QPaintEvent *)
{
    const Theme &t = ds::theme(this);
    QPainter p(this);
    p.fillRect(rect(), t.scheme.surface);
    // A line one pixel high along the top edge, drawn over the fill, sets the footer off from the
    // content above.
    p.fillRect(QRect(0, 0, width(), 1), t.colors.hairline);
}
