// tar2kiv converting: every compression and concatenated streams, standard input, HTTP, output naming,
// the progress bars in a terminal, and the faults that must leave no archive and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "convert_support.hpp"
#include "test_support/child_process.hpp"
#include "platform/progress/progress.hpp"

namespace {

namespace fs = std::filesystem;
using convert_test::Result;

// Directories, files of several sizes (two alike), links; a member name that begins with "BZ".
const std::string make_tar = R"(
import io, os, random, sys, tarfile
os.chdir(sys.argv[1])
rng = random.Random(7)
words = [bytes(rng.choice(b'abcdefghij') for _ in range(rng.randint(2, 9))) for _ in range(300)]
def text(n): return b' '.join(rng.choice(words) for _ in range(n))
def add(t, name, type=tarfile.REGTYPE, data=b'', link=''):
    ti = tarfile.TarInfo(name)
    ti.type, ti.linkname, ti.size, ti.mtime, ti.mode = type, link, len(data), 1700000000, 0o644
    t.addfile(ti, io.BytesIO(data) if data else None)
with tarfile.open('t.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    add(t, 'BZfile', data=b'not bzip2')
    add(t, 'src', tarfile.DIRTYPE)
    for i in range(40): add(t, 'src/f%02d.txt' % i, data=text(rng.randint(10, 4000)))
    add(t, 'src/big.bin', data=bytes(rng.getrandbits(8) for _ in range(300000)))
    add(t, 'src/same1', data=b'same' * 1000)
    add(t, 'src/same2', data=b'same' * 1000)
    add(t, 'src/link', tarfile.SYMTYPE, link='f00.txt')
    add(t, 'src/hard', tarfile.LNKTYPE, link='src/f01.txt')
)";

// Serves the files of `root`.
constexpr const char* file_server = R"(
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class Tar2kivConvert : public convert_test::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    python(make_tar);
  }

  Result tar2kiv(const std::string& args, const std::string& stdin_path = "/dev/null") const {
    return sh("'" TAR2KIV_BIN "' " + args, stdin_path);
  }

  // Converts and expects success: the archive exists and no temporary file is left.
  std::uintmax_t converted(const std::string& args, const std::string& archive,
                           const std::string& stdin_path = "/dev/null") const {
    const Result r = tar2kiv(args, stdin_path);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_TRUE(temporaries().empty()) << args;
    return fs::exists(dir_ / archive) ? fs::file_size(dir_ / archive) : 0;
  }

  // Fails with status 1 and a message containing `message`, leaving neither archive nor temporary file.
  void refused(const std::string& args, const std::string& message, const std::string& archive,
               const std::string& stdin_path = "/dev/null") const {
    const Result r = tar2kiv(args, stdin_path);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << args << "\n" << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dir_ / archive)) << args;
    EXPECT_TRUE(temporaries().empty()) << args;
  }
};

TEST_F(Tar2kivConvert, EveryCompressionAndConcatenatedStreamsGiveTheSameArchive) {
  // The same tar cut in two and each half compressed on its own: what parallel compressors write.
  const Result made =
      sh("head -c 100000 t.tar >h1 && tail -c +100001 t.tar >h2 && "
         "gzip -kc t.tar >t.tar.gz && bzip2 -kc t.tar >t.tar.bz2 && xz -kc t.tar >t.tar.xz && "
         "zstd -qkc t.tar >t.tar.zst && "
         "for c in gzip bzip2 xz zstd; do $c -c h1 >>multi.$c; $c -c h2 >>multi.$c; done && "
         "xz -T4 --block-size=50000 -kc t.tar >blocks.xz && "
         // From a pipe the size is unknown, so the frame asks for the whole 2 GiB window.
         "cat t.tar | zstd -q --long=31 -c >long.zst && "
         "{ printf '\\120\\052\\115\\030\\004\\000\\000\\000meta'; cat t.tar.zst; } >skippable.zst");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::uintmax_t plain = converted("t.tar -o plain.kiv", "plain.kiv");
  ASSERT_GT(plain, 0u);
  for (const char* input : {"t.tar.gz", "t.tar.bz2", "t.tar.xz", "t.tar.zst", "multi.gzip", "multi.bzip2", "multi.xz",
                            "multi.zstd", "blocks.xz", "long.zst", "skippable.zst"}) {
    EXPECT_EQ(converted(std::string(input) + " -o out.kiv", "out.kiv"), plain) << input;
    fs::remove(dir_ / "out.kiv");
  }
}

// Each is refused by name, not taken for a damaged tar.
TEST_F(Tar2kivConvert, CompressionsWithoutADecoderAreNamed) {
  const struct {
    const char* command;  // writes c.in from t.tar
    const char* method;
  } cases[] = {
      {"lz4 -q -c t.tar >c.in", "lz4-compressed"},
      {"lzip -c t.tar >c.in", "lzip-compressed"},
      {"xz --format=lzma -c t.tar >c.in", "lzma-compressed"},
      {"lzop -c t.tar >c.in", "lzop-compressed"},
      {"compress -c t.tar >c.in", "compress-compressed"},
      {"gzip -c t.tar | gzip -c >c.in", "compressed twice (gzip inside gzip)"},
      {"zstd -qc t.tar | xz -c >c.in", "compressed twice (zstd inside xz)"},
  };
  for (const auto& c : cases) {
    const Result made = sh(c.command);
    if (made.status == 127) continue;  // the tool is not installed
    ASSERT_EQ(made.status, 0) << c.command << made.err;
    const Result r = tar2kiv("c.in -o out.kiv");
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_EQ(r.err,
              "Error: the input is " + std::string(c.method) + ", which tar2kiv does not read; decompress it first\n")
        << c.command;
    EXPECT_FALSE(fs::exists(dir_ / "out.kiv")) << c.command;
    EXPECT_TRUE(temporaries().empty()) << c.command;
  }
}

TEST_F(Tar2kivConvert, StandardInput) {
  ASSERT_EQ(sh("gzip -kc t.tar >t.tar.gz").status, 0);
  const std::uintmax_t plain = converted("t.tar -o plain.kiv", "plain.kiv");
  EXPECT_EQ(converted("-o a.kiv", "a.kiv", (dir_ / "t.tar.gz").string()), plain);
  EXPECT_EQ(converted("- -o b.kiv", "b.kiv", (dir_ / "t.tar").string()), plain);
  // An empty standard input is too short to classify.
  refused("-o c.kiv", "too short", "c.kiv", "/dev/null");
  // A terminal is refused at once, not waited on.
  for (const char* input : {"", "- "}) {
    const Result r = sh("timeout 10 script -qec \"'" TAR2KIV_BIN "' " + std::string(input) + "-o d.kiv\" /dev/null");
    EXPECT_EQ(r.status, 1) << input << r.out;
    EXPECT_NE(r.out.find("Error: refusing to read a tar archive from a terminal; give a TAR_FILE or redirect standard "
                         "input"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "d.kiv"));
  }
}

TEST_F(Tar2kivConvert, NamesTheArchiveAfterTheInput) {
  ASSERT_EQ(sh("mkdir sub && gzip -c t.tar >sub/archive.tar.gz").status, 0);
  const Result r = tar2kiv("sub/archive.tar.gz");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Converting tar file to \"sub/archive.kiv\"\n");
  EXPECT_TRUE(fs::exists(dir_ / "sub/archive.kiv"));

  const Result given = tar2kiv("sub/archive.tar.gz -o other.kiv");
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, "");

  // No name to infer, or a name that is the input's own: nothing is read or replaced.
  const std::string cannot =
      "Cannot infer kiv name from input name. Please give a output filename with `--outfile` option.";
  EXPECT_EQ(tar2kiv("").err, "Error: " + cannot + "\n");
  EXPECT_EQ(tar2kiv("-").err, "Error: " + cannot + "\n");
  ASSERT_EQ(sh("cp t.tar x.kiv").status, 0);
  const Result self = tar2kiv("x.kiv");
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "Error: " + cannot + "\n");
  EXPECT_EQ(convert_test::slurp(dir_ / "x.kiv"), convert_test::slurp(dir_ / "t.tar"));
}

TEST_F(Tar2kivConvert, DownloadsOverHttp) {
  ASSERT_EQ(sh("mkdir www && gzip -c t.tar >www/t.tar.gz").status, 0);
  const std::uintmax_t plain = converted("t.tar -o plain.kiv", "plain.kiv");
  const kiv_test::PythonServer server(file_server, {(dir_ / "www").string()});
  ASSERT_NE(server.port(), 0);

  const Result r = tar2kiv(server.url("/t.tar.gz"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Converting tar file to \"t.kiv\"\n");
  ASSERT_TRUE(fs::exists(dir_ / "t.kiv"));
  EXPECT_EQ(fs::file_size(dir_ / "t.kiv"), plain);

  refused(server.url("/missing.tar"), server.url("/missing.tar") + ": status code 404", "missing.kiv");
}

TEST_F(Tar2kivConvert, FaultsLeaveNoArchive) {
  const Result made = sh(
      // Damage only the compressed streams' own checks, behind 8 MiB of zeros that follow the end-of-archive
      // block: only reading each stream to its end finds it.
      "{ cat t.tar; head -c 8M /dev/zero; } >padded.tar && gzip -c padded.tar >intact.gz && "
      "gzip -c padded.tar >crc.gz && printf '\\377' | dd of=crc.gz bs=1 seek=$(($(stat -c %s crc.gz) - 8)) conv=notrunc status=none && "
      "zstd -qc padded.tar >sum.zst && printf '\\377' | dd of=sum.zst bs=1 seek=$(($(stat -c %s sum.zst) - 1)) conv=notrunc status=none && "
      "bzip2 -c padded.tar >crc.bz2 && printf '\\377' | dd of=crc.bz2 bs=1 seek=$(($(stat -c %s crc.bz2) - 3)) conv=notrunc status=none && "
      "xz -c padded.tar >foot.xz && printf '\\377' | dd of=foot.xz bs=1 seek=$(($(stat -c %s foot.xz) - 6)) conv=notrunc status=none && "
      "gzip -c t.tar | head -c 20000 >cut.gz && "
      "printf abcd >short.tar && "
      "head -c 50000 t.tar >cut.tar && "
      "python3 -c \"import tarfile,io; t=tarfile.open('abs.tar','w'); i=tarfile.TarInfo('/etc/x'); t.addfile(i)\" && "
      "python3 -c \"import tarfile,io; t=tarfile.open('below.tar','w'); [t.addfile(tarfile.TarInfo(n)) for n in ('a','a/b')]\"");
  ASSERT_EQ(made.status, 0) << made.err;
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"crc.gz", "IO Error"},
      {"sum.zst", "IO Error"},
      {"crc.bz2", "IO Error"},
      {"foot.xz", "IO Error"},
      {"cut.gz", "IO Error"},
      {"short.tar", "too short"},
      {"cut.tar", "unexpected end of the tar stream"},
      {"abs.tar", "\"/etc/x\": the member's path is absolute"},
      {"below.tar", "a/b: Cannot add a entry to something which is not a directory"},
  };
  for (const auto& c : cases) refused(std::string(c.input) + " -o out.kiv", c.message, "out.kiv");
  refused("t.tar -o no/such/dir/out.kiv", "No such file or directory", "no/such/dir/out.kiv");
  refused("missing.tar -o out.kiv", "No such file or directory", "out.kiv");

  // Undamaged, the same streams convert.
  EXPECT_GT(converted("intact.gz -o intact.kiv", "intact.kiv"), 0u);
  // What follows the end-of-archive block of a plain tar is not read.
  ASSERT_EQ(sh("cp t.tar junk.tar && head -c 5000 /dev/urandom >>junk.tar").status, 0);
  EXPECT_EQ(converted("junk.tar -o junk.kiv", "junk.kiv"), converted("t.tar -o plain.kiv", "plain.kiv"));
}

// A file "a", then "a/b" below it: a clash of the creating side. Without the end-of-archive blocks, a
// reader of the stream then waits for more.
const std::string clash_prefix = R"(
import io, os, sys, tarfile
os.chdir(sys.argv[1])
with tarfile.open('clash.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    for name in ('a', 'a/b'):
        info = tarfile.TarInfo(name)
        info.size = 2
        t.addfile(info, io.BytesIO(b'hi'))
open('clash.prefix', 'wb').write(open('clash.tar', 'rb').read()[:2048])
)";

// The run ends at once on a failure while standard input pauses: its reading threads are woken.
TEST_F(Tar2kivConvert, AFailureEndsTheRunWhileStandardInputPauses) {
  python(clash_prefix);
  ASSERT_EQ(sh("gzip -c clash.prefix >clash.prefix.gz && gzip -c clash.prefix.gz >clash.prefix.gz.gz").status, 0);
  const struct {
    const char* input;
    const char* outfile;
    const char* error;
  } cases[] = {
      {"clash.prefix", "out.kiv", "Cannot add a entry"},
      // The archive cannot be created while the decoding thread waits for input.
      {"clash.prefix.gz", "no/such/dir/out.kiv", "No such file or directory"},
      {"clash.prefix.gz.gz", "out.kiv", "compressed twice"},
  };
  for (const auto& [input, outfile, error] : cases) {
    const std::string bytes = convert_test::slurp(dir_ / input);
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::close(in[0]);
      ::close(in[1]);
      const std::string err = (dir_ / "err").string(), out = (dir_ / outfile).string();
      ::freopen(err.c_str(), "w", stderr);
      ::execl(TAR2KIV_BIN, TAR2KIV_BIN, "-o", out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ASSERT_EQ(::write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The input now pauses for up to 10 s.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    const auto paused = [&] { return std::chrono::steady_clock::now() - start < std::chrono::seconds(10); };
    while (::waitpid(pid, &status, WNOHANG) == 0 && paused()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(in[1]);
    if (waited >= std::chrono::seconds(10)) ::waitpid(pid, &status, 0);
    EXPECT_LT(waited, std::chrono::seconds(2)) << input;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << input;
    EXPECT_NE(convert_test::slurp(dir_ / "err").find(error), std::string::npos)
        << input << ": " << convert_test::slurp(dir_ / "err");
    EXPECT_FALSE(fs::exists(dir_ / "out.kiv")) << input;
    EXPECT_TRUE(temporaries().empty()) << input;
  }
}

// A download that stops, one cut short and a refused connection each end with one line naming the address.
TEST_F(Tar2kivConvert, StalledCutAndRefusedDownloadsNameTheAddress) {
  static constexpr const char* script = R"(
import http.server, sys, time
body = open(sys.argv[1], 'rb').read()[:20000]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Length', '100000')
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if self.path == '/stall.tar': time.sleep(30)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)";
  const kiv_test::PythonServer server(script, {(dir_ / "t.tar").string()});
  ASSERT_NE(server.port(), 0);
  const std::string base = server.url("");

  const auto start = std::chrono::steady_clock::now();
  const Result stalled = sh("KIV_TEST_HTTP_STALL_SECONDS=1 '" TAR2KIV_BIN "' " + base + "/stall.tar -o out.kiv");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(stalled.status, 1);
  EXPECT_EQ(stalled.err, "Error: IO Error " + base +
                             "/stall.tar: the download stalled: no byte for 1 s, after 20000 of 100000 bytes\n");
  const Result cut = tar2kiv(base + "/cut.tar -o out.kiv");
  EXPECT_EQ(cut.status, 1);
  // Found while the request starts or while the body is read, depending on when the close arrives.
  EXPECT_NE(cut.err.find(base + "/cut.tar"), std::string::npos) << cut.err;
  EXPECT_TRUE(cut.err.ends_with(": the download ended after 20000 of 100000 bytes\n") ||
              cut.err.ends_with("\n    the download ended after 20000 of 100000 bytes\n"))
      << cut.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.kiv"));
  EXPECT_TRUE(temporaries().empty());

  // Port 1: nothing listens there.
  const Result refused = tar2kiv("http://127.0.0.1:1/x.tar -o out.kiv");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: error sending request for url (http://127.0.0.1:1/x.tar)\n\nCaused by:\n"
            "    cannot connect: Connection refused\n");
}

TEST_F(Tar2kivConvert, ProgressBarsShowInATerminal) {
  ASSERT_EQ(sh("gzip -c t.tar >t.tar.gz").status, 0);
  const Result r = sh("script -qec \"'" TAR2KIV_BIN "' t.tar.gz -o t.kiv\" /dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  // The "Size" bar ends at the compressed file's size: it counts the raw bytes.
  const std::string size = platform::progress::format_bytes(fs::file_size(dir_ / "t.tar.gz"));
  EXPECT_NE(r.out.find(size + " / " + size), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Compressed Cluster   : ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Uncompressed Cluster : ["), std::string::npos) << r.out;
}

}  // namespace
