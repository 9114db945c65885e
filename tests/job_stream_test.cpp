// The merging of the shard processes' streams (-j): whatever the interleaving
// and the pieces in which the streams arrive, the merged console is the one a
// single process would write, each file's text whole and in walk order.
#include "cli/job_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

/// One thing a run does: text between files (the same in every job unless a
/// job's own variant is given) or one file's text.
struct Step {
  bool file;
  std::string text;
  std::vector<std::string> variant = {};  ///< per job, for text between files
  bool error = false;
};

struct Streams {
  std::vector<std::string> jobs;
  std::string console;  ///< what one process would write
  std::string direct;
};

/// The frames each job writes for `steps`, and what a single process writes.
Streams make_streams(const JobLayout& layout, const std::vector<Step>& steps) {
  Streams s;
  s.jobs.resize(static_cast<size_t>(layout.jobs));
  int64_t position = 0;
  for (const Step& step : steps) {
    if (step.file) {
      const int64_t owner = layout.owner(position);
      for (int64_t j = 0; j < layout.jobs; ++j) {
        std::string& out = s.jobs[static_cast<size_t>(j)];
        if (j == owner) {
          out += frame(Frame::begins, std::to_string(position));
          // Two pieces: a file's text may come in several writes.
          out += frame(Frame::console, step.text.substr(0, step.text.size() / 2));
          out += frame(Frame::console, step.text.substr(step.text.size() / 2));
          if (step.error) out += frame(Frame::direct, "located " + step.text + "\n");
          out += frame(Frame::ends, {});
        } else {
          out += frame(Frame::passed, std::to_string(position));
        }
      }
      if (owner >= 0) {
        s.console += step.text;
        if (step.error) s.direct += "located " + step.text + "\n";
      }
      ++position;
    } else {
      for (int64_t j = 0; j < layout.jobs; ++j) {
        const std::string& t = step.variant.empty() ? step.text : step.variant[static_cast<size_t>(j)];
        s.jobs[static_cast<size_t>(j)] += frame(Frame::console, t);
        if (step.error) s.jobs[static_cast<size_t>(j)] += frame(Frame::error, {});
      }
      s.console += step.variant.empty() ? step.text : step.variant[0];
    }
  }
  return s;
}

/// Feeds the streams in random pieces and a random interleaving; what comes out.
std::pair<std::string, std::string> merge(const JobLayout& layout, const std::vector<std::string>& jobs,
                                          std::mt19937& rng) {
  std::string console, direct;
  JobMerger merger(
      layout, [&](std::string_view t) { console += t; }, [&](std::string_view t) { direct += t; });
  std::vector<size_t> at(jobs.size(), 0);
  for (;;) {
    std::vector<size_t> open;
    for (size_t j = 0; j < jobs.size(); ++j)
      if (at[j] <= jobs[j].size()) open.push_back(j);
    if (open.empty()) break;
    const size_t j = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(rng)];
    if (at[j] == jobs[j].size()) {
      merger.finish(j);
      at[j] = jobs[j].size() + 1;
    } else {
      const size_t n = std::uniform_int_distribution<size_t>(1, 9)(rng);
      const size_t take = std::min(n, jobs[j].size() - at[j]);
      merger.feed(j, std::string_view(jobs[j]).substr(at[j], take));
      at[j] += take;
    }
    merger.pump();
  }
  merger.pump();
  return {console, direct};
}

TEST(JobStream, MergesFilesInWalkOrderWhateverTheInterleaving) {
  const std::vector<JobLayout> layouts = {{0, 1, 2}, {0, 1, 3}, {1, 3, 2}, {0, 1, 5}};
  std::mt19937 rng(20240518);
  for (const JobLayout& layout : layouts) {
    for (int round = 0; round < 60; ++round) {
      // A random walk: banners, folder events and files in any mix.
      std::vector<Step> steps{{false, "banner\n"}};
      const int n = std::uniform_int_distribution<int>(0, 30)(rng);
      for (int i = 0; i < n; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
        if (kind == 0)
          steps.push_back({false, "bof " + std::to_string(i) + "\n"});
        else
          steps.push_back({true, "PROCESSING FILE " + std::to_string(i) + "\nline\n", {}, kind == 1});
      }
      std::vector<std::string> stats;
      for (int64_t j = 0; j < layout.jobs; ++j) stats.push_back("statistics of job " + std::to_string(j) + "\n");
      steps.push_back({false, "", stats});
      const Streams s = make_streams(layout, steps);
      const auto [console, direct] = merge(layout, s.jobs, rng);
      ASSERT_EQ(console, s.console) << "layout " << layout.first << "/" << layout.stride << " x" << layout.jobs;
      ASSERT_EQ(direct, s.direct);
    }
  }
}

TEST(JobStream, AnotherJobsTextBetweenFilesShowsOnlyWhenItReportsSomethingOfItsOwn) {
  const JobLayout layout{0, 1, 2};
  std::mt19937 rng(7);
  struct Case {
    const char* what;
    Step between;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the same everywhere", {false, "bof\n"}, "bof\n"},
      {"differing, no error", {false, "", {"count 1\n", "count 2\n"}}, "count 1\n"},
      {"the same error everywhere", {false, "Exception A\n", {}, true}, "Exception A\n"},
      {"an error of job 1 only", {false, "", {"fine\n", "Exception B\n"}, true}, "fine\nException B\n"},
  };
  for (const Case& c : cases) {
    const std::vector<Step> steps{{true, "f0\n"}, c.between, {true, "f1\n"}};
    const Streams s = make_streams(layout, steps);
    EXPECT_EQ(merge(layout, s.jobs, rng).first, "f0\n" + c.expected + "f1\n") << c.what;
  }
}

TEST(JobStream, AJobThatEndsEarlyHoldsNothingBack) {
  // Job 1 is killed after its first file: the files of job 0 still come out
  // in order, and nothing is waited for once all streams have ended.
  const JobLayout layout{0, 1, 2};
  std::string job0, job1;
  for (int p = 0; p < 6; ++p) {
    if (p % 2 == 0)
      job0 += frame(Frame::begins, std::to_string(p)) + frame(Frame::console, "f" + std::to_string(p)) +
              frame(Frame::ends, {});
    else
      job0 += frame(Frame::passed, std::to_string(p));
  }
  job1 = frame(Frame::passed, "0") + frame(Frame::begins, "1") + frame(Frame::console, "f1") + frame(Frame::ends, {}) +
         frame(Frame::passed, "2") + frame(Frame::begins, "3") + frame(Frame::console, "half");
  std::string out;
  JobMerger merger(
      layout, [&](std::string_view t) { out += t; }, [](std::string_view) {});
  merger.feed(0, job0);
  merger.feed(1, job1);
  merger.pump();
  EXPECT_EQ(out, "f0f1f2");  // f3 is not done yet
  merger.finish(1);
  merger.finish(0);
  merger.pump();
  EXPECT_EQ(out, "f0f1f2halff4");
}

TEST(JobStream, BytesThatAreNotFramesAreShownAsTheyCame) {
  const JobLayout layout{0, 1, 1};
  std::string console, direct;
  JobMerger merger(
      layout, [&](std::string_view t) { console += t; }, [&](std::string_view t) { direct += t; });
  merger.feed(0, frame(Frame::console, "ok\n") + "Segmentation fault\n");
  merger.finish(0);
  merger.pump();
  EXPECT_EQ(console, "ok\n");
  EXPECT_EQ(direct, "Segmentation fault\n");
}

}  // namespace
}  // namespace morvane::cli
