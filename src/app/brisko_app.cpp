#include "src/app/brisko_app.h"

#include "src/app/campaigns_section.h"
#include "src/app/home_section.h"
#include "src/app/reports_section.h"
#include "src/design/button_keys.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/text_limits.h"

#include "src/app/agent_chat_install.h"
#include "src/app/routes/app_router_delegate.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/rails/client_rail.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_preferences.h"
#include "src/app/shell/shell_chrome_install.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/sub_rail_scaffold.h"
#include "src/app/shell/toast_overlay.h"
#include "src/core/firebase/firebase_services.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/accounts/models/legal_document.h"
#include "src/features/accounts/screens/legal_document_screen.h"
#include "src/features/accounts/screens/team_members_screen.h"
#include "src/features/accounts/services/privacy_service.h"
#include "src/features/integrations/controllers/integration_controller.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/screens/integrations_page.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/screens/knowledge_page.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/settings/screens/settings_page.h"
#include "src/features/settings/services/agent_key_service.h"
#include "src/features/settings/services/ai_usage_service.h"
#include "src/features/settings/services/feedback_service.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/features/settings/settings_context.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/composer/studio_draft_brief.h"
#include "src/features/studio/dialogs/studio_placement_board.h"
#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/screens/studio_panel_parts.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/stage/studio_stage.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/features/update/widgets/forced_update_gate.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/widgets/ds/typed_drafts.h"
#include "src/widgets/shell/mobile_coming_soon_dialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QVBoxLayout>

BriskoApp::BriskoApp(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions,
                     QWidget *parent)
    : QWidget(parent)
    , m_services(std::make_unique<ServiceTree>(auth, firestore, functions))
    , m_registry(std::make_unique<ShellRegistry>())
{
    // The application speaks English (United States) only, whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setLocale(QLocale());
    // Every button of the program, not only the kit's, is pressed by Return as by Space.
    button_keys::install(QCoreApplication::instance());
    // A scroll area holding controls is passed by Tab; one without shows the focus ring.
    scroll_area_keys::install(QCoreApplication::instance());
    // The keyboard stays on a control nearby when the one that has it goes.
    focus_handover::guardWindow(this);
    // Every editor stops at a limit: its field's own, or the one for text nothing stores.
    text_limits::install(QCoreApplication::instance());
    setWindowTitle(QStringLiteral("Brisko"));
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);

    ServiceTree &tree = *m_services;
    // The shell and theme controllers first: the preferences restore into them.
    ShellController &shell = tree.get<ShellController>();
    ThemeController &theme = tree.get<ThemeController>();
    m_preferences = std::make_unique<ShellPreferences>(shell, theme);
    m_preferences->start();

    ActiveTheme::instance().follow(&theme);
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        setPalette(ActiveTheme::paletteFor(AppTheme::of(this)));
        update();
    });
    setPalette(ActiveTheme::paletteFor(AppTheme::of(this)));

    m_context = std::make_unique<ShellContext>(ShellContext{
        tree.get<FirebaseServices>(),
        tree.get<AuthService>(),
        tree.get<AuthController>(),
        tree.get<OrganisationService>(),
        tree.get<OrganisationController>(),
        tree.get<ProjectService>(),
        tree.get<ChatService>(),
        shell,
        theme,
        *m_registry,
    });

    // Transient notices float at the foot of the window, inside the theme's toast insets.
    m_registry->setNoticeShower([](QWidget *anchor, const QString &text, int ms) { ToastOverlay::show(anchor, text, ms); });

    const ShellChromeServices chrome = shellChromeServices(tree);
    installShellChrome(*m_registry, chrome);

    // The client rail with its chats, and the narrow section rail that stands in for it.
    RailDeps railDeps;
    railDeps.projects = &tree.get<ProjectController>();
    railDeps.pending = chrome.pending;
    FirebaseServices *firebase = &tree.get<FirebaseServices>();
    railDeps.openMobileApp = [firebase, &shell](QWidget *anchor) {
        MobileComingSoonDialog::open(anchor, *firebase, shell.organisationId());
    };
    rails::install(*m_registry, railDeps);

    // The connections page of the selected client, in the desktop section and the phone's tab;
    // its services are looked up when it is first shown.
    auto connections = std::make_shared<std::unique_ptr<ConnectionsContext>>();
    const auto connectionsOf = [&tree, connections]() -> ConnectionsContext & {
        if (!*connections) {
            *connections = std::make_unique<ConnectionsContext>(ConnectionsContext{
                tree.get<IntegrationService>(), tree.get<IntegrationController>(), tree.get<OAuthServiceRegistry>(),
                tree.get<FirebaseServices>().functions(),
                [](QWidget *anchor, const QString &text, int ms) { ToastOverlay::show(anchor, text, ms); }});
        }
        return **connections;
    };
    m_registry->setSectionScreen(ShellSection::connections, [connectionsOf](ShellScope &scope, QWidget *parent) -> QWidget * {
        const std::optional<Project> project = scope.selectedProject();
        return project ? new IntegrationsPage(connectionsOf(), project->id, parent) : nullptr;
    });
    m_registry->setProjectPanel(ShellRegistry::ProjectPanel::connections,
                                [connectionsOf](ShellContext &, const QString &projectId, QWidget *parent) -> QWidget * {
                                    return new IntegrationsPage(connectionsOf(), projectId, parent);
                                });

    // The campaign manager of the selected client shares the connections' services.
    installCampaignsSection(*m_registry, tree, connectionsOf);

    // The settings screen follows the shell's settings group.
    m_settings = std::make_unique<SettingsContext>();
    {
        SettingsContext &settings = *m_settings;
        AuthService &auth = tree.get<AuthService>();
        PrivacyService &privacy = tree.get<PrivacyService>();
        OrganisationService &organisations = tree.get<OrganisationService>();
        FirebaseServices &firebase = tree.get<FirebaseServices>();
        settings.currentUser = [&auth] { return auth.currentUser(); };
        settings.sendPasswordReset = [&auth](QString email) { return auth.sendPasswordReset(std::move(email)); };
        settings.signOut = [&auth] { return auth.signOut(); };
        settings.endLocalSignIn = [&firebase] { firebase.auth().signOut(); };
        settings.deleteAccount = [&privacy] { return privacy.deleteAccount(); };
        settings.exportMyData = [&privacy] { return privacy.exportMyData(); };
        settings.renameOrganisation = [&organisations](QString id, QString name) {
            return organisations.renameOrganisation(std::move(id), std::move(name));
        };
        settings.theme = &theme;
        settings.settingsGroup = [&shell] { return shell.settingsGroup(); };
        settings.selectSettingsGroup = [&shell](const QString &slug) { shell.selectSettingsGroup(slug); };
        settings.frame = [&shell](QWidget *rail, QWidget *body, qreal width, QWidget *parent) -> QWidget * {
            return new SubRailScaffold(rail, body, width, &shell, parent);
        };
        settings.openLegal = [](QWidget *anchor, bool terms) {
            LegalDocumentScreen::open(anchor, terms ? LegalDocumentKind::Terms : LegalDocumentKind::Privacy);
        };
        settings.notice = [](QWidget *anchor, const QString &text, int ms) { ToastOverlay::show(anchor, text, ms); };
        // The address being typed outlives the members screen: it is there again when the
        // screen is made again.
        std::shared_ptr<TypedDrafts> drafts = tree.typedDrafts();
        settings.drafts = drafts;
        settings.membersScreen = [&firebase, &auth, drafts](const Organisation &organisation, QWidget *parent) -> QWidget * {
            return new TeamMembersScreen(firebase, auth, organisation,
                                         [](QWidget *anchor, const QString &text, int ms) { ToastOverlay::show(anchor, text, ms); },
                                         drafts, parent);
        };
        // The AI-provider page's own key client; it is no shared service of the tree.
        auto keys = std::make_shared<AgentKeyService>(firebase);
        settings.agentKeyStatus = [keys](QString organisationId) { return keys->status(std::move(organisationId)); };
        settings.setAgentKey = [keys](QString apiKey, QString organisationId) {
            return keys->setKey(std::move(apiKey), std::move(organisationId));
        };
        settings.removeAgentKey = [keys](QString organisationId) { return keys->removeKey(std::move(organisationId)); };
        settings.fetchAiUsage = [&firebase](QString organisationId) {
            return fetchAiUsage(firebase, std::optional<QString>(std::move(organisationId)));
        };
        auto support = std::make_shared<SupportService>(firebase);
        settings.createSupportRequest = [support](QString organisationId, QString subject, QString message) {
            return support->createRequest(std::move(organisationId), std::move(subject), std::move(message));
        };
    }
    m_registry->setSectionScreen(ShellSection::settings, [this](ShellScope &scope, QWidget *parent) -> QWidget * {
        auto *page = new SettingsPage(*m_settings, scope.organisation(), parent);
        ShellController &shell = scope.context().shell;
        connect(&shell, &ShellController::changed, page, [page, &shell] { page->showGroup(shell.settingsGroup()); });
        return page;
    });

    // The updater follows the release document from the first build for the life of the process.
    tree.get<UpdateController>().start();

    // The chrome bar's Feedback entry: one document per message, with where the user is and the
    // running version the updater knows.
    m_registry->setFeedbackOpener([&tree, &shell](QWidget *anchor) {
        AuthService &auth = tree.get<AuthService>();
        FirebaseServices &firebase = tree.get<FirebaseServices>();
        UpdateController &updates = tree.get<UpdateController>();
        feedback::FeedbackSource source;
        source.currentUser = [&auth] { return auth.currentUser(); };
        source.place = [&shell] {
            return feedback::Place{shell.organisationId(), shell.projectId(), toWire(shell.section())};
        };
        source.appVersion = [&updates] { return updates.appVersion(); };
        source.add = [&firebase](QVariantMap document) { return feedback::add(firebase, std::move(document)); };
        feedback::FeedbackDialog::open(anchor, std::move(source));
    });

    // The knowledge section shows the selected client's cards; the section host makes the page
    // again when the client changes.
    ShellRegistry &registry = *m_registry;
    // Pages show their notices through the shell's notice area.
    const auto notice = [&registry](QWidget *anchor, const QString &text, int ms) {
        if (const auto &show = registry.noticeShower())
            show(anchor, text, ms);
    };
    registry.setSectionScreen(ShellSection::knowledge, [&tree, notice](ShellScope &scope, QWidget *parent) -> QWidget * {
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        return new KnowledgePage(tree.get<KnowledgeService>(), tree.get<KnowledgeController>(), project->id, project->name,
                                 notice, parent);
    });
    // The studio section: the selected client's composer, bound to the studio service. Each
    // client's draft brief outlives its page in the program's typed drafts.
    registry.setSectionScreen(ShellSection::studio, [&tree, notice](ShellScope &scope, QWidget *parent) -> QWidget * {
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        StudioComposerParts parts = studioPanelParts(&tree.get<KnowledgeService>(), notice);
        parts.drafts = tree.typedDrafts();
        // The stage's "Add to campaign" opens the publishing wizard, "Placement board" the board of its run.
        AddToCampaignsServices publishing;
        publishing.studio = &tree.get<StudioService>();
        publishing.campaigns = &tree.get<CampaignService>();
        publishing.creatives = &tree.get<CreativeService>();
        publishing.enterTikTokIdentity = &showEnterTikTokIdentityDialog;
        StudioStageOpeners openers;
        openers.addToCampaign = studioAddToCampaignOpener(publishing);
        parts.stage = [notice, openers](StudioComposerController &controller, const Project &client, QWidget *column) -> QWidget * {
            StudioStageOpeners stageOpeners = openers;
            stageOpeners.placementBoard = [notice, name = client.name](QWidget *context, StudioComposerController &c) {
                studioShowPlacementBoard(context, c, name, std::nullopt, notice);
            };
            return new StudioStage(controller, client.name, stageOpeners, notice, column);
        };
        // The header's "Library": the project's runs, which open on the stage or go to campaigns.
        StudioLibraryServices library;
        library.publishing = publishing;
        library.notice = notice;
        library.placementBoard = [notice, name = project->name](QWidget *context, StudioComposerController &c, const StudioJob &run) {
            studioShowPlacementBoard(context, c, name, run, notice);
        };
        parts.library = studioLibraryPart(std::move(library));
        return new StudioComposerPage(*project, &tree.get<StudioService>(), std::move(parts), notice, parent);
    });
    // The composer's first making loads the studio's shipped type faces and the toolkit's picture
    // decoders, long enough to feel: they load on a worker, then the page is made ahead while the
    // window rests, and a change to the studio only shows it.
    registry.setMadeAhead(ShellSection::studio, [] {
        StudioTextPainter::registerFonts();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadWrite);
        QImage(1, 1, QImage::Format_ARGB32).save(&buffer, "PNG");
        buffer.seek(0);
        QImageReader(&buffer, "png").read();
    });
    // The organisation section: every client of the organisation, the first screen after signing
    // in. The page follows the shell's project list while the section stays open.
    registry.setSectionScreen(ShellSection::organisation, [&tree](ShellScope &scope, QWidget *parent) -> QWidget * {
        ShellController &shell = scope.context().shell;
        AuthService &auth = tree.get<AuthService>();
        HomeDashboardService &dashboard = tree.get<HomeDashboardService>();
        ProjectController &projects = tree.get<ProjectController>();
        OrganisationHomeContext context{
            tree.get<IntegrationService>(),
            tree.get<CampaignActionService>(),
            [&dashboard](QString projectId) { return dashboard.fetchSeries(std::move(projectId)); },
            [&auth] {
                const std::optional<cloud::User> user = auth.currentUser();
                return user ? user->displayName : QString();
            },
            [&shell](const QString &projectId) { shell.selectProject(projectId, ShellSection::home); },
            [&projects](QWidget *host, QString organisationId) {
                return CreateProjectDialog::show(host, projects, std::move(organisationId));
            },
        };
        auto *page = new OrganisationHomePage(std::move(context), scope.organisation(), scope.projects(), parent);
        connect(&scope, &ShellScope::changed, page, [page, &scope] { page->setData(scope.organisation(), scope.projects()); });
        return page;
    });
    // The palette's KNOWLEDGE group: the accepted cards by title, tagged with their category.
    registry.setPaletteSource(ShellRegistry::PaletteGroup::knowledge,
                              [&tree](ShellContext &, const QString &projectId, std::function<void(QList<ShellRegistry::PaletteRow>)> onRows) {
        return tree.get<KnowledgeService>().watchAccepted(projectId, [onRows](const QList<KnowledgeCard> &cards) {
            QList<ShellRegistry::PaletteRow> rows;
            for (const KnowledgeCard &card : cards)
                rows.append({card.title, categoryLabel(card.category).toUpper()});
            onRows(rows);
        }, [](const cloud::Error &error) {
            qWarning().noquote() << "[knowledge] the palette's cards stream failed:" << error.code() << error.message();
        });
    });

    // The client's home dashboard.
    installHomeSection(registry, tree);

    // The reports of the selected client, in the desktop section, the phone's tab and the palette.
    installReportsSection(registry, tree);

    // The agent chat: the session section, the dock's Agent tab and the phone's Session tab.
    installAgentChat(registry, tree);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

BriskoApp::~BriskoApp()
{
    // The page goes before the controllers it watches; then the preferences and the router.
    delete m_updateGate; // and the page inside it
    m_updateGate = nullptr;
    m_gate = nullptr;
    if (m_preferences)
        m_preferences->dispose();
    if (m_router)
        m_router->dispose();
}

QCoro::Task<> BriskoApp::finishBeforeQuit()
{
    // The same steps a sign-out runs, without signing out.
    co_await m_services->get<AuthService>().runStepsBeforeSignOut();
}

void BriskoApp::start(const QString &initialLocation)
{
    if (m_gate)
        return;
    m_router = std::make_unique<AppRouterDelegate>(m_services->get<ShellController>());
    m_router->setInitialLocation(initialLocation);
    m_gate = new AuthGate(*m_context, this);
    m_updateGate = new ForcedUpdateGate(m_gate, &m_services->get<UpdateController>(), this);
    layout()->addWidget(m_updateGate);
}
