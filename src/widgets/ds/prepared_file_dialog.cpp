#include "src/widgets/ds/prepared_file_dialog.h"

#include "src/core/platform/app_paths.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace prepared_file_dialog {

namespace {

// After the call that asks for one: the screen that called has been shown and painted.
constexpr int kMakeAfterMs = 600;
// Between making it and drawing it: its folder model has listed the folder meanwhile.
constexpr int kDrawAfterMs = 400;

struct State {
    QPointer<QFileDialog> ready;     // made and drawn, waiting to be taken
    QPointer<QFileDialog> preparing; // made, not yet drawn
    bool scheduled = false;
};

State &state()
{
    static State s;
    return s;
}

// Top-level dialogs without a window to belong to are deleted with the application, not after.
void deleteLeftOver()
{
    State &s = state();
    delete s.ready;
    delete s.preparing;
}

void draw()
{
    State &s = state();
    QFileDialog *dialog = s.preparing;
    s.preparing = nullptr;
    if (!dialog)
        return;
    // Drawn once into an image, as it will be drawn on screen: its views laid out, their icons
    // and texts decoded and cached.
    dialog->ensurePolished();
    dialog->adjustSize();
    QImage image(dialog->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dialog->render(&image);
    s.ready = dialog;
}

void make()
{
    State &s = state();
    s.scheduled = false;
    if (s.ready || s.preparing)
        return;
    static const bool cleanup = [] {
        qAddPostRoutine(deleteLeftOver);
        return true;
    }();
    Q_UNUSED(cleanup);
    auto *dialog = new QFileDialog(nullptr, QString(), AppPaths::userFolder(QStandardPaths::DocumentsLocation));
    dialog->setObjectName(QStringLiteral("prepared-file-dialog"));
    s.preparing = dialog;
    QTimer::singleShot(kDrawAfterMs, dialog, &draw);
}

void applyPath(QFileDialog *dialog, const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        dialog->setDirectory(path);
        return;
    }
    // As the dialog's constructor reads a path that is not a folder: its folder where that is
    // there, and its name chosen.
    if (info.absoluteDir().exists())
        dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
}

} // namespace

void prepareAhead()
{
    State &s = state();
    if (s.ready || s.preparing || s.scheduled || !QCoreApplication::instance())
        return;
    s.scheduled = true;
    QTimer::singleShot(kMakeAfterMs, QCoreApplication::instance(), &make);
}

bool isReady()
{
    return bool(state().ready);
}

QFileDialog *take(QWidget *host, const QString &caption, const QString &path, const QString &filter)
{
    QWidget *window = host ? host->window() : nullptr;
    State &s = state();
    QFileDialog *dialog = s.ready;
    s.ready = nullptr;
    if (!dialog) {
        dialog = new QFileDialog(window, caption, path, filter);
    } else {
        dialog->setObjectName(QString());
        dialog->setParent(window, dialog->windowFlags());
        dialog->setWindowTitle(caption);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        applyPath(dialog, path);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    prepareAhead();
    return dialog;
}

} // namespace prepared_file_dialog
