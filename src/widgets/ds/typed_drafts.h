#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <typeindex>

class BriskoTextField;

// The one store of what people typed or chose and have not saved, for the run of the program:
// screens come and go (a section change, another client, the phone layout below 768 pixels,
// another settings group, a transcript row scrolled out of its band), and the screen made next
// shows the same draft. The application holds one above all its screens.
//
// A draft is found by a key naming its field or form and its record ("chat/<project>/<chat>",
// "report-edit/<project>/<report>", "proposal/<action>"). A single field keeps its text; a form
// of several fields keeps one value of its own type, the same object for as long as it is kept.
class TypedDrafts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- a single field's text
    QString find(const QString &key) const { return m_texts.value(key); }
    // An empty text forgets the draft. changed() follows when the text is new.
    void keep(const QString &key, const QString &text);
    // Shows the draft kept under `key` in `field` (when there is one) and keeps what is typed
    // there from now on, as long as the field lives.
    void bind(BriskoTextField *field, const QString &key);

    // --- a form's draft: a value of type T under its key
    // The form's draft, made empty on first use; the same object until it is forgotten.
    template <typename T>
    std::shared_ptr<T> record(const QString &key)
    {
        if (std::shared_ptr<T> kept = findRecord<T>(key))
            return kept;
        auto made = std::make_shared<T>();
        m_records.insert(key, Record{std::type_index(typeid(T)), made});
        return made;
    }
    // The form's draft when one is kept under `key` (and is a T); none otherwise.
    template <typename T>
    std::shared_ptr<T> findRecord(const QString &key) const
    {
        const auto it = m_records.constFind(key);
        if (it == m_records.constEnd() || it->type != std::type_index(typeid(T)))
            return {};
        return std::static_pointer_cast<T>(it->value);
    }

    // Forgets whatever is kept under `key` (saved, cancelled, decided).
    void forget(const QString &key);

signals:
    // The text kept under `key` changed: another screen of the same record shows it as it now
    // stands.
    void changed(const QString &key);

private:
    struct Record {
        std::type_index type = typeid(void);
        std::shared_ptr<void> value;
    };
    QHash<QString, QString> m_texts;
    QHash<QString, Record> m_records;
};
