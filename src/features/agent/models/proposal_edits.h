#pragma once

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

// One typed field of a proposal: what was typed and the action's value it was typed against. The
// action may change on the server while the card is away; the typed text then stands against a
// value it was not typed over, until the person keeps it or takes the new one.
struct TypedField {
    std::optional<QString> text;
    QString typedOver;

    // Text typed now over the action's value `shown` (the first keystroke takes the base).
    void type(const QString &typed, const QString &shown)
    {
        if (!text)
            typedOver = shown;
        text = typed;
    }
    // Whether the action's value moved away from the one typed over, to a value other than the
    // typed one: the person has to choose.
    bool changedUnder(const QString &current) const { return text && current != typedOver && *text != current; }
    // The action's value moved: an edit that now equals it, or that is back on the old value,
    // follows the action like an untouched field.
    void follow(const QString &current)
    {
        if (text && current != typedOver && (*text == current || *text == typedOver))
            clear();
    }
    // The person keeps the typed text over the action's current value.
    void keep(const QString &current) { typedOver = current; }
    void clear()
    {
        text.reset();
        typedOver.clear();
    }
};

// What a person typed or chose on one proposal card. The fields hold only what was edited; an
// untouched field shows (and follows) the action's own value.
struct ProposalEdits {
    TypedField name;
    TypedField budget;
    ProposalChoices choices;
};

// Where a proposal card's edits are kept in the program's typed drafts, by action id, apart from
// the card: a transcript row that scrolls out of its band goes with its cards, a section change
// takes the whole chat screen, and the card made when the row or the screen comes back (or a
// newer reply rebuilds it) shows and sends the same edits. A decided action has nothing left to
// edit: its draft is forgotten.
inline QString proposalDraftKey(const QString &actionId) { return QStringLiteral("proposal/") + actionId; }
