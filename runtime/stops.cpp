#include "runtime/stops.h"

#include "runtime/fixedtext.h"
#include "runtime/numbers.h"

namespace vsk {

namespace {

constexpr int kStops = 100;
constexpr int kTail = 4;

struct NumberWork {
  double low = 0, high = 0, step = 0;
  int counter = 0;
};

struct TextWork {
  std::string alphabet;  // the upper-case letters, in code order
  std::string prefix;
  std::string loTail, hiTail;
  long long loValue = 0, hiValue = 0, step = 0;
  int counter = 0;
};

NumberWork& Numbers() {
  static NumberWork w;
  return w;
}

TextWork& Texts() {
  static TextWork w;
  return w;
}

// The tail as a number in base L + 1; a blank or a character outside the
// alphabet counts 0.
long long TailValue(const std::string& tail, const std::string& alphabet) {
  const long long base = static_cast<long long>(alphabet.size()) + 1;
  long long v = 0;
  for (int i = 0; i < kTail; ++i) {
    const char c = i < static_cast<int>(tail.size()) ? tail[static_cast<std::size_t>(i)] : ' ';
    const std::size_t at = alphabet.find(c);
    v = v * base + (at == std::string::npos ? 0 : static_cast<long long>(at) + 1);
  }
  return v;
}

}  // namespace

void SetNumberStops(double low, double high) {
  NumberWork& w = Numbers();
  w.low = low;
  w.high = high;
  w.step = (high - low) / (kStops - 1);
  w.counter = 0;
}

double NextNumberStop() {
  NumberWork& w = Numbers();
  if (w.counter < kStops) ++w.counter;
  if (w.counter == 1) return w.low;
  if (w.counter == kStops) return w.high;  // also for any ask past the 100th
  return w.low + (w.counter - 1) * w.step;
}

void SetTextStops(std::string_view low, std::string_view high, int width) {
  TextWork& w = Texts();
  const std::size_t W = width > 0 ? static_cast<std::size_t>(width) : 0;
  w.alphabet.clear();
  for (int c = 1; c <= 255; ++c) {
    if (IsUpperLetter(static_cast<unsigned char>(c))) w.alphabet += static_cast<char>(c);
  }
  const std::string lo = Pad(low, W);
  std::string hi = Pad(high, W);
  const std::string hiClipped = Clip(hi);
  if (hiClipped.size() < W && !w.alphabet.empty()) {
    // A short high name reaches as far up as the alphabet goes.
    hi = hiClipped + std::string(W + 1 - hiClipped.size(), w.alphabet.back());
  }
  std::size_t common = 0;
  while (common < W && common < lo.size() && common < hi.size() && lo[common] == hi[common]) ++common;
  w.prefix = lo.substr(0, common);
  w.loTail = Upper(Pad(Sub(lo, static_cast<long>(common) + 1, kTail), kTail));
  w.hiTail = Upper(Pad(Sub(hi, static_cast<long>(common) + 1, kTail), kTail));
  w.loValue = TailValue(w.loTail, w.alphabet);
  w.hiValue = TailValue(w.hiTail, w.alphabet);
  w.step = NumberToInt(static_cast<double>(w.hiValue - w.loValue) / (kStops - 1));
  w.counter = 0;
}

std::string NextTextStop() {
  TextWork& w = Texts();
  if (w.counter < kStops) ++w.counter;
  if (w.counter == 1) return w.prefix + w.loTail;
  if (w.counter == kStops) return w.prefix + w.hiTail;
  const long long base = static_cast<long long>(w.alphabet.size()) + 1;
  long long n = w.loValue + (w.counter - 1) * w.step;
  if (n < 0) n = 0;
  std::string tail;
  for (int i = 0; i < kTail; ++i) {
    const long long d = n % base;
    n = (n - d) / base;
    // A 0 digit stands for a blank in its place, as in TailValue. Leaving it
    // out would shift the letters after it and break the order of the stops
    // ("B WO" belongs before "BACE"; "BWO" does not).
    tail.insert(tail.begin(), d > 0 ? w.alphabet[static_cast<std::size_t>(d - 1)] : ' ');
  }
  return w.prefix + tail;
}

}  // namespace vsk
