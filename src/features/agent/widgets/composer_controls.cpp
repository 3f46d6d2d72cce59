/*
 * Draws and drives four controls for a chat composer: a flat text button, a round send/stop
 * button, a menu of models and a searchable menu of ad accounts. The buttons hold state that their
 * owner sets and report clicks through a callback or a signal. Both menus move a highlight with
 * composer_keys::step() and pick with Enter, or a row is clicked; either way the select callback
 * runs before the close callback. They differ in where the keyboard sits: ModelMenu takes the
 * focus itself, while AccountMenu leaves it in the search field and reads that field's keys
 * through an event filter.
 */
#include "src/features/agent/widgets/composer_controls.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/popover_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// ---- keys ----

bool composer_keys::isEnter(const QKeyEvent *event)
{
    // The type check keeps a key release from counting as a second Enter. Key_Return is the main
    // key, Key_Enter the one on the keypad.
    return event->type() == QEvent::KeyPress && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

// Gives the next cursor for Up or Down, wrapping at both ends, and nothing for another key, so
// callers can test the result and pass the event on. With five rows, Down from 4 gives 0 and Up
// from 0 gives 4.
std::optional<int> composer_keys::step(const QKeyEvent *event, int cursor, int count)
{
    // An empty list has no position to give, and the modulo below would divide by zero.
    if (count <= 0 || event->type() != QEvent::KeyPress)
        return std::nullopt;
    if (event->key() == Qt::Key_Down)
        return (cursor + 1) % count;
    // Adding count before the modulo keeps the step up from 0 from going negative, as C++
    // remainders take the sign of the dividend: for cursor 0 and count 5, (0 + 5 - 1) % 5 is 4.
    if (event->key() == Qt::Key_Up)
        return ((cursor + count - 1) % count + count) % count;
    return std::nullopt;
}

// ---- ComposerTextButton ----

namespace {
TextStyle buttonStyle() { return BriskoType::sans(500, 12); }
}

ComposerTextButton::ComposerTextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    // The callback is read at click time, so setOnTap() may set or replace it at any point without
    // connecting again. With none set, a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    ds::repaintOnThemeChange(this);
}

void ComposerTextButton::setIconName(const QString &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

// The logo is given 12 logical pixels of width in sizeHint() and paintEvent() whatever its real
// size, so a wider pixmap would run into the text.
void ComposerTextButton::setLogo(const QPixmap &logo)
{
    m_logo = logo;
    updateGeometry();
    update();
}

// Replaces the painted icon, logo and text with a child widget. The button becomes its parent, and
// no layout is involved: resizeEvent() places it and sizeHint() measures it.
void ComposerTextButton::setLabelWidget(QWidget *label)
{
    m_labelWidget = label;
    label->setParent(this);
    // Without this the label would take the mouse press and the button under it would not be
    // clicked.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometry();
}

// An empty callback makes the button look passive too: arrow cursor here, and no hover fill or
// darker text in paintEvent().
void ComposerTextButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize ComposerTextButton::sizeHint() const
{
    if (m_labelWidget)
        return {m_labelWidget->sizeHint().width() + 12, 24};
    // The 12 is 6 pixels of padding on either side. An icon adds 12 and a gap of 4, a logo 12 and
    // a gap of 5. Text 50.4 wide with an icon needs 12 + 50.4 + 16 = 78.4, rounded up to 79 so
    // that the text is not cut by a fraction.
    qreal w = 12 + ds::textSize(buttonStyle(), text()).width();
    if (!m_icon.isEmpty())
        w += 12 + 4;
    if (!m_logo.isNull())
        w += 12 + 5;
    return {int(std::ceil(w)), 24};
}

// A plain text button may be squeezed down to 40 pixels, but one with a label widget keeps its
// full preferred width.
QSize ComposerTextButton::minimumSizeHint() const { return {m_labelWidget ? sizeHint().width() : 40, 24}; }

void ComposerTextButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_labelWidget) {
        // The label keeps its own height, centred in the button, and takes the width left between
        // the 6 pixel paddings.
        const QSize s = m_labelWidget->sizeHint();
        m_labelWidget->setGeometry(6, (height() - s.height()) / 2, width() - 12, s.height());
    }
}

void ComposerTextButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ComposerTextButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void ComposerTextButton::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = m_hovered && m_onTap;
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceMuted);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The kit's ring while it has the keyboard (a label widget of its own paints over the rest).
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, this);
    // The label is a child and paints itself after this, so only the hover fill and the focus ring
    // come from the button.
    if (m_labelWidget)
        return;
    const QColor color = lit ? t.textMuted : t.textFaint;
    // x moves in the same steps that sizeHint() adds up: 6 at the start, 22 after an icon, 39
    // after an icon and a logo. A change to a size or gap here has to be made there as well, or
    // the text gets too little room.
    qreal x = 6;
    if (!m_icon.isEmpty()) {
        ds::drawIcon(p, QRectF(x, 0, 12, height()), m_icon, 12, color);
        x += 16;
    }
    if (!m_logo.isNull()) {
        const QSizeF s = m_logo.deviceIndependentSize();
        p.drawPixmap(QPointF(x, (height() - s.height()) / 2), m_logo);
        x += 12 + 5;
    }
    ds::drawLine(p, QRectF(x, 0, width() - x - 6, height()), buttonStyle(), color, text());
}

// ---- SendButton ----

SendButton::SendButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Send (↵) · ⇧↵ for a new line"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Busy wins over the other flags, so a running reply can be stopped with an empty field.
        // When idle, both text and permission are needed, and a click without them emits nothing.
        if (m_busy)
            emit stopRequested();
        else if (m_hasText && m_canSend)
            emit sendRequested();
    });
    ds::repaintOnThemeChange(this);
}

// The click handler does not change these flags; the button shows and does the same thing until
// the owner calls this again. Tooltip and accessible name follow busy alone.
void SendButton::setState(bool busy, bool hasText, bool canSend)
{
    m_busy = busy;
    m_hasText = hasText;
    m_canSend = canSend;
    setToolTip(busy ? QStringLiteral("Stop") : QStringLiteral("Send (↵) · ⇧↵ for a new line"));
    setAccessibleName(busy ? QStringLiteral("Stop") : QStringLiteral("Send"));
    update();
}

void SendButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SendButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SendButton::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    p.setPen(Qt::NoPen);
    p.setBrush(active ? t.ink : t.surfaceMuted);
    p.drawEllipse(QRectF(rect()));
    // The hover tint is laid over the filled disc, and only while the button is active, so an
    // inactive one does not react to the mouse.
    if (active && m_hovered) {
        QColor overlay = t.inkOverlay;
        overlay.setAlphaF(0.12);
        p.setBrush(overlay);
        p.drawEllipse(QRectF(rect()));
    }
    const QColor glyph = active ? t.onInk : t.textFaint;
    if (m_busy) {
        p.setBrush(glyph);
        // The stop square is centred in the 30 pixel disc: (30 - 11) / 2 = 9.5.
        p.drawRoundedRect(QRectF(9.5, 9.5, 11, 11), 2, 2);
    } else {
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("arrow-up"), 15, glyph);
    }
    // The ring's rectangle is inset by 1 on each side, 28 pixels across, so a radius of 15 - 1 =
    // 14 makes it a full circle along the disc's edge.
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1, this);
}

// ---- cost bars ----

namespace {

// Three small bars of which the first tier ones are dark. Colour alone carries the tier, so the
// accessible name says it in words.
class CostBars : public QWidget {
public:
    CostBars(int tier, QWidget *parent) : QWidget(parent), m_tier(tier)
    {
        // Three bars of 4 and two gaps of 2 make 16 pixels, which matches the step of 6 in
        // paintEvent(): the bars start at 0, 6 and 12.
        setFixedSize(3 * 4 + 2 * 2, 9);
        setAccessibleName(ModelMenu::costLabel(tier));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 1; i <= 3; ++i) {
            // Tier 2 darkens bars 1 and 2 and leaves 3 pale. Tier 0, which costLabel() words as
            // varying, darkens none.
            p.setBrush(m_tier >= 1 && m_tier >= i ? t.textMuted : t.border);
            p.drawRoundedRect(QRectF((i - 1) * 6, 0, 4, 9), 1, 1);
        }
    }

private:
    int m_tier;
};

// Keeps its 22 by 14 pixels even when it draws nothing, so the columns of checked and unchecked
// rows line up. The mark starts at 8, which leaves a gap after the text.
class CheckMark : public QWidget {
public:
    explicit CheckMark(bool shown, QWidget *parent) : QWidget(parent), m_shown(shown) { setFixedSize(22, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_shown)
            return;
        QPainter p(this);
        ds::drawIcon(p, QRectF(8, 0, 14, 14), QStringLiteral("check"), 14, AgentChatTokens::of(this).text);
    }

private:
    bool m_shown;
};

// Adapts a style written against the chat tokens to the Theme function that DsText takes. The
// inner lambda holds its own copy of style, so callers can pass a temporary.
DsText *styled(const QString &text, std::function<TextStyle(const AgentChatTokens &)> style, QWidget *parent)
{
    return new DsText(text, [style](const Theme &t) { return style(AgentChatTokens::of(t)); }, parent);
}

// The widget with space around it (a text paints from its own edge).
QWidget *inset(QWidget *child, const QMargins &margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return box;
}

} // namespace

// ---- ModelMenu ----

QString ModelMenu::costLabel(int tier)
{
    return tier == 0 ? QStringLiteral("Cost varies") : QStringLiteral("Cost %1 of 3").arg(tier);
}

// Builds one row per model in the order of AiModel::values(). A row's index is thus also its
// model's index, and choose() and the cursor depend on that. The cursor starts on the selected
// model.
ModelMenu::ModelMenu(QString selectedId, std::function<void(const AiModel &)> onSelect, std::function<void()> close,
                     QWidget *parent)
    : QWidget(parent), m_selectedId(std::move(selectedId)), m_onSelect(std::move(onSelect)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("model-menu"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<AiModel> &models = AiModel::values();
    // Stays at the first row when no model has the selected id.
    m_cursor = 0;
    for (int i = 0; i < models.size(); ++i) {
        const AiModel &model = models.at(i);
        if (model.id == m_selectedId)
            m_cursor = i;
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(styled(model.shortLabel, [](const AgentChatTokens &t) {
            return BriskoType::sans(500, 13, {.color = t.text});
        }, content));
        texts->addWidget(styled(model.hint, [](const AgentChatTokens &t) {
            return BriskoType::sans(400, 11.5, {.color = t.textFaint});
        }, content));
        row->addLayout(texts, 1);
        row->addWidget(new CostBars(model.costTier, content), 0, Qt::AlignVCenter);
        row->addWidget(new CheckMark(model.id == m_selectedId, content), 0, Qt::AlignVCenter);
        auto *popoverRow = new PopoverRow(content, [this, i] { choose(i); }, this);
        // Selected marks the model in use and does not change while the menu is open; highlighted,
        // set by refresh(), marks where the keyboard is.
        popoverRow->setPadding(QMargins(8, 6, 8, 6));
        popoverRow->setSelected(model.id == m_selectedId);
        m_rows << popoverRow;
        column->addWidget(popoverRow);
    }
    column->addWidget(new PopoverFooter(styled(QStringLiteral("Bars show relative cost per message"),
                                               [](const AgentChatTokens &t) {
                                                   return BriskoType::sans(400, 11.5, {.color = t.textFaint});
                                               }, nullptr),
                                        this));
    refresh();
}

void ModelMenu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is asked for on the next turn of the event loop, once showing has finished. With this
    // as the context object, the call is dropped if the menu is destroyed first.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::PopupFocusReason); });
}

void ModelMenu::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setHighlighted(i == m_cursor);
}

// Used by both a row click and Enter. The index must be valid for AiModel::values(). Closing comes
// last and nothing touches the menu after it, so keep any new step before m_close.
void ModelMenu::choose(int index)
{
    const AiModel model = AiModel::values().at(index);
    if (m_onSelect)
        m_onSelect(model);
    if (m_close)
        m_close();
}

void ModelMenu::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<int> next = composer_keys::step(event, m_cursor, int(m_rows.size()))) {
        m_cursor = *next;
        refresh();
        return;
    }
    if (composer_keys::isEnter(event)) {
        choose(m_cursor);
        return;
    }
    // Without a close callback, Escape goes on to the base class like any other unhandled key.
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- AccountMenu ----

QString AccountMenu::shortId(const QString &accountId)
{
    // Only ASCII digits are collected; isDigit() alone would also accept those of other scripts.
    QString digits;
    for (const QChar c : accountId) {
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    }
    // With four digits or more, the last four are shown: "123-456-7890" gives "··7890". With
    // fewer, the trimmed id itself is cut instead: "act_12" has two digits and gives "··t_12". An
    // empty id leaves just the dots.
    QString result = digits.size() < 4 ? accountId.trimmed() : digits;
    if (result.size() > 4)
        result = result.right(4);
    return QStringLiteral("··") + result;
}

// Lists the rows that match the search, ignoring case and outer spaces. An empty optional stands
// for "All accounts" and, when present, comes first.
QList<std::optional<Integration>> AccountMenu::rowsFor(const QList<Integration> &integrations, const QString &search)
{
    const QString query = search.trimmed().toLower();
    QList<std::optional<Integration>> rows;
    // The test is whether the typed text is part of "all accounts", so "acc" keeps this row and
    // "shop" drops it.
    if (query.isEmpty() || QStringLiteral("all accounts").contains(query))
        rows.append(std::nullopt);
    // Walking the platforms on the outside groups the accounts by platform and keeps their given
    // order within each group. rebuild() needs that grouping to show one heading per platform.
    for (AdPlatform platform : allAdPlatforms()) {
        for (const Integration &i : integrations) {
            if (i.platform != platform)
                continue;
            // The platform's label counts as a match too, so typing it lists all of that
            // platform's accounts.
            const bool match = query.isEmpty() || i.displayName().toLower().contains(query)
                || i.accountName.toLower().contains(query) || i.accountId.toLower().contains(query)
                || label(i.platform).toLower().contains(query);
            if (match)
                rows.append(i);
        }
    }
    return rows;
}

AccountMenu::AccountMenu(QList<Integration> integrations, std::optional<Integration> selected,
                         std::function<void(const std::optional<Integration> &)> onSelect, std::function<void()> close,
                         QWidget *parent)
    : QWidget(parent), m_integrations(std::move(integrations)), m_selected(std::move(selected)),
      m_onSelect(std::move(onSelect)), m_close(std::move(close))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Paints the search icon and the divider behind the field. The row is 35 high: 30 for the
    // field, the divider at 30, and the rest as space, which the layout's bottom margin of 5 keeps
    // free.
    struct SearchLine : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            const AgentChatTokens &t = AgentChatTokens::of(this);
            QPainter p(this);
            ds::drawIcon(p, QRectF(8, 0, 13, 30), QStringLiteral("search"), 13, t.textFaint);
            p.fillRect(QRectF(0, 30, width(), 1), t.divider);
        }
    };
    auto *searchLine = new SearchLine(this);
    searchLine->setFixedHeight(35);
    auto *searchRow = new QHBoxLayout(searchLine);
    searchRow->setContentsMargins(8 + 13 + 8, 0, 8, 5);
    m_search = new QLineEdit(searchLine);
    text_limits::limit(m_search, cloud::limits::kMaxSearchText);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search accounts"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_search->setFont(BriskoType::sans(400, 13).font());
    {
        const Theme &theme = AppTheme::of(this);
        const AgentChatTokens &t = AgentChatTokens::of(theme);
        QPalette palette = m_search->palette();
        palette.setColor(QPalette::Text, t.text);
        palette.setColor(QPalette::PlaceholderText, t.textFaint);
        m_search->setPalette(palette);
    }
    m_search->setFixedHeight(30);
    // The focus stays in this field while the menu is open, so arrows, Enter and Escape have to be
    // caught here before the field handles them.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search);
    column->addWidget(searchLine);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    // setWidget() switches on the list's autoFillBackground, so the call that switches it off must
    // come after it.
    scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false); // the panel's own fill shows through, in either theme
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(scroll, 1);

    auto *hints = new QWidget;
    auto *hintRow = new QHBoxLayout(hints);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(12);
    for (auto [key, word] : {std::pair{"↑↓", " navigate"}, std::pair{"↵", " select"}, std::pair{"esc", " close"}}) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(styled(QString::fromUtf8(key), [](const AgentChatTokens &t) {
            return BriskoType::mono(11, {.color = t.textFaint});
        }, hints));
        pair->addWidget(styled(QString::fromUtf8(word), [](const AgentChatTokens &t) {
            return BriskoType::sans(400, 11, {.color = t.textFaint});
        }, hints));
        hintRow->addLayout(pair);
    }
    hintRow->addStretch(1);
    column->addWidget(new PopoverFooter(hints, this));

    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // The old highlight referred to the previous rows, so it goes back to the top before
        // rebuild() reads it.
        m_highlighted = 0;
        rebuild();
    });
    rebuild();
}

// Shown when rowsFor() gives no row at all. An empty search gives at least "All accounts", so this
// text appears only after something is typed.
QString AccountMenu::emptyText() const
{
    return m_integrations.isEmpty() ? QStringLiteral("No connected accounts yet") : QStringLiteral("No matching accounts");
}

void AccountMenu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, m_search, [this] { m_search->setFocus(Qt::PopupFocusReason); });
}

// Recreates the whole list from the search text, keeping m_rows and m_rowsData parallel: headings
// go into the layout but not into m_rows. The old rows are deleted at once, so do not call this
// from a row's own click handler.
void AccountMenu::rebuild()
{
    // takeAt() hands the item over, so both it and its widget are deleted here. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_rowsData = rowsFor(m_integrations, m_search->text());
    // The empty case is split off because std::clamp is undefined when the upper bound, here -1,
    // lies below the lower one.
    m_highlighted = m_rowsData.isEmpty() ? 0 : std::clamp(m_highlighted, 0, int(m_rowsData.size()) - 1);
    if (m_rowsData.isEmpty()) {
        m_listLayout->addWidget(inset(styled(emptyText(), [](const AgentChatTokens &t) {
            return BriskoType::sans(400, 12.5, {.color = t.textFaint});
        }, nullptr), QMargins(8, 12, 8, 12), m_list));
    }
    // Holds the platform of the last heading. It starts empty, which differs from every platform,
    // so the first account gets a heading.
    std::optional<AdPlatform> heading;
    for (int r = 0; r < m_rowsData.size(); ++r) {
        const std::optional<Integration> &item = m_rowsData.at(r);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        bool checked = false;
        if (!item) {
            struct Globe : QWidget {
                using QWidget::QWidget;
                void paintEvent(QPaintEvent *) override
                {
                    QPainter p(this);
                    ds::drawIcon(p, QRectF(rect()), QStringLiteral("layers"), 14, AgentChatTokens::of(this).textMuted);
                }
            };
            auto *icon = new Globe(content);
            icon->setFixedSize(14, 14);
            row->addWidget(icon);
            row->addWidget(styled(QStringLiteral("All accounts"), [](const AgentChatTokens &t) {
                return BriskoType::sans(500, 13, {.color = t.text});
            }, content));
            row->addWidget(styled(QStringLiteral("agent decides"), [](const AgentChatTokens &t) {
                return BriskoType::sans(400, 11.5, {.color = t.textFaint});
            }, content), 1);
            // No selected account means that all of them are in use.
            checked = !m_selected;
        } else {
            if (heading != item->platform) {
                heading = item->platform;
                m_listLayout->addWidget(inset(styled(label(item->platform), [](const AgentChatTokens &t) {
                    return BriskoType::sans(600, 11, {.color = t.textFaint});
                }, nullptr), QMargins(8, 8, 8, 3), m_list));
            }
            const QPixmap pixmap = PlatformVisuals::logo(item->platform, 14, devicePixelRatioF());
            struct Logo : QWidget {
                QPixmap pixmap;
                using QWidget::QWidget;
                void paintEvent(QPaintEvent *) override
                {
                    QPainter p(this);
                    p.drawPixmap(0, 0, pixmap);
                }
            };
            auto *mark = new Logo(content);
            mark->pixmap = pixmap;
            mark->setFixedSize(14, 14);
            row->addWidget(mark);
            row->addWidget(styled(item->displayName(), [](const AgentChatTokens &t) {
                return BriskoType::sans(500, 13, {.color = t.text});
            }, content));
            // A long name gives way; the short id always shows.
            DsText *id = styled(shortId(item->accountId), [](const AgentChatTokens &t) {
                return BriskoType::mono(11.5, {.color = t.textFaint});
            }, content);
            id->setMinimumWidth(id->sizeHint().width());
            row->addWidget(id, 1);
            // Both id and platform must agree, so an equal id on another platform is not checked.
            checked = m_selected && m_selected->accountId == item->accountId && m_selected->platform == item->platform;
        }
        row->addWidget(new CheckMark(checked, content));
        // The lambda captures a copy of the item, not the reference into m_rowsData, which the
        // next rebuild() replaces.
        auto *popoverRow = new PopoverRow(content, [this, item] {
            if (m_onSelect)
                m_onSelect(item);
            if (m_close)
                m_close();
        }, m_list);
        popoverRow->setHighlighted(r == m_highlighted);
        popoverRow->setSelected(checked);
        m_rows << popoverRow;
        m_listLayout->addWidget(popoverRow);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_listLayout->addStretch(1);
}

// Returning true keeps a key from the search field. Everything not handled here falls through, so
// ordinary typing still edits the text.
bool AccountMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tested before the check for an empty list, so Escape also closes the menu when nothing
        // matches.
        if (key->key() == Qt::Key_Escape) {
            if (m_close)
                m_close();
            return true;
        }
        // With no rows there is nothing to move to or pick, and m_rowsData.at() below would be out
        // of range.
        if (m_rowsData.isEmpty())
            return false;
        if (const std::optional<int> next = composer_keys::step(key, m_highlighted, int(m_rowsData.size()))) {
            // Only the highlight flags change. The rows stay as they are, so moving through the
            // list needs no rebuild().
            m_highlighted = *next;
            for (int i = 0; i < m_rows.size(); ++i)
                m_rows.at(i)->setHighlighted(i == m_highlighted);
            return true;
        }
        if (composer_keys::isEnter(key)) {
            // Copied first, so the callback's argument does not depend on m_rowsData staying
            // unchanged while it runs.
            const std::optional<Integration> item = m_rowsData.at(m_highlighted);
            if (m_onSelect)
                m_onSelect(item);
            if (m_close)
                m_close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
