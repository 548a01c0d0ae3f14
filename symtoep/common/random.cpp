#include "symtoep/common/random.hpp"

#include <random>

#include "symtoep/common/library_lock.hpp"

namespace symtoep {

namespace {
// 64-bit Mersenne twister in its default state until the caller seeds it.
std::mt19937_64& engine() noexcept {
  static std::mt19937_64 e;
  return e;
}
}  // namespace

double random_double() noexcept {
  const library_guard hold;
  // 53 random bits scaled into [0, 1): never 1.
  return static_cast<double>(engine()() >> 11) * 0x1.0p-53;
}

float random_float() noexcept {
  const library_guard hold;
  return static_cast<float>(engine()() >> 40) * 0x1.0p-24f;
}

void random_number(dvec x) noexcept {
  const library_guard hold;  // one draw after the other, no other caller between
  for (index_t i = 0; i < x.size(); ++i) x[i] = random_double();
}
void random_number(double& x) noexcept { x = random_double(); }
void random_number(float& x) noexcept { x = random_float(); }

void random_seed(std::uint64_t seed) noexcept {
  const library_guard hold;
  engine().seed(seed);
}

}  // namespace symtoep
