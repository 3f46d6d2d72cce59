/*
 * Turns a decided action into a kind and texts, then shows them as a rounded card. The constructor
 * calls contentOf() once and keeps the result, so a receipt does not follow later changes to its
 * action. Headline, detail and warnings are child widgets, while the border, the surface and the
 * glyph are painted by the receipt itself in the room the layout leaves for them. The numbers in
 * the layout and in paintEvent() therefore belong together.
 */
#include "src/features/agent/widgets/action_receipt.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/rounded_clip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A band with the warnings' soft background and a divider on top.
class WarningBand : public QWidget {
public:
    explicit WarningBand(QWidget *parent) : QWidget(parent) { ds::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.fillRect(rect(), t.warnSoft);
        p.fillRect(QRect(0, 0, width(), 1), t.divider);
    }
};

QString glyphOf(ActionReceipt::Kind kind)
{
    switch (kind) {
    case ActionReceipt::Kind::applied: return QStringLiteral("circle-check");
    case ActionReceipt::Kind::rejected: return QStringLiteral("circle-slash");
    case ActionReceipt::Kind::failed: return QStringLiteral("circle-x");
    }
    return {};
}

} // namespace

QString ActionReceipt::cap(const QString &text)
{
    // Only the first character changes: "aBC" becomes "ABC", and an empty text comes back as it
    // is.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

ActionReceipt::Content ActionReceipt::contentOf(const AgentAction &a)
{
    Content c;
    switch (a.lifecycle) {
    case ActionLifecycle::rejected:
        c.kind = Kind::rejected;
        c.headline = QStringLiteral("Proposal rejected");
        c.detail = a.title + QStringLiteral(" \u2014 nothing was changed. Tell the agent what to do differently.");
        return c;
    case ActionLifecycle::failed: {
        c.kind = Kind::failed;
        // The platform named by the error wins; without an error, or when it names none, the
        // action's own label is used.
        const QString platform = a.error && !a.error->platform.isEmpty() ? cap(a.error->platform) : a.platformLabel();
        const QString operation = a.error ? a.error->operation : a.title;
        c.headline = platform + QStringLiteral(" \u00b7 ") + operation + QStringLiteral(" failed");
        c.detail = a.error ? a.error->reason + QStringLiteral(" Next: ") + a.error->suggestion
                           : QStringLiteral("The change could not be applied.");
        return c;
    }
    // Every lifecycle except rejected and failed lands here and reads as applied, so callers
    // should pass only actions that have been decided.
    default:
        c.kind = Kind::applied;
        c.headline = a.title;
        c.detail = a.estimateText.isEmpty() ? QStringLiteral("Applied on ") + a.platformLabel() + QLatin1Char('.') : a.estimateText;
        for (qsizetype i = 0; i < a.warnings.size(); ++i) {
            if (i == 0) {
                const qsizetype n = a.warnings.size();
                // Two warnings "a" and "b" give the lines "2 warnings: a" and "b"; a single one
                // gives "1 warning: a". The last two values go in through one arg() call, so a
                // "%2" inside the warning's text is not taken for a placeholder.
                c.warningLines << QStringLiteral("%1 warning%2: %3").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"), a.warnings.first());
            } else {
                c.warningLines << a.warnings.at(i);
            }
        }
        return c;
    }
}

//  ┌────────────────────────────────────────────┐
//  │ ◎  headline                                  │  14 × 10 inset
//  │    detail (wraps)                            │
//  ├────────────────────────────────────────────┤  completed with warnings only
//  │ ⚠ 2 warnings: first                          │  warnSoft, 14 × 8 inset
//  │ ⚠ second                                     │
//  └────────────────────────────────────────────┘
ActionReceipt::ActionReceipt(const AgentAction &action, QWidget *parent) : QWidget(parent), m_content(contentOf(action))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // The 11 is the card's radius of 12 less its 1 px border, and the column's margins of 1 keep
    // the children inside that border.
    new RoundedChildClip(this, 11, 1);

    auto *top = new QWidget(this);
    auto *row = new QHBoxLayout(top);
    // Leaves room for the painted glyph: 14 inset, 16 glyph and 10 gap. With the column's margin
    // the glyph covers x 15 to 31 and the text starts at 41.
    row->setContentsMargins(14 + 16 + 10, 10, 14, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *headline = new DsText(m_content.headline, [](const Theme &t) {
        return BriskoType::sans(600, 13, {.color = AgentChatTokens::of(t).text});
    }, top);
    headline->setMaxLines(3);
    auto *detail = new DsText(m_content.detail, [](const Theme &t) {
        return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textFaint, .height = 1.4});
    }, top);
    detail->setMaxLines(8);
    texts->addWidget(headline);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    column->addWidget(top);

    // contentOf() fills these lines for applied actions only, so the other kinds get no band.
    if (!m_content.warningLines.isEmpty()) {
        auto *band = new WarningBand(this);
        auto *lines = new QVBoxLayout(band);
        lines->setContentsMargins(14, 8, 14, 8);
        lines->setSpacing(2);
        for (const QString &line : std::as_const(m_content.warningLines))
            lines->addWidget(new AgentWarningLine(line, band));
        column->addWidget(band);
    }
    ds::repaintOnThemeChange(this);
}

void ActionReceipt::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // A 1 px pen is centred on its path; the inset of half a pixel keeps the whole stroke inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor color = m_content.kind == Kind::applied ? t.good : m_content.kind == Kind::failed ? t.bad : t.textFaint;
    ds::drawIcon(p, QRectF(15, 12, 16, 16), glyphOf(m_content.kind), 16, color);
}
