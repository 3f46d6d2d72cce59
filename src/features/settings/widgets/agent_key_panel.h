#pragma once

#include "src/features/accounts/models/organisation.h"
#include "src/features/settings/models/ai_usage.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

struct SettingsContext;
class BriskoTextField;
class QVBoxLayout;

// The AI-provider page: the owner connects, replaces or removes the organisation's own
// Anthropic key; everyone sees the key's state and can ask for it again. It shows one of four
// views (loading, failure, setup, connected) and draws its own header.
class AgentKeyPanel : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, failure, setup, connected };

    AgentKeyPanel(SettingsContext &context, Organisation organisation, QWidget *parent = nullptr);

    View view() const;
    bool isOwner() const;
    bool isBusy() const { return m_busy; }
    bool isReplacing() const { return m_replacing; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> loadError() const { return m_loadError; }
    const AgentKeyStatus &status() const { return m_status; }
    // The key field of the setup view (none for a member who is not the owner).
    BriskoTextField *keyField() const { return m_keyField; }

    // The masked key as the connected view shows it: the prefix, "…" and the last four.
    static QString maskedKey(const AgentKeyStatus &status);
    // The status line's word: "Needs attention", "Rate limited" or "Connected".
    static QString statusWord(const AgentKeyStatus &status);

    QCoro::Task<> load();
    QCoro::Task<> save();
    // The removal after the confirmation was answered yes.
    QCoro::Task<> removeConfirmed();

private:
    QCoro::Task<> confirmAndRemove();
    void rebuild();
    void clearBody();
    QWidget *loadingView();
    QWidget *failureView();
    QWidget *setupView();
    QWidget *connectedView();
    void copyError();
    void openConsole();

    SettingsContext &m_context;
    Organisation m_organisation;
    std::optional<QString> m_uid;
    AgentKeyStatus m_status;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_replacing = false;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
    BriskoTextField *m_keyField = nullptr; // the panel's own; moved into each setup view
};
