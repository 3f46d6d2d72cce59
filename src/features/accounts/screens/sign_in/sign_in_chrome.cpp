#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"

#include "src/app/theme/app_theme.h"
#include "src/core/platform/desktop_window.h"
#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace sign_in_chrome {

namespace {

// A window operation; without a registered window (tests, previews) it acts on `widget`'s own.
void onWindow(QWidget *widget, void (*operation)(), const std::function<void(QWidget *)> &fallback)
{
    try {
        operation();
    } catch (const DesktopWindowError &) {
        fallback(widget->window());
    }
}

QToolButton *windowButton(const QString &icon, const QString &tip, QWidget *parent, bool close)
{
    auto *button = new QToolButton(parent);
    button->setText(IconFont::glyph(icon));
    button->setFont(IconFont::font(16));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(36, 32);
    button->setFocusPolicy(Qt::NoFocus);
    const Theme &theme = AppTheme::of(parent);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; color: %1; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(theme.scheme.onSurfaceVariant.name(),
                                   close ? QStringLiteral("rgba(220,53,70,0.14)") : QStringLiteral("transparent")));
    return button;
}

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
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("window-title-bar"));
    bar->setFixedHeight(40);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(DesktopWindow::dragArea(new QWidget), 1);
    for (QWidget *action : actions) {
        action->setParent(bar);
        row->addWidget(action);
    }
    auto *minimise = windowButton(QStringLiteral("minus"), QStringLiteral("Minimise"), bar, false);
    auto *maximise = windowButton(QStringLiteral("square"), QStringLiteral("Maximise"), bar, false);
    auto *close = windowButton(QStringLiteral("x"), QStringLiteral("Close"), bar, true);
    QObject::connect(minimise, &QToolButton::clicked, bar,
                     [bar] { onWindow(bar, &DesktopWindow::minimize, [](QWidget *w) { w->showMinimized(); }); });
    QObject::connect(maximise, &QToolButton::clicked, bar, [bar] {
        onWindow(bar, &DesktopWindow::toggleMaximize,
                 [](QWidget *w) { w->isMaximized() ? w->showNormal() : w->showMaximized(); });
    });
    QObject::connect(close, &QToolButton::clicked, bar,
                     [bar] { onWindow(bar, &DesktopWindow::close, [](QWidget *w) { w->close(); }); });
    row->addWidget(minimise);
    row->addWidget(maximise);
    row->addWidget(close);
    return bar;
}

QWidget *brandLockup(qreal size, bool onDark, bool glow, QWidget *parent)
{
    return new Lockup(size, onDark, glow, parent);
}

} // namespace sign_in_chrome
