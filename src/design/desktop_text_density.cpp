/*
 * Hashes a Scaler by its system scale, consistent with its equality operator.
 */
#include "src/design/desktop_text_density.h"

#include <QHashFunctions>

namespace DesktopTextDensity {

size_t qHash(const Scaler &scaler, size_t seed)
{
    return qHashMulti(seed, scaler.systemScale, factor);
}

} // namespace DesktopTextDensity
