/*
 * Runs the modal dialog in which a member picks widgets for the dashboard, and hands the choice
 * back without changing the layout itself. One step shows at a time: the catalogue, the metric
 * setup or the reading of a typed sentence. The handlers change the step and its choices, then
 * rebuild() makes the head, body and footer anew from that state, while the prompt field is made
 * once and keeps its text. Each way of adding checks the room left and ends in finish(), which
 * stores the result before closing; showWidgetPicker() waits for that close and returns the
 * result.
 */
#include "src/features/dashboard/screens/widget_picker.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/dashboard/models/dash_insight.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/features/dashboard/widgets/platform_bodies.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 780;

QColor barrierFor(const QWidget *anchor)
{
    return AppTheme::of(anchor).isDark() ? QColor(0, 0, 0, 128) : QColor(0x0F, 0x1B, 0x3D, 82);
}

DsText *line(const QString &text, qreal size, int weight, std::function<QColor(const DashTokens &)> color, int lines = 1)
{
    // The colour arrives as a function of the tokens, so it is worked out from the tokens dashText
    // passes in and not fixed when the line is made. The captures are copies because the lambda
    // outlives this call.
    return dashText(text, [=](const DashTokens &t) { return BriskoType::sans(weight, size, {.color = color(t)}); }, lines);
}

QColor ink(const DashTokens &t) { return t.strongInk(); }
QColor soft(const DashTokens &t) { return t.softInk(); }
QColor faint(const DashTokens &t) { return t.muted(); }

// Children placed left to right, wrapping; as tall as its runs.
class FlowBox : public QWidget {
public:
    explicit FlowBox(int gap, QWidget *parent = nullptr) : QWidget(parent), m_gap(gap)
    {
        // A layout asks for the height at a given width only from widgets that say they depend on
        // it, which this flag and hasHeightForWidth() both state. Without them wrapped runs would
        // be cut off or leave a gap.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget *w)
    {
        // setParent() hides a widget, hence the show() below. Nothing is placed here: geometry
        // comes with the next resize, so callers add the children while they build the step.
        w->setParent(this);
        m_items.append(w);
        w->show();
    }
    const QList<QWidget *> &items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    // The cast is only to share place() with resizeEvent(); with apply false it measures and
    // changes nothing.
    int heightForWidth(int width) const override { return const_cast<FlowBox *>(this)->place(width, false); }
    // Asks for a width of 400 but reports the height at the present width, with 700 standing in
    // while the box has no width yet.
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 700)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    int place(int width, bool apply)
    {
        // Example with width 300, gap 10 and three children of 120 by 28: the first two go to x 0
        // and 130, the third would end at 380, so it starts a run at y 38 and the result is 66. No
        // children give 0.
        int x = 0, y = 0, run = 0;
        for (QWidget *w : std::as_const(m_items)) {
            const QSize s = w->sizeHint();
            // The test on x keeps a child wider than the whole box at the start of its run, where
            // it would otherwise leave an empty run above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += run + m_gap;
                run = 0;
            }
            if (apply)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_gap;
            run = std::max(run, s.height());
        }
        return y + run;
    }
    int m_gap;
    QList<QWidget *> m_items;
};

// A metric chip of the config step. The step is made anew on every tap, so a chip is told how
// it looked before (`wasChosen`) and moves from that look to its own over 120 ms once shown.
class MetricChip : public DashControl {
public:
    MetricChip(DashMetric metric, bool chosen, bool wasChosen, Action action, QWidget *parent = nullptr)
        : DashControl(parent), m_metric(metric), m_chosen(chosen), m_wasChosen(wasChosen)
    {
        setAction(std::move(action));
        setAccessibleName(label(metric));
        // chips() finds the chips by this "chip-" prefix, so the two must stay in step.
        setObjectName(QStringLiteral("chip-") + toWire(metric));
        // Starts at the former look; showEvent() then sets the target, so the change plays when
        // the chip is on screen and not while the step is being built.
        m_look.jumpTo(wasChosen ? 1.0 : 0.0);
    }
    bool isChosen() const { return m_chosen; }
    // How chosen it looks, 0 to 1: between the two while it changes.
    qreal look() const { return m_look.value(); }
    QSize naturalSize() const override
    {
        // Padding of 12 on both sides, plus 16 for the check mark. The width follows the new state
        // at once; the animation covers only the colours and the check's opacity.
        const qreal w = ds::textSize(style(), label(m_metric)).width() + 24 + (m_chosen ? 16 : 0);
        return QSize(int(std::ceil(w)), 28);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        DashControl::showEvent(event);
        m_look.setTarget(m_chosen ? 1.0 : 0.0);
    }
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        const qreal a = m_look.value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ds::blend(t.idlePinBorder(), t.muted(), a), 1));
        p.setBrush(ds::blend(isHovered() ? t.hoverFill() : QColor(Qt::transparent), t.activeFill(), a));
        // A pen 1 wide is centred on its path, so the half-pixel inset puts the border on whole
        // pixels and keeps it inside the widget. The other outlined shapes here do the same.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        qreal x = 12;
        // A chip just chosen fades its check in; one just dropped loses it at once, since its
        // width no longer has the 16 for it.
        if (m_chosen) {
            p.setOpacity(a);
            ds::drawIcon(p, QRectF(x, 7, 14, 14), QStringLiteral("check"), 12, t.strongInk());
            p.setOpacity(1);
            x += 16;
        }
        // Reserves 10 on the right where the width allowed 12, which leaves the label 2 to spare
        // against rounding.
        ds::drawLine(p, QRectF(x, 0, width() - x - 10, height()), style(), t.strongInk(), label(m_metric));
    }

private:
    TextStyle style() const { return BriskoType::sans(m_chosen ? 700 : 500, 12.5); }
    DashMetric m_metric;
    bool m_chosen;
    bool m_wasChosen;
    Animated<qreal> m_look{this, ds::hoverMs};
};

// An outlined chip of the parsed sentence: a faint key and a bold value.
class KeyChip : public QWidget {
public:
    KeyChip(const QString &key, const QString &value) : m_key(key), m_value(value)
    {
        // Adds up as 12, the key, 6, the value and 12. paintEvent() walks the same sums, so a
        // change of font or gap belongs in both places.
        const qreal w = ds::textSize(BriskoType::sans(400, 12), key).width() + 6 + ds::textSize(BriskoType::sans(700, 12), value).width() + 24;
        setFixedSize(int(std::ceil(w)), 28);
    }
    // FlowBox places children by sizeHint(), and the minimum is the fixed size set in the
    // constructor.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.idlePinBorder(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const qreal kw = ds::textSize(BriskoType::sans(400, 12), m_key).width();
        ds::drawLine(p, QRectF(12, 0, kw + 1, height()), BriskoType::sans(400, 12), t.muted(), m_key);
        // The 30 taken off is the two paddings of 12 and the gap of 6, which leaves the value its
        // measured width.
        ds::drawLine(p, QRectF(12 + kw + 6, 0, width() - kw - 30, height()), BriskoType::sans(700, 12), t.strongInk(), m_value);
    }

private:
    QString m_key;
    QString m_value;
};

// The Build control beside the sentence field: filled while there is a sentence, with a turning
// ring while the sentence is read.
class BuildControl : public DashControl {
public:
    BuildControl(Action action, QWidget *parent) : DashControl(parent)
    {
        setAction(std::move(action));
        setAlwaysClickCursor(true);
        setAccessibleName(QStringLiteral("Build"));
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        // Loops until stopped: a full turn takes 900 ms, and each step repaints the control.
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setState(bool filled, bool busy)
    {
        m_filled = filled;
        // Typing calls this on each change of the text, so the animation is touched only when the
        // busy state really changes.
        if (busy != m_busy) {
            m_busy = busy;
            busy ? m_spin->start() : m_spin->stop();
        }
        // The busy state widens naturalSize() by 17, so the row has to be laid out again.
        updateGeometry();
        update();
    }
    QSize naturalSize() const override
    {
        // The fixed parts are the gap of 6 before the key hint, 24 of padding and, while busy, 17
        // for the ring: 11 across and 6 after it.
        const qreal w = ds::textSize(BriskoType::sans(600, 12.5), QStringLiteral("Build")).width() +
                        ds::textSize(BriskoType::mono(12), QStringLiteral("↵")).width() + 6 + 24 + (m_busy ? 17 : 0);
        return QSize(int(std::ceil(w)), 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_filled ? t.strongInk() : t.hoverFill());
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        const QColor text = m_filled ? t.onPrimary() : t.muted();
        qreal x = 12;
        if (m_busy) {
            p.save();
            // Moves the origin to the ring's centre so that the rotation turns it in place; the
            // save and restore keep this from the label drawn next.
            p.translate(x + 5.5, height() / 2.0);
            p.rotate(m_spin->currentValue().toReal());
            p.setPen(QPen(text, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a
            // circle; the open quarter makes the turning visible.
            p.drawArc(QRectF(-5.5, -5.5, 11, 11), 0, 270 * 16);
            p.restore();
            x += 17;
        }
        const qreal bw = ds::textSize(BriskoType::sans(600, 12.5), QStringLiteral("Build")).width();
        ds::drawLine(p, QRectF(x, 0, bw + 1, height()), BriskoType::sans(600, 12.5), text, QStringLiteral("Build"));
        QColor hint = text;
        // Multiplies the colour's own alpha instead of replacing it, so a text colour that is
        // already translucent gets fainter still.
        hint.setAlphaF(hint.alphaF() * 0.7);
        ds::drawLine(p, QRectF(x + bw + 6, 0, 16, height()), BriskoType::mono(12), hint, QStringLiteral("↵"));
    }

private:
    bool m_filled = false;
    bool m_busy = false;
    QVariantAnimation *m_spin;
};

// The box around the sentence field: accent border and ring while the field has the focus, the
// change over 120 ms.
class PromptBox : public QWidget {
public:
    explicit PromptBox(QLineEdit *field) : m_field(field)
    {
        setFixedHeight(42);
        // Starts unfocused without a transition; the dialog's event filter calls followFocus()
        // when the field gains or loses the focus.
        m_focus.jumpTo(0);
    }
    // Moves to the field's focus now.
    void followFocus() { m_focus.setTarget(m_field->hasFocus() ? 1.0 : 0.0); }
    qreal focusLook() const { return m_focus.value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal focus = m_focus.value();
        if (focus > 0) {
            QColor ring = t.s1();
            // The ring's alpha grows with the transition to 0.25 at full focus, so it fades in
            // together with the border's change of colour.
            ring.setAlphaF(0.25 * focus);
            p.setPen(QPen(ring, 3));
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
        }
        p.setPen(QPen(ds::blend(t.idlePinBorder(), t.s1(), focus), 1));
        p.setBrush(t.surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 9, 9);
        ds::drawIcon(p, QRectF(12, 0, 16, height()), QStringLiteral("sparkles"), 14, t.anomaly());
    }

private:
    QLineEdit *m_field;
    Animated<qreal> m_focus{this, ds::hoverMs};
};

// A box with the tiles' border, holding a column.
class Bordered : public QWidget {
public:
    Bordered() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.grid(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

// ---- suggestions ---------------------------------------------------------------------------------

QList<WidgetSuggestion> widgetSuggestions(const DashData &data)
{
    // Gives at most three suggestions in a fixed order: leads, ROAS by platform, then a series for
    // an anomaly. Each is left out when a widget of the same type and metric is already on the
    // dashboard. Without a controller there is no layout to compare with, so the list is empty.
    QList<WidgetSuggestion> out;
    if (!data.controller)
        return out;
    const DashboardConfig &config = data.controller->config();
    // Starts with the ids on the dashboard and takes in each id handed out below, so the
    // suggestions don't share one among themselves either.
    QSet<QString> taken;
    for (const DashWidget &w : config.widgets)
        taken.insert(w.id);
    const auto has = [&](DashWidgetType type, DashMetric metric) {
        for (const DashWidget &w : config.widgets) {
            // Type and metric must both match: a leads series doesn't keep the leads number from
            // being suggested.
            if (w.type == type && w.metric == metric)
                return true;
        }
        return false;
    };
    const auto make = [&](DashWidgetType type, DashMetric metric, int span) {
        DashWidget w{newWidgetId(taken), type, span, metric};
        taken.insert(w.id);
        return w;
    };
    // Campaigns that call for leads aren't enough; the figures must report the metric too.
    if (suggestedMetrics(data.campaigns).contains(DashMetric::leads) && !has(DashWidgetType::metric, DashMetric::leads) && data.view &&
        data.view->reports(DashMetric::leads)) {
        out.append({widgetIcon(DashWidgetType::metric), QStringLiteral("Leads · number metric"),
                    QStringLiteral("Active campaigns optimise for lead gen."), make(DashWidgetType::metric, DashMetric::leads, 4)});
    }
    if (data.view) {
        const int loaded = int(data.view->loaded().size());
        // A breakdown needs at least two loaded platforms to compare. With three loaded the body
        // reads "Spend runs across 3 platforms."
        if (loaded > 1 && !has(DashWidgetType::breakdown, DashMetric::roas) && data.view->reports(DashMetric::roas)) {
            out.append({QStringLiteral("chart-bar"), QStringLiteral("ROAS by platform"),
                        QStringLiteral("Spend runs across ") + QString::number(loaded) + QStringLiteral(" platforms."),
                        make(DashWidgetType::breakdown, DashMetric::roas, 6)});
        }
    }
    for (const DashInsight &insight : data.insights) {
        // Insights of another kind, or without a metric, are passed over until the first anomaly
        // that names one.
        if (insight.kind != InsightKind::anomaly || !insight.metric)
            continue;
        if (!has(DashWidgetType::series, *insight.metric)) {
            QString body = QStringLiteral("Anomaly detected");
            if (insight.platform)
                body += QStringLiteral(" on ") + label(*insight.platform);
            body += QStringLiteral(" this week.");
            out.append({QStringLiteral("chart-line"), label(*insight.metric) + QStringLiteral(" over time"), body,
                        make(DashWidgetType::series, *insight.metric, 6)});
        }
        // Ends the search after that first anomaly even when its series is already on the
        // dashboard, so a later anomaly isn't offered in its place.
        break;
    }
    return out;
}

// ---- the catalogue card --------------------------------------------------------------------------

CatalogCard::CatalogCard(const CatalogEntry &entry, bool onDashboard, Action action, QWidget *parent)
    : DashControl(parent), m_entry(entry), m_onDashboard(onDashboard)
{
    // An empty action is how browseStep() marks a card that can't be added: it paints at half
    // opacity and ignores hover.
    setAction(std::move(action));
    setAccessibleName(entry.title);
    setObjectName(QStringLiteral("card-") + toWire(entry.type));
    m_hover = new QVariantAnimation(this);
    m_hover->setDuration(120);
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // One value from 0 to 1 drives both the rise of the box and the darkening of its border.
        m_lift = v.toReal();
        update();
    });
    connect(this, &DashControl::hoveredChanged, this, [this](bool hovered) {
        if (!hasAction())
            return;
        m_hover->stop();
        // Sets out from the present lift, so a pointer leaving halfway, at 0.4 say, brings the
        // card back from 0.4 without a jump to 1.
        m_hover->setStartValue(m_lift);
        m_hover->setEndValue(hovered ? 1.0 : 0.0);
        m_hover->start();
    });
}

void CatalogCard::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!hasAction())
        p.setOpacity(0.5);
    // The box is 2 shorter than the widget: its top goes from 1.5 to 0.5 as it lifts and its
    // bottom moves by the same 1, so it rises without growing or leaving the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 1.5 - m_lift, -0.5, -0.5 - m_lift);
    QColor border = t.grid();
    // The border mixes towards the stronger colour in the light theme; in the dark one the lift
    // alone shows the hover.
    if (!t.dark && m_lift > 0) {
        const QColor dark = t.idlePinBorder();
        border = QColor::fromRgbF(border.redF() + (dark.redF() - border.redF()) * m_lift, border.greenF() + (dark.greenF() - border.greenF()) * m_lift,
                                  border.blueF() + (dark.blueF() - border.blueF()) * m_lift);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(t.surface());
    p.drawRoundedRect(box, 10, 10);
    // Clips the icon band to the box's rounded top corners, which a plain filled rectangle would
    // cover.
    QPainterPath clip;
    clip.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.save();
    p.setClipPath(clip);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 64), t.hoverFill());
    p.restore();
    ds::drawIcon(p, QRectF(box.left(), box.top(), box.width(), 64), m_entry.icon, 22, t.softInk());
    qreal y = box.top() + 64 + 10;
    ds::drawIcon(p, QRectF(box.left() + 12, y, 14, 18), m_entry.icon, 13, t.softInk());
    const TextStyle titleStyle = BriskoType::sans(700, 13);
    // Stays 0 without the tag, so the title below gets the full row; with it, the title gives up
    // the tag's width.
    qreal tagWidth = 0;
    if (m_onDashboard) {
        const TextStyle tag = BriskoType::mono(9, {.weight = 600, .letterSpacing = 0.8});
        tagWidth = ds::textSize(tag, QStringLiteral("ON DASHBOARD")).width() + 10;
        const QRectF tagBox(box.right() - 12 - tagWidth, y + 1, tagWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(t.activeFill());
        p.drawRoundedRect(tagBox, 4, 4);
        ds::drawLine(p, tagBox, tag, t.softInk(), QStringLiteral("ON DASHBOARD"), Qt::AlignHCenter);
    }
    // The 44 is the 32 where the title starts plus the right padding of 12, and 4 more part it
    // from the tag.
    ds::drawLine(p, QRectF(box.left() + 32, y, box.width() - 44 - tagWidth - 4, 18), titleStyle, t.strongInk(), m_entry.title);
    y += 22;
    p.setFont(BriskoType::sans(400, 12).font());
    p.setPen(t.softInk());
    p.drawText(QRectF(box.left() + 12, y, box.width() - 24, box.bottom() - y - 6), Qt::TextWordWrap, m_entry.description);
}

// ---- the dialog ----------------------------------------------------------------------------------

QList<DashMetric> WidgetPickerDialog::chipToggled(DashWidgetType type, const QList<DashMetric> &chosen, DashMetric metric)
{
    // A series shows one metric, so a tap replaces the choice. A number metric holds one to three
    // in the order tapped: with a, b, c chosen, tapping b gives a, c and tapping d gives b, c, d.
    // The last one left can't be tapped off, so the result is never empty, which configStep()
    // relies on when it takes last().
    if (type == DashWidgetType::series)
        return {metric};
    QList<DashMetric> next = chosen;
    if (next.contains(metric)) {
        if (next.size() > 1)
            next.removeAll(metric);
        return next;
    }
    next.append(metric);
    // Drops the metric chosen longest ago to make way for the new one.
    while (next.size() > 3)
        next.removeFirst();
    return next;
}

WidgetPickerDialog::WidgetPickerDialog(QWidget *anchor, DashData data) : ModalOverlay(anchor, barrierFor(anchor)), m_data(std::move(data))
{
    m_controller = m_data.controller;
    m_data.controller = nullptr; // read through liveData(), never kept raw
    keepTypedText(); // a prompt typed is asked about before a click beside or Escape drops it
    if (m_controller) {
        // Copies that config() and range() fall back on if the controller goes while the dialog is
        // open.
        m_configAtOpen = m_controller->config();
        m_rangeAtOpen = m_controller->range();
    }
    setObjectName(QStringLiteral("widget-picker"));
    auto *card = new DashCard(this, 16);
    setCard(card);
    m_column = new QVBoxLayout(card);
    m_column->setContentsMargins(14, 16, 14, 16);
    m_column->setSpacing(12);
    m_head = new QWidget(card);
    m_column->addWidget(m_head);

    m_prompt = new QLineEdit;
    m_prompt->setObjectName(QStringLiteral("widget-prompt"));
    text_limits::limit(m_prompt, cloud::limits::kMaxUnstoredText);
    m_prompt->setFrame(false);
    m_prompt->setPlaceholderText(QStringLiteral("Describe a widget, e.g. ROAS by platform last 30 days"));
    m_prompt->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_prompt->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_prompt->setFont(BriskoType::sans(400, 13).font());
    // Lets eventFilter() see the field's focus changes, which move the look of the box around it.
    m_prompt->installEventFilter(this);
    auto *box = new PromptBox(m_prompt);
    m_promptBox = box;
    auto *row = new QHBoxLayout(box);
    // The left margin of 36 clears the icon that PromptBox paints from 12 to 28.
    row->setContentsMargins(36, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_prompt, 1);
    // BuildControl and PromptBox are local to this source file, so the members hold base pointers.
    // The static_casts below rely on m_build and m_promptBox pointing at exactly these two
    // classes.
    m_build = new BuildControl([this] { runPrompt(); }, box);
    row->addWidget(m_build);
    m_column->addWidget(box);
    connect(m_prompt, &QLineEdit::textChanged, this, [this] {
        // Spaces alone don't fill the control, matching runPrompt(), which ignores them.
        static_cast<BuildControl *>(m_build)->setState(!m_prompt->text().trimmed().isEmpty(), m_thinking);
    });
    connect(m_prompt, &QLineEdit::returnPressed, this, &WidgetPickerDialog::runPrompt);

    auto *ruleBox = new QWidget(card);
    ruleBox->setFixedHeight(1);
    ruleBox->setObjectName(QStringLiteral("picker-rule"));
    m_column->addWidget(ruleBox);

    m_scroll = new QScrollArea(card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, which is what makes the flow boxes wrap instead of
    // scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The one stretched row: the scroll area takes the height that the head, prompt and footer
    // leave, and long steps scroll inside it.
    m_column->addWidget(m_scroll, 1);
    m_footer = new QWidget(card);
    m_column->addWidget(m_footer);

    m_nlTimer = new QTimer(this);
    // One delayed shot for each run of the prompt. The text is read when the timer fires, so what
    // is typed during the 250 ms still counts.
    m_nlTimer->setSingleShot(true);
    m_nlTimer->setInterval(250);
    connect(m_nlTimer, &QTimer::timeout, this, [this] {
        // finish() stops the timer, but the dialog may also close by another way, and a closed one
        // must not be rebuilt.
        if (!isOpen())
            return;
        // Cleared before rebuild(), which hands it on to the Build control and so ends the turning
        // ring.
        m_thinking = false;
        m_parsed = parseWidgetPrompt(m_prompt->text(), range());
        m_step = Step::nl;
        rebuild();
    });
    static_cast<BuildControl *>(m_build)->setState(false, false);
    // Comes last because rebuild() uses the head, prompt, Build control, scroll area and footer
    // made above.
    rebuild();
}

void WidgetPickerDialog::open()
{
    ModalOverlay::open(m_prompt);
}

QString WidgetPickerDialog::title() const
{
    switch (m_step) {
    case Step::browse: return QStringLiteral("Add widget");
    // Two titles are enough, as tapCard() opens this step for the series and number types alone.
    case Step::config: return m_type == DashWidgetType::series ? QStringLiteral("Time series") : QStringLiteral("Number metric");
    case Step::nl: return QStringLiteral("Widget from your prompt");
    }
    return {};
}

DashData WidgetPickerDialog::liveData() const
{
    // A copy with the controller put back for the length of one call. If it has gone the pointer
    // is null, and widgetSuggestions() then gives none.
    DashData data = m_data;
    data.controller = m_controller.data();
    return data;
}

const DashboardConfig &WidgetPickerDialog::config() const
{
    // Reads the live layout while there is a controller, so widgets added or removed since the
    // dialog opened count in room() and in the ids given out.
    return m_controller ? m_controller->config() : m_configAtOpen;
}

int WidgetPickerDialog::range() const
{
    return m_controller ? m_controller->range() : m_rangeAtOpen;
}

int WidgetPickerDialog::room() const
{
    // Clamped at 0, so a layout already over the limit counts as full and not as negative room.
    return std::max(0, int(DashboardConfig::kMaxWidgets - config().widgets.size()));
}

void WidgetPickerDialog::runPrompt()
{
    // Return and the Build control both come here. A second press while the sentence is being read
    // is dropped, since starting the timer again would put the result off.
    if (m_prompt->text().trimmed().isEmpty() || m_thinking)
        return;
    m_thinking = true;
    static_cast<BuildControl *>(m_build)->setState(true, true);
    m_nlTimer->start();
}

void WidgetPickerDialog::tapCard(DashWidgetType type)
{
    if (room() < 1)
        return;
    // Only these two types have something to set up; the others are added straight from the card.
    if (type == DashWidgetType::metric || type == DashWidgetType::series) {
        m_type = type;
        // The step opens with one metric chosen, so the preview has something to show and Add has
        // something to add.
        m_chosen = {type == DashWidgetType::metric ? DashMetric::leads : DashMetric::roas};
        // Equal sets mean that no chip plays a transition when the step first appears.
        m_chosenBefore = m_chosen;
        m_step = Step::config;
        rebuild();
        return;
    }
    for (const CatalogEntry &e : widgetCatalog()) {
        // Takes the span from the catalogue and the type's wire name as the id, with no metric. A
        // type that isn't in the catalogue adds nothing and leaves the dialog open.
        if (e.type == type) {
            finish(QList<DashWidget>{DashWidget{toWire(type), type, e.span, std::nullopt}});
            return;
        }
    }
}

void WidgetPickerDialog::tapChip(DashMetric metric)
{
    // Keeps the old set for configStep(), whose new chips start from it and move to the new one.
    m_chosenBefore = m_chosen;
    m_chosen = chipToggled(m_type, m_chosen, metric);
    rebuild();
}

void WidgetPickerDialog::back()
{
    // Only the step changes. The typed sentence stays in its field, and tapCard() sets the metrics
    // afresh when a card is tapped next.
    m_step = Step::browse;
    rebuild();
}

void WidgetPickerDialog::add()
{
    QList<DashWidget> out;
    if (m_step == Step::config) {
        // Checked again on the press, because the live layout may have filled up since the footer
        // was built. Nothing is added in part: with three chosen and room for two, the dialog just
        // stays open.
        if (int(m_chosen.size()) > room())
            return;
        // Asks for the whole batch at once and passes along the ids in use on the live layout.
        // Three chosen metrics become three widgets, paired with the ids by position.
        const QStringList ids = newWidgetIds(int(m_chosen.size()), idsOf(config().widgets));
        for (qsizetype i = 0; i < m_chosen.size(); ++i)
            out.append(DashWidget{ids.at(i), m_type, m_type == DashWidgetType::series ? 6 : 4, m_chosen.at(i)});
    } else if (m_step == Step::nl && m_parsed) {
        if (room() < 1)
            return;
        // The days read from the sentence aren't carried over, only the metric; nlStep() tells the
        // user that the dashboard's range applies.
        out.append(DashWidget{newWidgetIds(1, idsOf(config().widgets)).first(), DashWidgetType::breakdown, 6, m_parsed->metric});
    } else {
        return;
    }
    finish(out);
}

void WidgetPickerDialog::addSuggestion(const DashWidget &widget)
{
    if (room() < 1)
        return;
    // The widget already has the id widgetSuggestions() gave it when the catalogue step was built.
    finish(QList<DashWidget>{widget});
}

void WidgetPickerDialog::finish(std::optional<QList<DashWidget>> widgets)
{
    // A second call after closing is ignored, so it can't overwrite the result already given. An
    // empty optional means closed without adding.
    if (!isOpen())
        return;
    // Must come before close(): the handler in showWidgetPicker() reads the result when the closed
    // signal arrives.
    m_result = std::move(widgets);
    m_nlTimer->stop();
    close();
}

QList<CatalogCard *> WidgetPickerDialog::cards() const
{
    // Looks in the present body, which the next rebuild() deletes, so the pointers are good only
    // until then. The same holds for chips() and suggestionButtons().
    return m_scroll->widget() ? m_scroll->widget()->findChildren<CatalogCard *>() : QList<CatalogCard *>();
}

QList<DashControl *> WidgetPickerDialog::chips() const
{
    QList<DashControl *> out;
    if (!m_scroll->widget())
        return out;
    for (DashControl *c : m_scroll->widget()->findChildren<DashControl *>()) {
        if (c->objectName().startsWith(QLatin1String("chip-")))
            out.append(c);
    }
    return out;
}

QList<DashButton *> WidgetPickerDialog::suggestionButtons() const
{
    QList<DashButton *> out;
    if (!m_scroll->widget())
        return out;
    for (DashButton *b : m_scroll->widget()->findChildren<DashButton *>()) {
        if (b->objectName() == QLatin1String("suggestion-add"))
            out.append(b);
    }
    return out;
}

void WidgetPickerDialog::rebuild()
{
    // The keyboard in what is made again here goes on to its like in the new build.
    focus_handover::Handover handover(this);
    // The header.
    delete m_head->layout();
    // Deletion is deferred because the press that led here may come from one of these, such as
    // Back, and its handler is still running. Hiding them keeps the old row from showing beside
    // the new one until then.
    for (QWidget *w : m_head->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    // A widget takes one layout at a time, so the old one has to be deleted before this.
    auto *head = new QHBoxLayout(m_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    if (m_step != Step::browse)
        head->addWidget(new DashIconButton(QStringLiteral("arrow-left"), [this] { back(); }, {.toolTip = QStringLiteral("Back"), .size = 28}),
                        0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(line(title(), 17, 700, ink));
    titles->addWidget(line(QStringLiteral("Widgets save to this client and are visible to every member."), 12, 400, soft));
    head->addLayout(titles, 1);
    // Close gives an empty optional, the same result as a click on the barrier.
    head->addWidget(new DashIconButton(QStringLiteral("x"), [this] { finish(std::nullopt); }, {.toolTip = QStringLiteral("Close"), .size = 28}),
                    0, Qt::AlignTop);

    // The layout's limit: said where the user would add past it.
    const int wanted = m_step == Step::config ? int(m_chosen.size()) : 1;
    // Worked out before the body is made, since browseStep() shows the note and the footer reads
    // it as well.
    m_limitNote.clear();
    // With three metrics chosen and room for two, the note says that only 2 more fit. In the other
    // steps one widget is wanted, so there only the text for a full dashboard can come up.
    if (room() < wanted) {
        m_limitNote = room() == 0 ? QStringLiteral("This dashboard holds %1 widgets, the most it can. Remove one to add another.")
                                        .arg(DashboardConfig::kMaxWidgets)
                         : room() == 1 ? QStringLiteral("Only 1 more widget fits on this dashboard. Choose fewer metrics.")
                                       : QStringLiteral("Only %1 more widgets fit on this dashboard. Choose fewer metrics.").arg(room());
    }

    // The body.
    QWidget *body = m_step == Step::browse ? browseStep() : m_step == Step::config ? configStep() : nlStep();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(body);
    // Has to follow setWidget(), which turns the background fill on.
    body->setAutoFillBackground(false); // the card shows through

    // The footer.
    delete m_footer->layout();
    for (QWidget *w : m_footer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    // The catalogue step needs no footer: its cards and suggestions act on their own, and its
    // limit note stands in the body.
    m_footer->setVisible(m_step != Step::browse);
    if (m_step != Step::browse) {
        auto *row = new QHBoxLayout(m_footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The limit note takes the place of the usual hint, and the line below gives it the
        // stronger ink.
        const QString hint = !m_limitNote.isEmpty() ? m_limitNote
                             : m_step == Step::config && m_type == DashWidgetType::metric ? QStringLiteral("Pick up to 3. Each becomes its own tile.")
                                                                                           : QStringLiteral("You can resize and move it in edit mode.");
        row->addWidget(line(hint, 12, 400, m_limitNote.isEmpty() ? faint : soft, 2), 1);
        row->addWidget(new DashButton(QStringLiteral("Back"), [this] { back(); }, {.height = 34}));
        auto *addButton = new DashButton(QStringLiteral("Add to dashboard"), [this] { add(); }, {.icon = QStringLiteral("plus"), .primary = true, .height = 34});
        // The button stays when the limit note shows; add() is what refuses to go past the limit.
        addButton->setObjectName(QStringLiteral("picker-add"));
        row->addWidget(addButton);
    }
    static_cast<BuildControl *>(m_build)->setState(!m_prompt->text().trimmed().isEmpty(), m_thinking);
    // Places the card again within the overlay now that its contents have changed.
    layoutCard();
}

QWidget *WidgetPickerDialog::browseStep()
{
    // Made without a parent; rebuild() hands the page to the scroll area, which then owns it. The
    // other two steps do the same.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // On a full dashboard the note comes first, the suggestions are left out and the cards are
    // made without an action.
    const bool full = room() < 1;
    if (full)
        column->addWidget(line(m_limitNote, 12.5, 400, soft, 2));
    const QList<WidgetSuggestion> suggestions = full ? QList<WidgetSuggestion>() : widgetSuggestions(liveData());
    if (!suggestions.isEmpty()) {
        auto *label = new QHBoxLayout;
        label->setSpacing(6);
        label->addWidget(new DashIcon(QStringLiteral("sparkles"), 12, [](const DashTokens &t) { return t.anomaly(); }));
        label->addWidget(new Eyebrow(QStringLiteral("SUGGESTED FOR THIS CLIENT"), 10, DashTokens::of(this).anomaly()), 1);
        column->addLayout(label);
        auto *box = new Bordered;
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(12, 4, 12, 4);
        rows->setSpacing(0);
        for (int i = 0; i < suggestions.size(); ++i) {
            const WidgetSuggestion &s = suggestions.at(i);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 8, 0, 8);
            row->setSpacing(10);
            row->addWidget(new DashIcon(s.icon, 15, soft));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(line(s.title, 13, 700, ink));
            texts->addWidget(line(s.body, 12, 400, soft));
            row->addLayout(texts, 1);
            // Copied for the lambda, because s refers into a list that is gone by the time the
            // button is pressed.
            const DashWidget widget = s.widget;
            auto *add = new DashButton(QStringLiteral("Add"), [this, widget] { addSuggestion(widget); }, {.icon = QStringLiteral("plus"), .height = 28});
            add->setObjectName(QStringLiteral("suggestion-add"));
            row->addWidget(add);
            rows->addLayout(row);
        }
        column->addWidget(box);
        column->addSpacing(6);
    }
    column->addWidget(new Eyebrow(QStringLiteral("ALL WIDGETS"), 10));
    auto *flow = new FlowBox(10);
    QSet<DashWidgetType> present;
    for (const DashWidget &w : config().widgets)
        present.insert(w.type);
    for (const CatalogEntry &e : widgetCatalog()) {
        // A type allowed once is marked as on the dashboard and can't be tapped again; other types
        // stay open however many there are.
        const bool on = isSingleInstance(e.type) && present.contains(e.type);
        const DashWidgetType type = e.type;
        // The empty action dims the card. A full dashboard does this to each card, but only those
        // with on set carry the tag.
        flow->add(new CatalogCard(e, on, on || full ? DashControl::Action() : DashControl::Action([this, type] { tapCard(type); })));
    }
    column->addWidget(flow);
    column->addStretch();
    return page;
}

QWidget *WidgetPickerDialog::configStep()
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(20);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(new Eyebrow(m_type == DashWidgetType::metric ? QStringLiteral("METRICS · UP TO 3") : QStringLiteral("METRIC"), 10));
    auto *chips = new FlowBox(8);
    // Each chip is told its state in both sets: one newly tapped moves from plain to chosen, and
    // the oldest one pushed out by a fourth moves the other way.
    for (DashMetric m : allDashMetrics())
        chips->add(new MetricChip(m, m_chosen.contains(m), m_chosenBefore.contains(m), [this, m] { tapChip(m); }));
    // The transition is used up here, so a rebuild for another reason doesn't play it again.
    m_chosenBefore = m_chosen;
    left->addWidget(chips);
    left->addSpacing(6);
    left->addWidget(new Eyebrow(QStringLiteral("DATE RANGE"), 10));
    const int range = this->range();
    left->addWidget(line(QStringLiteral("Follows the dashboard range (last ") + QString::number(range) + QStringLiteral(" days)"), 12.5, 400, soft));
    left->addSpacing(6);
    left->addWidget(new Eyebrow(QStringLiteral("PLATFORMS"), 10));
    left->addWidget(line(QStringLiteral("Follows the dashboard platform filter"), 12.5, 400, soft));
    left->addStretch();
    row->addLayout(left, 1);

    auto *right = new QWidget;
    right->setFixedWidth(300);
    auto *rc = new QVBoxLayout(right);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(8);
    rc->addWidget(new Eyebrow(QStringLiteral("PREVIEW"), 10));
    auto *preview = new Bordered;
    auto *pc = new QVBoxLayout(preview);
    pc->setContentsMargins(14, 12, 14, 12);
    pc->setSpacing(8);
    // Previews the metric tapped last; when that one is tapped off, the one chosen before it. The
    // list isn't empty here, as tapCard() fills it and chipToggled() keeps at least one.
    const DashMetric metric = m_chosen.last();
    pc->addWidget(line(label(metric) + (m_type == DashWidgetType::series ? QStringLiteral(" over time") : QString()), 12.5, 600, soft));
    auto *figure = new QHBoxLayout;
    figure->setSpacing(8);
    // Without a view the total, the change and the daily values are passed on as missing, so the
    // preview keeps its shape with no figures in it.
    const std::optional<double> total = m_data.view ? m_data.view->total(metric, range) : std::nullopt;
    const QString currency = m_data.view ? m_data.view->currency : QString();
    figure->addWidget(dashText(format(metric, total, {.currency = currency, .compact = true}),
                               [](const DashTokens &t) { return dashMono(t.strongInk(), 22, 600); }));
    figure->addWidget(new DeltaPill(m_data.view ? m_data.view->deltaPct(metric, range) : std::nullopt, direction(metric)));
    figure->addStretch();
    pc->addLayout(figure);
    pc->addWidget(new DashSparkline(m_data.view ? m_data.view->daily(metric, range) : QList<std::optional<double>>(), DashSparkline::Look::accent, 56));
    rc->addWidget(preview);
    rc->addStretch();
    row->addWidget(right);
    return page;
}

QWidget *WidgetPickerDialog::nlStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    // Cleared first, so a note about an earlier sentence doesn't outlast it.
    m_rangeNote.clear();
    if (!m_parsed)
        return page;
    const WidgetPrompt parsed = *m_parsed;
    column->addWidget(new Eyebrow(QStringLiteral("UNDERSTOOD AS"), 10));
    auto *chips = new FlowBox(8);
    chips->add(new KeyChip(QStringLiteral("Metric"), label(parsed.metric)));
    // Breakdown and chart are fixed texts because add() makes a breakdown widget whatever the
    // sentence said; the metric and the days are what was read from it.
    chips->add(new KeyChip(QStringLiteral("Broken down by"), QStringLiteral("Platform")));
    chips->add(new KeyChip(QStringLiteral("Range"), QStringLiteral("Last ") + QString::number(parsed.days) + QStringLiteral(" days")));
    chips->add(new KeyChip(QStringLiteral("Chart"), QStringLiteral("Horizontal bar")));
    column->addWidget(chips);
    const int range = this->range();
    // Asking for 30 days on a dashboard set to 7 previews 30, but the added widget will show 7,
    // and the note says so.
    if (parsed.days != range) {
        m_rangeNote = QStringLiteral("Widgets follow the dashboard range, currently ") + QString::number(range) + QStringLiteral(" days.");
        column->addWidget(line(m_rangeNote, 12.5, 400, soft, 2));
    }
    auto *preview = new Bordered;
    auto *pc = new QVBoxLayout(preview);
    pc->setContentsMargins(14, 12, 14, 12);
    pc->setSpacing(8);
    pc->addWidget(line(label(parsed.metric) + QStringLiteral(" by platform · last ") + QString::number(parsed.days) + QStringLiteral(" days"), 12.5,
                       600, soft));
    // With no view to draw bars from, a skeleton stands in their place.
    if (m_data.view)
        pc->addWidget(new BreakdownBars(*m_data.view, parsed.metric, parsed.days));
    else
        pc->addWidget(dashSkeleton(std::nullopt, 60, 4));
    column->addWidget(preview);
    column->addStretch();
    return page;
}

void WidgetPickerDialog::layoutCard()
{
    QWidget *c = card();
    if (!c)
        return;
    // Keeps 24 free on both sides up to the largest size: an overlay of 1200 by 900 gives a card
    // of 780 by 680 at 210, 110, and one of 600 by 400 gives 552 by 352. Below the floors of 320
    // and 300 the card is larger than the overlay and, being centred, runs over its edges evenly.
    const int w = std::min(kMaxWidth, std::max(320, width() - 48));
    const int h = std::max(300, std::min(680, height() - 48));
    c->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool WidgetPickerDialog::holdsEdits() const
{
    // Only the typed sentence counts as an edit; chosen metrics don't. Spaces alone hold nothing.
    return !m_prompt->text().trimmed().isEmpty();
}

void WidgetPickerDialog::barrierClicked()
{
    finish(std::nullopt);
}

bool WidgetPickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // By the time these events arrive hasFocus() already gives the new state, so the box can read
    // it from the field. The event isn't consumed and goes on to the base class.
    if (watched == m_prompt && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<PromptBox *>(m_promptBox)->followFocus();
    return ModalOverlay::eventFilter(watched, event);
}

QCoro::Task<std::optional<QList<DashWidget>>> showWidgetPicker(QWidget *anchor, DashData data)
{
    QPointer<WidgetPickerDialog> dialog = new WidgetPickerDialog(anchor, std::move(data));
    // Held apart from the dialog, so it can still be returned if the dialog is gone when the
    // coroutine resumes. It stays empty, as for a cancel, if the closed signal never came.
    auto result = std::make_shared<std::optional<QList<DashWidget>>>();
    // Connected before the wait below is set up: Qt calls slots in the order they were connected,
    // so the result is filled in before the coroutine goes on.
    QObject::connect(dialog.data(), &ModalOverlay::closed, dialog.data(), [result, d = dialog.data()] { *result = d->result(); });
    dialog->open();
    auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
    co_await closed;
    co_return *result;
}
