#include "src/features/settings/screens/settings_page.h"

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/settings/screens/settings_pages.h"
#include "src/features/settings/settings_context.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {
constexpr qreal kRailWidth = 232;
constexpr int kPageMaxWidth = 680;
} // namespace

SettingsRailItem::SettingsRailItem(SettingsGroup group, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_group(group)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("settings-rail-") + settings_group::slug(group));
    setText(settings_group::label(group));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(text());
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsRailItem::sizeHint() const
{
    return {200, 30};
}

void SettingsRailItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SettingsRailItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SettingsRailItem::paintEvent(QPaintEvent *)
{
    // [ 10 | icon 15 | 10 | label … | 10 ] on a 30-high row; filled with radius 7 when lit.
    const CampaignPalette palette = CampaignPalette::of(this);
    const bool lit = m_selected || m_hovered;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (lit || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(palette.accent(), 1) : Qt::NoPen);
        painter.setBrush(lit ? (m_selected ? palette.selected() : palette.hover()) : Qt::transparent);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
    const QColor ink = lit ? palette.ink() : palette.muted();
    painter.setPen(ink);
    painter.setFont(IconFont::font(15));
    painter.drawText(QRectF(10, 0, 15, height()), Qt::AlignCenter, IconFont::glyph(settings_group::icon(m_group)));
    const TextStyle style = BriskoType::sans(m_selected ? 600 : 500, 13);
    painter.setFont(style.font());
    const QRectF labelRect(35, 0, width() - 45, height());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect.width())));
}

SettingsPage::SettingsPage(SettingsContext &context, Organisation organisation, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_organisation(std::move(organisation))
{
    setObjectName(QStringLiteral("settings-page"));
    auto *rail = new QWidget;
    auto *railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(12, 16, 12, 16);
    railLayout->setSpacing(0);
    auto *search = new WorkspaceSearchField(QStringLiteral("Search settings"),
                                            [this](const QString &text) { setRailQuery(text); },
                                            WorkspaceSearchField::fill, rail);
    search->setObjectName(QStringLiteral("settings-search"));
    railLayout->addWidget(search);
    railLayout->addSpacing(12);
    m_railList = new QWidget(rail);
    m_railLayout = new QVBoxLayout(m_railList);
    m_railLayout->setContentsMargins(0, 0, 0, 0);
    m_railLayout->setSpacing(0);
    railLayout->addWidget(m_railList);
    railLayout->addStretch(1);
    // The rail scrolls on its own when its groups are taller than the window.
    auto *railScroll = new QScrollArea;
    railScroll->setObjectName(QStringLiteral("settings-rail"));
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    railScroll->viewport()->setAutoFillBackground(false);
    rail->setAutoFillBackground(false);
    railScroll->setWidget(rail);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settings-body"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *framed = m_context.frame ? m_context.frame(railScroll, m_scroll, kRailWidth, this) : nullptr;
    if (!framed) {
        railScroll->setFixedWidth(int(kRailWidth));
        framed = new QWidget(this);
        auto *row = new QHBoxLayout(framed);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(railScroll);
        row->addWidget(m_scroll, 1);
    }
    layout->addWidget(framed);

    m_group = settings_group::fromSlug(m_context.settingsGroup ? m_context.settingsGroup() : std::nullopt);
    rebuildRail();
    rebuildBody();
}

void SettingsPage::showGroup(const std::optional<QString> &slug)
{
    const SettingsGroup group = settings_group::fromSlug(slug);
    if (group == m_group && m_groupPage)
        return;
    m_group = group;
    // A group chosen from the keyboard in the list beside the page takes the keyboard into its
    // page, as a section does; the page is made after the list, so Tab alone would not go there.
    QWidget *focus = QApplication::focusWidget();
    const bool fromList = focus && isAncestorOf(focus) && !m_scroll->isAncestorOf(focus);
    rebuildRail();
    if (fromList) {
        // The entry that had the keyboard is hidden and goes: the chosen one holds the keyboard
        // while the page gets its controls, so that nothing else picks it up meanwhile.
        for (SettingsRailItem *item : railItems()) {
            if (item->isSelected())
                item->setFocus(Qt::OtherFocusReason);
        }
    }
    rebuildBody();
    if (fromList)
        focusGroupPage();
}

void SettingsPage::setRailQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuildRail();
}

QList<SettingsRailItem *> SettingsPage::railItems() const
{
    QList<SettingsRailItem *> items;
    for (SettingsRailItem *item : m_railList->findChildren<SettingsRailItem *>())
        if (m_railLayout->indexOf(item) >= 0)
            items << item;
    return items;
}

void SettingsPage::rebuildRail()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    while (QLayoutItem *item = m_railLayout->takeAt(0)) {
        // The tapped entry may be the one going: hide it now, delete it once its signal is done.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<settings_group::RailHeading> headings = settings_group::railFor(m_query);
    for (const settings_group::RailHeading &heading : headings) {
        m_railLayout->addWidget(new DsEyebrow(heading.title, 9.5, std::nullopt, m_railList));
        m_railLayout->addSpacing(4);
        for (SettingsGroup group : heading.groups) {
            auto *item = new SettingsRailItem(group, group == m_group, m_railList);
            connect(item, &QAbstractButton::clicked, this, [this, group, item] {
                // The group shown already: chosen by keys, its entry takes the keyboard into
                // the page, as choosing another one does.
                if (group == m_group && m_groupPage) {
                    if (item->hasFocus())
                        focusGroupPage();
                    return;
                }
                // Only the controller changes; the page follows it through showGroup.
                if (m_context.selectSettingsGroup)
                    m_context.selectSettingsGroup(settings_group::slug(group));
            });
            m_railLayout->addWidget(item);
            item->show();
        }
        m_railLayout->addSpacing(14);
    }
    if (headings.isEmpty()) {
        auto *line = new DsText(settings_group::noMatchLine(m_query), [this](const Theme &) {
            return BriskoType::sans(400, 12, {.color = CampaignPalette::of(this).muted()});
        }, m_railList);
        line->setObjectName(QStringLiteral("settings-no-match"));
        line->setMaxLines(3);
        m_railLayout->addWidget(line);
    }
}

void SettingsPage::rebuildBody()
{
    // A fresh page per group: switching discards the previous page's busy flags and notices.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(32, 28, 32, 32);
    m_groupPage = makeSettingsGroupPage(m_group, m_context, m_organisation, holder);
    m_groupPage->setMaximumWidth(kPageMaxWidth);
    // At the top left: as wide as the body allows up to its limit, the rest of the width empty.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_groupPage, 1);
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch(1);
    m_scroll->setWidget(holder); // deletes the previous page
}

void SettingsPage::focusGroupPage()
{
    QWidget *holder = m_scroll->widget();
    if (!holder)
        return;
    // Once the page is laid out and its controls are shown: some show only once their data is
    // read, so it looks again every 50 ms until they do, for up to 10 s (the members' list comes
    // from the server and took over a second on a busy machine), unless the keyboard moved
    // meanwhile or the page went.
    auto attempt = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<std::function<void(int)>> self = attempt; // the pending turn holds it
    QPointer<QWidget> resting = QApplication::focusWidget();
    *attempt = [holder, self, resting](int left) {
        if (QApplication::focusWidget() != resting.data())
            return;
        QList<QWidget *> stops;
        for (QWidget *w : holder->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy()
                && !qobject_cast<QAbstractScrollArea *>(w))
                stops.append(w);
        if (stops.isEmpty()) {
            if (const auto again = self.lock(); again && left > 0)
                QTimer::singleShot(50, holder, [again, left] { (*again)(left - 1); });
            return;
        }
        // The first in reading order: the topmost line (controls whose middles are within a few
        // pixels share one, such as a field and its button), then the leftmost on it.
        const auto middle = [holder](QWidget *w) { return w->mapTo(holder, QPoint(0, w->height() / 2)); };
        QWidget *first = stops.first();
        for (QWidget *w : std::as_const(stops)) {
            const QPoint a = middle(w);
            const QPoint b = middle(first);
            if (a.y() < b.y() - 8 || (std::abs(a.y() - b.y()) <= 8 && a.x() < b.x()))
                first = w;
        }
        first->setFocus(Qt::TabFocusReason);
    };
    QTimer::singleShot(0, holder, [attempt] { (*attempt)(200); });
}
