#include "runtime/datetime.h"

#include <ctime>

namespace vsk {

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), in 64-bit so that any int year stays exact.
constexpr long long DaysFromCivil(long long y, long long m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, long long& y, long long& m, long long& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

constexpr long long kEpoch = DaysFromCivil(1800, 12, 28);  // day 0, fixed at compile time so that other files' constants may use it

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// About 5.8 million years: far past any real date, and the year still fits an int.
constexpr long kMaxSerial = 2'000'000'000L;

}  // namespace

long DateSerial(int month, int day, int year) {
  const long long m0 = static_cast<long long>(month) - 1;
  const long long y = static_cast<long long>(year) + FloorDiv(m0, 12);
  const long long m = m0 - FloorDiv(m0, 12) * 12 + 1;
  return static_cast<long>(DaysFromCivil(y, m, 1) + (static_cast<long long>(day) - 1) - kEpoch);
}

bool DateParts(long serial, int& year, int& month, int& day) {
  if (serial < 1 || serial > kMaxSerial) return false;
  long long y = 0, m = 0, d = 0;
  CivilFromDays(kEpoch + serial, y, m, d);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
  return true;
}

long TimeSerial(int hour, int minute, int second, int hundredths) {
  return ((static_cast<long>(hour) * 60 + minute) * 60 + second) * 100 + hundredths + 1;
}

bool TimeParts(long time, int& hour, int& minute, int& second, int& hundredths) {
  if (time < 1 || time > 8'640'000L) return false;
  long t = time - 1;
  hundredths = static_cast<int>(t % 100);
  t /= 100;
  second = static_cast<int>(t % 60);
  t /= 60;
  minute = static_cast<int>(t % 60);
  hour = static_cast<int>(t / 60);
  return true;
}

long TodaySerial() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateSerial(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

}  // namespace vsk
