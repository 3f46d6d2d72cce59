#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;
class UpdateDownload;

// What the network library provides for the update's download (cloud/net_module.h): the
// installer makes, starts, cancels and reads its download through these. The download itself
// (update_download.h) lives in the library.
namespace update_download {

struct Options {
    std::chrono::milliseconds stallTimeout{30'000};
    std::shared_ptr<const QSslConfiguration> tls; // tests trust their own certificate
};
enum class Outcome { running, done, failed, cancelled };

namespace net {

struct Entries {
    // A download of `url` into a new file at `targetPath`, not started yet: `progress` after every
    // chunk, `finished` once when it ends (it may be destroyed from there).
    UpdateDownload *(*make)(QUrl url, QString targetPath, Options options, std::function<void(std::optional<double>)> progress,
                            std::function<void()> finished);
    void (*start)(UpdateDownload *download);
    void (*cancel)(UpdateDownload *download);
    Outcome (*outcome)(const UpdateDownload *download);
    // The sentence for the user after a failure.
    QString (*error)(const UpdateDownload *download);
    void (*destroy)(UpdateDownload *download);
};

// The library's table, looked up once (loading the library the first time).
const Entries &entries();

} // namespace net
} // namespace update_download
