// The viewing geometry: how far apart a stereogram shows the two points of
// one point of its surface, for eyes some way apart at some distance from the
// picture. Values in, values out, in one place for the batch tool's true
// sizes and the page's Studio.
#pragma once

constexpr double TRUE_EYE_SEP = 63;    // mm between the eyes, when not given
constexpr double TRUE_DISTANCE = 450;  // mm from the eyes to the picture, when not given
constexpr double TRUE_FAR_DEPTH = 450; // mm behind the picture that the far plane lies

// true_separation: the separation, in the units of e, of a point z behind
// the picture for eyes e apart at distance d from it: e * z / (d + z).
double true_separation(double z, double e, double d);

// true_separations: the far plane's and the nearest points' separations, in
// the units of e, for eyes e apart at distance d, the nearest points lying
// mu of TRUE_FAR_DEPTH in front of the far plane.
void true_separations(double e, double d, double mu, double *far, double *near);
