#include "platform/progress/progress.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

namespace pg = platform::progress;

const std::string kClusterTemplate = "{prefix} : [{wide_bar:.cyan/blue}] {pos:7} / {len:7}";

TEST(Progress, RendersTheClusterTemplate) {
  pg::Bar bar(4);
  bar.set_style(pg::Style::with_template(kClusterTemplate).progress_chars("#+- "));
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
  // A line narrower than the text leaves no bar, never a negative one.
  EXPECT_EQ(bar.render(10, false), "Compressed Cluster   : []       0 /      10");
}

TEST(Progress, ByteTemplateAndMissingLength) {
  const pg::Style cluster = pg::Style::with_template(kClusterTemplate).progress_chars("#+- ");
  pg::Bar bar(std::nullopt);
  bar.set_style(
      cluster.with_template_replaced("{elapsed} / {duration} : [{wide_bar:.cyan/blue}] {bytes:7} / {total_bytes:7}"));
  bar.inc(1536);
  EXPECT_EQ(bar.render(50, false), "00:00:00 / --:--:-- : [       ] 1.50 KiB /       ?");
  EXPECT_EQ(bar.style().chars(), (std::vector<std::string>{"#", "+", "-", " "}));
  bar.set_length(3 * 1024);
  EXPECT_EQ(bar.render(50, false), "00:00:00 / 00:00:00 : [###-  ] 1.50 KiB / 3.00 KiB");
  // A length grows from nothing on its first increment.
  pg::Bar counted(std::nullopt);
  counted.inc_length(2);
  EXPECT_EQ(counted.length(), 2u);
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
  const std::string last = "\r\x1b[2Ka 2/2\n\r\x1b[2Kb 5/5\n";
  ASSERT_GE(out.size(), last.size()) << out;
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  // A redraw first climbs over the lines it drew before.
  if (out.size() > last.size()) {
    EXPECT_EQ(out[out.size() - last.size() - 1], 'A') << out;
  }
}

}  // namespace
