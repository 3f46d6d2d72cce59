#pragma once

#include "src/app/routes/app_route.h"

#include <QCoroTask>
#include <QWidget>

class AuthController;
class BriskoBusyLabel;
class BriskoButton;
class BriskoTextField;
class DsIconButton;
class DsText;
class QCheckBox;
class QScrollArea;
class QSpacerItem;
class QLabel;
class QLineEdit;
class ShellController;

namespace login_screen_detail {
class HeroPanel;
class ErrorNotice;
class Notice;
} // namespace login_screen_detail

// The one screen a signed-out user sees: sign in, sign up or reset a password, as the shell
// controller's auth mode says. Every action runs through the authentication controller, whose
// busy state, error and notice the screen shows; the screen itself never navigates.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AuthController &auth, ShellController &shell, QWidget *parent = nullptr);
    ~LoginScreen() override;

    // From the button, from Enter in the last field, and from Enter in the e-mail field while
    // resetting. Runs nothing while a submission is under way.
    void submit();
    // Checks the current mode's fields; shows each failing field's message.
    bool validate();
    void switchTo(AuthMode mode);

    // For tests.
    QLineEdit *nameInput() const;
    QLineEdit *emailInput() const;
    QLineEdit *passwordInput() const;
    QCheckBox *consentBox() const { return m_consent; }
    DsIconButton *revealButton() const { return m_reveal; }
    BriskoButton *submitButton() const { return m_submit; }
    QWidget *heroPanel() const;
    QWidget *formLockup() const { return m_lockup; }
    QStringList validationMessages() const;
    bool passwordHidden() const { return m_passwordHidden; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeForm();
    QCoro::Task<> runSubmit(AuthMode mode, QString name, QString email, QString password, bool consent);
    void refresh();
    void applyTheme();
    void setPasswordHidden(bool hidden);
    void clearValidation();

    AuthController &m_auth;
    ShellController &m_shell;
    bool m_submitting = false;
    bool m_passwordHidden = true;
    AuthMode m_shownMode = AuthMode::signIn;

    login_screen_detail::HeroPanel *m_hero = nullptr;
    QWidget *m_lockup = nullptr;
    QWidget *m_form = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpacerItem *m_above = nullptr; // the room above the form
    int m_restingHeight = 0;        // the form's height without messages, which centres it
    AuthMode m_restingMode = AuthMode::signIn; // the mode that height is of
    bool m_signedIn = false; // a sign-in or sign-up succeeded here
    DsText *m_title = nullptr;
    DsText *m_subtitle = nullptr;
    BriskoTextField *m_name = nullptr;
    BriskoTextField *m_email = nullptr;
    BriskoTextField *m_password = nullptr;
    DsIconButton *m_reveal = nullptr;
    QLabel *m_forgotLink = nullptr;
    QWidget *m_signUpExtras = nullptr;
    QCheckBox *m_consent = nullptr;
    QLabel *m_consentText = nullptr;
    login_screen_detail::ErrorNotice *m_error = nullptr;
    login_screen_detail::Notice *m_notice = nullptr;
    BriskoButton *m_submit = nullptr;
    BriskoBusyLabel *m_submitSpinner = nullptr;
    QLabel *m_footer = nullptr;
};
