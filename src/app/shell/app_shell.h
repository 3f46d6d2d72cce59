#pragma once

#include "src/app/shell/shell_types.h"
#include "src/features/accounts/models/organisation.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ShellBody;
struct ShellContext;

// What a signed-in user with an organisation sees: picks the current organisation, classifies
// the window width, and shows the desktop body or, below 768 pixels, the phone layout. The body,
// once built, is kept parked while the phone layout shows, so that widening the window back
// shows it as it was, at once. The controller's corrections (organisation, breakpoint) are made after the current event-loop
// turn, never while laying out.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(ShellContext &context, const QList<Organisation> &organisations, QWidget *parent = nullptr);

    void setOrganisations(const QList<Organisation> &organisations);
    const Organisation &currentOrganisation() const { return m_current; }

    // The desktop body while it shows; none in the phone layout, which keeps it parked.
    ShellBody *body() const;
    QWidget *phone() const { return m_phone; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applyLayout(ShellBreakpoint breakpoint);
    // Gives the layout that shows the whole shell.
    void place();

    ShellContext &m_context;
    QList<Organisation> m_organisations;
    Organisation m_current;
    QPointer<ShellBody> m_body;
    QPointer<QWidget> m_phone;
    bool m_organisationFixScheduled = false;
    bool m_breakpointFixScheduled = false;
    bool m_laidOut = false;
    bool m_listChanged = false;
    ShellBreakpoint m_layoutBreakpoint = ShellBreakpoint::full;
};
