/*
 * Lays out a wrapping error sentence beside a Dismiss button and paints the tinted band and the
 * alert icon by hand. The icon is no widget: the layout's left margin holds its place, so the
 * constructor and paintEvent must agree on the 24, 16 and 10 pixels.
 */
#include "src/features/agent/widgets/chat_error_banner.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kIconSize = 16;
constexpr int kIconGap = 10;
} // namespace

//  ┌──────────────────────────────────────────────────────────────┐
//  │ 24 (!) 10 sentence in the error colour, wrapping    Dismiss 24│  10 above and below
//  └──────────────────────────────────────────────────────────────┘
ChatErrorBanner::ChatErrorBanner(const QString &text, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-error-banner"));
    auto *row = new QHBoxLayout(this);
    // Left margin: 24 + 16 + 10 = 50, so the icon painted from 24 to 40 stays clear of the text.
    row->setContentsMargins(24 + kIconSize + kIconGap, 10, 24, 10);
    row->setSpacing(12);
    m_text = new DsText(text, [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, this);
    m_text->setMaxLines(4);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_dismiss = new BriskoButton(this, QStringLiteral("Dismiss"), ButtonVariant::Ghost);
    // The banner does not hide itself on a click; what happens next is up to the callback, which
    // may be empty.
    connect(m_dismiss, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    ds::repaintOnThemeChange(this);
}

QString ChatErrorBanner::text() const { return m_text->text(); }

void ChatErrorBanner::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.scheme.errorContainer.isValid() ? theme.scheme.errorContainer : theme.scheme.error;
    fill.setAlphaF(0.3);
    p.fillRect(rect(), fill);
    // Centred on one line box from the text's top, so the icon stays beside the first line when
    // the sentence wraps: a 20 pixel line puts it 2 pixels down.
    const qreal iconTop = m_text->geometry().top() + (ds::lineBoxHeight(m_text->resolvedStyle()) - kIconSize) / 2;
    ds::drawIcon(p, QRectF(24, iconTop, kIconSize, kIconSize), QStringLiteral("circle-alert"), kIconSize, theme.scheme.error);
}
