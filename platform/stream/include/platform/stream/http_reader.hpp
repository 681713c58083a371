// The body of one HTTP(S) GET as a forward stream.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stream/interrupt.hpp"
#include "velmor/bases/codec/reader.hpp"

namespace platform::stream {

// A failed request: "<address>: status code <n>" (with " (redirected from <first address>)" after a
// redirection), or a connection, TLS or protocol failure whose cause is nested inside.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpOptions {
  std::string user_agent;                          // empty: no user-agent header
  std::shared_ptr<Interrupt> interrupt = nullptr;  // wakes a wait for the server; none: waits run their course
};

// A download that moves no byte for this long ends with an error.
inline constexpr long http_stall_seconds = 60;

class HttpReader final : public velmor::bases::codec::Reader {
 public:
  // Sends the request and runs it until the response's status is known. No proxy from the
  // environment, 30 s connect timeout, no byte for http_stall_seconds ends the transfer, up to 5
  // redirects (http and https only), gzip content coding undone, TLS verified against the system's root
  // certificates. Throws HttpError.
  static std::unique_ptr<HttpReader> open(const std::string& url, const HttpOptions& options = {});
  ~HttpReader() override;
  HttpReader(const HttpReader&) = delete;
  HttpReader& operator=(const HttpReader&) = delete;

  // The body, decoded from its content coding; 0 at its end. A failure mid-body is an Io error naming
  // the address; so is an interrupt.
  std::size_t read(std::span<std::uint8_t> buffer) override;

  long status() const { return status_; }

 private:
  struct Handles;
  explicit HttpReader(std::string url);
  void pump();
  std::string failure_text() const;

  std::string url_;
  std::shared_ptr<Interrupt> interrupt_;
  long stall_seconds_ = http_stall_seconds;
  std::unique_ptr<Handles> handles_;
  std::vector<std::uint8_t> pending_;
  std::size_t position_ = 0;
  long status_ = 0;
};

}  // namespace platform::stream
