#include "src/widgets/ds/rolling_number.h"

#include "src/design/theme/app_theme.h"
#include "src/core/platform/app_icon.h"
#include "src/design/brisko_type.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

QList<RollingNumber::Digit> RollingNumber::digits(qreal v)
{
    v = std::max<qreal>(0, v);
    const qreal whole = std::floor(v);
    int count = 1;
    for (qreal rest = whole; rest >= 10; rest = std::floor(rest / 10))
        ++count;
    QList<Digit> result;
    for (int place = count - 1; place >= 0; --place) {
        const qreal unit = std::pow(10.0, place);
        const int digit = int(std::fmod(std::floor(v / unit), 10.0));
        qreal fraction = place == 0 ? v - whole : std::fmod(v, unit) - (unit - 1);
        fraction = std::clamp<qreal>(fraction, 0, 1);
        result << Digit{place, digit, fraction};
    }
    return result;
}

QString RollingNumber::text(qint64 value)
{
    QString digitsText = QString::number(std::max<qint64>(0, value));
    for (int i = int(digitsText.size()) - 3; i > 0; i -= 3)
        digitsText.insert(i, QLatin1Char(','));
    return digitsText;
}

RollingNumber::RollingNumber(qint64 value, const TextStyle &style, int durationMs, const QEasingCurve &curve,
                             QWidget *parent)
    : QWidget(parent), m_style(style), m_target(std::max<qint64>(0, value)), m_shown(qreal(m_target))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void RollingNumber::setValue(qint64 value)
{
    const qint64 target = std::max<qint64>(0, value);
    if (target == m_target)
        return;
    m_target = target;
    m_animation->stop();
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(qreal(target));
    m_animation->start();
}

void RollingNumber::setStyle(const TextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

TextStyle RollingNumber::resolvedStyle() const
{
    return m_style.inherit(AppTheme::of(this).text.bodyMedium);
}

QSize RollingNumber::sizeHint() const
{
    const TextStyle style = resolvedStyle();
    const QFontMetricsF fm(style.font());
    const auto ds = digits(m_shown);
    const qreal digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const int separators = int((ds.size() - 1) / 3);
    const qreal height = style.nominalSize() * style.height.value_or(1.25);
    return QSize(int(std::ceil(ds.size() * digitWidth + separators * fm.horizontalAdvance(QLatin1Char(',')))),
                 int(std::ceil(height)));
}

void RollingNumber::paintEvent(QPaintEvent *)
{
    const TextStyle style = resolvedStyle();
    const QColor color = style.colorOr(AppTheme::of(this).scheme.onSurface);
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const qreal digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const qreal boxHeight = height();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    qreal x = 0;
    for (const Digit &d : digits(m_shown)) {
        const QRectF box(x, 0, digitWidth, boxHeight);
        p.save();
        p.setClipRect(box);
        const qreal shift = d.fraction * boxHeight;
        p.drawText(box.translated(0, -shift), Qt::AlignCenter, QString::number(d.digit));
        if (d.fraction > 0)
            p.drawText(box.translated(0, (1 - d.fraction) * boxHeight), Qt::AlignCenter, QString::number((d.digit + 1) % 10));
        p.restore();
        x += digitWidth;
        if (d.place > 0 && d.place % 3 == 0) {
            const qreal w = fm.horizontalAdvance(QLatin1Char(','));
            p.drawText(QRectF(x, 0, w, boxHeight), Qt::AlignCenter, QStringLiteral(","));
            x += w;
        }
    }
}

BrandMark::BrandMark(int size, bool glow, QWidget *parent) : QWidget(parent), m_size(size), m_glow(glow)
{
    setFixedSize(size, size);
    setAccessibleName(QString()); // decorative: hidden from accessibility tools
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_size;
    const qreal radius = AppIcon::cornerRatio * s;
    const QRectF box(0, 0, s, s);
    if (m_glow) {
        // The glow reaches beyond the mark; parents that want it visible leave room around it.
        paintBoxShadows(p, box, radius, {BoxShadow{QColor(0x42, 0x76, 0xF7, qRound(0.35 * 255)), {}, 0.55 * s, 0.02 * s}});
    }
    AppIcon::paint(p, box);
}

BrandLockup::BrandLockup(int size, bool onDark, bool glow, QWidget *parent)
    : QWidget(parent), m_size(size), m_onDark(onDark)
{
    m_mark = new BrandMark(size, glow, this);
    m_mark->move(0, 0);
    setAccessibleName(QStringLiteral("Brisko"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

TextStyle BrandLockup::wordStyle() const
{
    const bool light = m_onDark || AppTheme::of(this).isDark();
    return BriskoType::sans(800, 0.62 * m_size, {.color = light ? QColor(Qt::white) : QColor(0x0B, 0x17, 0x38),
                                                 .letterSpacing = -0.028 * m_size});
}

QSize BrandLockup::sizeHint() const
{
    const QSizeF word = ds::textSize(wordStyle(), QStringLiteral("Brisko"));
    return QSize(m_size + int(std::ceil(0.34 * m_size + word.width())) + 1, std::max(m_size, int(word.height())));
}

void BrandLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = wordStyle();
    const qreal x = m_size + 0.34 * m_size;
    ds::drawLine(p, QRectF(x, 0, width() - x, m_size), style, *style.color, QStringLiteral("Brisko"));
}
