/*
 * Shows a window-modal file dialog and suspends the calling coroutine until the dialog finishes or
 * disappears. The extensions become its name filter.
 */
#include "src/features/campaigns/services/creative_file_picker.h"
#include "src/core/async/signal_or_gone.h"
#include "src/core/platform/app_paths.h"
#include "src/widgets/ds/prepared_file_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

QString creativeFileFilter(const QStringList &extensions)
{
    QStringList patterns;
    // Both spellings are listed for choosers that match patterns by case; a mixed "Jpg" gets no
    // pattern of its own.
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    return QStringLiteral("Creative files (%1)").arg(patterns.join(u' '));
}

QCoro::Task<std::optional<QString>> pickCreativeFile(QString title, QStringList extensions)
{
    // Owned here and deleted on every way out; the window it sits over may close meanwhile.
    QPointer<QFileDialog> dialog = prepared_file_dialog::take(QApplication::activeWindow(), title);
    // The dialog has to outlive its closing, because the selection is read from it afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(creativeFileFilter(extensions));
    dialog->setDirectory(AppPaths::userFolder(QStandardPaths::PicturesLocation));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    // Either test means the dialog went away with its window, leaving nothing to read or delete.
    if (!result || !dialog)
        co_return std::nullopt;
    // Copied out before deletion is scheduled.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
