/*
 * Computes the easing curves as stateless functions of t and picks one by id. In most families the
 * In form starts slowly and the Out form ends slowly, while InOut and OutIn join two half-height
 * pieces at t 0.5. Those pieces run on a doubled t, shifted for the second half. Tests for exact
 * end values return them directly where the formula would leave a small remainder. The bounce and
 * sine-blend curves share the helpers at the top.
 */
#include "easing.h"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;
const double kTwoPi = 6.283185307179586;

// Overshoot of the back curves (s and s + 1), plain and scaled for the in-out form.
const double kBack = 1.70158;
const double kBack1 = 2.70158;
const double kBackInOut = 2.5949094594311717;
const double kBackInOut1 = 3.5949094594311717;

// The elastic curves' period (0.3) and its quarter (0.075).
const double kElasticPeriod = 0.3;
const double kElasticShift = 0.075;

double pow2(double x) { return std::pow(2.0, x); }

// One bounce curve from b at d = 1, in four parabolic segments of height c.
double bounceCurve(double d, double b, double c) {
    // The last segment reaches b here only up to rounding, so the end value is returned exactly.
    if (d == 1) return b;
    // The breakpoints are 4/11, 8/11 and 10/11. 7.5625 is (11/4) squared, so this first parabola
    // rises from 0 to exactly b at 4/11.
    if (d < 0.36363636363636365) return b * 7.5625 * d * d;
    double g;
    if (d < 0.7272727272727273) {
        // Each later segment is centred on its lowest point and touches b at both ends. The dips
        // below b are c times 0.25, 0.0625 and 0.015625.
        g = d - 0.5454545454545454;
        return b - c * (1 - (7.5625 * g * g + 0.75));
    }
    if (d < 0.9090909090909091) {
        g = d - 0.8181818181818182;
        return b - c * (1 - (7.5625 * g * g + 0.9375));
    }
    g = d - 0.9545454545454546;
    return b - c * (1 - (7.5625 * g * g + 0.984375));
}

// Mixes a sine ease with the straight line by weight w. Weights outside 0..1 select one of the two
// outright, so the mix never extrapolates.
double sineBlend(double t, double w) {
    double s = 0.5 * std::sin(kPi * t - kHalfPi) + 0.5;
    if (w < 0) return t;
    if (w > 1) return s;
    return s * w + t * (1 - w);
}

}  // namespace

double easeLinear(double t) { return t; }

double easeQuadraticIn(double t) { return t * t; }
double easeQuadraticOut(double t) { return -t * (t - 2); }
double easeQuadraticInOut(double t) {
    double a = 2 * t;
    if (a < 1) return 0.5 * a * a;
    // Continues from 0.5 at a = 1 to 1 at a = 2; t 0.25 gives 0.125 and t 0.75 gives 0.875.
    return -0.5 * ((a - 1) * (a - 3) - 1);
}
double easeQuadraticOutIn(double t) {
    double a = 2 * t;
    // Mirrors the in-out form by slowing towards the middle: t 0.25 gives 0.375 and t 0.75 gives
    // 0.625.
    if (t < 0.5) return -0.5 * a * (a - 2);
    return 0.5 * (a - 1) * (a - 1) + 0.5;
}

double easeCubicIn(double t) { return t * t * t; }
double easeCubicOut(double t) {
    double a = t - 1;
    return a * a * a + 1;
}
double easeCubicInOut(double t) {
    double a = 2 * t;
    if (a < 1) return 0.5 * a * a * a;
    double b = a - 2;
    return 0.5 * (b * b * b + 2);
}
double easeCubicOutIn(double t) {
    double u = 2 * t - 1;
    // An odd power keeps the sign of u, so a runs from -1 through 0 to 1 and the result from 0
    // through 0.5 to 1.
    double a = u * u * u;
    if (t < 0.5) return 0.5 * (a + 1);
    return 0.5 * a + 0.5;
}

double easeQuarticIn(double t) { return t * t * t * t; }
double easeQuarticOut(double t) {
    double a = t - 1;
    return -(a * a * a * a - 1);
}
double easeQuarticInOut(double t) {
    double a = 2 * t;
    if (a < 1) return 0.5 * a * a * a * a;
    double b = a - 2;
    return -0.5 * (b * b * b * b - 2);
}
double easeQuarticOutIn(double t) {
    double u = 2 * t - 1;
    double a = u * u * u * u;
    // An even power loses the sign of u, so the first half has to be flipped: t 0.25 gives u -0.5,
    // a 0.0625 and a result of 0.46875.
    if (t < 0.5) return -0.5 * (a - 1);
    return 0.5 * a + 0.5;
}

double easeQuinticIn(double t) { return t * t * t * t * t; }
double easeQuinticOut(double t) {
    double a = t - 1;
    return a * a * a * a * a + 1;
}
double easeQuinticInOut(double t) {
    double a = 2 * t;
    if (a < 1) return 0.5 * a * a * a * a * a;
    double b = a - 2;
    return 0.5 * (b * b * b * b * b + 2);
}
double easeQuinticOutIn(double t) {
    double u = 2 * t - 1;
    double a = u * u * u * u * u;
    if (t < 0.5) return 0.5 * (a + 1);
    return 0.5 * a + 0.5;
}

double easeSineIn(double t) {
    // The cosine of the rounded half pi is not exactly 0, so the end is returned directly.
    if (t == 1) return 1;
    return 1 - std::cos(t * kHalfPi);
}
double easeSineOut(double t) { return std::sin(t * kHalfPi); }
double easeSineInOut(double t) { return -0.5 * (std::cos(kPi * t) - 1); }
double easeSineOutIn(double t) {
    if (t < 0.5) return 0.5 * std::sin(2 * t * kHalfPi);
    double a = 2 * t - 1;
    if (a == 1) return 1;
    return 0.5 * (1 - std::cos(a * kHalfPi)) + 0.5;
}

double easeExponentialIn(double t) {
    // At t 0 the power is 1/1024, which the 0.001 below does not cancel exactly, and at t 1 the
    // formula would give 0.999.
    if (t == 0 || t == 1) return t;
    return pow2(10 * (t - 1)) - 0.001;
}
double easeExponentialOut(double t) {
    if (t == 1) return 1;
    // The factor 1.001 makes up for the power not reaching 0: without it the curve would approach
    // only about 0.999.
    return 1.001 * (1 - pow2(-10 * t));
}
double easeExponentialInOut(double t) {
    if (t == 0) return 0;
    if (t == 1) return 1;
    double a = 2 * t;
    if (a < 1) return 0.5 * pow2(10 * (a - 1)) - 0.0005;
    return 0.50025 * (2 - pow2(-10 * (a - 1)));
}
double easeExponentialOutIn(double t) {
    double a = 2 * t;
    if (t < 0.5) return 0.5 * 1.001 * (1 - pow2(-10 * a));
    a = 2 * t - 1;
    // At a = 0 and a = 1 the value passes through unchanged, giving exactly 0.5 and 1.
    if (a != 0 && a != 1) a = pow2(10 * (a - 1)) - 0.001;
    return 0.5 * a + 0.5;
}

// The circular curves need t within 0..1; outside it a root can get a negative argument and return
// NaN.
double easeCircularIn(double t) { return -(std::sqrt(1 - t * t) - 1); }
double easeCircularOut(double t) {
    double a = t - 1;
    return std::sqrt(1 - a * a);
}
double easeCircularInOut(double t) {
    double a = 2 * t;
    if (a < 1) return -0.5 * (std::sqrt(1 - a * a) - 1);
    // Shifted so that a runs from -1 to 0 in the second half, which starts at 0.5.
    a = 2 * t - 2;
    return 0.5 * (std::sqrt(1 - a * a) + 1);
}
double easeCircularOutIn(double t) {
    double u = 2 * t - 1;
    double c = std::sqrt(1 - u * u);
    if (t < 0.5) return 0.5 * c;
    return 0.5 - 0.5 * (c - 1);
}

double easeElasticIn(double t) {
    if (t == 0) return 0;
    if (t == 1) return 1;
    // The quarter-period shift puts the sine at -1 for t 1, where the power is 1, so the swings
    // grow until they meet 1.
    return -pow2(10 * (t - 1)) * std::sin(((t - 1) - kElasticShift) * kTwoPi / kElasticPeriod);
}
double easeElasticOut(double t) {
    if (t == 0) return 0;
    if (t == 1) return 1;
    return pow2(-10 * t) * std::sin((t - kElasticShift) * kTwoPi / kElasticPeriod) + 1;
}
double easeElasticInOut(double t) {
    if (t == 0) return 0;
    double a = 2 * t;
    if (a == 2) return 1;
    // Both halves share this angle. At a = 1 it is minus half pi, the sine is -1, and both
    // formulas give 0.5.
    double d = ((a - 1) - kElasticShift) * kTwoPi / kElasticPeriod;
    if (a < 1) return -0.5 * pow2(10 * (a - 1)) * std::sin(d);
    return 0.5 * pow2(-10 * (a - 1)) * std::sin(d) + 1;
}
double easeElasticOutIn(double t) {
    if (t < 0.5) {
        double a = 2 * t;
        if (a == 0) return 0;
        return 0.5 * pow2(-10 * a) * std::sin((a - kElasticShift) * kTwoPi / kElasticPeriod) + 0.5;
    }
    double d = 2 * t - 1;
    if (d == 0) return 0.5;
    if (d == 1) return 1;
    return 0.5 - 0.5 * pow2(10 * (d - 1)) *
                     std::sin(((d - 1) - kElasticShift) * kTwoPi / kElasticPeriod);
}

// Negative while t is below about 0.63, so the value first moves backwards, by about 0.1 at most;
// t 0.5 gives about -0.088.
double easeBackIn(double t) { return t * t * (kBack1 * t - kBack); }
double easeBackOut(double t) {
    double a = t - 1;
    return a * a * (kBack1 * a + kBack) + 1;
}
double easeBackInOut(double t) {
    double a = 2 * t;
    // The larger constants make up for the halved height, so the backward swing is again about
    // 0.1.
    if (a < 1) return 0.5 * a * a * (kBackInOut1 * a - kBackInOut);
    double b = a - 2;
    return 0.5 * (b * b * (kBackInOut1 * b + kBackInOut) + 2);
}
double easeBackOutIn(double t) {
    double a = 2 * t - 1;
    // Passes 0.5 before settling on it at the middle; the second half then dips below 0.5 before
    // rising to 1.
    if (t < 0.5) return 0.5 * (a * a * (kBack1 * a + kBack) + 1);
    return 0.5 * a * a * (kBack1 * a - kBack) + 0.5;
}

double easeBounceOut(double t) { return bounceCurve(t, 1, 1); }
// The out curve reversed in both time and value.
double easeBounceIn(double t) { return 1 - bounceCurve(1 - t, 1, 1); }
double easeBounceInOut(double t) {
    if (t < 0.5) return 0.5 * (1 - bounceCurve(1 - 2 * t, 1, 1));
    if (t == 1) return 1;
    return 0.5 * bounceCurve(2 * t - 1, 1, 1) + 0.5;
}
double easeBounceOutIn(double t) {
    // With b 0.5 and c 1 the first rise ends at 0.5 but the dips keep full depth, so the first one
    // falls to 0.25.
    if (t < 0.5) return bounceCurve(2 * t, 0.5, 1);
    return 1 - bounceCurve(2 - 2 * t, 0.5, 1);
}

// The weight is 1.3 - 2t: pure sine below t 0.15, an even mix at 0.4, a straight line above 0.65.
double easeSineToLinear(double t) { return sineBlend(t, 1 - 2 * t + 0.3); }
// The weight is 2t - 0.7: a straight line below t 0.35 and pure sine above 0.85.
double easeLinearToSine(double t) { return sineBlend(t, 1 - 2 * (1 - t) + 0.3); }
// Goes from 0 to 1 at t 0.5 and back to 0, so a tween ends at its start value.
double easeSinePulse(double t) { return 0.5 * (std::sin(kTwoPi * t - kHalfPi) + 1); }
// Starts and ends at 0.5, with 1 at t 0.25 and 0 at t 0.75.
double easeSineWave(double t) { return 0.5 * (std::cos(kTwoPi * t - kHalfPi) + 1); }

EasingFunction easingFunction(int id) {
    // The position is the id minus 21, so the order must follow the ids. Bounce lists Out before
    // In: 57 gives easeBounceOut, 58 easeBounceIn.
    static const EasingFunction table[] = {
        easeQuadraticIn,   easeQuadraticOut,   easeQuadraticInOut,   easeQuadraticOutIn,
        easeCubicIn,       easeCubicOut,       easeCubicInOut,       easeCubicOutIn,
        easeQuarticIn,     easeQuarticOut,     easeQuarticInOut,     easeQuarticOutIn,
        easeQuinticIn,     easeQuinticOut,     easeQuinticInOut,     easeQuinticOutIn,
        easeSineIn,        easeSineOut,        easeSineInOut,        easeSineOutIn,
        easeExponentialIn, easeExponentialOut, easeExponentialInOut, easeExponentialOutIn,
        easeCircularIn,    easeCircularOut,    easeCircularInOut,    easeCircularOutIn,
        easeElasticIn,     easeElasticOut,     easeElasticInOut,     easeElasticOutIn,
        easeBackIn,        easeBackOut,        easeBackInOut,        easeBackOutIn,
        easeBounceOut,     easeBounceIn,       easeBounceInOut,      easeBounceOutIn,
        easeSineToLinear,  easeLinearToSine,   easeSinePulse,        easeSineWave,
    };
    // Catches a missing or extra entry, but not two entries swapped.
    static_assert(sizeof(table) / sizeof(table[0]) == kEasingLastId - kEasingFirstId + 1,
                  "one entry per id 21..64");
    // The range test comes before the subtraction is used as an index, so the caller gets a
    // callable function for any id.
    if (id < kEasingFirstId || id > kEasingLastId) return easeLinear;
    return table[id - kEasingFirstId];
}
