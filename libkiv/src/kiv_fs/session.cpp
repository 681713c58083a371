// The FUSE side of KivFs: the low-level operations that turn its answers into replies, and the
// single-threaded session that mounts, serves and unmounts.
#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libkiv/kiv_fs/kiv_fs.hpp"
#include "velmor/bases/types/error.hpp"

namespace libkiv::kiv_fs {
namespace {

using velmor::Error;
using velmor::bases::types::error::IoError;

// The kernel may keep attributes and names this long before asking again; libfuse takes it as
// seconds in a double.
constexpr double ttl_seconds = static_cast<double>(KivFs::ttl.count());

// Replies sent from the decode threads, after the request loop has moved on. Once the session
// ends they are dropped: the kernel has let go of the requests by then.
class LateReplies {
 public:
  // The reply is sent with the lock held, so close() waits for one in progress and no reply can
  // start once close() has returned.
  template <class Send>
  void send(Send&& send_reply) {
    const std::lock_guard lock(mutex_);
    if (open_) send_reply();
  }
  void close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// What each request finds through its user data. The file system is borrowed from mount(), while
// `late` is shared because read callbacks can outlive the serving.
struct Served {
  KivFs* fs;
  std::shared_ptr<LateReplies> late;
};

Served& served_of(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }
KivFs& fs_of(fuse_req_t req) { return *served_of(req).fs; }

// An answer's errno is the reply; a value is answered by `reply_value`.
template <class T, class ReplyValue>
void reply(fuse_req_t req, const Answer<T>& answer, ReplyValue&& reply_value) {
  if (const auto* err = std::get_if<Errno>(&answer)) {
    fuse_reply_err(req, err->value);
    // A request gets one reply, so the value branch must not run after an error.
    return;
  }
  reply_value(std::get<T>(answer));
}

void reply_entry(fuse_req_t req, const Attr& attr) {
  fuse_entry_param entry{};
  entry.ino = attr.ino;
  // Can stay 0 because an inode number stands for the same archive entry throughout the mount.
  entry.generation = 0;
  entry.attr = to_stat(attr);
  entry.attr_timeout = ttl_seconds;
  entry.entry_timeout = ttl_seconds;
  fuse_reply_entry(req, &entry);
}

void op_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  const auto answer =
      fs_of(req).lookup(Ino::from(parent), std::span(reinterpret_cast<const std::uint8_t*>(name), std::strlen(name)));
  reply(req, answer, [&](const Attr& attr) { reply_entry(req, attr); });
}

void op_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  reply(req, fs_of(req).getattr(Ino::from(ino)), [&](const Attr& attr) {
    const struct stat st = to_stat(attr);
    fuse_reply_attr(req, &st, ttl_seconds);
  });
}

void op_readlink(fuse_req_t req, fuse_ino_t ino) {
  reply(req, fs_of(req).readlink(Ino::from(ino)), [&](const std::vector<std::uint8_t>& target) {
    // libfuse takes a C string here, so the copy adds the closing zero; a target holding a zero
    // byte would be cut there.
    const std::string text(target.begin(), target.end());
    fuse_reply_readlink(req, text.c_str());
  });
}

void reply_opened(fuse_req_t req, fuse_file_info* fi) {
  // No handle is needed: open files are found by inode number. keep_cache lets the kernel keep
  // pages from earlier opens, which holds because the content does not change while mounted.
  fi->fh = 0;
  fi->keep_cache = 1;
  fuse_reply_open(req, fi);
}

void op_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  reply(req, fs_of(req).open(Ino::from(ino)), [&](const auto&) { reply_opened(req, fi); });
}

// Answered now, or later from the decoding side: the loop goes on with other requests meanwhile.
void op_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  // Copied out of Served, which lives on the stack of mount() and may be gone when a decode thread
  // answers.
  const std::shared_ptr<LateReplies> late = served_of(req).late;
  fs_of(req).read_when_ready(Ino::from(ino), off, static_cast<std::uint32_t>(std::min<size_t>(size, UINT32_MAX)),
                             [req, late](const Answer<std::span<const std::uint8_t>>& answer) {
                               // Immediate answers take this path as well, so the callback need
                               // not know which thread it runs on.
                               late->send([&] {
                                 reply(req, answer, [&](std::span<const std::uint8_t> bytes) {
                                   fuse_reply_buf(req, reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                 });
                               });
                             });
}

void op_release(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  // An error reply of 0 is how libfuse spells success without data.
  reply(req, fs_of(req).release(Ino::from(ino)), [&](const auto&) { fuse_reply_err(req, 0); });
}

void op_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  reply(req, fs_of(req).opendir(Ino::from(ino)), [&](const auto&) { reply_opened(req, fi); });
}

void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
  std::vector<char> buffer(size);
  std::size_t used = 0;
  std::string name;
  // fuse_add_direntry returns the size a record needs even when it does not fit, and then writes
  // nothing. With 16 bytes left and 32 needed, `used` stays as it is and the listing stops; the
  // kernel asks again from the last offset it got. If nothing was added, the empty reply marks the
  // end of the directory.
  const auto add = [&](const DirRecord& record) {
    struct stat st {};
    st.st_ino = record.ino.value();
    st.st_mode = file_type_bits(record.kind);
    // A string_view need not end in a zero byte, which the C call requires.
    name.assign(record.name);
    const std::size_t need =
        fuse_add_direntry(req, buffer.data() + used, buffer.size() - used, name.c_str(), &st, record.offset);
    if (need > buffer.size() - used) return false;
    used += need;
    return true;
  };
  reply(req, fs_of(req).readdir(Ino::from(ino), off, add),
        [&](const auto&) { fuse_reply_buf(req, buffer.data(), used); });
}

fuse_lowlevel_ops operations() {
  // The members left null are operations this file system does not offer; libfuse answers those
  // itself.
  fuse_lowlevel_ops ops{};
  ops.lookup = op_lookup;
  ops.getattr = op_getattr;
  ops.readlink = op_readlink;
  ops.open = op_open;
  ops.read = op_read;
  ops.release = op_release;
  ops.opendir = op_opendir;
  ops.readdir = op_readdir;
  return ops;
}

// The option parser splits at commas and reads backslash escapes.
std::string escape_option_value(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // For example, the name `a,b\c` becomes `a\,b\\c`, so the comma does not start a new option.
    if (c == ',' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The FUSE library's own messages go into the error it causes, not straight to standard error.
std::string& last_fuse_message() {
  // Shared by the whole process, because the log callback is a plain function pointer with no user
  // data.
  static std::string message;
  return message;
}

void keep_fuse_message(fuse_log_level, const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  std::string message(buffer);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // Just the latest message is kept, cut to 1023 bytes and without its line ends, so it can close
  // a one-line error.
  last_fuse_message() = std::move(message);
}

class FuseLog {
 public:
  FuseLog() {
    last_fuse_message().clear();
    fuse_set_log_func(keep_fuse_message);
  }
  // A null function restores the library's own logging.
  ~FuseLog() { fuse_set_log_func(nullptr); }
  FuseLog(const FuseLog&) = delete;
  FuseLog& operator=(const FuseLog&) = delete;
};

// Callers clear errno before the FUSE call that may fail; otherwise an old value would be
// reported. If the library sets none, the code is EIO.
Error fuse_failure(const std::string& what) {
  const int code = errno != 0 ? errno : EIO;
  const std::string& said = last_fuse_message();
  return Error(IoError::custom(code, said.empty() ? what : what + ": " + said));
}

struct SessionDeleter {
  void operator()(fuse_session* se) const { fuse_session_destroy(se); }
};

class SignalHandlers {
 public:
  explicit SignalHandlers(fuse_session* se) : se_(se) {
    // A throwing constructor means the destructor does not run, so handlers are removed only if
    // they were installed.
    if (fuse_set_signal_handlers(se_) != 0) throw fuse_failure("Cannot install the FUSE signal handlers");
  }
  ~SignalHandlers() { fuse_remove_signal_handlers(se_); }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  fuse_session* se_;
};

class Mounted {
 public:
  Mounted(fuse_session* se, const std::filesystem::path& dir) : se_(se) {
    // As with the signal handlers, a failed mount throws here and is not unmounted.
    if (fuse_session_mount(se_, dir.c_str()) != 0) throw fuse_failure("Cannot mount on " + dir.string());
  }
  ~Mounted() { fuse_session_unmount(se_); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

 private:
  fuse_session* se_;
};

}  // namespace

// Blocks until the file system is unmounted or a signal stops it. The order of the locals matters,
// as they are undone in reverse: unmount, remove the signal handlers, drop late replies, destroy
// the session, restore logging.
void KivFs::mount(KivFs fs, const std::string& fsname, const std::filesystem::path& mount_dir,
                  const std::function<void()>& mounted_hook) {
  // With default_permissions the kernel checks access from the stored mode and owner, so the
  // operations contain no checks of their own.
  const std::string options = "ro,fsname=" + escape_option_value(fsname) + ",subtype=kiv,default_permissions";
  std::vector<std::string> words{"mount.fuse.kiv", "-o", options};
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not be changed or resized from
  // here on.
  for (auto& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  const fuse_lowlevel_ops ops = operations();
  const FuseLog log;

  // Declared before the session, which holds its address as user data.
  Served served{&fs, std::make_shared<LateReplies>()};
  // Whatever way the serving ends, replies still to come are dropped before the session goes.
  struct CloseLate {
    LateReplies& late;
    ~CloseLate() { late.close(); }
  };
  errno = 0;
  std::unique_ptr<fuse_session, SessionDeleter> session(fuse_session_new(&args, &ops, sizeof(ops), &served));
  const CloseLate close_late{*served.late};
  // Frees what option parsing allocated, whether or not the session was made.
  fuse_opt_free_args(&args);
  if (!session) throw fuse_failure("Cannot create the FUSE session");
  const SignalHandlers signals(session.get());
  errno = 0;
  const Mounted mounted(session.get(), mount_dir);
  // Nothing serves requests until the loop below starts, so a hook that reads the mounted
  // directory and waits for the result would hang.
  if (mounted_hook) mounted_hook();
  // A positive result is the signal that ended the loop: an unmount like any other.
  const int result = fuse_session_loop(session.get());
  if (result < 0) {
    // The loop returns its failure as a negative errno, while fuse_failure reads the global one.
    errno = -result;
    throw fuse_failure("The FUSE session failed");
  }
}

}  // namespace libkiv::kiv_fs
