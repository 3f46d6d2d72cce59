#include "src/widgets/ds/prepared_file_dialog.h"

#include "cloud/value_limits.h"
#include "src/core/platform/app_paths.h"
#include "src/design/brisko_style.h"
#include "src/widgets/ds/text_limits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace prepared_file_dialog {

namespace {

// After the call that asks for one: the screen that called has been shown and painted.
constexpr int kMakeAfterMs = 600;
// Between two of the standard icons decoded ahead: frames pass between them.
constexpr int kIconEveryMs = 20;
// Between making it and drawing it: its folder model has listed the folder meanwhile.
constexpr int kDrawAfterMs = 400;
// Between drawing it and making its window.
constexpr int kWindowAfterMs = 100;

struct State {
    QPointer<QFileDialog> ready;     // made and drawn, waiting to be taken
    QPointer<QFileDialog> preparing; // made, not yet drawn
    QPointer<QWidget> host;          // the window the next one belongs to, where a screen said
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
    // Its window made on a turn of its own, where it already belongs to its window (a dialog
    // moved to another window later makes its window again there).
    if (dialog->parentWidget())
        QTimer::singleShot(kWindowAfterMs, dialog, [dialog] { dialog->winId(); });
}

void make();

// Decodes the dialog's standard icons one a turn (each some milliseconds; all at once held
// the window for tens), then makes the dialog.
void keepIcons()
{
    auto *style = qobject_cast<BriskoStyle *>(QApplication::style());
    if (style && style->keepNextDialogIcon()) {
        QTimer::singleShot(kIconEveryMs, QCoreApplication::instance(), &keepIcons);
        return;
    }
    make();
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
    // Made in the window it will show over where that is known, so nothing of it is made again
    // when it is taken.
    QWidget *window = s.host && s.host->window()->isVisible() ? s.host->window() : nullptr;
    auto *dialog = new QFileDialog(window, QString(), AppPaths::userFolder(QStandardPaths::DocumentsLocation));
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

void prepareAhead(QWidget *host)
{
    State &s = state();
    if (host)
        s.host = host;
    if (s.ready || s.preparing || s.scheduled || !QCoreApplication::instance())
        return;
    s.scheduled = true;
    QTimer::singleShot(kMakeAfterMs, QCoreApplication::instance(), &keepIcons);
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
        if (dialog->parentWidget() != window)
            dialog->setParent(window, dialog->windowFlags());
        dialog->setWindowTitle(caption);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        applyPath(dialog, path);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The name field stops at a file's longest name: a long paste keeps the part that fits.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        text_limits::limit(name, cloud::limits::kMaxFileName);
    prepareAhead(host);
    return dialog;
}

} // namespace prepared_file_dialog
