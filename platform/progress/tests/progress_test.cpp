#include "platform/progress/progress.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <vector>

namespace {

namespace pg = platform::progress;

const std::string cluster_template = "{prefix} : [{wide_bar:.cyan/blue}] {pos:7} / {len:7}";

TEST(Progress, RendersTheClusterTemplate) {
  pg::Bar bar(4);
  bar.set_style(pg::Style::with_template(cluster_template).progress_chars("#+- "));
  bar.set_prefix("Compressed Cluster  ");
  bar.inc(3);
  // 43 columns of text leave 17 for the bar: 12.75 cells filled, so 12 "#" and a "+" head.
  EXPECT_EQ(bar.render(60, false), "Compressed Cluster   : [############+    ]       3 /       4");
  bar.inc(1);
  EXPECT_EQ(bar.render(60, false), "Compressed Cluster   : [#################]       4 /       4");
  // The head's second stage, and the colours of the two parts.
  bar.set_position(2);
  bar.set_length(10);
  EXPECT_EQ(bar.render(60, false), "Compressed Cluster   : [###-             ]       2 /      10");
  EXPECT_EQ(bar.render(60, true),
            "Compressed Cluster   : [\x1b[36m###-\x1b[0m\x1b[34m             \x1b[0m]       2 /      10");
  // Nothing done yet: no head either.
  bar.set_position(0);
  EXPECT_EQ(bar.render(60, false), "Compressed Cluster   : [                 ]       0 /      10");
}

TEST(Progress, ALineNeverOutgrowsItsWidth) {
  pg::Bar bar(10);
  bar.set_style(pg::Style::with_template(cluster_template).progress_chars("#+- "));
  bar.set_prefix("Compressed Cluster  ");
  bar.inc(5);
  const struct {
    std::size_t width;
    std::string line;
  } cases[] = {
      // The fields lose their padding before the bar gets too narrow to read.
      {48, "Compressed Cluster   : [##-  ]       5 /      10"},
      {47, "Compressed Cluster   : [#######-       ] 5 / 10"},
      {40, "Compressed Cluster   : [####-   ] 5 / 10"},
      // Then the bar goes, with its brackets; then the line is cut.
      {36, "Compressed Cluster   : 5 / 10"},
      {10, "Compressed"},
  };
  for (const auto& c : cases) EXPECT_EQ(bar.render(c.width, false), c.line) << c.width;
  // A colour cut open is closed.
  bar.set_style(pg::Style::with_template("{prefix:.cyan}"));
  EXPECT_EQ(bar.render(4, true), "\x1b[36mComp\x1b[0m");
}

TEST(Progress, ByteTemplateAndMissingLength) {
  const pg::Style cluster = pg::Style::with_template(cluster_template).progress_chars("#+- ");
  pg::Bar bar(std::nullopt);
  bar.set_style(
      cluster.with_template_replaced("{elapsed} / {duration} : [{wide_bar:.cyan/blue}] {bytes:7} / {total_bytes:7}"));
  bar.inc(1536);
  EXPECT_EQ(bar.render(50, false), "00:00:00 / --:--:-- : [       ] 1.50 KiB /       ?");
  EXPECT_EQ(bar.style().chars(), (std::vector<std::string>{"#", "+", "-", " "}));
  bar.set_length(3 * 1024);
  // No estimate in the first instant; the whole time once done.
  EXPECT_EQ(bar.render(50, false), "00:00:00 / --:--:-- : [###-  ] 1.50 KiB / 3.00 KiB");
  bar.inc(1536);
  EXPECT_EQ(bar.render(50, false), "00:00:00 / 00:00:00 : [######] 3.00 KiB / 3.00 KiB");
  // A length grows from nothing on its first increment.
  pg::Bar counted(std::nullopt);
  counted.inc_length(2);
  EXPECT_EQ(counted.length(), 2u);
}

TEST(Progress, EstimateOnceEnoughIsRead) {
  pg::Bar bar(100000);
  bar.set_style(pg::Style::with_template("{elapsed} / {duration}"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // A few bytes after a second are no basis for the whole.
  bar.inc(5);
  EXPECT_EQ(bar.render(40, false), "00:00:01 / --:--:--");
  bar.set_position(50000);
  EXPECT_EQ(bar.render(40, false), "00:00:01 / 00:00:02");
}

TEST(Progress, FormatsAndBadTemplates) {
  EXPECT_EQ(pg::format_bytes(0), "0 B");
  EXPECT_EQ(pg::format_bytes(1023), "1023 B");
  EXPECT_EQ(pg::format_bytes(5ull << 30), "5.00 GiB");
  EXPECT_EQ(pg::format_duration(std::chrono::seconds(3723)), "01:02:03");
  EXPECT_THROW(pg::Style::with_template("{nope}"), std::invalid_argument);
  EXPECT_THROW(pg::Style::with_template("{pos"), std::invalid_argument);
  EXPECT_THROW(pg::Style::with_template("{pos:7x}"), std::invalid_argument);
}

TEST(Progress, UpdatesFromManyThreadsAreNeverLost) {
  pg::Bar bar(0);
  const pg::Bar copy = bar;  // a handle onto the same state
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([copy] {
      for (int i = 0; i < 20000; ++i) {
        copy.inc_length();
        copy.inc();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bar.position(), 160000u);
  EXPECT_EQ(bar.length(), 160000u);
}

TEST(Progress, DrawsNothingWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    pg::MultiProgress display(std::chrono::milliseconds(1), fds[1]);
    EXPECT_FALSE(display.is_drawing());
    display.add(pg::Bar(3)).inc(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fds[1]);
  char c;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);
  ::close(fds[0]);
}

TEST(Progress, FinalDrawShowsTheLastState) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    pg::MultiProgress display(std::chrono::hours(1), fds[1], /*draw_always=*/true);
    pg::Bar a = display.add(pg::Bar(2));
    pg::Bar b = display.add(pg::Bar(5));
    a.set_style(pg::Style::with_template("a {pos}/{len}"));
    b.set_style(pg::Style::with_template("b {pos}/{len}"));
    a.inc(2);
    b.inc(5);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // Whatever was drawn before, the last frame holds both bars at their end.
  const std::string last = "\x1b[J\r\x1b[2Ka 2/2\n\r\x1b[2Kb 5/5\n";
  ASSERT_GE(out.size(), last.size()) << out;
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  // A redraw first climbs over the lines it drew before.
  if (out.size() > last.size()) {
    EXPECT_EQ(out[out.size() - last.size() - 1], 'A') << out;
  }
}

// What the terminal receives within timeout, once something arrived and went quiet for a moment.
std::string read_frame(int fd, std::chrono::milliseconds timeout) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  for (int wait = static_cast<int>(timeout.count()); ::poll(&p, 1, wait) > 0; wait = 100) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(Progress, ResizedTerminalGetsAFittedFrameAtOnce) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  {
    // An hour between frames: only the resize can bring the second one.
    pg::MultiProgress display(std::chrono::hours(1), slave);
    ASSERT_TRUE(display.is_drawing());
    pg::Bar bar = pg::Bar(10);
    bar.set_style(pg::Style::with_template(cluster_template).progress_chars("#+- "));
    bar.set_prefix("Compressed Cluster  ");
    display.add(bar);
    const std::string first = read_frame(master, std::chrono::seconds(5));
    ASSERT_NE(first.find("Compressed Cluster   : ["), std::string::npos) << first;

    size.ws_col = 40;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    ASSERT_EQ(std::raise(SIGWINCH), 0);
    const std::string second = read_frame(master, std::chrono::seconds(5));
    // The 100-column line now takes three rows: the frame climbs over all of them and clears below.
    EXPECT_EQ(second.rfind("\r\x1b[3A\x1b[J\r\x1b[2K", 0), 0u) << second;
    EXPECT_NE(second.find("Compressed Cluster   : [\x1b[34m        \x1b[0m] 0 / 10\r\n"), std::string::npos) << second;
  }
  ::close(slave);
  ::close(master);
}

}  // namespace
