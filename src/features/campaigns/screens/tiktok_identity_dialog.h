#pragma once

#include "src/features/campaigns/models/creative_records.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class BriskoButton;
class BriskoSelect;
class BriskoTextField;
class DsText;
class QWidget;

// Asks for the TikTok account an ad is posted by: its identity id, how it is linked to the ad
// account and, through a Business Center, which one. Answers the destination to add and select,
// or none when cancelled; it contacts no server.
QCoro::Task<std::optional<CreativeDestination>> showEnterTikTokIdentityDialog(QWidget *context, QList<BusinessCenter> businessCenters);

class TikTokIdentityDialog : public ModalOverlay {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    TikTokIdentityDialog(QWidget *anchor, QList<BusinessCenter> businessCenters);

    void open();
    // "Use account": the destination, or stays open with an error.
    void save();
    void cancel();
    void setType(const QString &type);
    void chooseBusinessCenter(const QString &id);

    BriskoTextField *identityField() const { return m_identity; }
    BriskoTextField *businessCenterField() const { return m_bcField; }
    BriskoSelect *businessCenterSelect() const { return m_bcSelect; }
    BriskoSelect *typeSelect() const { return m_types; }
    BriskoButton *useButton() const { return m_use; }
    QString errorText() const;
    const QString &type() const { return m_type; }
    const std::optional<CreativeDestination> &result() const { return m_result; }

protected:
    // A click beside the card dismisses like Escape (both after asking when something was typed).
    void barrierClicked() override { cancel(); }
    void escapePressed() override { cancel(); }
    void showEvent(QShowEvent *event) override;

private:
    std::optional<QString> businessCenterId() const;
    void refresh();
    // The card as tall as its fields need at its width (left to the layout's minimum, it squeezed
    // the "Linked through" box under the wrapped introduction).
    void fitCard();
    void finish(std::optional<CreativeDestination> result);

    QList<BusinessCenter> m_centres;
    QString m_type = QStringLiteral("TT_USER");
    std::optional<QString> m_selectedBcId;
    std::optional<QString> m_error;
    std::optional<CreativeDestination> m_result;
    BriskoTextField *m_identity;
    BriskoSelect *m_types;
    QWidget *m_bcSelectField = nullptr;
    BriskoSelect *m_bcSelect = nullptr;
    BriskoTextField *m_bcField = nullptr;
    DsText *m_errorLine;
    BriskoButton *m_use;
};
