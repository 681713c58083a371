/*
 * Turns bar counters into text lines and redraws them in place on a terminal. Callers change a bar
 * through atomics, while its style and prefix sit behind the bar's own mutex; render takes a
 * snapshot of both and fits the fields to a width. MultiProgress keeps the bars under its mutex
 * and draws from a thread started by the first add, which sleeps in poll on an eventfd between
 * frames. The destructor and the SIGWINCH handler write to that eventfd to cut the sleep short.
 * The thread must be joined before the eventfd is closed and the last frame drawn.
 */
#include "platform/progress/progress.hpp"

#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace platform::progress {

namespace {

// Stands for "no length" inside the atomic, so that the length and its absence change in one step.
// A real length of this value would read as none.
constexpr std::uint64_t no_length = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t default_bar_width = 20;
constexpr std::size_t default_columns = 80;
// A wide bar narrower than this is dropped with its brackets to leave room for the numbers.
constexpr std::size_t min_wide_bar = 5;
// An estimate of the whole duration needs this much time and this share of the length behind it.
constexpr std::chrono::seconds estimate_min_elapsed{1};
constexpr std::uint64_t estimate_min_percent = 1;

bool is_numeric(const std::string& key) {
  return key == "pos" || key == "len" || key == "bytes" || key == "total_bytes" || key == "percent";
}

bool known_key(const std::string& key) {
  return is_numeric(key) || key == "prefix" || key == "elapsed" || key == "duration" || key == "eta" || key == "bar" ||
         key == "wide_bar";
}

// Columns taken by UTF-8 text: one per code point.
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes start with the bits 10, so counting the other bytes counts code
  // points: "é" is C3 A9 and gives 1.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Columns of text that may hold colour escapes ("\x1b[...m"), which take none.
std::size_t visible_columns(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      while (i < s.size() && s[i] != 'm') ++i;
      continue;
    }
    n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  }
  return n;
}

// At most width columns of s, escapes kept whole; a colour cut open is closed.
std::string cut_to_columns(const std::string& s, std::size_t width) {
  std::string out;
  std::size_t n = 0;
  bool painted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      // An escape without its closing 'm' runs to the end of the text instead of past it.
      const std::size_t end = std::min(s.find('m', i), s.size() - 1);
      const std::string code = s.substr(i, end - i + 1);
      out += code;
      painted = code != "\x1b[0m";
      i = end;
      continue;
    }
    const bool starts_char = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    // Stops just where a new character starts, so the continuation bytes of the last one that fits
    // are still copied. Escapes are copied before this test and take no columns.
    if (starts_char && n == width) break;
    n += starts_char;
    out += s[i];
  }
  // Text copied whole already carries its own reset; one is added when the cut fell before it.
  if (painted && out.size() < s.size()) out += "\x1b[0m";
  return out;
}

// Splits into code points, so that a bar character may take several bytes.
std::vector<std::string> split_chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// An unknown name gives an empty code and is thereby ignored.
const char* ansi(const std::string& color) {
  if (color == "black") return "\x1b[30m";
  if (color == "red") return "\x1b[31m";
  if (color == "green") return "\x1b[32m";
  if (color == "yellow") return "\x1b[33m";
  if (color == "blue") return "\x1b[34m";
  if (color == "magenta") return "\x1b[35m";
  if (color == "cyan") return "\x1b[36m";
  if (color == "white") return "\x1b[37m";
  if (color == "bold") return "\x1b[1m";
  if (color == "dim") return "\x1b[2m";
  return "";
}

// Style names are joined by dots: "cyan.bold" puts both codes before the text and one reset after
// it. If no name is known the text comes back without escapes.
std::string paint(const std::string& text, const std::string& style, bool color) {
  if (!color || style.empty() || text.empty()) return text;
  std::string codes;
  std::size_t start = 0;
  while (start <= style.size()) {
    const std::size_t dot = style.find('.', start);
    codes += ansi(style.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return codes.empty() ? text : codes + text + "\x1b[0m";
}

// Counts columns rather than bytes and returns longer text uncut. When centring, an odd space goes
// to the right: "abc" in 8 columns gets 2 before and 3 after.
std::string pad(const std::string& text, std::size_t width, char align) {
  const std::size_t used = columns(text);
  if (used >= width) return text;
  const std::size_t fill = width - used;
  if (align == '>') return std::string(fill, ' ') + text;
  if (align == '^') return std::string(fill / 2, ' ') + text + std::string(fill - fill / 2, ' ');
  return text + std::string(fill, ' ');
}

}  // namespace

// Each round takes the literal text up to the next '{' and then the field up to its '}'.
// "[{wide_bar:.cyan/blue}]" becomes the literal "[", a wide_bar with fore "cyan" and back "blue",
// and the literal "]". A '{' cannot be written as literal text, while a '}' outside a field is
// kept as it stands.
Style Style::with_template(std::string text) {
  Style s;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) {
      s.pieces_.push_back({text.substr(i), {}, 0, 0, {}, {}});
      break;
    }
    if (open > i) s.pieces_.push_back({text.substr(i, open - i), {}, 0, 0, {}, {}});
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) throw std::invalid_argument("unclosed field in progress template: " + text);
    const std::string field = text.substr(open + 1, close - open - 1);
    Piece p;
    const std::size_t colon = field.find(':');
    // Without a colon the position is npos, and substr then takes the whole field as the key.
    p.key = field.substr(0, colon);
    if (!known_key(p.key)) throw std::invalid_argument("unknown field in progress template: " + p.key);
    if (colon != std::string::npos) {
      std::string format = field.substr(colon + 1);
      std::size_t k = 0;
      if (k < format.size() && (format[k] == '<' || format[k] == '>' || format[k] == '^')) p.align = format[k++];
      while (k < format.size() && format[k] >= '0' && format[k] <= '9') p.width = p.width * 10 + (format[k++] - '0');
      if (k < format.size() && format[k] == '.') {
        const std::string styles = format.substr(k + 1);
        const std::size_t slash = styles.find('/');
        // Without a slash everything after the dot is the fore style and back stays empty.
        p.fore = styles.substr(0, slash);
        if (slash != std::string::npos) p.back = styles.substr(slash + 1);
      } else if (k < format.size()) {
        throw std::invalid_argument("bad field format in progress template: " + field);
      }
    }
    s.pieces_.push_back(std::move(p));
    i = close + 1;
  }
  return s;
}

Style& Style::progress_chars(std::string chars) {
  auto split = split_chars(chars);
  if (split.size() < 2) throw std::invalid_argument("a progress bar needs at least two characters");
  // Assigned after the check, so a rejected string leaves the old characters in place. With just
  // two characters the bar has no head.
  chars_ = std::move(split);
  return *this;
}

Style Style::with_template_replaced(std::string text) const {
  Style s = with_template(std::move(text));
  s.chars_ = chars_;
  return s;
}

struct Bar::State {
  std::atomic<std::uint64_t> pos{0};
  std::atomic<std::uint64_t> len{0};
  // Elapsed time and estimates count from the bar's construction, not from its first increment or
  // its adding to a display.
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  mutable std::mutex mu;  // style and prefix only; counters never wait on it
  Style style = Style::with_template("{wide_bar} {pos}/{len}");
  std::string prefix;
};

Bar::Bar(std::optional<std::uint64_t> length) : state_(std::make_shared<State>()) { set_length(length); }

// Relaxed order is enough because no other data is published through the counters.
void Bar::inc(std::uint64_t n) const { state_->pos.fetch_add(n, std::memory_order_relaxed); }

void Bar::inc_length(std::uint64_t n) const {
  // A bar without length gets one from its first increment.
  std::uint64_t cur = state_->len.load(std::memory_order_relaxed);
  // A failed exchange loads the current value into cur, so the test for no_length is made again on
  // fresh data. A plain fetch_add would wrap the marker: adding 5 to it would give 4.
  while (!state_->len.compare_exchange_weak(cur, cur == no_length ? n : cur + n, std::memory_order_relaxed)) {
  }
}

void Bar::set_position(std::uint64_t pos) const { state_->pos.store(pos, std::memory_order_relaxed); }

void Bar::set_length(std::optional<std::uint64_t> length) const {
  state_->len.store(length.value_or(no_length), std::memory_order_relaxed);
}

std::uint64_t Bar::position() const { return state_->pos.load(std::memory_order_relaxed); }

std::optional<std::uint64_t> Bar::length() const {
  const std::uint64_t len = state_->len.load(std::memory_order_relaxed);
  if (len == no_length) return std::nullopt;
  return len;
}

void Bar::set_style(Style style) const {
  const std::lock_guard lock(state_->mu);
  state_->style = std::move(style);
}

void Bar::set_prefix(std::string prefix) const {
  const std::lock_guard lock(state_->mu);
  state_->prefix = std::move(prefix);
}

Style Bar::style() const {
  const std::lock_guard lock(state_->mu);
  return state_->style;
}

// Divides by 1024 until the value drops below it or the units run out: 1536 gives "1.50 KiB", and
// the largest 64-bit count still fits as "16.00 EiB".
std::string format_bytes(std::uint64_t n) {
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (n < 1024) return std::to_string(n) + " B";
  double v = static_cast<double>(n) / 1024.0;
  std::size_t unit = 0;
  while (v >= 1024.0 && unit + 1 < std::size(units)) {
    v /= 1024.0;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f %s", v, units[unit]);
  return buf;
}

// Negative times show as zero. Hours are not wrapped into days, so 360000 seconds give
// "100:00:00".
std::string format_duration(std::chrono::seconds s) {
  const long long total = s.count() < 0 ? 0 : s.count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buf;
}

// Copies style and prefix under the lock and reads each counter once, so that the fields of a line
// agree with one another and setters do not wait for the formatting.
std::string Bar::render(std::size_t width, bool color) const {
  Style style;
  std::string prefix;
  {
    const std::lock_guard lock(state_->mu);
    style = state_->style;
    prefix = state_->prefix;
  }
  const std::uint64_t pos = position();
  const std::optional<std::uint64_t> len = length();
  const auto elapsed = std::chrono::steady_clock::now() - state_->start;
  // Without a length, or with length 0, the bar stays empty. A position beyond the length counts
  // as full.
  const double fraction = len && *len > 0 ? std::min(1.0, static_cast<double>(pos) / static_cast<double>(*len)) : 0.0;

  // A few bytes in the first instant say nothing of the rest: no estimate before there is a basis for one.
  std::optional<std::chrono::seconds> duration;
  // A bar that has reached its length shows the time elapsed as its duration, which makes the eta
  // zero.
  if (len && pos >= *len) {
    duration = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  } else if (len && elapsed >= estimate_min_elapsed && pos * 100 >= *len * estimate_min_percent) {
    // Scales the elapsed time by the share done: 25 of 100 after 10 seconds gives 40 seconds in
    // total and an eta of 30. pos is not 0 here, as the length is above pos and the share test has
    // passed.
    const double total =
        std::chrono::duration<double>(elapsed).count() * static_cast<double>(*len) / static_cast<double>(pos);
    duration = std::chrono::seconds(static_cast<long long>(total));
  }

  const auto value_of = [&](const std::string& key) -> std::string {
    if (key == "prefix") return prefix;
    if (key == "pos") return std::to_string(pos);
    if (key == "len") return len ? std::to_string(*len) : "?";
    if (key == "bytes") return format_bytes(pos);
    if (key == "total_bytes") return len ? format_bytes(*len) : "?";
    // The cast drops the fraction, so 999 of 1000 shows 99.
    if (key == "percent") return std::to_string(static_cast<int>(fraction * 100));
    if (key == "elapsed") return format_duration(std::chrono::duration_cast<std::chrono::seconds>(elapsed));
    if (key == "duration") return duration ? format_duration(*duration) : "--:--:--";
    if (key == "eta") {
      return duration ? format_duration(*duration - std::chrono::duration_cast<std::chrono::seconds>(elapsed))
                      : "--:--:--";
    }
    return {};
  };

  const auto& chars = style.chars();
  // Builds w columns of filled part, at most one head and empty part. At a quarter of 10 columns
  // with "#", ">" and "-", exact is 2.5: two "#", one ">" and seven "-".
  const auto bar_of = [&](std::size_t w, const Style::Piece& p) {
    const double exact = fraction * static_cast<double>(w);
    std::size_t filled = std::min(w, static_cast<std::size_t>(exact));
    std::string head;
    // An untouched bar gets no head, and a full one has no room for it.
    if (filled < w && exact > 0.0 && chars.size() > 2) {
      const std::size_t heads = chars.size() - 2;
      const double rest = exact - static_cast<double>(filled);
      // The more of the column is covered, the earlier the head: with four heads a rest of 0.9
      // picks chars[1]. A rest of 0 would compute index 5, the empty character, so min holds it at
      // chars[4].
      head = chars[1 + std::min(heads - 1, static_cast<std::size_t>((1.0 - rest) * static_cast<double>(heads)))];
    }
    std::string full, empty;
    for (std::size_t i = 0; i < filled; ++i) full += chars.front();
    for (std::size_t i = filled + (head.empty() ? 0 : 1); i < w; ++i) empty += chars.back();
    return paint(full + head, p.fore, color) + paint(empty, p.back, color);
  };

  // Everything but the wide bar first, to know what is left for it. padded: the fields keep their widths.
  struct Layout {
    std::vector<std::string> parts;
    std::size_t used = 0;
    // The index of the wide bar's part, which stays empty until the rest is measured. If a
    // template has several, the last one is filled.
    std::optional<std::size_t> wide;
  };
  const auto lay_out = [&](bool padded) {
    Layout l;
    l.parts.resize(style.pieces().size());
    for (std::size_t i = 0; i < style.pieces().size(); ++i) {
      const Style::Piece& p = style.pieces()[i];
      if (p.key.empty()) {
        l.parts[i] = p.literal;
        l.used += columns(p.literal);
        continue;
      }
      if (p.key == "wide_bar") {
        l.wide = i;
        continue;
      }
      if (p.key == "bar") {
        const std::size_t w = p.width ? p.width : default_bar_width;
        l.parts[i] = bar_of(w, p);
        l.used += w;
        continue;
      }
      const std::string text =
          pad(value_of(p.key), padded ? p.width : 0, p.align ? p.align : (is_numeric(p.key) ? '>' : '<'));
      // Measured before painting, because columns() would count the characters of the colour
      // escapes too.
      l.used += columns(text);
      l.parts[i] = paint(text, p.fore, color);
    }
    return l;
  };

  // A line never wraps: on a narrow terminal the fields lose their padding first, then the wide bar goes
  // with its brackets, and what still does not fit is cut.
  Layout l = lay_out(true);
  // Example: 24 columns, with 20 used by padded fields and literals, leave 4, which is under
  // min_wide_bar. If the fields need 9 without padding, the bar gets 15. A template without a wide
  // bar keeps its padding and is just cut at the end.
  if (l.wide && l.used + min_wide_bar > width) l = lay_out(false);
  if (l.wide && l.used + min_wide_bar > width) {
    const std::size_t i = *l.wide;
    // The brackets are taken from literal pieces, so that a prefix value ending in '[' keeps it.
    // "a [{wide_bar}] 5" shrinks to "a 5", the space after the bracket going as well to avoid a
    // double one.
    if (i > 0 && style.pieces()[i - 1].key.empty() && l.parts[i - 1].ends_with('[')) {
      l.parts[i - 1].pop_back();
    }
    if (i + 1 < l.parts.size() && style.pieces()[i + 1].key.empty() && l.parts[i + 1].starts_with(']')) {
      l.parts[i + 1].erase(0, l.parts[i + 1].starts_with("] ") ? 2 : 1);
    }
    l.wide.reset();
  }
  // A wide bar still set at this point has at least min_wide_bar columns left.
  if (l.wide) l.parts[*l.wide] = bar_of(width > l.used ? width - l.used : 0, style.pieces()[*l.wide]);

  std::string line;
  for (const std::string& part : l.parts) line += part;
  return cut_to_columns(line, width);
}

namespace {

// The eventfd of the display that redraws on SIGWINCH; -1 when none does.
std::atomic<int> g_resize_fd{-1};

// Runs in signal context, so it does nothing beyond an atomic load and a write, which are allowed
// there; the redraw itself is left to the drawing thread.
void on_resize(int) {
  const int fd = g_resize_fd.load();
  if (fd < 0) return;
  // The interrupted code may be about to read errno.
  const int saved_errno = errno;
  // An eventfd takes writes of exactly 8 bytes, added to its counter.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  errno = saved_errno;
}

}  // namespace

MultiProgress::MultiProgress(std::chrono::milliseconds interval, int fd, bool draw_always)
    : interval_(interval), fd_(fd), drawing_(draw_always || ::isatty(fd) == 1) {
  if (!drawing_) return;
  // Non-blocking, so that a write from the signal handler cannot hang. Without an eventfd, drawing
  // still works: poll ignores a negative descriptor and simply times out.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return;
  // One display at a time follows the terminal's size.
  int none = -1;
  // The descriptor is published before the handler is installed, so the first signal already finds
  // it. A display that loses the exchange still reads the width for its frames but is not woken by
  // a resize.
  if (!g_resize_fd.compare_exchange_strong(none, wake_fd_)) return;
  struct sigaction action {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  // Restartable system calls of the program resume after a resize instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  follows_resize_ = ::sigaction(SIGWINCH, &action, &previous_resize_action_) == 0;
  // Frees the slot for a later display.
  if (!follows_resize_) g_resize_fd.store(-1);
}

MultiProgress::~MultiProgress() {
  {
    const std::lock_guard lock(mu_);
    // Set under the lock that run() holds when it tests the flag.
    stop_ = true;
  }
  wake();
  // The thread polls wake_fd_ and draws the bars, so it must be gone before either is taken away.
  if (thread_.joinable()) thread_.join();
  if (follows_resize_) {
    ::sigaction(SIGWINCH, &previous_resize_action_, nullptr);
    // Cleared after the old handler is back and before the close, so that a later signal does not
    // write to a descriptor number that has been reused.
    g_resize_fd.store(-1);
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (!drawing_) return;
  const std::lock_guard lock(mu_);
  // Shows updates made since the thread's last frame, whatever was left of the interval.
  if (!bars_.empty()) draw_locked();
}

Bar MultiProgress::add(Bar bar) {
  const std::lock_guard lock(mu_);
  bars_.push_back(bar);
  // Started by the first add, so a display without bars has no thread. The new thread waits in
  // run() for the lock held here and therefore finds the bar in the list.
  if (drawing_ && !thread_.joinable() && !stop_) thread_ = std::thread([this] { run(); });
  return bar;
}

void MultiProgress::wake() const {
  if (wake_fd_ < 0) return;
  // The eventfd keeps the count until it is read, so a wake that arrives just before poll starts
  // is not lost.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void MultiProgress::run() {
  ::pthread_setname_np(::pthread_self(), "Progress draw");
  std::unique_lock lock(mu_);
  while (!stop_) {
    draw_locked();
    // Released for the sleep, so that add and the destructor need not wait out the interval.
    lock.unlock();
    // Sleeps until the next frame is due, or a resize or the end wakes it.
    pollfd p{wake_fd_, POLLIN, 0};
    // poll takes an int, so a longer interval is held at its maximum.
    const int ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(interval_.count(), INT32_MAX));
    if (::poll(&p, 1, ms) > 0) {
      std::uint64_t count = 0;
      // Reading resets the counter, so several wakes lead to one early frame; without it poll
      // would return at once from then on. A timeout or an interrupted poll just leads to the next
      // frame.
      [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
    lock.lock();
  }
}

// The caller must hold mu_, which guards both bars_ and drawn_columns_.
void MultiProgress::draw_locked() {
  std::size_t width = default_columns;
  winsize ws{};
  // Fails when the output is not a terminal, as draw_always allows; the default width then stays.
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
  const bool color = ::isatty(fd_) == 1;

  // A terminal made narrower re-wraps what it shows: a line drawn wider now takes several rows.
  std::size_t rows = 0;
  // A line of 100 columns takes 2 rows once the terminal has 80, as (100 + 79) / 80 is 2. An empty
  // line still takes one.
  for (const std::size_t cols : drawn_columns_) rows += cols == 0 ? 1 : (cols + width - 1) / width;

  std::string frame;
  // The last frame ended with a newline, so the cursor stands one row below it and going up by
  // rows reaches its first line. The first frame has nothing to go back over.
  if (rows > 0) frame += "\r\x1b[" + std::to_string(rows) + "A";
  // Clears below too, so that nothing of a wider frame stays behind.
  frame += "\x1b[J";
  drawn_columns_.clear();
  for (const Bar& b : bars_) {
    const std::string line = b.render(width, color);
    drawn_columns_.push_back(visible_columns(line));
    frame += "\r\x1b[2K" + line + "\n";
  }

  // Whatever the program printed before must come first.
  std::fflush(stdout);
  const char* data = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    // Gives up the rest of this frame on other errors, as a display must not stop the program.
    // Short writes continue from where they ended.
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace platform::progress
