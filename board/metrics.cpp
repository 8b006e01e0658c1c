// The board's counters (metrics.h): one table, written out in the Prometheus text format.
// Counting a series already there takes the table's lock only shared (every request counts
// one), so the answering threads never wait on each other for it. It never names a metric
// itself; the callers do.
#include "metrics.h"

#include <array>
#include <atomic>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>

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
  std::map<std::string, std::atomic<double>> values;  // by labels
};

void add_to(std::atomic<double>& v, double by) {
  auto was = v.load(std::memory_order_relaxed);
  while (!v.compare_exchange_weak(was, was + by, std::memory_order_relaxed)) {
  }
}

// Shared to count into a series that exists, alone to add one or to observe a histogram.
std::shared_mutex mutex;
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
  {
    std::shared_lock<std::shared_mutex> lock(mutex);
    if (auto const f = families.find(name); f != families.end() && f->second.type == Type::counter) {
      if (auto const v = f->second.values.find(labels); v != f->second.values.end()) return add_to(v->second, by);
    }
  }
  std::unique_lock<std::shared_mutex> lock(mutex);
  auto& family = families[name];
  family.type = Type::counter;
  add_to(family.values.try_emplace(labels, 0.0).first->second, by);
}

void set(std::string const& name, double value, std::string const& labels) {
  std::unique_lock<std::shared_mutex> lock(mutex);
  auto& family = families[name];
  family.type = Type::gauge;
  family.values.try_emplace(labels, 0.0).first->second.store(value, std::memory_order_relaxed);
}

void observe(std::string const& name, double seconds) {
  std::unique_lock<std::shared_mutex> lock(mutex);
  auto& h = histograms[name];
  for (std::size_t i = 0; i < bounds.size(); ++i)
    if (seconds <= bounds[i]) ++h.buckets[i];
  ++h.count;
  h.sum += seconds;
}

std::string text() {
  std::unique_lock<std::shared_mutex> lock(mutex);
  std::string out;
  for (auto const& [name, family] : families) {
    out += "# TYPE " + name + (family.type == Type::counter ? " counter\n" : " gauge\n");
    for (auto const& [labels, value] : family.values)
      out += series(name, labels) + " " + number(value.load(std::memory_order_relaxed)) + "\n";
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
