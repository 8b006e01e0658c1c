// The counters behind GET /metrics (metrics.h): what each kind writes in the
// Prometheus text format, and counts from many threads at once all kept.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "metrics.h"

namespace {

// Feeds the metrics functions a counter, a gauge and a histogram, then reads everything back as
// one text and looks for exact lines in it. has_line puts a newline before the text and around the
// line, so a match must cover a whole line: a count of 3 is not found in a line that ends in 30.
// Each test uses metric names of its own, so the totals of one do not add to the other's.
bool has_line(std::string const& text, std::string const& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST(BoardMetrics, CountersGaugesAndHistogramsAreWrittenWithTheirTypes) {
  metrics::add("test_claims_total", "status=\"accepted\"");
  metrics::add("test_claims_total", "status=\"accepted\"", 2);
  metrics::add("test_claims_total", "status=\"refused\"");
  metrics::set("test_queue_depth", 7);
  metrics::set("test_queue_depth", 3);
  // Buckets are cumulative: 0.0004 counts from 0.001 up, 0.003 first at 0.005, and 60 lies past 10
  // and so only in +Inf. That gives 1, 1, 2, 2, 3.
  metrics::observe("test_verify_seconds", 0.0004);
  metrics::observe("test_verify_seconds", 0.003);
  metrics::observe("test_verify_seconds", 60);
  auto const text = metrics::text();
  for (auto const* line : {
           "# TYPE test_claims_total counter",
           "test_claims_total{status=\"accepted\"} 3",
           "test_claims_total{status=\"refused\"} 1",
           "# TYPE test_queue_depth gauge",
           "test_queue_depth 3",
           "# TYPE test_verify_seconds histogram",
           "test_verify_seconds_bucket{le=\"0.001\"} 1",
           "test_verify_seconds_bucket{le=\"0.0025\"} 1",
           "test_verify_seconds_bucket{le=\"0.005\"} 2",
           "test_verify_seconds_bucket{le=\"10\"} 2",
           "test_verify_seconds_bucket{le=\"+Inf\"} 3",
           "test_verify_seconds_sum 60.0034",
           "test_verify_seconds_count 3",
       })
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
}

TEST(BoardMetrics, CountsFromManyThreadsAtOnceAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) metrics::add("test_parallel_total", "route=\"/v1/health\"");
    });
  // Every thread must end before the text is read; 8 threads of 1000 adds make 8000, and one lost
  // update makes it less.
  for (auto& t : threads) t.join();
  EXPECT_TRUE(has_line(metrics::text(), "test_parallel_total{route=\"/v1/health\"} 8000"));
}
