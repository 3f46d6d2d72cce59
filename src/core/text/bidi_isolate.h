#pragma once

#include <QString>
#include <QStringView>

// Text a user typed or an ad platform named (a client's name or description, an organisation,
// an account, a campaign, a member) that the program sets inside a sentence of its own words,
// numbers or separators. Right-to-left text in such a sentence carries the neighbouring numbers
// and separators into its own run ("Local bakery. مخبز محلي · 5 platforms" is drawn with the
// "5" before the Arabic), and when it comes first it turns the whole sentence right to left.
// Wrapped in a first strong isolate it keeps to its own stretch, and the sentence takes its
// direction from the program's words.
namespace bidi {

inline constexpr QChar kFirstStrongIsolate = QChar(0x2068);
inline constexpr QChar kPopDirectionalIsolate = QChar(0x2069);

// `text` between U+2068 and U+2069 when it holds right-to-left letters, Arabic digits or
// direction marks. Other text is returned as it is: in the program's left-to-right sentences it
// already reads in order. Empty text stays empty, and text that is one isolate already is not
// wrapped again. Stray pops in the text are dropped and isolates it leaves open are closed, so
// the text can neither end the isolate early nor leak its direction into the words after it.
QString isolate(QStringView text);

// Whether isolate() would wrap `text`.
bool needsIsolate(QStringView text);

// `text` without the isolates (U+2066 to U+2069) that isolate() and the like add. Isolates are
// for what is drawn only: text that leaves the program (sent to the agent, stored, copied,
// exported) or is compared as a key is built from the names as they are, and a sentence made
// for the screen goes through plain() on its way out.
QString plain(QStringView text);

} // namespace bidi
