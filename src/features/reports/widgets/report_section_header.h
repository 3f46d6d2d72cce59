#pragma once

#include "src/design/text_style.h"

#include <QWidget>

#include <functional>

struct CampaignPalette;
class DsText;

// Text of the report sections, coloured from the campaign palette of the theme in effect.
DsText *reportText(const QString &text, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent,
                   int maxLines = 1);

// The title block that opens each report section: the title in a bold medium title, the
// subtitle (when not empty) 4 below it in small muted text, and an optional trailing element at
// the right, aligned to the top of the title.
class ReportSectionHeader : public QWidget {
    Q_OBJECT
public:
    ReportSectionHeader(const QString &title, const QString &subtitle, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const; // empty when none is shown
    void setSubtitle(const QString &subtitle);

private:
    class QVBoxLayout *m_column;
    DsText *m_title;
    DsText *m_subtitle = nullptr;
};

class QPainter;

// The report sections' frame: the surface colour inside a hairline border with curved corners.
void paintReportFrame(QPainter &painter, const QWidget *widget, qreal radius = 12);

// A bordered box with curved corners on the surface colour, holding rows that are separated by
// thin dividers (each row's own bottom rule, drawn by the box between its children).
class ReportBox : public QWidget {
    Q_OBJECT
public:
    explicit ReportBox(QWidget *parent = nullptr, bool dividers = true);
    // Adds a row below the others.
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dividers;
};
