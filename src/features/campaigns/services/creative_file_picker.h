#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The system's file chooser for one existing file with one of these extensions (any case),
// titled `title`, over the active window. The chosen path, or none when the user cancels.
QCoro::Task<std::optional<QString>> pickCreativeFile(QString title, QStringList extensions);

// The chooser's name filter: "Creative files (*.jpg *.JPG *.png *.PNG)".
QString creativeFileFilter(const QStringList &extensions);
