#pragma once

#include "src/features/update/services/update_installer.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace test_support {

// The result of an update step: its value, or the sentence it failed with ("plain: …" for an
// error that is not the user's sentence).
template <typename T>
struct StepResult {
    bool done = false;
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, StepResult<T> *out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const UpdateInstallException &error) {
        out->error = error.message();
    } catch (const std::exception &error) {
        out->error = QStringLiteral("plain: ") + QString::fromUtf8(error.what());
    }
    out->done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, StepResult<bool> *out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (const UpdateInstallException &error) {
        out->error = error.message();
    } catch (const std::exception &error) {
        out->error = QStringLiteral("plain: ") + QString::fromUtf8(error.what());
    }
    out->done = true;
}

} // namespace test_support
