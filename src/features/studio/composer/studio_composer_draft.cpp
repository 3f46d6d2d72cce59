// The composer's draft brief: taken out when the page goes, put back when the client's next
// page comes, kept aside while a run is open over it, and asked about before "New creative"
// clears it.
#include "src/features/studio/composer/studio_composer_controller.h"

// Copies the composer's settings into a plain brief and back again. draftBrief() and _takeBrief()
// mirror each other field by field, so a setting added to one must be added to the other or it is
// lost on the round trip. restoreDraft() leaves the open run before it takes a brief, and
// holdsDraft() tells whether the present state holds work worth keeping.
StudioDraftBrief StudioComposerController::draftBrief() const
{
    StudioDraftBrief brief;
    brief.mode = m_mode;
    brief.modelIds = m_modelIds;
    brief.masters = m_masters;
    brief.durations = m_durations;
    brief.variantCounts = m_variantCounts;
    brief.prompt = m_prompt;
    brief.showNegative = showNegative;
    brief.negativePrompt = negativePrompt;
    brief.tone = tone;
    brief.brandOn = brandOn;
    brief.logoOn = logoOn;
    brief.coloursOn = coloursOn;
    brief.stylePreset = stylePreset;
    brief.copyOn = copyOn;
    brief.cta = cta;
    brief.layer = m_layer;
    brief.references = m_references;
    brief.sourceImage = m_sourceImage;
    brief.selected = m_selected;
    return brief;
}

void StudioComposerController::restoreDraft(const StudioDraftBrief &brief)
{
    if (m_disposed)
        return;
    _detachRun();
    // Destroys the brief kept aside before _takeBrief() reads its argument, so `brief` must not be
    // a reference to the value inside m_draftAside.
    m_draftAside.reset();
    m_status = StudioJobStatus::draft;
    _takeBrief(brief);
    m_view = StudioView::composer;
    notify();
}

// Neither checks for disposal nor notifies; the caller does both.
void StudioComposerController::_takeBrief(const StudioDraftBrief &brief)
{
    m_mode = brief.mode;
    m_modelIds = brief.modelIds;
    m_masters = brief.masters;
    m_durations = brief.durations;
    m_variantCounts = brief.variantCounts;
    m_prompt = brief.prompt;
    showNegative = brief.showNegative;
    negativePrompt = brief.negativePrompt;
    tone = brief.tone;
    brandOn = brief.brandOn;
    logoOn = brief.logoOn;
    coloursOn = brief.coloursOn;
    stylePreset = brief.stylePreset;
    copyOn = brief.copyOn;
    cta = brief.cta;
    m_layer = brief.layer;
    m_references = brief.references;
    m_sourceImage = brief.sourceImage;
    m_selected = brief.selected;
}

bool StudioComposerController::holdsDraft() const
{
    if (m_status != StudioJobStatus::draft || m_runId)
        return false;
    // Blank text does not count, and neither do settings such as mode, tone or placements: a
    // prompt of two spaces with a default layer is no draft.
    return !m_prompt.trimmed().isEmpty() || !negativePrompt.trimmed().isEmpty() || !(m_layer == StudioTextLayer())
        || !m_references.isEmpty() || m_sourceImage.has_value();
}

void StudioComposerController::showComposer()
{
    if (m_view == StudioView::composer)
        return;
    m_view = StudioView::composer;
    notify();
}
