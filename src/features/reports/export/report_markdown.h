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

// A narrative's text with every line ending (CR LF, CR, LF, vertical tab, form feed, next line,
// line and paragraph separator) a line feed, and every line holding nothing but white space of
// any script an empty line.
QString reportNarrativeLines(const QString &text);

// A narrative as Markdown every reader (CommonMark, Python-Markdown, the original Markdown) shows
// alike, nothing in it able to act in a browser. It is written anew from what the program reads
// in it (its headings, items, rules, tables and paragraphs with their bold and code runs): a real
// empty line between blocks, every character of the text a reader could take for markup or HTML
// written as a numeric character reference, code runs as code spans where nothing in them could
// act (else as text), numbered items of at most nine digits (a longer number stays text). A link
// "[text](target)" or "<target>" keeps its link only when its target as written starts with
// "http://", "https://" or "mailto:" (or is an e-mail address), written with its host in ASCII
// and percent-encoded where a reader could read markup; its title is dropped. Any other keeps its
// text alone. Linear in the narrative's length.
QString reportMarkdownNarrative(const QString &markdown);

// The columns of a line's indentation, a tab to the next stop of four.
int reportIndentColumns(const QString &line);

// "ad set", "ad", "keyword", else "campaign": the entity level in the exports' headings.
QString entityLevelNoun(const QString &entityLevel);
