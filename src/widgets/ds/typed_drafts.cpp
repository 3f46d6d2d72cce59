#include "src/widgets/ds/typed_drafts.h"

#include "src/widgets/ds/brisko_text_field.h"

void TypedDrafts::keep(const QString &key, const QString &text)
{
    if (text.isEmpty())
        m_drafts.remove(key);
    else
        m_drafts.insert(key, text);
}

void TypedDrafts::bind(BriskoTextField *field, const QString &key)
{
    if (const QString kept = find(key); !kept.isEmpty())
        field->setText(kept);
    QObject::connect(field, &BriskoTextField::textChanged, field, [this, key](const QString &text) { keep(key, text); });
}
