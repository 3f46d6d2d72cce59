/*
 * Reads a text layer from a run's copy, writes it back as a map, makes changed copies and works
 * out where the text sits for a ratio. Anchors are fractions filed under aspect labels; a ratio
 * without a stored one gets an anchor computed from the alignment. keyFor condenses the layer for
 * one ratio into a text, and equality and hashing both rest on these keys. A new field must
 * therefore join the key as well as the map, or layers that differ in it would count as equal.
 */
#include "src/features/studio/models/studio_text_layer.h"

#include "src/features/studio/models/studio_read.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

using namespace studio_read;

// Top and bottom limits as fractions of the height. The vertical ratio has the narrower band,
// ending at 0.65 where the others end at 0.95.
std::pair<double, double> studioSafeBand(StudioRatio ratio)
{
    return ratio == StudioRatio::vertical ? std::pair{0.14, 0.65} : std::pair{0.05, 0.95};
}

// A brief without "copy" gives a default layer with no headline; a "copy" that is not a map
// throws.
StudioTextLayer StudioTextLayer::fromBrief(const QVariantMap &brief)
{
    return fromCopy(map(brief, QStringLiteral("copy")).value_or(QVariantMap()));
}

StudioTextLayer StudioTextLayer::fromCopy(const QVariantMap &copy)
{
    StudioTextLayer layer;
    const QVariant raw = copy.value(QStringLiteral("layer"));
    // Copy without a layer map still yields its plain headline in default styling. When there is a
    // layer, the headline beside it is not read and the layer's own counts.
    if (!isMap(raw)) {
        const QVariant headline = copy.value(QStringLiteral("headline"));
        layer.headline = isText(headline) ? headline.toString() : QString();
        return layer;
    }
    const QVariantMap m = asMap(raw);
    layer.headline = text(m, QStringLiteral("headline")).value_or(QString());
    layer.sub = text(m, QStringLiteral("sub")).value_or(QString());
    layer.badge = text(m, QStringLiteral("badge")).value_or(QString());
    layer.font = studioTextFontByName(text(m, QStringLiteral("font")).value_or(QString()));
    layer.backdrop = studioTextBackdropByName(text(m, QStringLiteral("backdrop")).value_or(QString()));
    // Read as 64-bit because 0xFFFFFFFF, or 4294967295, does not fit a signed 32-bit number. The
    // cast keeps the low 32 bits, so a stored -1 gives the same colour.
    layer.colour = quint32(whole(m, QStringLiteral("colour")).value_or(0xFFFFFFFF));
    layer.accent = quint32(whole(m, QStringLiteral("accent")).value_or(0xFF111111));
    if (const auto badge = whole(m, QStringLiteral("badgeColour")))
        layer.badgeColour = quint32(*badge);
    // A size outside the range is pulled to its nearest end rather than refused: 3.5 becomes 2.0.
    layer.size = std::clamp(real(m, QStringLiteral("size")).value_or(1.0), 0.6, 2.0);
    layer.weight = int(whole(m, QStringLiteral("weight")).value_or(800));
    layer.uppercase = m.value(QStringLiteral("uppercase")).metaType().id() == QMetaType::Bool
        && m.value(QStringLiteral("uppercase")).toBool();
    layer.panelOpacity = std::clamp(real(m, QStringLiteral("panelOpacity")).value_or(0.88), 0.3, 1.0);
    const QVariant align = m.value(QStringLiteral("align"));
    // An alignment of another kind and an unknown text both end up as left, without an error.
    layer.align = (isText(align) ? studioTextAlignFromWire(align.toString()) : std::nullopt).value_or(StudioTextAlign::left);
    if (const auto positions = map(m, QStringLiteral("positions"))) {
        for (auto it = positions->begin(); it != positions->end(); ++it) {
            if (!isMap(it.value()))
                continue;
            const QVariantMap anchor = asMap(it.value());
            // The key is kept as it stands, so it must be an aspect label for anchorFor to find
            // it. A missing coordinate reads as 0.1, and one that is not a number throws.
            layer.positions.insert(it.key(), QPointF(real(anchor, QStringLiteral("x")).value_or(0.1),
                                                     real(anchor, QStringLiteral("y")).value_or(0.1)));
        }
    }
    return layer;
}

// Texts are trimmed on the way out, so a layer read back may differ in outer spaces yet compares
// equal. Colours are widened to 64 bits so that high values stay positive.
QVariantMap StudioTextLayer::toMap() const
{
    QVariantMap positionsMap;
    for (auto it = positions.begin(); it != positions.end(); ++it)
        positionsMap.insert(it.key(), QVariantMap{{QStringLiteral("x"), it->x()}, {QStringLiteral("y"), it->y()}});
    QVariantMap m{
        {QStringLiteral("headline"), headline.trimmed()},
        {QStringLiteral("sub"), sub.trimmed()},
        {QStringLiteral("badge"), badge.trimmed()},
        {QStringLiteral("font"), toWire(font)},
        {QStringLiteral("colour"), qint64(colour)},
        {QStringLiteral("accent"), qint64(accent)},
        {QStringLiteral("backdrop"), toWire(backdrop)},
        {QStringLiteral("size"), size},
        {QStringLiteral("weight"), weight},
        {QStringLiteral("uppercase"), uppercase},
        {QStringLiteral("panelOpacity"), panelOpacity},
        {QStringLiteral("align"), toWire(align)},
        {QStringLiteral("positions"), positionsMap},
    };
    if (badgeColour)
        m.insert(QStringLiteral("badgeColour"), qint64(*badgeColour));
    return m;
}

// An unset change keeps the present value. An unset badge colour therefore also means keep, and
// this method cannot clear one. Positions are replaced as a whole and not merged by ratio.
StudioTextLayer StudioTextLayer::copyWith(const Changes &c) const
{
    StudioTextLayer l = *this;
    l.headline = c.headline.value_or(l.headline);
    l.sub = c.sub.value_or(l.sub);
    l.badge = c.badge.value_or(l.badge);
    l.font = c.font.value_or(l.font);
    l.colour = c.colour.value_or(l.colour);
    l.accent = c.accent.value_or(l.accent);
    if (c.badgeColour)
        l.badgeColour = c.badgeColour;
    l.backdrop = c.backdrop.value_or(l.backdrop);
    l.size = c.size.value_or(l.size);
    l.weight = c.weight.value_or(l.weight);
    l.uppercase = c.uppercase.value_or(l.uppercase);
    l.panelOpacity = c.panelOpacity.value_or(l.panelOpacity);
    l.align = c.align.value_or(l.align);
    l.positions = c.positions.value_or(l.positions);
    return l;
}

// Styling does not count, and texts of nothing but spaces are empty.
bool StudioTextLayer::isEmpty() const
{
    return headline.trimmed().isEmpty() && sub.trimmed().isEmpty() && badge.trimmed().isEmpty();
}

// Covers one ratio, as the anchor is the part that varies by it. Rounding hides tiny differences:
// sizes 1.001 and 1.004 both give "1.00". A missing badge colour is written as the accent, so it
// equals a badge colour set to the accent. Changing the field order or a format changes the keys,
// and those stored with composites would no longer match.
QString StudioTextLayer::keyFor(StudioRatio ratio) const
{
    const QPointF anchor = anchorFor(ratio);
    const auto hex = [](quint32 value) { return QString::number(value, 16); };
    return QStringList{
        headline.trimmed(), sub.trimmed(), badge.trimmed(), toWire(font), hex(colour), hex(accent),
        hex(badgeColour.value_or(accent)), toWire(backdrop), QString::number(size, 'f', 2), QString::number(weight),
        uppercase ? QStringLiteral("true") : QStringLiteral("false"), QString::number(panelOpacity, 'f', 2),
        toWire(align), QString::number(anchor.x(), 'f', 3), QString::number(anchor.y(), 'f', 3),
    }.join(QLatin1Char('|'));
}

QPointF StudioTextLayer::anchorFor(StudioRatio ratio) const
{
    if (const auto it = positions.constFind(aspectLabel(ratio)); it != positions.constEnd())
        return *it;
    // The fallback knows two layouts, since the alignment cannot tell top from bottom. A
    // left-aligned square layer gets (0.08, 0.07).
    return layoutAnchor(align == StudioTextAlign::center ? StudioTextLayout::centre : StudioTextLayout::topLeft, ratio);
}

// Heights are measured from the safe band, so the same layout moves with the ratio. Top, centre
// and bottom give 0.07, 0.4 and 0.73 for the square ratio, and 0.16, 0.295 and 0.43 for the
// vertical one.
QPointF StudioTextLayer::layoutAnchor(StudioTextLayout layout, StudioRatio ratio)
{
    const auto [top, bottom] = studioSafeBand(ratio);
    double y = 0;
    switch (layout) {
    case StudioTextLayout::topLeft: y = top + 0.02; break;
    case StudioTextLayout::centre: y = (top + bottom) / 2 - 0.1; break;
    case StudioTextLayout::bottomLeft:
    case StudioTextLayout::bottomCentre: y = bottom - 0.22; break;
    }
    return QPointF(alignmentOf(layout) == StudioTextAlign::center ? 0.5 : 0.08, y);
}

// Stores the anchor for this ratio as given; the other ratios keep their stored or computed place.
StudioTextLayer StudioTextLayer::movedTo(StudioRatio ratio, QPointF anchor) const
{
    StudioTextLayer l = *this;
    l.positions.insert(aspectLabel(ratio), anchor);
    return l;
}

// Replaces all earlier moves. The anchors are written out for the listed ratios because the
// alignment alone would bring a bottom layout back to the top or centre in anchorFor.
StudioTextLayer StudioTextLayer::withLayout(StudioTextLayout layout) const
{
    StudioTextLayer l = *this;
    l.align = alignmentOf(layout);
    l.positions.clear();
    for (const StudioRatio ratio : allStudioRatios())
        l.positions.insert(aspectLabel(ratio), layoutAnchor(layout, ratio));
    return l;
}

// All ratios are compared because two layers may agree in one and be placed differently in
// another.
bool operator==(const StudioTextLayer &a, const StudioTextLayer &b)
{
    for (const StudioRatio ratio : allStudioRatios())
        if (a.keyFor(ratio) != b.keyFor(ratio))
            return false;
    return true;
}

// Must use the same keys as the equality above, so that equal layers get equal hashes. Each step
// feeds the previous result in as the seed.
size_t qHash(const StudioTextLayer &layer, size_t seed)
{
    for (const StudioRatio ratio : allStudioRatios())
        seed = qHashMulti(seed, layer.keyFor(ratio));
    return seed;
}
