/*
 * Builds the small widgets and layout helpers that the studio's panels are made of. Glyphs,
 * dividers and pictures look up their palette colour while painting, so a theme change needs no
 * more than a repaint. The field box differs: it pushes colours into its editor's own QPalette and
 * must redo that in applyLook when the theme changes or the box is polished or shown. The remote
 * picture takes its image from the cache in setUrl or starts a coroutine, whose result is kept
 * only if the widget still exists and still wants that address.
 */
#include "src/features/studio/widgets/studio_text.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The set is chosen anew on every call from the theme passed in, so the returned function can be
// kept across theme changes.
DsText::StyleFn studioStyle(StudioStyleFn style)
{
    return [style = std::move(style)](const Theme &theme) {
        return style(theme.isDark() ? StudioPalette::darkSet() : StudioPalette::light());
    };
}

DsText *studioText(const QString &text, StudioStyleFn style, QWidget *parent, int maxLines)
{
    auto *label = new DsText(text, studioStyle(std::move(style)), parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One line is left to DsText's own default; any other number is passed on as it is.
    if (maxLines != 1)
        label->setMaxLines(maxLines);
    return label;
}

StudioGlyph::StudioGlyph(QString name, qreal size, Colour colour, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size), m_colour(std::move(colour))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounds a fractional size up before adding two spare pixels: 13.5 gives a 16 by 16 widget.
    setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
    ds::repaintOnThemeChange(this);
}

void StudioGlyph::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

// Two std::function objects can't be compared, so unlike setName this repaints on every call.
void StudioGlyph::setColour(Colour colour)
{
    m_colour = std::move(colour);
    update();
}

void StudioGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour function runs on each paint and isn't checked, so it must never be empty.
    ds::drawIcon(p, QRectF(rect()), m_name, m_size, m_colour(StudioPalette::of(this)));
}

StudioDivider::StudioDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    ds::repaintOnThemeChange(this);
}

void StudioDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), StudioPalette::of(this).divider);
}

StudioFieldBox::StudioFieldBox(QWidget *editor, Options options, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_focusField(editor), m_options(options)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_options.padding);
    layout->setSpacing(0);
    // The layout makes the box the editor's parent, so the editor is deleted along with the box.
    layout->addWidget(editor);
    editor->installEventFilter(this);
    // A QPlainTextEdit is a scroll area whose viewport is a widget of its own, so that is watched
    // too.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        plain->viewport()->installEventFilter(this);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioFieldBox::applyLook);
    applyLook();
}

void StudioFieldBox::applyLook()
{
    const StudioPalette &palette = StudioPalette::of(this);
    const TextStyle style = m_options.style ? m_options.style(palette) : studioSans(400, palette.ink, 13);
    m_editor->setFont(style.font());
    QPalette colours = m_editor->palette();
    colours.setColor(QPalette::Text, style.colorOr(palette.ink));
    colours.setColor(QPalette::PlaceholderText, palette.muted);
    // Base and Window are transparent so that the rounded fill drawn in paintEvent shows through
    // the editor.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Highlight, palette.accent);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    m_editor->setPalette(colours);
    followFocus(false); // a new theme's colours at once
    update();
}

bool StudioFieldBox::event(QEvent *event)
{
    // Built before it was placed, it read the palette of no window: now the one it is shown in.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyLook();
    return QWidget::event(event);
}

// Aims border colour and width at the state in m_focused, so callers must update that flag first.
// Reduced motion overrides a request to animate.
void StudioFieldBox::followFocus(bool animate)
{
    const StudioPalette &palette = StudioPalette::of(this);
    animate = animate && !studio_motion::reduced();
    m_border.setTarget(m_focused ? palette.accent : palette.lineStrong, animate);
    m_width.setTarget(m_focused ? qreal(m_options.focusWidth) : 1.0, animate);
}

// The box keeps a plain pointer to the field, which must outlive its use here. The filter on the
// editor stays installed, but its focus events now also ask the new field.
void StudioFieldBox::followFocusOf(QWidget *field)
{
    m_focusField = field;
    field->installEventFilter(this);
    m_focused = field->hasFocus();
    followFocus(false);
}

bool StudioFieldBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // A container's own focus says nothing of the field inside it: ask the field.
        const bool focused = m_focusField->hasFocus();
        // Only a real change restarts the animation. The event itself is not consumed and goes on
        // to the watched widget.
        if (focused != m_focused) {
            m_focused = focused;
            followFocus(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StudioFieldBox::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = m_width.value();
    // A pen is centred on its path, so the box is inset by half its width: at width 2 the path
    // lies 1 px inside and the stroke fills exactly the outer 2 px instead of being cut off.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(m_border.value(), width));
    p.setBrush(m_options.sunken ? palette.sunken : palette.surface);
    p.drawRoundedRect(box, 8, 8);
}

// The layout installs itself on the widget, which must not have one yet.
QVBoxLayout *studioColumn(QWidget *widget, int spacing)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QHBoxLayout *studioRow(QWidget *widget, int spacing)
{
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

void studioClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
}

QScrollArea *studioScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why sideways scrolling can be switched
    // off. setWidget below also takes ownership of the content.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // after setWidget, which turns it on
    return scroll;
}

StudioRemoteImage::StudioRemoteImage(const QString &url, bool contain, qreal radius, QWidget *parent, QSize decodeBox)
    : QWidget(parent), m_decodeBox(decodeBox), m_contain(contain), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ds::repaintOnThemeChange(this);
    // Comes last because it may start a load that uses the decode box set above. An empty address
    // returns at once.
    setUrl(url);
}

void StudioRemoteImage::setUrl(const QString &url)
{
    // The same address is skipped only when its picture is there, so setting it again after a
    // failure tries once more.
    if (url == m_url && (!m_image.isNull() || url.isEmpty()))
        return;
    m_url = url;
    // Dropped first, so the old picture never shows under the new address.
    m_image = {};
    const QSize box = decodeBox();
    if (std::optional<QImage> cached = thumbnail_loader::cached(url, box))
        m_image = *cached;
    else if (thumbnail_loader::canLoad(url))
        load(url, box); // a refused address never starts a fetch
    update();
}

QSize StudioRemoteImage::decodeBox() const
{
    if (m_decodeBox.isEmpty())
        return {};
    // The widget may not be on a screen yet: the application's ratio is the one it will get.
    const qreal ratio = std::max(devicePixelRatioF(), qApp->devicePixelRatio());
    // Logical to device pixels: a 48 by 32 box at ratio 1.5 decodes at 72 by 48.
    return (QSizeF(m_decodeBox) * ratio).toSize();
}

// The parameters are taken by value because the coroutine outlives the call in setUrl, and
// references could dangle after the co_await.
QCoro::Task<> StudioRemoteImage::load(QString url, QSize box)
{
    QPointer<StudioRemoteImage> self(this);
    const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url, box);
    // The pointer is tested first, since m_url belongs to a widget that may be gone. If A is
    // replaced by B while loading, A's late result is dropped here.
    if (!self || url != m_url)
        co_return;
    if (result.ok())
        m_image = result.image;
    update();
}

void StudioRemoteImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(rect());
    if (m_contain) {
        if (m_image.isNull())
            return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 200 by 100 picture in a 100 by 100 box scales to 100 by 50 and is drawn from y = 25.
        QSizeF size = m_image.size();
        size.scale(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_image);
        return;
    }
    beginPictureBox(p, box, m_radius);
    if (m_image.isNull())
        p.fillRect(box, StudioPalette::of(this).sunken);
    else
        p.drawImage(studioCoverRect(m_image.size(), box), m_image);
}
