/*
 * Usage is painted as bars, in a panel that moves between a loading, a failed and a summary view.
 * Each change of view empties m_column through clear() and builds its widgets anew. The
 * constructor and the Retry action both go through retry(), which shows the spinner and starts
 * load() with a new generation number; load() awaits the fetch and ends in showSummary() or
 * showFailed(). A load that has been overtaken by a newer one, or whose panel is gone, ends
 * without touching the view.
 */
#include "src/features/settings/widgets/usage_meter_panel.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/busy_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kAmber(0xC7, 0x77, 0x00);

// The colour comes as a function of the theme, so callers name a role such as muted or ink and the
// style resolves it against the theme it is given.
DsText *smallText(const QString &text, QWidget *parent, std::function<QColor(const Theme &)> color, int weight = 400,
                  qreal size = 12, std::optional<qreal> height = std::nullopt)
{
    auto *line = new DsText(text, [color, weight, size, height](const Theme &theme) {
        return BriskoType::sans(weight, size, {.color = color(theme), .height = height});
    }, parent);
    line->setMaxLines(4);
    return line;
}

QColor muted(const Theme &theme)
{
    return theme.colors.mutedText;
}

QColor ink(const Theme &theme)
{
    return theme.colors.ink;
}

// One cap: label and "n of about m left", the bar, and the reset line.
QWidget *usageRow(const QString &label, const AiUsageWindow &window, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("usage-row"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(smallText(label, row, ink, 600));
    head->addStretch(1);
    head->addWidget(smallText(ai_usage::remainingLine(window), row, muted));
    column->addLayout(head);
    column->addSpacing(6);
    // The fraction is passed on as it is; UsageBar deals with NaN and values outside 0 to 1.
    column->addWidget(new UsageBar(window.usedFraction, 6, row));
    column->addSpacing(5);
    column->addWidget(smallText(ai_usage::describeReset(window.resetsAt), row, muted, 400, 11.5));
    return row;
}

} // namespace

// NaN is tested first because std::clamp would let it through: its comparisons with both bounds
// are false. Otherwise 1.2 becomes 1.0 and -0.1 becomes 0.
UsageBar::UsageBar(double fraction, int height, QWidget *parent)
    : QWidget(parent)
    , m_fraction(std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0))
    , m_height(height)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Uses the clamped value, so usage over the cap reads as 100%; 0.756 reads as 76%.
    setAccessibleName(QStringLiteral("%1% used").arg(std::lround(m_fraction * 100)));
}

// The higher threshold has to be tested first: 0.74 gives the primary colour, 0.75 and 0.89 amber,
// 0.9 the error colour.
QColor UsageBar::fillColor(double fraction, const QColor &primary, const QColor &error)
{
    if (fraction >= 0.9)
        return error;
    if (fraction >= 0.75)
        return kAmber;
    return primary;
}

QColor UsageBar::fillColor() const
{
    const Theme &theme = AppTheme::of(this);
    return fillColor(m_fraction, theme.scheme.primary, theme.scheme.error);
}

void UsageBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    // Capped at half the height: a bar 6 high gets radius 3 and fully round ends, one 20 high gets
    // 6.
    const qreal radius = std::min<qreal>(6, track.height() / 2);
    painter.setBrush(theme.scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, radius, radius);
    if (m_fraction <= 0)
        return;
    painter.setBrush(fillColor());
    // The fill starts at the left edge and takes its share of the width: 0.25 of a 120 wide bar is
    // 30.
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_fraction, track.height())), radius, radius);
}

UsageMeterPanel::UsageMeterPanel(Fetch fetch, QString organisationId, QWidget *parent)
    : QWidget(parent)
    , m_fetch(std::move(fetch))
    , m_organisationId(std::move(organisationId))
{
    setObjectName(QStringLiteral("usage-meter"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // m_column must exist by now, because showLoading() adds the spinner to it.
    retry();
}

void UsageMeterPanel::retry()
{
    showLoading();
    // Raising the number makes any load still running stale. If load 1 answers after a retry has
    // started load 2, its result is dropped.
    load(++m_generation);
}

QCoro::Task<> UsageMeterPanel::load(quint64 generation)
{
    QPointer<UsageMeterPanel> self(this);
    std::optional<AiUsageSummary> summary;
    try {
        // Without a fetch function the summary stays empty, which leads to the failed view just as
        // an exception does.
        if (m_fetch)
            summary = co_await m_fetch(m_organisationId);
    } catch (...) {
        // The reason goes nowhere on screen: the retry line says it all.
    }
    // The pointer is tested first, since m_generation is a member and cannot be read once the
    // panel is gone.
    if (!self || generation != m_generation)
        co_return;
    if (summary)
        showSummary(*summary);
    else
        showFailed();
}

// Deleting a layout item does not delete its widget, so the widgets are dealt with separately.
// They are hidden at once because deleteLater() waits for the event loop, and until then they
// would show along with the new view. Deferring the deletion matters for Retry, whose own callback
// leads here while the button is still handling its click.
void UsageMeterPanel::clear()
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A nested layout is its own item, so `delete item` below frees it, but its widgets belong
        // to the panel and must be taken out first. One level is enough: showFailed() adds a plain
        // row, and the layouts of usageRow() sit inside its widget.
        if (QLayout *layout = item->layout()) {
            while (QLayoutItem *inner = layout->takeAt(0)) {
                if (QWidget *widget = inner->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
}

void UsageMeterPanel::showLoading()
{
    clear();
    m_view = View::loading;
    m_column->addSpacing(18);
    auto *spinner = new BusySpinner(18, this);
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_column->addSpacing(18);
}

void UsageMeterPanel::showFailed()
{
    clear();
    m_view = View::failed;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *line = smallText(QStringLiteral("Couldn't load your usage just now."), this, muted);
    line->setObjectName(QStringLiteral("usage-failed"));
    row->addWidget(line);
    auto *retryButton = new DsRowAction(QStringLiteral("Retry"), [this] { retry(); }, false, this);
    retryButton->setObjectName(QStringLiteral("usage-retry"));
    row->addWidget(retryButton);
    row->addStretch(1);
    m_column->addLayout(row);
}

void UsageMeterPanel::showSummary(const AiUsageSummary &summary)
{
    clear();
    m_view = View::summary;
    auto *title = new DsText(QStringLiteral("AI usage"), [](const Theme &theme) {
        TextStyle style = theme.text.titleSmall;
        style.weight = 700;
        return style;
    }, this);
    m_column->addWidget(title);
    // The gap is added together with the sentence, so a missing sentence leaves no empty space.
    if (const std::optional<QString> billing = ai_usage::billingSentence(summary)) {
        m_column->addSpacing(4);
        m_column->addWidget(smallText(*billing, this, muted, 400, 12, 1.35));
    }
    if (const std::optional<QString> key = ai_usage::keyLine(summary)) {
        m_column->addSpacing(10);
        // Copied so that the colour function holds no reference to the summary, which belongs to
        // load() and ends with it.
        const bool active = summary.byokActive;
        auto *line = smallText(*key, this, [active](const Theme &theme) {
            return active ? theme.colors.mutedText : theme.scheme.error;
        }, 600);
        line->setObjectName(QStringLiteral("usage-key-line"));
        m_column->addWidget(line);
    }
    m_column->addSpacing(14);
    m_column->addWidget(usageRow(QStringLiteral("This month"), summary.month, this));
    m_column->addSpacing(12);
    m_column->addWidget(usageRow(QStringLiteral("Today"), summary.day, this));
    m_column->addSpacing(12);
    m_column->addWidget(smallText(ai_usage::sentLine(summary), this, muted));
}

QStringList UsageMeterPanel::shownTexts() const
{
    QStringList texts;
    if (m_view != View::summary)
        return texts;
    // Walks the layout, not the child list, so widgets that clear() has taken out but Qt has not
    // yet deleted are left out. Spacers have no widget and are skipped; a usage row contributes
    // the texts found inside it.
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *widget = m_column->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto *text = qobject_cast<DsText *>(widget))
            texts << text->text();
        for (DsText *inner : widget->findChildren<DsText *>())
            texts << inner->text();
    }
    return texts;
}
