/*
 * Turns failures into a short message, a report file and a fixed exit status. install prepares all
 * texts and the report's path in State, then registers three hooks: for internal failures, for
 * std::terminate and for fatal signals. Each hook only works out a cause and passes it to report,
 * which lets a single thread through, removes leftover files, writes the report and leaves with
 * _exit. Separately, remove_leftovers_on_interrupt makes the interrupt signals clean up before
 * they end the process.
 */
#include "platform/crash/crash.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "platform/cli/exit_status.hpp"
#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/io/leftover_files.hpp"

namespace platform::crash {

namespace {

// Everything the failure path needs is prepared at install time, so that reporting allocates nothing
// and calls only async-signal-safe functions (backtrace aside, which is loaded in advance).
struct State {
  std::string path;
  std::string header;   // the report's fixed fields
  std::string message;  // the stderr text, up to the report path
  std::string homepage;
};

State* state = nullptr;
// The kernel's id of the thread that is reporting, or 0 while none is; real thread ids are never
// 0.
std::atomic<long> reporter_thread{0};

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t alt_stack_size = 64 * 1024;
constexpr int max_frames = 128;

// Loops because write may take only part of the data or be interrupted by a signal. Any other
// error ends it silently, as there is nobody left to tell.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
void write_str(int fd, std::string_view s) { write_all(fd, s.data(), s.size()); }

// A TOML basic string, escaped byte by byte without allocating.
void write_toml_string(int fd, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  write_str(fd, "\"");
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      const char esc[2] = {'\\', ch};
      write_all(fd, esc, 2);
    } else if (c == '\n') {
      write_str(fd, "\\n");
    } else if (c < 0x20 || c == 0x7f) {
      const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
      write_all(fd, esc, 6);
    } else {
      write_all(fd, &ch, 1);
    }
  }
  write_str(fd, "\"");
}

bool write_report(std::string_view cause) {
  // O_EXCL refuses a path that already exists, so no file is overwritten and no symbolic link is
  // followed; mode 0600 keeps the report to its owner.
  const int fd = ::open(state->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  write_str(fd, state->header);
  write_str(fd, "cause = ");
  write_toml_string(fd, cause);
  // A multi-line literal string in TOML, where backslashes have no meaning, so the frames can go
  // straight to the file without escaping.
  write_str(fd, "\nbacktrace = '''\n");
  void* frames[max_frames];
  const int n = ::backtrace(frames, max_frames);
  ::backtrace_symbols_fd(frames, n, fd);
  write_str(fd, "'''\n");
  ::close(fd);
  return true;
}

// The common end of all three hooks. It leaves with _exit, so no atexit handlers or static
// destructors run in a process whose state may be broken.
[[noreturn]] void report(std::string_view cause) {
  const long self = ::syscall(SYS_gettid);
  long expected = 0;
  // On failure the exchange stores the current holder in expected, which is how a nested call on
  // this thread is told from a failure on another one.
  if (!reporter_thread.compare_exchange_strong(expected, self)) {
    // A failure while reporting ends at once; one on another thread waits for the reporter's exit.
    if (expected == self) ::_exit(cli::exit_status::crash);
    for (;;) ::pause();
  }
  // Comes before the check of state, so leftovers are removed on both paths below.
  velmor::bases::io::leftover_files::remove_all();
  if (state == nullptr) {
    write_str(STDERR_FILENO, "internal failure: ");
    write_str(STDERR_FILENO, cause);
    write_str(STDERR_FILENO, "\n");
    ::_exit(cli::exit_status::crash);
  }
  const bool written = write_report(cause);
  write_str(STDERR_FILENO, state->message);
  if (written) {
    write_str(STDERR_FILENO, "A report was written to \"");
    write_str(STDERR_FILENO, state->path);
    write_str(STDERR_FILENO, "\".\nPlease send it, with what you were doing, through ");
    write_str(STDERR_FILENO, state->homepage);
    write_str(STDERR_FILENO, "\n");
  } else {
    write_str(STDERR_FILENO, "No report could be written to \"");
    write_str(STDERR_FILENO, state->path);
    write_str(STDERR_FILENO, "\".\nPlease tell us what you were doing through ");
    write_str(STDERR_FILENO, state->homepage);
    write_str(STDERR_FILENO, "\n");
  }
  ::_exit(cli::exit_status::crash);
}

const char* signal_cause(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "fatal signal SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "fatal signal SIGBUS (bus error)";
    case SIGILL:
      return "fatal signal SIGILL (illegal instruction)";
    case SIGFPE:
      return "fatal signal SIGFPE (arithmetic error)";
    case SIGABRT:
      return "fatal signal SIGABRT (abort)";
    default:
      return "fatal signal";
  }
}

void on_signal(int sig, siginfo_t*, void*) { report(signal_cause(sig)); }

void on_internal_failure(std::string_view message) {
  // Built on the stack: this path may run where allocation is unsafe.
  char buffer[1024];
  // The prefix takes 18 bytes, which leaves 1006 for the message; copy cuts a longer one short
  // instead of running past the buffer.
  constexpr std::string_view prefix = "internal failure: ";
  std::size_t n = prefix.copy(buffer, sizeof buffer);
  n += message.copy(buffer + n, sizeof buffer - n);
  report(std::string_view(buffer, n));
}

std::string demangle(const char* name) {
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
  // fails, the raw name is returned.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

void on_terminate() {
  std::string cause = "terminate called without an active exception";
  if (const std::exception_ptr current = std::current_exception()) {
    // The ABI call gives the type of whatever was thrown, even if it does not derive from
    // std::exception.
    const std::type_info* type = abi::__cxa_current_exception_type();
    cause = "uncaught exception of type " + (type ? demangle(type->name()) : std::string("unknown"));
    try {
      // Rethrowing is the way to reach what(): a std::runtime_error("x") gives "uncaught exception
      // of type std::runtime_error: x". Other types keep just the type name.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      cause += ": ";
      cause += e.what();
    } catch (...) {
    }
  }
  report(cause);
}

std::string temp_dir() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are dropped afterwards, but a lone "/" is
  // kept.
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string operating_system() {
  std::string os;
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". Surrounding quotes are removed next, and the kernel's
    // details follow in parentheses, or stand alone if the file gave no name.
    os = line.substr(12);
    if (os.size() >= 2 && os.front() == '"' && os.back() == '"') os = os.substr(1, os.size() - 2);
  }
  utsname u{};
  if (::uname(&u) == 0) {
    const std::string kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    os = os.empty() ? kernel : os + " (" + kernel + ")";
  }
  return os.empty() ? "unknown" : os;
}

// A TOML basic string for the header, built with allocation at install time.
std::string toml_quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters are dropped here, whereas write_toml_string escapes them.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

void install_signal_handlers() {
  // A handler for SIGSEGV needs a stack of its own when the normal one is exhausted. It is static
  // because it has to outlive this call.
  static char alt_stack[alt_stack_size];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  // SA_ONSTACK selects the stack set above, and SA_RESETHAND restores the default action once the
  // handler has been entered.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (const int sig : fatal_signals) sigaddset(&sa.sa_mask, sig);
  for (const int sig : fatal_signals) ::sigaction(sig, &sa, nullptr);
}

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes what must not outlive the process, then dies of the same signal as if nothing had caught it.
void on_interrupt(int sig) {
  // The signal stays blocked while this handler runs, so the one raised below is delivered on
  // return, with the default action already in place.
  velmor::bases::io::leftover_files::remove_all();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void remove_leftovers_on_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (const int sig : interrupt_signals) sigaddset(&sa.sa_mask, sig);
  for (const int sig : interrupt_signals) {
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void install(const Metadata& metadata) {
  auto s = std::make_unique<State>();
  uuid_t id;
  uuid_generate_random(id);
  // The text form of a UUID has 36 characters, plus the terminating null.
  char text[37];
  uuid_unparse_lower(id, text);
  s->path = temp_dir() + "/report-" + text + ".toml";
  s->header = "name = " + toml_quoted(metadata.name) + "\nversion = " + toml_quoted(metadata.version) +
              "\nhomepage = " + toml_quoted(metadata.homepage) +
              "\noperating_system = " + toml_quoted(operating_system()) + "\n";
  s->message = "\n" + metadata.name + " hit an internal failure and had to stop.\nThis is a bug in " + metadata.name +
               ", not a fault of its input.\n";
  s->homepage = metadata.homepage;
  delete state;
  // Set before the hooks below are registered, because report reads it as soon as one of them
  // fires.
  state = s.release();

  // The first backtrace call loads the unwinder; do it now rather than inside a signal handler.
  void* frames[1];
  ::backtrace(frames, 1);

  velmor::bases::set_internal_failure_handler(on_internal_failure);
  std::set_terminate(on_terminate);
  install_signal_handlers();
}

}  // namespace platform::crash
