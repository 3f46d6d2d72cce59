#pragma once

#include <QString>
#include <QUrl>

enum class LegalDocumentKind { Terms, Privacy };

namespace legal_document {

// "Terms of Service" or "Privacy Policy".
QString title(LegalDocumentKind kind);
// The built-in plain text: "Last updated: <version>", an empty line, numbered sections.
QString text(LegalDocumentKind kind);
// The published page of the same document.
QUrl webAddress(LegalDocumentKind kind);

} // namespace legal_document
