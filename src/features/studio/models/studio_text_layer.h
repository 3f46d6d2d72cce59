#pragma once

#include "src/features/studio/models/studio_enums.h"
#include "src/features/studio/models/studio_text_font.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <optional>

// The text overlay of a studio creative: a headline, an offer line and a badge, in a font,
// colours, backdrop, size, weight and case, with one anchor per ratio (fractions of the canvas
// width and height). A value: every edit makes a new layer.
struct StudioTextLayer {
    QString headline{};
    QString sub{};
    QString badge{};
    StudioTextFont font = StudioTextFont::clean;
    quint32 colour = 0xFFFFFFFF;
    quint32 accent = 0xFF111111;
    std::optional<quint32> badgeColour{};
    StudioTextBackdrop backdrop = StudioTextBackdrop::shadow;
    double size = 1.0;
    int weight = 800;
    bool uppercase = false;
    double panelOpacity = 0.88;
    StudioTextAlign align = StudioTextAlign::left;
    QMap<QString, QPointF> positions{}; // aspect label -> anchor

    // A field left none keeps its value (so a set badge colour cannot be cleared here).
    struct Changes {
        std::optional<QString> headline{}, sub{}, badge{};
        std::optional<StudioTextFont> font{};
        std::optional<quint32> colour{}, accent{}, badgeColour{};
        std::optional<StudioTextBackdrop> backdrop{};
        std::optional<double> size{};
        std::optional<int> weight{};
        std::optional<bool> uppercase{};
        std::optional<double> panelOpacity{};
        std::optional<StudioTextAlign> align{};
        std::optional<QMap<QString, QPointF>> positions{};
    };

    // The layer of a run's brief. The brief keeps the request as it was sent, so the text lives
    // in its "copy" map; without one the layer is the default one.
    static StudioTextLayer fromBrief(const QVariantMap &brief);
    // The layer of a "copy" map: its "layer" map when it has one, else the default layer with the
    // map's "headline". A value of the wrong kind throws StudioReadError.
    static StudioTextLayer fromCopy(const QVariantMap &copy);
    QVariantMap toMap() const;

    StudioTextLayer copyWith(const Changes &changes) const;
    bool isEmpty() const;
    // The text a saved composite of that ratio carries; equal keys mean the same picture.
    QString keyFor(StudioRatio ratio) const;
    QPointF anchorFor(StudioRatio ratio) const;
    static QPointF layoutAnchor(StudioTextLayout layout, StudioRatio ratio);
    StudioTextLayer movedTo(StudioRatio ratio, QPointF anchor) const;
    StudioTextLayer withLayout(StudioTextLayout layout) const;

    // Equal when every ratio's key is equal.
    friend bool operator==(const StudioTextLayer &a, const StudioTextLayer &b);
};

size_t qHash(const StudioTextLayer &layer, size_t seed = 0);

// The band of the canvas height the text keeps to: (0.14, 0.65) for 9:16, (0.05, 0.95) otherwise.
std::pair<double, double> studioSafeBand(StudioRatio ratio);
