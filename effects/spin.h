// What the four spin transitions share besides the clock loop: the size of their turn.
#ifndef DOVA_SPIN_H
#define DOVA_SPIN_H

#include "effectloop.h"

// One whole turn, 2π to the digits the spins were tuned with; frames depend on these digits.
const double kFullTurn = 6.283185;

#endif
