#pragma once

#include "src/features/accounts/models/project.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class BriskoButton;
class BriskoTextField;
class BusySpinner;
class DsCompactField;
class DsDialogFrame;
class DsText;
class ProjectController;

// "New project": a name and an optional description; creates the project through the project
// controller and closes with it. Ctrl+Enter submits from anywhere in the dialog, Enter from the
// name; a name of spaces only is refused.
class CreateProjectDialog : public QDialog {
    Q_OBJECT
public:
    CreateProjectDialog(ProjectController &controller, QString organisationId, QWidget *parent = nullptr);
    ~CreateProjectDialog() override;

    // Shows the dialog over `host`'s window and completes with the new project, or with none
    // when it was closed without creating.
    static QCoro::Task<std::optional<Project>> show(QWidget *host, ProjectController &controller, QString organisationId);

    void submit();
    const std::optional<Project> &created() const { return m_created; }

    DsCompactField *nameField() const { return m_name; }
    DsCompactField *descriptionField() const { return m_description; }
    BriskoButton *createButton() const { return m_create; }
    BriskoButton *cancelButton() const { return m_cancel; }
    DsDialogFrame *frame() const { return m_frame; }
    QString errorText() const;

private:
    void follow();
    QCoro::Task<> runCreate(QString name, QString description);

    ProjectController &m_controller;
    QString m_organisationId;
    DsDialogFrame *m_frame = nullptr;
    DsCompactField *m_name = nullptr;
    DsCompactField *m_description = nullptr;
    DsText *m_error = nullptr;
    BriskoButton *m_cancel = nullptr;
    BriskoButton *m_create = nullptr;
    BusySpinner *m_spinner = nullptr;
    std::optional<Project> m_created;
    bool m_nameError = false;
};

// "Project settings": edits a project's name and description through the project controller.
class ProjectSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ProjectSettingsDialog(ProjectController &controller, Project project, QWidget *parent = nullptr);
    ~ProjectSettingsDialog() override;

    // Completes with true after a successful save, none when closed otherwise.
    static QCoro::Task<std::optional<bool>> show(QWidget *host, ProjectController &controller, Project project);

    void save();
    BriskoTextField *nameField() const { return m_name; }
    BriskoTextField *descriptionField() const { return m_description; }
    BriskoButton *saveButton() const { return m_save; }
    QString errorText() const;
    // Whether a field differs from what the project held when the dialog opened.
    bool holdsChanges() const;

private:
    void follow();
    QCoro::Task<> runSave(std::optional<QString> name, std::optional<QString> description);

    ProjectController &m_controller;
    Project m_project;
    BriskoTextField *m_name = nullptr;
    BriskoTextField *m_description = nullptr;
    DsText *m_error = nullptr;
    BriskoButton *m_cancel = nullptr;
    BriskoButton *m_save = nullptr;
    BusySpinner *m_spinner = nullptr;
};
