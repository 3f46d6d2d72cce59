#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// What the program takes for a figure in a table or a line of text, wherever it lays one out: on
// screen and in print alike.
namespace figures {

// Whether a text reads as one figure: a number, an amount of money (a currency sign before or
// after, or a currency code beside it: "USD -98,765.43", "12,345.67 EUR"), a percentage or
// points of one, a multiple, thousands, millions or billions, signed or not ("$12,345.67",
// "3.70%", "3.7 pts", "4.52x", "-12 %", "1.2M"); or a dash, a figure that is not there.
bool isFigure(QStringView text);

// Whether a word holds a figure, or part of one: a digit. A line never breaks inside it.
bool holdsFigure(QStringView word);

// The pieces a line of `text` may break between: its words (cut at blanks), where a figure and
// the currency code or unit written beside it stay one piece ("$12,345.67 (+8% WoW)" gives
// "$12,345.67", "(+8%", "WoW)"; "USD -98,765.43 held" gives "USD -98,765.43", "held").
QList<QStringView> breakPieces(QStringView text);

} // namespace figures
