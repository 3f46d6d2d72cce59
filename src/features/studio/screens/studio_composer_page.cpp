#include "src/features/studio/screens/studio_composer_page.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/screens/studio_composer_header.h"
#include "src/features/studio/services/studio_service.h"
#include "src/widgets/ds/page_focus.h"
#include "src/design/reduced_motion.h"
#include "src/widgets/ds/prepared_file_dialog.h"
#include "src/widgets/ds/typed_drafts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

StudioTimerSource *timersForTesting = nullptr;

bool isGenerateKey(const QKeyEvent *event)
{
    // Return and the keypad's Enter, with Ctrl and nothing else.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::ControlModifier;
}

// Ctrl+Enter anywhere inside the composer generates, before any field takes the key.
class GenerateKey : public QObject {
public:
    GenerateKey(QWidget *scope, StudioComposerController &controller)
        : QObject(scope), m_scope(scope), m_controller(controller)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != m_scope && !m_scope->isAncestorOf(widget)))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isGenerateKey(key))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            key->accept(); // the key comes to the composer as a key press, not a shortcut elsewhere
            return true;
        }
        m_controller.generate(); // key repeats generate again
        return true;
    }

private:
    QWidget *m_scope;
    StudioComposerController &m_controller;
};

} // namespace

void StudioComposerPage::setTimerSourceForTesting(StudioTimerSource *source)
{
    timersForTesting = source;
}

std::shared_ptr<ProjectStudioBackend> StudioComposerPage::_backendFor(StudioService *service, const Project &project)
{
    if (!service)
        return nullptr;
    return std::make_shared<ProjectStudioBackend>(*service, project.id, project.organisationId);
}

std::pair<int, int> StudioComposerPage::sideWidths(int width)
{
    return width < kWideFrom ? std::pair(284, 276) : std::pair(320, 300);
}

StudioComposerPage::StudioComposerPage(Project project, StudioService *service, StudioComposerParts parts,
                                       StudioNoticeHost notice, QWidget *parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_service(service)
    , m_parts(std::move(parts))
    , m_notice(std::move(notice))
    , m_controller(std::make_unique<StudioComposerController>(
          _backendFor(service, m_project), timersForTesting ? *timersForTesting : StudioTimerSource::system()))
{
    setObjectName(QStringLiteral("studio-composer-page"));
    prepared_file_dialog::prepareAhead(this); // for uploads' and downloads' file dialogs
    reduced_motion::readAhead();                // for the studio's animations
    StudioComposerController &controller = *m_controller;
    const bool offline = !m_service;
    if (m_parts.drafts) {
        if (const std::shared_ptr<StudioDraftBrief> brief = m_parts.drafts->findRecord<StudioDraftBrief>(studioBriefDraftKey(m_project.id)))
            controller.restoreDraft(*brief);
    }

    StudioComposerHeader::Actions actions;
    actions.projectName = m_project.name;
    actions.offline = offline;
    if (offline) {
        // The features behind these buttons need the studio's back end.
        actions.library = [this] { studioNotYet(this, m_notice, QStringLiteral("The library offline")); };
        actions.brandKit = [this] { studioNotYet(this, m_notice, QStringLiteral("Editing the brand kit offline")); };
        actions.versions = [this] { studioNotYet(this, m_notice, QStringLiteral("Versions offline")); };
    } else {
        if (m_parts.library)
            actions.library = [&controller] { controller.showLibrary(); };
        if (m_parts.editBrandKit)
            actions.brandKit = [this] { m_parts.editBrandKit(this, *m_controller, *m_service); };
        if (m_parts.showVersions)
            actions.versions = [this] { m_parts.showVersions(this, *m_controller); };
    }
    m_header = new StudioComposerHeader(controller, std::move(actions), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    new GenerateKey(this, controller);
    // Tab walks the header, then the columns from left to right, each from top to bottom, also
    // past the thumbnails, rows and tiles the columns add as the brief changes.
    page_focus::keepReadingOrder(this);

    connect(&controller, &StudioComposerController::changed, this, [this] {
        if (int(m_controller->view()) != m_shownView)
            rebuildBody();
    });
    rebuildBody();
}

StudioComposerPage::~StudioComposerPage()
{
    // A draft waits for the client's next page, also one kept aside under an open run; a run is
    // in the library.
    if (m_parts.drafts) {
        const QString key = studioBriefDraftKey(m_project.id);
        if (!m_controller->runId())
            *m_parts.drafts->record<StudioDraftBrief>(key) = m_controller->draftBrief();
        else if (const std::optional<StudioDraftBrief> &aside = m_controller->draftAside())
            *m_parts.drafts->record<StudioDraftBrief>(key) = *aside;
        else
            m_parts.drafts->forget(key);
    }
    // The columns and the header (a replaced body too) watch the controller: they go first,
    // then the controller ends its timers and streams.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_controller->dispose();
}

void StudioComposerPage::rebuildBody()
{
    StudioComposerController &controller = *m_controller;
    m_shownView = int(controller.view());
    // A change of view made from the keyboard (Return on "Library", on a run in the library, on
    // the way back) puts the keyboard into the view shown, as a section change does.
    QWidget *keyboard = QApplication::focusWidget();
    const bool enterView = m_body && (!keyboard || keyboard == window() || isAncestorOf(keyboard));
    if (m_body) {
        // Meanwhile the page holds the keyboard, so that hiding the old view does not hand it to
        // whatever widget comes next in the window.
        if (m_body->isAncestorOf(keyboard))
            setFocus(Qt::OtherFocusReason);
        // A view inside the old body may have asked for the change: it goes once that call ends.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("studio-body"));
    static_cast<QVBoxLayout *>(layout())->addWidget(m_body, 1);
    const auto make = [&](const StudioComposerParts::Column &factory, const QString &name) -> QWidget * {
        if (QWidget *made = factory ? factory(controller, m_project, m_body) : nullptr)
            return made;
        auto *empty = new QWidget(m_body); // a column still to come
        empty->setObjectName(name);
        return empty;
    };
    m_brief = m_stage = m_output = m_library = nullptr;
    if (enterView) {
        // Once the new view has been laid out and shown, unless the keyboard went elsewhere.
        QTimer::singleShot(0, m_body, [this, body = QPointer<QWidget>(m_body)] {
            QWidget *now = QApplication::focusWidget();
            if (body && body == m_body && body->isVisible() && (!now || now == window() || now == this
                                                                || m_header->isAncestorOf(now))) {
                page_focus::chainInReadingOrder(this);
                page_focus::enter(body);
            }
        });
    }
    if (controller.view() == StudioView::library) {
        auto *stack = new QVBoxLayout(m_body);
        stack->setContentsMargins(0, 0, 0, 0);
        m_library = make(m_parts.library, QStringLiteral("studio-library-view"));
        stack->addWidget(m_library);
        return;
    }
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_brief = make(m_parts.briefPanel, QStringLiteral("studio-brief-column"));
    m_stage = make(m_parts.stage, QStringLiteral("studio-stage-column"));
    m_output = make(m_parts.outputPanel, QStringLiteral("studio-output-column"));
    row->addWidget(m_brief);
    row->addWidget(m_stage, 1);
    row->addWidget(m_output);
    applyWidths();
}

void StudioComposerPage::applyWidths()
{
    if (!m_brief || !m_output)
        return;
    const auto [brief, output] = sideWidths(width());
    m_brief->setFixedWidth(brief);
    m_output->setFixedWidth(output);
}

void StudioComposerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidths();
}
