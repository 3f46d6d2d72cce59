#pragma once

#include "src/features/studio/screens/studio_composer_page.h"

class KnowledgeService;

// The composer page's side columns and header dialogs: the brief panel (reading the project's
// accepted knowledge through `knowledge`, which may be absent), the output panel, the brand kit
// and the versions. Notices go to `notice`.
StudioComposerParts studioPanelParts(KnowledgeService *knowledge, StudioNoticeHost notice);
