#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The standard Base64 text of the bytes, made on a worker thread a slice at a time, so that
// several megabytes of a picture or a video turn into a request's text without holding the UI
// thread. Parameters by value: a coroutine.
QCoro::Task<QString> base64OnWorker(QByteArray bytes);
