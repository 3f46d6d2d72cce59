#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QString>

#include <optional>

// Number, delta and date texts of the agent's charts. A missing, NaN or infinite number reads
// "—"; deltas carry "+" or the minus sign U+2212. Percentages arrive as percent values (12.5
// means 12.5 %). Grouping and decimal marks follow the default locale.
namespace VizFormat {

// Units: "money" (the currency's symbol; two decimals below 100), "pct" (two decimals and "%"),
// "x" (two decimals and "×"), anything else a plain number ("#,##0.0#", whole numbers grouped).
// `compact` shortens money from 1 000 and plain numbers from 100 000 ("$1.5K", "250K").
QString value(std::optional<double> v, const QString &unit = {}, const QString &currency = {}, bool compact = false);
// "+12.3%" / "−4.0%" with one decimal; "—" when missing.
QString deltaPct(std::optional<double> v);
// The sign, then value() of the absolute change in the unit (never compact).
QString deltaAbs(std::optional<double> v, const QString &unit = {}, const QString &currency = {});
// "May 3" for an ISO date or date-time; any other text unchanged.
QString day(const QString &text);
// The sign of a change: "+" for zero or more, "−" below zero.
QString sign(double v);

// The monospaced figure style (tabular figures).
TextStyle mono(const QColor &color, qreal size, int weight = 500, std::optional<qreal> letterSpacing = {});

const QString &dash();

} // namespace VizFormat

// The caption style: `textFaint`, 11.5, line height 1.35.
TextStyle vizCaption(const QColor &textFaint);
