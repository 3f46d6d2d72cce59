#pragma once

#include "src/app/shell/chrome_geometry.h"
#include "src/features/accounts/models/organisation.h"
#include "src/features/accounts/models/project.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ChatRailController;
struct ShellContext;

// What the desktop shell body knows and hands to the views in its slots and sections: the
// current organisation, all organisations, the organisation's projects and the selected one,
// the chat-rail controller and the chrome geometry. changed() fires when any of them change;
// the views also follow the shell controller directly.
class ShellScope : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ShellContext &context() const = 0;
    virtual const Organisation &organisation() const = 0;
    virtual const QList<Organisation> &organisations() const = 0;
    virtual const QList<Project> &projects() const = 0;
    virtual std::optional<Project> selectedProject() const = 0;
    virtual const QString &userId() const = 0;
    virtual ChatRailController &chatRail() const = 0;
    virtual ChromeGeometry chromeGeometry() const = 0;
    // Opens the command palette (with projects only when asked).
    virtual void openPalette(bool projectsOnly = false) = 0;

signals:
    void changed();
};
