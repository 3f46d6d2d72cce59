/*
 * Builds title bars and a button's busy spinner. The signed-in bar gathers its actions first, then
 * goes through the plain one. It reads the user once, when built, while the spinner keeps
 * following the theme.
 */
#include "src/features/accounts/screens/sign_in/sign_in_chrome.h"

#include "src/design/theme/active_theme.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QHBoxLayout>

namespace sign_in_chrome {

QWidget *titleBar(const QList<QWidget *> &actions, QWidget *parent)
{
    return new WindowTitleBar(actions, parent);
}

QWidget *signedInTitleBar(AuthService &auth, QWidget *parent)
{
    QList<QWidget *> actions;
    if (const std::optional<cloud::User> user = auth.currentUser(); user && !user->email.isEmpty()) {
        auto *signedInAs = new DsText(QStringLiteral("Signed in as ") + user->email, [](const Theme &theme) {
            return BriskoType::sans(600, 12, {.color = CampaignPalette{theme.isDark()}.faint()});
        }, parent);
        signedInAs->setObjectName(QStringLiteral("signed-in-as"));
        actions << signedInAs;
    }
    auto *signOut = new BriskoButton(parent, QStringLiteral("Sign out"), ButtonVariant::Ghost);
    signOut->setObjectName(QStringLiteral("sign-out"));
    // The lambda holds the service by reference, so the service must outlive the button; the
    // connection itself ends with the button.
    QObject::connect(signOut, &QAbstractButton::clicked, signOut, [&auth] { auth.signOut(); });
    actions << signOut;
    return titleBar(actions, parent);
}

BriskoBusyLabel *buttonSpinner(BriskoButton *button)
{
    // A widget holds only one layout, so the button must come without one, and gets one spinner at
    // most.
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new BriskoBusyLabel(QString(), button);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    const auto follow = [button, spinner] { spinner->setColor(button->buttonStyle().foreground); };
    follow();
    // With the spinner as context, recolouring stops once it is destroyed, which happens at the
    // latest with the button, its parent.
    QObject::connect(&ActiveTheme::instance(), &ActiveTheme::changed, spinner, follow);
    spinner->hide();
    return spinner;
}

} // namespace sign_in_chrome
