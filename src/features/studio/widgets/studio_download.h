#pragma once

#include "src/features/studio/widgets/studio_palette.h"

#include <QCoroTask>
#include <QFileDevice>
#include <QString>

class QNetworkAccessManager;
class QWidget;
namespace safe_url {
struct FetchResult;
}

// Downloads a studio creative. A file this workspace stores is fetched through the safe fetch
// and written (atomically) where the user picks in a save dialog; an https address elsewhere
// opens in the browser, which downloads it; any other address is refused. Failures and the
// saved file's name are told through `notice`. The dialog hangs off `context`'s window; when that
// goes away meanwhile, nothing more happens.
QCoro::Task<> studioDownload(QWidget *context, QString url, QString suggestedName, StudioNoticeHost notice,
                             QNetworkAccessManager *client = nullptr);

// Whether the address is one of this workspace's stored files (fetched and saved here) rather
// than one handed to the browser.
bool studioDownloadsHere(const QString &url);

// A file name for a creative: "<stem>.<ext>" with the extension of its content type (jpg, png,
// webp, mp4, mov or webm; jpg when unknown).
QString studioDownloadName(const QString &stem, const QString &contentType);

// What the user reads when the creative could not be fetched for a download: why, in words they
// can act on (the fetch's own text, which names the address, is for the log).
QString studioDownloadFailure(const safe_url::FetchResult &fetched);

// Where a download was to be written, as the file system has it.
struct StudioSaveTarget {
    bool folderExists = true;
    bool folderWritable = true;
    bool isFolder = false; // the name picked is a folder's
    bool readOnly = false; // a file of that name exists and may not be written
    static StudioSaveTarget of(const QString &path);
};

// What the user reads when the downloaded file could not be written: "Couldn’t save the file"
// and what to do about it, from the file's error and its target (the file's own error text is
// for the log).
QString studioSaveFailure(QFileDevice::FileError error, const StudioSaveTarget &target);
