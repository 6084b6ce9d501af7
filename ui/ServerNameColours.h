#pragma once
// A server's name in the list as the game shows it: without its colour
// codes, each stretch in the game's colour for it.

#include "framework/ListCtrl.h"

#include <QByteArray>
#include <QColor>

#include <vector>

// The colour the game draws for a code's colour (colour::BLACK ..
// colour::WHITE); an invalid colour for colour::NONE.
QColor GameColour(int colour);

// The stretches of the name (bytes read as Latin-1), text before the first
// code in the list's own text colour.
std::vector<fw::TextRun> ServerNameRuns(const QByteArray& name);
