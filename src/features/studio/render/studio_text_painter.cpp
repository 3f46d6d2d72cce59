/*
 * Lays out a badge, a headline and a sub line as one block and paints it over a picture of a given
 * size, with a panel or a blurred shadow behind it when the layer asks. Sizes are measured in
 * pixels of that picture, so a small preview and the full image follow the same proportions. The
 * runs are laid out on first use, contentSize() stacks them, block() places the stack, and paint()
 * draws it through drawRuns(). Fonts come from shipped files loaded once per process; the load
 * state, the face table and the style hook are shared by all threads, the shadow cache is per
 * thread.
 */
#include "src/features/studio/render/studio_text_painter.h"

#include "src/core/platform/app_paths.h"

#include <QCache>
#include <QCoroFuture>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// Exported by Qt but declared in no public header. It turns pixels into points: at 96 dpi, 40.5 px
// becomes 40.5 × 72 / 96 = 30.375 pt, a fraction that QFont::setPixelSize(), which takes an int,
// could not hold.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {
const QColor kDark = QColor::fromRgba(0xFF111111);
const QColor kShadow = QColor::fromRgba(0x99000000);

// Blurred text shadows by what they show, per thread (the composite renders on a worker).
QCache<QString, QImage> &shadowCache()
{
    // The cost of an entry is its size in bytes, so a 1000 × 400 shadow at four bytes a pixel
    // takes 1.6 MB and about 41 of them fit. Being thread-local, the cache needs no lock.
    thread_local QCache<QString, QImage> cache(64 * 1024 * 1024); // bytes
    return cache;
}

// Guards the style hook. It is held while the hook runs and is not recursive, so a hook must not
// call fontFor() or setFontStyle() itself.
QMutex &styleMutex()
{
    static QMutex mutex;
    return mutex;
}

// One shipped file as the font database knows it. Some families carry other names inside their
// files ("Montserrat Thin", "Poppins Medium", "DM Sans 9pt"), so each weight of a family is
// looked up by the name and style of its own file.
struct Face {
    // The names as the font file gives them, which may differ from the family label used as the
    // key in faces().
    QString family;
    QString style;
    int weight = 400;
};

// Family label -> file weight -> face; filled once by the load of the shipped files (on a
// worker, or on the thread that asked first), read-only once that load is done.
QHash<QString, QMap<int, Face>> &faces()
{
    static QHash<QString, QMap<int, Face>> table;
    return table;
}

// The one load of the shipped overlay families. Registering them decodes and reads thirteen
// compressed files (some 150 ms), which the window must not wait for when the studio is first
// made: the studio starts it on a worker (loadAhead(), ready()), and whoever needs the fonts at
// once waits for it.
enum class FontLoad { notStarted, loading, done };
// Goes from notStarted to loading to done and not back. Reading done is what allows faces() to be
// read without a lock.
std::atomic<FontLoad> fontLoadState{FontLoad::notStarted};

// Makes the check for notStarted and the start of the load one step, so two threads cannot both
// fill faces().
QMutex &fontLoadMutex()
{
    static QMutex mutex;
    return mutex;
}

QFuture<QStringList> &fontLoadFuture()
{
    static QFuture<QStringList> future;
    return future;
}

// Takes each file whose name matches, registers it and records its face under the family label and
// the weight in the file name. A file that has no known label or does not load is logged and
// skipped. Returns the labels that got at least one face, each once.
QStringList loadShippedFonts()
{
    QHash<QString, QString> labelOf; // package -> family label
    for (const StudioTextFont font : allStudioTextFonts())
        labelOf.insert(packageName(font), family(font));
    // A name such as "abc-latin-700-normal.woff2" yields the package "abc" and the file weight
    // 700.
    static const QRegularExpression fileName(QStringLiteral("^(.+)-latin-(\\d+)-normal\\.woff2$"));
    QStringList loaded;
    const QDir dir(QDir(AppPaths::dataDir()).filePath(QStringLiteral("studio-fonts")));
    for (const QString &name : dir.entryList({QStringLiteral("*.woff2")}, QDir::Files, QDir::Name)) {
        const auto match = fileName.match(name);
        const QString label = match.hasMatch() ? labelOf.value(match.captured(1)) : QString();
        const int id = label.isEmpty() ? -1 : QFontDatabase::addApplicationFont(dir.filePath(name));
        // Opened only to read the family and style names, so the size of 12 has no effect on what
        // is drawn.
        const QRawFont raw(dir.filePath(name), 12);
        if (id < 0 || !raw.isValid()) {
            qWarning().noquote() << QStringLiteral("[studio] could not load the font ") + name;
            continue;
        }
        const int fileWeight = match.captured(2).toInt();
        // The weight the database reports for this style, which may differ from the one in the
        // file name. When it reports none, the file's number stands in.
        const int known = QFontDatabase::weight(raw.familyName(), raw.styleName());
        faces()[label].insert(fileWeight, Face{raw.familyName(), raw.styleName(), known > 0 ? known : fileWeight});
        if (!loaded.contains(label))
            loaded << label;
    }
    // Must stay the last step before returning: a thread that sees done reads faces() at once,
    // without the mutex.
    fontLoadState = FontLoad::done;
    return loaded;
}

// The load, started on a worker or run here when it has not started yet.
QFuture<QStringList> startFontLoad(bool onWorker)
{
    QMutexLocker lock(&fontLoadMutex());
    if (fontLoadState.load() == FontLoad::notStarted) {
        // Set before the load starts. A quick worker could otherwise store done first and have it
        // overwritten by loading.
        fontLoadState = FontLoad::loading;
        // Run here, the load happens with the mutex held, so other callers wait at the lock; run
        // on a worker, the mutex is freed at once and they wait on the future instead.
        fontLoadFuture() = onWorker ? QtConcurrent::run(&loadShippedFonts) : QtFuture::makeReadyFuture(loadShippedFonts());
    }
    return fontLoadFuture();
}

QFont shippedFont(const QString &family, const QFont &base)
{
    // A paint before the load is done waits for it (or loads them here): a family resolved
    // before it is registered would stay resolved to a stand-in.
    if (fontLoadState.load() != FontLoad::done)
        StudioTextPainter::registerFonts();
    // Starting from the base keeps its size and letter spacing; only the family, style and weight
    // are replaced below.
    QFont font = base;
    const auto it = faces().constFind(family);
    if (it == faces().constEnd() || it->isEmpty()) {
        font.setFamilies({family});
        return font;
    }
    // The face of the asked weight, else the nearest (the lighter one on a tie).
    const int wanted = base.weight();
    const Face *best = nullptr;
    int bestDistance = 0;
    // The map runs from light to heavy and only a strictly smaller distance replaces the best.
    // With files for 400 and 700, a wanted 550 is 150 from both and keeps 400, while 600 takes
    // 700.
    for (auto f = it->constBegin(); f != it->constEnd(); ++f) {
        const int distance = qAbs(f.key() - wanted);
        if (!best || distance < bestDistance) {
            best = &f.value();
            bestDistance = distance;
        }
    }
    font.setFamilies({best->family});
    font.setStyleName(best->style);
    font.setWeight(QFont::Weight(best->weight));
    return font;
}

StudioTextPainter::FontStyle &fontStyleHook()
{
    static StudioTextPainter::FontStyle style = &shippedFont;
    return style;
}

QFont styledFont(const QString &family, const QFont &base)
{
    // Held through the call so that setFontStyle() cannot replace the hook while it runs. The font
    // load may happen inside this lock; it does not take this mutex, so the two cannot block each
    // other.
    QMutexLocker lock(&styleMutex());
    return fontStyleHook()(family, base);
}

bool isRightAligned(StudioTextAlign align) { return align == StudioTextAlign::right || align == StudioTextAlign::end; }

// Where a run of width w starts within a box of the given left and width.
double runLeft(StudioTextAlign align, double left, double boxWidth, double w)
{
    if (align == StudioTextAlign::center)
        return left + (boxWidth - w) / 2;
    if (isRightAligned(align))
        return left + boxWidth - w;
    return left;
}

// One box blur pass along rows (stride 1) or columns, edges reading as transparent.
void boxPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int radius, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const std::size_t step = horizontal ? 1 : std::size_t(w);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const std::size_t base = horizontal ? std::size_t(line) * w : std::size_t(line);
        // A running sum of the window from i - radius to i + radius. Cells beyond the ends add
        // nothing, yet the divisor stays 2 × radius + 1, so edges fade. With radius 1, the row 0,
        // 9, 0 becomes 3, 3, 3. The source and target must be different buffers, because a cell is
        // subtracted from the sum after its target has been written.
        float sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += src[base + i * step];
        for (int i = 0; i < length; ++i) {
            dst[base + i * step] = sum * scale;
            if (const int in = i + radius + 1; in < length)
                sum += src[base + in * step];
            if (const int out = i - radius; out >= 0)
                sum -= src[base + out * step];
        }
    }
}
} // namespace

// A laid-out text and the box it fills. QTextLayout can be neither copied nor moved, so runs are
// held by pointer and filled in place.
struct StudioTextPainter::Run {
    QTextLayout layout;
    QSizeF size;
};

namespace {

// Breaks the text into lines and fills in the layout and its size. The width is that of the widest
// line, not of the limit, so a short text gives a narrow block. Without a limit the text stays on
// one line.
void layOut(QTextLayout &layout, QSizeF &size, const QString &text, const QFont &font, double fontPx, double lineHeight,
            std::optional<double> widthLimit, StudioTextAlign align)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    // Qt's own alignment stays left because it would align within the line width, which is 1e7 for
    // unlimited text. The real alignment is done by the positions set below.
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(widthLimit ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // The same layout may be drawn twice, for the shadow and for the text, so its shaping is kept.
    layout.setCacheEnabled(true);
    QList<QTextLine> lines;
    double width = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(widthLimit.value_or(1e7));
        width = std::max(width, line.naturalTextWidth());
        lines << line;
    }
    layout.endLayout();
    // Each line sits in a box of lineHeight × the font size, its glyphs centred in it.
    const double box = lineHeight * fontPx;
    for (int i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        const double natural = line.naturalTextWidth();
        const double x = align == StudioTextAlign::center ? (width - natural) / 2 : isRightAligned(align) ? width - natural : 0;
        // The offset may be negative: glyphs 120 high in a box of 105 start 7.5 above it, so tight
        // line heights overlap evenly instead of pushing the text down.
        line.setPosition(QPointF(x, i * box + (box - (line.ascent() + line.descent())) / 2));
    }
    size = QSizeF(width, lines.size() * box);
}
} // namespace

StudioTextPainter::StudioTextPainter(StudioTextLayer layer, StudioRatio ratio, QSizeF size, std::optional<QString> placeholder)
    : m_layer(std::move(layer)), m_ratio(ratio), m_size(size), m_placeholder(std::move(placeholder))
{
}

StudioTextPainter::~StudioTextPainter() = default;

// A hundredth of the side of a square with the same area, so text keeps its visual weight across
// ratios: 10.8 px for 1080 × 1080 and 14.4 px for 1080 × 1920.
double StudioTextPainter::unit() const
{
    return std::sqrt(m_size.width() * m_size.height()) / 100.0;
}

// The wrapping limit for the headline and the sub line; the badge is not wrapped. On a width of
// 1000 it is 840 when centred and 700 otherwise.
double StudioTextPainter::maxLineWidth() const
{
    return (m_layer.align == StudioTextAlign::center ? 0.84 : 0.7) * m_size.width();
}

std::pair<double, double> StudioTextPainter::safeBand() const
{
    const auto [top, bottom] = studioSafeBand(m_ratio);
    return {top * m_size.height(), bottom * m_size.height()};
}

// Rounds down to a hundred and keeps the result within 100 to 900: 650 gives 600, 50 gives 100 and
// 1000 gives 900.
int StudioTextPainter::mappedWeight(int weight)
{
    return (std::clamp(weight / 100 - 1, 0, 8) + 1) * 100;
}

// The WCAG relative luminance: each sRGB channel is made linear, then weighted by how bright the
// eye finds it. Black gives 0 and white 1.
double StudioTextPainter::relativeLuminance(QColor colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

quint32 StudioTextPainter::badgeFillOf(const StudioTextLayer &layer)
{
    if (layer.badgeColour)
        return *layer.badgeColour;
    // A panel is already filled with the accent, on which an accent badge would disappear, so
    // there the badge takes the text colour.
    return layer.backdrop == StudioTextBackdrop::panel ? layer.colour : layer.accent;
}

QColor StudioTextPainter::badgeFill() const
{
    return QColor::fromRgba(badgeFillOf(m_layer));
}

QColor StudioTextPainter::badgeTextColour() const
{
    // Luminance is linear light, so the switch to dark text comes late: a mid grey of 0x80 per
    // channel is only about 0.22 and still gets white.
    return relativeLuminance(badgeFill()) > 0.5 ? kDark : QColor(Qt::white);
}

QString StudioTextPainter::headlineText() const
{
    QString text = m_layer.headline.trimmed();
    // The placeholder replaces a headline that is empty or only spaces, and follows the uppercase
    // setting too.
    if (text.isEmpty())
        text = m_placeholder.value_or(QString());
    return m_layer.uppercase ? text.toUpper() : text;
}

int StudioTextPainter::headlineWeight() const
{
    return isSingleWeight(m_layer.font) ? 400 : mappedWeight(m_layer.weight);
}

// Built on the first call and kept. Null when the trimmed badge is empty; the pointer belongs to
// this painter.
StudioTextPainter::Run *StudioTextPainter::badgeRun()
{
    if (!m_badgeBuilt) {
        // Set even when no run results, so an empty text is remembered as well and not examined
        // again.
        m_badgeBuilt = true;
        const QString text = m_layer.badge.trimmed().toUpper();
        if (!text.isEmpty()) {
            const double px = badgeSize();
            QFont base;
            base.setPointSizeF(px * 72.0 / qt_defaultDpiY());
            base.setWeight(QFont::Weight(isSingleWeight(m_layer.font) ? 400 : 800));
            // Capitals are spaced out by 8 % of the size, whereas the headline is drawn together
            // by 1 %.
            base.setLetterSpacing(QFont::AbsoluteSpacing, 0.08 * px);
            m_badge = std::make_unique<Run>();
            layOut(m_badge->layout, m_badge->size, text, styledFont(family(m_layer.font), base), px, 1.2, std::nullopt, m_layer.align);
        }
    }
    return m_badge.get();
}

StudioTextPainter::Run *StudioTextPainter::headlineRun()
{
    if (!m_headlineBuilt) {
        m_headlineBuilt = true;
        const QString text = headlineText();
        if (!text.isEmpty()) {
            const double px = headlineSize();
            QFont base;
            base.setPointSizeF(px * 72.0 / qt_defaultDpiY());
            base.setWeight(QFont::Weight(headlineWeight()));
            base.setLetterSpacing(QFont::AbsoluteSpacing, -0.01 * px);
            m_headline = std::make_unique<Run>();
            layOut(m_headline->layout, m_headline->size, text, styledFont(family(m_layer.font), base), px, 1.05,
                   maxLineWidth(), m_layer.align);
        }
    }
    return m_headline.get();
}

StudioTextPainter::Run *StudioTextPainter::subRun()
{
    if (!m_subBuilt) {
        m_subBuilt = true;
        const QString text = m_layer.sub.trimmed();
        if (!text.isEmpty()) {
            const double px = subSize();
            QFont base;
            base.setPointSizeF(px * 72.0 / qt_defaultDpiY());
            base.setWeight(QFont::Weight(isSingleWeight(m_layer.font) ? 400 : 500));
            m_sub = std::make_unique<Run>();
            layOut(m_sub->layout, m_sub->size, text, styledFont(family(m_layer.font), base), px, 1.3, maxLineWidth(),
                   m_layer.align);
        }
    }
    return m_sub.get();
}

QSizeF StudioTextPainter::badgePill()
{
    const Run *badge = badgeRun();
    if (!badge)
        return {};
    const double s = m_layer.size * unit();
    // The extra is shared by both sides, as drawRuns() centres the text in the pill. With s = 20
    // the pill is 44 wider and 22 higher than its text, so 22 at each end and 11 above and below.
    return QSizeF(badge->size.width() + 2.2 * s, badge->size.height() + 1.1 * s);
}

// Stacks the runs that exist, with a gap between neighbours only: heights of 40, 100 and 30 with a
// gap of 10 make 190. drawRuns() walks the same order with the same gaps, so the two must change
// together.
QSizeF StudioTextPainter::contentSize()
{
    double width = 0;
    double height = 0;
    int items = 0;
    const auto add = [&](QSizeF size) {
        width = std::max(width, size.width());
        height += size.height();
        ++items;
    };
    if (badgeRun())
        add(badgePill());
    if (const Run *headline = headlineRun())
        add(headline->size);
    if (const Run *sub = subRun())
        add(sub->size);
    if (items == 0)
        return {};
    return QSizeF(width, height + (items - 1) * gap());
}

// The place of the whole block, panel inset included, or nothing when there is no text. The anchor
// is a fraction of the picture; across, it marks the block's left edge, centre or right edge by
// alignment, and down, its top edge.
std::optional<QRectF> StudioTextPainter::block()
{
    const QSizeF content = contentSize();
    if (content.width() <= 0 || content.height() <= 0)
        return std::nullopt;
    const double p = m_layer.backdrop == StudioTextBackdrop::panel ? panelInset() : 0;
    const double bw = content.width() + 2 * p;
    const double bh = content.height() + 2 * p;
    const QPointF anchor = m_layer.anchorFor(m_ratio);
    const double W = m_size.width();
    const double H = m_size.height();
    double x = anchor.x() * W;
    if (m_layer.align == StudioTextAlign::center)
        x -= bw / 2;
    else if (isRightAligned(m_layer.align))
        x -= bw;
    const double minX = 0.06 * W;
    const double maxX = W - 0.06 * W - bw;
    // On a width of 1000 a block of 300 may start between 60 and 640. One wider than 880 has no
    // such range and is pinned to the left margin; the test is also needed because std::clamp is
    // undefined when its low bound is above its high one.
    x = maxX >= minX ? std::clamp(x, minX, maxX) : minX;
    const auto [minY, bandBottom] = safeBand();
    const double maxY = bandBottom - bh;
    double y = anchor.y() * H;
    y = maxY >= minY ? std::clamp(y, minY, maxY) : minY;
    return QRectF(x, y, bw, bh);
}

// The reverse of block(): from a wanted top-left corner to the anchor that would put the block
// there. A centred block 300 wide at x = 350 in a width of 1000 gives (350 + 150) / 1000 = 0.5.
// Nothing is clamped here; block() does that when the anchor is used.
QPointF StudioTextPainter::anchorForBlockAt(QPointF offset)
{
    const std::optional<QRectF> current = block();
    if (!current)
        return m_layer.anchorFor(m_ratio);
    double x = offset.x();
    if (m_layer.align == StudioTextAlign::center)
        x += current->width() / 2;
    else if (isRightAligned(m_layer.align))
        x += current->width();
    return QPointF(x / m_size.width(), offset.y() / m_size.height());
}

// Draws the runs from top to bottom inside the given box. With an override colour everything is
// drawn in it and the badge's pill is left out, which is how the shadow gets only the letters.
void StudioTextPainter::drawRuns(QPainter &painter, const QRectF &inner, const QColor *override)
{
    double y = inner.top();
    const double left = inner.left();
    const double width = inner.width();
    if (const Run *badge = badgeRun()) {
        const QSizeF pill = badgePill();
        const QRectF pillRect(runLeft(m_layer.align, left, width, pill.width()), y, pill.width(), pill.height());
        if (!override) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(badgeFill());
            painter.drawRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
        }
        painter.setPen(override ? *override : badgeTextColour());
        badge->layout.draw(&painter, pillRect.center() - QPointF(badge->size.width() / 2, badge->size.height() / 2));
        y += pill.height() + gap();
    }
    if (const Run *headline = headlineRun()) {
        painter.setPen(override ? *override : QColor::fromRgba(m_layer.colour));
        headline->layout.draw(&painter, QPointF(runLeft(m_layer.align, left, width, headline->size.width()), y));
        y += headline->size.height() + gap();
    }
    if (const Run *sub = subRun()) {
        painter.setPen(override ? *override : QColor::fromRgba(m_layer.colour));
        sub->layout.draw(&painter, QPointF(runLeft(m_layer.align, left, width, sub->size.width()), y));
    }
}

// Draws from back to front: the panel or the shadow, then the text. The painter's state is
// restored at the end, and without a block nothing is touched.
void StudioTextPainter::paint(QPainter &painter)
{
    const std::optional<QRectF> box = block();
    if (!box)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QRectF inner = *box;
    if (m_layer.backdrop == StudioTextBackdrop::panel) {
        QColor panel = QColor::fromRgba(m_layer.accent);
        panel.setAlphaF(float(m_layer.panelOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(panel);
        painter.drawRoundedRect(*box, panelRadius(), panelRadius());
        const double p = panelInset();
        // Takes off on each side the same inset that block() added, leaving exactly the content's
        // box.
        inner = box->adjusted(p, p, -p, -p);
    }
    if (m_layer.backdrop == StudioTextBackdrop::shadow) {
        // The lines drawn once in the shadow colour on a layer of their own, blurred, then laid
        // under the text at the shadow's offset.
        const double radius = shadowBlurRadius();
        // Room for the blur to fade out before the layer's edge. A radius of 10 gives ceil(3 ×
        // 6.27) + 1 = 20, while the three box passes reach 5 + 6 + 6 = 17 pixels.
        const int pad = int(std::ceil(3 * (0.57735 * radius + 0.5))) + 1;
        const QSize layerSize(int(std::ceil(inner.width())) + 2 * pad, int(std::ceil(inner.height())) + 2 * pad);
        // The same words in the same style and size blur to the same picture wherever the block
        // stands: a dragged or repainted block reuses it.
        const QString key = QStringList{m_layer.movedTo(m_ratio, QPointF()).keyFor(m_ratio), m_placeholder.value_or(QString()),
                                        QString::number(m_size.width()), QString::number(m_size.height()),
                                        QString::number(inner.width()), QString::number(inner.height())}
                                .join(QLatin1Char('/'));
        // Steps back by the padding so that the letters inside the layer line up with the text,
        // then moves by the shadow's offset.
        const QPointF at = inner.topLeft() - QPointF(pad, pad) + shadowOffset();
        if (const QImage *kept = shadowCache().object(key)) {
            painter.drawImage(at, *kept);
        } else {
            auto shadow = std::make_unique<QImage>(layerSize, QImage::Format_ARGB32_Premultiplied);
            shadow->fill(Qt::transparent);
            {
                // This painter must end before blurAlpha() reads and rewrites the pixels, hence
                // the block around it.
                QPainter sp(shadow.get());
                sp.setRenderHint(QPainter::TextAntialiasing);
                const QColor colour = kShadow;
                drawRuns(sp, QRectF(QPointF(pad, pad), inner.size()), &colour);
            }
            blurAlpha(*shadow, radius);
            // Drawn before it goes into the cache, which takes ownership and may delete it at
            // once.
            painter.drawImage(at, *shadow);
            const qsizetype bytes = shadow->sizeInBytes();
            shadowCache().insert(key, shadow.release(), bytes); // one larger than the cache is dropped
        }
    }
    drawRuns(painter, inner, nullptr);
    painter.restore();
}

// Blurs only the alpha and writes every pixel back as black, so it suits black shadows and loses
// other colours. A null image or a radius of zero or less is left as it is.
void StudioTextPainter::blurAlpha(QImage &image, double radius)
{
    if (image.isNull() || radius <= 0)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // Three boxes whose widths give the Gaussian's variance.
    const double sigma = 0.57735 * radius + 0.5;
    const int n = 3;
    // Box widths must be odd to have a centre pixel. For a radius of 10, sigma is 6.27 and the
    // ideal width 12.59, so the widths are 11 and 13; m comes to 1, meaning one box of 11 and two
    // of 13.
    int wl = int(std::floor(std::sqrt(12 * sigma * sigma / n + 1)));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const int m = int(std::lround((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
    // Kept as floats so that six passes in a row do not add up rounding errors.
    std::vector<float> a(std::size_t(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[std::size_t(y) * w + x] = float(qAlpha(row[x]));
    }
    for (int i = 0; i < n; ++i) {
        const int r = ((i < m ? wl : wu) - 1) / 2;
        boxPass(a, b, w, h, r, true);
        // The second pass writes back into a, so each round starts from a and the result ends
        // there.
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[std::size_t(y) * w + x])), 0, 255));
    }
}

// Blocks until the fonts are loaded, loading them on this thread if nobody has begun, and returns
// the families found.
QStringList StudioTextPainter::registerFonts()
{
    return startFontLoad(false).result();
}

void StudioTextPainter::loadAhead(int afterMs)
{
    if (fontLoadState.load() != FontLoad::notStarted || !QCoreApplication::instance())
        return;
    // The application as context makes the timer fire on its thread. If the load has begun by
    // then, startFontLoad() merely returns the running one.
    QTimer::singleShot(afterMs, QCoreApplication::instance(), [] { startFontLoad(true); });
}

// All families load together, so the font and weight asked for make no difference. Load failures
// are not reported; a family without a face is then requested by its plain label.
QCoro::Task<> StudioTextPainter::ready(StudioTextFont font, int weight)
{
    Q_UNUSED(font);
    Q_UNUSED(weight);
    if (fontLoadState.load() == FontLoad::done)
        co_return;
    QFuture<QStringList> load = startFontLoad(true);
    // Waited for without holding the loop where there is one to come back to.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // Away from the application's thread there may be no event loop to resume the coroutine,
        // so this thread simply blocks.
        load.waitForFinished();
        co_return;
    }
    co_await load;
}

// Follows the headline's rule for weights but sets no letter spacing, so text measured with it
// comes out slightly wider than the painted headline.
QFont StudioTextPainter::fontFor(StudioTextFont font, int weight, double px)
{
    QFont base;
    base.setPointSizeF(px * 72.0 / qt_defaultDpiY());
    base.setWeight(QFont::Weight(isSingleWeight(font) ? 400 : mappedWeight(weight)));
    return styledFont(family(font), base);
}

// An empty function brings the shipped fonts back. Runs that are already laid out keep their old
// font.
void StudioTextPainter::setFontStyle(FontStyle style)
{
    QMutexLocker lock(&styleMutex());
    fontStyleHook() = style ? std::move(style) : FontStyle(&shippedFont);
}

void StudioTextLayerPainter::paint(QPainter &painter, QSizeF size) const
{
    // A new painter for each call lays the text out afresh; only the blurred shadow survives
    // between calls, through the thread's cache.
    StudioTextPainter(m_layer, m_ratio, size, m_placeholder).paint(painter);
}

// The size is given to paint() and not compared here, so a caller has to repaint on a resize by
// itself.
bool StudioTextLayerPainter::shouldRepaint(const StudioTextLayerPainter &previous) const
{
    return !(previous.m_layer == m_layer && previous.m_ratio == m_ratio && previous.m_placeholder == m_placeholder);
}
