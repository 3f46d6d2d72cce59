#pragma once

#include <QHash>
#include <QString>

class BriskoTextField;

// What was typed into the fields of screens that come and go (a section change, the phone layout
// below 768 pixels, another settings group), by a key naming the field and its record, for the
// run of the program. The screen made next binds its field to the same key and shows the text
// again. The application holds one above its screens.
class TypedDrafts {
public:
    QString find(const QString &key) const { return m_drafts.value(key); }
    // An empty text forgets the draft.
    void keep(const QString &key, const QString &text);
    // Shows the draft kept under `key` in `field` (when there is one) and keeps what is typed
    // there from now on, as long as the field lives.
    void bind(BriskoTextField *field, const QString &key);

private:
    QHash<QString, QString> m_drafts;
};
