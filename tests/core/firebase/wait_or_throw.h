#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// QCoro::waitFor never returns when the task throws (its helper swallows the exception and the
// nested loop keeps running); these wrappers wait and rethrow instead.
namespace test_support {

template<typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

template<typename T>
T waitOrThrow(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value = QCoro::waitFor(capture(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void waitOrThrow(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace test_support
