/*
 * Runs the dialogs that create a project and edit its name and description; each static show()
 * coroutine ends when its dialog finishes. Both dialogs connect follow() to the controller's
 * change signal, so the busy state and the error sentence come from the controller. submit() and
 * save() check the input and start a coroutine that awaits the controller. On success it calls
 * accept(), whose finished signal lets the waiting show() return. A failure leaves the dialog
 * open. A dialog can close or be destroyed during a wait, so a QPointer is checked after each
 * co_await before the dialog is used.
 */
#include "src/features/accounts/screens/projects/project_dialogs.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/busy_spinner.h"
#include "src/widgets/shell/dialog_overlay.h"
#include "src/core/async/signal_or_gone.h"

#include "cloud/value_limits.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kNameRequired = QStringLiteral("Please enter a project name");

// The line starts hidden, so it takes no room in the form until showError() gives it a sentence.
// The colour is chosen in a function of the theme, not fixed when the line is built.
DsText *errorLine(QWidget *parent)
{
    auto *text = new DsText({}, [](const Theme &t) {
        return BriskoType::sans(500, 12.5, {.color = t.isDark() ? QColor::fromRgb(0xFF6B7A) : QColor::fromRgb(0xB02A38)});
    }, parent);
    text->setMaxLines(4);
    text->hide();
    return text;
}

// An empty error both clears and hides the line, so one call serves for showing a failure and for
// taking it away.
void showError(DsText *line, const QString &error)
{
    line->setText(error);
    line->setVisible(!error.isEmpty());
}

// Drawn by the kit's dialog frame; shown inside the host's window over its dimmed page.
void prepare(QDialog *dialog, QWidget *frame, int width)
{
    // Adding the frame to the layout also makes it a child of the dialog, which is why the frames
    // are built without a parent. Only the width is fixed; the height follows the content.
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    dialog->setFixedWidth(width);
}

// A button that shows a spinner in place of its label while busy.
void setBusy(BriskoButton *button, BusySpinner *spinner, const QString &label, bool busy)
{
    // The label is passed in on each call because the button's own text is emptied while busy and
    // could not be read back afterwards.
    button->setText(busy ? QString() : label);
    button->setEnabled(!busy);
    spinner->setVisible(busy);
    // The offset is in the button's coordinates and is worked out again on each call, as the
    // button may have been resized since. In an 80 by 32 button the centre is (39, 15), so a 14 by
    // 14 spinner goes to (32, 8).
    spinner->move(button->rect().center() - QPoint(spinner->width() / 2, spinner->height() / 2));
}

} // namespace

// ---------------------------------------------------------------------------------------------

CreateProjectDialog::CreateProjectDialog(ProjectController &controller, QString organisationId, QWidget *parent)
    : QDialog(parent), m_controller(controller), m_organisationId(std::move(organisationId))
{
    setObjectName(QStringLiteral("create-project-dialog"));
    auto *body = new QWidget;
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(18, 14, 18, 14);
    form->setSpacing(12);
    m_name = new DsCompactField({.hint = QStringLiteral("e.g. Spring launch"),
                                 .autofocus = true,
                                 .maxLength = int(cloud::limits::kMaxClientName),
                                 .onSubmitted = [this](const QString &) { submit(); },
                                 .onChanged = [this](const QString &) {
                                     // The first change after a refusal takes the error away.
                                     if (m_nameError) {
                                         // The flag marks an error set by submit(), so ordinary
                                         // typing does not reset the field's error text at each
                                         // key.
                                         m_nameError = false;
                                         m_name->setErrorText(std::nullopt);
                                     }
                                 }});
    form->addWidget(new DsFormRow(QStringLiteral("Name"), m_name));
    m_description = new DsCompactField({.hint = QStringLiteral("What is this client / campaign about?"),
                                        .maxLines = 3,
                                        .maxLength = int(cloud::limits::kMaxClientDescription)});
    form->addWidget(new DsFormRow(QStringLiteral("Description"), m_description, QStringLiteral("Optional."), 116, true));
    // This line carries the controller's error. A missing name is shown at the name field itself,
    // so the two messages do not overwrite each other.
    m_error = errorLine(body);
    form->addWidget(m_error);

    auto *note = new DsText(QStringLiteral("A client workspace: its own accounts, campaigns and reports."),
                            [](const Theme &t) { return t.text.bodySmall.withColor(t.colors.faintText); });
    note->setMaxLines(1);
    m_cancel = new BriskoButton(nullptr, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_create = new BriskoButton(nullptr, QStringLiteral("Create"), ButtonVariant::Primary);
    m_spinner = new BusySpinner(14, m_create, AppTheme::of(this).buttons.primary.foreground);
    m_spinner->hide();
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_create, &QAbstractButton::clicked, this, &CreateProjectDialog::submit);

    m_frame = new DsDialogFrame({.title = QStringLiteral("New project"),
                                 .body = body,
                                 .actions = {m_cancel, m_create},
                                 .footerNote = note,
                                 .onSubmit = [this] { submit(); }});
    prepare(this, m_frame, 520);
    connect(&m_controller, &ProjectController::changed, this, &CreateProjectDialog::follow);
    // Called once by hand because the controller may already be busy or hold an error when the
    // dialog opens, and no change signal would report that.
    follow();
}

CreateProjectDialog::~CreateProjectDialog() = default;

// isHidden() is false for a line that was shown inside a dialog not yet on screen, so the error
// can be read before the dialog is visible.
QString CreateProjectDialog::errorText() const
{
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void CreateProjectDialog::follow()
{
    const bool busy = m_controller.busy();
    m_cancel->setEnabled(!busy);
    setBusy(m_create, m_spinner, QStringLiteral("Create"), busy);
    // The keyboard submit is off while busy.
    m_frame->setOnSubmit(busy ? std::function<void()>() : std::function<void()>([this] { submit(); }));
    showError(m_error, m_controller.error());
}

void CreateProjectDialog::submit()
{
    // Enter in the name field calls this directly, so disabling the Create button alone would not
    // stop a second request while one is running.
    if (m_controller.busy())
        return;
    // Trimming is for this check only: a name of three spaces is refused, while " Spring " goes to
    // the controller with its spaces.
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError = true;
        m_name->setErrorText(kNameRequired);
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without being awaited.
    runCreate(m_name->text(), m_description->text());
}

// The strings are taken by value so that the coroutine keeps its own copies while it is suspended;
// references to the caller's temporaries would dangle.
QCoro::Task<> CreateProjectDialog::runCreate(QString name, QString description)
{
    QPointer self(this);
    const std::optional<Project> project = co_await m_controller.createProject(m_organisationId, name, description);
    if (!self || !project || !isVisible())
        co_return; // closed meanwhile, or it failed: the controller's sentence shows
    // Must be set before accept(): finished wakes show(), which reads created() to get its result.
    m_created = project;
    accept();
}

QCoro::Task<std::optional<Project>> CreateProjectDialog::show(QWidget *host, ProjectController &controller,
                                                              QString organisationId)
{
    QPointer<CreateProjectDialog> dialog = new CreateProjectDialog(controller, organisationId, host ? host->window() : nullptr);
    // A click beside it, its close icon and Escape close it without creating, like Cancel, after
    // asking when something was typed. Typing goes into the name.
    DialogOverlay *overlay = DialogOverlay::show(dialog, host, DialogOverlay::Outside::rejects, dialog->nameField()->editor());
    overlay->askBeforeDiscardingTypedText();
    // The result is empty when the dialog went away without finishing, for example when its parent
    // window was destroyed.
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    std::optional<Project> created;
    // The result code is not looked at: created() is filled just before accept(), so a cancelled
    // dialog yields none by itself.
    if (result && dialog) {
        created = dialog->created();
        // Deferred because this coroutine may be resumed from inside the dialog's own finished
        // signal, where deleting it directly would pull it out from under its caller.
        dialog->deleteLater();
    }
    co_return created;
}

// ---------------------------------------------------------------------------------------------

ProjectSettingsDialog::ProjectSettingsDialog(ProjectController &controller, Project project, QWidget *parent)
    : QDialog(parent), m_controller(controller), m_project(std::move(project))
{
    setObjectName(QStringLiteral("project-settings-dialog"));
    auto *body = new QWidget;
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(18, 14, 18, 14);
    form->setSpacing(12);
    // The fields open with the values in m_project, which stays as it was at opening and is the
    // baseline for holdsChanges() and save().
    m_name = new BriskoTextField({.label = QStringLiteral("Project name"),
                                  .initialValue = m_project.name,
                                  .validator = [](const QString &text) -> std::optional<QString> {
                                      if (text.trimmed().isEmpty())
                                          return kNameRequired;
                                      return std::nullopt;
                                  },
                                  .onSubmitted = [this](const QString &) {
                                      // Enter moves on to the description.
                                      m_description->editor()->setFocus(Qt::TabFocusReason);
                                  },
                                  .autofocus = true,
                                  .maxLength = int(cloud::limits::kMaxClientName)});
    form->addWidget(m_name);
    m_description = new BriskoTextField({.label = QStringLiteral("Description"),
                                         .hint = QStringLiteral("Optional"),
                                         .initialValue = m_project.description,
                                         .maxLines = 3,
                                         .minLines = 3,
                                         .maxLength = int(cloud::limits::kMaxClientDescription)});
    form->addWidget(m_description);
    m_error = new DsText({}, [](const Theme &t) { return t.text.bodySmall.withColor(t.scheme.error); }, body);
    m_error->setMaxLines(4);
    m_error->hide();
    form->addWidget(m_error);

    m_cancel = new BriskoButton(nullptr, QStringLiteral("Cancel"), ButtonVariant::Ghost);
    m_save = new BriskoButton(nullptr, QStringLiteral("Save"), ButtonVariant::Primary);
    m_spinner = new BusySpinner(16, m_save, AppTheme::of(this).buttons.primary.foreground);
    m_spinner->hide();
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &ProjectSettingsDialog::save);
    // No submit handler is passed to this frame, so follow() has none to switch off while busy.
    auto *frame = new DsDialogFrame({.title = QStringLiteral("Project settings"), .body = body, .actions = {m_cancel, m_save}});
    prepare(this, frame, 420);
    connect(&m_controller, &ProjectController::changed, this, &ProjectSettingsDialog::follow);
    follow();
}

ProjectSettingsDialog::~ProjectSettingsDialog() = default;

QString ProjectSettingsDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void ProjectSettingsDialog::follow()
{
    const bool busy = m_controller.busy();
    m_cancel->setEnabled(!busy);
    setBusy(m_save, m_spinner, QStringLiteral("Save"), busy);
    showError(m_error, m_controller.error());
}

// The comparison is exact: "Spring" turned into "Spring " counts as a change, and typing a change
// and then undoing it does not.
bool ProjectSettingsDialog::holdsChanges() const
{
    return m_name->text() != m_project.name || m_description->text() != m_project.description;
}

void ProjectSettingsDialog::save()
{
    // The busy test comes first, so a save in progress does not run the validator again.
    if (m_controller.busy() || !m_name->validate())
        return;
    // Only what the user changed is written: a field left as it opened keeps whatever the
    // project holds now, even when another save changed it meanwhile.
    const QString name = m_name->text();
    const QString description = m_description->text();
    // Changing the name from "Spring" to "Summer" alone sends "Summer" and no description. A
    // description the user emptied is sent as an empty string, which is different from none.
    runSave(name != m_project.name ? std::optional<QString>(name) : std::nullopt,
            description != m_project.description ? std::optional<QString>(description) : std::nullopt);
}

QCoro::Task<> ProjectSettingsDialog::runSave(std::optional<QString> name, std::optional<QString> description)
{
    QPointer self(this);
    const bool saved = co_await m_controller.updateDetails(m_project.id, name, description);
    // isVisible() catches a dialog that was closed during the wait but is not deleted yet;
    // accepting it then would finish it a second time.
    if (!self || !saved || !isVisible())
        co_return;
    accept();
}

QCoro::Task<std::optional<bool>> ProjectSettingsDialog::show(QWidget *host, ProjectController &controller, Project project)
{
    QPointer<ProjectSettingsDialog> dialog = new ProjectSettingsDialog(controller, project, host ? host->window() : nullptr);
    DialogOverlay *overlay = DialogOverlay::show(dialog, host, DialogOverlay::Outside::rejects, dialog->nameField()->editor());
    // It opens filled in: only a change is asked about.
    overlay->askBeforeDiscardingTypedText([d = dialog] { return d && d->holdsChanges(); });
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    if (result && dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted, so a vanished dialog and a cancelled one both
    // give none; false is not returned.
    co_return result == QDialog::Accepted ? std::optional<bool>(true) : std::nullopt;
}
