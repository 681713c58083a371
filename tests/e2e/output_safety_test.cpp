// What a conversion does to its output directory when it cannot or must not finish: an output it
// cannot write or that is its input is refused before anything is read, a signal or a full disk
// leaves no file of any name, in each of the three file modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.hpp"
#include "test_support/read_file.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kiv_test::TempDir;

struct Outcome {
  int status = -1;
  std::string err;
  double seconds = 0;
};

// Runs argv with standard input from `stdin_path` and standard error captured.
Outcome run_program(const std::vector<std::string>& argv, const fs::path& cwd,
                    const std::string& stdin_path = "/dev/null") {
  const fs::path err_path = cwd / ".stderr";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int in = open(stdin_path.c_str(), O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  Outcome o;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.err = kiv_test::slurp(err_path);
  fs::remove(err_path);
  return o;
}

using kiv_test::names_in;

using kiv_test::slurp;

// A python generator piped into tar2kiv's standard input, both started at once.
struct PipedConversion {
  kiv_test::ChildProcess generator;  // stopped once the converter has ended
  pid_t converter = -1;

  // tar2kiv's standard output goes to /dev/null, its standard error to `err_path` (or /dev/null);
  // the generator runs in `generator_dir`.
  PipedConversion(const char* generator_script, const fs::path& generator_dir, std::vector<std::string> args,
                  const fs::path& err_path = "/dev/null") {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    const pid_t generator_pid = fork();
    if (generator_pid == 0) {
      if (chdir(generator_dir.c_str()) != 0) _exit(127);
      dup2(pipe_fds[1], 1);
      close(pipe_fds[0]), close(pipe_fds[1]);
      execlp("python3", "python3", "-c", generator_script, nullptr);
      _exit(127);
    }
    generator = kiv_test::ChildProcess(generator_pid, SIGKILL);
    converter = fork();
    if (converter == 0) {
      dup2(pipe_fds[0], 0);
      close(pipe_fds[0]), close(pipe_fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null, 1), dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(TAR2KIV_BIN)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(TAR2KIV_BIN, argv.data());
      _exit(127);
    }
    close(pipe_fds[0]), close(pipe_fds[1]);
  }
};

bool python_ok() { return std::system("python3 -c 1 >/dev/null 2>&1") == 0; }

// Writes tar.tar and zip.zip (a few files of varied bytes) into `dir`.
void make_inputs(const fs::path& dir) {
  const std::string script =
      "import io, os, tarfile, zipfile, random\n"
      "random.seed(7)\n"
      "files = {f'd/f{i}': bytes(random.getrandbits(8) for _ in range(3000)) * 20 for i in range(8)}\n"
      "with tarfile.open('tar.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
      "    for n, b in files.items():\n"
      "        i = tarfile.TarInfo(n); i.size = len(b); t.addfile(i, io.BytesIO(b))\n"
      "with zipfile.ZipFile('zip.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for n, b in files.items(): z.writestr(n, b)\n";
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && python3 -c \"" + script + "\"").c_str()), 0);
}

struct Converter {
  const char* name;
  const char* binary;
  const char* input;  // the file made by make_inputs
};

std::vector<Converter> converters() {
  std::vector<Converter> out{{"tar2kiv", TAR2KIV_BIN, "tar.tar"}};
#ifdef ZIP2KIV_BIN
  out.push_back({"zip2kiv", ZIP2KIV_BIN, "zip.zip"});
#endif
  return out;
}

TEST(OutputSafety, OutputsThatCannotBeWrittenOrAreTheInputAreRefusedAtOnce) {
  if (!python_ok()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  make_inputs(dir.path);
  fs::create_directory(dir.path / "somedir");
  fs::create_symlink("tar.tar", dir.path / "tar-link");
  fs::create_symlink("zip.zip", dir.path / "zip-link");
  fs::create_hard_link(dir.path / "tar.tar", dir.path / "tar-hard");
  const std::string tar_before = slurp(dir.path / "tar.tar");
  const std::string zip_before = slurp(dir.path / "zip.zip");
  const std::vector<std::string> names_before = names_in(dir.path);

  for (const Converter& c : converters()) {
    const std::string link = std::string(c.name) == "tar2kiv" ? "tar-link" : "zip-link";
    struct Case {
      std::vector<std::string> output;  // what follows -o, then further arguments
      std::string message;
    };
    const std::vector<Case> cases{
        {{"somedir"}, "\"somedir\": it is a directory"},
        {{"somedir/"}, "\"somedir/\": it is a directory"},
        {{"."}, "\".\": it is a directory"},
        {{".."}, "\"..\": it is a directory"},
        {{"no/such/dir/out.kiv"}, "\"no/such/dir/out.kiv\": its directory \"no/such/dir\" does not exist"},
        {{"tar.tar/out.kiv"}, "\"tar.tar/out.kiv\": \"tar.tar\" is not a directory"},
        {{c.input}, std::string("\"") + c.input + "\": it is the input file"},
        {{link}, "\"" + link + "\": it is the input file"},
        {{"./" + std::string(c.input)}, std::string("\"./") + c.input + "\": it is the input file"},
    };
    for (const Case& k : cases) {
      std::vector<std::string> argv{c.binary, c.input, "-o"};
      argv.insert(argv.end(), k.output.begin(), k.output.end());
      Outcome o = run_program(argv, dir.path);
      // zip2kiv shows the message in its quoted form.
      for (std::size_t at; (at = o.err.find("\\\"")) != std::string::npos;) o.err.erase(at, 1);
      const std::string what = std::string(c.name) + " -o " + k.output.front();
      EXPECT_EQ(o.status, 1) << what << "\n" << o.err;
      EXPECT_NE(o.err.find("Cannot write the output " + k.message), std::string::npos) << what << "\n" << o.err;
      EXPECT_EQ(o.err.find(".tmp"), std::string::npos) << what << "\n" << o.err;
      EXPECT_LT(o.seconds, 1.0) << what;
    }
  }
  // The same file through a hard link, and as standard input.
  EXPECT_EQ(run_program({TAR2KIV_BIN, "tar-hard", "-o", "tar.tar"}, dir.path).status, 1);
  const Outcome piped = run_program({TAR2KIV_BIN, "-o", "tar.tar"}, dir.path, (dir.path / "tar.tar").string());
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("\"tar.tar\": it is the input file"), std::string::npos) << piped.err;
  // The name inferred from x.kiv is x.kiv itself.
  fs::copy_file(dir.path / "tar.tar", dir.path / "self.kiv");
  EXPECT_EQ(run_program({TAR2KIV_BIN, "self.kiv"}, dir.path).status, 1);
  fs::remove(dir.path / "self.kiv");
  // The content file of the two-file mode would be the input.
  fs::copy_file(dir.path / "tar.tar", dir.path / "x.kivvmrc");
  const Outcome beside = run_program({TAR2KIV_BIN, "x.kivvmrc", "-o", "x.kiv", "--two-files"}, dir.path);
  EXPECT_EQ(beside.status, 1);
  EXPECT_NE(beside.err.find("\"x.kivvmrc\", written beside it, is the input file"), std::string::npos) << beside.err;
  fs::remove(dir.path / "x.kivvmrc");

  EXPECT_EQ(slurp(dir.path / "tar.tar"), tar_before);
  EXPECT_EQ(slurp(dir.path / "zip.zip"), zip_before);
  EXPECT_EQ(names_in(dir.path), names_before);
}

// A tar stream that goes on for a minute unless its reader goes away: members of 1 MiB, half
// random, half text, so that both cluster kinds are being written when the signal comes.
constexpr const char* endless_tar =
    "import io, os, sys, tarfile, time\n"
    "out = sys.stdout.buffer\n"
    "t = tarfile.open(fileobj=out, mode='w|', format=tarfile.GNU_FORMAT)\n"
    "end = time.time() + 60\n"
    "i = 0\n"
    "try:\n"
    "    while time.time() < end:\n"
    "        b = os.urandom(1 << 19) + (b'line %d of text\\n' % i) * 30000\n"
    "        info = tarfile.TarInfo(f'd{i % 50}/f{i}'); info.size = len(b)\n"
    "        t.addfile(info, io.BytesIO(b)); i += 1\n"
    "except BrokenPipeError:\n"
    "    os._exit(0)\n";

struct SignalCase {
  int signal;
  const char* mode_flag;  // nullptr: one file
};

std::string case_name(const ::testing::TestParamInfo<SignalCase>& info) {
  const std::string sig = info.param.signal == SIGKILL   ? "Kill"
                          : info.param.signal == SIGINT  ? "Int"
                          : info.param.signal == SIGTERM ? "Term"
                                                         : "Hup";
  const std::string mode = !info.param.mode_flag                                ? "OneFile"
                           : std::string(info.param.mode_flag) == "--two-files" ? "TwoFiles"
                                                                                : "MultipleFiles";
  return sig + mode;
}

class SignalDuringConversion : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringConversion, LeavesOnlyWhatWasThere) {
  if (!python_ok()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  const fs::path out_dir = dir.path / "out";
  fs::create_directory(out_dir);
  std::ofstream(out_dir / "already-here") << "x";
  const std::vector<std::string> before = names_in(out_dir);

  std::vector<std::string> args{"-", "-o", (out_dir / "a.kiv").string()};
  if (GetParam().mode_flag) args.emplace_back(GetParam().mode_flag);
  PipedConversion run(endless_tar, dir.path, std::move(args));
  ASSERT_GT(run.converter, 0);
  const pid_t converter = run.converter;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Still converting: the input goes on for a minute.
  int raw = 0;
  EXPECT_EQ(waitpid(converter, &raw, WNOHANG), 0);
  kill(converter, GetParam().signal);
  waitpid(converter, &raw, 0);

  EXPECT_TRUE(WIFSIGNALED(raw)) << raw;
  if (WIFSIGNALED(raw)) {
    EXPECT_EQ(WTERMSIG(raw), GetParam().signal);
  }
  EXPECT_EQ(names_in(out_dir), before);
}

INSTANTIATE_TEST_SUITE_P(EverySignalAndMode, SignalDuringConversion,
                         ::testing::Values(SignalCase{SIGKILL, nullptr}, SignalCase{SIGKILL, "--two-files"},
                                           SignalCase{SIGKILL, "--multiple-files"}, SignalCase{SIGINT, nullptr},
                                           SignalCase{SIGINT, "--two-files"}, SignalCase{SIGINT, "--multiple-files"},
                                           SignalCase{SIGTERM, "--two-files"}, SignalCase{SIGHUP, "--multiple-files"}),
                         case_name);

// A small tmpfs of its own, unmounted whatever happens.
struct SmallFilesystem {
  fs::path path;
  bool mounted = false;
  SmallFilesystem(const fs::path& where, const std::string& size) : path(where) {
    fs::create_directory(path);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFilesystem() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
};

TEST(OutputSafety, AnUnwritableDirectoryIsRefusedAtOnce) {
  if (!python_ok()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  make_inputs(dir.path);
  SmallFilesystem ro(dir.path / "ro", "1M");
  if (!ro.mounted || mount(nullptr, ro.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount a read-only tmpfs here";
  }
  for (const Converter& c : converters()) {
    Outcome o = run_program({c.binary, c.input, "-o", "ro/a.kiv"}, dir.path);
    for (std::size_t at; (at = o.err.find("\\\"")) != std::string::npos;) o.err.erase(at, 1);
    EXPECT_EQ(o.status, 1) << c.name << "\n" << o.err;
    EXPECT_NE(o.err.find("Cannot write the output \"ro/a.kiv\": its directory \"ro\" is not writable"),
              std::string::npos)
        << c.name << "\n"
        << o.err;
  }
}

TEST(OutputSafety, AFullDiskInTheMainFileLeavesNoFileOfAnyMode) {
  if (!python_ok()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  // Many entries with long names and tiny contents: the directory pack outweighs the content pack.
  const std::string script =
      "import io, tarfile\n"
      "with tarfile.open('many.tar', 'w', format=tarfile.PAX_FORMAT) as t:\n"
      "    for i in range(30000):\n"
      "        b = b'%d' % i\n"
      "        n = f'dir{i % 7}/' + 'a-rather-long-name-that-fills-the-directory-pack-' * 3 + str(i)\n"
      "        info = tarfile.TarInfo(n); info.size = len(b); t.addfile(info, io.BytesIO(b))\n";
  ASSERT_EQ(std::system(("cd '" + dir.path.string() + "' && python3 -c \"" + script + "\"").c_str()), 0);

  // How big each file is on a disk with room.
  const fs::path roomy = dir.path / "roomy";
  fs::create_directory(roomy);
  ASSERT_EQ(run_program({TAR2KIV_BIN, "../many.tar", "-o", "a.kiv", "--two-files"}, roomy).status, 0);
  const auto content_size = fs::file_size(roomy / "a.kivvmrc");
  const auto main_size = fs::file_size(roomy / "a.kiv");
  ASSERT_GT(main_size, 4 * content_size) << "the fixture must make the main file the big one";

  // Room for the content file and a quarter of the main file.
  SmallFilesystem small(dir.path / "small", std::to_string(content_size + main_size / 4 + 64 * 1024));
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  for (const char* flag : {"--two-files", "--multiple-files"}) {
    const Outcome o = run_program({TAR2KIV_BIN, "../many.tar", "-o", "a.kiv", flag}, small.path);
    EXPECT_EQ(o.status, 1) << flag << "\n" << o.err;
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << flag << "\n" << o.err;
    EXPECT_EQ(names_in(small.path), std::vector<std::string>{}) << flag;
  }
}

// A tar stream of 16 MiB of hex text, then a pause of 10 s before its end: the creating side fails
// while the input stalls. The time of the pause goes into `paused-at`.
constexpr const char* stalling_tar =
    "import io, os, sys, tarfile, time\n"
    "out = sys.stdout.buffer\n"
    "t = tarfile.open(fileobj=out, mode='w|', format=tarfile.GNU_FORMAT)\n"
    "try:\n"
    "    for i in range(16):\n"
    "        b = os.urandom(1 << 19).hex().encode()\n"
    "        info = tarfile.TarInfo(f'f{i}'); info.size = len(b); t.addfile(info, io.BytesIO(b))\n"
    "    out.flush()\n"
    "    open('paused-at', 'w').write(repr(time.time()))\n"
    "    time.sleep(10)\n"
    "    t.close()\n"
    "except BrokenPipeError:\n"
    "    os._exit(0)\n";

TEST(OutputSafety, AFullDiskEndsTheRunWhileTheInputStalls) {
  if (!python_ok()) GTEST_SKIP() << "python3 is missing";
  TempDir dir;
  SmallFilesystem small(dir.path / "small", "256k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path err_path = dir.path / "stderr";

  const auto start = std::chrono::steady_clock::now();
  PipedConversion run(stalling_tar, dir.path, {"-", "-o", (small.path / "a.kiv").string()}, err_path);
  ASSERT_GT(run.converter, 0);
  int raw = 0;
  waitpid(run.converter, &raw, 0);
  const double ended_at = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::string err = slurp(err_path);
  ASSERT_TRUE(WIFEXITED(raw)) << raw;
  EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_LT(seconds, 8.0) << err;
  // The failure may come before the input pauses; once it has paused, the error follows at once.
  if (fs::exists(dir.path / "paused-at")) {
    EXPECT_LT(ended_at - std::stod(slurp(dir.path / "paused-at")), 2.0) << err;
  }
  EXPECT_EQ(names_in(small.path), std::vector<std::string>{});
}

}  // namespace
