#pragma once

#include "src/features/accounts/models/auth_mode.h"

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
class LinkText;
class QLineEdit;

namespace login_screen_detail {
class HeroPanel;
class ErrorNotice;
class Notice;
} // namespace login_screen_detail

// The one screen a signed-out user sees: sign in, sign up or reset a password, in the mode it is
// given (the address selects it). Every action runs through the authentication controller, whose
// busy state, error and notice the screen shows; the screen itself never navigates: a switch of
// mode by its links is asked for with modeChosen, and whoever keeps the mode sets it back.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AuthController &auth, AuthMode mode = AuthMode::signIn, QWidget *parent = nullptr);
    ~LoginScreen() override;

    AuthMode mode() const { return m_mode; }
    // The mode changed from outside (the address): as a switch by the links, minus the notice.
    void setMode(AuthMode mode);

    // From the button, from Enter in the last field, and from Enter in the e-mail field while
    // resetting. Runs nothing while a submission is under way.
    void submit();
    // Checks the current mode's fields; shows each failing field's message.
    bool validate();
    // What the links do: the other form, keeping what was typed.
    void switchTo(AuthMode mode);

    // For tests.
    QLineEdit *nameInput() const;
    QLineEdit *emailInput() const;
    QLineEdit *passwordInput() const;
    QCheckBox *consentBox() const { return m_consent; }
    DsIconButton *revealButton() const { return m_reveal; }
    LinkText *forgotLink() const { return m_forgotLink; }
    LinkText *consentText() const { return m_consentText; }
    LinkText *footer() const { return m_footer; }
    BriskoButton *submitButton() const { return m_submit; }
    QWidget *heroPanel() const;
    QWidget *formLockup() const { return m_lockup; }
    QStringList validationMessages() const;
    bool passwordHidden() const { return m_passwordHidden; }

signals:
    void modeChosen(AuthMode mode);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeForm();
    // Where the keyboard starts in the current mode's form.
    QLineEdit *firstField() const;
    QCoro::Task<> runSubmit(AuthMode mode, QString name, QString email, QString password, bool consent);
    void refresh();
    void applyTheme();
    void setPasswordHidden(bool hidden);
    void clearValidation();

    AuthController &m_auth;
    AuthMode m_mode;
    bool m_submitting = false;
    bool m_passwordHidden = true;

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
    LinkText *m_forgotLink = nullptr;
    QWidget *m_signUpExtras = nullptr;
    QCheckBox *m_consent = nullptr;
    LinkText *m_consentText = nullptr;
    login_screen_detail::ErrorNotice *m_error = nullptr;
    login_screen_detail::Notice *m_notice = nullptr;
    BriskoButton *m_submit = nullptr;
    BriskoBusyLabel *m_submitSpinner = nullptr;
    LinkText *m_footer = nullptr;
};
