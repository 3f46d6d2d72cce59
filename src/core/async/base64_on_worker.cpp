#include "src/core/async/base64_on_worker.h"

#include "cloud/work_pools.h"
#include "src/core/async/take_result.h"

#include <QCoroFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

QCoro::Task<QString> base64OnWorker(QByteArray bytes)
{
    QFuture<QString> future = QtConcurrent::run(&cloud::computePool(), [bytes = std::move(bytes)] {
        // Straight into the text the request carries, a slice at a time, giving the processor
        // back between slices: on a busy machine the UI thread shares it with this worker.
        constexpr qsizetype kSlice = 3 * 256 * 1024; // a multiple of 3: slices encode without padding
        QString text(((bytes.size() + 2) / 3) * 4, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype at = 0; at < bytes.size(); at += kSlice) {
            const QByteArray encoded = QByteArray::fromRawData(bytes.constData() + at, std::min(kSlice, bytes.size() - at)).toBase64();
            for (char c : encoded)
                *out++ = QLatin1Char(c);
            QThread::yieldCurrentThread();
        }
        return text;
    });
    co_return co_await takeResult(std::move(future));
}
