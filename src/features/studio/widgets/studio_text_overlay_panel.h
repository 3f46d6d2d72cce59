#pragma once

#include <QWidget>

class DsText;
class QLineEdit;
class StudioColourButton;
class StudioComposerController;
class StudioMenu;
class StudioSegments;
class StudioSlider;
class StudioSwitch;

// The text overlay block of the brief: the switch, and while it is on the headline, offer line
// and badge fields with the layout, alignment, font, weight, size, case, colours, backdrop and
// platform button. Every edit goes straight into the composer's layer; the fields take the
// layer's text only when it differs from theirs.
class StudioTextOverlayPanel : public QWidget {
    Q_OBJECT
public:
    static const QStringList &ctaLabels();

    explicit StudioTextOverlayPanel(StudioComposerController &controller, QWidget *parent = nullptr);

    StudioSwitch *overlaySwitch() const { return m_switch; }
    QWidget *editor() const { return m_editor; }
    QLineEdit *headlineField() const { return m_headline; }
    QLineEdit *subField() const { return m_sub; }
    QLineEdit *badgeField() const { return m_badge; }
    StudioMenu *layoutMenu() const { return m_layout; }
    StudioMenu *fontMenu() const { return m_font; }
    StudioMenu *weightMenu() const { return m_weight; }
    StudioMenu *backdropMenu() const { return m_backdrop; }
    StudioMenu *ctaMenu() const { return m_cta; }
    StudioSegments *alignSegments() const { return m_align; }
    StudioSegments *caseSegments() const { return m_case; }
    StudioSlider *sizeSlider() const { return m_size; }
    StudioSlider *panelSlider() const { return m_panel; }
    QString sizeLabel() const;
    StudioColourButton *textColour() const { return m_textColour; }
    StudioColourButton *badgeColour() const { return m_badgeColour; }
    StudioColourButton *shadeColour() const { return m_shadeColour; }

private:
    void refresh();
    QWidget *buildEditor();

    StudioComposerController &m_controller;
    StudioSwitch *m_switch = nullptr;
    DsText *m_hint = nullptr;
    QWidget *m_editor = nullptr;
    QLineEdit *m_headline = nullptr;
    QLineEdit *m_sub = nullptr;
    QLineEdit *m_badge = nullptr;
    StudioMenu *m_layout = nullptr;
    StudioSegments *m_align = nullptr;
    StudioMenu *m_font = nullptr;
    StudioMenu *m_weight = nullptr;
    StudioSlider *m_size = nullptr;
    DsText *m_sizeLabel = nullptr;
    StudioSegments *m_case = nullptr;
    StudioColourButton *m_textColour = nullptr;
    StudioColourButton *m_badgeColour = nullptr;
    StudioColourButton *m_shadeColour = nullptr;
    StudioMenu *m_backdrop = nullptr;
    QWidget *m_panelBox = nullptr;
    StudioSlider *m_panel = nullptr;
    DsText *m_panelLabel = nullptr;
    StudioMenu *m_cta = nullptr;
};
