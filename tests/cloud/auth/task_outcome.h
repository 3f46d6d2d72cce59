#pragma once

#include "cloud/cloud_error.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>

// QCoro::waitFor() never returns when the task throws, so failures are awaited here: the code
// of the cloud::Error a task fails with, "ok" when it succeeds, "timeout" when it hangs.
namespace test_support {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, QString *result)
{
    try {
        co_await std::move(task);
        *result = QStringLiteral("ok");
    } catch (const cloud::Error &error) {
        *result = error.code();
    } catch (const std::exception &error) {
        *result = QString::fromUtf8(error.what());
    }
}

template <typename T>
QString outcome(QCoro::Task<T> task)
{
    QString result;
    auto settling = settle(std::move(task), &result);
    // Only catches a hang: full-strength hashing alone takes many seconds on a busy machine.
    QDeadlineTimer deadline(120'000);
    while (result.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return result.isEmpty() ? QStringLiteral("timeout") : result;
}

} // namespace test_support
