// The composer's framing of outputs in other ratios, its text overlay and composites.
#include "src/features/studio/composer/studio_composer_controller.h"

#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/services/studio_service.h"

#include <QDebug>
#include <QPointer>

namespace {

// Keeps the crop focus of each output and ratio, edits the text layer, and sends framings and
// composites to the backend. A drag lives only in m_focus until commitFocus() sends it, while
// ensureCut() asks for a crop that has no focus yet. The backend calls are coroutines, so the
// controller may be disposed or destroyed, or another run opened, while they wait. They therefore
// copy what they need first and check the controller again before touching members.
const QString kFramingFailed = QStringLiteral("Couldn\u2019t save the framing. Try again in a moment.");
const QString kSaveFailed = QStringLiteral("Couldn\u2019t save the creative.");

// The pointer goes into the output's own map, so the caller must keep that output alive while
// using it. Null means there is no entry for the ratio.
const StudioRenditionEntry *renditionOf(const StudioJobOutput &output, StudioRatio ratio)
{
    const auto it = output.renditions.constFind(aspectLabel(ratio));
    return it == output.renditions.constEnd() ? nullptr : &it.value();
}

} // namespace

std::optional<StudioJobOutput> StudioComposerController::outputFor(qint64 index) const
{
    // Matches the output's own index field, not its position in the list, and returns a copy that
    // later changes to m_outputs do not reach.
    for (const StudioJobOutput &output : m_outputs)
        if (output.index == index)
            return output;
    return std::nullopt;
}

bool StudioComposerController::canReframe(qint64 index, StudioRatio ratio) const
{
    if (!m_backend || !m_runId || ratio == master())
        return false;
    // A ratio the picture reaches only by growing it (an extend rendition) has nothing cut away:
    // there is no framing to choose, and the server makes no such rendition to save one into.
    if (StudioCatalog::adaptMethod(master(), ratio, StudioMode::image) == AdaptMethod::extend)
        return false;
    const std::optional<StudioJobOutput> output = outputFor(index);
    return output && output->succeeded() && !output->isVideo();
}

std::optional<StudioFocus> StudioComposerController::focusFor(qint64 index, StudioRatio ratio) const
{
    // The local focus wins over the one stored with the rendition, so a drag shows before it has
    // been saved.
    if (const auto it = m_focus.find({index, ratio}); it != m_focus.end())
        return it->second;
    const std::optional<StudioJobOutput> output = outputFor(index);
    const StudioRenditionEntry *rendition = output ? renditionOf(*output, ratio) : nullptr;
    return rendition ? rendition->focus : std::nullopt;
}

// Reads only the rendition entry, so a drag alone does not make an output framed; a successful
// save does.
bool StudioComposerController::isFramed(qint64 index, StudioRatio ratio) const
{
    const std::optional<StudioJobOutput> output = outputFor(index);
    const StudioRenditionEntry *rendition = output ? renditionOf(*output, ratio) : nullptr;
    return rendition && rendition->framed;
}

bool StudioComposerController::canAddToCampaign() const
{
    const std::optional<StudioJobOutput> output = outputFor(m_selectedVariant);
    return m_backend && m_status == StudioJobStatus::completed && m_job && output && output->succeeded();
}

bool StudioComposerController::canSaveWithCopy() const
{
    const std::optional<StudioJobOutput> output = outputFor(m_selectedVariant);
    return m_backend && m_status == StudioJobStatus::completed && copyOn && !m_layer.isEmpty() && output
        && output->succeeded() && !output->isVideo() && !m_savingCopy;
}

void StudioComposerController::dragFocus(qint64 index, StudioRatio ratio, StudioFocus focus)
{
    // Replaces the earlier value on each step of a drag and sends nothing.
    m_focus[{index, ratio}] = focus;
    notify();
}

void StudioComposerController::commitFocus(qint64 index, StudioRatio ratio)
{
    const auto it = m_focus.find({index, ratio});
    if (it != m_focus.end())
        _saveFrame(index, ratio, it->second, false);
}

void StudioComposerController::resetFocus(qint64 index, StudioRatio ratio)
{
    // An empty focus passes the guard in _saveFrame() only because reset is true.
    _saveFrame(index, ratio, std::nullopt, true);
}

QCoro::Task<> StudioComposerController::_saveFrame(qint64 index, StudioRatio ratio, std::optional<StudioFocus> focus,
                                                   bool reset)
{
    // canReframe() also guarantees a backend and a run id, which the lines below dereference.
    if (!canReframe(index, ratio) || (!focus && !reset))
        co_return;
    // Guards against the controller being deleted during the wait; the copies of backend and run
    // id stay usable without it.
    QPointer self(this);
    const std::shared_ptr<ProjectStudioBackend> backend = m_backend;
    const QString runId = *m_runId;
    m_savingFrame = true;
    notify();
    std::optional<StudioPrepared> prepared;
    std::optional<QString> failure;
    try {
        prepared = co_await backend->reframe(index, runId, ratio, focus, reset);
    } catch (const StudioServiceException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        // Nothing of this reaches the event loop: the user reads a sentence, the log the detail.
        qWarning().noquote() << "[studio] saving the framing failed:" << e.what();
        failure = kFramingFailed;
    }
    // The pointer is tested first because m_disposed can be read only while the controller exists.
    if (!self || m_disposed)
        co_return;
    // If another run was opened during the wait, the answer is dropped, but the saving flag below
    // is still cleared.
    if (prepared && m_runId == runId) {
        if (prepared->focus)
            m_focus[{index, ratio}] = *prepared->focus;
        // The answer is the saved framing: the hint and its reset read it at once, also for a
        // finished run opened from the library, whose document is not followed until now.
        for (StudioJobOutput &output : m_outputs) {
            if (output.index != index)
                continue;
            // Creates the entry when the output has none for this ratio yet.
            StudioRenditionEntry &rendition = output.renditions[aspectLabel(ratio)];
            rendition.framed = !reset;
            if (prepared->focus)
                rendition.focus = prepared->focus;
            if (!prepared->url.isEmpty())
                rendition.url = prepared->url;
        }
        if (!m_jobSubscription.isActive())
            _follow(runId, false);
    }
    m_savingFrame = false;
    if (failure)
        _setError(*failure);
    notify();
}

void StudioComposerController::ensureCut(qint64 index, StudioRatio ratio)
{
    if (!canReframe(index, ratio) || focusFor(index, ratio))
        return;
    // A pair already in the set makes insert() report false, so two calls for output 2 in the same
    // ratio send one request.
    if (!m_cutsRequested.insert({index, ratio}).second)
        return;
    _cut(index, ratio);
}

// Asks for a crop without naming a focus. A failure is only logged, not shown as an error, and
// leaves the pair free for another try.
QCoro::Task<> StudioComposerController::_cut(qint64 index, StudioRatio ratio)
{
    QPointer self(this);
    const std::shared_ptr<ProjectStudioBackend> backend = m_backend;
    const QString runId = *m_runId;
    std::optional<StudioPrepared> prepared;
    try {
        prepared = co_await backend->reframe(index, runId, ratio);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[studio] the cut was not made:" << e.what();
    }
    // A cut for a run the composer has left changes nothing.
    if (!self || m_disposed || m_runId != runId)
        co_return;
    if (!prepared) {
        m_cutsRequested.erase({index, ratio}); // asked again next time
        co_return;
    }
    if (prepared->focus)
        m_focus[{index, ratio}] = *prepared->focus;
    notify();
}

void StudioComposerController::moveText(StudioRatio ratio, QPointF anchor)
{
    m_layer = m_layer.movedTo(ratio, anchor);
    notify();
}

void StudioComposerController::editText(const std::function<StudioTextLayer(const StudioTextLayer &)> &edit)
{
    // The function gets the current layer and its result replaces that layer whole.
    m_layer = edit(m_layer);
    notify();
}

QCoro::Task<bool> StudioComposerController::saveWithCopy(RenderFunction render)
{
    const std::optional<StudioJobOutput> output = outputFor(m_selectedVariant);
    // canSaveWithCopy() does not look at the run id, so it is checked here before being
    // dereferenced.
    if (!canSaveWithCopy() || !output || !m_runId)
        co_return false;
    QPointer self(this);
    const std::shared_ptr<ProjectStudioBackend> backend = m_backend;
    const QString runId = *m_runId;
    // Headline and layer key are taken before the wait, so text edited during rendering does not
    // change what is sent with the image.
    const QString headline = m_layer.headline.trimmed();
    const QString layerKey = m_layer.keyFor(master());
    // While this is set canSaveWithCopy() is false, which turns away a second save.
    m_savingCopy = true;
    m_error.reset();
    notify();

    std::optional<QString> failure;
    try {
        const QByteArray bytes = co_await render(*output);
        // Rendering may outlast the controller; in that case nothing is uploaded.
        if (self && !m_disposed)
            co_await backend->saveComposite(runId, output->index, bytes, headline, layerKey);
    } catch (const StudioServiceException &e) {
        failure = e.message();
    } catch (const StudioRenderError &e) {
        failure = QStringLiteral("Couldn\u2019t save the creative: ") + e.message();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[studio] saving the creative failed:" << e.what();
        failure = kSaveFailed;
    }
    if (!self)
        co_return false;
    if (!failure && !m_disposed && !m_jobSubscription.isActive() && m_runId == runId)
        _follow(runId, false); // a finished run opened from the library: the composite shows up
    m_savingCopy = false;
    if (failure) {
        if (!m_disposed)
            m_error = failure;
        notify();
        co_return false;
    }
    notify();
    // Disposal during rendering skips the upload without a failure, so a disposed controller
    // answers false.
    co_return !m_disposed;
}

StudioComposerController::RenderFunction StudioComposerController::compositeRender(const StudioCompositeRenderer &renderer) const
{
    // Layer, logo and ratio are copied now: later edits need a new function, and this one does not
    // touch the controller when it runs.
    const StudioTextLayer layer = m_layer;
    std::optional<QString> logo;
    // logoOn is true by default, so brandOn must be checked with it.
    if (brandOn && logoOn && m_brandKit.logo)
        logo = m_brandKit.logo->url;
    const StudioRatio ratio = master();
    const StudioCompositeRenderer *r = &renderer;
    return [r, layer, logo, ratio](StudioJobOutput output) -> QCoro::Task<QByteArray> {
        return r->render(layer, logo, ratio, output.url.value_or(QString()));
    };
}
