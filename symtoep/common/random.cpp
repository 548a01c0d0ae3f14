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

// 53 random bits scaled into [0, 1): never 1.  The caller holds the lock.
double draw_double() noexcept { return static_cast<double>(engine()() >> 11) * 0x1.0p-53; }

}  // namespace

double random_double() noexcept {
  const library_guard hold;
  return draw_double();
}

float random_float() noexcept {
  const library_guard hold;
  return static_cast<float>(engine()() >> 40) * 0x1.0p-24f;
}

void random_number(dvec x) noexcept {
  const library_guard hold;  // one lock for the vector: no other caller draws between
  for (index_t i = 0; i < x.size(); ++i) x[i] = draw_double();
}
void random_number(double& x) noexcept { x = random_double(); }
void random_number(float& x) noexcept { x = random_float(); }

void random_seed(std::uint64_t seed) noexcept {
  const library_guard hold;
  engine().seed(seed);
}

struct random_stream::saved {
  std::mt19937_64 engine;
};

random_stream::random_stream(std::uint64_t seed) : saved_(new saved{engine()}) {
  engine().seed(seed);
}

random_stream::~random_stream() { engine() = saved_->engine; }

}  // namespace symtoep
