/*
 * One similar-triangles formula gives the separations at both ends of the depth range.
 */
#include "fine/viewing.h"

double true_separation(double z, double e, double d) {
    return e * z / (d + z);
}

// With e 63, d 450, mu 1/3: far 31.5, near 25.2.
void true_separations(double e, double d, double mu, double *far, double *near) {
    *far = true_separation(TRUE_FAR_DEPTH, e, d);
    *near = true_separation((1 - mu) * TRUE_FAR_DEPTH, e, d);
}
