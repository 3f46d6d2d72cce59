#pragma once

#include <QList>
#include <QMetaType>

#include <optional>

// A chart's values as the dashboard widget tests write them: a gap is an empty value.
using Values = QList<std::optional<double>>;
Q_DECLARE_METATYPE(Values)
