/*
 * Stores or drops drafts by key and emits changed() only when a kept text really differs.
 */
#include "src/widgets/ds/typed_drafts.h"

#include "src/widgets/ds/brisko_text_field.h"

void TypedDrafts::keep(const QString &key, const QString &text)
{
    // A missing key reads as empty, so clearing a field without a draft emits nothing.
    if (text == m_texts.value(key))
        return;
    if (text.isEmpty())
        m_texts.remove(key);
    else
        m_texts.insert(key, text);
    emit changed(key);
}

void TypedDrafts::bind(BriskoTextField *field, const QString &key)
{
    if (const QString kept = find(key); !kept.isEmpty())
        field->setText(kept);
    // Connected after the kept text is set, so filling the field does not come back through
    // keep().
    QObject::connect(field, &BriskoTextField::textChanged, field, [this, key](const QString &text) { keep(key, text); });
}

void TypedDrafts::forget(const QString &key)
{
    m_records.remove(key);
    if (m_texts.remove(key))
        emit changed(key);
}
