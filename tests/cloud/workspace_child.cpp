// A separate process for the workspace tests: one that writes until it is killed, and one
// that keeps the workspace open.
//   cloud_workspace_child write <folder>   writes items/0, items/1, ... printing "written N" after each
//   cloud_workspace_child hold <folder>    prints "open" and waits to be killed

#include "cloud/embedded_workspace.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    try {
        auto db = cloud::openEmbeddedWorkspace(args.at(2));
        if (args.at(1) == u"write") {
            const auto items = db->collection(QStringLiteral("items"));
            for (int i = 0;; ++i) {
                items.doc(QString::number(i)).setNow({{QStringLiteral("i"), i}, {QStringLiteral("payload"), QString(200, u'x')}});
                std::printf("written %d\n", i);
                std::fflush(stdout);
            }
        }
        std::printf("open\n");
        std::fflush(stdout);
        QThread::sleep(60);
    } catch (const cloud::Error &error) {
        std::printf("error %s\n", qPrintable(error.code()));
        return 1;
    }
    return 0;
}
