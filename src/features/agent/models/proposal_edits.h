#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// What a person chose on a proposal card: the account, pixel, conversion and objective pickers.
struct ProposalChoices {
    std::optional<QString> account;
    std::optional<QString> pixel;
    std::optional<QString> conversion;
    std::optional<QString> objective;
};

// What a person typed or chose on one proposal card. The fields hold only what was edited; an
// untouched field shows (and follows) the action's own value.
struct ProposalEdits {
    std::optional<QString> name;
    std::optional<QString> budget;
    ProposalChoices choices;
};

// The edits of the proposal cards of one screen, by action id, kept apart from the cards: a
// transcript row that scrolls out of its band goes with its cards, and the card made when the
// row comes back (or a newer reply rebuilds it) shows and sends the same edits.
class ProposalEditStore {
public:
    // The edits of an action, empty on first use; the same object for as long as the store lives.
    std::shared_ptr<ProposalEdits> of(const QString &actionId)
    {
        std::shared_ptr<ProposalEdits> &edits = m_edits[actionId];
        if (!edits)
            edits = std::make_shared<ProposalEdits>();
        return edits;
    }

private:
    QHash<QString, std::shared_ptr<ProposalEdits>> m_edits;
};
