#include "src/features/settings/settings_text.h"

#include "cloud/cloud_error.h"
#include "src/core/firebase/server_function_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#ifndef BRISKO_SUPPORT_EMAIL
#define BRISKO_SUPPORT_EMAIL "support@brisko.app"
#endif

namespace settings_text {

QString supportEmail()
{
    return QStringLiteral(BRISKO_SUPPORT_EMAIL);
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        return e.message().trimmed().isEmpty() ? e.code() : e.message();
    } catch (const cloud::Error &e) {
        return e.message().trimmed().isEmpty() ? e.code() : e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isTimeout(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        return e.code() == QLatin1String("deadline-exceeded");
    } catch (const cloud::Error &e) {
        return e.code() == QLatin1String("deadline-exceeded");
    } catch (...) {
        return false;
    }
}

QString exportJson(const QVariantMap &map)
{
    if (map.isEmpty())
        return QStringLiteral("{}");
    // The toolkit indents by four spaces; halve each line's leading run.
    const QString indented = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented));
    QStringList lines = indented.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        line = QString(spaces / 2, QLatin1Char(' ')) + line.mid(spaces);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace settings_text
