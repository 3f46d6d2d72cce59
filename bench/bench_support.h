#pragma once

// Small helpers the benchmarks share.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

namespace bench {

// The process's resident memory in KiB, from /proc/self/status; 0 where it cannot be read.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline double residentMb() { return double(residentKiB()) / 1024.0; }

// Runs the event loop until `done` holds.
template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace bench
