// The composer's runs: starting, following, opening and leaving them, and the offline simulation.
#include "src/features/studio/composer/studio_composer_controller.h"

#include "src/features/studio/services/studio_service.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace {

// A start the server may still carry out: the user checks the library before trying again.
const QString kStartNotConfirmed = QStringLiteral(
    "Starting the run was not confirmed in time; the server may still start it. Check the library before you generate again.");
// A start that failed in a way the server did not word (an answer the app cannot read).
const QString kStartFailed = QStringLiteral("Studio couldn\u2019t start this run. Try again in a moment.");

} // namespace

const QString &StudioComposerController::lineageAlphabet()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    return alphabet;
}

// Maps 32-bit draws from `next` to 20 characters. With 56 characters the limit is 4294967264, so
// only the top 32 values are drawn again; a source that never goes below the limit would keep the
// loop running.
QString StudioComposerController::newLineageId(const std::function<quint32()> &next)
{
    const QString &alphabet = lineageAlphabet();
    const quint64 size = quint64(alphabet.size());
    // Values at or above the largest multiple of the alphabet's size below 2^32 are drawn
    // again, so that every character is exactly as likely as any other.
    const quint64 limit = (quint64(1) << 32) / size * size;
    QString id;
    id.reserve(20);
    while (id.size() < 20) {
        const quint64 value = next();
        if (value >= limit)
            continue;
        id += alphabet.at(qsizetype(value % size));
    }
    return id;
}

QString StudioComposerController::_newLineageId() const
{
    return newLineageId([] { return QRandomGenerator::system()->generate(); });
}

bool StudioComposerController::inFlight() const
{
    return m_status == StudioJobStatus::queued || m_status == StudioJobStatus::generating
        || m_status == StudioJobStatus::adapting;
}

// A snapshot by value: edits made to the brief while a start is awaited do not reach the request
// already built.
StudioRunRequest StudioComposerController::request() const
{
    StudioRunRequest r;
    r.mode = m_mode;
    r.modelId = model().id;
    r.prompt = m_prompt.trimmed();
    r.ratio = master();
    r.variants = variants();
    if (isVideoMode(m_mode))
        r.duration = duration();
    r.negativePrompt = negativePrompt;
    r.stylePreset = stylePreset;
    if (brandOn) {
        r.tone = tone;
        if (coloursOn)
            r.colours = m_brandKit.colours;
    }
    if (copyOn) {
        r.headline = m_layer.headline.trimmed();
        r.cta = QString();
        r.layer = m_layer.toMap();
    }
    // A source image left over from another mode stays in the composer but is not sent, and
    // neither are references beyond referenceSlots().
    if ((m_mode == StudioMode::edit || m_mode == StudioMode::animate) && m_sourceImage)
        r.sourceAssetId = m_sourceImage->id;
    for (const StudioAsset &asset : m_references.mid(0, referenceSlots()))
        r.referenceAssetIds << asset.id;
    r.lineageId = m_lineageId;
    return r;
}

// With a backend, a run in flight blocks a new one; without one, a running simulation is cancelled
// and replaced. True means the attempt began, not that the server accepted it: _startRemote runs
// up to its first wait and reports a failed start later through _setError.
bool StudioComposerController::generate()
{
    if (!canGenerate())
        return false;
    if (m_backend && inFlight())
        return false;
    if (m_backend) {
        _startRemote(quote());
        return true;
    }
    _cancelRun();
    m_status = StudioJobStatus::generating;
    m_progress = 0;
    m_adapted = 0;
    m_toast = false;
    m_shownRatio.reset();
    m_selectedVariant = 0;
    m_compare = false;
    notify();
    _simulateRun(int(quote().renditions.size()));
    return true;
}

QCoro::Task<> StudioComposerController::_startRemote(StudioQuote)
{
    QPointer self(this);
    const std::shared_ptr<ProjectStudioBackend> backend = m_backend;
    _cancelRun();
    // Ends the former run's stream, whose late snapshots would otherwise refill the outputs
    // cleared below.
    m_jobSubscription.remove();
    // Framing belongs to the run it was made for; a new run starts without it.
    m_focus.clear();
    m_cutsRequested.clear();
    m_starting = true;
    m_error.reset();
    // Must come before request(), which copies the id. Later runs of the same brief keep it, also
    // after a failed start; newCreative() clears it.
    if (!m_lineageId)
        m_lineageId = _newLineageId();
    m_outputs.clear();
    m_status = StudioJobStatus::generating;
    m_progress = 0;
    m_toast = false;
    m_shownRatio.reset();
    m_selectedVariant = 0;
    m_compare = false;
    notify();
    _estimateProgress();

    const StudioRunRequest runRequest = request();
    // The handlers touch only locals, because the controller may be gone by the time an exception
    // arrives; members wait until the check of `self` below.
    std::optional<QString> failure;
    QString runId;
    try {
        runId = co_await backend->start(runRequest);
    } catch (const StudioServiceException &e) {
        qWarning().noquote() << "[studio] the run did not start:" << e.code() << e.message();
        // After a timeout the outcome is unknown, so this error gets its own sentence instead of
        // the service's message.
        failure = e.code() == QLatin1String("deadline-exceeded") ? kStartNotConfirmed : e.message();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[studio] the run did not start:" << e.what();
        failure = kStartFailed;
    }
    if (!self || m_disposed)
        co_return;
    if (failure) {
        _cancelRun();
        m_starting = false;
        m_status = StudioJobStatus::draft;
        m_progress = 0;
        _setError(*failure);
        co_return;
    }
    m_starting = false;
    // Set before following and polling: _onJob drops jobs whose id differs from m_runId, and the
    // polling timer asks for the run named here.
    m_runId = runId;
    _follow(runId, true);
    _poll();
    notify();
}

// Hands each snapshot of the run to _onJob. A broken stream is logged in either case, but the user
// hears of it only for a run started here, not for one reopened by openRun.
void StudioComposerController::_follow(const QString &runId, bool reportErrors)
{
    m_jobSubscription = m_backend->watchJob(
        runId, [this](const std::optional<StudioJob> &job) { _onJob(job); },
        [this, reportErrors](const cloud::Error &error) {
            qWarning().noquote() << "[studio] the run's stream failed:" << error.code() << error.message();
            if (reportErrors)
                _setError(QStringLiteral("Lost track of the run: ") + error.message());
        });
}

void StudioComposerController::_poll()
{
    _every(refreshInterval, [this] {
        if (inFlight() && m_runId)
            _refresh(*m_runId);
    });
}

// The id comes by value because m_runId may be reset while the call is awaited. A failure is only
// logged; the next polling tick asks again.
QCoro::Task<> StudioComposerController::_refresh(QString runId)
{
    // The controller may be gone when the answer comes; the answer is not needed anyway.
    const std::shared_ptr<ProjectStudioBackend> backend = m_backend;
    try {
        co_await backend->refresh(runId);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[studio] polling the run failed:" << e.what();
    }
}

// Time-based guess, as nothing here reads progress from the server. An image counts as 25 s and an
// 8 s video as 8 * 6 + 60 = 108 s; with a 250 ms tick the image gains 0.95 a tick. It holds at 95
// until _onJob sets 100.
void StudioComposerController::_estimateProgress()
{
    const double expectedSeconds = isVideoMode(m_mode) ? duration() * 6 + 60 : 25;
    const double step = 95.0 / (expectedSeconds * 1000.0 / double(progressTick.count()));
    _every(progressTick, [this, step] {
        if (m_progress >= 95)
            return;
        m_progress = std::clamp(m_progress + step, 0.0, 95.0);
        notify();
    });
}

// Announces only the hiding; both callers call notify() themselves after raising the toast.
void StudioComposerController::_showToast()
{
    m_toast = true;
    _after(toastTime, [this] {
        m_toast = false;
        notify();
    });
}

void StudioComposerController::_onJob(const std::optional<StudioJob> &job, bool opening)
{
    if (!job || m_disposed)
        return;
    if (m_runId && job->id != *m_runId)
        return; // a run the composer has left
    m_job = job;
    m_outputs = job->outputs;
    if (job->running()) {
        notify();
        return;
    }
    // A final snapshot that repeats after the run has ended only refreshes the job and its
    // outputs. `opening` lets a finished run through although openRun has just set the status to
    // draft.
    if (inFlight() || opening) {
        _cancelRun();
        m_progress = 100;
        // One good output is enough for a completed run. If output 0 failed and output 1
        // succeeded, variant 1 is selected; only when none succeeded does the first recorded error
        // show.
        const auto succeeded = std::find_if(job->outputs.begin(), job->outputs.end(),
                                            [](const StudioJobOutput &o) { return o.succeeded(); });
        if (succeeded != job->outputs.end()) {
            if (m_status != StudioJobStatus::completed) {
                m_selectedVariant = int(succeeded->index);
                if (!opening)
                    _showToast();
            }
            m_status = StudioJobStatus::completed;
        } else {
            m_status = job->status == QLatin1String("blocked") ? StudioJobStatus::blocked : StudioJobStatus::failed;
            m_error.reset();
            for (const StudioJobOutput &o : job->outputs)
                if (o.error) {
                    m_error = o.error;
                    break;
                }
        }
    }
    notify();
}

// The first phase adds 2.2 a tick and so takes 46 ticks to reach 100; the second completes one
// rendition per adaptTick. Each callback stops its own timer through a shared slot, filled once
// _every has returned the handle.
void StudioComposerController::_simulateRun(int renditions)
{
    // Each phase's timer stops itself; the handles stay valid until the run is cancelled, and a
    // cancelled timer never fires again.
    auto generating = std::make_shared<StudioTimer *>(nullptr);
    *generating = _every(progressTick, [this, renditions, generating] {
        m_progress = std::clamp(m_progress + 2.2, 0.0, 100.0);
        if (m_progress >= 100) {
            (*generating)->stop();
            m_status = StudioJobStatus::adapting;
            m_adapted = 0;
            auto adapting = std::make_shared<StudioTimer *>(nullptr);
            *adapting = _every(adaptTick, [this, renditions, adapting] {
                ++m_adapted;
                if (m_adapted >= renditions) {
                    (*adapting)->stop();
                    m_status = StudioJobStatus::completed;
                    _showToast();
                }
                notify();
            });
        }
        notify();
    });
}

// Drops what belongs to the run but leaves status, progress, lineage and brief alone, so callers
// set the status themselves.
void StudioComposerController::_detachRun()
{
    m_focus.clear();
    m_cutsRequested.clear();
    _cancelRun();
    m_jobSubscription.remove();
    m_runId.reset();
    m_job.reset();
    m_outputs.clear();
    m_shownRatio.reset();
    m_compare = false;
    m_toast = false;
    m_error.reset();
    m_selectedVariant = 0;
}

void StudioComposerController::openRun(const StudioJob &run)
{
    // Reopening the run in flight is allowed. While a start is still unanswered m_runId does not
    // name the new run, so opening others is refused then too.
    if (m_backend && inFlight() && m_runId != run.id) {
        m_view = StudioView::composer;
        _setError(QStringLiteral("Wait for this run to finish before opening another."));
        return;
    }
    // Has to happen before the fields below are overwritten. When there is no draft to hold, one
    // set aside earlier stays for newCreative().
    if (holdsDraft())
        m_draftAside = draftBrief();
    _detachRun();
    // First of the settings, since model, ratio, duration and variant count are stored per mode
    // under m_mode.
    m_mode = run.mode.value_or(StudioMode::image);
    if (const std::optional<StudioModel> m = run.model())
        m_modelIds.insert(m_mode, m->id);
    if (run.ratio)
        m_masters.insert(m_mode, *run.ratio);
    if (run.duration)
        m_durations.insert(m_mode, int(*run.duration));
    m_variantCounts.insert(m_mode, int(std::clamp<qint64>(run.variants, 1, 4)));

    m_prompt = run.prompt;
    const QVariant negative = run.brief.value(QStringLiteral("negativePrompt"));
    negativePrompt = negative.typeId() == QMetaType::QString ? negative.toString() : QString();
    showNegative = !negativePrompt.isEmpty();
    const QVariant preset = run.brief.value(QStringLiteral("stylePreset"));
    if (preset.typeId() == QMetaType::QString)
        stylePreset = preset.toString();
    const QVariant copy = run.brief.value(QStringLiteral("copy"));
    copyOn = copy.typeId() == QMetaType::QVariantMap;
    if (copyOn) {
        try {
            m_layer = StudioTextLayer::fromBrief(run.brief);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[studio] the run's text layer does not read:" << e.what();
        }
        const QVariant label = copy.toMap().value(QStringLiteral("cta"));
        if (label.typeId() == QMetaType::QString && !label.toString().isEmpty())
            cta = label.toString();
    }

    m_runId = run.id;
    // A run without a lineage becomes the root of one, so creatives generated from it are tied to
    // its id.
    m_lineageId = run.lineageId.value_or(run.id);
    m_references = run.referenceImages();
    m_sourceImage = run.sourceImage();
    m_zoom.reset();
    m_view = StudioView::composer;
    // Clears any earlier completed status, so that _onJob selects the run's first good variant.
    m_status = StudioJobStatus::draft;
    _onJob(run, true);
    // _onJob leaves the status at draft for a running job. Here it turns to generating, with 50 as
    // a starting guess because the elapsed time is not looked at.
    if (run.running() && m_backend) {
        m_status = StudioJobStatus::generating;
        m_progress = 50;
        _estimateProgress();
        _follow(run.id, false);
        _poll();
    }
    notify();
}

void StudioComposerController::newCreative()
{
    if (m_backend && inFlight()) {
        m_view = StudioView::composer;
        _setError(QStringLiteral("Wait for this run to finish before starting another."));
        return;
    }
    _detachRun();
    m_status = StudioJobStatus::draft;
    // The exchange empties m_draftAside, so a draft set aside comes back once; the next call
    // clears the brief's content instead and keeps mode and model settings.
    if (const std::optional<StudioDraftBrief> aside = std::exchange(m_draftAside, std::nullopt)) {
        _takeBrief(*aside);
    } else {
        m_prompt.clear();
        negativePrompt.clear();
        m_layer = StudioTextLayer();
        m_references.clear();
        m_sourceImage.reset();
    }
    m_lineageId.reset();
    m_zoom.reset();
    m_view = StudioView::composer;
    notify();
}
