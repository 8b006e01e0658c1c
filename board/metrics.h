// The board's counters for GET /metrics (Prometheus text format). Any thread may count;
// the names and labels are the caller's, written the Prometheus way.
#pragma once
#include <string>

namespace metrics {

// Adds one (or `by`) to a counter: add("board_claims_total", "status=\"accepted\"").
void add(std::string const& name, std::string const& labels = "", double by = 1);
// Sets a gauge, such as the queue's depth.
void set(std::string const& name, double value, std::string const& labels = "");
// One observation of a histogram in seconds (buckets from 1 ms to 10 s).
void observe(std::string const& name, double seconds);
// Every metric in the Prometheus text format, each with its # TYPE line.
std::string text();

}  // namespace metrics
