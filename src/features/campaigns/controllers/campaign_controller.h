#pragma once

#include <QObject>

// The campaigns feature's change-notifying controller of the root. It keeps no state and has no
// operations: the campaign screens use the campaign services directly and listen to their streams.
class CampaignController : public QObject {
    Q_OBJECT
public:
    explicit CampaignController(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
