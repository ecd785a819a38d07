#pragma once
// The 100 stop values of a list's scroll thumb: evenly spaced numbers between a
// low and a high key value, or texts between two names. One process-wide set of
// work values: a list builds its stops from start to end without interleaving.
#include <string>
#include <string_view>

namespace vsk {

void SetNumberStops(double low, double high);
double NextNumberStop();
void SetTextStops(std::string_view low, std::string_view high, int width);
std::string NextTextStop();

}  // namespace vsk
