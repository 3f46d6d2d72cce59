#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <variant>

// One chart payload attached to a reply. Every chart reads its payload only through the
// accessors and the static readers below, so a value of an unexpected kind gives none or an
// empty collection instead of breaking the chat.
struct AgentVisual {
    QString id;
    QString format;
    QVariantMap json;

    // The message's "visuals": envelopes {"json": text, "id"?, "format"?}; malformed ones are skipped.
    static QList<AgentVisual> listFrom(const QVariant &value);

    std::optional<QString> title() const;
    QStringList notes() const;
    QString windowLabel() const;
    QString priorLabel() const;
    QStringList platforms() const;
    QStringList tableColumns() const;
    QList<QVariantList> tableRows() const;
    // Whether tableRows() holds any, without copying them.
    bool hasTableRows() const;

    static std::optional<double> num(const QVariant &value);
    static QList<std::optional<double>> nums(const QVariant &value);
    static QVariantMap map(const QVariant &value);
    static QList<QVariantMap> maps(const QVariant &value);
    static QStringList strings(const QVariant &value);

    // The inline marker [[visual:<id>]], matched without regard to letter case.
    static const QRegularExpression &placeholder();

    bool operator==(const AgentVisual &) const = default;
};

// A reply laid out for display: text pieces and charts in marker order, and the charts that no
// marker placed (shown after the text).
struct VisualLayout {
    using Block = std::variant<QString, AgentVisual>;

    QList<Block> blocks;
    QList<AgentVisual> unplaced;

    static VisualLayout of(const QString &text, const QList<AgentVisual> &visuals);
};
