#pragma once
// Clarion standard dates and times.
// A date is the number of days since 28 December 1800: 1 January 1801 is 4,
// 19 November 2003 is 74105. A time is hundredths of a second since midnight, plus one.
namespace vsk {

// The date serial for month, day, year. Months and days out of range roll over
// (month 13 is January of the next year, day 0 the last day of the month before).
long DateSerial(int month, int day, int year);
// Splits a date serial into its parts; false for a serial below 1 (and for one
// so large that its year does not fit an int).
bool DateParts(long serial, int& year, int& month, int& day);

// A standard time (1 is midnight, 8640000 is 23:59:59.99) for its parts.
long TimeSerial(int hour, int minute, int second, int hundredths);
// Splits a standard time; false outside 1..8640000.
bool TimeParts(long time, int& hour, int& minute, int& second, int& hundredths);

// Today's date serial on the local clock.
long TodaySerial();

}  // namespace vsk
