#include "src/features/studio/screens/studio_panel_parts.h"

#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_output_panel.h"

StudioComposerParts studioPanelParts(KnowledgeService *knowledge, StudioNoticeHost notice)
{
    StudioComposerParts parts;
    parts.briefPanel = [knowledge, notice](StudioComposerController &controller, const Project &project, QWidget *parent) -> QWidget * {
        return new StudioBriefPanel(controller, project.id, project.name, knowledge, StudioBriefDialogs{}, notice, parent);
    };
    parts.outputPanel = [](StudioComposerController &controller, const Project &, QWidget *parent) -> QWidget * {
        return new StudioOutputPanel(controller, parent);
    };
    parts.showVersions = [](QWidget *anchor, StudioComposerController &controller) { studioShowVersions(anchor, controller); };
    return parts;
}
