#include "src/widgets/ds/ds_text.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

// `line` raised so that the glyphs' descent stays inside a widget `height` high. A line box
// shorter than the face's ascent and descent centres the glyphs over its edges; where the lower
// edge is the widget's, the descenders would be cut. The space a face keeps above its capitals
// takes the overlap instead.
QRectF keepDescent(const QRectF &line, const TextStyle &style, int height)
{
    const QFontMetricsF fm(style.font());
    const qreal glyphs = fm.ascent() + fm.descent();
    if (line.height() >= glyphs)
        return line;
    const qreal spill = (glyphs - line.height()) / 2;
    const qreal overflow = line.bottom() + spill - height;
    return overflow > 0 ? line.translated(0, -std::min(overflow, spill)) : line;
}

} // namespace

DsText::DsText(const QString &text, StyleFn style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void DsText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetLines();
    fitHeight();
    updateGeometry();
    update();
}

void DsText::setStyleFn(StyleFn style)
{
    m_style = std::move(style);
    forgetLines();
    updateGeometry();
    update();
}

TextStyle DsText::resolvedStyle() const
{
    const Theme &theme = AppTheme::of(this);
    return m_style ? m_style(theme) : theme.text.bodyMedium;
}

QColor DsText::resolvedColor() const
{
    return resolvedStyle().colorOr(AppTheme::of(this).scheme.onSurface);
}

void DsText::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    forgetLines();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
}

void DsText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void DsText::setUpperCase(bool upper)
{
    m_upper = upper;
    forgetLines();
    updateGeometry();
    update();
}

QString DsText::shownText() const
{
    return m_upper ? m_text.toUpper() : m_text;
}

void DsText::forgetLines()
{
    for (Wrapped &wrapped : m_wrapped)
        wrapped.width = -1;
}

QStringList DsText::wrappedLines(qreal width) const
{
    TextStyle style = resolvedStyle();
    style.color.reset();
    const qreal scaledSize = style.scaledSize();
    for (const Wrapped &wrapped : m_wrapped) {
        if (wrapped.width == width && wrapped.scaledSize == scaledSize && wrapped.style == style)
            return wrapped.lines;
    }
    m_newerWrapped = 1 - m_newerWrapped;
    Wrapped &entry = m_wrapped[m_newerWrapped];
    entry = {width, style, scaledSize, {}};
    const QString &text = shownText();
    // Most texts are one short line: when the whole of it fits, no layout is needed to say so.
    const auto breaksOrTabs = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (!text.isEmpty() && m_maxLines >= 1 && std::none_of(text.cbegin(), text.cend(), breaksOrTabs)
        && ds::textSize(style, text).width() <= width) {
        entry.lines = QStringList{text};
        return entry.lines;
    }
    const QFont font = style.font();
    // A text layout breaks only at its own separator: a message of several lines joined by line
    // feeds would otherwise run its sentences together.
    QString laidOut = text;
    laidOut.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(u'\n', QChar::LineSeparator).replace(u'\r', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        lines << laidOut.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() > m_maxLines) {
        QString rest = lines.mid(m_maxLines - 1).join(QString()).replace(QChar::LineSeparator, u' ');
        lines = lines.mid(0, m_maxLines - 1);
        lines << QFontMetricsF(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
    }
    entry.lines = lines;
    return lines;
}

QSize DsText::sizeHint() const
{
    const QSizeF size = ds::textSize(resolvedStyle(), shownText());
    return QSize(int(std::ceil(size.width())) + 1, int(size.height()));
}

QSize DsText::minimumSizeHint() const
{
    return QSize(0, int(ds::lineBoxHeight(resolvedStyle())));
}

int DsText::heightForWidth(int width) const
{
    const int lines = std::max<int>(1, int(wrappedLines(width).size()));
    return int(std::ceil(lines * ds::lineBoxHeight(resolvedStyle())));
}

void DsText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

// Layouts do not always ask nested widgets for their height at a width; a wrapped text keeps
// its minimum height in step with its width itself.
void DsText::fitHeight()
{
    if (m_maxLines <= 1)
        return;
    const int needed = heightForWidth(width());
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

DsText::Drawn DsText::drawn() const
{
    Drawn d{resolvedStyle(), resolvedColor(), m_alignment, QSizeF(size()), m_maxLines > 1, {}};
    d.lines = d.wrapped ? wrappedLines(width()) : QStringList{shownText()};
    return d;
}

void DsText::paintDrawn(QPainter &p, const Drawn &d)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    const Qt::Alignment horizontal = d.alignment & Qt::AlignHorizontal_Mask;
    const qreal lineHeight = ds::lineBoxHeight(d.style);
    const int height = int(d.size.height());
    if (!d.wrapped) {
        QRectF box(QPointF(), d.size);
        if (d.alignment & Qt::AlignTop)
            box.setHeight(lineHeight);
        else if (d.alignment & Qt::AlignBottom)
            box.setTop(box.bottom() - lineHeight);
        ds::drawLine(p, keepDescent(box, d.style, height), d.style, d.color, d.lines.value(0), horizontal);
    } else {
        qreal y = 0;
        for (const QString &line : d.lines) {
            ds::drawLine(p, keepDescent(QRectF(0, y, d.size.width(), lineHeight), d.style, height), d.style, d.color, line.trimmed(),
                         horizontal);
            y += lineHeight;
        }
    }
    p.restore();
}

void DsText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDrawn(p, drawn());
}

std::function<void(QPainter &)> DsText::picture() const
{
    return [d = drawn()](QPainter &p) { paintDrawn(p, d); };
}
