/*
 * Paints a dashboard tile's card and header around a body widget, and the small switch that picks
 * the tile's column span. The frame's layout holds only the body; its top margin keeps a strip
 * free in which layoutHeader() places the child controls by hand, from the right edge inwards.
 * Title and subtitle are painted, not widgets, and share what is left between leadingWidth() and
 * trailingLeft(), so their boxes are right only once the controls are placed. The switch reports a
 * chosen span through its callback and does not change its own.
 */
#include "src/features/dashboard/widgets/dash_frame.h"

#include "src/design/brisko_type.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/item_keys.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

// ---- DashSizeSwitch ------------------------------------------------------------------------

const QList<int> &DashSizeSwitch::spans()
{
    // The size hint, hit test, tap check and painting count the options with a literal 4, so a
    // change in this list's length has to be made there too.
    static const QList<int> all{4, 6, 8, 12};
    return all;
}

QString DashSizeSwitch::labelOf(int span)
{
    switch (span) {
    case 4: return QStringLiteral("S");
    case 6: return QStringLiteral("M");
    case 8: return QStringLiteral("L");
    case 12: return QStringLiteral("XL");
    // Other spans have no letter: labelOf(5) is an empty string.
    default: return {};
    }
}

DashSizeSwitch::DashSizeSwitch(int span, std::function<void(int)> onSpan, QWidget *parent)
    : QWidget(parent), m_span(span), m_onSpan(std::move(onSpan))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Tile size"));
    // The cursor asks for the raised option through a lambda instead of holding a copy, and its
    // choice goes through tapOption() like a mouse click.
    m_keys = new item_keys::SegmentCursor(this, {.count = [] { return int(spans().size()); },
                                                 .chosen = [this] { return raisedIndex(); },
                                                 .choose = [this](int index) { tapOption(index); }});
    ds::repaintOnThemeChange(this);
}

// m_span is set only by the constructor, so a tap leaves the raised option where it is until a
// switch is built with the new span.
int DashSizeSwitch::raisedIndex() const
{
    return int(spans().indexOf(m_span));
}

QSize DashSizeSwitch::sizeHint() const
{
    // Four cells of 22 by 20 with 2 pixels around them, 92 by 24 in all; optionRect() has to use
    // the same numbers.
    return QSize(2 + 4 * 22 + 2, 2 + 20 + 2);
}

QRectF DashSizeSwitch::optionRect(int index) const
{
    return QRectF(2 + index * 22, 2, 22, 20);
}

// QRectF counts its edges as inside, so x = 24, shared by the first two cells, goes to index 0. A
// point in the outer margin gives -1.
int DashSizeSwitch::optionAt(const QPointF &pos) const
{
    for (int i = 0; i < 4; ++i) {
        if (optionRect(i).contains(pos))
            return i;
    }
    return -1;
}

void DashSizeSwitch::tapOption(int index)
{
    if (index < 0 || index >= 4 || !m_onSpan)
        return;
    // The callback may rebuild the tile and delete this switch, and m_onSpan with it. The copy
    // keeps the running function alive, and no member is touched after the call.
    const auto onSpan = m_onSpan;
    onSpan(spans().at(index));
}

void DashSizeSwitch::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default, which would pass it to the parent and send the release
    // there as well.
    event->accept();
}

void DashSizeSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // The option under the release counts, not the one pressed. A release outside the cells gives
    // -1, which tapOption() drops.
    if (event->button() == Qt::LeftButton)
        tapOption(optionAt(event->position()));
}

bool DashSizeSwitch::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = optionAt(help->pos());
        // The cell is handed over as the tip's area, so the tip goes away when the pointer moves
        // on to an option with another span.
        if (i >= 0)
            QToolTip::showText(help->globalPos(), QStringLiteral("%1 of 12 columns").arg(spans().at(i)), this,
                               optionRect(i).toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void DashSizeSwitch::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.hoverFill());
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    const TextStyle label = BriskoType::mono(10, {.weight = 700});
    const int raised = raisedIndex();
    for (int i = 0; i < 4; ++i) {
        const QRectF cell = optionRect(i);
        if (i == raised) {
            p.setPen(QPen(t.idlePinBorder(), 1));
            p.setBrush(t.surface());
            // Half a pixel of inset puts the 1-pixel pen on pixel centres, which keeps the border
            // sharp under antialiasing.
            p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        ds::drawLine(p, cell, label, i == raised ? t.strongInk() : t.softInk(), labelOf(spans().at(i)), Qt::AlignHCenter);
    }
    // Drawn after the options so that the ring lies over the raised cell; a negative segment means
    // there is none to mark.
    if (const int cursor = m_keys->segment(); cursor >= 0)
        item_keys::paintFocusRing(p, optionRect(cursor).adjusted(0.5, 0.5, -0.5, -0.5), 5, this);
}

// ---- DashFrame -----------------------------------------------------------------------------

DashFrame::DashFrame(Options options, QWidget *body, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    // One pixel at the sides and the bottom keeps the body off the painted border; the top margin
    // is 28 + 10 + 10 = 48.
    column->setContentsMargins(1, kHeaderHeight, 1, 1);
    column->setSpacing(0);
    if (m_options.editing) {
        m_switch = new DashSizeSwitch(m_options.span, m_options.onSpan, this);
        m_remove = new DashIconButton(QStringLiteral("x"), m_options.onRemove,
                                      {.toolTip = QStringLiteral("Remove widget"), .size = 26, .danger = true}, this);
        // The frame owns the actions it is given and does not show them in edit mode, so they are
        // deleted here. The caller must not use its pointers to them afterwards.
        qDeleteAll(m_options.actions);
        m_options.actions.clear();
    } else {
        if (!m_options.actions.isEmpty()) {
            m_actions = new DashFitRow(this);
            for (QWidget *action : std::as_const(m_options.actions))
                m_actions->addControl(action);
        }
        if (!m_options.linkLabel.isEmpty())
            m_link = new DashLink(m_options.linkLabel, m_options.linkAction, this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ds::repaintOnThemeChange(this);
    // Comes last because setBody() needs the layout made above.
    setBody(body);
}

void DashFrame::setBody(QWidget *body)
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // Without this return, setting the same body again would retire the very widget that is then
    // added back.
    if (m_body == body)
        return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_body) {
        column->removeWidget(m_body);
        focus_handover::retire(m_body);
    }
    m_body = body;
    if (body) {
        column->addWidget(body);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        body->show();
    }
    updateGeometry();
}

void DashFrame::setTitle(const QString &title)
{
    m_options.title = title;
    // The text does not enter the size hints, so a repaint is enough; the text boxes are worked
    // out anew while painting.
    update();
}

void DashFrame::setSubtitle(const QString &subtitle)
{
    m_options.subtitle = subtitle;
    update();
}

bool DashFrame::hasHeightForWidth() const
{
    return layout()->hasHeightForWidth();
}

// The layout's margins bring in the header and the border: at width 300 the body is measured at
// 298, and 48 + 1 is added to its height.
int DashFrame::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize DashFrame::sizeHint() const
{
    return layout()->totalSizeHint();
}

QSize DashFrame::minimumSizeHint() const
{
    return layout()->totalMinimumSize();
}

// Where the title starts: 14 of padding, 18 more for the grip and 22 more for an icon, so 54 with
// both. paintEvent() moves its x by the same steps, and the two must stay equal.
qreal DashFrame::leadingWidth() const
{
    return 14 + (m_options.editing ? 14 + 4 : 0) + (m_options.icon.isEmpty() ? 0 : 14 + 8);
}

// Finds the leftmost header control from the current geometries, so layoutHeader() must have run
// first. Without controls a frame 400 wide gives 400 - 10 - 8 = 382.
qreal DashFrame::trailingLeft() const
{
    qreal left = width() - 10;
    if (m_remove)
        left = std::min(left, qreal(m_remove->geometry().left()));
    if (m_switch)
        left = std::min(left, qreal(m_switch->geometry().left()));
    if (m_link)
        left = std::min(left, qreal(m_link->geometry().left()));
    // A row with no width is left out, so it claims no room from the title.
    if (m_actions && m_actions->width() > 0)
        left = std::min(left, qreal(m_actions->geometry().left()));
    return left - 8;
}

void DashFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

bool DashFrame::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The header's actions want another width (their content changed): place the header again,
    // which the frame's layout, holding only the body, would not do.
    if (event->type() == QEvent::LayoutRequest) {
        layoutHeader();
        update();
    }
    return handled;
}

void DashFrame::layoutHeader()
{
    const int top = 10;
    const int rowHeight = 28;
    // Holds the left side of what has been placed so far; each control takes its width off it, so
    // the first one placed stands rightmost.
    int right = width() - 10;
    const auto place = [&](QWidget *w) {
        const QSize size = w->sizeHint();
        right -= size.width();
        w->setGeometry(right, top + (rowHeight - size.height()) / 2, size.width(), size.height());
    };
    if (m_options.editing) {
        place(m_remove);
        right -= 4;
        place(m_switch);
        return;
    }
    if (m_link) {
        place(m_link);
        right -= 6;
    }
    if (m_actions) {
        const int headerWidth = width() - 14 - 10;
        // In a frame 400 wide without link or icon, the share is int(0.65 * 376) = 244 and the
        // space up to the title's start is 390 - 14 - 8 = 368, so the row gets at most 244. The
        // floor of 0 covers a frame too narrow for any actions.
        const int most = std::min(actionsWidthFor(headerWidth), std::max(0, right - int(leadingWidth()) - 8));
        const int w = std::min(m_actions->naturalWidth(), most);
        const int h = m_actions->sizeHint().height();
        right -= w;
        // Given less than its natural width, the row scales its controls down to fit.
        m_actions->setGeometry(right, top + (rowHeight - h) / 2, w, h);
    }
}

std::pair<qreal, qreal> DashFrame::splitTitleRow(qreal room, qreal title, std::optional<qreal> subtitle)
{
    room = std::max<qreal>(0, room);
    if (!subtitle)
        return {std::min(title, room), 0};
    // A room of 208 leaves 200 after the gap, of which the shares below are 120 for the title and
    // 80 for the subtitle.
    const qreal avail = std::max<qreal>(0, room - 8);
    if (title + *subtitle <= avail)
        return {title, *subtitle};
    const qreal titleShare = avail * 3 / 5;
    const qreal subtitleShare = avail - titleShare;
    // Title 170 and subtitle 50 become 150 and 50. Both cannot be within their shares here, as
    // they would have fitted above, so the order of these two tests does not matter.
    if (*subtitle <= subtitleShare)
        return {avail - *subtitle, *subtitle};
    // Title 100 and subtitle 150 become 100 and 100.
    if (title <= titleShare)
        return {title, avail - title};
    // Title 150 and subtitle 100 both exceed their shares and become 120 and 80.
    return {titleShare, subtitleShare};
}

QRectF DashFrame::titleRect() const
{
    const qreal left = leadingWidth();
    // Measured in the fonts paintEvent() draws with; changing one place alone would make the boxes
    // wrong for the text.
    const qreal titleNatural = ds::textSize(BriskoType::sans(700, 13.5), m_options.title).width();
    const std::optional<qreal> subtitle = m_options.subtitle.isEmpty()
        ? std::nullopt
        : std::optional<qreal>(ds::textSize(BriskoType::sans(400, 12), m_options.subtitle).width());
    return QRectF(left, 10, splitTitleRow(trailingLeft() - left, titleNatural, subtitle).first, 28);
}

QRectF DashFrame::subtitleRect() const
{
    if (m_options.subtitle.isEmpty())
        return {};
    const QRectF title = titleRect();
    const qreal natural = ds::textSize(BriskoType::sans(400, 12), m_options.subtitle).width();
    const qreal titleNatural = ds::textSize(BriskoType::sans(700, 13.5), m_options.title).width();
    const qreal width = splitTitleRow(trailingLeft() - leadingWidth(), titleNatural, natural).second;
    // Starts after the 8-pixel gap that splitTitleRow() kept out of both widths.
    return QRectF(title.right() + 8, 10, width, 28);
}

void DashFrame::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.grid(), 1));
    p.setBrush(t.surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    qreal x = 14;
    const QRectF row(0, 10, width(), 28);
    if (m_options.editing) {
        ds::drawIcon(p, QRectF(x, row.top(), 14, row.height()), QStringLiteral("grip-vertical"), 14, t.softInk());
        x += 14 + 4;
    }
    if (!m_options.icon.isEmpty()) {
        ds::drawIcon(p, QRectF(x, row.top(), 14, row.height()), m_options.icon, 14, m_options.iconColor.value_or(t.softInk()));
        x += 14 + 8;
    }
    ds::drawLine(p, titleRect(), BriskoType::sans(700, 13.5), t.strongInk(), m_options.title);
    if (!m_options.subtitle.isEmpty())
        ds::drawLine(p, subtitleRect(), BriskoType::sans(400, 12), t.softInk(), m_options.subtitle);
}
