#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

// One streamed download of an update into a new file: the body goes to disk chunk by chunk as
// it arrives, with progress after every chunk. It never follows a redirect from https to http,
// gives up when no byte arrives for the stall time, and checks the length the server declared.
// Lives in the frame of the coroutine that awaits `finished`; cancel() ends it early.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds stallTimeout{30'000};
        std::optional<QSslConfiguration> tls; // tests trust their own certificate
    };
    enum class Outcome { running, done, failed, cancelled };

    UpdateDownload(QUrl url, QString targetPath, Options options,
                   std::function<void(std::optional<double>)> progress);
    ~UpdateDownload() override;

    void start();
    void cancel();

    Outcome outcome() const { return m_outcome; }
    // The sentence for the user after a failure.
    const QString &error() const { return m_error; }
    qint64 received() const { return m_received; }

signals:
    void finished();

private:
    void onReadyRead();
    void onFinished();
    bool checkHead();
    void fail(const QString &sentence, const QString &logDetail = {});
    void finish(Outcome outcome);

    QUrl m_url;
    QString m_path;
    Options m_options;
    std::function<void(std::optional<double>)> m_progress;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QTimer m_stall;
    bool m_headChecked = false;
    std::optional<qint64> m_declared;
    qint64 m_received = 0;
    Outcome m_outcome = Outcome::running;
    QString m_error;
};
