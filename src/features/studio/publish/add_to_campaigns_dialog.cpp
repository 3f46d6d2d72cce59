/*
 * Runs a modal wizard in three steps, numbered 0 to 2: pick the ad sets, adjust the ad, publish
 * and watch the run. The entry functions gather services and creatives and open the dialog, which
 * owns one shared AddToCampaignsState. Controls act on that state, its changed signal queues a
 * single sync(), and sync() refreshes the page shown, the step dots, the close icon and the
 * footer. The footer is built again on each sync, while the publish page keeps its rows and
 * updates them by key. Because footer buttons are replaced, the keyboard focus is noted before a
 * rebuild and put back one event-loop turn later.
 */
#include "src/features/studio/publish/add_to_campaigns_dialog.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/async/signal_or_gone.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/page_focus.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr qreal kBarrierOpacity = 0.54;

// "Where" — "Ad" — "Publish": a done step is a filled accent circle with a check, the current
// one a filled accent circle with its number, a later one an outlined circle.
class StepDots : public QWidget {
public:
    // Keeps a reference and reads the step while painting, so the state has to outlive any paint.
    // Nothing here listens to the state: the dialog's sync() calls update() when the step may have
    // moved.
    explicit StepDots(const AddToCampaignsState &state, QWidget *parent = nullptr) : QWidget(parent), m_state(state)
    {
        setFixedHeight(24);
        setMinimumWidth(300);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &pal = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QStringList labels{QStringLiteral("Where"), QStringLiteral("Ad"), QStringLiteral("Publish")};
        // A cursor that moves right as things are drawn: 20 px of dot and 6 of gap, the label's
        // width plus 2 and 10 of gap, then, except after the last label, a 22 px line and 10 of
        // gap.
        qreal x = 0;
        const qreal cy = height() / 2.0;
        for (int i = 0; i < labels.size(); ++i) {
            // With step() at 1, "Where" gets the check, "Ad" the filled 2 and "Publish" the
            // outlined 3. At step 2 "Publish" is the current one, so its dot shows a 3 and not a
            // check, even once the run is over.
            const bool done = i < m_state.step();
            const bool current = i == m_state.step();
            const QRectF dot(x, cy - 10, 20, 20);
            if (done || current) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.accent);
                p.drawEllipse(dot);
                if (done)
                    ds::drawIcon(p, dot, QStringLiteral("check"), 12, Qt::white);
                else
                    ds::drawLine(p, dot, studioSans(700, Qt::white, 11), Qt::white, QString::number(i + 1), Qt::AlignHCenter);
            } else {
                p.setPen(QPen(pal.lineStrong, 1.2));
                p.setBrush(Qt::NoBrush);
                // The 1.2 px pen is centred on the path, so pulling the circle in by half of that
                // keeps the outline within the same 20 px as the filled dots.
                p.drawEllipse(dot.adjusted(0.6, 0.6, -0.6, -0.6));
                ds::drawLine(p, dot, studioSans(600, pal.muted, 11), pal.muted, QString::number(i + 1), Qt::AlignHCenter);
            }
            x += 26;
            const TextStyle style = current ? studioSans(700, pal.ink, 12.5) : studioSans(500, pal.muted, 12.5);
            // Measured in the style it is drawn with: the current label is heavier, so the dots
            // and labels after it can shift a little when the step changes.
            const qreal w = ds::textSize(style, labels.at(i)).width() + 2;
            ds::drawLine(p, QRectF(x, 0, w, height()), style, current ? pal.ink : pal.muted, labels.at(i));
            x += w + 10;
            if (i < labels.size() - 1) {
                p.setPen(QPen(pal.line, 1));
                p.drawLine(QPointF(x, cy), QPointF(x + 22, cy));
                x += 32;
            }
        }
    }

private:
    const AddToCampaignsState &m_state;
};

// Up to three 44 × 44 thumbnails, each 12 px right of the one before, the first on top.
QWidget *thumbStack(const QList<StudioAdCreative> &creatives)
{
    // Five creatives give n = 3 and a width of 2 * 12 + 44 = 68; one gives 44. The lower bound of
    // 1 means creatives.at(0) is read in any case, so the list must not be empty;
    // addStudioCreativesToCampaigns() returns early for an empty one.
    const int n = std::clamp(int(creatives.size()), 1, 3);
    auto *stack = new QWidget;
    stack->setObjectName(QStringLiteral("studio-publish-thumbs"));
    stack->setFixedSize((n - 1) * 12 + 44, 44);
    // Goes from the back to the front and raises each frame in turn, so creative 0, the leftmost,
    // ends on top.
    for (int i = n - 1; i >= 0; --i) {
        auto *frame = new QWidget(stack);
        frame->setGeometry(i * 12, 0, 44, 44);
        // Drawn by a sibling created after the picture, so it lies over it: a 2 px edge in the
        // surface colour that parts overlapping thumbnails. The rectangle is pulled in by 1, half
        // the pen, so the edge isn't clipped.
        class Ring : public QWidget {
        public:
            using QWidget::QWidget;

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(StudioPalette::of(this).surface, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
            }
        };
        // Only the top one plays; the ones under it show their first picture.
        auto *art = new StudioOutputArt(creatives.at(i).output, {.controls = false, .compact = true, .radius = 8, .held = i > 0}, frame);
        art->setGeometry(0, 0, 44, 44);
        auto *ring = new Ring(frame);
        ring->setGeometry(0, 0, 44, 44);
        // The ring covers the whole picture and would otherwise take the mouse events meant for
        // what is under it.
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->raise();
    }
    return stack;
}

} // namespace

// ------------------------------------------------------------------ entry points

QCoro::Task<> addStudioCreativesToCampaigns(QWidget *context, AddToCampaignsServices services, QList<StudioAdCreative> creatives)
{
    // Without a creative there is nothing to show, and thumbStack() needs at least one.
    if (creatives.isEmpty())
        co_return;
    QPointer<AddToCampaignsDialog> dialog = new AddToCampaignsDialog(context, std::move(services), std::move(creatives));
    dialog->open();
    // Waits only if the dialog still exists and is open after open() returns. One that had closed
    // already would not emit closed again, and the caller would be left waiting.
    if (dialog && dialog->isOpen()) {
        auto closed = signalOrGone(dialog.data(), &ModalOverlay::closed);
        co_await closed;
    }
}

QCoro::Task<> addStudioCreativeToCampaigns(QWidget *context, AddToCampaignsServices services, StudioJob job, StudioTextLayer layer,
                                           StudioJobOutput output)
{
    // The aggregate takes job, output, layer, which is not the order of this function's
    // parameters.
    QList<StudioAdCreative> one{StudioAdCreative{std::move(job), std::move(output), std::move(layer)}};
    co_await addStudioCreativesToCampaigns(context, std::move(services), std::move(one));
}

// The returned function holds its own copy of `base` and copies it again on each call, so the
// project, call to action and logo of one opening don't carry over to the next.
std::function<void(QWidget *, StudioComposerController &)> studioAddToCampaignOpener(AddToCampaignsServices base)
{
    return [base](QWidget *context, StudioComposerController &controller) {
        const std::optional<StudioJob> &job = controller.job();
        const std::optional<StudioJobOutput> output = controller.outputFor(controller.selectedVariant());
        // Nothing opens until the controller has a backend, a job and an output for the selected
        // variant; the dereferences below rely on this check.
        if (!controller.backend() || !job || !output)
            return;
        AddToCampaignsServices services = base;
        services.projectId = controller.backend()->projectId();
        services.cta = controller.cta;
        // All three conditions must hold for the kit's logo to be used. If one fails, logoUrl
        // stays as it was in `base`.
        if (controller.brandOn && controller.logoOn && controller.brandKit().logo)
            services.logoUrl = controller.brandKit().logo->url;
        // Not awaited: the wizard lives on its own until it is closed.
        addStudioCreativeToCampaigns(context, services, *job, controller.layer(), *output);
    };
}

// ------------------------------------------------------------------ the dialog

AddToCampaignsDialog::AddToCampaignsDialog(QWidget *anchor, AddToCampaignsServices services, QList<StudioAdCreative> creatives)
    : ModalOverlay(anchor, ThemeTokens::withOpacity(AppTheme::of(anchor).scheme.scrim, kBarrierOpacity))
    , m_state(new AddToCampaignsState(std::move(services), std::move(creatives), this))
{
    setObjectName(QStringLiteral("studio-add-to-campaigns"));
    keepTypedText();
    auto *card = new StudioDialogCard(this);
    setCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    // header() also sets m_dots and m_close, which sync() uses without a null check, so it has to
    // run before the first sync() below.
    column->addWidget(header());
    auto *steps = new QWidget;
    m_steps = new QStackedLayout(steps);
    // Only the first page is made here. sync() makes the other two when their step is first
    // reached.
    m_where = new AddToCampaignsWhereStep(*m_state);
    m_steps->addWidget(m_where);
    column->addWidget(steps, 1);
    m_footer = new QWidget;
    m_footer->setFixedHeight(40);
    studioRow(m_footer, 8);
    column->addWidget(m_footer);
    connect(m_state, &AddToCampaignsState::changed, this, &AddToCampaignsDialog::scheduleSync);
    // Called directly rather than queued, so the footer and first page are filled before the
    // dialog can be opened. The header, the steps and the footer with its row layout must all
    // exist by now.
    sync();
}

AddToCampaignsDialog::~AddToCampaignsDialog() = default;

// The title and subtitle are read from the state once, here; sync() doesn't refresh them.
QWidget *AddToCampaignsDialog::header()
{
    auto *box = new QWidget;
    auto *row = studioRow(box, 14);
    row->addWidget(thumbStack(m_state->creatives()), 0, Qt::AlignTop);
    auto *titles = new QWidget;
    auto *titleColumn = studioColumn(titles, 4);
    auto *title = studioText(m_state->title(), [](const StudioPalette &p) { return studioSans(700, p.ink, 18); });
    title->setObjectName(QStringLiteral("studio-publish-title"));
    titleColumn->addWidget(title);
    titleColumn->addWidget(studioText(m_state->subtitle(), [](const StudioPalette &p) { return studioSans(400, p.inkSoft, 12.5); }));
    row->addWidget(titles, 1);
    m_dots = new StepDots(*m_state);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    // Faint while a run goes on, when it closes nothing.
    m_close = new StudioTap(new StudioGlyph(QStringLiteral("x"), 16,
                                            [state = m_state](const StudioPalette &p) { return state->publishing() ? p.faint : p.inkSoft; }),
                            {.onTap = [this] { requestDismissal(Dismissal::closeIcon); }, .radius = 8, .padding = QMargins(7, 7, 7, 7), .tooltip = QStringLiteral("Close")});
    m_close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    return box;
}

void AddToCampaignsDialog::open()
{
    ModalOverlay::open(m_where->search());
}

bool AddToCampaignsDialog::holdsEdits() const
{
    // The ad's texts, until a run has used them.
    return m_state->step() < 2 && m_state->adTextsEdited();
}

bool AddToCampaignsDialog::dismissible() const
{
    return !m_state->publishing();
}

// Checks for a run itself, because "Cancel", "Done" and dismiss() call it directly and don't pass
// through requestDismissal().
void AddToCampaignsDialog::requestClose()
{
    if (m_state->publishing())
        return;
    close();
}

QList<QWidget *> AddToCampaignsDialog::tabStops() const
{
    // The step shown is walked as it is laid out (the search before the chips beside it, the
    // list before the selection panel), between the header's and the footer's controls.
    const QList<QWidget *> stops = stopsIn(this);
    // Null until the constructor has built the stack; the stops are then returned in the order
    // found.
    QWidget *step = m_steps ? m_steps->currentWidget() : nullptr;
    if (!step)
        return stops;
    QList<QWidget *> ordered;
    bool stepAdded = false;
    // The first stop found inside the step brings in all of the step's stops at once, in reading
    // order, and the later ones are skipped, so none is listed twice. For close, b, a, Cancel with
    // a laid out before b, the result is close, a, b, Cancel.
    for (QWidget *stop : stops) {
        if (!step->isAncestorOf(stop)) {
            ordered << stop;
        } else if (!std::exchange(stepAdded, true)) {
            // Reading order decides only the sequence. A widget that stopsIn() did not report is
            // left out, so this can't add a stop of its own.
            for (QWidget *inStep : page_focus::stopsInReadingOrder(step))
                if (stops.contains(inStep))
                    ordered << inStep;
        }
    }
    return ordered;
}

void AddToCampaignsDialog::layoutCard()
{
    // The fixed size, less where the window is too small. In a window of 1200 × 700 the width is
    // min(980, 1144) = 980 and the height min(680, 644) = 644, which centres the card at (110,
    // 28).
    const QSize size(std::min(kWidth, width() - 2 * kEdge), std::min(kHeight, height() - 2 * kEdge));
    card()->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void AddToCampaignsDialog::scheduleSync()
{
    // Changes come in bursts, often from inside a control's own callback: the view follows once
    // per turn of the event loop, never deleting a control while it reports.
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync() runs, so a change raised during the sync queues another one
        // instead of being lost. The timer has the dialog as its context and doesn't fire once
        // that is destroyed.
        m_syncQueued = false;
        sync();
    });
}

void AddToCampaignsDialog::sync()
{
    const int step = m_state->step();
    // Made on the first visit and kept from then on, so going back and forth returns to the same
    // page. The publish page is handled differently and is dropped when its step is left.
    if (step == 1 && !m_ad) {
        m_ad = new AddToCampaignsAdStep(*m_state);
        m_steps->addWidget(m_ad);
    }
    if (step == 0)
        m_where->sync();
    else if (step == 1)
        m_ad->sync();
    else
        rebuildPublish();
    QWidget *shown = step == 0 ? static_cast<QWidget *>(m_where) : step == 1 ? static_cast<QWidget *>(m_ad) : m_publish;
    // Comes before the removal below, so the publish page is no longer the current one when it is
    // taken out of the stack.
    m_steps->setCurrentWidget(shown);
    if (step != m_shownStep && step < 2 && m_publish) {
        // The run's page is made again for the next run.
        m_steps->removeWidget(m_publish);
        m_publish->deleteLater();
        // The null pointer is what makes rebuildPublish() create a fresh page next time.
        m_publish = nullptr;
    }
    // m_shownStep starts at -1, so the first sync doesn't count as a change of step and doesn't
    // send the keyboard into the page.
    const bool stepChanged = m_shownStep >= 0 && step != m_shownStep;
    m_shownStep = step;
    m_dots->update();
    m_close->setOnTap(m_state->publishing() ? std::function<void()>()
                                            : std::function<void()>([this] { requestDismissal(Dismissal::closeIcon); }));
    // The glyph's colour function reads publishing() when it is called, so a repaint is needed for
    // the icon to turn faint or come back.
    m_close->content()->update();
    // The window's keyboard, whether the window is active or not.
    QWidget *focus = window()->focusWidget();
    // Remembers the focused button by name, since the widget itself won't survive rebuildFooter().
    // This has to stay above that call.
    const QString footerFocus = focus && m_footer->isAncestorOf(focus) ? focus->accessibleName() : QString();
    rebuildFooter();
    // A turn later, once the layout has shown the footer's new buttons.
    QTimer::singleShot(0, this, [this, step = stepChanged ? QPointer<QWidget>(shown) : QPointer<QWidget>(), footerFocus] {
        // If the step has moved on again during that turn, the page captured here is hidden and
        // must not take the keyboard; the later sync has queued its own call.
        if (!step || step == m_steps->currentWidget())
            keepKeyboard(step, footerFocus);
    });
}

// Tries the new page's first control, or else the footer button of the same name, and falls back
// on the footer's last stop. For example, after "Retry 2" is tapped the run starts and that button
// is gone, so no name matches and the fallback applies.
void AddToCampaignsDialog::keepKeyboard(QWidget *newStep, const QString &footerButton)
{
    // The call comes from a timer, so the dialog may have closed in the meantime.
    if (!isOpen())
        return;
    // The same step, no footer button made again, the keyboard still inside: it stays.
    if (!newStep && footerButton.isEmpty() && isAncestorOf(window()->focusWidget()))
        return;
    const QList<QWidget *> footer = stopsIn(m_footer);
    QWidget *target = nullptr;
    if (newStep) {
        // Another step: the keyboard goes into it, as into a page when it shows.
        for (QWidget *w : page_focus::stopsInReadingOrder(newStep))
            if (!target && page_focus::isControl(w))
                target = w;
    } else if (!footerButton.isEmpty()) {
        // A footer button made again: the one of the same name, if it is there.
        for (QWidget *w : footer)
            if (w->accessibleName() == footerButton)
                target = w;
    }
    // Else (a step with nothing to work, the button gone, the keyboard lost): the footer's last.
    if (!target && !footer.isEmpty())
        target = footer.last();
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

// Null until step 2 is first shown and again after it is left. The header only declares the page's
// class, so the conversion to QWidget needs to be in this file, where the type is complete.
QWidget *AddToCampaignsDialog::publishStep() const { return m_publish; }

void AddToCampaignsDialog::rebuildPublish()
{
    // One page per run, brought up to date in place.
    if (!m_publish) {
        m_publish = new AddToCampaignsPublishStep(*m_state);
        m_steps->addWidget(m_publish);
    }
    m_publish->sync();
}

// Matches the accessible name exactly, counts included: "Retry 2" is not found once three have
// failed. The pointer is good only until the next sync replaces the footer.
StudioTap *AddToCampaignsDialog::footerButton(const QString &label) const
{
    for (StudioTap *tap : m_footer->findChildren<StudioTap *>())
        if (tap->accessibleName() == label)
            return tap;
    return nullptr;
}

// Lists all texts first and then all named buttons, so the order is not that of the screen.
QStringList AddToCampaignsDialog::footerTexts() const
{
    QStringList out;
    for (const DsText *text : m_footer->findChildren<DsText *>())
        out << text->text();
    for (StudioTap *tap : m_footer->findChildren<StudioTap *>())
        if (!tap->accessibleName().isEmpty())
            out << tap->accessibleName();
    return out;
}

void AddToCampaignsDialog::rebuildFooter()
{
    auto *row = static_cast<QHBoxLayout *>(m_footer->layout());
    studioClearLayout(row);
    // The accessible name is more than a label for assistive tools: footerButton() and
    // keepKeyboard() find buttons by it.
    const auto ink = [](const QString &label, const QString &icon, std::function<void()> onTap) {
        auto *button = new StudioInkButton({.label = label, .icon = icon, .onTap = std::move(onTap)});
        button->setAccessibleName(label);
        return button;
    };
    switch (m_state->step()) {
    case 0: {
        row->addWidget(studioText(QStringLiteral("Tip: tick a campaign to take all its ad sets at once."),
                                  [](const StudioPalette &p) { return studioSans(400, p.muted, 12.5); }),
                       1);
        row->addWidget(studioTextButton(QStringLiteral("Cancel"), [this] { requestClose(); }));
        // With no ad set picked the button reads "Pick ad sets" and gets an empty function, so it
        // prompts but leads nowhere.
        const bool any = !m_state->targets().isEmpty();
        row->addWidget(ink(any ? QStringLiteral("Next: the ad \u2192") : QStringLiteral("Pick ad sets"), QString(),
                           any ? std::function<void()>([this] { m_state->toAdStep(); }) : std::function<void()>()));
        break;
    }
    case 1: {
        if (const auto error = m_state->error()) {
            auto *left = new QWidget;
            auto *leftRow = studioRow(left, 6);
            leftRow->addWidget(new StudioGlyph(QStringLiteral("alert-circle"), 14, [](const StudioPalette &p) { return p.bad; }), 0, Qt::AlignTop);
            auto *text = studioText(*error, [](const StudioPalette &p) { return studioSans(500, p.bad, 12); }, nullptr, 3);
            leftRow->addWidget(text, 1);
            // At its own height, centred on the buttons: the glyph then stands by the first line.
            row->addWidget(left, 1, Qt::AlignVCenter);
        } else {
            row->addStretch(1);
        }
        row->addWidget(studioTextButton(QStringLiteral("\u2190 Back"), [this] { m_state->back(); }));
        // One ad reads "Publish 1 ad · paused", three read "Publish 3 ads · paused". At zero the
        // button stays in place with an empty function.
        const int n = m_state->toCreate();
        row->addWidget(ink(QStringLiteral("Publish %1 ad%2 \u00b7 paused").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")),
                           QStringLiteral("send"), n > 0 ? std::function<void()>([this] { m_state->publish(); }) : std::function<void()>()));
        break;
    }
    default: {
        row->addStretch(1);
        // Failures are offered for editing or another try only when the run has ended; while it
        // goes on, "Done" stands alone with an empty function.
        const int failed = m_state->countOf(AddToCampaignsState::Pair::failed);
        if (!m_state->publishing() && failed > 0) {
            row->addWidget(studioTextButton(QStringLiteral("Edit the ad"), [this] { m_state->editTheAd(); }));
            auto *retry = new StudioOutlineButton({.label = QStringLiteral("Retry %1").arg(failed), .icon = QStringLiteral("rotate-cw"),
                                                   .onTap = [this] { m_state->publish(true); }, .height = 34, .fontSize = 13});
            // Set by hand because this button isn't made through `ink`.
            retry->setAccessibleName(QStringLiteral("Retry %1").arg(failed));
            row->addWidget(retry);
        }
        row->addWidget(ink(QStringLiteral("Done"), QString(),
                           m_state->publishing() ? std::function<void()>() : std::function<void()>([this] { requestClose(); })));
        break;
    }
    }
}

// ------------------------------------------------------------------ Publish step

namespace {

// Returns a new widget without a parent; the caller puts it in a layout. The four states are
// spelled out with no default, so a compiler that checks switches can point here when a state is
// added.
QWidget *pairMark(AddToCampaignsState::Pair pair)
{
    switch (pair) {
    case AddToCampaignsState::Pair::waiting:
        return new StudioGlyph(QStringLiteral("clock"), 15, [](const StudioPalette &p) { return p.faint; });
    case AddToCampaignsState::Pair::working:
        return new StudioSpinner(15);
    case AddToCampaignsState::Pair::done:
        return new StudioGlyph(QStringLiteral("check-circle-2"), 15, [](const StudioPalette &p) { return p.good; });
    case AddToCampaignsState::Pair::failed:
        return new StudioGlyph(QStringLiteral("alert-circle"), 15, [](const StudioPalette &p) { return p.bad; });
    }
    return nullptr;
}

} // namespace

AddToCampaignsPublishStep::AddToCampaignsPublishStep(AddToCampaignsState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("studio-publish-run"));
    auto *column = studioColumn(this, 14);
    auto *head = new QWidget;
    auto *headRow = studioRow(head, 8);
    m_spinner = new StudioSpinner(14);
    headRow->addWidget(m_spinner);
    // The colour is worked out from the state when asked for, and turns to the bad one only after
    // a run that left failures; sync() therefore calls update() as well as setting the text.
    m_headline = studioText(QString(), [this](const StudioPalette &p) {
        return studioSans(700, !m_state.publishing() && m_state.countOf(AddToCampaignsState::Pair::failed) > 0 ? p.bad : p.ink, 15);
    });
    m_headline->setObjectName(QStringLiteral("studio-publish-headline"));
    headRow->addWidget(m_headline, 1);
    column->addWidget(head);

    auto *list = new QWidget;
    m_rows = studioColumn(list, 8);
    m_rows->setContentsMargins(0, 0, 12, 0);
    // Rows are inserted at their index ahead of this stretch, so it stays last and keeps a short
    // list packed at the top.
    m_rows->addStretch(1);
    column->addWidget(studioScrollArea(list), 1);
    sync();
}

void AddToCampaignsPublishStep::sync()
{
    m_spinner->setVisible(m_state.publishing());
    m_headline->setText(m_state.headlineText());
    m_headline->update();

    // One row per ad set and creative, kept and brought up to date: the list keeps its scroll
    // position and the thumbnails their pictures.
    const bool many = m_state.many();
    // The wanted rows, keyed by ad set and creative index: ad sets A and B with two creatives give
    // A#0, A#1, B#0, B#1. The same key is passed to progressOf(), so its format must agree with
    // the one the state uses.
    QStringList keys;
    for (const AddToCampaignsTarget &t : m_state.targets())
        for (int i = 0; i < m_state.creatives().size(); ++i)
            keys << t.key() + u'#' + QString::number(i);
    for (auto it = m_rowByKey.begin(); it != m_rowByKey.end();) {
        if (!keys.contains(it->first)) {
            // Deleting the card also takes it out of the layout, along with its child widgets. It
            // happens before rows are placed, so old cards don't upset the indexes; erase()
            // returns the next iterator.
            delete it->second.card.data();
            it = m_rowByKey.erase(it);
        } else {
            ++it;
        }
    }
    // Counts rows across both loops: with two creatives, the second ad set's first row is at index
    // 2.
    int index = 0;
    for (const AddToCampaignsTarget &t : m_state.targets()) {
        for (int i = 0; i < m_state.creatives().size(); ++i, ++index) {
            const QString key = t.key() + u'#' + QString::number(i);
            // Adds an empty entry for a new key, and its null card is the sign to build the row.
            // Later syncs find the card and only refresh it.
            Row &row = m_rowByKey[key];
            if (!row.card) {
                auto *card = new QWidget;
                card->setObjectName(QStringLiteral("studio-publish-pair"));
                auto *line = studioRow(card, 10);
                line->setContentsMargins(12, 10, 12, 10);
                line->addWidget(new QWidget, 0, Qt::AlignTop); // the mark's place
                line->addWidget(new StudioPlatformLogo(t.campaign.platform, 16), 0, Qt::AlignTop);
                if (many) {
                    // A list of many: each shows its first picture.
                    auto *thumb = new StudioOutputArt(m_state.creatives().at(i).output,
                                                      {.controls = false, .compact = true, .radius = 4, .held = true});
                    thumb->setFixedSize(22, 22);
                    line->addWidget(thumb, 0, Qt::AlignTop);
                }
                auto *texts = new QWidget;
                auto *textColumn = studioColumn(texts, 3);
                row.title = studioText(QString(), [](const StudioPalette &p) { return studioSans(600, p.ink, 13); });
                textColumn->addWidget(row.title);
                row.error = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.bad, 12, {.height = 1.45}); }, nullptr, 4);
                textColumn->addWidget(row.error);
                row.stage = studioText(QString(), [](const StudioPalette &p) { return studioSans(400, p.muted, 12); });
                textColumn->addWidget(row.stage);
                line->addWidget(texts, 1);
                row.card = card;
                row.markLine = line;
            }
            // A new card isn't in the layout, so indexOf() gives -1 and it is inserted. A card
            // already in its place is left alone.
            if (m_rows->indexOf(row.card) != index) {
                m_rows->removeWidget(row.card);
                m_rows->insertWidget(index, row.card);
            }
            const AddToCampaignsState::Progress *progress = m_state.progressOf(key);
            // A pair without progress yet counts as waiting.
            const AddToCampaignsState::Pair pair = progress ? progress->state : AddToCampaignsState::Pair::waiting;
            // Swapped only when the state differs, so a spinner isn't replaced by a new one at
            // each sync.
            if (!row.mark || row.pair != pair) {
                QWidget *mark = pairMark(pair);
                QLayoutItem *old = row.markLine->itemAt(0);
                QWidget *gone = old ? old->widget() : nullptr;
                // replaceWidget() hands back the old layout item, which the caller must delete,
                // but leaves the old widget alive; that one is deleted separately below.
                delete row.markLine->replaceWidget(gone, mark);
                row.markLine->setAlignment(mark, Qt::AlignTop);
                delete gone;
                row.mark = mark;
                row.pair = pair;
            }
            // Each name is isolated, so a right-to-left name can't reorder the separators or the
            // names next to it.
            QString title = bidi::isolate(t.campaign.name) + QStringLiteral(" \u203a ") + bidi::isolate(t.adGroup.name);
            if (many)
                title += QStringLiteral(" \u00b7 ") + bidi::isolate(m_state.names.value(i).trimmed());
            row.title->setText(title);
            // An error takes the place of the stage, so at most one of the two lines shows. Empty
            // ones are hidden and take up no height.
            const QString error = progress && progress->error ? *progress->error : QString();
            const QString stage = progress && !progress->error ? progress->stage : QString();
            row.error->setText(error);
            row.error->setVisible(!error.isEmpty());
            row.stage->setText(stage);
            row.stage->setVisible(!stage.isEmpty());
        }
    }
}

// The page fills itself once when built and makes no connection to the state's changes; inside the
// dialog it is rebuildPublish() that keeps it current.
QWidget *addToCampaignsPublishStep(AddToCampaignsState &state, QWidget *parent)
{
    return new AddToCampaignsPublishStep(state, parent);
}
