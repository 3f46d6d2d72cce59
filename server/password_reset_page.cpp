/*
 * Shows the form behind a password reset link and sets the new password when the form comes back.
 * serve() answers a GET by checking the link's code, and lets a POST through to respond() only
 * after its content type and origin pass. respond() checks the code again, compares the two
 * passwords, waits for the auth object to store the new one and turns the outcome into a page.
 * Nothing is remembered between the GET and the POST: the code travels in a hidden field of the
 * form. The answers are built through htmlReply(), so they share one set of protective headers.
 */
#include "server/password_reset_page.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_auth.h"

#include <QHash>
#include <QPointer>
#include <QUrlQuery>

namespace server {
namespace {
// Plain text, not HTML: it is joined to paragraphs that page() escapes.
const QString kAskAgain = QStringLiteral("Ask for a new one on Brisko's sign-in screen with \u201cForgot password?\u201d.");

// Replaces the angle brackets, the ampersand and the double quote. The result fits element text
// and attribute values in double quotes, but not ones in single quotes.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

//  ┌────────────── main (at most 400 px, centred) ──────────────┐
//  │ Brisko                                                      │
//  │ heading                                                     │
//  │ paragraph                                    (muted)        │
//  │ [problem]                                    (error colour) │
//  │ [form: two password fields and the button]                  │
//  └─────────────────────────────────────────────────────────────┘
QByteArray page(const QString &heading, const QString &paragraph, const QString &extraHtml = {})
{
    // Built once, on the first call, and shared by later pages: nothing from a request may go into
    // it.
    static const QString head = QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Reset your Brisko password</title>
<style>
:root{color-scheme:light dark;--bg:#F4F4F2;--card:#FFFFFF;--text:#1A1A19;--muted:#5F5F5A;--line:#DCDCD7;--button:#1A1A19;--button-text:#FFFFFF;--error:#B42318}
@media (prefers-color-scheme:dark){:root{--bg:#131313;--card:#1A1A19;--text:#F2F2EF;--muted:#A8A8A1;--line:#31312E;--button:#F2F2EF;--button-text:#131313;--error:#FF8A80}}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:var(--bg);color:var(--text);font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
main{box-sizing:border-box;width:100%;max-width:400px;margin:24px;padding:32px;background:var(--card);border:1px solid var(--line);border-radius:12px}
.brand{font-weight:800;letter-spacing:.02em;margin:0 0 24px}
h1{font-size:22px;line-height:1.3;margin:0 0 8px}
p{margin:0 0 12px;color:var(--muted)}
.problem{color:var(--error);font-weight:600}
label{display:block;font-weight:600;margin:16px 0 6px}
input{box-sizing:border-box;width:100%;padding:10px 12px;font:inherit;color:inherit;background:transparent;border:1px solid var(--line);border-radius:8px}
button{box-sizing:border-box;width:100%;margin-top:24px;padding:11px;font:inherit;font-weight:600;color:var(--button-text);background:var(--button);border:0;border-radius:8px;cursor:pointer}
</style>
</head>
<body>
<main>
<p class="brand">Brisko</p>
)");
    // The heading and the paragraph are escaped here, so callers pass plain text; escaping it
    // beforehand would show the entities to the reader. extraHtml goes in as it stands, so whoever
    // builds it must escape the values in it.
    QString html = head + QStringLiteral("<h1>") + escaped(heading) + QStringLiteral("</h1>\n<p>") + escaped(paragraph)
        + QStringLiteral("</p>\n") + extraHtml + QStringLiteral("</main>\n</body>\n</html>\n");
    return html.toUtf8();
}

// Two of the headers depend on the page itself. 'unsafe-inline' for styles is needed because
// page() carries its style sheet inline. The referrer policy must not become "no-referrer":
// browsers then send "Origin: null" with a form's POST, and serve() would refuse the page's own
// form.
HttpReply htmlReply(int status, const QByteArray &html)
{
    // Filled in the order of the struct's fields: status, content type, headers (set below), body.
    // Content-Type, Content-Length and Connection stay out of the list because head() writes them
    // itself.
    HttpReply reply{status, "text/html; charset=utf-8", {}, html};
    // The link carries the code: keep the page out of caches, frames and other sites' referrers,
    // and let it load nothing and send its form nowhere but here.
    reply.headers = {
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "same-origin"},
    };
    return reply;
}

HttpReply messagePage(int status, const QString &heading, const QString &paragraph)
{
    return htmlReply(status, page(heading, paragraph));
}

// Shown for a valid code, and again with `problem` when the visitor can correct the input. The
// typed passwords are not put back into the fields.
HttpReply formPage(int status, const QString &code, const QString &email, const QString &problem = {})
{
    QString form;
    if (!problem.isEmpty())
        form += QStringLiteral("<p class=\"problem\" role=\"alert\">") + escaped(problem) + QStringLiteral("</p>\n");
    // The action is the bare path, so the code goes back in the body and not in the address. It
    // came from the request, hence the escaping. The minlength attributes bind only the browser; a
    // password that is too weak is still reported by confirmPasswordReset.
    form += QStringLiteral("<form method=\"post\" action=\"") + QString::fromLatin1(kPasswordResetPath)
        + QStringLiteral("\">\n<input type=\"hidden\" name=\"code\" value=\"") + escaped(code) + QStringLiteral("\">\n"
        "<label for=\"password\">New password</label>\n"
        "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" minlength=\"6\" required autofocus>\n"
        "<label for=\"confirm\">Confirm new password</label>\n"
        "<input id=\"confirm\" name=\"confirm\" type=\"password\" autocomplete=\"new-password\" minlength=\"6\" required>\n"
        "<button type=\"submit\">Save new password</button>\n"
        "</form>\n");
    // The address is put in before page() escapes the whole paragraph, so it needs no escaping
    // here.
    return htmlReply(status, page(QStringLiteral("Choose a new password"),
                                  QStringLiteral("For the Brisko account %1. Use at least 6 characters.").arg(email), form));
}

HttpReply statusPage(cloud::ResetCodeStatus status)
{
    switch (status) {
    case cloud::ResetCodeStatus::Expired:
        return messagePage(410, QStringLiteral("This link has expired"),
                           QStringLiteral("A reset link works for one hour. ") + kAskAgain);
    case cloud::ResetCodeStatus::Used:
        return messagePage(410, QStringLiteral("This link was already used"),
                           QStringLiteral("The password was changed with it. Sign in with the new password, or ask for "
                                          "a new link on Brisko's sign-in screen with \u201cForgot password?\u201d."));
    case cloud::ResetCodeStatus::TooManyAttempts:
        return messagePage(429, QStringLiteral("Too many attempts"),
                           QStringLiteral("Too many attempts. Wait a few minutes and try again."));
    // Callers rule out Valid before they come here. Both values are named instead of using a
    // default, so a compiler can warn when the enum gains a value this switch does not handle.
    case cloud::ResetCodeStatus::Unknown:
    case cloud::ResetCodeStatus::Valid:
        break;
    }
    return messagePage(404, QStringLiteral("This link is not valid"),
                       QStringLiteral("It may be incomplete, or a newer reset message replaced it: use the link in "
                                      "the latest message. ") + kAskAgain);
}

// Parameters and letter case do not count: "Application/X-WWW-Form-Urlencoded; charset=UTF-8"
// passes. An empty value splits into one empty part, so first() has something to return and the
// answer is false.
bool isFormContentType(const QByteArray &value)
{
    return value.split(';').first().trimmed().toLower() == "application/x-www-form-urlencoded";
}

// The fields of a form body; the first of repeated names counts.
QHash<QString, QString> formFields(const QByteArray &body)
{
    // Plus signs become spaces before the percent codes are decoded: "a%2Bb+c" gives "a+b c". The
    // other way round, the encoded plus would be lost as well.
    const auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    QHash<QString, QString> fields;
    // Split first and decoded after, so an encoded "&" stays inside its value: "password=a%26b"
    // gives "a&b".
    for (const QByteArray &pair : body.split('&')) {
        // Only the first "=" separates: "password=a=b" gives the value "a=b". A piece without one
        // is a name with a null value.
        const qsizetype equals = pair.indexOf('=');
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        if (!fields.contains(name))
            fields.insert(name, equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return fields;
}
} // namespace

// Keeps only a reference: `auth` must outlive the page.
PasswordResetPage::PasswordResetPage(cloud::EmbeddedAuth &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
}

void PasswordResetPage::serve(Request request, std::function<void(const HttpReply &)> done)
{
    if (request.method == "GET") {
        const QString code = QUrlQuery(request.url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // This check only chooses which page to show. The code may expire or be used while the
        // form is open, so respond() checks it again.
        const cloud::ResetCodeCheck check = m_auth.checkPasswordResetCode(code);
        done(check.status == cloud::ResetCodeStatus::Valid ? formPage(200, code, check.email) : statusPage(check.status));
        return;
    }
    if (request.method != "POST") {
        HttpReply reply = messagePage(405, QStringLiteral("Nothing to see here"),
                                      QStringLiteral("Open the link from the reset message."));
        // HTTP requires a 405 to name the methods that are allowed.
        reply.headers.emplaceBack("Allow", "GET, POST");
        done(reply);
        return;
    }
    // Only the page's own form may set a password: a form from another site has another Origin.
    if (!isFormContentType(request.contentType) || !request.fromOwnOrigin) {
        // The content type is judged first: JSON from another site gets 415, a form from another
        // site 403.
        done(messagePage(isFormContentType(request.contentType) ? 403 : 415, QStringLiteral("This request was refused"),
                         QStringLiteral("A new password can only be set with the form of the page the reset link opens.")));
        return;
    }
    // The returned task is dropped on purpose of nothing here waiting for it: the coroutine starts
    // at once and, if it has to wait, finishes later from the event loop.
    respond(std::move(request), std::move(done));
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to serve()'s arguments would dangle after the first wait.
QCoro::Task<> PasswordResetPage::respond(Request request, std::function<void(const HttpReply &)> done)
{
    // Turns null if the page is destroyed during the wait below.
    QPointer self(this);
    const QHash<QString, QString> fields = formFields(request.body);
    const QString code = fields.value(QStringLiteral("code"));
    const QString password = fields.value(QStringLiteral("password"));
    // The code in the body is fresh input, whatever an earlier GET found. The check also supplies
    // the address for showing the form again.
    const cloud::ResetCodeCheck check = m_auth.checkPasswordResetCode(code);
    if (check.status != cloud::ResetCodeStatus::Valid) {
        done(statusPage(check.status));
        co_return;
    }
    // Compared before anything is confirmed, so a typing slip does not use up the code and the
    // form comes back with it.
    if (password != fields.value(QStringLiteral("confirm"))) {
        done(formPage(400, code, check.email, QStringLiteral("The two passwords do not match.")));
        co_return;
    }

    // Still empty after the try block means the password was changed.
    QString failure;
    // The handlers only record what happened; the answer waits until `self` has been checked.
    try {
        co_await m_auth.confirmPasswordReset(code, password);
    } catch (const cloud::Error &error) {
        failure = error.code();
        // A weak password or a spent link ("expired-action-code", "invalid-action-code") is an
        // ordinary outcome and is not logged. Others are, "too-many-requests" among them.
        if (failure != QLatin1String("weak-password") && !failure.endsWith(QLatin1String("-action-code")))
            qWarning().noquote() << "[server] Password reset failed:" << error.code() << error.message();
    } catch (const std::exception &error) {
        // Matches none of the codes tested below, so it ends in the general 500 page.
        failure = QStringLiteral("internal");
        qWarning().noquote() << "[server] Password reset failed:" << error.what();
    }
    // The page is gone, and `done` must not be called any more, even if the password was changed
    // meanwhile.
    if (!self)
        co_return;
    // One branch runs, so `done` is called once. Only a weak password brings the form back, with
    // the same code, for another try; the other failures end in a message: 410, 429 or 500.
    if (failure.isEmpty())
        done(messagePage(200, QStringLiteral("Your password was changed"),
                         QStringLiteral("Return to Brisko and sign in with the new password. You can close this page.")));
    else if (failure == QLatin1String("weak-password"))
        done(formPage(400, code, check.email, QStringLiteral("Please choose a stronger password (at least 6 characters).")));
    else if (failure == QLatin1String("expired-action-code"))
        done(statusPage(cloud::ResetCodeStatus::Expired));
    else if (failure == QLatin1String("invalid-action-code")) // valid a moment ago: another tab used it
        done(statusPage(cloud::ResetCodeStatus::Used));
    else if (failure == QLatin1String("too-many-requests"))
        done(statusPage(cloud::ResetCodeStatus::TooManyAttempts));
    else
        done(messagePage(500, QStringLiteral("Something went wrong"), QStringLiteral("Something went wrong. Please try again.")));
}

} // namespace server
