#pragma once

#include <QString>

struct Report;

// The report as a self-contained Markdown document: header, headline metrics, the platform and
// entity tables and the narrative. The client-ready variant leaves out the recommended
// optimisations and ends with a footer line.
QString buildExportMarkdown(const Report &report, bool clientReady);

// A plain text (a name, a label, a value) as Markdown that shows it as written: the characters
// that would act as markup ("\\", "|", "*", "_", "~", "`", "[", "]", "<") escaped with a
// backslash, and a line break written as a blank.
QString reportMarkdownText(const QString &text);

// "ad set", "ad", "keyword", else "campaign": the entity level in the exports' headings.
QString entityLevelNoun(const QString &entityLevel);
