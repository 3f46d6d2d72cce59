#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Bytes a server-function call carries as their standard Base64 text (a file to upload). On the
// wire it is an ordinary JSON string. The call's writer puts the text straight into the request,
// so a file of tens of megabytes never exists a second time as text of its own: as a QString its
// Base64 would take twice the bytes again (UTF-16), and then be copied into the request.
//
// Put in a call's data with Base64Text::of(bytes). QVariant::toString() gives the text.
struct Base64Text {
    QByteArray bytes;

    // The length of the text, padding included.
    qsizetype textSize() const { return (bytes.size() + 2) / 3 * 4; }
    QString toString() const;

    // Writes the text into `out`, which has room for textSize() characters; returns the end.
    // Gives the processor back now and then: a worker writing a large file shares it with the
    // UI thread.
    char *writeTo(char *out) const;

    // The bytes as a call's value.
    static QVariant of(QByteArray bytes);
};

Q_DECLARE_METATYPE(Base64Text)
