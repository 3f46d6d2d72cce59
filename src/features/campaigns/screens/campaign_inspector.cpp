/*
 * Shows one campaign, ad set or ad in a side panel: header, delivery status, six figures, settings
 * and actions, with a budget editor for rows that are not ads. update() takes new inputs and
 * build() makes the content anew, except for the budget field, which is moved across so that typed
 * text survives. lockNote() is the common gate: the same answer explains why nothing can be edited
 * and switches off the budget field, "Duplicate" and the copy entry of the menu. Actions leave
 * through the callbacks in the inputs. Header, body and footer are built as children of m_content,
 * so that widget has to exist first.
 */
#include "src/features/campaigns/screens/campaign_inspector.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/theme_tokens.h"
#include "src/features/campaigns/screens/campaign_table_columns.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/campaign_delivery.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/notice_clearance.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/popover_panel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The style comes as a function of the palette, not as a finished value, so the colours can be
// worked out again from the place where the label stands. The raw pointer in the lambda is the
// label's own, held by the style function given to that label.
DsText *text(const QString &content, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(content, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

QString reconnectNote(AdPlatform platform)
{
    return QStringLiteral("Reconnect ") + CampaignFormat::platformShort(platform) + QStringLiteral(" to edit");
}

// The platform's logo (a neutral mark for a platform Brisko does not know) centred in a tinted
// 30 × 30 tile.
class LogoTile : public QWidget {
public:
    LogoTile(QString platformId, QWidget *parent) : QWidget(parent), m_platformId(std::move(platformId)) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CampaignPalette::of(this).softFill());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const CampaignPalette &palette = CampaignPalette::of(this);
        // A 16-pixel logo placed at 7 leaves 7 pixels on each side of the 30-pixel tile.
        p.drawPixmap(7, 7, PlatformVisuals::logoForId(m_platformId, 16, palette.muted(), devicePixelRatioF()));
    }

private:
    QString m_platformId;
};

// The delivery pill: dot and word of the row's status, in the colours of the theme in effect.
class StatusPill : public QWidget {
public:
    StatusPill(EntityStatus status, bool stale, QWidget *parent) : QWidget(parent), m_status(status), m_stale(stale)
    {
        // Measured once: status and staleness are fixed for the life of a pill, and build() makes
        // a new one for new inputs.
        setFixedSize(sizeHint());
        ds::repaintOnThemeChange(this);
    }
    QSize sizeHint() const override
    {
        // Only the label is taken from this result; paintEvent() asks again with the widget to get
        // the colours.
        const CampaignDelivery delivery = CampaignDelivery::of(false, m_status, m_stale);
        // 9 + 6 + 6 is the margin, the dot and the gap, so the word starts at 21, the same number
        // paintEvent() draws it at. A word 40 wide gives a pill of 71.
        return {9 + 6 + 6 + int(std::ceil(ds::textSize(style(), delivery.label).width())) + 10, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignDelivery delivery = CampaignDelivery::of(this, m_status, m_stale);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CampaignPalette::of(this).softFill());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QRectF dot(9, (height() - 6) / 2.0, 6, 6);
        if (delivery.hollow) {
            // The outline is drawn half inside and half outside its path; the inset of 0.6, half
            // of the 1.2 pen, keeps the ring within the same 6 pixels as a filled dot.
            p.setPen(QPen(delivery.dotColor, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(0.6, 0.6, -0.6, -0.6));
        } else {
            p.setBrush(delivery.dotColor);
            p.drawEllipse(dot);
        }
        ds::drawLine(p, QRectF(21, 0, width() - 21, height()), style(), delivery.textColor, delivery.label);
    }

private:
    static TextStyle style() { return BriskoType::sans(600, 12); }
    EntityStatus m_status;
    bool m_stale;
};

// The box of six figures: two rows of three tiles with 1-pixel rules between them.
class FigureBox : public QWidget {
public:
    FigureBox(QList<std::pair<QString, QString>> figures, QWidget *parent) : QWidget(parent), m_figures(std::move(figures))
    {
        setFixedHeight(2 * 58);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(palette.surface());
        p.drawRoundedRect(box, 10, 10);
        const qreal w = width() / 3.0, h = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softDivider());
        p.drawRect(QRectF(1, h, width() - 2, 1));
        p.drawRect(QRectF(w, 1, 1, height() - 2));
        p.drawRect(QRectF(2 * w, 1, 1, height() - 2));
        const TextStyle labelStyle = BriskoType::sans(500, 11, {.color = palette.muted()});
        const TextStyle valueStyle = BriskoType::mono(14, {.weight = 600, .letterSpacing = -0.3});
        // The remainder gives the column and the quotient the row. In a box 300 wide, figure 4 is
        // in column 1 of row 1 and its tile starts at x = 112, y = 68. The height has room for two
        // rows, so a seventh figure would fall below the box.
        for (int i = 0; i < m_figures.size(); ++i) {
            const QRectF tile(w * (i % 3) + 12, h * (i / 3) + 10, w - 20, h - 20);
            ds::drawLine(p, QRectF(tile.left(), tile.top(), tile.width(), 16), labelStyle, palette.muted(), m_figures[i].first);
            const bool none = m_figures[i].second == CampaignFormat::dash();
            ds::drawLine(p, QRectF(tile.left(), tile.top() + 18, tile.width(), 20), valueStyle,
                         none ? palette.faint() : palette.ink(), m_figures[i].second);
        }
    }

private:
    QList<std::pair<QString, QString>> m_figures;
};

// A 1-pixel rule in the soft divider colour.
class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), CampaignPalette::of(this).softDivider());
    }
};

} // namespace

// ---- _BudgetField ------------------------------------------------------------------------------------

QString CampaignBudgetField::initialText(double budgetAmount)
{
    // Written as a negation so that NaN is caught along with zero and negative amounts; all of
    // them give an empty field.
    if (!(budgetAmount > 0))
        return {};
    // Whole amounts lose their decimals, so 50 becomes "50" while 12.5 becomes "12.50". The upper
    // bound keeps the conversion to qint64 within its range.
    if (budgetAmount == std::floor(budgetAmount) && budgetAmount < 1e15)
        return QString::number(qint64(budgetAmount));
    return QString::number(budgetAmount, 'f', 2);
}

QString CampaignBudgetField::currencySymbol(const QString &currency)
{
    // Formats a 1 and strips the digits, separators and spaces, so a result like "$1.00" leaves
    // "$". If nothing is left, the currency text itself stands in for the symbol.
    QString money = CampaignFormat::money(1, currency);
    QString out;
    for (QChar c : money) {
        if (!c.isDigit() && c != u'.' && c != u',' && !c.isSpace())
            out += c;
    }
    return out.isEmpty() ? currency : out;
}

CampaignBudgetField::CampaignBudgetField(const CampaignEntityRow &row, std::function<void(double)> onSubmit,
                                         std::optional<QString> disabledHint, QWidget *parent)
    : QWidget(parent)
    , m_onSubmit(std::move(onSubmit))
    , m_initial(initialText(row.budgetAmount))
    , m_symbol(currencySymbol(row.currency))
    , m_unit(row.budgetType == BudgetType::lifetime ? QStringLiteral("lifetime") : QStringLiteral("per day"))
{
    auto *line = new QHBoxLayout(this);
    // The 3 pixels around the box are the room for the focus ring, which paintEvent() draws 3
    // pixels outside it.
    line->setContentsMargins(3, 3, 3, 3);
    line->setSpacing(8);
    m_box = new QWidget(this);
    m_box->setFixedHeight(28);
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *inside = new QHBoxLayout(m_box);
    inside->setContentsMargins(9, 0, 9, 0);
    inside->setSpacing(4);
    inside->addWidget(text(m_symbol, [](const CampaignPalette &p) { return BriskoType::mono(12.5, {.color = p.muted()}); }, m_box));
    m_editor = new QLineEdit(m_initial, m_box);
    m_editor->setFrame(false);
    m_editor->setFixedWidth(64);
    text_limits::limit(m_editor, cloud::limits::kMaxNumberText);
    // Lets through digits and points only, in any arrangement: "1.2.3" can be typed, and value()
    // turns it down. The empty text matches as well, so the field can be cleared.
    m_editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_editor));
    m_editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // No callback means the amount is shown but cannot be changed; isDirty() then stays false and
    // no trailing text appears.
    m_editor->setEnabled(bool(m_onSubmit));
    // The ring around the box is painted by this widget, not by the editor, so it has to hear of
    // the editor's focus changes.
    m_editor->installEventFilter(this);
    inside->addWidget(m_editor);
    inside->addWidget(text(m_unit, [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }, m_box));
    m_box->adjustSize();
    // The box keeps its whole width (amount and unit); where the line is short, the trailing
    // "Saves as an approval" gives way with an ellipsis.
    m_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(m_box);
    if (!m_onSubmit && disabledHint)
        setToolTip(*disabledHint);

    m_hint = text(QStringLiteral("Enter an amount"), [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }, this);
    line->addWidget(m_hint);
    auto *saveLabel = text(QStringLiteral("Saves as an approval"), [](const CampaignPalette &p) {
        return BriskoType::sans(500, 11.5, {.color = p.accent()});
    }, nullptr);
    m_save = new CampaignHoverButton(saveLabel, [this] { submit(); },
                                     {.height = 26, .padding = 8, .radius = 7, .tooltip = QStringLiteral("Press Enter to queue this change")},
                                     this);
    // The button may shrink below its hint but never grow beyond it, so it does not stretch across
    // the line.
    m_save->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    line->addWidget(m_save);
    line->addStretch(1);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { refresh(); });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { submit(); });
    // textEdited comes from the user's typing and not from setText(). After 60 was queued, typing
    // 65 and then 60 again clears the mark, and Return queues 60 once more.
    connect(m_editor, &QLineEdit::textEdited, this, [this] { m_submitted.reset(); });
    // Neither the hint nor the save button should show for an unchanged amount; this first call
    // hides both and sets the colours.
    refresh();
}

void CampaignBudgetField::setRow(const CampaignEntityRow &row)
{
    // Moves only the value to compare with and leaves the typed text alone. If the user typed 60
    // and the row now arrives with 60, the field is no longer dirty and the save button goes.
    m_initial = initialText(row.budgetAmount);
    refresh();
}

std::optional<double> CampaignBudgetField::value() const
{
    bool ok = false;
    const double amount = m_editor->text().trimmed().toDouble(&ok);
    if (!ok || !(amount > 0))
        return std::nullopt;
    return amount;
}

bool CampaignBudgetField::isDirty() const
{
    // The comparison is between texts, not amounts: "50.00" over an initial "50" counts as a
    // change.
    return m_editor->text().trimmed() != m_initial;
}

QString CampaignBudgetField::trailingText() const
{
    // There are three outcomes: nothing for a locked or unchanged field, the save text for a
    // usable amount, and the prompt for anything else. With an initial "50", the text "50" gives
    // nothing, "60" the save text and an empty field the prompt.
    if (!m_onSubmit || !isDirty())
        return {};
    return value() ? QStringLiteral("Saves as an approval") : QStringLiteral("Enter an amount");
}

void CampaignBudgetField::submit()
{
    const std::optional<double> amount = value();
    // Return arrives here even while the save button is hidden, so the conditions are checked
    // again instead of being taken from what is visible.
    if (!isDirty() || !amount || !m_onSubmit)
        return;
    // One approval for one amount: a second Return (or a click on the way) on the text just
    // queued would queue the same change again. Typing anew submits again.
    if (m_submitted && *m_submitted == m_editor->text())
        return;
    // Noted before the callback runs, so a second submit that arrives while it is still at work is
    // stopped too.
    m_submitted = m_editor->text();
    m_onSubmit(*amount);
}

void CampaignBudgetField::refresh()
{
    const QString trailing = trailingText();
    // The two strings work as keys here: a new wording in trailingText() must be made in these
    // comparisons as well, or neither label would show.
    m_hint->setVisible(trailing == QLatin1String("Enter an amount"));
    m_save->setVisible(trailing == QLatin1String("Saves as an approval"));
    const CampaignPalette palette = CampaignPalette::of(this);
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Text, palette.ink());
    // The editor has no ground of its own, so the box that paintEvent() draws beneath it shows
    // through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Disabled, QPalette::Text, palette.muted());
    pal.setColor(QPalette::Disabled, QPalette::Base, Qt::transparent);
    m_editor->setPalette(pal);
    m_editor->setFont(BriskoType::mono(12.5).font());
    update();
}

QRect CampaignBudgetField::boxRect() const
{
    // m_box is a direct child, so its geometry is already in the coordinates paintEvent() uses.
    return m_box->geometry();
}

void CampaignBudgetField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(); // the colours of the theme in effect where the field now is
}

bool CampaignBudgetField::eventFilter(QObject *watched, QEvent *event)
{
    // Only asks for a repaint and does not consume the event; the editor still handles its own
    // focus.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void CampaignBudgetField::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = m_editor->hasFocus();
    if (focused) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeTokens::withOpacity(palette.accent(), 0.15));
        // The box is cut out of the larger shape, so the translucent accent lies only in the
        // 3-pixel band around it. The radii of 9 and 6 differ by the same 3, which keeps the band
        // even at the corners.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(-3, -3, 3, 3), 9, 9);
        QPainterPath inner;
        inner.addRoundedRect(box, 6, 6);
        p.drawPath(ring.subtracted(inner));
    }
    p.setPen(QPen(focused ? palette.accent() : palette.hairline(), 1));
    p.setBrush(m_onSubmit ? palette.surface() : palette.softFill());
    p.drawRoundedRect(box, 6, 6);
}

// ---- CampaignInspector -------------------------------------------------------------------------------

CampaignInspector::CampaignInspector(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("campaign-inspector"));
    // The widget is wider than the panel by the reach of its shadow. The left margin of the layout
    // and the panel edge in paintEvent() use the same rounded extent, so all three must change
    // together.
    setFixedWidth(kWidth + int(std::ceil(shadowExtent(CampaignPalette::of(this).lift()))));
    // Must come before build(), which places the field in the settings. For an ad there is no
    // field, and the code below tests for that.
    if (m_inputs.row.level != CampaignEntityLevel::ads)
        m_budget = makeBudgetField();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(std::ceil(shadowExtent(CampaignPalette::of(this).lift()))), 0, 0, 0);
    column->setSpacing(0);
    build();
    ds::repaintOnThemeChange(this);
}

CampaignInspector::~CampaignInspector()
{
    // The entries of an open menu act on this panel, so the menu goes with it.
    if (m_menu)
        m_menu->close();
}

std::optional<QString> CampaignInspector::lockNote() const
{
    // Asked first, so a row of an unknown platform that is also stale gets this note and not the
    // advice to reconnect. The row's campaign is read without a check and must be present.
    if (const std::optional<QString> unknown = CampaignActionService::unknownPlatformNote(m_inputs.row.campaign->platformId))
        return unknown;
    if (m_inputs.stale)
        return reconnectNote(m_inputs.row.platform);
    return std::nullopt;
}

CampaignBudgetField *CampaignInspector::makeBudgetField()
{
    std::optional<QString> hint = lockNote();
    // Without a lock, a missing callback is the other reason for a field that cannot be edited,
    // and it gets its own explanation.
    if (!hint && !m_inputs.onQueueBudget)
        hint = QStringLiteral("This budget is set on the campaign");
    // A lock replaces the callback with an empty one, and that is what disables the editor. The
    // hint shows as a tooltip only in that state.
    return new CampaignBudgetField(m_inputs.row, lockNote() ? std::function<void(double)>() : m_inputs.onQueueBudget, hint, this);
}

void CampaignInspector::update(Inputs inputs)
{
    // Has to be read before the inputs are replaced, since lockNote() looks at m_inputs.
    const bool wasLocked = lockNote().has_value();
    m_inputs = std::move(inputs);
    const bool lockChanged = lockNote().has_value() != wasLocked;
    // With the lock unchanged, the same field lives on and keeps what the user has typed.
    if (m_budget && !lockChanged)
        m_budget->setRow(m_inputs.row);
    if (m_budget && lockChanged) {
        // Locking or unlocking the field gives it a fresh start.
        m_budget->deleteLater();
        m_budget = makeBudgetField();
    }
    build();
}

void CampaignInspector::build()
{
    // The keyboard on one of the actions stays on the same action in the new content.
    QWidget *focus = QApplication::focusWidget();
    // The budget field is left out because it is moved and not made again; the widgets that take
    // part here are the ones about to be replaced.
    const bool hadKeys = m_content && m_content->isAncestorOf(focus) && !(m_budget && m_budget->isAncestorOf(focus));
    // The position in this list stands for the action, and build() reads the same order after the
    // new buttons exist. With the keyboard on "Duplicate", held is 2 and now[2] is the new one.
    // Focus elsewhere, such as on the ID, gives 4, past the end.
    const std::array<QWidget *, 4> actions{m_close, m_view, m_duplicate, m_more};
    const auto held = std::find(actions.cbegin(), actions.cend(), focus) - actions.cbegin();
    if (m_budget)
        m_budget->setParent(this); // keep the typed text out of the content that goes
    if (m_content) {
        // The old content may hold the very button whose click led here, so it is only hidden now
        // and deleted once control is back in the event loop.
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(new Rule(m_content));
    column->addWidget(buildBody(), 1);
    column->addWidget(new Rule(m_content));
    column->addWidget(buildFooter());
    layout()->addWidget(m_content);
    if (hadKeys) {
        const std::array<QWidget *, 4> now{m_close, m_view, m_duplicate, m_more};
        QWidget *same = held < qsizetype(now.size()) ? now[size_t(held)] : nullptr;
        // An action can be missing or disabled after the change, for example "Duplicate" once the
        // row is locked; the keyboard then enters the panel afresh.
        if (same && same->isEnabled()) {
            same->setFocus(Qt::OtherFocusReason);
        } else {
            page_focus::chainInReadingOrder(this);
            page_focus::enter(this);
        }
    }
}

QWidget *CampaignInspector::buildHeader()
{
    const CampaignEntityRow &row = m_inputs.row;
    auto *header = new QWidget(m_content);
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(16, 14, 12, 14);
    line->setSpacing(10);
    line->addWidget(new LogoTile(row.campaign->platformId, header), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *name = text(row.name, [](const CampaignPalette &p) { return BriskoType::sans(700, 14, {.color = p.ink(), .height = 1.3}); }, header);
    name->setMaxLines(3);
    // Ignored lets the layout decide the width whatever the name would like, so a long name wraps
    // within its three lines and does not push the close button out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(name);
    titles->addWidget(text(levelNameHead(row.level) + QStringLiteral(" · ") + labelForId(row.campaign->platformId),
                           [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }, header));
    line->addLayout(titles, 1);
    class CrossIcon : public QWidget {
    public:
        CrossIcon() { setFixedSize(14, 14); }
        QSize sizeHint() const override { return {14, 14}; }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            ds::drawIcon(p, QRectF(rect()), QStringLiteral("x"), 13, CampaignPalette::of(this).muted());
        }
    };
    auto *close = new CampaignHoverButton(new CrossIcon, m_inputs.onClose, {.height = 26, .padding = 6, .radius = 7,
                                                                             .tooltip = QStringLiteral("Close")}, header);
    m_close = close;
    line->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QString CampaignInspector::statusNote() const
{
    // The reason for a lock goes before the draft note: a stale draft asks for a reconnect and
    // does not say that it is unpublished.
    if (const std::optional<QString> locked = lockNote())
        return *locked;
    if (m_inputs.row.status == EntityStatus::draft)
        return QStringLiteral("Not published yet");
    return {};
}

QList<std::pair<QString, QString>> CampaignInspector::figures() const
{
    QList<std::pair<QString, QString>> out;
    // The order is the layout: FigureBox fills its upper row with the first three and its lower
    // row with the rest.
    for (CampaignColumn column : {CampaignColumn::spend, CampaignColumn::results, CampaignColumn::costPerResult,
                                  CampaignColumn::ctr, CampaignColumn::clicks, CampaignColumn::impressions})
        out.append({label(column), format(column, m_inputs.row)});
    return out;
}

QList<std::pair<QString, QString>> CampaignInspector::settings() const
{
    const CampaignEntityRow &row = m_inputs.row;
    // The captions also serve as keys: buildBody() picks the editor, the selectable ID and the
    // mono font by comparing them, so a caption renamed here must be renamed there.
    QList<std::pair<QString, QString>> out;
    if (row.level != CampaignEntityLevel::ads)
        out.append({QStringLiteral("Budget"), CampaignBudgetField::initialText(row.budgetAmount)});
    out.append({QStringLiteral("Objective"), objectiveLabel(row.campaign->objective)});
    if (row.level == CampaignEntityLevel::ads && row.ad)
        out.append({QStringLiteral("Format"), adFormatLabel(row.ad->format)});
    // An account that is unset and one that is an empty text are treated alike: the line is left
    // out.
    if (row.campaign->accountId && !row.campaign->accountId->isEmpty())
        out.append({QStringLiteral("Account"), *row.campaign->accountId});
    out.append({QStringLiteral("ID"), row.apiId});
    return out;
}

QString CampaignInspector::idText() const
{
    return m_inputs.row.apiId;
}

QWidget *CampaignInspector::buildBody()
{
    const CampaignEntityRow &row = m_inputs.row;
    auto *scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport, so its texts wrap to the panel and only the height
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(new StatusPill(row.status, m_inputs.stale, body));
    if (const QString note = statusNote(); !note.isEmpty()) {
        auto *shown = text(note, [](const CampaignPalette &p) { return BriskoType::sans(500, 11.5, {.color = p.muted()}); }, body);
        shown->setMaxLines(3); // the sentence saying why nothing can be changed wraps rather than being cut
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        status->addWidget(shown, 1);
    } else {
        status->addStretch(1);
    }
    column->addLayout(status);

    column->addWidget(new FigureBox(figures(), body));

    column->addWidget(text(QStringLiteral("Settings"), [](const CampaignPalette &p) { return BriskoType::sans(600, 12, {.color = p.ink()}); }, body));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(8);
    const auto labelOf = [body](const QString &caption) {
        auto *l = text(caption, [](const CampaignPalette &p) { return BriskoType::sans(500, 12.5, {.color = p.muted()}); }, body);
        // One width for all captions, so that the values beside them start on the same line.
        l->setFixedWidth(96);
        return l;
    };
    for (const auto &[caption, value] : settings()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        line->addWidget(labelOf(caption), 0, Qt::AlignVCenter);
        if (caption == QLatin1String("Budget") && m_budget) {
            // Changing the parent hides a widget, so show() must follow. Being shown also makes
            // the field refresh its colours for its new place.
            m_budget->setParent(body);
            line->addWidget(m_budget, 1);
            m_budget->show();
        } else if (caption == QLatin1String("ID")) {
            auto *id = new QLabel(value, body);
            // Selection by keyboard makes the label a stop for the keyboard, so build() may find
            // the focus here, outside its four actions.
            id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            id->setFont(BriskoType::mono(12).font());
            QPalette pal = id->palette();
            pal.setColor(QPalette::WindowText, CampaignPalette::of(this).ink());
            id->setPalette(pal);
            id->setCursor(Qt::IBeamCursor);
            m_idLabel = id;
            line->addWidget(id, 1);
        } else {
            const bool mono = caption == QLatin1String("Account");
            line->addWidget(text(value, [mono](const CampaignPalette &p) {
                return mono ? BriskoType::mono(12, {.color = p.ink()}) : BriskoType::sans(500, 12.5, {.color = p.ink()});
            }, body), 1);
        }
        lines->addLayout(line);
    }
    column->addLayout(lines);
    column->addStretch(1);
    return scroll;
}

QWidget *CampaignInspector::buildFooter()
{
    const CampaignEntityRow &row = m_inputs.row;
    auto *footer = new QWidget(m_content);
    footer->setObjectName(QStringLiteral("inspector-footer"));
    // The notices of what these actions did appear beside the panel, never over its actions.
    notice_clearance::keepClear(footer);
    auto *line = new QHBoxLayout(footer);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(8);
    // Cleared first, because the old pointer belongs to the content being replaced and a row
    // without children gets no new button.
    m_view = nullptr;
    if (m_inputs.childCount >= 1) {
        m_view = new BriskoButton(footer, QStringLiteral("View ") + (row.level == CampaignEntityLevel::campaigns ? QStringLiteral("ad sets")
                                                                                                                  : QStringLiteral("ads")),
                                  ButtonVariant::Secondary);
        m_view->setIconName(QStringLiteral("arrow-right"));
        // Mirrors the button so that the arrow stands after the text.
        m_view->setLayoutDirection(Qt::RightToLeft);
        // The callback is copied into the connection, so it stays whole even if running it leads
        // to update() and m_inputs is replaced.
        connect(m_view, &QAbstractButton::clicked, this, [drill = m_inputs.onDrill] {
            if (drill)
                drill();
        });
        line->addWidget(m_view, 1);
    } else {
        line->addStretch(1);
    }
    m_duplicate = nullptr;
    if (m_inputs.onDuplicate) {
        m_duplicate = new BriskoButton(footer, QStringLiteral("Duplicate"), ButtonVariant::Secondary);
        m_duplicate->setIconName(QStringLiteral("copy"));
        // A locked row keeps the button visible but disabled, whereas a missing callback leaves it
        // out altogether.
        m_duplicate->setEnabled(!lockNote());
        connect(m_duplicate, &QAbstractButton::clicked, this, [dup = m_inputs.onDuplicate] { dup(); });
        line->addWidget(m_duplicate);
    }
    auto *more = new BriskoButton(footer, QString(), ButtonVariant::Secondary);
    more->setIconName(QStringLiteral("ellipsis"));
    more->setToolTip(QStringLiteral("More"));
    connect(more, &QAbstractButton::clicked, this, [this] { toggleMenu(); });
    m_more = more;
    line->addWidget(more);
    return footer;
}

QAbstractButton *CampaignInspector::closeButton() const
{
    return m_close;
}

QStringList CampaignInspector::menuEntries() const
{
    // "Ask agent" is listed in every case, so the menu is never empty; copying needs both a
    // callback and an unlocked row. chooseMenuEntry() recognises the entries by these exact words.
    QStringList entries;
    if (m_inputs.onCopyAcross && !lockNote())
        entries << QStringLiteral("Copy to another platform");
    entries << QStringLiteral("Ask agent");
    return entries;
}

bool CampaignInspector::menuOpen() const
{
    return m_menu && m_menu->isOpen();
}

void CampaignInspector::chooseMenuEntry(const QString &entry)
{
    if (m_menu)
        m_menu->close();
    // The open menu shows the entries as they were when it opened. If the row has been locked
    // since, the list made now lacks the copy entry and choosing it does nothing.
    if (entry == QLatin1String("Copy to another platform") && menuEntries().contains(entry) && m_inputs.onCopyAcross)
        m_inputs.onCopyAcross();
    else if (entry == QLatin1String("Ask agent") && m_inputs.onAskAgent)
        m_inputs.onAskAgent();
}

void CampaignInspector::toggleMenu()
{
    // The same button opens and closes the menu, so a second press ends here without building
    // another.
    if (menuOpen()) {
        m_menu->close();
        return;
    }
    // A guarded pointer, because the function handed to a row can be called later and must notice
    // when the panel is gone.
    QPointer self(this);
    const QStringList entries = menuEntries();
    m_menu = ComposerPopover::open(m_more, [self, entries](QWidget *, ComposerPopover::CloseFn) -> QWidget * {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const QString &entry : entries) {
            const bool agent = entry == QLatin1String("Ask agent");
            auto *label = new CampaignIconLabel(agent ? QStringLiteral("sparkles") : QStringLiteral("copy"), entry,
                                                agent ? std::optional(CampaignPalette::of(self).accent()) : std::nullopt);
            auto *row = new PopoverRow(label, [self, entry] {
                if (self)
                    self->chooseMenuEntry(entry);
            });
            row->setMinHeight(32);
            column->addWidget(row);
        }
        return new PopoverPanel(list);
    }, 220, {.alignRight = true});
}

void CampaignInspector::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QList<BoxShadow> lift = palette.lift();
    const qreal extent = std::ceil(shadowExtent(lift));
    QPainter p(this);
    // The strip to the left of this rectangle is left for the shadow: with an extent of 24 the
    // panel starts at x = 24 and runs to the right edge.
    const QRectF panel(extent, 0, width() - extent, height());
    // The shadow goes first, so that the fill covers the part of it under the panel, and the
    // hairline last, on top of the panel's left edge.
    paintBoxShadows(p, panel, 0, lift);
    p.fillRect(panel, palette.surface());
    p.fillRect(QRectF(extent, 0, 1, height()), palette.hairline());
}
