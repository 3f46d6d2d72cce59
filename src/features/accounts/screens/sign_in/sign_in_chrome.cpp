#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"

#include "src/core/platform/desktop_window.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace sign_in_chrome {

namespace {

class Lockup : public QWidget {
public:
    Lockup(qreal size, bool onDark, bool glow, QWidget *parent)
        : QWidget(parent), m_size(size), m_onDark(onDark), m_glow(glow)
    {
        setAccessibleName(QStringLiteral("Brisko"));
        m_font = BriskoType::sans(800, 0.62 * size, {.letterSpacing = -0.028 * size}).font();
        const int textWidth = QFontMetrics(m_font).horizontalAdvance(QStringLiteral("Brisko"));
        setFixedSize(int(size + 0.34 * size + textWidth + 4), int(size));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(0, 0, m_size, m_size);
        if (m_glow) {
            QRadialGradient glow(mark.center(), m_size);
            glow.setColorAt(0, QColor(0x42, 0x76, 0xF7, 90));
            glow.setColorAt(1, QColor(0x42, 0x76, 0xF7, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(mark.center(), m_size, m_size);
        }
        QLinearGradient fill(mark.topLeft(), mark.bottomRight());
        fill.setColorAt(0, QColor(0x4D, 0x78, 0xFF));
        fill.setColorAt(1, QColor(0x2B, 0x5E, 0xF6));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(mark, m_size * 0.28, m_size * 0.28);
        p.setPen(Qt::white);
        QFont letter = m_font;
        letter.setPixelSize(int(m_size * 0.58));
        p.setFont(letter);
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("B"));
        const bool white = m_onDark || AppTheme::of(this).isDark();
        p.setPen(white ? QColor(Qt::white) : QColor(0x0B, 0x17, 0x38));
        p.setFont(m_font);
        p.drawText(QRectF(m_size * 1.34, 0, width() - m_size * 1.34, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Brisko"));
    }

private:
    qreal m_size;
    bool m_onDark;
    bool m_glow;
    QFont m_font;
};

} // namespace

QWidget *titleBar(const QList<QWidget *> &actions, QWidget *parent)
{
    return new WindowTitleBar(actions, parent);
}

QWidget *signedInTitleBar(AuthService &auth, QWidget *parent)
{
    QList<QWidget *> actions;
    if (const std::optional<cloud::User> user = auth.currentUser(); user && !user->email.isEmpty()) {
        auto *signedInAs = new QLabel(QStringLiteral("Signed in as ") + user->email, parent);
        signedInAs->setObjectName(QStringLiteral("signed-in-as"));
        signedInAs->setFont(BriskoType::sans(600, 12).font());
        QPalette palette = signedInAs->palette();
        palette.setColor(QPalette::WindowText, CampaignPalette::of(parent).faint());
        signedInAs->setPalette(palette);
        actions << signedInAs;
    }
    auto *signOut = new BriskoButton(parent, QStringLiteral("Sign out"), ButtonVariant::Ghost);
    signOut->setObjectName(QStringLiteral("sign-out"));
    QObject::connect(signOut, &QAbstractButton::clicked, signOut, [&auth] { auth.signOut(); });
    actions << signOut;
    return titleBar(actions, parent);
}

QWidget *brandLockup(qreal size, bool onDark, bool glow, QWidget *parent)
{
    return new Lockup(size, onDark, glow, parent);
}

} // namespace sign_in_chrome
