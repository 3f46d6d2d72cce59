#pragma once

#include "src/features/studio/models/studio_text_layer.h"

#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

// Lays out a text layer on a canvas of a given pixel size and paints it: an optional badge pill,
// the headline and the offer line stacked in one block, over a panel or with drop shadows. Every
// measure scales with the canvas (u = √(W·H) / 100), so the stage preview and the full-size
// composite look alike. Built for one paint or measurement, then dropped; each text run is laid
// out at most once. Works on any thread (the composite renderer paints on a worker) once the
// fonts are ready.
//
//   ┌ block (panel inset p on every side when the backdrop is a panel) ┐
//   │  ( BADGE )            pill: text + 2.2·s·u wide, + 1.1·s·u high │
//   │  gap 1.4·s·u                                                    │
//   │  Headline, 6·s·u, wrapped at 0.7·W (0.84·W centred)             │
//   │  gap                                                            │
//   │  Offer line, 3·s·u                                              │
//   └─────────────────────────────────────────────────────────────────┘
class StudioTextPainter {
public:
    StudioTextPainter(StudioTextLayer layer, StudioRatio ratio, QSizeF size, std::optional<QString> placeholder = {});
    ~StudioTextPainter();
    StudioTextPainter(const StudioTextPainter &) = delete;
    StudioTextPainter &operator=(const StudioTextPainter &) = delete;

    // Measures, in canvas pixels.
    double unit() const;
    double headlineSize() const { return 6 * m_layer.size * unit(); }
    double subSize() const { return 3 * m_layer.size * unit(); }
    double badgeSize() const { return 2.4 * m_layer.size * unit(); }
    double gap() const { return 1.4 * m_layer.size * unit(); }
    double panelInset() const { return 2.2 * m_layer.size * unit(); }
    double panelRadius() const { return 1.6 * unit(); }
    double maxLineWidth() const;
    double shadowBlurRadius() const { return 1.4 * unit(); }
    QPointF shadowOffset() const { return {0, 0.25 * unit()}; }
    // The band the block's top edge keeps to: (t·H, b·H − block height) before the height.
    std::pair<double, double> safeBand() const;

    // The size of the badge pill, headline and offer line stacked (zero when nothing shows).
    QSizeF contentSize();
    // Where the block (panel inset included) sits; none when there is nothing to draw.
    std::optional<QRectF> block();
    void paint(QPainter &painter);
    // The anchor that puts the block's top-left corner at `offset`.
    QPointF anchorForBlockAt(QPointF offset);

    // The badge's fill and the colour of its text (dark on a light fill, by WCAG luminance).
    QColor badgeFill() const;
    // The badge's fill for a layer: its own colour, else the panel's colour on a panel and the
    // accent otherwise. The colour button shows this, so it shows what is drawn.
    static quint32 badgeFillOf(const StudioTextLayer &layer);
    QColor badgeTextColour() const;
    // The headline text as drawn (trimmed, the placeholder when blank, capitals when asked).
    QString headlineText() const;
    // The weight the headline draws at.
    int headlineWeight() const;

    // The nearest lower step of 100 within 100..900.
    static int mappedWeight(int weight);
    // The sRGB relative luminance of WCAG (0 for black, 1 for white).
    static double relativeLuminance(QColor colour);

    // Completes when the fonts of a paint in that font and weight are loaded. The first call
    // registers the overlay families shipped in the data folder's studio-fonts.
    static QCoro::Task<> ready(StudioTextFont font, int weight);
    // Registers the shipped overlay families now (on the UI thread); the families that loaded.
    static QStringList registerFonts();
    // Starts registering them on a worker after `afterMs` (a screen that will show them soon
    // calls it once its first frame is out, so the worker does not compete with that frame).
    static void loadAhead(int afterMs);

    // The font a run of that family and weight draws with, at px pixels.
    static QFont fontFor(StudioTextFont font, int weight, double px);

    // Turns a family and a base font into the font a run draws with; replaceable for tests.
    using FontStyle = std::function<QFont(const QString &family, const QFont &base)>;
    static void setFontStyle(FontStyle style);

    // Blurs the alpha of a premultiplied image in place with a Gaussian of that radius
    // (σ = 0.57735·r + 0.5), approximated by three box passes each way.
    static void blurAlpha(QImage &image, double radius);

private:
    struct Run;
    Run *badgeRun();
    Run *headlineRun();
    Run *subRun();
    QSizeF badgePill();
    void drawRuns(QPainter &painter, const QRectF &inner, const QColor *override);

    StudioTextLayer m_layer;
    StudioRatio m_ratio;
    QSizeF m_size;
    std::optional<QString> m_placeholder;
    std::unique_ptr<Run> m_badge, m_headline, m_sub;
    bool m_badgeBuilt = false, m_headlineBuilt = false, m_subBuilt = false;
};

// Paints a layer on a canvas whose size comes with each paint (the stage's live preview).
class StudioTextLayerPainter {
public:
    StudioTextLayerPainter(StudioTextLayer layer, StudioRatio ratio, std::optional<QString> placeholder = {})
        : m_layer(std::move(layer)), m_ratio(ratio), m_placeholder(std::move(placeholder)) {}

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const StudioTextLayerPainter &previous) const;

private:
    StudioTextLayer m_layer;
    StudioRatio m_ratio;
    std::optional<QString> m_placeholder;
};
