#pragma once
// What every C++ benchmark prints beside its figures: the machine is shared, so a figure means
// little without the load it was taken at.

#include <fstream>
#include <string>

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
