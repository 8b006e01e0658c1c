// The board's counters (metrics.h): one table under one lock, written out in the
// Prometheus text format. It never names a metric itself; the callers do.
#include "metrics.h"

#include <array>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>

namespace metrics {

namespace {

// Upper bounds of a histogram's buckets, in seconds: 1 ms to 10 s.
constexpr std::array<double, 13> bounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                        0.25,  0.5,    1,     2.5,  5,    10};

struct Histogram {
  std::array<std::uint64_t, bounds.size()> buckets{};  // each counts the observations up to its bound
  std::uint64_t count = 0;
  double sum = 0;
};

enum class Type { counter, gauge };

struct Family {
  Type type = Type::counter;
  std::map<std::string, double> values;  // by labels
};

std::mutex mutex;
std::map<std::string, Family> families;
std::map<std::string, Histogram> histograms;

// The shortest text that reads back as the same double (0.0025, 42, 1e+20), as
// Prometheus reads numbers.
std::string number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char text[32];
  auto const end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

std::string series(std::string const& name, std::string const& labels) {
  return labels.empty() ? name : name + "{" + labels + "}";
}

}  // namespace

void add(std::string const& name, std::string const& labels, double by) {
  std::lock_guard<std::mutex> lock(mutex);
  auto& family = families[name];
  family.type = Type::counter;
  family.values[labels] += by;
}

void set(std::string const& name, double value, std::string const& labels) {
  std::lock_guard<std::mutex> lock(mutex);
  auto& family = families[name];
  family.type = Type::gauge;
  family.values[labels] = value;
}

void observe(std::string const& name, double seconds) {
  std::lock_guard<std::mutex> lock(mutex);
  auto& h = histograms[name];
  for (std::size_t i = 0; i < bounds.size(); ++i)
    if (seconds <= bounds[i]) ++h.buckets[i];
  ++h.count;
  h.sum += seconds;
}

std::string text() {
  std::lock_guard<std::mutex> lock(mutex);
  std::string out;
  for (auto const& [name, family] : families) {
    out += "# TYPE " + name + (family.type == Type::counter ? " counter\n" : " gauge\n");
    for (auto const& [labels, value] : family.values) out += series(name, labels) + " " + number(value) + "\n";
  }
  for (auto const& [name, h] : histograms) {
    out += "# TYPE " + name + " histogram\n";
    for (std::size_t i = 0; i < bounds.size(); ++i)
      out += name + "_bucket{le=\"" + number(bounds[i]) + "\"} " + number(static_cast<double>(h.buckets[i])) + "\n";
    out += name + "_bucket{le=\"+Inf\"} " + number(static_cast<double>(h.count)) + "\n";
    out += name + "_sum " + number(h.sum) + "\n";
    out += name + "_count " + number(static_cast<double>(h.count)) + "\n";
  }
  return out;
}

}  // namespace metrics
