/*
 * Holds two fixed colour sets and picks one by theme. of() returns a reference to the light or
 * dark set, and the lookup methods turn status ids, platform keys and tones into colours of the
 * set they are called on. Ids are compared exactly, including case, and unknown ones get a
 * fallback instead of an error.
 */
#include "src/widgets/ds/agent/visuals/viz_palette.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"

#include <QHash>

namespace {

// The value is laid out as 0xAARRGGBB. fromRgba() keeps the alpha byte, which QColor's constructor
// from a QRgb ignores.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Takes the colour by value, so the palette entry passed in keeps its own alpha.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

const VizPalette &VizPalette::light()
{
    // Built on the first call and kept until the program ends, so references handed out by of()
    // stay valid after a theme switch; they simply go on naming the old set.
    static const VizPalette p = [] {
        VizPalette v;
        v.isDark = false;
        v.surface = argb(0xFFFFFFFF);
        v.surfaceMuted = argb(0xFFF1F3F9);
        v.border = argb(0xFFE4E8F2);
        v.borderStrong = argb(0xFFD7DDE9);
        v.grid = argb(0xFFEEF1F6);
        v.text = argb(0xFF0F1B3D);
        v.textMuted = argb(0xFF55618A);
        v.textFaint = argb(0xFF8B95B2);
        v.accent = argb(0xFF2B5EF6);
        v.good = argb(0xFF0B7A56);
        v.goodSoft = argb(0xFFE7F7F1);
        v.bad = argb(0xFFB02A38);
        v.badSoft = argb(0xFFFDECEE);
        v.warn = argb(0xFF96590B);
        v.warnSoft = argb(0xFFFFF6E6);
        v.hatchFill = argb(0xFFE2E6EE);
        v.hatchStripe = argb(0xFFDAE0E9);
        return v;
    }();
    return p;
}

const VizPalette &VizPalette::dark()
{
    static const VizPalette p = [] {
        VizPalette v;
        v.isDark = true;
        v.surface = argb(0xFF1A1A19);
        v.surfaceMuted = argb(0xFF242422);
        v.border = argb(0xFF31312E);
        v.borderStrong = argb(0xFF3A3A36);
        v.grid = argb(0xFF262624);
        v.text = argb(0xFFECEBE8);
        v.textMuted = argb(0xFFA2A19C);
        v.textFaint = argb(0xFF7A7975);
        v.accent = argb(0xFF4D78FF);
        v.good = argb(0xFF2BC79A);
        // Must follow the assignment of v.good, which it reads; the same order holds for bad and
        // warn. In this set the soft fills are the status colour at a tenth of its opacity, so the
        // surface beneath shows through, while the light set uses opaque tints.
        v.goodSoft = withAlpha(v.good, 0.1);
        v.bad = argb(0xFFFF6B7A);
        v.badSoft = withAlpha(v.bad, 0.1);
        v.warn = argb(0xFFE0A542);
        v.warnSoft = withAlpha(v.warn, 0.1);
        v.hatchFill = argb(0xFF222220);
        v.hatchStripe = argb(0xFF292927);
        return v;
    }();
    return p;
}

const VizPalette &VizPalette::of(const Theme &theme) { return theme.isDark() ? dark() : light(); }

const VizPalette &VizPalette::of(const QWidget *context) { return of(ds::theme(context)); }

// The accent is made translucent, slightly stronger on dark, so that what lies under the area
// remains visible.
QColor VizPalette::primaryFill() const { return withAlpha(accent, isDark ? 0.12 : 0.08); }

VizPalette::StatusColors VizPalette::status(const QString &statusId) const
{
    if (statusId == QLatin1String("ahead") || statusId == QLatin1String("on_track") || statusId == QLatin1String("healthy"))
        return {good, goodSoft};
    if (statusId == QLatin1String("at_risk") || statusId == QLatin1String("watch"))
        return {warn, warnSoft};
    if (statusId == QLatin1String("behind") || statusId == QLatin1String("refresh"))
        return {bad, badSoft};
    // An empty or unknown id, or one in another case such as "Ahead", ends here with muted
    // colours.
    return {textMuted, surfaceMuted};
}

QColor VizPalette::platform(const QString &key) const
{
    // The one key whose colour differs between the light and dark sets; the other colours here are
    // the same in both.
    if (key == QLatin1String("meta"))
        return accent;
    if (key == QLatin1String("google"))
        return argb(0xFF6B93F9);
    if (key == QLatin1String("tiktok"))
        return argb(0xFF12B5A6);
    if (key == QLatin1String("pinterest"))
        return argb(0xFFF5A623);
    if (key == QLatin1String("linkedin"))
        return argb(0xFF8B5CF6);
    // Two unknown platforms in one chart share this colour and cannot be told apart by it.
    return argb(0xFFEC5B8A);
}

QColor VizPalette::tone(const QString &tone, const QColor &neutral) const
{
    if (tone == QLatin1String("good"))
        return good;
    if (tone == QLatin1String("bad"))
        return bad;
    // The caller supplies the neutral colour, so the same lookup serves texts of different
    // strength.
    return neutral;
}

QString statusLabel(const QString &statusId)
{
    // Contains the same seven ids that status() recognises; a new id needs an entry here and a
    // branch there, or it appears as raw text in neutral colours.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("on_track"), QStringLiteral("On track")}, {QStringLiteral("at_risk"), QStringLiteral("At risk")},
        {QStringLiteral("ahead"), QStringLiteral("Ahead")},       {QStringLiteral("behind"), QStringLiteral("Behind")},
        {QStringLiteral("refresh"), QStringLiteral("Refresh")},   {QStringLiteral("watch"), QStringLiteral("Watch")},
        {QStringLiteral("healthy"), QStringLiteral("Healthy")},
    };
    return labels.value(statusId, statusId);
}
