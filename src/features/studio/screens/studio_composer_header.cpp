/*
 * Shows the state of a StudioComposerController as a header bar, a chip for the running job and
 * the tray the chip opens, and turns clicks back into controller calls or the page's Actions. The
 * controller holds the job state: a click changes it, the controller emits changed, and each
 * refresh() reads everything it shows again. Each constructor therefore builds its widgets first,
 * then connects, then calls refresh() once for the first state. The controller is held by
 * reference, so it must outlive these widgets. The small painted widgets are local to this file,
 * so class members hold lines of text by a base type and the methods cast them back.
 */
#include "src/features/studio/screens/studio_composer_header.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/design/theme/active_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_spot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

using PaletteColour = std::function<QColor(const StudioPalette &)>;
using PaletteStyle = std::function<TextStyle(const StudioPalette &)>;

// One line of text in a studio style, cut with an ellipsis when it does not fit.
class StudioLine : public QWidget {
public:
    // The style is a function of the palette, not a fixed TextStyle: it is evaluated again for
    // each measurement and paint, so a theme change needs only a repaint.
    StudioLine(PaletteStyle style, QWidget *parent, Qt::Alignment align = Qt::AlignLeft)
        : QWidget(parent), m_style(std::move(style)), m_align(align)
    {
        // Lets the mouse through to what lies beneath, so a click on the chip's label reaches the
        // StudioTap around it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }
    void setText(const QString &text)
    {
        // Controller changes call this often with the same text; returning early spares the layout
        // a new pass.
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    // Functions cannot be compared, so unlike setText() this always measures and paints again. The
    // geometry is updated because a new style can change the width, not just the colour.
    void setStyle(PaletteStyle style)
    {
        m_style = std::move(style);
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        const TextStyle style = m_style(StudioPalette::of(this));
        const QSizeF size = ds::textSize(style, m_text);
        // Widths are fractional: rounding up and adding one pixel keeps text that just fits from
        // being cut. A text 40.2 wide asks for 41 + 1 = 42 pixels. The height is that of the line
        // box, so it does not depend on which letters the text has.
        return QSize(int(std::ceil(size.width())) + 1, int(std::ceil(ds::lineBoxHeight(style))));
    }
    // A minimum width of 0 lets a layout squeeze the line below its text, which is when the
    // ellipsis appears; without it a long title would hold the whole header wide.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const TextStyle style = m_style(StudioPalette::of(this));
        ds::drawLine(p, QRectF(rect()), style, style.colorOr(StudioPalette::of(this).ink), m_text, m_align);
    }

private:
    PaletteStyle m_style;
    Qt::Alignment m_align;
    QString m_text;
};

// One icon, centred in a fixed box two pixels larger than its size, so a 12-pixel icon takes 14 by
// 14. The colour is looked up in the palette at each paint and so follows the theme.
class StudioIcon : public QWidget {
public:
    StudioIcon(QString name, qreal size, PaletteColour colour, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_colour(std::move(colour))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ds::drawIcon(p, QRectF(rect()), m_name, m_size, m_colour(StudioPalette::of(this)));
    }

private:
    QString m_name;
    qreal m_size;
    PaletteColour m_colour;
};

// A thin vertical rule between header groups.
class StudioRule : public QWidget {
public:
    explicit StudioRule(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(1, 18);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), StudioPalette::of(this).divider);
    }
};

// The tray's 2-pixel progress bar.
class StudioBar : public QWidget {
public:
    explicit StudioBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(2);
        ds::repaintOnThemeChange(this);
    }
    void setValue(qreal value)
    {
        // The value is a share from 0 to 1, not a percentage; callers divide first. Clamping keeps
        // the fill within the widget's width.
        m_value = std::clamp(value, 0.0, 1.0);
        update();
    }
    qreal value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.fillRect(rect(), palette.sunken);
        // The fill is painted over the track: at 0.42 on a bar 200 pixels wide it covers the left
        // 84.
        p.fillRect(QRectF(0, 0, width() * m_value, height()), palette.ink);
    }

private:
    qreal m_value = 0;
};

TextStyle chipStyle(const QColor &colour)
{
    return studioMono(colour, 10.5, {.w = 700, .letterSpacing = 0.6});
}

} // namespace

// The word beside the header's title. Only a completed run depends on `offline`, because without a
// back end nothing has been saved to a library.
QString studioStatusWord(StudioJobStatus status, bool offline)
{
    switch (status) {
    case StudioJobStatus::draft: return QStringLiteral("draft");
    case StudioJobStatus::queued: return QStringLiteral("queued");
    case StudioJobStatus::generating: return QStringLiteral("generating");
    case StudioJobStatus::adapting: return QStringLiteral("adapting");
    case StudioJobStatus::completed: return offline ? QStringLiteral("simulated") : QStringLiteral("saved to library");
    case StudioJobStatus::failed: return QStringLiteral("failed");
    case StudioJobStatus::blocked: return QStringLiteral("blocked");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a status added later.
    return {};
}

// ---- Jobs chip.

StudioJobsChip::StudioJobsChip(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("studio-jobs-chip"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_spinner = new StudioSpinner(11, content);
    m_icon = new StudioIcon(QStringLiteral("layers"), 12, [](const StudioPalette &p) { return p.inkSoft; }, content);
    auto *text = new StudioLine([](const StudioPalette &p) { return chipStyle(p.ink); }, content);
    // Kept without its type, since StudioLine is unknown outside this file; label() and refresh()
    // cast it back, so m_text must always hold a StudioLine.
    m_text = text;
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    row->addWidget(text);
    m_tap = new StudioTap(content,
                          {.onTap = [this] { m_controller.setPopover(StudioPopover::jobs); },
                           .radius = 8,
                           .padding = QMargins(10, 0, 10, 0),
                           .height = 28,
                           .tooltip = QStringLiteral("Generations")},
                          this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tap);
    m_popover = new StudioAnchoredPopover(
        m_tap,
        [this](QWidget *parent) -> QWidget * {
            return new StudioPopoverCard(new StudioJobsTray(m_controller), StudioJobsTray::kWidth, QMargins(14, 12, 14, 14), parent);
        },
        [this] {
            // By the time this runs another popover may have taken over in the controller;
            // clearing without the check would close that one instead.
            if (m_controller.popover() == StudioPopover::jobs)
                m_controller.setPopover(std::nullopt);
        },
        {.alignRight = true, .offset = QPoint(0, 4)});
    connect(&m_controller, &StudioComposerController::changed, this, &StudioJobsChip::refresh);
    // The open chip's fill is the palette's: it follows a theme change while the tray is open.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioJobsChip::refresh);
    refresh();
}

QString StudioJobsChip::label() const
{
    return static_cast<StudioLine *>(m_text)->text();
}

// Runs on controller and theme changes alike, and sets everything from scratch, so calling it
// again with nothing changed is harmless.
void StudioJobsChip::refresh()
{
    const bool running = m_controller.inFlight();
    m_spinner->setVisible(running);
    m_icon->setVisible(!running);
    // inFlight() is a yes or no, so the count shown is 1 whenever there is something to count.
    static_cast<StudioLine *>(m_text)->setText(running ? QStringLiteral("1 RUNNING") : QStringLiteral("JOBS"));
    const bool open = m_controller.popover() == StudioPopover::jobs;
    // The fill is a colour resolved now, not a function evaluated at paint time, which is why the
    // theme connection has to call refresh() again.
    m_tap->setBase(open ? std::optional<QColor>(StudioPalette::of(this).selectedFill) : std::nullopt);
    m_popover->setOpen(open);
}

// ---- Jobs tray.

StudioJobsTray::StudioJobsTray(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("studio-jobs-tray"));
    // Open over the stage's toolbar: a Tab passes the tools under it by.
    focus_handover::coversControls(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new StudioEyebrow(QStringLiteral("GENERATIONS"), this));
    heading->addStretch(1);
    auto *slotCount = new StudioLine([](const StudioPalette &p) { return studioMono(p.muted, 10.5, {.w = 500}); }, this);
    m_slots = slotCount;
    heading->addWidget(slotCount);
    column->addLayout(heading);

    auto *draft = new DsText(QStringLiteral("Nothing running. Runs from this composer appear here."), {}, this);
    // The theme argument goes unused: the colour comes from the studio palette of the label
    // itself, so the lambda captures the label, which owns it and lives as long.
    draft->setStyleFn([draft](const Theme &) { return studioSans(400, StudioPalette::of(draft).inkSoft, 12.5, {.height = 1.45}); });
    draft->setMaxLines(3);
    m_draft = draft;
    column->addWidget(draft);

    // The run: a glyph of the master ratio, its title and model, its state at the right, and
    // the progress bar below.
    m_row = new QWidget(this);
    auto *rowColumn = new QVBoxLayout(m_row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *glyph = new RatioGlyph(m_controller.master(), 16);
    // The object names in this row are lookup keys: refresh(), stateLabel() and barValue() find
    // the children by them and use the result directly. Rename one here and there together.
    glyph->setObjectName(QStringLiteral("ratio-glyph"));
    auto *glyphBox = new Hatch({.stripeWidth = 4}, glyph, m_row);
    glyphBox->setFixedSize(30, 30);
    line->addWidget(glyphBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new StudioLine([](const StudioPalette &p) { return studioSans(600, p.ink, 12.5); }, m_row);
    title->setText(QStringLiteral("Untitled creative"));
    auto *sub = new StudioLine([](const StudioPalette &p) { return studioMono(p.muted, 10.5); }, m_row);
    // StudioLine has no Q_OBJECT, so a findChild for it matches a QWidget of that name, whatever
    // its class. Names inside m_row must stay unique for the cast to hold.
    sub->setObjectName(QStringLiteral("sub"));
    texts->addWidget(title);
    texts->addWidget(sub);
    // The stretch gives the texts the spare width and so keeps the state at the right edge.
    line->addLayout(texts, 1);
    auto *state = new StudioLine([](const StudioPalette &p) { return studioMono(p.inkSoft, 10.5, {.w = 700}); }, m_row,
                                 Qt::AlignRight);
    state->setObjectName(QStringLiteral("state"));
    line->addWidget(state);
    rowColumn->addLayout(line);
    auto *bar = new StudioBar(m_row);
    bar->setObjectName(QStringLiteral("bar"));
    rowColumn->addWidget(bar);
    column->addWidget(m_row);

    connect(&m_controller, &StudioComposerController::changed, this, &StudioJobsTray::refresh);
    refresh();
}

// Shows either the draft sentence or the run's row, never both. The row's children are updated
// even while it is hidden, so it is already right when it appears.
void StudioJobsTray::refresh()
{
    const StudioJobStatus status = m_controller.status();
    static_cast<StudioLine *>(m_slots)->setText(QStringLiteral("%1 of 2 slots").arg(m_controller.inFlight() ? 1 : 0));
    const bool draft = status == StudioJobStatus::draft;
    m_draft->setVisible(draft);
    m_row->setVisible(!draft);
    m_row->findChild<RatioGlyph *>(QStringLiteral("ratio-glyph"))->setRatio(m_controller.master());
    m_row->findChild<StudioLine *>(QStringLiteral("sub"))
        ->setText(m_controller.model().name + QStringLiteral(" · ") + QString::number(m_controller.variants()) + QStringLiteral("var"));

    QString label;
    // The soft ink serves queued, generating and adapting; completed and the two failures replace
    // it below. The bar likewise stays empty unless a case fills it, so a failed or blocked run
    // shows 0.
    PaletteColour colour = [](const StudioPalette &p) { return p.inkSoft; };
    qreal bar = 0;
    switch (status) {
    case StudioJobStatus::generating:
        // The sums of the estimate's steps drift below whole numbers (10 × 2.2 = 21.999…).
        label = QString::number(int(std::floor(m_controller.progress() + 1e-9))) + QStringLiteral("%");
        // The controller counts in percent and the bar in shares: progress 42 gives 0.42. The tiny
        // correction above matters only for the label, where rounding down would turn 21.999… into
        // 21%.
        bar = m_controller.progress() / 100.0;
        break;
    case StudioJobStatus::queued: label = QStringLiteral("QUEUED"); break;
    case StudioJobStatus::adapting:
        label = QStringLiteral("ADAPTING");
        // Adapting follows no percentage here, so the bar is shown full and the label tells it
        // apart from a finished run.
        bar = 1;
        break;
    case StudioJobStatus::completed:
        label = QStringLiteral("DONE");
        colour = [](const StudioPalette &p) { return p.good; };
        bar = 1;
        break;
    case StudioJobStatus::failed:
    case StudioJobStatus::blocked:
        label = status == StudioJobStatus::failed ? QStringLiteral("FAILED") : QStringLiteral("BLOCKED");
        colour = [](const StudioPalette &p) { return p.bad; };
        break;
    case StudioJobStatus::draft: break;
    }
    auto *state = m_row->findChild<StudioLine *>(QStringLiteral("state"));
    state->setText(label);
    // `colour` is captured by value because the style outlives this call: it runs again at each
    // later measurement and paint.
    state->setStyle([colour](const StudioPalette &p) { return studioMono(colour(p), 10.5, {.w = 700}); });
    static_cast<StudioBar *>(m_row->findChild<QWidget *>(QStringLiteral("bar")))->setValue(bar);
}

QString StudioJobsTray::slotsText() const
{
    return static_cast<StudioLine *>(m_slots)->text();
}

QString StudioJobsTray::stateLabel() const
{
    // isHidden() tells whether the row itself was hidden, while isVisible() would also be false
    // whenever the tray is not on screen. The label can thus be read from a tray that was never
    // shown.
    return m_row->isHidden() ? QString() : m_row->findChild<StudioLine *>(QStringLiteral("state"))->text();
}

bool StudioJobsTray::showsDraftText() const
{
    return !m_draft->isHidden();
}

qreal StudioJobsTray::barValue() const
{
    return static_cast<StudioBar *>(m_row->findChild<QWidget *>(QStringLiteral("bar")))->value();
}

// ---- Header.

StudioComposerHeader::StudioComposerHeader(StudioComposerController &controller, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("studio-header"));
    setFixedHeight(kHeight);
    ds::repaintOnThemeChange(this);
    m_row = new QHBoxLayout(this);
    // The one-pixel margins at top and bottom keep the children off the two lines that
    // paintEvent() draws there.
    m_row->setContentsMargins(14, 1, 14, 1);
    m_row->setSpacing(12);

    // A button exists only when its action was given. Library and the way back are made together,
    // so refresh() needs to test only m_library before using both.
    if (m_actions.library) {
        m_library = new StudioOutlineButton({.label = QStringLiteral("Library"),
                                             .icon = QStringLiteral("library"),
                                             .onTap = m_actions.library,
                                             .height = 30,
                                             .tooltip = QStringLiteral("Everything generated for ") + bidi::isolate(m_actions.projectName)},
                                            this);
        m_library->setObjectName(QStringLiteral("studio-library"));
        m_row->addWidget(m_library);
        m_back = new StudioOutlineButton({.label = QStringLiteral("Back to draft"),
                                          .icon = QStringLiteral("arrow-left"),
                                          .onTap = [this] { m_controller.showComposer(); },
                                          .height = 30},
                                         this);
        m_back->setObjectName(QStringLiteral("studio-back-to-composer"));
        m_row->addWidget(m_back);
        m_libraryDivider = new StudioRule(this);
        m_row->addWidget(m_libraryDivider);
    }
    auto *title = new StudioLine([](const StudioPalette &p) { return studioSans(600, p.ink, 14); }, this);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title = title;
    // The title takes all spare width, which pushes the status, chip and buttons to the right, and
    // it is the part that gives way first with an ellipsis.
    m_row->addWidget(title, 1);
    auto *status = new StudioLine([](const StudioPalette &p) { return studioMono(p.muted, 11); }, this);
    m_status = status;
    m_row->addWidget(status);
    m_chip = new StudioJobsChip(m_controller, this);
    m_row->addWidget(m_chip);
    // The optional buttons have a layout of their own so that applyCompact() can tighten the space
    // between them without touching the rest of the row.
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(12);
    m_row->addLayout(m_buttons);
    if (m_actions.brandKit) {
        m_brandKit = new StudioOutlineButton(
            {.label = QStringLiteral("Brand kit"), .icon = QStringLiteral("palette"), .onTap = m_actions.brandKit}, this);
        m_brandKit->setObjectName(QStringLiteral("studio-brand-kit"));
        m_buttons->addWidget(m_brandKit);
    }
    if (m_actions.versions) {
        m_versions = new StudioOutlineButton(
            {.label = QStringLiteral("Versions"), .icon = QStringLiteral("history"), .onTap = m_actions.versions}, this);
        m_versions->setObjectName(QStringLiteral("studio-versions"));
        m_buttons->addWidget(m_versions);
    }
    connect(&m_controller, &StudioComposerController::changed, this, &StudioComposerHeader::refresh);
    refresh();
}

QString StudioComposerHeader::title() const
{
    return static_cast<StudioLine *>(m_title)->text();
}

QString StudioComposerHeader::shownStatus() const
{
    return m_status->isHidden() ? QString() : static_cast<StudioLine *>(m_status)->text();
}

// Sets what depends on the view, the open run and the compact state. It is called for controller
// changes and by applyCompact().
void StudioComposerHeader::refresh()
{
    const bool library = m_controller.view() == StudioView::library;
    if (m_library) {
        // Exactly one of the two shows: Library in the composer, the way back in the library.
        m_library->setVisible(!library);
        m_back->setVisible(library);
        // An open run is not a draft: the way back names what it goes back to.
        const QString back = m_controller.runId() ? QStringLiteral("Back to creative") : QStringLiteral("Back to draft");
        // Changes arrive often, so the label is set only when it differs.
        if (m_back->props().label != back)
            m_back->setLabel(back);
    }
    // The library's title wins, then the prompt of an open run. A draft stays untitled even with a
    // prompt typed in; with a run open, "  Summer sale " is shown as "Summer sale", and a blank
    // prompt falls back to the untitled text.
    QString title;
    if (library)
        title = QStringLiteral("Library · ") + bidi::isolate(m_actions.projectName);
    else if (m_controller.runId() && !m_controller.prompt().trimmed().isEmpty())
        title = m_controller.prompt().trimmed();
    else
        title = QStringLiteral("Untitled creative");
    static_cast<StudioLine *>(m_title)->setText(title);
    static_cast<StudioLine *>(m_status)->setText(studioStatusWord(m_controller.status(), m_actions.offline));
    // The status word gives up its place in the library, where it would describe a run not in
    // view, and in a narrow header.
    m_status->setVisible(!library && !m_compact);
}

void StudioComposerHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = width() < kCompactBelow;
    // Work is done only when the width crosses the limit, not on each step of a drag. A width of
    // exactly kCompactBelow still counts as wide.
    if (compact != m_compact) {
        m_compact = compact;
        applyCompact();
    }
}

// Narrow headers drop the words of the optional buttons and leave the icons. The name moves to the
// tooltip, so it can still be found, and goes back when there is room.
void StudioComposerHeader::applyCompact()
{
    if (m_brandKit) {
        m_brandKit->setLabel(m_compact ? QString() : QStringLiteral("Brand kit"));
        m_brandKit->setTooltip(m_compact ? QStringLiteral("Brand kit") : QString());
    }
    if (m_versions) {
        m_versions->setLabel(m_compact ? QString() : QStringLiteral("Versions"));
        m_versions->setTooltip(m_compact ? QStringLiteral("Versions") : QString());
    }
    m_buttons->setSpacing(m_compact ? 6 : 12);
    // Needed because the visibility of the status depends on m_compact, which has just changed
    // without a signal from the controller.
    refresh();
}

void StudioComposerHeader::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(0, 0, width(), 1), palette.line);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.line);
}
