#pragma once

#include "cloud/auth.h"
#include "src/features/accounts/models/organisation.h"
#include "src/features/settings/models/settings_group.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

struct SettingsContext;
class CampaignToggle;
class DsRowAction;
class DsText;
class BriskoButton;
class BriskoTextField;
class QVBoxLayout;

// The page of one settings group.
QWidget *makeSettingsGroupPage(SettingsGroup group, SettingsContext &context, const Organisation &organisation,
                               QWidget *parent);

// The frame most group pages share: the page header (title size 24), a gap of 28, the content.
class SettingsPageFrame : public QWidget {
    Q_OBJECT
public:
    SettingsPageFrame(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    // The small muted line under the sections (notices); hidden while empty.
    DsText *addNoticeLine();

private:
    QVBoxLayout *m_content;
};

// The user's profile, session and deletion of the account.
class SettingsAccountPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsAccountPage(SettingsContext &context, QWidget *parent = nullptr);
    static QString displayName(const std::optional<cloud::User> &user);

    bool isBusy() const { return m_busy; }
    QString notice() const;
    BriskoButton *signOutButton() const { return m_signOut; }
    // The deletion after the confirmation was answered yes.
    QCoro::Task<> deleteConfirmed();
    QCoro::Task<> resetPassword(QString email);

private:
    QCoro::Task<> confirmAndDelete();
    void setBusy(bool busy);
    void setNotice(const QString &text);

    SettingsContext &m_context;
    bool m_busy = false;
    DsText *m_notice = nullptr;
    BriskoButton *m_signOut = nullptr;
    QList<DsRowAction *> m_actions;
};

// The organisation's name, creation date and the user's role in it.
class SettingsGeneralPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsGeneralPage(SettingsContext &context, Organisation organisation, QWidget *parent = nullptr);
    bool isOwner() const { return m_owner; }
    QString shownName() const;
    QString error() const;
    // Renames to the text (trimmed); the same name or an empty one does nothing.
    QCoro::Task<> rename(QString text);
    // "Rename": asks for the new name in the "Rename organisation" dialog, then renames.
    QCoro::Task<> askRename();

private:
    void refresh();
    SettingsContext &m_context;
    Organisation m_organisation;
    bool m_owner = false;
    std::optional<QString> m_savedName;
    class DsRow *m_nameRow = nullptr;
    QVBoxLayout *m_nameHolder = nullptr;
    DsText *m_error = nullptr;
};

// Legal documents, the analytics switch and the user's data.
class SettingsPrivacyPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsPrivacyPage(SettingsContext &context, QWidget *parent = nullptr);
    CampaignToggle *analyticsToggle() const { return m_toggle; }
    QString notice() const;
    bool isBusy() const { return m_busy; }
    QCoro::Task<> exportData();
    void setAnalytics(bool enabled);

private:
    void setBusy(bool busy);
    SettingsContext &m_context;
    bool m_busy = false;
    CampaignToggle *m_toggle = nullptr;
    DsRowAction *m_export = nullptr;
    DsText *m_notice = nullptr;
};
