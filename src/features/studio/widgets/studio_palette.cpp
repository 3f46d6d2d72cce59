/*
 * Supplies the studio widgets with their colours, text styles, motion settings and a few short
 * texts. The light and dark palettes are each built once, on first use, and then shared by
 * reference; the theme found for a widget decides which one it gets. Text styles and motion
 * forward to the shared design helpers, and the number and notice helpers at the end keep no
 * state.
 */
#include "src/features/studio/widgets/studio_palette.h"

#include "src/design/brisko_type.h"
#include "src/design/reduced_motion.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_animation.h"

#include <cmath>

namespace {

// Reads the value as 0xAARRGGBB and keeps its alpha: 0x1A0F1B3D is 0F1B3D at alpha 26 of 255. An
// opaque colour therefore needs the leading FF.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// Both sets are filled field by field and share nothing, so a token added here needs its
// counterpart in makeDark().
StudioPalette makeLight()
{
    StudioPalette p;
    p.dark = false;
    p.surface = argb(0xFFFFFFFF);
    p.sunken = argb(0xFFF1F3F9);
    p.selectedFill = argb(0xFFE9EDF5);
    p.line = argb(0xFFE4E8F2);
    p.lineStrong = argb(0xFFD7DDE9);
    p.divider = argb(0xFFE9EDF5);
    p.ink = argb(0xFF0F1B3D);
    p.inkSoft = argb(0xFF55618A);
    p.muted = argb(0xFF8B95B2);
    p.accent = argb(0xFF2B5EF6);
    p.trackFill = argb(0xFFE9EDF5);
    p.trackThumb = argb(0xFFFFFFFF);
    p.lineActive = argb(0xFF8B95B2);
    p.faint = argb(0xFFB4BCD1);
    p.stageFill = argb(0xFFEEF0F5);
    p.stageDot = argb(0x1A0F1B3D);
    p.hatchBase = argb(0xFFE2E6EE);
    p.hatchStripe = argb(0xFFDAE0E9);
    p.shimmerStripe = argb(0xFFC9D0DD);
    p.good = argb(0xFF0B7A56);
    p.goodSoft = argb(0xFFE7F7F1);
    p.warn = argb(0xFF96590B);
    p.warnSoft = argb(0xFFFFF6E6);
    p.warnLine = argb(0xFFC77700);
    p.bad = argb(0xFFB02A38);
    p.badSoft = argb(0xFFFDECEE);
    p.info = argb(0xFF1F4AD1);
    p.infoSoft = argb(0xFFE2EBFE);
    p.inverse = argb(0xFF0B1738);
    p.onInverse = argb(0xFFFFFFFF);
    return p;
}

// In the dark set several fills share #242422 and several borders #31312E; they stay separate
// tokens because the light set tells them apart.
StudioPalette makeDark()
{
    StudioPalette p;
    p.dark = true;
    p.surface = argb(0xFF1A1A19);
    p.sunken = argb(0xFF242422);
    p.selectedFill = argb(0xFF242422);
    p.line = argb(0xFF31312E);
    p.lineStrong = argb(0xFF31312E);
    p.divider = argb(0xFF31312E);
    p.ink = argb(0xFFECEBE8);
    p.inkSoft = argb(0xFFA2A19C);
    p.muted = argb(0xFF7A7975);
    p.accent = argb(0xFF4D78FF);
    // Equal to `surface` in this set, unlike in the light one; the thumb is lighter than the track
    // in both.
    p.trackFill = argb(0xFF1A1A19);
    p.trackThumb = argb(0xFF242422);
    p.lineActive = argb(0xFF7A7975);
    p.faint = argb(0xFF4A4A46);
    p.stageFill = argb(0xFF0E0E0D);
    p.stageDot = argb(0x12FFFFFF);
    p.hatchBase = argb(0xFF222220);
    p.hatchStripe = argb(0xFF292927);
    p.shimmerStripe = argb(0xFF363632);
    p.good = argb(0xFF2BC79A);
    p.goodSoft = argb(0xFF242422);
    p.warn = argb(0xFFE0A542);
    p.warnSoft = argb(0xFF242422);
    p.warnLine = argb(0xFFE0A542);
    p.bad = argb(0xFFFF6B7A);
    p.badSoft = argb(0xFF242422);
    p.info = argb(0xFF4D78FF);
    p.infoSoft = argb(0xFF242422);
    p.inverse = argb(0xFFECEBE8);
    p.onInverse = argb(0xFF131313);
    return p;
}

} // namespace

const StudioPalette &StudioPalette::light()
{
    static const StudioPalette palette = makeLight();
    return palette;
}

const StudioPalette &StudioPalette::darkSet()
{
    static const StudioPalette palette = makeDark();
    return palette;
}

// The result does not follow a later theme change, so ask again rather than keep the reference.
const StudioPalette &StudioPalette::of(const QWidget *context)
{
    return AppTheme::of(context).isDark() ? darkSet() : light();
}

QList<BoxShadow> StudioPalette::popoverShadow() const
{
    // The dark set's shadow is much denser: alpha 140 of 255 against 31.
    return {BoxShadow{dark ? argb(0x8C000000) : argb(0x1F0F1B3D), QPointF(0, 6), 16, -4}};
}

namespace studio_motion {

QEasingCurve changeCurve()
{
    return ds::standardCurve();
}

bool reduced()
{
    return reduced_motion::active();
}

void setReduced(std::optional<bool> value)
{
    reduced_motion::setForTesting(value);
}

} // namespace studio_motion

TextStyle studioSans(int weight, const QColor &color, qreal size, const StudioSansOptions &options)
{
    return BriskoType::sans(weight, size, {.color = color, .height = options.height, .letterSpacing = options.letterSpacing});
}

TextStyle studioMono(const QColor &color, qreal size, const StudioMonoOptions &options)
{
    return BriskoType::mono(size, {.color = color, .weight = options.w, .letterSpacing = options.letterSpacing});
}

// Rounds to a whole number and groups it with commas whatever the locale: 1234567.5 gives
// "1,234,568", -1234.5 gives "-1,235".
QString studioFmt(double value)
{
    // llround has no defined result for NaN or infinity, so they are caught first.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // std::llround takes halves away from zero.
    QString digits = QString::number(std::llround(value));
    // The sign is set aside so that only digits are counted; otherwise -123456 would come out as
    // "-,123,456".
    QString sign;
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    QString out = sign;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in where the digits left are a multiple of three; i > 0 keeps "123456" from
        // starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// The feature's name opens the sentence, so pass it capitalised and in the singular.
QString studioNotYetText(const QString &feature)
{
    return feature + QStringLiteral(" isn’t available yet.");
}

// Does nothing when the host is empty or the context is null.
void studioNotYet(QWidget *context, const StudioNoticeHost &host, const QString &feature)
{
    if (!host || !context)
        return;
    host(context, studioNotYetText(feature), studioNoticeMs);
}
