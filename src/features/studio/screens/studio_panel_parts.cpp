/*
 * Fills a set of factories and dialog callbacks with the real panels and dialogs, without building
 * a widget itself. Each callback runs later and works on the controller it is handed, and the
 * asset calls are taken from that controller's backend at that moment, so nothing here is tied to
 * one project. The stage, the library view and the draft store are left unset.
 */
#include "src/features/studio/screens/studio_panel_parts.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_asset_dialogs.h"
#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_output_panel.h"

namespace {

// The calls of the composer's project; only asked for while the composer has its backend.
StudioAssetCalls callsOf(StudioComposerController &controller)
{
    // The backend is dereferenced here, so a new caller must first know that the composer has one.
    return StudioAssetCalls::of(*controller.backend());
}

} // namespace

StudioComposerParts studioPanelParts(KnowledgeService *knowledge, StudioNoticeHost notice)
{
    StudioComposerParts parts;
    StudioBriefDialogs dialogs;
    dialogs.upload = [notice](QWidget *context, StudioComposerController &controller, QString purpose) {
        return studioUploadImage(context, controller, callsOf(controller), notice, std::move(purpose));
    };
    dialogs.library = [notice](QWidget *context, StudioComposerController &controller, QString purpose) {
        return studioPickFromLibrary(context, controller, callsOf(controller), notice, std::move(purpose));
    };
    dialogs.products = [notice](QWidget *context, StudioComposerController &controller, QString purpose) {
        return studioPickShopifyProduct(context, controller, callsOf(controller), notice, std::move(purpose));
    };
    dialogs.editBrandKit = [notice](QWidget *context, StudioComposerController &controller) {
        studioEditBrandKit(context, controller, callsOf(controller), notice);
    };
    // Copies `dialogs` as it stands here, so each dialog has to be set above this line; one set
    // later would not reach the panel. `knowledge` is kept as a plain pointer and must outlive the
    // parts.
    parts.briefPanel = [knowledge, notice, dialogs](StudioComposerController &controller, const Project &project,
                                                    QWidget *parent) -> QWidget * {
        return new StudioBriefPanel(controller, project.id, project.name, knowledge, dialogs, notice, parent);
    };
    parts.outputPanel = [](StudioComposerController &controller, const Project &, QWidget *parent) -> QWidget * {
        return new StudioOutputPanel(controller, parent);
    };
    parts.editBrandKit = [notice](QWidget *anchor, StudioComposerController &controller, StudioService &) {
        studioEditBrandKit(anchor, controller, callsOf(controller), notice);
    };
    parts.showVersions = [](QWidget *anchor, StudioComposerController &controller) { studioShowVersions(anchor, controller); };
    return parts;
}
