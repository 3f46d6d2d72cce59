#pragma once

#include <QColor>
#include <QList>

class QWidget;

// The home dashboard's colours for one brightness: the chart's roles, the controls' fills and
// texts, the tones of the change pill and the placeholders. Built per paint from the theme in
// effect; light and dark give the same names different values.
struct DashTokens {
    bool dark = false;

    static DashTokens of(const QWidget *context);
    static DashTokens forDark(bool dark) { return DashTokens{dark}; }

    // Chart roles.
    QColor s1() const;            // the primary series and the accent
    QColor s1Fill() const;        // the area under a highlighted line
    QColor secondary() const;     // the second series, its axis and dot
    QColor muted() const;         // axis labels, the comparison line, the faint text
    QColor grid() const;          // gridlines, card borders, dividers
    QColor eventLine() const;
    QColor surface() const;       // tiles, dots, tooltips
    QColor anomaly() const;       // anomaly pins; also the agent's accent
    QColor strongInk() const;     // headlines, primary text and fills
    QColor softInk() const;       // secondary text and resting icons
    QColor idlePinBorder() const; // also the controls' outline
    // Six colours for per-platform series, the accent first (a new list each time).
    QList<QColor> platformSeries() const;

    // Controls.
    QColor hoverFill() const;
    QColor activeFill() const;
    QColor primaryHoverFill() const;
    QColor onPrimary() const;
    QColor tileBorder() const;    // a KPI tile at rest
    QColor good() const;
    QColor bad() const;
    QColor track() const;         // the rail under bars

    // The change pill's tones: good, bad, neutral, and no change at all.
    enum class Tone { good, bad, neutral, none };
    QColor toneBackground(Tone tone) const;
    QColor toneForeground(Tone tone) const;

    // Placeholders.
    QColor hatchBackground() const;
    QColor hatchStripe() const;
    QColor shimmerBase() const;
    QColor shimmerHighlight() const;
};
