#pragma once

#include "src/features/studio/composer/studio_draft_brief.h"

#include "cloud/value_limits.h"
#include "src/features/studio/composer/studio_timer_source.h"
#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"

#include "cloud/firestore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class ProjectStudioBackend;
class StudioCompositeRenderer;

enum class StudioView { composer, library };
enum class StudioPopover { model, jobs };

// The plan of one generation under the composer's current settings.
struct StudioQuote {
    int variants = 0;
    QList<StudioRendition> renditions; // one per ratio to deliver
    int placementCount = 0;            // selected placements that take the mode

    int nativeCount() const { return count(AdaptMethod::native); }
    int cropCount() const { return count(AdaptMethod::crop); }
    int extendCount() const { return count(AdaptMethod::extend); }

private:
    int count(AdaptMethod method) const;
};

// The state of the studio composer of one project: the brief, the generation settings, the
// references, the placements, the stage's view and the one run the composer holds. With a
// backend runs go to the server and are followed live; without one (offline) they are
// simulated. Every studio panel and dialog reads it and changes it only through its members;
// each change ends with changed().
//
// Every timer (progress, polling, the offline simulation, prompt enhancement, the notice) lives
// in one registry: leaving a run, switching mode and disposing cancel them all.
class StudioComposerController : public QObject {
    Q_OBJECT
public:
    using Focus = std::pair<qint64, StudioRatio>; // output index and ratio
    // Renders the composite of an output: encoded image bytes.
    using RenderFunction = std::function<QCoro::Task<QByteArray>(StudioJobOutput)>;

    static constexpr int kPromptMax = int(cloud::limits::kMaxStudioPrompt);
    static constexpr std::chrono::milliseconds progressTick{110};
    static constexpr std::chrono::milliseconds adaptTick{520};
    static constexpr std::chrono::milliseconds refreshInterval{15'000};
    static constexpr std::chrono::milliseconds enhanceDelay{900};
    static constexpr std::chrono::milliseconds toastTime{5'000};
    static const QString &lineageAlphabet();

    // Without a backend the composer works offline.
    explicit StudioComposerController(std::shared_ptr<ProjectStudioBackend> backend = {},
                                      StudioTimerSource &timers = StudioTimerSource::system(),
                                      QObject *parent = nullptr);
    ~StudioComposerController() override;

    // Ends every timer and subscription; afterwards nothing the controller started has an effect.
    void dispose();
    bool disposed() const { return m_disposed; }

    // ---- Brief. The panels flip these through update().
    bool showNegative = false;
    QString negativePrompt;
    QStringList tone; // brand tone lines, from the brief panel's knowledge chips
    bool brandOn = false;
    bool logoOn = true;    // only while brandOn
    bool coloursOn = true; // only while brandOn
    QString stylePreset = QStringLiteral("studio");
    bool copyOn = false;
    QString cta = QStringLiteral("Shop now");

    // Runs the change, then notifies.
    void update(const std::function<void(StudioComposerController &)> &change);

    const QString &prompt() const { return m_prompt; }
    // Keeps the first 2000 UTF-16 units, never cutting a character in two.
    void setPrompt(const QString &text);
    bool enhancing() const { return m_enhancing; }
    void enhancePrompt();
    // Characters left for the prompt after the brand, style, overlay, references and negative
    // prompt take their share of the model's budget.
    int promptLimit() const;
    bool promptTooLong() const;

    // ---- Model, ratio, duration and variants.
    StudioMode mode() const { return m_mode; }
    void setMode(StudioMode mode);
    QList<StudioModel> modelOptions() const;
    StudioModel model() const;
    void selectModel(const StudioModel &model);
    StudioRatio master() const;
    void setMaster(StudioRatio ratio);
    int duration() const; // seconds; 0 in a mode without one
    void setDuration(int seconds);
    int variants() const;
    void stepVariants(int step);
    int selectedVariant() const { return m_selectedVariant; }
    void selectVariant(int index);

    // ---- References and source image.
    QList<StudioAsset> references() const { return m_references; }
    int referenceSlots() const;
    std::optional<StudioModel> referenceModel() const;
    bool addReference(const StudioAsset &asset);
    void removeReference(const StudioAsset &asset);
    int unusedReferences() const;
    void fixReferences();
    std::optional<QString> referenceProblem() const;
    const std::optional<QString> &referenceNotice() const { return m_referenceNotice; }
    const std::optional<StudioAsset> &sourceImage() const { return m_sourceImage; }
    void setSourceImage(std::optional<StudioAsset> asset);
    const StudioBrandKit &brandKit() const { return m_brandKit; }
    // The kit the brand kit dialog saved; notifies.
    void setBrandKit(StudioBrandKit kit);

    // ---- Placements and plan.
    QStringList selected() const { return m_selected; }
    QStringList selectableIn(const StudioPlatformGroup &group) const;
    bool allSelectedIn(const StudioPlatformGroup &group) const;
    void toggleGroup(const StudioPlatformGroup &group);
    void togglePlacement(const StudioPlacement &placement);
    StudioQuote quote() const;
    bool canGenerate() const;

    // ---- View and stage.
    StudioView view() const { return m_view; }
    std::optional<StudioPopover> popover() const { return m_popover; }
    void setPopover(std::optional<StudioPopover> popover);
    void showLibrary();
    std::optional<double> zoom() const { return m_zoom; }
    // The next zoom stop in the step's direction from the factor shown now.
    void zoomBy(int step, double current);
    void zoomToFit();
    StudioRatio shownRatio() const { return m_shownRatio.value_or(master()); }
    void showRatio(StudioRatio ratio);
    bool safeZones() const { return m_safeZones; }
    void toggleSafeZones();
    bool mockup() const { return m_mockup; }
    void toggleMockup();
    bool compare() const { return m_compare; }
    void toggleCompare();
    bool toast() const { return m_toast; }
    void dismissToast();

    // ---- Status.
    const std::optional<QString> &busy() const { return m_busy; }
    void setBusy(std::optional<QString> label);
    const std::optional<QString> &error() const { return m_error; }

    // ---- Runs.
    StudioJobStatus status() const { return m_status; }
    bool inFlight() const;
    double progress() const { return m_progress; }
    int adapted() const { return m_adapted; }
    bool starting() const { return m_starting; }
    const std::optional<QString> &runId() const { return m_runId; }
    const std::optional<StudioJob> &job() const { return m_job; }
    const QList<StudioJobOutput> &outputs() const { return m_outputs; }
    const std::optional<QString> &lineageId() const { return m_lineageId; }
    ProjectStudioBackend *backend() const { return m_backend.get(); }
    // The same backend kept alive by the caller (work that may outlast the controller).
    std::shared_ptr<ProjectStudioBackend> sharedBackend() const { return m_backend; }

    // ---- The draft brief, kept while the page is away.
    StudioDraftBrief draftBrief() const;
    // Takes a kept brief as a new draft (no run open).
    void restoreDraft(const StudioDraftBrief &brief);
    // A draft that "New creative" would lose: no run open, and a prompt, negative prompt, text
    // overlay, reference or start frame set.
    bool holdsDraft() const;
    // The draft that was held when a run was opened over it: kept aside while runs are open,
    // and brought back by "New creative".
    const std::optional<StudioDraftBrief> &draftAside() const { return m_draftAside; }
    // Back from the library to the composer as it was.
    void showComposer();

    // Starts a run from the current settings; false when nothing was started.
    bool generate();
    StudioRunRequest request() const;
    // Opens a run in the composer; a draft held then is kept aside, not lost.
    void openRun(const StudioJob &run);
    // A new creative: the draft kept aside when there is one, else an empty brief.
    void newCreative();
    // A lineage id: 20 characters drawn uniformly from the 56 of lineageAlphabet(). `next`
    // gives random 32-bit values (the system's secure source in the program).
    static QString newLineageId(const std::function<quint32()> &next);

    // ---- Framing, text and composites.
    std::optional<StudioJobOutput> outputFor(qint64 index) const;
    bool canReframe(qint64 index, StudioRatio ratio) const;
    std::optional<StudioFocus> focusFor(qint64 index, StudioRatio ratio) const;
    bool isFramed(qint64 index, StudioRatio ratio) const;
    bool canAddToCampaign() const;
    bool canSaveWithCopy() const;
    bool savingFrame() const { return m_savingFrame; }
    bool savingCopy() const { return m_savingCopy; }
    void dragFocus(qint64 index, StudioRatio ratio, StudioFocus focus);
    void commitFocus(qint64 index, StudioRatio ratio);
    void resetFocus(qint64 index, StudioRatio ratio);
    void ensureCut(qint64 index, StudioRatio ratio);
    const StudioTextLayer &layer() const { return m_layer; }
    void moveText(StudioRatio ratio, QPointF anchor);
    void editText(const std::function<StudioTextLayer(const StudioTextLayer &)> &edit);
    // Renders and saves the composite of the selected output; true when it was saved.
    QCoro::Task<bool> saveWithCopy(RenderFunction render);
    // The stage's render function: the renderer with the layer, the brand logo when it is on,
    // and the master ratio. The renderer must outlive the function.
    RenderFunction compositeRender(const StudioCompositeRenderer &renderer) const;

    // The timers the registry holds now (for tests).
    int runningTimers() const;

signals:
    void changed();

private:
    void notify();
    void _setError(const QString &sentence);
    StudioTimer *_after(std::chrono::milliseconds delay, std::function<void()> action);
    StudioTimer *_every(std::chrono::milliseconds period, std::function<void()> action);
    void _cancelRun();
    void _detachRun();
    void _takeBrief(const StudioDraftBrief &brief);
    QString _newLineageId() const;
    QCoro::Task<> _startRemote(StudioQuote quote);
    void _follow(const QString &runId, bool reportErrors);
    void _poll();
    QCoro::Task<> _refresh(QString runId);
    void _onJob(const std::optional<StudioJob> &job, bool opening = false);
    void _estimateProgress();
    void _simulateRun(int renditions);
    void _showToast();
    QCoro::Task<> _saveFrame(qint64 index, StudioRatio ratio, std::optional<StudioFocus> focus, bool reset);
    QCoro::Task<> _cut(qint64 index, StudioRatio ratio);

    std::shared_ptr<ProjectStudioBackend> m_backend;
    StudioTimerSource &m_timerSource;

    StudioBrandKit m_brandKit;
    QList<StudioAsset> m_references;
    std::optional<StudioAsset> m_sourceImage;
    std::optional<QString> m_referenceNotice;
    std::optional<QString> m_busy;
    std::optional<double> m_zoom;
    std::optional<QString> m_lineageId;
    StudioMode m_mode = StudioMode::image;
    QMap<StudioMode, QString> m_modelIds;
    QMap<StudioMode, StudioRatio> m_masters;
    QMap<StudioMode, int> m_durations;
    QMap<StudioMode, int> m_variantCounts;
    QStringList m_selected;
    QString m_prompt;
    StudioView m_view = StudioView::composer;
    bool m_savingCopy = false;
    bool m_enhancing = false;
    StudioTextLayer m_layer;
    StudioJobStatus m_status = StudioJobStatus::draft;
    double m_progress = 0;
    int m_adapted = 0;
    int m_selectedVariant = 0;
    bool m_compare = false;
    bool m_mockup = false;
    bool m_safeZones = false;
    std::optional<StudioRatio> m_shownRatio;
    std::optional<StudioPopover> m_popover;
    bool m_toast = false;
    std::list<std::unique_ptr<StudioTimer>> m_timers;
    cloud::ListenerRegistration m_brandKitSubscription;
    cloud::ListenerRegistration m_jobSubscription;
    bool m_disposed = false;
    bool m_starting = false;
    std::optional<QString> m_error;
    std::optional<QString> m_runId;
    QList<StudioJobOutput> m_outputs;
    std::map<Focus, StudioFocus> m_focus;
    std::set<Focus> m_cutsRequested;
    bool m_savingFrame = false;
    std::optional<StudioJob> m_job;
    std::optional<StudioDraftBrief> m_draftAside;
};
