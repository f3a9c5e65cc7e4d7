#pragma once
// Easing curves of movie-clip tweens: each maps the fraction t of an entry
// (0 at its start frame, 1 at its end frame) to the fraction of the way from
// the start value to the end value. Chosen by the StringId id of their name:
// 20 "linear", 21 "inQuadratic" .. 64 "sineWave" (libs/core/stringid.cpp).
typedef double (*EasingFunction)(double t);

double easeLinear(double t);
double easeQuadraticIn(double t);
double easeQuadraticOut(double t);
double easeQuadraticInOut(double t);
double easeQuadraticOutIn(double t);
double easeCubicIn(double t);
double easeCubicOut(double t);
double easeCubicInOut(double t);
double easeCubicOutIn(double t);
double easeQuarticIn(double t);
double easeQuarticOut(double t);
double easeQuarticInOut(double t);
double easeQuarticOutIn(double t);
double easeQuinticIn(double t);
double easeQuinticOut(double t);
double easeQuinticInOut(double t);
double easeQuinticOutIn(double t);
double easeSineIn(double t);
double easeSineOut(double t);
double easeSineInOut(double t);
double easeSineOutIn(double t);
double easeExponentialIn(double t);
double easeExponentialOut(double t);
double easeExponentialInOut(double t);
double easeExponentialOutIn(double t);
double easeCircularIn(double t);
double easeCircularOut(double t);
double easeCircularInOut(double t);
double easeCircularOutIn(double t);
double easeElasticIn(double t);
double easeElasticOut(double t);
double easeElasticInOut(double t);
double easeElasticOutIn(double t);
double easeBackIn(double t);
double easeBackOut(double t);
double easeBackInOut(double t);
double easeBackOutIn(double t);
double easeBounceOut(double t);
double easeBounceIn(double t);
double easeBounceInOut(double t);
double easeBounceOutIn(double t);
double easeSineToLinear(double t);
double easeLinearToSine(double t);
double easeSinePulse(double t);
double easeSineWave(double t);

// Ids of the table.
constexpr int kEasingLinearId = 20;
constexpr int kEasingFirstId = 21;  // the table's first entry
constexpr int kEasingLastId = 64;

// The curve of an easing id: the table's entry for 21..64, easeLinear for
// every other id (20 included).
EasingFunction easingFunction(int id);
