// Internal controls of the JBIG encoder, for tests.
#pragma once

#include "rastrel/imx.h"

// Switches the coding of all-white 32-pixel groups in one step on (the default) or off, so that
// tests can compare it with coding every pixel.
void JbigEncoderWhiteFastPathSet(ImxJBIGEncoder* encoder, bool enabled);

// How the line coder codes a busy group of 32 pixels (see CodeBusyGroup): each pixel in turn, by
// stretches of pixels that only take their Qe off A, or chosen group by group (the default).
enum class JbigBusyRoad : uint8_t { eachPixel = 0, stretches = 1, chosen = 2 };

// Chooses the line coder's roads, for tests: the build for the processor's bit instructions
// (LZCNT, BMI2; only where the processor has them) or the plain one, and the busy groups' road.
// Every road gives the same bytes.
void JbigEncoderRoadsSet(ImxJBIGEncoder* encoder, bool bitInstructions, JbigBusyRoad busy);
