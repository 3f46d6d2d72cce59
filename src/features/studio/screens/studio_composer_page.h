#pragma once

#include "src/features/accounts/models/project.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ProjectStudioBackend;
class StudioComposerController;
class TypedDrafts;
class StudioComposerHeader;
class StudioService;
class StudioTimerSource;

// What the composer page shows that other studio work builds: the three columns, the library
// view and the brand-kit and versions dialogs. A column without a factory stays empty; with the
// studio service, a header button without its target is not shown.
struct StudioComposerParts {
    using Column = std::function<QWidget *(StudioComposerController &controller, const Project &project, QWidget *parent)>;
    Column briefPanel;
    Column stage;
    Column outputPanel;
    Column library;
    std::function<void(QWidget *anchor, StudioComposerController &controller, StudioService &service)> editBrandKit;
    std::function<void(QWidget *anchor, StudioComposerController &controller)> showVersions;
    // Where the client's draft brief waits while no page shows it; none: it goes with the page.
    std::shared_ptr<TypedDrafts> drafts;
};

// The studio section of one client: the header over the composer's three columns (brief,
// stage, output) or the library. The page owns the client's composer controller; the shell
// makes a new page for another client, so a switch ends the controller with its timers and
// streams. Without the studio service the composer works offline (simulated runs) and the
// header's library, brand-kit and versions buttons say so.
class StudioComposerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1040;

    StudioComposerPage(Project project, StudioService *service, StudioComposerParts parts, StudioNoticeHost notice,
                       QWidget *parent = nullptr);
    ~StudioComposerPage() override;

    const Project &project() const { return m_project; }
    StudioComposerController &controller() const { return *m_controller; }
    StudioComposerHeader *header() const { return m_header; }
    // The columns of the composer view (null in the library view).
    QWidget *briefColumn() const { return m_brief; }
    QWidget *stageColumn() const { return m_stage; }
    QWidget *outputColumn() const { return m_output; }
    QWidget *libraryView() const { return m_library; }

    // The side columns' widths for the width the page has: 284 and 276 below 1040, else 320 and 300.
    static std::pair<int, int> sideWidths(int width);

    // The backend of a project over the studio service; none without the service.
    static std::shared_ptr<ProjectStudioBackend> _backendFor(StudioService *service, const Project &project);

    // The timers the pages made from now on use (none: the event loop's). For tests.
    static void setTimerSourceForTesting(StudioTimerSource *source);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    void applyWidths();

    Project m_project;
    StudioService *m_service;
    StudioComposerParts m_parts;
    StudioNoticeHost m_notice;
    std::unique_ptr<StudioComposerController> m_controller;
    StudioComposerHeader *m_header;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_brief;
    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_output;
    QPointer<QWidget> m_library;
    int m_shownView = -1;
};
