/*
 * Supplies the title, the plain text and the web address of the legal document that a
 * LegalDocumentKind selects. The two bodies are compiled in as UTF-16 raw strings without a date
 * of their own. text() puts the date line in front of them from currentLegalVersion() at each
 * call, so a new version changes both documents at once. The functions keep no state and may be
 * called in any order.
 */
#include "src/features/accounts/models/legal_document.h"

#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/models/legal_version.h"

namespace {

// The layout is part of the contract. Every line break in the raw string becomes a line of its own
// on the screen, so a paragraph stays on one source line however long it is. The legal screen
// styles a line as a heading when it starts with digits, a dot, a space and a further character,
// as "4. Connected ad accounts" does, so no paragraph may begin that way. The text cannot contain
// a closing bracket directly followed by a double quote, which would end the literal. "The date
// above" in section 10 relies on the line that text() adds.
const char16_t kTermsBody[] = uR"(1. Who we are
Brisko is a desktop application for marketing teams and agencies that manage paid advertising for several clients. These terms govern your use of the application and of the services it connects to.

2. Your account
You sign up with an e-mail address and a password. Keep your password secret; you are responsible for what happens under your account. Tell us at once if you believe someone else has used it.

3. Organisations and members
An organisation belongs to the person who created it. The owner decides who is invited, and may remove members at any time. Members see the clients and data of the organisations they belong to.

4. Connected ad accounts
When you connect an advertising platform or a store, you confirm that you may act for that account. Changes that the AI agent proposes are applied only after a person in your organisation approves them.

5. AI-generated content
Answers, reports and creatives produced by the AI agent can be wrong or incomplete. Review them before you rely on them or publish them.

6. Acceptable use
Do not use Brisko to break the law, to break the policies of the advertising platforms, or to interfere with the service or other users.

7. Fees and limits
Usage of the AI features is limited per organisation. Paid plans and their prices are shown before you agree to them.

8. Ending your use
You may delete your account at any time from the settings. We may suspend accounts that break these terms.

9. Liability
The application is provided as it is. To the extent the law allows, we are not liable for indirect losses, including lost advertising spend or revenue.

10. Changes
When these terms change, the date above changes and the application asks for your consent again where the law requires it.
)";

// Follows the same layout rules as kTermsBody, and its section 9 also refers to the date line that
// text() adds.
const char16_t kPrivacyBody[] = uR"(1. What we collect
Your name and e-mail address, the organisations and clients you work with, the conversations you have with the AI agent, and the data of the advertising accounts and stores you connect.

2. Why we collect it
To run the service you asked for: to show your campaigns, answer your questions, generate reports and creatives, and keep your organisation's work together.

3. Who can see it
Members of an organisation see that organisation's clients and data. We do not sell your data. Service providers that host the application or run the AI models process data only on our instructions.

4. Connected accounts
Access to an advertising platform or store is used only to read and change the accounts you connected, and only in the ways you approve. You can disconnect an account at any time.

5. Analytics
The application records which features are used, without the content of your work. You can turn this off in the settings.

6. How long we keep it
We keep your data while your account exists. When you delete your account, your profile and memberships are removed; organisations owned by other people keep their own data.

7. Your rights
You can export a copy of your data and delete your account from the privacy settings at any time. You may also ask us to correct your data.

8. Security
Data is sent over encrypted connections, and access is limited to the people and services that need it.

9. Changes
When this policy changes, the date above changes.
)";

} // namespace

namespace legal_document {

// The legal screen uses this both as the card's heading and, when it has no parent widget, as the
// window title.
QString title(LegalDocumentKind kind)
{
    return kind == LegalDocumentKind::Terms ? QStringLiteral("Terms of Service")
                                            : QStringLiteral("Privacy Policy");
}

QString text(LegalDocumentKind kind)
{
    // No length is passed, so fromUtf16 reads up to the terminating null; a null character inside
    // a body would cut the document short there.
    const QString body = QString::fromUtf16(kind == LegalDocumentKind::Terms ? kTermsBody : kPrivacyBody);
    // With version "2026-09-10" the terms begin "Last updated: 2026-09-10", then an empty line,
    // then "1. Who we are". The legal screen gives the first line the date style by position
    // alone, so the prefix must stay first and stay a single line.
    return QStringLiteral("Last updated: ") + currentLegalVersion() + QStringLiteral("\n\n") + body;
}

QUrl webAddress(LegalDocumentKind kind)
{
    // The address is only looked up here; the screen's opener decides whether it is handed to the
    // system.
    return kind == LegalDocumentKind::Terms ? accounts_links::termsOfService()
                                            : accounts_links::privacyPolicy();
}

} // namespace legal_document
