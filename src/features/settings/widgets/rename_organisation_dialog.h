#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>

#include <optional>

class BriskoButton;
class BriskoTextField;

// "Rename organisation": one field holding the current name (focused, at most 80 characters,
// with its counter), "Cancel" and "Save". Save and Enter close it with the field's text; Cancel
// closes it with nothing. What was typed is kept: a click beside the dialog does nothing, and
// Escape asks before it throws a changed name away.
class RenameOrganisationDialog : public ModalOverlay {
    Q_OBJECT
public:
    RenameOrganisationDialog(QWidget *anchor, const QString &currentName);

    // Opens the dialog over `anchor`'s window and completes with the text, or none.
    static QCoro::Task<std::optional<QString>> ask(QWidget *anchor, QString currentName);

    void open();
    BriskoTextField *field() const { return m_field; }
    BriskoButton *saveButton() const { return m_save; }
    BriskoButton *cancelButton() const { return m_cancel; }
    const std::optional<QString> &result() const { return m_result; }

protected:
    bool holdsEdits() const override;
    void barrierClicked() override {}
    void escapePressed() override { finish(std::nullopt); }

private:
    void finish(std::optional<QString> result);

    QString m_currentName;
    BriskoTextField *m_field = nullptr;
    BriskoButton *m_save = nullptr;
    BriskoButton *m_cancel = nullptr;
    std::optional<QString> m_result;
};
