/*
 * Shows one generated output as a video, a picture or a status box, with m_look deciding which.
 * setOutput and setProps store their argument and go through rebuild, which picks the look,
 * creates or drops the child player and starts an image load where one is needed. A picture that
 * is not in the thumbnail cache arrives later through the loadImage coroutine, whose result counts
 * while its generation number still equals m_generation. paintEvent draws from this state and
 * leaves a video to the player.
 */
#include "src/features/studio/widgets/studio_output_art.h"

#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr qreal kPadding = 20;

// A text broken into at most `maxLines` lines of `width`; the last line takes the rest, cut
// with an ellipsis.
QStringList wrapLines(const QString &text, const TextStyle &style, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF fm(style.font());
    QTextLayout layout(text, style.font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it has to be set before textLength is
        // read.
        line.setLineWidth(width);
        // With maxLines 4 this holds once 3 lines are stored: the fourth is everything from its
        // start to the end of the text, with whitespace collapsed to single spaces, and elidedText
        // shortens it if it is wider than `width`.
        if (lines.size() == maxLines - 1) {
            lines << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

StudioOutputArt::StudioOutputArt(const StudioJobOutput &output, Props props, QWidget *parent)
    : QWidget(parent), m_output(output), m_props(props)
{
    ds::repaintOnThemeChange(this);
    m_spinner = new StudioSpinner(14, this);
    m_spinner->hide();
    rebuild();
}

StudioOutputArt::~StudioOutputArt() = default;

void StudioOutputArt::setOutput(const StudioJobOutput &output)
{
    m_output = output;
    rebuild();
}

void StudioOutputArt::setProps(Props props)
{
    m_props = props;
    rebuild();
}

QRectF StudioOutputArt::coverRect(const QSizeF &natural, const QRectF &box, const QPointF &alignment)
{
    return studioCoverRect(natural, box, alignment);
}

void StudioOutputArt::rebuild()
{
    const QString url = m_output.url.value_or(QString());
    const bool succeeded = m_output.succeeded() && !url.isEmpty();

    if (succeeded && m_output.isVideo()) {
        m_look = Look::video;
        // Compact art is a preview even when controls is true, and a preview plays by itself
        // whatever props.autoplay says. The suffix puts this choice into the key, so a switch
        // between preview and player at the same address builds a new player.
        const bool preview = m_props.compact || !m_props.controls;
        const QString key = url + (preview ? QStringLiteral("#preview") : QStringLiteral("#player"));
        if (!m_player || key != m_playerKey) {
            delete m_player.data();
            m_player = new StudioVideoPlayer({.url = url,
                                              .autoplay = preview ? true : m_props.autoplay,
                                              .controls = !preview,
                                              .radius = m_props.radius,
                                              .held = m_props.held},
                                             this);
            m_playerKey = key;
            // No layout sizes the player, and a child created after its parent is on screen stays
            // hidden until it is shown. resizeEvent keeps the size in step later.
            m_player->setGeometry(rect());
            m_player->show();
        } else {
            m_player->setHeld(m_props.held);
            m_player->retry(); // a failed pipeline gets another go on each change
        }
        m_spinner->hide();
        m_imageUrl.clear();
        update();
        return;
    }
    delete m_player.data();
    m_playerKey.clear();

    if (succeeded) {
        startImage(url);
    } else {
        m_look = Look::status;
        m_imageUrl.clear();
        m_image = QImage();
        ++m_generation; // a picture still loading is no longer wanted
    }
    // Runs after startImage, which has settled by now whether the picture came from the cache, is
    // loading or replaces an older one.
    m_spinner->setVisible(m_look == Look::imageLoading);
    // 7 is half of the spinner's size of 14, so its middle lands on the middle of the box.
    m_spinner->move(rect().center() - QPoint(7, 7));
    update();
}

void StudioOutputArt::startImage(const QString &url)
{
    // The same address is not started twice, not even after it failed: setProps on a broken
    // picture keeps the broken-image mark.
    if (url == m_imageUrl && m_look != Look::status && m_look != Look::video)
        return;
    m_imageUrl = url;
    m_imageFailed = false;
    if (std::optional<QImage> cached = thumbnail_loader::cached(url)) {
        m_image = *cached;
        m_look = Look::image;
        return;
    }
    // Gapless: the previous picture stays until the new one arrives.
    m_look = m_image.isNull() ? Look::imageLoading : Look::image;
    // m_look is set before this call because a load that finishes without suspending sets it again
    // inside loadImage. The raised number makes loads started earlier drop their result.
    loadImage(url, ++m_generation);
}

QCoro::Task<> StudioOutputArt::loadImage(QString url, quint64 generation)
{
    QPointer self(this);
    const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url);
    // The widget may be destroyed during the wait, so `self` is tested first: m_generation is a
    // member and must not be read after that.
    if (!self || generation != m_generation)
        co_return;
    if (!result.ok()) {
        // Nothing is reported or retried: the art shows the broken-image hatch.
        m_image = QImage();
        m_imageFailed = true;
        m_look = Look::imageFailed;
    } else {
        m_image = result.image;
        m_look = Look::image;
    }
    m_spinner->hide();
    update();
}

QString StudioOutputArt::statusIcon() const
{
    return m_output.status == QLatin1String("blocked") ? QStringLiteral("ban") : QStringLiteral("circle-alert");
}

// Also empty for a status other than blocked or failed, such as a succeeded output without an
// address; paintEvent then draws the mark alone.
QString StudioOutputArt::statusTitle() const
{
    if (m_look != Look::status || m_props.compact)
        return {};
    if (m_output.status == QLatin1String("blocked"))
        return QStringLiteral("Blocked by the model’s safety filter");
    if (m_output.status == QLatin1String("failed"))
        return QStringLiteral("This variant didn’t render");
    return {};
}

void StudioOutputArt::resizeEvent(QResizeEvent *event)
{
    if (m_player)
        m_player->setGeometry(rect());
    m_spinner->move(rect().center() - QPoint(7, 7));
    QWidget::resizeEvent(event);
}

void StudioOutputArt::paintEvent(QPaintEvent *)
{
    if (m_look == Look::video)
        return; // the player fills the box
    QPainter p(this);
    const QRectF box(rect());
    beginPictureBox(p, box, m_props.radius);
    const StudioPalette &palette = StudioPalette::of(this);

    switch (m_look) {
    case Look::video:
        return;
    case Look::image:
        p.drawImage(coverRect(QSizeF(m_image.size()), box, m_props.alignment), m_image);
        return;
    case Look::imageLoading:
        HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 10).paint(p, box);
        return;
    case Look::imageFailed:
        HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 6).paint(p, box);
        ds::drawIcon(p, box, QStringLiteral("image-off"), iconSize(), palette.muted);
        return;
    case Look::status:
        break;
    }

    p.fillRect(box, palette.sunken);
    const QString title = statusTitle();
    if (title.isEmpty()) {
        ds::drawIcon(p, box, statusIcon(), iconSize(), palette.bad);
        return;
    }
    // The column: the mark, 10 below it the title, 4 below that the error text (at most 4
    // lines), centred with 20 of space around.
    const qreal width = std::max<qreal>(0, box.width() - 2 * kPadding);
    const TextStyle titleStyle = studioSans(700, palette.ink, 13);
    const TextStyle detailStyle = studioSans(500, palette.inkSoft, 12, {.height = 1.4});
    const QString detail = m_output.error.value_or(QString()).trimmed();

    const QStringList titleLines = wrapLines(title, titleStyle, width, 2);
    const QStringList lines = wrapLines(detail, detailStyle, width, 4);
    const qreal titleHeight = ds::lineBoxHeight(titleStyle);
    const qreal lineHeight = detailStyle.lineHeight();
    // The full height is needed before drawing, to centre the column. A one-line title without
    // error text gives 22 + 10 + titleHeight; the gap of 4 counts when error lines follow.
    const qreal total = iconSize() + 10 + titleLines.size() * titleHeight + (lines.isEmpty() ? 0 : 4 + lines.size() * lineHeight);
    qreal y = box.center().y() - total / 2;
    ds::drawIcon(p, QRectF(box.left(), y, box.width(), iconSize()), statusIcon(), iconSize(), palette.bad);
    y += iconSize() + 10;
    for (const QString &line : titleLines) {
        ds::drawLine(p, QRectF(box.left() + kPadding, y, width, titleHeight), titleStyle, palette.ink, line, Qt::AlignHCenter);
        y += titleHeight;
    }
    y += 4;
    for (const QString &line : std::as_const(lines)) {
        ds::drawLine(p, QRectF(box.left() + kPadding, y, width, lineHeight), detailStyle, palette.inkSoft, line, Qt::AlignHCenter);
        y += lineHeight;
    }
}
