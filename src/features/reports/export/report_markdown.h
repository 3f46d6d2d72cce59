#pragma once

#include <QString>

struct Report;

// The report as a self-contained Markdown document: header, headline metrics, the platform and
// entity tables and the narrative. The client-ready variant leaves out the recommended
// optimisations and ends with a footer line.
QString buildExportMarkdown(const Report &report, bool clientReady);

// "ad set", "ad", "keyword", else "campaign": the entity level in the exports' headings.
QString entityLevelNoun(const QString &entityLevel);
