// The file dialog made ahead: once prepared it is what the next caller gets, set up as a new
// dialog would be (window, caption, folder, chosen name, filter), and the one after it is
// prepared again.
#include "src/widgets/ds/prepared_file_dialog.h"

#include "cloud/value_limits.h"
#include "src/design/brisko_style.h"
#include "src/widgets/ds/text_limits.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a caller sees of a dialog.
QStringList shape(QFileDialog *dialog)
{
    return {dialog->windowTitle(), QDir(dialog->directory()).canonicalPath(),
            QFileInfo(dialog->selectedFiles().value(0)).fileName(), dialog->nameFilters().join(u'|'),
            dialog->testAttribute(Qt::WA_DeleteOnClose) ? QStringLiteral("deletes itself") : QStringLiteral("stays")};
}

} // namespace

class TestPreparedFileDialog : public QObject {
    Q_OBJECT
private slots:
    void takesThePreparedDialogAsANewOneWouldBe_data()
    {
        QTest::addColumn<QString>("pathInFolder");
        QTest::addColumn<QString>("filter");
        QTest::newRow("a file's name in a folder") << QStringLiteral("Review.pdf") << QStringLiteral("PDF documents (*.pdf)");
        QTest::newRow("a folder, no filter") << QString() << QString();
    }

    void takesThePreparedDialogAsANewOneWouldBe()
    {
        QFETCH(QString, pathInFolder);
        QFETCH(QString, filter);
        QTemporaryDir folder;
        const QString path = pathInFolder.isEmpty() ? folder.path() : QDir(folder.path()).filePath(pathInFolder);
        QWidget window;
        auto *host = new QWidget(&window);

        prepared_file_dialog::prepareAhead();
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
        QPointer<QFileDialog> prepared = prepared_file_dialog::take(host, QStringLiteral("Save PDF"), path, filter);
        QVERIFY(prepared);
        QVERIFY(!prepared_file_dialog::isReady());
        QCOMPARE(prepared->parentWidget(), &window);
        QVERIFY(prepared->isWindow());

        auto *fresh = new QFileDialog(&window, QStringLiteral("Save PDF"), path, filter);
        QCOMPARE(shape(prepared), shape(fresh));
        delete fresh;

        // A dialog taken while that one is out is a new one; none is made ahead meanwhile.
        QPointer<QFileDialog> meanwhile = prepared_file_dialog::take(host, QStringLiteral("Other"), path, filter);
        QVERIFY(meanwhile && meanwhile != prepared);
        QCOMPARE(meanwhile->windowTitle(), QStringLiteral("Other"));
        delete prepared;
        delete meanwhile;
        // Both deleted, the next one is made ahead again.
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
    }

    // Closed, a taken dialog is not deleted (which would hold the window: its settings written to
    // disk, its folder model's thread ended) but goes back to be taken again, and the next caller
    // gets it as a new dialog would be: nothing the last caller set carries over.
    void closedDialogComesBackAsNew_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("nextName");
        QTest::addColumn<QString>("nextFilter");
        QTest::newRow("a save cancelled, then an upload with its filter") << false << QString() << QStringLiteral("Images (*.png)");
        QTest::newRow("a save done, then a download with no filter") << true << QStringLiteral("b.txt") << QString();
    }

    void closedDialogComesBackAsNew()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, nextName);
        QFETCH(QString, nextFilter);
        QTemporaryDir folder;
        for (const char *name : {"a.png", "b.txt"})
            QFile(QDir(folder.path()).filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
        QWidget window;
        auto *host = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        while (prepared_file_dialog::isReady()) // one left by another test, made for no window
            delete prepared_file_dialog::take(nullptr, QString());
        prepared_file_dialog::prepareAhead(host);
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);

        QPointer<QFileDialog> used = prepared_file_dialog::take(host, QStringLiteral("Save PDF"), QDir(folder.path()).filePath(QStringLiteral("Review.pdf")),
                                                                QStringLiteral("PDF documents (*.pdf)"));
        used->setAcceptMode(QFileDialog::AcceptSave);
        used->setFileMode(QFileDialog::AnyFile);
        used->setDefaultSuffix(QStringLiteral("pdf"));
        used->setObjectName(QStringLiteral("studio-download-dialog"));
        used->open();
        QVERIFY(QTest::qWaitForWindowExposed(used));
        QStringList chosen;
        connect(used, &QDialog::finished, this, [&] { chosen = used->selectedFiles(); });
        if (accepted)
            static_cast<QDialog *>(used.data())->accept();
        else
            used->reject();
        QVERIFY(used && !used->isVisible());
        QCOMPARE(QFileInfo(chosen.value(0)).fileName(), QStringLiteral("Review.pdf")); // read as it closed
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
        QVERIFY(used); // not deleted

        const QString nextPath = nextName.isEmpty() ? folder.path() : QDir(folder.path()).filePath(nextName);
        QPointer<QFileDialog> next = prepared_file_dialog::take(host, QStringLiteral("Next"), nextPath, nextFilter);
        QCOMPARE(next.data(), used.data());
        auto *fresh = new QFileDialog(&window, QStringLiteral("Next"), nextPath, nextFilter);
        const auto setUp = [](QFileDialog *d) {
            auto *model = d->findChild<QFileSystemModel *>();
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            return shape(d) << QString::number(d->acceptMode()) << QString::number(d->fileMode()) << d->defaultSuffix()
                            << d->objectName() << (model ? model->nameFilters().join(u'|') : QStringLiteral("no model"))
                            << (name ? name->text() : QStringLiteral("no name field"));
        };
        QCOMPARE(setUp(next), setUp(fresh));
        delete fresh;
        delete next;
        for (QFileDialog *left : window.findChildren<QFileDialog *>())
            delete left;
    }

    // Named by a screen in a shown window, it is made there with its window made ahead, and
    // nothing of it is made again when that screen takes it; the file dialog's standard icons
    // were decoded ahead too, so the taking decodes none.
    void madeInTheWindowOfTheScreenThatAsked()
    {
        BriskoStyle::install();
        auto *style = qobject_cast<BriskoStyle *>(QApplication::style());
        QVERIFY(style);
        QWidget window;
        auto *host = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        while (prepared_file_dialog::isReady()) // one left by another test, made for no window
            delete prepared_file_dialog::take(nullptr, QString());
        prepared_file_dialog::prepareAhead(host);
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
        QVERIFY(!style->keepNextDialogIcon()); // all were kept on the way
        QFileDialog *made = window.findChild<QFileDialog *>();
        QVERIFY(made && !made->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(made->testAttribute(Qt::WA_WState_Created), 20000);
        const WId madeWindow = made->winId();
        QPointer<QFileDialog> taken = prepared_file_dialog::take(host, QStringLiteral("Upload"), QString(), QStringLiteral("Images (*.png)"));
        QCOMPARE(taken.data(), made);
        QCOMPARE(taken->parentWidget(), &window);
        QCOMPARE(taken->winId(), madeWindow);
        QCOMPARE(taken->windowTitle(), QStringLiteral("Upload"));
        delete taken;
        for (QFileDialog *left : window.findChildren<QFileDialog *>())
            delete left;
    }

    // The dialog's own menu (a right-click on its file list, in either view) opens and closes in
    // the program's style.
    void filesMenuOpensInEitherView_data()
    {
        QTest::addColumn<QString>("viewButton");
        QTest::newRow("list") << QStringLiteral("listModeButton");
        QTest::newRow("detail") << QStringLiteral("detailModeButton");
    }

    void filesMenuOpensInEitherView()
    {
        QFETCH(QString, viewButton);
        BriskoStyle::install();
        QTemporaryDir folder;
        QFile(QDir(folder.path()).filePath(QStringLiteral("a.png"))).open(QIODevice::WriteOnly);
        QWidget window;
        auto *host = new QWidget(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        prepared_file_dialog::prepareAhead(host);
        QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
        QPointer<QFileDialog> dialog = prepared_file_dialog::take(host, QStringLiteral("Upload"), folder.path(), QStringLiteral("Images (*.png)"));
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *button = dialog->findChild<QAbstractButton *>(viewButton);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QAbstractItemView *files = viewButton == QLatin1String("detailModeButton") ? static_cast<QAbstractItemView *>(dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
                                                                                   : dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(files);
        QTRY_VERIFY(files->isVisible());
        for (int round = 0; round < 3; ++round) {
            // The menu runs its own loop: it is read and closed from inside that loop.
            int actions = -1;
            QTimer closer;
            closer.setInterval(10);
            connect(&closer, &QTimer::timeout, this, [&] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    actions = int(menu->actions().size());
                    menu->close();
                }
            });
            closer.start();
            const QPoint at = files->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, files->viewport()->mapToGlobal(at));
            QApplication::sendEvent(files->viewport(), &event);
            closer.stop();
            QVERIFY(actions > 0);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        delete dialog;
        for (QFileDialog *left : window.findChildren<QFileDialog *>())
            delete left;
    }

    // Closed while a loop of its own runs (its files menu, or that menu's "delete?" question,
    // each a child of the dialog on the dialog's stack), it is deleted only once that loop has
    // returned, and nothing it asked is answered yes.
    void closedWhileItsOwnLoopRuns_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::addColumn<bool>("detailView");
        QTest::addColumn<bool>("deleted"); // by its caller, else closed
        QTest::newRow("files menu, list") << QStringLiteral("menu") << false << false;
        QTest::newRow("files menu, detail") << QStringLiteral("menu") << true << false;
        QTest::newRow("delete question") << QStringLiteral("question") << true << false;
        QTest::newRow("files menu, detail, deleted") << QStringLiteral("menu") << true << true;
        QTest::newRow("delete question, deleted") << QStringLiteral("question") << true << true;
    }

    void closedWhileItsOwnLoopRuns()
    {
        QFETCH(QString, loop);
        QFETCH(bool, detailView);
        QFETCH(bool, deleted);
        BriskoStyle::install();
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("a.png"));
        QFile(file).open(QIODevice::WriteOnly);
        QWidget window;
        auto *host = new QWidget(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QFileDialog> dialog = prepared_file_dialog::take(host, QStringLiteral("Upload"), folder.path(), QStringLiteral("Images (*.png)"));
        QVERIFY(dialog);
        dialog->setViewMode(detailView ? QFileDialog::Detail : QFileDialog::List);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QAbstractItemView *files = detailView ? static_cast<QAbstractItemView *>(dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
                                              : dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(files);
        QTRY_VERIFY(files->isVisible());
        QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 1);

        // From inside the loop, once it shows: the dialog is closed, as the window system or the
        // program closes it.
        QString seen;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *inner = loop == QLatin1String("menu") ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            if (!dialog || !inner || inner == dialog || !seen.isEmpty())
                return;
            seen = QString::fromLatin1(inner->metaObject()->className());
            if (deleted)
                dialog->deleteLater();
            else
                dialog->reject();
        });
        closer.start();
        if (loop == QLatin1String("menu")) {
            const QPoint at = files->visualRect(files->model()->index(0, 0, files->rootIndex())).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, files->viewport()->mapToGlobal(at));
            QApplication::sendEvent(files->viewport(), &event);
        } else {
            files->selectionModel()->select(files->model()->index(0, 0, files->rootIndex()),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            auto *remove = dialog->findChild<QAction *>(QStringLiteral("qt_delete_action"));
            QVERIFY(remove);
            remove->setEnabled(true);
            remove->trigger();
        }
        closer.stop();
        QCOMPARE(seen, loop == QLatin1String("menu") ? QStringLiteral("QMenu") : QStringLiteral("QMessageBox"));
        if (deleted)
            QTRY_VERIFY(!dialog);
        else
            QTRY_VERIFY(dialog && !dialog->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(QFile::exists(file));
    }

    // The name field stops a long paste at the file-name limit and keeps what fits, whether the
    // dialog was prepared or made on the spot, for saving or for opening, with the limits for
    // editors installed as the program installs them.
    void nameFieldKeepsALongPasteUpToItsLimit_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("prepared, save, over a chosen name") << true << true << QStringLiteral("Review.pdf");
        QTest::newRow("prepared, open, empty") << true << false << QString();
        QTest::newRow("new, save, over a chosen name") << false << true << QStringLiteral("Review.pdf");
        QTest::newRow("new, open, empty") << false << false << QString();
    }

    void nameFieldKeepsALongPasteUpToItsLimit()
    {
        QFETCH(bool, prepared);
        QFETCH(bool, save);
        QFETCH(QString, chosen);
        text_limits::install(QCoreApplication::instance());
        QTemporaryDir folder;
        QWidget window;
        auto *host = new QWidget(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        while (prepared_file_dialog::isReady()) // one left by another test
            delete prepared_file_dialog::take(nullptr, QString());
        if (prepared) {
            prepared_file_dialog::prepareAhead(host);
            QTRY_VERIFY_WITH_TIMEOUT(prepared_file_dialog::isReady(), 20000);
        } else {
            QVERIFY(!prepared_file_dialog::isReady());
        }
        const QString path = chosen.isEmpty() ? folder.path() : QDir(folder.path()).filePath(chosen);
        QPointer<QFileDialog> dialog = prepared_file_dialog::take(host, QStringLiteral("Export"), path, QString());
        QVERIFY(dialog);
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), chosen);
        name->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), name);

        QString pasted;
        for (int i = 0; pasted.size() < 6000; ++i)
            pasted += QStringLiteral("report %1 ").arg(i);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(name->text(), pasted.left(cloud::limits::kMaxFileName));
        QCOMPARE(text_limits::limitOf(name), cloud::limits::kMaxFileName);
        // Typing more changes nothing; the text stays.
        QTest::keyClick(name, Qt::Key_X);
        QCOMPARE(name->text(), pasted.left(cloud::limits::kMaxFileName));
        delete dialog;
        for (QFileDialog *left : window.findChildren<QFileDialog *>())
            delete left;
    }
};

QTEST_MAIN(TestPreparedFileDialog)
#include "test_prepared_file_dialog.moc"
