#pragma once

#include "src/app/shell/pending_count.h"
#include "src/app/shell/shell_types.h"
#include "src/widgets/ds/ds_animation.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

class DsIconButton;
class ShellScope;

// One tab of the agent dock's header: its caption, the count badge when it has one, and the
// active fill.
class DockTabButton : public QAbstractButton {
    Q_OBJECT
public:
    DockTabButton(DockTab tab, QWidget *parent = nullptr);

    DockTab tab() const { return m_tab; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The number on the badge; 0 shows none.
    void setBadge(int count);
    int badge() const { return m_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DockTab m_tab;
    bool m_active = false;
    int m_badge = 0;
    Animated<qreal> m_fill{this, 200}; // 0 transparent .. 1 the active fill
};

// The panel at the right edge of the desktop shell in which the user talks to the agent about
// the selected client: the tabs Agent (the client's chat), Approvals (its pending actions, with
// their count) and Activity, with buttons that move the chat to the full-page session and close
// the dock. It keeps nothing itself: the tab and the chat are the shell controller's.
class AgentDock : public QWidget {
    Q_OBJECT
public:
    AgentDock(ShellScope &scope, PendingCountWatch pendingWatch, QWidget *parent = nullptr);

    // The caption of a tab: "Agent", "Approvals", "Activity".
    static QString caption(DockTab tab);

    DockTabButton *tabButton(DockTab tab) const;
    DsIconButton *expandButton() const { return m_expand; }
    DsIconButton *closeButton() const { return m_close; }
    // The page under the header: the current tab's content (empty when its panel is not there).
    QWidget *page() const { return m_page; }
    DockTab shownTab() const { return m_shownTab; }
    // While parked (the phone layout shows instead of the desktop body) the dock follows no
    // change; unparked, it shows what the controller names.
    void setParked(bool parked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QWidget *makePage(DockTab tab, const QString &projectId);

    ShellScope &m_scope;
    PendingCount *m_pending = nullptr;
    QList<DockTabButton *> m_tabs;
    DsIconButton *m_expand = nullptr;
    DsIconButton *m_close = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_page;
    QString m_pageKey;
    DockTab m_shownTab = DockTab::agent;
    bool m_parked = false;
};

// The Activity tab: the heading "AUDIT TRAIL" and a line saying that the audit trail is not
// available yet. It reads no data.
QWidget *makeDockActivityFeed(QWidget *parent);
