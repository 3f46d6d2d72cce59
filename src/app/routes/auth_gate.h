#pragma once

#include "src/app/routes/gate_model.h"

#include <QPointer>
#include <QWidget>

class AppShell;
class QStackedLayout;
struct ShellContext;

// The root page: a splash until the sign-in state is known, then the login screen, the
// create-organisation screen or the shell, as the gate model decides. Each page is made when it
// is first shown and dropped when another takes its place, so signing out disposes the shell.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    explicit AuthGate(ShellContext &context, QWidget *parent = nullptr);
    // With a model of the caller's (tests); the gate starts it.
    AuthGate(ShellContext &context, GateModel *model, QWidget *parent = nullptr);

    GateModel &model() const { return *m_model; }
    QWidget *page() const { return m_page; }
    AppShell *shell() const;

private:
    void showPage(GatePage page);

    ShellContext &m_context;
    GateModel *m_model = nullptr;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_page;
};
