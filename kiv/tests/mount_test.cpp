// mount.fuse.kiv run for real: its command line, a mount of a hand-made archive read through the
// kernel, damaged clusters, large files read while they decode, and the ways the mount ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>

#include "archive_fixture.hpp"
#include "mount_fuse_kiv/cli.hpp"
#include "mount_fuse_kiv/mount.hpp"
#include "mount_helpers.hpp"

namespace {

using namespace mount_helpers;
using archive_fixture::Buf;
using archive_fixture::CompressionType;

// Runs the built program as a child process and judges it from outside, by its exit status, its
// messages and what system calls on the mount return. A typical test writes an archive to a
// temporary directory, mounts it through Mount, asserts ok() before touching the mount point, and
// then reads, lists or stats it. Tests of how a mount ends call finish(), which reaps the child,
// before checking that the mount table no longer has the entry. The last test goes through
// mount(8) instead and gets its results from a shell script's output.
const std::string program_path = MOUNT_FUSE_KIV_BIN;

// Returns the bytes read before end of file or the first failure. Without `error`, a failed open
// looks like an empty file. `error` is written only on failure, so callers set it to 0 beforehand.
std::string read_file(const fs::path& path, int* error = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    if (error) *error = errno;
    return {};
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (error) *error = errno;
      break;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Gives 0 on success, so a result can be compared directly with an errno value. lstat keeps a
// final symbolic link from being followed.
int errno_of_stat(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// Names as getdents64 hands them out `room` bytes at a time; at most `limit` records.
std::vector<std::string> getdents_names(const fs::path& dir, std::size_t room, std::size_t limit = 50) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<std::string> names;
  std::vector<char> buffer(room);
  while (names.size() < limit) {
    // Zero is the end of the directory and a negative result an error; both stop the loop, so an
    // error shows up as a short list. `limit` ends a listing that would keep handing out the same
    // entries.
    const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // In the kernel's dirent64 record the 8-byte inode and 8-byte offset put the length at byte
      // 16, the type at 18 and the NUL-terminated name at 19. Records are padded to 8 bytes:
      // "hello" takes 19 + 5 + 1 = 25, so 32, and "." takes 24. A 32-byte buffer therefore holds
      // just one of the names used here.
      const auto reclen = *reinterpret_cast<const unsigned short*>(buffer.data() + at + 16);
      names.emplace_back(buffer.data() + at + 19);
      at += reclen;
    }
  }
  ::close(fd);
  return names;
}

TEST(MountCli, SplitsTheRepeatableOption) {
  using mount_fuse_kiv::split_options;
  // Covers the detached form, the attached "-orw" and a value with a comma, which stays one value.
  // After "--" nothing is an option, so the second "-o" and "x" remain plain words.
  const auto split = split_options({"a.kiv", "-o", "ro", "/mnt", "-orw", "-o", "ro,rw", "--", "-o", "x"});
  EXPECT_EQ(split.words, (std::vector<std::string>{"a.kiv", "/mnt", "--", "-o", "x"}));
  EXPECT_EQ(split.options, (std::vector<std::string>{"ro", "rw", "ro,rw"}));
  // A last "-o" without its value is left to the parser, which refuses it.
  EXPECT_EQ(split_options({"a", "b", "-o"}).words, (std::vector<std::string>{"a", "b", "-o"}));
  EXPECT_EQ(mount_fuse_kiv::fsname_of("/srv/b.kiv"), "/srv/b.kiv");
}

TEST(MountCli, RefusalsEndBeforeAnythingIsMounted) {
  const TempDir d;
  archive_fixture::write_archive(d.path / "a.kiv");
  std::ofstream(d.path / "text") << "not a container";
  std::ofstream(d.path / "long text") << std::string(100, 't');
  fs::create_directory(d.path / "mnt");
  const std::string archive = (d.path / "a.kiv").string();
  const std::string mnt = (d.path / "mnt").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
    std::string kind_line;  // the error's "Kind: " line, after its readable message
  };
  // The same refusal is expected twice in the error output: once as readable text at its start and
  // once in the "Kind: " line.
  const std::string rw_refused = "Error: Unknown error : kiv cannot be mounted rw\n";
  const std::string rw_kind = "Kind: OtherStatic(\"kiv cannot be mounted rw\")\n";
  // Status 1 goes with failures of the mount itself and 2 with a wrong command line. The missing
  // mount directory is tried with and without "-f", because the error has to reach the caller in
  // both modes.
  const Case cases[] = {
      {{archive, mnt, "-o", "ro", "-o", "rw"}, 1, rw_refused, rw_kind},
      {{archive, mnt, "-orw"}, 1, rw_refused, rw_kind},
      {{archive}, 2, "error: the following required arguments were not provided:", ""},
      {{archive, mnt, "-o"}, 2, "error: ", ""},
      // Shorter than a pack header: the file ends too early.
      {{(d.path / "text").string(), mnt},
       1,
       "Error: IO Error failed to fill whole buffer",
       "\nKind: Io(IoError { code: 0, message: \"failed to fill whole buffer"},
      {{(d.path / "long text").string(), mnt}, 1, "Error: Velmor format error ", "\nKind: Format("},
      {{(d.path / "none.kiv").string(), mnt},
       1,
       "Error: IO Error No such file or directory",
       "\nKind: Io(IoError { code: 2,"},
      {{archive, (d.path / "no-such-dir").string()}, 1, "Error: IO Error ", "\nKind: Io("},
      {{archive, (d.path / "no-such-dir").string(), "-f"}, 1, "Error: IO Error ", "\nKind: Io("},
  };
  for (const auto& c : cases) {
    const Outcome o = run(program_path, c.args);
    EXPECT_EQ(o.status, c.status) << c.args.back() << "\n" << o.err;
    // Only the start is compared, as several of the expected strings leave out the variable rest
    // of the message.
    EXPECT_EQ(o.err.substr(0, c.err_start.size()), c.err_start) << o.err;
    // An empty kind_line is found at position 0 of any text, so the command-line cases pass this
    // check without having such a line.
    EXPECT_NE(o.err.find(c.kind_line), std::string::npos) << o.err;
    EXPECT_FALSE(mount_info(d.path / "mnt"));
  }
  const Outcome version = run(program_path, {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "mount.fuse.kiv 0.4.0-dev.0\n");
  const Outcome long_version = run(program_path, {"--version"});
  EXPECT_EQ(long_version.status, 0);
  // rfind with position 0 tests for a prefix; what follows "git:" depends on the build.
  EXPECT_EQ(long_version.out.rfind("mount.fuse.kiv 0.4.0-dev.0 (git:", 0), 0u) << long_version.out;
  const Outcome help = run(program_path, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("A fast, mountable file archive based on Velmor container. Replacement of tar and zip."),
            std::string::npos);
}

TEST(Mount, ServesTheTreeReadOnly) {
  const TempDir d;
  fs::create_directory(d.path / "sub");
  // Running in "sub" makes "../a.kiv" valid only relative to the child's directory, which is what
  // the source name below is compared against.
  archive_fixture::write_archive(d.path / "a.kiv");
  // "ro,rw" is one value, not "rw": it mounts; the archive path is kept as typed.
  Mount m(program_path, "../a.kiv", {"-o", "ro,rw"}, d.path / "sub");
  ASSERT_TRUE(m.ok()) << m.err();
  const fs::path root = m.point();

  const auto info = mount_info(root);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fstype, "fuse.kiv");
  // operator/ does not normalise, so the expected name still contains "sub/../a.kiv", just as
  // fsname_of joins it.
  EXPECT_EQ(info->source, (d.path / "sub" / "../a.kiv").string());
  // The added commas let "ro" match only as a whole option, also at either end of the list; a bare
  // search would find it inside a word such as "errors".
  EXPECT_NE(("," + info->options + ",").find(",ro,"), std::string::npos) << info->options;
  EXPECT_NE(info->options.find("default_permissions"), std::string::npos) << info->options;
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(root.c_str(), &vfs), 0);
  EXPECT_TRUE(vfs.f_flag & ST_RDONLY);

  EXPECT_EQ(kiv_test::names_in(root), (std::vector<std::string>{"a", "hello", "lnk"}));
  // One record at a time, each is handed out once.
  EXPECT_EQ(getdents_names(root, 32), (std::vector<std::string>{".", "..", "a", "hello", "lnk"}));
  EXPECT_EQ(getdents_names(root / "a", 32), (std::vector<std::string>{".", "..", "x", "\xE9t\xE9"}));

  struct stat st {};
  ASSERT_EQ(::lstat((root / "hello").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0555);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(st.st_uid, 1000u);
  EXPECT_EQ(st.st_mtime, 1'700'000'000);
  // Inode numbers are the entry's index plus 2, as 1 is the FUSE root: "hello" has index 1 and so
  // gets 3.
  EXPECT_EQ(st.st_ino, 3u);
  ASSERT_EQ(::lstat((root / "a").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(::lstat((root / "lnk").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFDIR | 0555);

  EXPECT_EQ(read_file(root / "hello"), "hello");
  EXPECT_EQ(read_file(root / "a" / "x"), "");
  EXPECT_EQ(read_file(root / "a" / "\xE9t\xE9"), "abc");
  // The kernel resolves the link's relative target inside the mount, so this takes a readlink and
  // then an ordinary read of "hello".
  EXPECT_EQ(read_file(root / "lnk"), "hello");
  EXPECT_EQ(fs::read_symlink(root / "lnk"), "hello");

  EXPECT_EQ(errno_of_stat(root / "missing"), ENOENT);
  EXPECT_EQ(errno_of_stat(root / "missing"), ENOENT);  // now from the caches
  EXPECT_EQ(errno_of_stat(root / "hello" / "x"), ENOTDIR);

  // The system call runs while the argument is evaluated, so errno is still its own here. Either
  // the read-only mount or the permission check may answer first, hence two accepted values.
  const auto refused = [](int result) { return result < 0 && (errno == EROFS || errno == EACCES); };
  EXPECT_TRUE(refused(::open((root / "hello").c_str(), O_WRONLY)));
  EXPECT_TRUE(refused(::open((root / "new").c_str(), O_WRONLY | O_CREAT, 0644)));
  EXPECT_TRUE(refused(::mkdir((root / "d").c_str(), 0755)));
  EXPECT_TRUE(refused(::unlink((root / "hello").c_str())));
  EXPECT_TRUE(refused(::rename((root / "hello").c_str(), (root / "a" / "h").c_str())));
  EXPECT_TRUE(refused(::chmod((root / "hello").c_str(), 0777)));

  EXPECT_EQ(m.unmount(), 0);
  // finish() must come before the mount table is checked: it waits for the server to exit. A
  // server still running at the time limit would give -2, one killed by a signal -1.
  const Outcome end = m.finish();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(mount_info(root));
}

TEST(Mount, FsnameKeepsCommasBackslashesAndOtherBytes) {
  const TempDir d;
  // The mount options split at commas: the name must reach the kernel whole.
  const fs::path archive = d.path / "x,y\\\xE9 z.kiv";
  archive_fixture::write_archive(archive);
  Mount m(program_path, archive.string());
  ASSERT_TRUE(m.ok()) << m.err();
  EXPECT_EQ(mount_info(m.point())->source, archive.string());
  EXPECT_EQ(read_file(m.point() / "hello"), "hello");
}

TEST(Mount, DamagedClusterGivesEioAndTheMountGoesOn) {
  const TempDir d;
  auto damaged = archive_fixture::cluster(CompressionType::Zstd, {container_fixtures::bytes("hello")});
  Buf stored = reader_fixtures::compress(CompressionType::Zstd, container_fixtures::bytes("hello"));
  // Dropping the last 3 bytes leaves a zstd frame that starts correctly but cannot be decoded to
  // its end.
  stored.resize(stored.size() - 3);
  damaged.stored = stored;
  // "hello" is alone in the damaged cluster; the two other contents are in an intact one, so they
  // can show that the failure stays local.
  archive_fixture::write_archive(
      d.path / "a.kiv",
      {damaged, archive_fixture::cluster(CompressionType::Lz4, {{}, container_fixtures::bytes("abc")})});
  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  int error = 0;
  read_file(m.point() / "hello", &error);
  EXPECT_EQ(error, EIO);
  // Reset, or the first EIO would satisfy the second check even if that read succeeded. The repeat
  // shows that a failed decode is not later served as good data.
  error = 0;
  read_file(m.point() / "hello", &error);
  EXPECT_EQ(error, EIO);
  EXPECT_TRUE(m.running());
  EXPECT_EQ(read_file(m.point() / "a" / "\xE9t\xE9"), "abc");
  // Attributes do not depend on the content, so stat still succeeds on a file whose data cannot be
  // read.
  EXPECT_EQ(errno_of_stat(m.point() / "hello"), 0);
}

TEST(Mount, LargeFileReadWhileItsClusterDecodes) {
  const TempDir d;
  // 64 MiB of compressible but not trivial bytes.
  Buf big(64 << 20);
  // A linear congruential generator with a fixed seed: the unsigned 32-bit product wraps by
  // definition, so each run gives the same bytes. Bits from 16 upwards, modulo 7, select a letter
  // from 'a' to 'g'.
  std::uint32_t state = 12345;
  for (auto& b : big) {
    state = state * 1103515245 + 12345;
    b = static_cast<std::uint8_t>('a' + (state >> 16) % 7);
  }
  auto entries = container_fixtures::kiv_entries();
  entries[1].b = static_cast<std::uint32_t>(big.size());
  archive_fixture::write_archive(
      d.path / "a.kiv", {archive_fixture::cluster(CompressionType::Zstd, {big, {}, container_fixtures::bytes("abc")})},
      entries);
  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  // The end first: the read waits for the whole cluster.
  const int fd = ::open((m.point() / "hello").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char tail[4096];
  // The offset is 67,108,864 - 4,096 = 67,104,768, so the read cannot be answered from the first
  // decoded bytes.
  ASSERT_EQ(::pread(fd, tail, sizeof tail, static_cast<off_t>(big.size() - sizeof tail)),
            static_cast<ssize_t>(sizeof tail));
  EXPECT_EQ(std::memcmp(tail, big.data() + big.size() - sizeof tail, sizeof tail), 0);
  ::close(fd);
  const std::string whole = read_file(m.point() / "hello");
  ASSERT_EQ(whole.size(), big.size());
  // The three-iterator form of std::equal has no end for the second range, so the sizes are
  // asserted first. The cast is needed because a signed char above 127 would not equal its
  // unsigned byte.
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), big.begin(),
                         [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }));
  // This content comes after the big one in the same cluster, so its position also has to be right
  // past 64 MiB.
  EXPECT_EQ(read_file(m.point() / "a" / "\xE9t\xE9"), "abc");
}

TEST(Mount, SigtermUnmountsAndEndsWithZero) {
  const TempDir d;
  archive_fixture::write_archive(d.path / "a.kiv");
  Mount m(program_path, (d.path / "a.kiv").string());
  ASSERT_TRUE(m.ok()) << m.err();
  EXPECT_EQ(read_file(m.point() / "hello"), "hello");
  ::kill(m.pid(), SIGTERM);
  const Outcome end = m.finish();
  // Zero needs a normal exit: had the signal's default action ended the program, status_of() would
  // give -1.
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_FALSE(mount_info(m.point()));
}

}  // namespace

namespace {

// mount(8) and an fstab line, in a private mount namespace: the system's fuse helper runs the
// program by the type's subtype ("kiv") from the standard PATH, so a directory holding that name
// is bound over /usr/local/sbin there, and nothing is installed.
TEST(MountCommand, ReturnsOnceMountedAndUmountEndsTheDaemon) {
  // Any unmet need skips the test. The directory must already exist, because a bind mount needs a
  // target.
  if (::geteuid() != 0 || std::system("command -v unshare >/dev/null && test -x /sbin/mount.fuse") != 0 ||
      !fs::is_directory("/usr/local/sbin")) {
    GTEST_SKIP() << "needs root, unshare and the fuse mount helper";
  }
  const TempDir d;
  archive_fixture::write_archive(d.path / "a.kiv");
  fs::create_directory(d.path / "bin");
  fs::create_directory(d.path / "mnt");
  fs::create_symlink(program_path, d.path / "bin" / "kiv");
  // The paths are absolute because fstab lines are not relative to a directory; "noauto" leaves
  // the mount to the explicit command.
  std::ofstream(d.path / "fstab") << d.path.string() << "/a.kiv " << d.path.string() << "/mnt fuse.kiv ro,noauto 0 0\n";
  // Making the mounts private first keeps the bind from spreading to the host. The status is
  // echoed right after the mount, before another command replaces $?. daemon() expands its list of
  // processes before grep starts, so grep cannot match its own command line. ended() polls 200
  // times at 10 ms, about 2 seconds.
  std::ofstream(d.path / "check.sh") << R"sh(set -u
cd "$1"
mount --make-rprivate /
mount --bind bin /usr/local/sbin
# The daemon of the mount on mnt, once it has one; gone or a zombie once it has ended.
daemon() { for p in /proc/[0-9]*; do grep -qs "$1/mnt" "$p/cmdline" && echo "${p#/proc/}"; done; }
ended() { for i in $(seq 200); do s=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null); [ -z "$s" ] || [ "$s" = Z ] && return 0; sleep 0.01; done; return 1; }
for how in type fstab; do
  start=$(date +%s%N)
  if [ $how = type ]; then mount -t fuse.kiv -o ro a.kiv mnt; else mount -T fstab "$1/mnt"; fi
  echo "$how status $?"
  echo "$how ms $(( ($(date +%s%N) - start) / 1000000 ))"
  echo "$how reads $(cat mnt/hello)"
  pid=$(daemon "$1")
  umount mnt && ended "$pid" && echo "$how ended"
  if grep -q " $1/mnt " /proc/self/mountinfo; then echo "$how still mounted"; fi
done
)sh";
  const std::string out = (d.path / "out").string();
  const int status = std::system(("timeout 20 unshare -m sh '" + (d.path / "check.sh").string() + "' '" +
                                  d.path.string() + "' > '" + out + "' 2>&1")
                                     .c_str());
  // The script does not stop at a failing command, so zero only means that it ran through within
  // 20 seconds; the outcome of the steps is in its output.
  EXPECT_EQ(status, 0);
  const std::string got = slurp(out);
  for (const std::string how : {"type", "fstab"}) {
    SCOPED_TRACE(how);
    EXPECT_NE(got.find(how + " status 0\n"), std::string::npos) << got;
    EXPECT_NE(got.find(how + " reads hello\n"), std::string::npos) << got;
    EXPECT_NE(got.find(how + " ended\n"), std::string::npos) << got;
    EXPECT_EQ(got.find(how + " still mounted"), std::string::npos) << got;
    const auto at = got.find(how + " ms ");
    ASSERT_NE(at, std::string::npos) << got;
    // Skips the name and the 4 characters of " ms ": in "type ms 37" the number starts at 4 + 4 =
    // 8, and stoi stops at the line end. The bound shows that mount returned instead of staying
    // with the server.
    EXPECT_LT(std::stoi(got.substr(at + how.size() + 4)), 2000) << got;
  }
  EXPECT_FALSE(mount_info(d.path / "mnt"));
}

}  // namespace
