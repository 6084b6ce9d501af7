#pragma once
// The game's colour codes in a text from the network (a server's name): a
// caret followed by an ASCII letter or digit switches the colour of what
// follows to that character's last three bits, in the game's order
//
//   0 black  1 red  2 green  3 yellow  4 blue  5 cyan  6 magenta  7 white
//
// so that ^1, ^9, ^a and ^Q are all red. Both bytes of a code are left out of
// the text shown. Any other caret is an ordinary character: one followed by
// a blank, punctuation, a byte above 127, another caret or nothing at all
// (the last byte of the text). The byte after such a caret is read afresh,
// so "^^1x" shows "^" and then a red "x", and "^^" alone shows "^^". This is
// how ioquake3 reads a name when it draws it or cleans it of codes (older
// engines took any byte but a caret or the end after a caret as a code; the
// letter-or-digit rule keeps faces such as "^_^" whole).

#include <QByteArray>

#include <vector>

namespace colour {
constexpr int NONE = -1;  // before the first code: the text's own colour
constexpr int BLACK = 0;
constexpr int RED = 1;
constexpr int GREEN = 2;
constexpr int YELLOW = 3;
constexpr int BLUE = 4;
constexpr int CYAN = 5;
constexpr int MAGENTA = 6;
constexpr int WHITE = 7;
} // namespace colour

// A stretch of a text in one colour.
struct ColourRun {
    QByteArray text;
    int colour = colour::NONE;  // colour::BLACK .. colour::WHITE, or colour::NONE

    bool operator==(const ColourRun& other) const
    {
        return colour == other.colour && text == other.text;
    }
};

// Whether text[at] starts a colour code.
bool IsColourCode(const QByteArray& text, qsizetype at);

// The text without its colour codes; every other byte as it was.
QByteArray PlainName(const QByteArray& text);

// The text without its codes, in stretches of one colour, in order: none
// empty, no two neighbours of the same colour. A text without codes is one
// run of colour::NONE; an empty text (or one of codes alone) has none.
std::vector<ColourRun> ColourRuns(const QByteArray& text);
