/*
 * Paints counters whose digits roll, and the application's mark with its name beside it.
 * RollingNumber runs one animation over the whole value and works out every digit from it when
 * painting, while RollingText keeps one animation for each digit position. In both, a setter
 * starts the animation, each animated value is stored and asks for a repaint, and painting works
 * from the stored value, so a roll changed midway goes on from where it stands. Text styles are
 * resolved against the theme at each use instead of being stored resolved.
 */
#include "src/widgets/ds/rolling_number.h"

#include "src/design/theme/app_theme.h"
#include "src/core/platform/app_icon.h"
#include "src/design/brisko_type.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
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
    // Counts the digits of the whole part only: 9.5 still has one digit, and the second appears
    // when v reaches 10.
    int count = 1;
    for (qreal rest = whole; rest >= 10; rest = std::floor(rest / 10))
        ++count;
    QList<Digit> result;
    for (int place = count - 1; place >= 0; --place) {
        const qreal unit = std::pow(10.0, place);
        const int digit = int(std::fmod(std::floor(v / unit), 10.0));
        // A higher place starts to move in the last whole step before its carry: for 199.4 and
        // unit 100, 99.4 - 99 gives 0.4. For 150, 50 - 99 is negative and the clamp leaves the
        // digit at rest.
        qreal fraction = place == 0 ? v - whole : std::fmod(v, unit) - (unit - 1);
        fraction = std::clamp<qreal>(fraction, 0, 1);
        result << Digit{place, digit, fraction};
    }
    return result;
}

QString RollingNumber::text(qint64 value)
{
    QString digitsText = QString::number(std::max<qint64>(0, value));
    // Working from the right keeps the remaining insert positions valid: 1234567 gets its commas
    // at 4 and then at 1. Stopping above 0 keeps 123 free of a leading comma.
    for (int i = int(digitsText.size()) - 3; i > 0; i -= 3)
        digitsText.insert(i, QLatin1Char(','));
    return digitsText;
}

// m_shown is initialised from m_target, which relies on m_target being declared before it.
RollingNumber::RollingNumber(qint64 value, const TextStyle &style, int durationMs, const QEasingCurve &curve,
                             QWidget *parent)
    : QWidget(parent), m_style(style), m_target(std::max<qint64>(0, value)), m_shown(qreal(m_target))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        // The count of digits can change during a roll, from 999 to 1,000 say, so the layout is
        // told at each step.
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void RollingNumber::setValue(qint64 value)
{
    const qint64 target = std::max<qint64>(0, value);
    // Compared with the target and not with the shown value, so setting the same number again
    // during a roll does not restart it.
    if (target == m_target)
        return;
    m_target = target;
    // start() has no effect on a running animation, so it is stopped first. The new roll begins at
    // the value now shown and takes the full duration.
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
    // One comma for each three digits after the first: 3 digits give 0, 4 give 1 and 7 give 2, as
    // many as paintEvent draws.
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
        // With fraction 0.25 in a box 20 high, the digit stands 5 above its place and the next one
        // 15 below; the clip cuts both to the box. After 9 comes 0.
        const qreal shift = d.fraction * boxHeight;
        p.drawText(box.translated(0, -shift), Qt::AlignCenter, QString::number(d.digit));
        if (d.fraction > 0)
            p.drawText(box.translated(0, (1 - d.fraction) * boxHeight), Qt::AlignCenter, QString::number((d.digit + 1) % 10));
        p.restore();
        x += digitWidth;
        // A comma follows places 3, 6 and so on. It is drawn after restore() because the digit's
        // clip would hide it.
        if (d.place > 0 && d.place % 3 == 0) {
            const qreal w = fm.horizontalAdvance(QLatin1Char(','));
            p.drawText(QRectF(x, 0, w, boxHeight), Qt::AlignCenter, QStringLiteral(","));
            x += w;
        }
    }
}

RollingText::RollingText(const QString &text, const TextStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
    setText(text);
}

// Moves the rolls still in use from m_rolls to kept, so what remains in m_rolls belongs to
// positions without a digit. From "999" to "1,000", keys 1 to 3 roll from 9 to 0, and key 5
// appears at rest.
void RollingText::setText(const QString &text)
{
    if (text == m_text && !m_rolls.isEmpty())
        return;
    m_text = text;
    QMap<int, Roll> kept;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const int key = n - i;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        const int digit = c.unicode() - '0';
        // An unknown key gives a default Roll, whose null animation marks a first appearance. The
        // entry is out of m_rolls until the loop is over, so a value signalled meanwhile finds
        // nothing to change.
        Roll roll = m_rolls.take(key);
        if (!roll.animation) {
            // First appearance: the digit at rest.
            roll.target = digit;
            roll.shown = digit;
            roll.animation = new QVariantAnimation(this);
            roll.animation->setDuration(kRollMs);
            roll.animation->setEasingCurve(ds::cubic(0.16, 1.0, 0.3, 1.0));
            // The roll is looked up by key at each step, since setText moves the rolls to a new
            // map and a pointer to one would not last.
            connect(roll.animation, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &v) {
                auto it = m_rolls.find(key);
                if (it == m_rolls.end())
                    return;
                it->shown = v.toReal();
                update();
            });
        } else if (roll.target != digit) {
            // Rolls straight along the column from where the digit stands, without wrapping: 9 to
            // 0 passes back through 8, 7 and the rest.
            roll.animation->stop();
            roll.animation->setStartValue(roll.shown);
            roll.animation->setEndValue(qreal(digit));
            roll.target = digit;
            roll.animation->start();
        }
        kept.insert(key, roll);
    }
    // Positions that hold no digit any more lose their animation.
    for (const Roll &gone : std::as_const(m_rolls))
        delete gone.animation;
    m_rolls = std::move(kept);
    updateGeometry();
    update();
}

void RollingText::setStyle(const TextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

TextStyle RollingText::resolvedStyle() const
{
    return m_style.inherit(AppTheme::of(this).text.bodyMedium);
}

qreal RollingText::lineHeight() const
{
    return m_style.size.value_or(14.0) * m_style.height.value_or(1.15);
}

std::optional<RollingText::DigitState> RollingText::digitAt(int key) const
{
    const auto it = m_rolls.constFind(key);
    if (it == m_rolls.cend())
        return std::nullopt;
    return DigitState{it->target, it->shown, it->animation && it->animation->state() == QAbstractAnimation::Running};
}

// Each digit counts as wide as "0", so the width does not change while digits roll. paintEvent
// must advance by the same widths.
qreal RollingText::naturalWidth() const
{
    const QFontMetricsF fm(resolvedStyle().font());
    const qreal digit = fm.horizontalAdvance(QLatin1Char('0'));
    qreal w = 0;
    for (const QChar c : m_text)
        w += (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? digit : fm.horizontalAdvance(c);
    return w;
}

// A width of 60 for a text of 120 gives 0.5. An empty text returns 1 before the division, and the
// lower bound keeps the scale above zero in a widget without width.
qreal RollingText::drawScale() const
{
    const qreal natural = naturalWidth();
    if (natural <= 0 || width() >= natural)
        return 1.0;
    return std::max<qreal>(0.05, width() / natural);
}

QSize RollingText::sizeHint() const
{
    return QSize(int(std::ceil(naturalWidth())), int(std::ceil(lineHeight())));
}

void RollingText::paintEvent(QPaintEvent *)
{
    const TextStyle style = resolvedStyle();
    const QColor color = style.colorOr(AppTheme::of(this).scheme.onSurface);
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const qreal line = lineHeight();
    const qreal digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    const qreal s = drawScale();
    // Scaled lines stay centred on the box's height.
    p.translate(0, (height() - line * s) / 2);
    // Scaling follows the shift, so the shift stays in widget pixels: 5 for a height and line of
    // 20 at scale 0.5.
    p.scale(s, s);
    p.setFont(font);
    p.setPen(color);
    qreal x = 0;
    const int n = int(m_text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text.at(i);
        const auto roll = m_rolls.constFind(n - i);
        if (roll == m_rolls.cend()) {
            const qreal w = fm.horizontalAdvance(c);
            p.drawText(QRectF(x, 0, w, line), Qt::AlignCenter, QString(c));
            x += w;
            continue;
        }
        const QRectF box(x, 0, digitWidth, line);
        p.save();
        // Intersecting keeps the clip to the widget's own rectangle in force as well.
        p.setClipRect(box, Qt::IntersectClip);
        // The column of digits 0..9, shifted up by the rolled value.
        const qreal shift = roll->shown * line;
        // At most two digits can show at once: at 3.25, the 3 stands a quarter of a line up and
        // the 4 three quarters down. The bounds keep to the column, so nothing follows 9.
        const int first = std::max(0, int(std::floor(roll->shown)));
        for (int d = first; d <= std::min(9, first + 1); ++d)
            p.drawText(QRectF(x, d * line - shift, digitWidth, line), Qt::AlignCenter, QString::number(d));
        p.restore();
        x += digitWidth;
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
    // m_onDark makes the word white in a light theme too.
    const bool light = m_onDark || AppTheme::of(this).isDark();
    return BriskoType::sans(800, 0.62 * m_size, {.color = light ? QColor(Qt::white) : QColor(0x0B, 0x17, 0x38),
                                                 .letterSpacing = -0.028 * m_size});
}

QSize BrandLockup::sizeHint() const
{
    const QSizeF word = ds::textSize(wordStyle(), QStringLiteral("Brisko"));
    // For size 32 and a word 60.2 wide this is 32 + 72 + 1 = 105. paintEvent starts the word at
    // 42.88, so the gap of 0.34 must be the same in both.
    return QSize(m_size + int(std::ceil(0.34 * m_size + word.width())) + 1, std::max(m_size, int(word.height())));
}

void BrandLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = wordStyle();
    const qreal x = m_size + 0.34 * m_size;
    // wordStyle always sets a colour, which the dereference relies on.
    ds::drawLine(p, QRectF(x, 0, width() - x, m_size), style, *style.color, QStringLiteral("Brisko"));
}
