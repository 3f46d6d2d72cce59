/*
 * Builds the shared look of the report sections: themed text, a title block and a bordered box of
 * rows. reportText makes the labels that ReportSectionHeader stacks in its column, with the
 * subtitle label created only once there is text for it. ReportBox lays its rows out vertically,
 * and its paint event draws the frame through paintReportFrame before adding the dividers.
 */
#include "src/features/reports/widgets/report_section_header.h"

#include "src/design/brisko_type.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

DsText *reportText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent, int maxLines)
{
    auto *label = new DsText(text, {}, parent);
    // The palette is looked up from the label each time the style function runs, not captured
    // once, so the colours can follow the theme. The style is moved into the lambda because it
    // must outlive this call.
    label->setStyleFn([label, style = std::move(style)](const Theme &) { return style(CampaignPalette::of(label)); });
    if (maxLines > 1)
        label->setMaxLines(maxLines);
    return label;
}

ReportSectionHeader::ReportSectionHeader(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_title = reportText(title, [](const CampaignPalette &p) { return BriskoType::sans(700, 15, {.color = p.ink()}); }, this, 2);
    m_column->addWidget(m_title);
    // Runs after the title is in the column, because setSubtitle appends below whatever is already
    // there.
    setSubtitle(subtitle);
    row->addLayout(m_column, 1);
    if (trailing) {
        // The header becomes the Qt parent of the trailing widget and so deletes it along with
        // itself.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);
    }
}

QString ReportSectionHeader::title() const
{
    return m_title->text();
}

QString ReportSectionHeader::subtitle() const
{
    // isHidden is asked rather than !isVisible, since a child of a window not yet shown is not
    // visible even though its subtitle is set.
    return m_subtitle && !m_subtitle->isHidden() ? m_subtitle->text() : QString();
}

void ReportSectionHeader::setSubtitle(const QString &subtitle)
{
    if (m_subtitle) {
        m_subtitle->setText(subtitle);
        m_subtitle->setVisible(!subtitle.isEmpty());
        return;
    }
    if (subtitle.isEmpty())
        return;
    // The gap is added once, together with the label, so a header that never had a subtitle keeps
    // no empty space under its title.
    m_column->addSpacing(4);
    m_subtitle = reportText(subtitle, [](const CampaignPalette &p) { return BriskoType::sans(500, 12, {.color = p.muted()}); }, this, 3);
    m_column->addWidget(m_subtitle);
    m_subtitle->show();
}

ReportBox::ReportBox(QWidget *parent, bool dividers) : QWidget(parent), m_dividers(dividers)
{
    auto *column = new QVBoxLayout(this);
    // The one pixel margin keeps the rows off the border that paintEvent draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    ds::repaintOnThemeChange(this);
}

void ReportBox::addRow(QWidget *row)
{
    row->setParent(this);
    // The cast relies on the constructor having installed a QVBoxLayout; another layout type here
    // would break it.
    static_cast<QVBoxLayout *>(layout())->addWidget(row);
}

void paintReportFrame(QPainter &painter, const QWidget *widget, qreal radius)
{
    const CampaignPalette palette = CampaignPalette::of(widget);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.hairline(), 1));
    painter.setBrush(palette.surface());
    // Half a pixel of inset centres the 1 wide pen on the edge pixels: at width 100 the sides run
    // at 0.5 and 99.5, covering 0 to 1 and 99 to 100.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void ReportBox::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    paintReportFrame(p, this);
    if (!m_dividers)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(palette.softDivider(), 1));
    const QLayout *rows = layout();
    // Stops before the last item, so three rows get two dividers. Each line lies in the bottom
    // pixel row of its child, and as Qt paints children over their parent, an opaque row would
    // cover it.
    for (int i = 0; i + 1 < rows->count(); ++i) {
        const QWidget *child = rows->itemAt(i)->widget();
        if (child && child->isVisible())
            p.drawLine(QPointF(1, child->geometry().bottom() + 0.5), QPointF(width() - 1, child->geometry().bottom() + 0.5));
    }
}
