// Single-precision maths as the game's rules use it: the C runtime's
// functions are taken in double precision and their results rounded to float.
// Every other operation on the game's floats stays in float.
#ifndef ZENTROVAR_FMATH_H
#define ZENTROVAR_FMATH_H

#include <cmath>

inline float Atan2F(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float CosF(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
inline float SinF(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
inline float SqrtF(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

// Float to int, truncated toward zero.
inline int TruncI(float v) { return static_cast<int>(v); }

#endif
