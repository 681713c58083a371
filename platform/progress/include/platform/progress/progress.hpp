// A terminal progress display: bars drawn together on standard output, at most once per interval,
// from templates. Bars are updated from any thread through atomics; nothing is drawn when the output
// is not a terminal.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::progress {

// A template such as "{prefix} : [{wide_bar:.cyan/blue}] {pos:7} / {len:7}" and the bar characters.
// Fields: prefix, pos, len, bytes, total_bytes, percent, elapsed, duration, eta, bar, wide_bar.
// A field format is [<|>][width][.style[/style for the empty part]]; numbers align right by default.
class Style {
 public:
  // Throws std::invalid_argument for an unknown field or an unclosed brace.
  static Style with_template(std::string text);
  // First character: the filled part; last: the empty part; between: the head, fullest first.
  Style& progress_chars(std::string chars);
  // The same characters under another template.
  Style with_template_replaced(std::string text) const;

  struct Piece {
    std::string literal;  // when key is empty
    std::string key;
    std::size_t width = 0;
    char align = 0;  // 0: the key's default
    std::string fore, back;
  };
  const std::vector<Piece>& pieces() const { return pieces_; }
  const std::vector<std::string>& chars() const { return chars_; }

 private:
  std::vector<Piece> pieces_;
  std::vector<std::string> chars_{"#", ">", "-"};
};

// A shared handle onto one bar's state: copies see and change the same bar.
class Bar {
 public:
  // No length: nothing to compare the position with.
  explicit Bar(std::optional<std::uint64_t> length = 0);

  void inc(std::uint64_t n = 1) const;
  void inc_length(std::uint64_t n = 1) const;
  void set_position(std::uint64_t pos) const;
  void set_length(std::optional<std::uint64_t> length) const;
  std::uint64_t position() const;
  std::optional<std::uint64_t> length() const;

  void set_style(Style style) const;
  void set_prefix(std::string prefix) const;
  Style style() const;

  // One line of at most width columns (when the template allows); colours as ANSI escapes when asked.
  std::string render(std::size_t width, bool color) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The display. Draws from its own thread while it has bars, and once more, in the bars' last state,
// when it ends. Each line is fitted to the terminal's width, read again for every frame; a SIGWINCH
// brings the next frame forward.
class MultiProgress {
 public:
  // fd: standard output by default. draw_always draws even when fd is no terminal (for tests).
  explicit MultiProgress(std::chrono::milliseconds interval = std::chrono::seconds(1), int fd = 1,
                         bool draw_always = false);
  ~MultiProgress();
  MultiProgress(const MultiProgress&) = delete;
  MultiProgress& operator=(const MultiProgress&) = delete;

  // Shows the bar below those already added.
  Bar add(Bar bar);
  bool is_drawing() const { return drawing_; }

 private:
  void run();
  void draw_locked();
  void wake() const;

  const std::chrono::milliseconds interval_;
  const int fd_;
  const bool drawing_;
  // Wakes the drawing thread: written by the destructor and by the SIGWINCH handler.
  int wake_fd_ = -1;
  bool follows_resize_ = false;
  struct sigaction previous_resize_action_ {};
  std::mutex mu_;
  bool stop_ = false;
  std::vector<Bar> bars_;
  // The visible columns of each line of the last frame.
  std::vector<std::size_t> drawn_columns_;
  std::thread thread_;
};

// "512 B", "1.50 KiB", "3.00 GiB".
std::string format_bytes(std::uint64_t n);
// "01:02:03".
std::string format_duration(std::chrono::seconds s);

}  // namespace platform::progress
