#pragma once

#include "src/features/dashboard/models/dash_metric.h"

#include <QMetaType>

// The dashboard tests' table columns of the product's own types, declared once for all of them.
Q_DECLARE_METATYPE(DashMetric)
