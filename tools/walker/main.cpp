// Walks the whole program from a seed (see tests/app/walker/program_walker.h) and prints what it
// found; exits 1 when a violation is not a known fault.
#include "tests/app/walker/program_walker.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--help"))) {
        fprintf(stdout, "brisko_walker [--seed N] [--steps N] [--empty] [--replay FILE] [--strict-holds] [--budget SECONDS] [--quiet]\n");
        return 0;
    }
    walker::Options defaults;
    defaults.steps = 1000;
    defaults.failOnHolds = true; // by hand a hold past 100 ms fails
    const walker::Options options = walker::optionsFrom(arguments, defaults);
    const walker::Report report = walker::walk(options);
    fprintf(stdout, "%s\n", qPrintable(report.text()));
    return report.unknown().isEmpty() ? 0 : 1;
}
