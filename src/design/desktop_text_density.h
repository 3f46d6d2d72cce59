#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>

// The desktop window shows text at 0.92 of the size the system's text scale would give, so it
// reads denser than the type scale's nominal sizes. Every TextStyle::font() applies it.
namespace DesktopTextDensity {

inline constexpr qreal factor = 0.92;

// The system's text scale combined with the density factor.
struct Scaler {
    qreal systemScale = 1.0; // 1 when the system specifies none

    qreal scale(qreal fontSize) const { return fontSize * systemScale * factor; }
    // The single factor that components wanting one number use: scale(14) / 14.
    qreal legacyScaleFactor() const { return scale(14.0) / 14.0; }

    bool operator==(const Scaler &other) const { return systemScale == other.systemScale; }
};

// The scaler for a system text scale; no system scale means the identity.
inline Scaler scaler(std::optional<qreal> systemScale = std::nullopt)
{
    return Scaler{systemScale.value_or(1.0)};
}

// The size a nominal size is drawn at before the platform's own scale: size x 0.92.
inline qreal scaledSize(qreal nominalSize) { return nominalSize * factor; }

size_t qHash(const Scaler &scaler, size_t seed = 0);

} // namespace DesktopTextDensity
