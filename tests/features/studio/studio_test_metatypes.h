#pragma once

#include "src/design/theme/theme_tokens.h"
#include "src/features/studio/models/studio_enums.h"

#include <QMetaType>

// The studio tests' table columns of the product's own types, declared once for all of them.
Q_DECLARE_METATYPE(Brightness)
Q_DECLARE_METATYPE(StudioRatio)
