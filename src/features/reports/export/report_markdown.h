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

// A narrative (Markdown already) as Markdown in which raw HTML reads as text: every "<" is
// written "&lt;" except inside code (a code span, a fenced or indented code block) and in an
// autolink to an http, https or mailto address; emphasis, lists, links, tables and headings stay
// as they are. Code blocks are written as fenced blocks at the line's start, closed, with a fence
// longer than any run of its character inside: any viewer then reads the same lines as code. A
// code span keeps its "<" only where no viewer could read it otherwise (its paragraph's backticks
// all pair up within their lines, it holds no "|", and no link destination or label is near).
QString reportMarkdownNarrative(const QString &markdown);

// "ad set", "ad", "keyword", else "campaign": the entity level in the exports' headings.
QString entityLevelNoun(const QString &entityLevel);
