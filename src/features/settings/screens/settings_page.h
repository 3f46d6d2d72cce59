#pragma once

#include "src/features/accounts/models/organisation.h"
#include "src/features/settings/models/settings_group.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

struct SettingsContext;
class QVBoxLayout;
class QScrollArea;

// One entry of the settings rail: icon, label, highlighted when selected or under the pointer.
class SettingsRailItem : public QAbstractButton {
    Q_OBJECT
public:
    SettingsRailItem(SettingsGroup group, bool selected, QWidget *parent = nullptr);
    SettingsGroup group() const { return m_group; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SettingsGroup m_group;
    bool m_selected;
    bool m_hovered = false;
};

// The settings screen: the rail of groups with its search, and the selected group's page. The
// selected group is the shell's; showGroup() follows it.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(SettingsContext &context, Organisation organisation, QWidget *parent = nullptr);

    // Shows the group of the slug (account for an unknown one); the same group keeps its page.
    void showGroup(const std::optional<QString> &slug);
    SettingsGroup group() const { return m_group; }
    QWidget *groupPage() const { return m_groupPage; }
    QList<SettingsRailItem *> railItems() const;
    QString railQuery() const { return m_query; }
    void setRailQuery(const QString &query);

private:
    void rebuildRail();
    void rebuildBody();
    // Puts the keyboard on the group page's first control.
    void focusGroupPage();

    SettingsContext &m_context;
    Organisation m_organisation;
    SettingsGroup m_group = SettingsGroup::account;
    QString m_query;
    QWidget *m_railList = nullptr;
    QVBoxLayout *m_railLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_groupPage;
};
