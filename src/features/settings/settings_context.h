#pragma once

#include "cloud/auth.h"
#include "src/features/settings/models/ai_usage.h"
#include "src/features/settings/services/support_service.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class ThemeController;
class TypedDrafts;
class OrganisationService;
struct Organisation;

// What the settings screen needs from the rest of the application. The root fills it from its
// services; tests replace single calls to make them fail.
struct SettingsContext {
    // The signed-in user, if any.
    std::function<std::optional<cloud::User>()> currentUser;
    std::function<QCoro::Task<>(QString email)> sendPasswordReset;
    // The full sign-out (events, steps before sign-out, then the sign-in ends).
    std::function<QCoro::Task<>()> signOut;
    // Ends the sign-in on this device without anything else; cannot fail.
    std::function<void()> endLocalSignIn;
    std::function<QCoro::Task<>()> deleteAccount;
    std::function<QCoro::Task<QVariantMap>()> exportMyData;
    std::function<QCoro::Task<>(QString organisationId, QString name)> renameOrganisation;
    ThemeController *theme = nullptr;

    // The shell's settings group and the way to change it; the page is told of changes through
    // SettingsPage::showGroup.
    std::function<std::optional<QString>()> settingsGroup;
    std::function<void(const QString &slug)> selectSettingsGroup;
    // Puts the rail and the body side by side (the shell's sub-rail scaffold); takes both.
    std::function<QWidget *(QWidget *rail, QWidget *body, qreal railWidth, QWidget *parent)> frame;
    // The members screen of an organisation; none: the group shows an empty page.
    std::function<QWidget *(const Organisation &organisation, QWidget *parent)> membersScreen;
    // Opens a legal document over the window (true: the terms, false: the privacy policy).
    std::function<void(QWidget *anchor, bool terms)> openLegal;
    std::function<void(QWidget *anchor, const QString &text, int ms)> notice;

    // The organisation's own provider key (the AI-provider page), as the key service answers.
    std::function<QCoro::Task<AgentKeyStatus>(QString organisationId)> agentKeyStatus;
    std::function<QCoro::Task<std::optional<QString>>(QString apiKey, QString organisationId)> setAgentKey;
    std::function<QCoro::Task<>(QString organisationId)> removeAgentKey;
    // The organisation's AI usage summary (the meter below the key).
    std::function<QCoro::Task<AiUsageSummary>(QString organisationId)> fetchAiUsage;
    // Opens a paid support request for the organisation (the payment page is opened by the panel).
    std::function<QCoro::Task<SupportRequestDraft>(QString organisationId, QString subject, QString message)> createSupportRequest;
    // Where what is typed on the settings pages outlives them (none: it goes with its page).
    std::shared_ptr<TypedDrafts> drafts;
};
