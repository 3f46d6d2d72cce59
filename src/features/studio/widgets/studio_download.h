#pragma once

#include "src/features/studio/widgets/studio_palette.h"

#include <QCoroTask>
#include <QString>

class QNetworkAccessManager;
class QWidget;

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
