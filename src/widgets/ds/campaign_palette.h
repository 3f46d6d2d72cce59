#pragma once

#include "src/widgets/ds/box_shadow.h"

#include <QColor>
#include <QList>

class QWidget;

// Short colour tokens shared by the campaign manager, knowledge, reports, settings and the
// organisation pages. Each token gives its light or its dark value according to `dark`.
struct CampaignPalette {
    bool dark = false;

    // The palette for the brightness of the theme in effect at `context`.
    static CampaignPalette of(const QWidget *context);

    QColor ink() const;          // primary text, figures, an active delivery's word
    QColor muted() const;        // captions, totals labels, a paused delivery's word
    QColor faint() const;        // tertiary text, placeholders, the "—" of a missing value
    QColor hairline() const;     // borders of cards, fields and panels
    QColor softDivider() const;  // dividers between table rows and inside panels
    QColor surface() const;      // cards, panels, table header and footer
    QColor softFill() const;     // chips, status pills, small icon tiles
    QColor track() const;        // bar tracks, loading bars
    QColor hover() const;        // a row under the pointer
    QColor selected() const;     // a selected row
    QColor accent() const;       // links, focus rings, the text cursor
    QColor ok() const;
    QColor warn() const;
    QColor err() const;
    QColor warnBg() const;       // warning strips
    QColor agentBg() const;      // controls that hand work to the agent
    QList<BoxShadow> lift() const; // under raised panels
};

// Tokens the workspace pages add to the palette; like the palette's own they follow `dark`.
namespace WorkspaceTokens {

QColor okBg(const CampaignPalette &palette);        // a healthy status pill
QColor series1Fill(const CampaignPalette &palette); // the area under a sparkline's first series
QList<BoxShadow> pop(const CampaignPalette &palette); // the lift of a hovered card
// The border of hovered cards and idle search fields.
QColor hoverBorder(const CampaignPalette &palette);

} // namespace WorkspaceTokens
