// Downloads from a local server built on Python's http.server, started and always stopped by the test.
#include "platform/stream/http_reader.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "platform/stream/decompressed_stream.hpp"
#include "test_support/child_process.hpp"
#include "test_support/input_files.hpp"
#include "test_support/temp_dir.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using platform::stream::HttpError;
using platform::stream::HttpReader;
using platform_test::Bytes;

// /redirect/<path> answers 302 to /<path>; /gzip/<path> sends the file with a gzip content coding
// when the client accepts it; everything else is served from the directory.
constexpr const char* server_script = R"PY(
import gzip, http.server, os, sys, time
root = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path == '/stall':
            self.send_response(200)
            self.send_header('Content-Length', '1000000')
            self.end_headers()
            self.wfile.write(b's' * 1000)
            self.wfile.flush()
            time.sleep(30)
            return
        if self.path.startswith('/redirect/'):
            self.send_response(302)
            self.send_header('Location', self.path[len('/redirect'):])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/gzip/'):
            if 'gzip' not in self.headers.get('Accept-Encoding', ''):
                self.send_error(406)
                return
            body = gzip.compress(open(os.path.join(root, self.path[len('/gzip/'):]), 'rb').read(), compresslevel=1)
            self.send_response(200)
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
if len(sys.argv) > 2:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Serves `root`; with a certificate and key it speaks TLS.
kiv_test::PythonServer local_server(const std::filesystem::path& root, const std::string& cert = {},
                                    const std::string& key = {}) {
  std::vector<std::string> args{root.string()};
  // The script turns on TLS when it gets more than the root argument and then reads both paths, so
  // the certificate and key are passed together or not at all.
  if (!cert.empty()) args.insert(args.end(), {cert, key});
  return kiv_test::PythonServer(server_script, std::move(args));
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    // The body is 3145728 bytes, far more than libcurl delivers in one callback, so reading it
    // takes many rounds of pump().
    data_ = platform_test::sample(3 << 20, 9);
    platform_test::write_file(dir_ / "data.bin", data_);
    server_ = std::make_unique<kiv_test::PythonServer>(local_server(dir_.path));
    // Port 0 stands for a server that did not start. A fatal failure in SetUp() keeps the test
    // body from running against it.
    ASSERT_NE(server_->port(), 0) << "the test server did not start";
  }

  kiv_test::TempDir dir_;
  Bytes data_;
  std::unique_ptr<kiv_test::PythonServer> server_;
};

TEST_F(Http, DownloadsTheBodyAsAStream) {
  auto reader = HttpReader::open(server_->url("/data.bin"));
  EXPECT_EQ(reader->status(), 200);
  EXPECT_EQ(platform_test::read_to_end(*reader, 10000), data_);
}

TEST_F(Http, FollowsARedirectAndUndoesAGzipContentCoding) {
  // One request covers both steps. The server answers 302 to /gzip/data.bin, and there it sends
  // the compressed body only if the client offered gzip, otherwise 406. Equal bytes at the end
  // show that the coding was both requested and undone.
  auto reader = HttpReader::open(server_->url("/redirect/gzip/data.bin"));
  EXPECT_EQ(platform_test::read_to_end(*reader), data_);
}

TEST_F(Http, AGzipFileKeepsItsBytesForTheDetector) {
  // The -k option keeps data.bin next to the new data.bin.gz. The server sends the latter as an
  // ordinary file without a Content-Encoding header, so libcurl must leave it compressed and the
  // stream has to recognise it.
  platform_test::shell("gzip -k " + (dir_ / "data.bin").string());
  auto stream = platform::stream::DecompressedStream::open(HttpReader::open(server_->url("/data.bin.gz")));
  EXPECT_EQ(stream->compression(), platform::stream::Compression::Gzip);
  EXPECT_EQ(platform_test::read_to_end(*stream), data_);
  stream->finish();
}

TEST_F(Http, AnErrorStatusNamesTheAddressAndTheRedirection) {
  const std::string missing = server_->url("/missing.tar");
  try {
    HttpReader::open(missing);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    // Without a redirect, the text is just the address and the status.
    EXPECT_EQ(std::string(e.what()), missing + ": status code 404");
  }
  const std::string first = server_->url("/redirect/missing.tar");
  try {
    HttpReader::open(first);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    // The server strips /redirect from the path, so the failing address is the same as in the
    // first case. The message must lead with that final address and name the requested one in
    // brackets.
    EXPECT_EQ(std::string(e.what()), missing + ": status code 404 (redirected from " + first + ")");
  }
}

// A failed conversion does not wait for a server that has stopped sending.
TEST_F(Http, AnInterruptEndsAWaitForTheServer) {
  platform::stream::HttpOptions options;
  options.interrupt = std::make_shared<platform::stream::Interrupt>();
  // The server promises 1000000 bytes, sends 1000 and then sleeps for 30 seconds. open() still
  // returns, because the first body bytes are enough for it.
  auto reader = HttpReader::open(server_->url("/stall"), options);
  // These are all the bytes the server sends before its sleep, so the next read has nothing
  // pending and must wait.
  Bytes got(1000);
  EXPECT_EQ(reader->read_full(got), got.size());
  std::thread trigger([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    options.interrupt->trigger();
  });
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t more[10];
  // The two-second limit below is far shorter than the server's sleep, so only the interrupt can
  // end this read in time.
  EXPECT_THROW(reader->read(more), velmor::Error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The thread holds options by reference and must end before the test returns.
  trigger.join();
}

TEST(HttpFailure, ARefusedConnectionCarriesItsCause) {
  // A port that was just free: nothing listens there.
  const std::string url = "http://127.0.0.1:1/x.tar";
  try {
    HttpReader::open(url);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    // The outer error names the address, while the reason sits in the nested one.
    EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
    try {
      // This call returns normally when nothing is nested, so reaching the next line means that
      // the cause was lost.
      std::rethrow_if_nested(e);
      ADD_FAILURE() << "no cause";
    } catch (const HttpError& cause) {
      // Leaving out the first letter lets the text match both "connect" and "Connect".
      EXPECT_NE(std::string(cause.what()).find("onnect"), std::string::npos) << cause.what();
    }
  }
}

// Nothing vouches for a self-signed certificate: the TLS check must refuse it.
TEST(HttpFailure, AnUntrustedCertificateIsRefused) {
  kiv_test::TempDir dir;
  platform_test::write_file(dir / "data.bin", platform_test::sample(100, 1));
  // The -nodes option leaves the key unencrypted, so the server can load it without asking for a
  // password.
  platform_test::shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                       (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " 2>/dev/null");
  const auto server = local_server(dir.path, (dir / "cert.pem").string(), (dir / "key.pem").string());
  // A port other than 0 shows that the TLS server is up, so the failure below cannot come from a
  // server that never started.
  ASSERT_NE(server.port(), 0);
  try {
    HttpReader::open(server.url("/data.bin", "https"));
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    try {
      std::rethrow_if_nested(e);
      ADD_FAILURE() << "no cause";
    } catch (const HttpError& cause) {
      // A refused certificate has no case of its own in failure_text(), so the word comes from
      // libcurl's own error text. Looking for it tells this refusal from a plain connection
      // failure.
      EXPECT_NE(std::string(cause.what()).find("certificate"), std::string::npos) << cause.what();
    }
  }
}

}  // namespace
