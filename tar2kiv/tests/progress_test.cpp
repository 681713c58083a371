/*
 * Checks the progress bars at two levels. The first test calls the counters directly from several
 * threads. The others run the probe program and study what it printed: under script, which gives
 * it a terminal, they take the output apart into frames and lines, and behind a pipe they expect
 * none. The counts they look for, 1000 bytes, 12 and 3, are those the probe feeds in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "progress_bar.hpp"
#include "test_support/progress_frame.hpp"
#include "test_support/shell.hpp"

namespace {

TEST(Tar2kivProgress, CountsClustersApartByKind) {
  tar2kiv::ProgressBar p(platform::progress::Bar(0), platform::progress::Bar(0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&p] {
      for (std::uint32_t i = 0; i < 1000; ++i) {
        // Three of four clusters are compressed, 750 per thread, so four threads give 3000
        // compressed and 1000 raw.
        p.new_cluster(i, i % 4 != 0);
        p.handle_cluster(i, i % 4 != 0);
        p.handle_cluster_written(i);
        p.content_added(10);
      }
    });
  }
  // Between a cluster's opening and its take-up the position trails the length.
  p.new_cluster(0, true);
  for (auto& t : threads) t.join();
  // The 3000 from the threads plus the one opened above, which is not handled until further down.
  EXPECT_EQ(p.compressed().length(), 3001u);
  EXPECT_EQ(p.compressed().position(), 3000u);
  p.handle_cluster(0, true);
  EXPECT_EQ(p.compressed().position(), 3001u);
  EXPECT_EQ(p.uncompressed().length(), 1000u);
  EXPECT_EQ(p.uncompressed().position(), 1000u);
}

std::string run(const std::string& command, int* status) {
  std::string out;
  *status = kiv_test::run_shell(command, &out);
  return out;
}

TEST(Tar2kivProgress, ThreeBarsOnATerminalWithTheirFinalCounts) {
  int status = -1;
  // With -e script returns the probe's exit status, and /dev/null takes the transcript.
  const std::string out = run("script -qec '" TAR2KIV_PROGRESS_PROBE "' /dev/null", &status);
  ASSERT_EQ(status, 0) << out;
  // The last frame: the three bars, in order, at their end.
  const auto frame = kiv_test::last_progress_frame(out);
  ASSERT_TRUE(frame) << out;
  EXPECT_NE(frame->first.find("00:00:"), std::string::npos) << frame->first;
  EXPECT_NE(frame->first.find("]  1000 B /  1000 B"), std::string::npos) << frame->first;
  const std::string last = frame->compressed + frame->raw;
  EXPECT_NE(last.find("]      12 /      12"), std::string::npos) << last;
  EXPECT_NE(frame->raw.find("]       3 /       3"), std::string::npos) << last;
  // Filled in cyan, on a terminal.
  EXPECT_NE(last.find("\x1b[36m####"), std::string::npos);
}

// The screen's text of each line written: escapes and carriage returns left out.
std::vector<std::string> visible_lines(const std::string& raw) {
  // Starts with one empty line, so back() is valid from the first character; text ending in a line
  // break yields a last empty line.
  std::vector<std::string> lines{""};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b') {
      // Jumps to the letter that ends the escape, such as the m of "\x1b[36m"; the loop then steps
      // past it. An escape cut off at the end stops the scan.
      i = raw.find_first_of("ABCDHJKm", i);
      if (i == std::string::npos) break;
    } else if (raw[i] == '\n') {
      lines.emplace_back();
    } else if (raw[i] != '\r') {
      lines.back() += raw[i];
    }
  }
  return lines;
}

TEST(Tar2kivProgress, FortyColumnsShowThreeLinesThatNeverWrap) {
  int status = -1;
  const std::string out = run("script -qec 'stty cols 40; " TAR2KIV_PROGRESS_PROBE "' /dev/null", &status);
  ASSERT_EQ(status, 0) << out;
  for (const std::string& line : visible_lines(out)) EXPECT_LE(line.size(), 40u) << line;
  // Every frame climbs over exactly the lines of the frame before it (the first may show fewer bars).
  std::size_t previous_lines = 0;
  for (std::size_t frame = out.find("\x1b[J"); frame != std::string::npos;) {
    const std::size_t next = out.find("\x1b[J", frame + 1);
    // After a frame of three lines the next must be preceded by "\r\x1b[3A", back to the first
    // column and three lines up. A wrapped line would make this climb too short.
    const std::string up = previous_lines == 0 ? "" : "\r\x1b[" + std::to_string(previous_lines) + "A";
    EXPECT_EQ(out.substr(frame - up.size(), up.size()), up);
    const std::string body = out.substr(frame, next == std::string::npos ? std::string::npos : next - frame);
    previous_lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    frame = next;
  }
  const std::string last = out.substr(out.rfind("\x1b[J"));
  const std::vector<std::string> lines = visible_lines(last);
  ASSERT_EQ(lines.size(), 4u) << last;  // three bars and what follows the last line break
  EXPECT_EQ(lines[0].rfind("00:00:0", 0), 0u) << lines[0];
  // At this width the numbers carry no padding, unlike on the wider terminal above.
  EXPECT_NE(lines[0].find("1000 B / 1000 B"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("Compressed Cluster   : [", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("] 12 / 12"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("Uncompressed Cluster : [", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("] 3 / 3"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "");
}

TEST(Tar2kivProgress, NothingOnAPipe) {
  int status = -1;
  EXPECT_EQ(run("'" TAR2KIV_PROGRESS_PROBE "' | cat", &status), "");
  EXPECT_EQ(status, 0);
}

}  // namespace
