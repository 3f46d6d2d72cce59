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

// A narrative (Markdown already) as Markdown that nothing in it can act in a viewer, whether the
// viewer reads CommonMark or the original Markdown without fences: every "<" is written "&lt;"
// except inside code and in an autolink to an http, https or plain mailto address holding no
// quote, blank or "="; a link target or reference definition to a "javascript:", "vbscript:" or
// "data:" address (any case, any spelling) becomes "#", the link text kept, and a '"' in any
// other target "%22". Emphasis, lists, links, tables and headings stay as they are. Code blocks,
// fenced or indented, are written as indented blocks between blank lines, the one form every
// viewer reads as code; where that form would not hold (in a list, after a link definition) as
// plain text with nothing in it markup. A code span keeps its "<" only where no viewer could read
// it otherwise (its paragraph's backticks all pair up within their lines, it holds no "|", and
// where the paragraph has links, no bracket or parenthesis); elsewhere the paragraph's backticks
// are written as references, so no viewer reads code there.
QString reportMarkdownNarrative(const QString &markdown);

// The columns of a line's indentation, a tab to the next stop of four.
int reportIndentColumns(const QString &line);

// "ad set", "ad", "keyword", else "campaign": the entity level in the exports' headings.
QString entityLevelNoun(const QString &entityLevel);
