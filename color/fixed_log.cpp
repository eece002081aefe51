// Fixed-point logarithm from a table of prime logarithms, and the power
// curve built on it.
#include "color/image_adjust.h"

namespace {

// round(5000 ln p) for the 97 primes 2 .. 509.
constexpr int32_t kPrimeLog[97] = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836, 17170, 18055, 18568,
    18806, 19251, 19851, 20388, 20554, 21023, 21313, 21452, 21847, 22094, 22443, 22874, 23076,
    23174, 23364, 23457, 23637, 24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590,
    25766, 25937, 25992, 26261, 26313, 26416, 26467, 26759, 27036, 27125, 27169, 27255, 27382,
    27424, 27627, 27745, 27861, 27974, 28011, 28120, 28192, 28227, 28401, 28634, 28699, 28731,
    28795, 29011, 29100, 29247, 29275, 29332, 29417, 29527, 29608, 29688, 29740, 29818, 29920,
    29970, 30069, 30189, 30213, 30331, 30354, 30422, 30468, 30535, 30623, 30667, 30689, 30732,
    30859, 30941, 30982, 31063, 31103, 31162,
};
constexpr int32_t kSmallPrimes[9] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
constexpr int32_t kLargestPrime = 509;

// An odd number with no factor 3 .. 23 (exact below 29 * 29).
bool counts_as_prime(int32_t n) {
  if (n % 2 == 0) return false;
  for (int i = 1; i < 9; ++i)
    if (n % kSmallPrimes[i] == 0) return false;
  return true;
}

}  // namespace

int32_t fixed_ln(int32_t n) {
  if (n <= 1) return 0;
  int32_t sum = 0;
  for (int i = 0; i < 9; ++i) {
    while (n % kSmallPrimes[i] == 0) {
      sum += kPrimeLog[i];
      n /= kSmallPrimes[i];
    }
    if (n == 1) return sum;
  }
  if (n > kLargestPrime) return sum;
  int index = 9;
  for (int32_t p = 29; p < n; p += 2)
    if (counts_as_prime(p)) ++index;
  return sum + kPrimeLog[index];
}

int32_t gamma_level(int32_t v, int32_t x) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  const int64_t e = 2048 * static_cast<int64_t>(x) / 100;
  const int64_t c = 27706 * e - 63855256;
  const int64_t t = e * fixed_ln(v);
  if (t < c) return 0;
  // The smallest odd d with c + 2048 ln(d) > t is about 510 (v / 255)^(x / 100).
  for (int32_t d = 3; d <= 511; d += 2)
    if (c + 2048 * static_cast<int64_t>(fixed_ln(d)) > t) return d / 2;
  return 255;
}
