#pragma once

// A client rail over a complete local workspace: one signed-in user in "Acme Agency" with the
// client "Northwind", a scope the test drives, and a chat-rail controller whose undo window
// and reopen delays are short.

#include "tests/features/accounts/sign_in/sign_in_fixture.h"

#include "src/app/shell/rails/client_rail.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/agent/controllers/chat_rail_controller.h"

#include <QDateTime>
#include <QTest>
#include <QThread>

class TestScope : public ShellScope {
public:
    TestScope(ShellContext &context, QString uid, ChatRailController::Timing timing)
        : m_context(context), m_uid(std::move(uid))
        , m_rail(std::make_unique<ChatRailController>(context.chatService, m_uid, timing))
    {
    }

    ShellContext &context() const override { return m_context; }
    const Organisation &organisation() const override { return m_organisation; }
    const QList<Organisation> &organisations() const override { return m_organisations; }
    const QList<Project> &projects() const override { return m_projects; }
    std::optional<Project> selectedProject() const override
    {
        for (const Project &p : m_projects)
            if (m_context.shell.projectId() == p.id)
                return p;
        return std::nullopt;
    }
    const QString &userId() const override { return m_uid; }
    ChatRailController &chatRail() const override { return *m_rail; }
    ChromeGeometry chromeGeometry() const override { return {}; }
    void openPalette(bool) override {}

    void setProjects(const QList<Project> &projects)
    {
        m_projects = projects;
        emit changed();
    }
    // The rail goes away as it does when the body goes (phone layout, sign-out).
    void dropRail() { m_rail.reset(); }

    Organisation m_organisation;
    QList<Organisation> m_organisations;

private:
    ShellContext &m_context;
    QString m_uid;
    QList<Project> m_projects;
    std::unique_ptr<ChatRailController> m_rail;
};

struct RailFixture : SignInFixture {
    cloud::User user;
    Organisation organisation;
    Project project;
    ProjectController projects{projectService};
    std::unique_ptr<TestScope> scope;
    QStringList notices;
    qint64 lastChatMs = 0;

    explicit RailFixture(std::chrono::milliseconds undoWindow = std::chrono::milliseconds(150))
    {
        user = workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana Lopez"));
        organisation = awaitTask(organisationService.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        project = awaitTask(projectService.createProject(organisation.id, QStringLiteral("Northwind"), {}));
        scope = std::make_unique<TestScope>(context, user.uid,
                                            ChatRailController::Timing{std::chrono::milliseconds(5), undoWindow});
        scope->m_organisation = organisation;
        scope->m_organisations = {organisation};
        scope->setProjects({project});
        registry.setNoticeShower([this](QWidget *, const QString &text, int) { notices << text; });
        shell.setStage(ShellStage::ready);
        shell.adoptOrganisation(organisation.id);
    }

    RailDeps deps() { return RailDeps{&projects, {}, {}}; }

    // The rail on its own, shown at a rail's size.
    std::unique_ptr<ClientRail> showRail()
    {
        auto rail = std::make_unique<ClientRail>(*scope, deps());
        rail->resize(260, 700);
        rail->show();
        return rail;
    }

    // A chat of the client, created `title`d; newest last.
    Chat addChat(const QString &title, const QString &projectId = {})
    {
        const QString pid = projectId.isEmpty() ? project.id : projectId;
        // Each chat gets its own creation time, so the newest-first order has no ties.
        while (QDateTime::currentMSecsSinceEpoch() <= lastChatMs)
            QThread::yieldCurrentThread();
        lastChatMs = QDateTime::currentMSecsSinceEpoch();
        Chat chat = awaitTask(chatService.createChat(pid));
        awaitTask(chatService.renameChat(pid, chat.id, title));
        chat.title = title;
        return chat;
    }

    // The titles of the list's chat rows, in order ("pin:" before a pinned row's).
    static QStringList rows(const RailList *list)
    {
        QStringList out;
        for (const RailItem &item : list->items()) {
            switch (item.kind) {
            case RailItem::Kind::chat: out << (item.pinnedGroup ? QStringLiteral("pin:") : QString()) + item.chat.title; break;
            case RailItem::Kind::header:
            case RailItem::Kind::note:
            case RailItem::Kind::showMore: out << item.text; break;
            case RailItem::Kind::client: out << QStringLiteral("client:") + item.project.name; break;
            case RailItem::Kind::gap: break;
            }
        }
        return out;
    }

    bool chatExists(const QString &chatId)
    {
        const auto doc = awaitTask(workspace.fb->chats(project.id).doc(chatId).get());
        return doc.exists();
    }
};
