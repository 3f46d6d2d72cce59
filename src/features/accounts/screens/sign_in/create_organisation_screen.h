#pragma once

#include <QCoroTask>
#include <QWidget>

class AuthService;
class BriskoBusyLabel;
class BriskoButton;
class DsText;
class QBoxLayout;
class FirebaseServices;
class OrganisationController;
class QLineEdit;
class QScrollArea;

namespace create_organisation_detail {
class NameBox;
class WorkspacePreview;
class InitialTile;
} // namespace create_organisation_detail

// The first-run screen of a signed-in user without an organisation: name it, see it in a live
// miniature of the workspace, create it. Success is seen when the gate replaces the screen;
// invitations to existing organisations are offered above.
class CreateOrganisationScreen : public QWidget {
    Q_OBJECT
public:
    CreateOrganisationScreen(OrganisationController &organisations, AuthService &auth, FirebaseServices &firebase,
                             QWidget *parent = nullptr);

    // From the button and from Enter in the field.
    void submit();

    // The trimmed name, as everything on the screen uses it.
    QString name() const;
    // The tile's letter: the name's first character upper-cased, "A" without a name.
    static QString initialOf(const QString &trimmedName);

    // For tests.
    QLineEdit *nameInput() const { return m_input; }
    BriskoButton *createButton() const { return m_create; }
    QWidget *preview() const;
    QString previewName() const;
    QString caption() const;
    QString tileLetter() const;
    bool twoHalves() const { return m_twoHalves; }
    QScrollArea *formScrollArea() const;
    // The form's width in a body of the given width.
    static int formWidth(int bodyWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runSubmit(QString name, QString ownerId);
    void refresh();
    void applyWidth();
    void applyTheme();

    OrganisationController &m_organisations;
    AuthService &m_auth;
    bool m_submitting = false;
    bool m_twoHalves = true;

    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_formPage = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_previewPanel = nullptr;
    create_organisation_detail::NameBox *m_nameBox = nullptr;
    create_organisation_detail::InitialTile *m_tile = nullptr;
    QLineEdit *m_input = nullptr;
    DsText *m_caption = nullptr;
    QBoxLayout *m_actions = nullptr;
    BriskoButton *m_create = nullptr;
    QWidget *m_enterHint = nullptr;
    BriskoBusyLabel *m_spinner = nullptr;
    create_organisation_detail::WorkspacePreview *m_preview = nullptr;
};
