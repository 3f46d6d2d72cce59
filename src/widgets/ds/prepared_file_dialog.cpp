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
#include <QThread>
#include <QTimer>

#include <algorithm>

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
// Between a taken dialog closing and its going back to be taken again: the window under it
// repainted first.
constexpr int kBackAfterMs = 300;

struct State {
    QPointer<QFileDialog> ready;     // made and drawn, waiting to be taken
    QPointer<QFileDialog> preparing; // made, not yet drawn
    QPointer<QFileDialog> out;       // taken and not back yet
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

QString startFolder()
{
    return AppPaths::userFolder(QStandardPaths::DocumentsLocation);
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
    auto *dialog = new QFileDialog(window, QString(), startFolder());
    dialog->setObjectName(QStringLiteral("prepared-file-dialog"));
    s.preparing = dialog;
    QTimer::singleShot(kDrawAfterMs, dialog, &draw);
}

// Between two looks at whether a loop that ran inside a closed dialog has returned.
constexpr int kDeleteRetryMs = 50;

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Closes the windows a dialog runs of its own (the toolkit's files menu, that menu's "delete
// this file?" question), as by the window's close: a question answers as by Escape, and their
// loops return.
void closeWindowsWithin(QWidget *dialog)
{
    QList<QPointer<QWidget>> open;
    for (QWidget *child : dialog->findChildren<QWidget *>())
        if (child->isWindow() && child->isVisible())
            open << child;
    for (const QPointer<QWidget> &window : open)
        if (window)
            window->close();
}

// A dialog is deleted at the level of event loop it was used at, never inside a loop run within
// it. The toolkit's file dialog runs its files menu (and its question) in a loop of its own, the
// menu on its stack as a child of the view: a dialog deleted while that loop runs would be deleted
// by that loop, and its view would free the menu that is still running. Its windows are closed
// first, so their loops return.
class DeletedOnItsLevel : public QObject {
public:
    explicit DeletedOnItsLevel(QWidget *dialog) : QObject(dialog), m_dialog(dialog), m_level(loopLevel())
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        const int level = loopLevel();
        if (event->type() == QEvent::DeferredDelete && level > m_level) {
            closeWindowsWithin(m_dialog);
            waitForItsLevel();
            return true;
        }
        m_level = std::min(m_level, level);
        return false;
    }

private:
    void waitForItsLevel()
    {
        if (m_waiting)
            return;
        m_waiting = true;
        QTimer::singleShot(kDeleteRetryMs, this, [this] {
            m_waiting = false;
            if (loopLevel() > m_level) {
                closeWindowsWithin(m_dialog);
                waitForItsLevel();
                return;
            }
            m_dialog->deleteLater();
        });
    }

    QWidget *m_dialog;
    int m_level;
    bool m_waiting = false;
};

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

// A dialog that was taken and closed, set back as a new one is (what its last caller set: the
// mode, the suffix, the filter, the name typed) and waiting to be taken again. Deleting it as it
// closed would hold the window: the toolkit writes the dialog's settings to disk and ends its
// folder model's thread as it goes.
void giveBack(QFileDialog *dialog)
{
    State &s = state();
    if (s.out == dialog)
        s.out = nullptr;
    if (dialog->isVisible()) // opened again meanwhile
        return;
    if (s.ready || s.preparing) {
        dialog->deleteLater();
        return;
    }
    dialog->setObjectName(QStringLiteral("prepared-file-dialog"));
    dialog->setWindowTitle(QString());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QString());
    dialog->setNameFilter(QFileDialog::tr("All Files (*)")); // a new dialog's, in the toolkit's words
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear();
    dialog->setDirectory(startFolder());
    s.ready = dialog;
}

} // namespace

void prepareAhead(QWidget *host)
{
    State &s = state();
    if (host)
        s.host = host;
    // A dialog taken comes back when it closes.
    if (s.ready || s.preparing || s.out || s.scheduled || !QCoreApplication::instance())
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
        dialog->setObjectName(QStringLiteral("QFileDialog")); // a new dialog's
        if (dialog->parentWidget() != window)
            dialog->setParent(window, dialog->windowFlags());
        dialog->setWindowTitle(caption);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        applyPath(dialog, path);
    }
    s.out = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // Its own windows go with it, so no loop of theirs is left running under a closed dialog.
        closeWindowsWithin(dialog);
        QTimer::singleShot(kBackAfterMs, dialog, [dialog] { giveBack(dialog); });
    }, Qt::SingleShotConnection);
    // The first time it is handed out: deleted only on its own level, and one deleted instead
    // (with its window, or by its caller) is made again.
    const QObjectList &children = dialog->children();
    if (std::none_of(children.cbegin(), children.cend(), [](QObject *c) { return dynamic_cast<DeletedOnItsLevel *>(c); })) {
        new DeletedOnItsLevel(dialog);
        QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [host = QPointer<QWidget>(host)] {
            QTimer::singleShot(0, QCoreApplication::instance(), [host] { prepareAhead(host); });
        });
    }
    // The name field stops at a file's longest name: a long paste keeps the part that fits.
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        text_limits::limit(name, cloud::limits::kMaxFileName);
    prepareAhead(host);
    return dialog;
}

} // namespace prepared_file_dialog
