// Random whole numbers in a range, for spreading timers over time.
#pragma once

// low + a uniformly drawn share of span, rounded: a value from low to
// low + span. Draws from rand(), which the program leaves unseeded.
int randomInRange(int low, int span);
