/*
 * Paints one tall page into an image with a single painter and saves it to the given file. The
 * sections run downwards and share the cursor y, so a change to one section's height moves all
 * that follow. Sample pictures are drawn in code rather than loaded, and go raw to the text
 * painter but as encoded bytes to the composite renderer. A composite that fails ends the run
 * before anything is written.
 */
#include "tools/gallery/studio_gallery.h"

#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/render/studio_text_painter.h"

#include <QBuffer>
#include <QPainter>
#include <QRadialGradient>

namespace studio_gallery {

namespace {
const QColor kPage(0xF7, 0xF5, 0xF0);
const QColor kInk(0x1A, 0x1A, 0x1A);
const QColor kMuted(0x6B, 0x6B, 0x6B);

// A product shot stand-in: a warm backdrop, a table edge and a round object.
QImage sample(QSize size)
{
    // A new QImage holds undefined pixels; the gradient below covers the whole rectangle, so none
    // of them show.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0xE9, 0xC4, 0x9A));
    sky.setColorAt(1, QColor(0x8A, 0x4F, 0x2E));
    p.fillRect(image.rect(), sky);
    p.fillRect(QRectF(0, size.height() * 0.72, size.width(), size.height() * 0.28), QColor(0x3B, 0x2A, 0x20));
    // Measured on the shorter side so the ball fits any ratio: at 1080 × 1350 it is 1080 × 0.18 =
    // 194.4, and the ball ends at 810 + 194.4 = 1004.4, just below the table edge at 972.
    const double r = std::min(size.width(), size.height()) * 0.18;
    // The gradient's centre sits r / 3 up and left of the ball's own, which puts the highlight off
    // centre.
    QRadialGradient ball(QPointF(size.width() * 0.62 - r / 3, size.height() * 0.6 - r / 3), r * 1.4);
    ball.setColorAt(0, QColor(0xF4, 0xF1, 0xEA));
    ball.setColorAt(1, QColor(0x2F, 0x4A, 0x3A));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(size.width() * 0.62, size.height() * 0.6), r, r);
    return image;
}

// The format matters to the caller: JPEG drops alpha, while PNG keeps the logo's clear corners.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// Only the panel backdrop gets an accent of its own; the others keep the layer's default.
StudioTextLayer layerFor(StudioTextBackdrop backdrop)
{
    StudioTextLayer layer;
    layer.headline = QStringLiteral("Summer sale");
    layer.sub = QStringLiteral("20% off every mug, today only");
    layer.badge = QStringLiteral("New");
    layer.backdrop = backdrop;
    if (backdrop == StudioTextBackdrop::panel)
        layer.accent = 0xFF2F4A3A;
    return layer.withLayout(StudioTextLayout::topLeft);
}

// The point is the left end of the text's baseline, not its top. The painter keeps this font and
// colour afterwards, so callers set their own again before drawing more text.
void caption(QPainter &p, QPointF at, const QString &text, int px = 13, QColor colour = kMuted)
{
    QFont font;
    font.setPixelSize(px);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(at, text);
}
} // namespace

int render(const QString &file)
{
    StudioTextPainter::registerFonts();
    const int width = 1640;
    // The height is fixed and must hold every section: with 13 families and three backdrops the
    // composite starts at 1766 and ends at 2441. Another family adds 44 and another backdrop 340,
    // so either needs a taller page.
    QImage page(width, 2480, QImage::Format_ARGB32_Premultiplied);
    page.fill(kPage);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // 1. The 13 families, regular and at the headline weight.
    caption(p, {40, 50}, QStringLiteral("Overlay families"), 22, kInk);
    double y = 90;
    for (const StudioTextFont font : allStudioTextFonts()) {
        caption(p, {40, y + 28}, label(font) + QStringLiteral(" · ") + category(font));
        p.setPen(kInk);
        p.setFont(StudioTextPainter::fontFor(font, 400, 30));
        p.drawText(QPointF(320, y + 30), QStringLiteral("Summer sale 20% off"));
        p.setFont(StudioTextPainter::fontFor(font, 800, 30));
        p.drawText(QPointF(860, y + 30), QStringLiteral("SUMMER SALE 20% OFF"));
        y += 44;
    }

    // 2. The painter over the sample at every ratio, for each backdrop.
    y += 30;
    caption(p, {40, y}, QStringLiteral("Text painter: six ratios × three backdrops"), 22, kInk);
    y += 24;
    const double rowHeight = 300;
    for (const StudioTextBackdrop backdrop : allStudioTextBackdrops()) {
        caption(p, {40, y + 18}, label(backdrop));
        double x = 40;
        for (const StudioRatio ratio : allStudioRatios()) {
            // Wide and square pictures are made lower so that the row fits the page: 1:1 becomes
            // 186 × 186, while 4:5 becomes 208 × 260.
            const double h = ratioValue(ratio) >= 1 ? rowHeight * 0.62 : rowHeight - 40;
            const QSizeF size(h * ratioValue(ratio), h);
            const QImage picture = sample(size.toSize());
            p.drawImage(QPointF(x, y + 28), picture);
            // The text painter draws from the origin, so the origin moves to the picture's corner.
            // Without the restore, the clip would cut off the caption and the next pictures.
            p.save();
            p.translate(x, y + 28);
            p.setClipRect(QRectF(QPointF(0, 0), size));
            StudioTextLayerPainter(layerFor(backdrop), ratio).paint(p, size);
            p.restore();
            caption(p, {x, y + 28 + size.height() + 16}, aspectLabel(ratio));
            x += size.width() + 24;
        }
        y += rowHeight + 40;
    }

    // 3. A composite with the logo, as the renderer burns it.
    caption(p, {40, y + 10}, QStringLiteral("Composite with logo (1080 × 1350, JPEG 90)"), 22, kInk);
    QImage logo(600, 240, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    {
        // This painter lives in its own block so that it has finished with the logo before the
        // logo is encoded.
        QPainter lp(&logo);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setBrush(QColor(0xF4, 0xF1, 0xEA));
        lp.setPen(Qt::NoPen);
        lp.drawRoundedRect(QRectF(0, 0, 600, 240), 40, 40);
        lp.setPen(QColor(0x2F, 0x4A, 0x3A));
        lp.setFont(StudioTextPainter::fontFor(StudioTextFont::heavy, 400, 130));
        lp.drawText(QRectF(0, 0, 600, 240), Qt::AlignCenter, QStringLiteral("MUGLY"));
    }
    StudioTextLayer layer = layerFor(StudioTextBackdrop::shadow)
                                .withLayout(StudioTextLayout::bottomLeft)
                                .copyWith({.font = StudioTextFont::modern, .uppercase = true});
    const auto composed = StudioCompositeRenderer::compose(encoded(sample({1080, 1350}), "JPEG"), encoded(logo, "PNG"), layer,
                                                           StudioRatio::portrait, 40'000'000);
    // An empty error is the sign of success.
    if (!composed.error.isEmpty()) {
        qWarning().noquote() << "studio gallery:" << composed.error;
        return 1;
    }
    // Decoded from the finished JPEG, so the page shows the compression and the caption reports
    // the real pixel size.
    QImage composite;
    composite.loadFromData(composed.jpeg, "JPEG");
    // Half of 1080 × 1350, so the proportions are kept.
    p.drawImage(QRectF(40, y + 30, 540, 675), composite);
    caption(p, {600, y + 60}, QStringLiteral("%1 × %2 pixels, %3 KB").arg(composite.width()).arg(composite.height()).arg(composed.jpeg.size() / 1024));
    // Painting has to end before the image is saved.
    p.end();
    if (!page.save(file)) {
        qWarning().noquote() << "Could not write" << file;
        return 1;
    }
    return 0;
}

} // namespace studio_gallery
