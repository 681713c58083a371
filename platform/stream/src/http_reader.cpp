/*
 * Downloads an http or https body and hands it out through blocking reads, with libcurl's multi
 * interface driven on the calling thread. open() sets up the transfer and pumps until the first
 * body bytes arrive or the transfer ends, so an early failure or an error status is thrown there.
 * After that, read() drains pending_ from position_ and calls pump() again once all of it is
 * handed out. A transfer that fails later surfaces from read(), with the text that failure_text()
 * builds.
 */
#include "platform/stream/http_reader.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace platform::stream {
namespace {

constexpr long connect_timeout_seconds = 30;
constexpr long max_redirects = 5;
constexpr int poll_timeout_ms = 1000;

// Test builds may shorten the stall limit; users cannot.
long stall_seconds() {
#ifdef KIV_TEST_HOOKS
  // Text that is no number gives 0, which libcurl would take as no limit at all; the lower bound
  // of 1 keeps the stall check on.
  if (const char* text = std::getenv("KIV_TEST_HTTP_STALL_SECONDS")) return std::max(1L, std::atol(text));
#endif
  return http_stall_seconds;
}

void global_init() {
  static std::once_flag once;
  // A throw leaves the flag unset, so the next open() tries the setup again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw HttpError("cannot initialise the HTTP client");
  });
}

[[noreturn]] void fail_request(const std::string& url, const std::string& cause) {
  try {
    // Throwing the cause first makes it the current exception, which throw_with_nested attaches to
    // the outer error. Callers get it back with rethrow_if_nested.
    throw HttpError(cause);
  } catch (...) {
    std::throw_with_nested(HttpError("error sending request for url (" + url + ")"));
  }
}

}  // namespace

struct HttpReader::Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  bool attached = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  char error[CURL_ERROR_SIZE] = {};

  // The easy handle must leave the multi handle before either is cleaned up. Each step has its own
  // test, so a set left half built by a throw in open() is released too.
  ~Handles() {
    if (attached) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

HttpReader::HttpReader(std::string url) : url_(std::move(url)), handles_(std::make_unique<Handles>()) {}

HttpReader::~HttpReader() = default;

std::unique_ptr<HttpReader> HttpReader::open(const std::string& url, const HttpOptions& options) {
  global_init();
  std::unique_ptr<HttpReader> reader(new HttpReader(url));
  reader->interrupt_ = options.interrupt;
  reader->stall_seconds_ = stall_seconds();
  Handles& h = *reader->handles_;
  h.easy = curl_easy_init();
  h.multi = curl_multi_init();
  if (!h.easy || !h.multi) throw HttpError("cannot initialise the HTTP client");

  // The plus sign turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning any count but the full one would make libcurl abort the
  // transfer.
  const auto write = +[](char* data, std::size_t size, std::size_t count, void* self) -> std::size_t {
    auto& pending = static_cast<HttpReader*>(self)->pending_;
    pending.insert(pending.end(), data, data + size * count);
    return size * count;
  };
  CURL* e = h.easy;
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.error) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write) == CURLE_OK;
  // The callback gets this raw pointer for the whole transfer. It stays valid when the unique_ptr
  // is returned, because the object itself does not move.
  ok &= curl_easy_setopt(e, CURLOPT_WRITEDATA, reader.get()) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // An empty proxy keeps the environment's proxy variables out.
  ok &= curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds) == CURLE_OK;
  // Less than one byte a second over the whole window: nothing moves.
  ok &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, reader->stall_seconds_) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // libcurl undoes a gzip Content-Encoding before the callback runs. A gzip file sent without that
  // header arrives unchanged.
  ok &= curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!options.user_agent.empty()) ok &= curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK;
  if (!ok) throw HttpError("cannot configure the HTTP client");
  if (curl_multi_add_handle(h.multi, e) != CURLM_OK) throw HttpError("cannot start the HTTP request");
  h.attached = true;

  reader->pump();
  // pump() stops at body bytes or at the end, both after the final headers, so the status read
  // next belongs to the last response and not to a redirect.
  if (h.done && h.result != CURLE_OK) fail_request(url, reader->failure_text());
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reader->status_);
  if (reader->status_ >= 400) {
    char* effective = nullptr;
    curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &redirects);
    const std::string address = effective ? effective : url;
    std::string text = address + ": status code " + std::to_string(reader->status_);
    if (redirects > 0) text += " (redirected from " + url + ")";
    throw HttpError(text);
  }
  return reader;
}

std::string HttpReader::failure_text() const {
  const Handles& h = *handles_;
  curl_off_t received = 0;
  // libcurl also reports -1 when the server gave no length, and the messages then leave out the
  // total.
  curl_off_t expected = -1;
  curl_easy_getinfo(h.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(h.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  const std::string got = std::to_string(received);
  switch (h.result) {
    case CURLE_PARTIAL_FILE:
      if (expected >= 0) return "the download ended after " + got + " of " + std::to_string(expected) + " bytes";
      return "the download ended early, after " + got + " bytes";
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(h.easy, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected == 0) break;  // the connect timeout: the library's own text says so
      std::string text = "the download stalled: no byte for " + std::to_string(stall_seconds_) + " s, after " + got;
      if (expected >= 0) text += " of " + std::to_string(expected);
      return text + " bytes";
    }
    case CURLE_COULDNT_CONNECT: {
      // The library's text repeats itself ("Failed to connect ...: Couldn't connect to server").
      long os_error = 0;
      curl_easy_getinfo(h.easy, CURLINFO_OS_ERRNO, &os_error);
      const char* reason = os_error != 0 ? std::strerror(static_cast<int>(os_error)) : "connection failed";
      return std::string("cannot connect: ") + reason;
    }
    default:
      break;
  }
  std::string text = curl_easy_strerror(h.result);
  if (h.error[0] != '\0') text += ": " + std::string(h.error);
  return text;
}

// Runs the transfer until body bytes are pending or it has ended.
void HttpReader::pump() {
  Handles& h = *handles_;
  // Clearing the buffer is right only because the loop condition proves that every byte in it was
  // handed out.
  while (position_ == pending_.size() && !h.done) {
    pending_.clear();
    position_ = 0;
    int running = 0;
    if (curl_multi_perform(h.multi, &running) != CURLM_OK) throw HttpError("the HTTP client failed");
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      h.done = true;
      h.result = msg->data.result;
    }
    // This test comes before the wait, since bytes that have already arrived would otherwise be
    // held back until the next socket event or timeout.
    if (!pending_.empty() || h.done) return;
    // The interrupt's descriptor joins libcurl's own sockets in the poll, so a trigger ends the
    // wait before the timeout.
    curl_waitfd wake{interrupt_ ? interrupt_->fd() : -1, CURL_WAIT_POLLIN, 0};
    if (curl_multi_poll(h.multi, interrupt_ ? &wake : nullptr, interrupt_ ? 1 : 0, poll_timeout_ms, nullptr) !=
        CURLM_OK)
      throw HttpError("the HTTP client failed");
    if (interrupt_ && interrupt_->triggered()) Interrupt::fail();
  }
}

std::size_t HttpReader::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  if (position_ == pending_.size()) {
    pump();
    // An error is thrown only when nothing is pending, so bytes that came along with a late
    // failure are delivered first. After a clean end, done stays set and each further read returns
    // 0.
    if (position_ == pending_.size()) {
      if (handles_->result != CURLE_OK) {
        throw velmor::Error(velmor::bases::types::error::IoError::custom(EIO, url_ + ": " + failure_text()));
      }
      return 0;
    }
  }
  // With 16384 bytes pending and a 10000-byte buffer, one read returns 10000 and the next 6384;
  // only the third one pumps.
  const std::size_t n = std::min(buffer.size(), pending_.size() - position_);
  std::memcpy(buffer.data(), pending_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace platform::stream
