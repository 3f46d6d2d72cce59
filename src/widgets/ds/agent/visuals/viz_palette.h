#pragma once

#include <QColor>
#include <QString>

class QWidget;
struct Theme;

// The colours of the agent's charts: one light and one dark set. Views look the set up on every
// paint (never cached), so a theme switch repaints every chart in the other set.
struct VizPalette {
    bool isDark = false;
    QColor surface;
    QColor surfaceMuted;
    QColor border;
    QColor borderStrong;
    QColor grid;
    QColor text;
    QColor textMuted;
    QColor textFaint;
    QColor accent;
    QColor good;
    QColor goodSoft;
    QColor bad;
    QColor badSoft;
    QColor warn;
    QColor warnSoft;
    QColor hatchFill;
    QColor hatchStripe;

    static const VizPalette &light();
    static const VizPalette &dark();
    static const VizPalette &of(const QWidget *context);
    static const VizPalette &of(const Theme &theme);

    // The area under the current trend line and under the single-metric spark line.
    QColor primaryFill() const;

    struct StatusColors {
        QColor foreground;
        QColor fill;
    };
    // "ahead", "on_track", "healthy" good; "at_risk", "watch" warn; "behind", "refresh" bad;
    // anything else neutral.
    StatusColors status(const QString &statusId) const;
    // The series colour of a platform key; Meta takes the accent, unknown keys one pink.
    QColor platform(const QString &key) const;
    // "good" and "bad" pick their colours, anything else `neutral`.
    QColor tone(const QString &tone, const QColor &neutral) const;
};

// The label of a status id ("on_track" → "On track"); any other text unchanged.
QString statusLabel(const QString &statusId);
