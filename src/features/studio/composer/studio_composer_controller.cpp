/*
 * The state behind a composer for image, edit, video and animate runs is kept here: model, ratio,
 * duration and variant count per mode, plus the prompt, references, placements and view options.
 * Setters adjust dependent values and announce the change through notify(), while answers such as
 * promptLimit(), quote() and canGenerate() are worked out from the current state on each call.
 * Delayed work runs through _after() and _every(), whose timers _cancelRun() drops together. Once
 * dispose() has run, notifications, errors and timer actions do nothing.
 */
#include "src/features/studio/composer/studio_composer_controller.h"

#include "src/features/studio/services/studio_service.h"

#include <QDebug>

#include <algorithm>
#include <array>

namespace {

const QString kRecommended = QStringLiteral("RECOMMENDED");

// Prefers the first model with the recommended badge, then the first in the catalogue; an empty
// list gives an empty id.
QString defaultModelId(StudioMode mode)
{
    const QList<StudioModel> &models = StudioCatalog::models(mode);
    for (const StudioModel &m : models)
        if (m.badge == kRecommended)
            return m.id;
    return models.isEmpty() ? QString() : models.first().id;
}

// The brand's share of the prompt budget: the tone lines and colours sent with the run.
int brandAllowance(const QStringList &tone, const QStringList &colours)
{
    int allowance = 0;
    QStringList lines;
    // The first three lines are taken before blanks are dropped, so a fourth never fills in for a
    // blank one. For "warm", "", "bold", "dry" the joined text is "warm; bold", 10 characters,
    // which costs 10 + 14 = 24.
    for (const QString &line : tone.mid(0, 3))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (!lines.isEmpty())
        allowance += int(lines.join(QStringLiteral("; ")).size()) + 14;
    if (!colours.isEmpty())
        allowance += int(colours.join(QStringLiteral(", ")).size()) + 25;
    return allowance;
}

// Must stay in ascending order: zoomBy() takes the first match from either end.
constexpr std::array<double, 6> kZoomStops{0.25, 0.5, 0.75, 1.0, 1.5, 2.0};

} // namespace

int StudioQuote::count(AdaptMethod method) const
{
    return int(std::count_if(renditions.begin(), renditions.end(),
                             [method](const StudioRendition &r) { return r.method == method; }));
}

StudioComposerController::StudioComposerController(std::shared_ptr<ProjectStudioBackend> backend,
                                                   StudioTimerSource &timers, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_timerSource(timers)
{
    for (const StudioMode mode : allStudioModes())
        m_modelIds.insert(mode, defaultModelId(mode));
    // Ratio, duration and variant count are stored per mode, so going to another mode and back
    // finds the earlier choices again.
    m_masters = {{StudioMode::image, StudioRatio::square},
                 {StudioMode::edit, StudioRatio::square},
                 {StudioMode::video, StudioRatio::vertical},
                 {StudioMode::animate, StudioRatio::vertical}};
    m_durations = {{StudioMode::video, 6}, {StudioMode::animate, 5}};
    m_variantCounts = {{StudioMode::image, 4}, {StudioMode::edit, 2}, {StudioMode::video, 2}, {StudioMode::animate, 2}};
    // One selection serves all modes; quote() counts just the placements that the current mode
    // supports.
    m_selected = {QStringLiteral("fb_feed"), QStringLiteral("fb_feed_v"), QStringLiteral("ig_feed"),
                  QStringLiteral("ig_feed_v"), QStringLiteral("stories"),   QStringLiteral("reels"),
                  QStringLiteral("tt"),      QStringLiteral("g_land"),    QStringLiteral("g_sq")};
    if (!m_backend)
        return;
    m_brandKitSubscription = m_backend->watchBrandKit(
        [this](const StudioBrandKit &kit) {
            if (m_disposed)
                return;
            m_brandKit = kit;
            notify();
        },
        [this](const cloud::Error &error) {
            qWarning().noquote() << "Studio brand kit listener: " + error.message();
            _setError(QStringLiteral("Couldn\u2019t load the brand kit: ") + error.message());
        });
}

StudioComposerController::~StudioComposerController()
{
    dispose();
}

void StudioComposerController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is torn down, so that whatever the teardown triggers is already
    // silenced. The early return above lets the destructor call this again after an explicit
    // dispose().
    m_disposed = true;
    _cancelRun();
    m_jobSubscription.remove();
    m_brandKitSubscription.remove();
}

void StudioComposerController::notify()
{
    if (!m_disposed)
        emit changed();
}

void StudioComposerController::_setError(const QString &sentence)
{
    if (m_disposed)
        return;
    m_error = sentence;
    notify();
}

// ---- Timer registry.

StudioTimer *StudioComposerController::_after(std::chrono::milliseconds delay, std::function<void()> action)
{
    // The list owns the timer and the caller gets a bare pointer, which must not be used after
    // _cancelRun() has dropped the timer.
    m_timers.push_back(m_timerSource.start(delay, false, [this, action = std::move(action)] {
        if (!m_disposed)
            action();
    }));
    return m_timers.back().get();
}

// The repeating counterpart of _after(), with the same ownership and the same check for disposal
// on each tick.
StudioTimer *StudioComposerController::_every(std::chrono::milliseconds period, std::function<void()> action)
{
    m_timers.push_back(m_timerSource.start(period, true, [this, action = std::move(action)] {
        if (!m_disposed)
            action();
    }));
    return m_timers.back().get();
}

void StudioComposerController::_cancelRun()
{
    // An action may cancel the run while its own timer fires: the handles go, their timers
    // fall silent at once.
    std::list<std::unique_ptr<StudioTimer>> timers;
    timers.swap(m_timers);
    for (auto &timer : timers)
        timer->stop();
    // The timer that would have cleared this flag is gone; left set, it would make enhancePrompt()
    // refuse every later call.
    m_enhancing = false;
}

int StudioComposerController::runningTimers() const
{
    // Timers that are no longer active may still be in the list, so its size would count too many.
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto &t) { return t->active(); }));
}

// ---- Brief.

void StudioComposerController::update(const std::function<void(StudioComposerController &)> &change)
{
    // Listeners hear of the change once it is complete; a setter called inside it still sends its
    // own notification as well.
    change(*this);
    notify();
}

void StudioComposerController::setPrompt(const QString &text)
{
    QString next = text;
    if (next.size() > kPromptMax) {
        qsizetype cut = kPromptMax;
        // Never leave half of a surrogate pair at the end.
        if (next.at(cut - 1).isHighSurrogate() && next.at(cut).isLowSurrogate())
            --cut;
        next.truncate(cut);
    }
    // Compared after the cut, so text that differs only beyond the limit changes nothing and sends
    // nothing.
    if (next == m_prompt)
        return;
    m_prompt = next;
    notify();
}

// One enhancement runs at a time, and a blank prompt is refused. The flag stays set until the
// delayed action or _cancelRun() clears it.
void StudioComposerController::enhancePrompt()
{
    if (m_enhancing || m_prompt.trimmed().isEmpty())
        return;
    m_enhancing = true;
    notify();
    _after(enhanceDelay, [this] {
        m_enhancing = false;
        // The added text contains this marker itself, so a second run does not add it twice. A
        // prompt that already mentions it is left alone too.
        if (!m_prompt.contains(QLatin1String("85mm")))
            setPrompt(m_prompt
                      + QStringLiteral(", 85mm product photography, soft diffused shadow, clean negative space top-left for headline"));
        // Needed even though setPrompt() may have notified: when the prompt stays the same,
        // nothing else announces that enhancing has ended.
        notify();
    });
}

// Starts from the model's budget and takes off what the other settings use up. With a budget of
// 1500, a style preset and copy on, but no brand, references or negative prompt, it is 1500 - 400
// - 91 - 100 = 1009 - 100 = 909, unless kPromptMax is lower. Large deductions end at 0, not below.
int StudioComposerController::promptLimit() const
{
    int limit = model().promptBudget;
    if (brandOn)
        limit -= brandAllowance(tone, coloursOn ? m_brandKit.colours.mid(0, 6) : QStringList());
    if (!stylePreset.isEmpty())
        limit -= 400;
    if (copyOn)
        limit -= 91;
    // Edit counts in every case and animate only with a source image. The other modes need a
    // reference and a model that takes some, so references the model ignores cost nothing.
    const bool referencesUsed = m_mode == StudioMode::edit || (m_mode == StudioMode::animate && m_sourceImage)
        || (m_mode != StudioMode::animate && !m_references.isEmpty() && model().maxRefs > 0);
    if (referencesUsed)
        limit -= 260;
    const QString negative = negativePrompt.trimmed();
    // A negative prompt "blur" takes 4 + 9 = 13 off the limit.
    if (!negative.isEmpty())
        limit -= int(negative.size()) + 9;
    limit -= 100;
    return std::clamp(limit, 0, kPromptMax);
}

bool StudioComposerController::promptTooLong() const
{
    return m_prompt.trimmed().size() > promptLimit();
}

// ---- Model, ratio, duration and variants.

void StudioComposerController::setMode(StudioMode mode)
{
    if (mode == m_mode)
        return;
    // A run in flight blocks the switch only when there is a backend; without one, _cancelRun()
    // below simply stops the timers.
    if (m_backend && inFlight()) {
        _setError(QStringLiteral("Wait for this run to finish before switching mode."));
        return;
    }
    _cancelRun();
    // The status and view options reset below belong to the old mode's result; the per-mode
    // choices are kept.
    m_mode = mode;
    m_status = StudioJobStatus::draft;
    m_shownRatio.reset();
    m_compare = false;
    m_popover.reset();
    notify();
}

QList<StudioModel> StudioComposerController::modelOptions() const
{
    return StudioCatalog::models(m_mode);
}

StudioModel StudioComposerController::model() const
{
    // A stored id that the catalogue does not list falls back to the first model. The list must
    // not be empty, as first() needs an element.
    const QList<StudioModel> &options = StudioCatalog::models(m_mode);
    const QString id = m_modelIds.value(m_mode);
    for (const StudioModel &m : options)
        if (m.id == id)
            return m;
    return options.first();
}

void StudioComposerController::selectModel(const StudioModel &model)
{
    m_modelIds.insert(m_mode, model.id);
    // Cleared here, so addReference() has to set its notice after calling this method.
    m_referenceNotice.reset();
    // A duration the new model lacks is replaced by its first one: 6 does not survive a switch to
    // a model offering 5 and 10.
    if (isVideoMode(m_mode) && !model.durations.contains(duration()))
        m_durations.insert(m_mode, model.firstDuration());
    // A model without ratios leaves the master as it is, and canGenerate() then answers false.
    if (!model.ratios.contains(master()) && !model.ratios.isEmpty()) {
        m_masters.insert(m_mode, model.ratios.first());
        m_shownRatio.reset();
    }
    m_popover.reset();
    notify();
}

StudioRatio StudioComposerController::master() const
{
    return m_masters.value(m_mode, StudioRatio::square);
}

// Ignored without an error in edit mode or when the model does not offer the ratio.
void StudioComposerController::setMaster(StudioRatio ratio)
{
    if (m_mode == StudioMode::edit || !model().ratios.contains(ratio))
        return;
    m_masters.insert(m_mode, ratio);
    m_shownRatio.reset();
    notify();
}

int StudioComposerController::duration() const
{
    return m_durations.value(m_mode, 0);
}

void StudioComposerController::setDuration(int seconds)
{
    m_durations.insert(m_mode, seconds);
    notify();
}

int StudioComposerController::variants() const
{
    return m_variantCounts.value(m_mode, 1);
}

void StudioComposerController::stepVariants(int step)
{
    const int count = std::clamp(variants() + step, 1, 4);
    m_variantCounts.insert(m_mode, count);
    // Keeps the selection inside the new count: with 4 variants and index 3 selected, one step
    // down gives 3 variants and index 2.
    if (m_selectedVariant >= count)
        m_selectedVariant = count - 1;
    notify();
}

void StudioComposerController::selectVariant(int index)
{
    m_selectedVariant = std::clamp(index, 0, variants() - 1);
    notify();
}

// ---- References and source image.

int StudioComposerController::referenceSlots() const
{
    return model().maxRefs;
}

// Considers models that take references in the subject role; the recommended one wins, then the
// first found, and none is a valid answer.
std::optional<StudioModel> StudioComposerController::referenceModel() const
{
    std::optional<StudioModel> first;
    for (const StudioModel &m : StudioCatalog::models(m_mode)) {
        if (m.maxRefs <= 0 || m.refRole != StudioRefRole::subject)
            continue;
        if (m.badge == kRecommended)
            return m;
        if (!first)
            first = m;
    }
    return first;
}

bool StudioComposerController::addReference(const StudioAsset &asset)
{
    // A reference that is already attached counts as success, without a second entry or a
    // notification.
    for (const StudioAsset &r : m_references)
        if (r.id == asset.id)
            return true;
    if (model().maxRefs == 0) {
        if (const std::optional<StudioModel> switchTo = referenceModel()) {
            // The old name is read before the switch, since model() answers with the new model
            // afterwards.
            const QString previous = model().name;
            selectModel(*switchTo);
            m_referenceNotice = QStringLiteral("Switched to ") + switchTo->name + QStringLiteral(": ") + previous
                + QStringLiteral(" can\u2019t use reference images.");
        }
    }
    // Read again because the switch above may have changed the model. If no model could take over,
    // maxRefs is still 0 and the check below refuses the asset.
    const StudioModel current = model();
    if (m_references.size() >= current.maxRefs) {
        const QString limit = current.maxRefs == 0 ? QStringLiteral("no") : QStringLiteral("up to %1").arg(current.maxRefs);
        _setError(current.name + QStringLiteral(" takes ") + limit + QStringLiteral(" reference image")
                  + (current.maxRefs == 1 ? QString() : QStringLiteral("s")) + QStringLiteral("."));
        return false;
    }
    m_references << asset;
    m_error.reset();
    notify();
    return true;
}

void StudioComposerController::removeReference(const StudioAsset &asset)
{
    m_references.removeIf([&asset](const StudioAsset &r) { return r.id == asset.id; });
    notify();
}

int StudioComposerController::unusedReferences() const
{
    const int count = int(m_references.size());
    // With 5 references and 3 slots, 2 are unused; with 2 references and 3 slots the difference of
    // -1 is raised to 0.
    return std::clamp(count - model().maxRefs, 0, count);
}

void StudioComposerController::fixReferences()
{
    // Mirrors the two cases of referenceProblem(): a model tied to one ratio gets that ratio and
    // duration, otherwise a model that takes references is selected.
    const StudioModel current = model();
    if (current.maxRefs > 0 && current.refRatio) {
        m_masters.insert(m_mode, *current.refRatio);
        if (current.refDuration)
            m_durations.insert(m_mode, *current.refDuration);
        m_shownRatio.reset();
        notify();
        return;
    }
    if (const std::optional<StudioModel> switchTo = referenceModel())
        selectModel(*switchTo);
}

std::optional<QString> StudioComposerController::referenceProblem() const
{
    if (m_references.isEmpty())
        return std::nullopt;
    const StudioModel current = model();
    if (current.maxRefs == 0)
        return current.name + QStringLiteral(" can\u2019t use reference images, so the product won\u2019t be in the result.");
    // A missing reference duration is compared as 0, which is also what duration() gives for a
    // mode with no stored duration, such as image.
    if (current.refRatio && (master() != *current.refRatio || duration() != current.refDuration.value_or(0)))
        return current.name + QStringLiteral(" uses reference images only at ") + aspectLabel(*current.refRatio)
            + QStringLiteral(", ") + QString::number(current.refDuration.value_or(0)) + QStringLiteral("s.");
    return std::nullopt;
}

void StudioComposerController::setSourceImage(std::optional<StudioAsset> asset)
{
    m_sourceImage = std::move(asset);
    m_error.reset();
    notify();
}

void StudioComposerController::setBrandKit(StudioBrandKit kit)
{
    m_brandKit = std::move(kit);
    notify();
}

// ---- Placements and plan.

QStringList StudioComposerController::selectableIn(const StudioPlatformGroup &group) const
{
    QStringList ids;
    for (const StudioPlacement &p : StudioCatalog::placements())
        if (p.platform == group.platform && p.supports(m_mode) && !p.exportOnly)
            ids << p.id;
    return ids;
}

bool StudioComposerController::allSelectedIn(const StudioPlatformGroup &group) const
{
    const QStringList ids = selectableIn(group);
    // std::all_of is true for an empty list, so without the first test a group with nothing to
    // select would count as fully selected.
    return !ids.isEmpty()
        && std::all_of(ids.begin(), ids.end(), [this](const QString &id) { return m_selected.contains(id); });
}

void StudioComposerController::toggleGroup(const StudioPlatformGroup &group)
{
    // A partly selected group is filled up; only a complete one is cleared. Ids the current mode
    // cannot use are not in the list and keep their state.
    const QStringList ids = selectableIn(group);
    if (allSelectedIn(group)) {
        m_selected.removeIf([&ids](const QString &id) { return ids.contains(id); });
    } else {
        for (const QString &id : ids)
            if (!m_selected.contains(id))
                m_selected << id;
    }
    notify();
}

void StudioComposerController::togglePlacement(const StudioPlacement &placement)
{
    if (!placement.supports(m_mode))
        return;
    // removeOne() reports whether the id was there, so one call both removes it and tells when to
    // add it.
    if (!m_selected.removeOne(placement.id))
        m_selected << placement.id;
    notify();
}

StudioQuote StudioComposerController::quote() const
{
    const QSet<QString> selected(m_selected.begin(), m_selected.end());
    StudioQuote q;
    q.renditions = StudioCatalog::renditions(master(), m_mode, selected);
    q.variants = variants();
    for (const StudioPlacement &p : StudioCatalog::placements())
        if (selected.contains(p.id) && p.supports(m_mode))
            ++q.placementCount;
    return q;
}

bool StudioComposerController::canGenerate() const
{
    if (m_prompt.trimmed().isEmpty() || promptTooLong() || referenceProblem())
        return false;
    if ((m_mode == StudioMode::edit || m_mode == StudioMode::animate) && !m_sourceImage)
        return false;
    // The count can be 0 although placements are selected, when none of them supports this mode.
    return quote().placementCount > 0 && model().ratios.contains(master()) && !m_starting;
}

// ---- View and stage.

void StudioComposerController::setPopover(std::optional<StudioPopover> popover)
{
    // Asking for the popover that is already open closes it, and an empty value closes whichever
    // is open.
    m_popover = popover && popover == m_popover ? std::nullopt : popover;
    notify();
}

void StudioComposerController::showLibrary()
{
    m_view = StudioView::library;
    m_popover.reset();
    notify();
}

void StudioComposerController::zoomBy(int step, double current)
{
    // Just the sign of the step matters, and 0 zooms out. From 0.8 the next stops are 0.75 and
    // 1.0. The 0.001 margin keeps a scale that is almost on a stop from picking that same stop,
    // and beyond the last stop m_zoom stays as it was.
    if (step <= 0) {
        for (auto it = kZoomStops.rbegin(); it != kZoomStops.rend(); ++it)
            if (*it < current - 0.001) {
                m_zoom = *it;
                break;
            }
    } else {
        for (const double stop : kZoomStops)
            if (stop > current + 0.001) {
                m_zoom = stop;
                break;
            }
    }
    notify();
}

void StudioComposerController::zoomToFit()
{
    m_zoom.reset();
    notify();
}

void StudioComposerController::showRatio(StudioRatio ratio)
{
    if (m_status != StudioJobStatus::completed)
        return;
    // An empty value stands for the master, so the master itself is never stored here.
    if (ratio == master())
        m_shownRatio.reset();
    else
        m_shownRatio = ratio;
    m_compare = false;
    notify();
}

void StudioComposerController::toggleSafeZones()
{
    if (m_status != StudioJobStatus::completed)
        return;
    m_safeZones = !m_safeZones;
    // Turning the zones on brings the vertical ratio into view, at fit zoom and without
    // comparison; turning them off leaves the view where it is.
    if (m_safeZones) {
        if (master() == StudioRatio::vertical)
            m_shownRatio.reset();
        else
            m_shownRatio = StudioRatio::vertical;
        m_compare = false;
        m_zoom.reset();
    }
    notify();
}

void StudioComposerController::toggleMockup()
{
    if (m_status != StudioJobStatus::completed)
        return;
    m_mockup = !m_mockup;
    notify();
}

void StudioComposerController::toggleCompare()
{
    // Comparing needs a completed run and at least two variants.
    if (m_status != StudioJobStatus::completed || variants() <= 1)
        return;
    m_compare = !m_compare;
    notify();
}

void StudioComposerController::dismissToast()
{
    m_toast = false;
    notify();
}

void StudioComposerController::setBusy(std::optional<QString> label)
{
    m_busy = std::move(label);
    notify();
}
