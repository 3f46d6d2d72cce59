#include "src/features/integrations/services/oauth_return_listener.h"

#include "cloud/net_module.h"
#include "src/features/integrations/services/oauth_return_net.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>

const oauth_return::net::Entries &oauth_return::net::entries()
{
    return net_module::table<Entries>("brisko_net_oauth");
}

namespace oauth_return {

OAuthReturnListener *newListener(QTcpServer *socket, QObject *parent)
{
    return net::entries().newListener(socket, parent);
}

QTcpServer *newListenSocket()
{
    return net::entries().newListenSocket();
}

QString makeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString verifierHash(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QByteArray builtInPage(bool success)
{
    const QString message = success ? QStringLiteral("Connected. Go back to Brisko to finish up.")
                                    : QStringLiteral("That didn't go through. Nothing was connected — start again from Brisko.");
    return (QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Brisko</title>"
                           "<body style=\"font-family:system-ui;padding:48px;text-align:center\"><p>")
            + escapeHtml(message) + QStringLiteral("</p></body>"))
        .toUtf8();
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

QByteArray httpAnswer(int status, const QByteArray &body)
{
    QByteArray reason;
    switch (status) {
    case 200: reason = "OK"; break;
    case 302: reason = "Found"; break;
    case 400: reason = "Bad Request"; break;
    case 404: reason = "Not Found"; break;
    case 500: reason = "Internal Server Error"; break;
    default: reason = status < 400 ? "OK" : "Error"; break;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!body.isEmpty())
        answer += "Content-Type: text/html; charset=utf-8\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Connection: close\r\n\r\n"
        + body;
    return answer;
}

} // namespace oauth_return

OAuthTimerStarter systemOAuthTimer()
{
    return [](std::chrono::milliseconds delay, std::function<void()> fire) -> std::shared_ptr<void> {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(delay);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
        timer->start();
        return std::shared_ptr<QTimer>(timer, [](QTimer *t) {
            t->stop();
            t->deleteLater();
        });
    };
}

OAuthReturnListener::~OAuthReturnListener() = default;

QString OAuthReturnListener::returnAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(kPath));
}
