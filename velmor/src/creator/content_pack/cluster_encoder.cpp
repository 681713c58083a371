/*
 * Wraps zstd, LZ4 and LZMA behind one streaming interface, with make_encoder choosing by
 * compression kind. For each cluster the caller runs begin, then update for each piece of input,
 * then finish, which flushes what the library still holds. Output is appended to the caller's
 * buffer, which may be emptied between calls. An encoder can be used again for the next cluster,
 * since begin starts a new frame or stream on the same context.
 */
#include "cluster_encoder.hpp"

#include <lz4frame.h>
#include <lzma.h>
#include <zstd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::creator::content_pack::clusterwriter {

namespace {

using bases::types::Bytes;
using bases::types::error::IoError;

// Encoders write through a scratch buffer of this size and append what they produced.
constexpr std::size_t scratch_size = 32 * 1024;
// A base-two logarithm: 2^23 bytes is a window of 8 MiB.
constexpr int zstd_window_log = 23;
// LZ4 takes its input in pieces of this size so that its worst-case output stays bounded.
constexpr std::size_t lz4_input_step = 64 * 1024;

[[noreturn]] void encoder_error(std::string what) { throw Error(IoError::custom(EIO, std::move(what))); }

void append(Bytes& out, const std::uint8_t* data, std::size_t n) { out.insert(out.end(), data, data + n); }

// Owns a raw libzstd context, so copying is deleted; two copies would free it twice.
class ZstdEncoder final : public ClusterEncoder {
 public:
  explicit ZstdEncoder(int level) : ctx_(ZSTD_createCCtx()), level_(level) {
    if (!ctx_) throw std::bad_alloc();
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(ctx_); }
  ZstdEncoder(const ZstdEncoder&) = delete;
  ZstdEncoder& operator=(const ZstdEncoder&) = delete;

  // input_size must be exact: libzstd fails the frame if the bytes fed by its end differ from the
  // pledged size.
  void begin(Bytes&, std::uint64_t input_size) override {
    // A reset also forgets any dictionary: every cluster is a frame on its own.
    check(ZSTD_CCtx_reset(ctx_, ZSTD_reset_session_and_parameters));
    // Known, the size caps the window and with it the hash and chain tables; the frame still
    // records no content size (the flag below).
    check(ZSTD_CCtx_setPledgedSrcSize(ctx_, input_size));
    // The reset above dropped the parameters as well, so they are set again for each frame.
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, level_));
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_contentSizeFlag, 0));
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_checksumFlag, 0));
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_windowLog, zstd_window_log));
  }

  void update(std::span<const std::uint8_t> input, Bytes& out) override {
    // libzstd advances in.pos as it consumes input. Reaching the end does not mean all output is
    // out; some may wait in the context for finish.
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    while (in.pos < in.size) step(in, ZSTD_e_continue, out);
  }

  void finish(Bytes& out) override {
    ZSTD_inBuffer in{nullptr, 0, 0};
    // step returns an estimate of the bytes left to flush, and zero means the frame is complete.
    // With 100 KiB pending, the 32 KiB scratch buffer takes four rounds.
    while (step(in, ZSTD_e_end, out) != 0) {
    }
  }

  std::uint64_t memory_in_use() const override { return ZSTD_sizeof_CCtx(ctx_); }

 private:
  // Makes one call into libzstd and appends the buffer.pos bytes it produced, which may be none.
  std::size_t step(ZSTD_inBuffer& in, ZSTD_EndDirective mode, Bytes& out) {
    ZSTD_outBuffer buffer{scratch_.data(), scratch_.size(), 0};
    const std::size_t left = check(ZSTD_compressStream2(ctx_, &buffer, &in, mode));
    append(out, scratch_.data(), buffer.pos);
    return left;
  }

  static std::size_t check(std::size_t code) {
    if (ZSTD_isError(code)) encoder_error(std::string("zstd compression error: ") + ZSTD_getErrorName(code));
    return code;
  }

  ZSTD_CCtx* ctx_;
  int level_;
  std::array<std::uint8_t, scratch_size> scratch_;
};

class Lz4Encoder final : public ClusterEncoder {
 public:
  explicit Lz4Encoder(int level) {
    check(LZ4F_createCompressionContext(&ctx_, LZ4F_VERSION));
    prefs_.frameInfo.blockSizeID = LZ4F_max4MB;
    // Linked blocks can refer back to earlier ones, which helps the ratio but means they must be
    // decoded in order.
    prefs_.frameInfo.blockMode = LZ4F_blockLinked;
    prefs_.frameInfo.contentChecksumFlag = LZ4F_noContentChecksum;
    prefs_.frameInfo.blockChecksumFlag = LZ4F_blockChecksumEnabled;
    prefs_.frameInfo.frameType = LZ4F_frame;
    // Zero tells the library that the size is unknown, so the frame header carries none.
    prefs_.frameInfo.contentSize = 0;
    prefs_.compressionLevel = level;
    prefs_.autoFlush = 0;
    prefs_.favorDecSpeed = 0;
    // With autoFlush off, the library may hold back part of a block and release it in a later
    // call. The bound allows for that, so it is far above the 64 KiB step; the header maximum
    // covers begin.
    scratch_.resize(std::max<std::size_t>(LZ4F_compressBound(lz4_input_step, &prefs_), LZ4F_HEADER_SIZE_MAX));
  }
  ~Lz4Encoder() override { LZ4F_freeCompressionContext(ctx_); }
  Lz4Encoder(const Lz4Encoder&) = delete;
  Lz4Encoder& operator=(const Lz4Encoder&) = delete;

  void begin(Bytes& out, std::uint64_t) override {
    append(out, scratch_.data(), check(LZ4F_compressBegin(ctx_, scratch_.data(), scratch_.size(), &prefs_)));
  }

  void update(std::span<const std::uint8_t> input, Bytes& out) override {
    while (!input.empty()) {
      // An input of 150 KiB goes in as 64, 64 and 22 KiB, so the scratch buffer is large enough
      // for each call.
      const std::size_t n = std::min(input.size(), lz4_input_step);
      append(out, scratch_.data(),
             check(LZ4F_compressUpdate(ctx_, scratch_.data(), scratch_.size(), input.data(), n, nullptr)));
      input = input.subspan(n);
    }
  }

  void finish(Bytes& out) override {
    // Flushes the buffered data and writes the end mark; without it the frame is incomplete.
    append(out, scratch_.data(), check(LZ4F_compressEnd(ctx_, scratch_.data(), scratch_.size(), nullptr)));
  }

  // The frame API does not tell; its state is fixed by the 4 MiB block size.
  std::uint64_t memory_in_use() const override { return scratch_.size(); }

 private:
  static std::size_t check(LZ4F_errorCode_t code) {
    if (LZ4F_isError(code)) encoder_error(std::string("lz4 compression error: ") + LZ4F_getErrorName(code));
    return code;
  }

  LZ4F_cctx* ctx_ = nullptr;
  LZ4F_preferences_t prefs_{};
  std::vector<std::uint8_t> scratch_;
};

class LzmaEncoder final : public ClusterEncoder {
 public:
  explicit LzmaEncoder(int level) : level_(level) {}
  ~LzmaEncoder() override { lzma_end(&stream_); }
  LzmaEncoder(const LzmaEncoder&) = delete;
  LzmaEncoder& operator=(const LzmaEncoder&) = delete;

  void begin(Bytes&, std::uint64_t input_size) override {
    lzma_options_lzma options;
    // A negative level is refused before the cast, which would turn it into a huge preset number.
    // lzma_lzma_preset returns true on failure.
    if (level_ < 0 || lzma_lzma_preset(&options, static_cast<std::uint32_t>(level_))) setup_error();
    // The encoder's memory is about ten times its dictionary; more than the input finds no match.
    options.dict_size = dictionary_for(input_size, options.dict_size);
    // Setting up the same stream again reuses its allocations.
    if (lzma_alone_encoder(&stream_, &options) != LZMA_OK) setup_error();
  }

  void update(std::span<const std::uint8_t> input, Bytes& out) override {
    stream_.next_in = input.data();
    stream_.avail_in = input.size();
    while (stream_.avail_in != 0) code(LZMA_RUN, out);
  }

  void finish(Bytes& out) override {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    // Input is used up by now, but several calls may be needed to drain the encoder;
    // LZMA_STREAM_END marks the last.
    while (code(LZMA_FINISH, out) != LZMA_STREAM_END) {
    }
  }

  std::uint64_t memory_in_use() const override { return lzma_memusage(&stream_); }

 private:
  [[noreturn]] static void setup_error() { throw Error::format("Lzma compression error"); }

  // The smallest 2^n or 2^n + 2^(n-1) that holds the input (the sizes every decoder takes), within
  // [LZMA_DICT_SIZE_MIN, the preset's].
  static std::uint32_t dictionary_for(std::uint64_t input_size, std::uint32_t preset) {
    // Starts at 4096 and goes on with 6144, 8192, 12288: an input of 5000 bytes gets 6144, and one
    // of 100,000 gets 131,072.
    for (std::uint32_t size = LZMA_DICT_SIZE_MIN; size < preset; size = next_dictionary_size(size)) {
      if (size >= input_size) return size;
    }
    return preset;
  }
  static std::uint32_t next_dictionary_size(std::uint32_t size) {
    // The highest set bit of size. From 4096 the next size is 4096 + 2048 = 6144; from 6144 the
    // power is still 4096, so the next is 8192.
    const std::uint32_t power = std::uint32_t{1} << (31 - __builtin_clz(size));
    return size == power ? power + power / 2 : power * 2;
  }

  lzma_ret code(lzma_action action, Bytes& out) {
    stream_.next_out = scratch_.data();
    stream_.avail_out = scratch_.size();
    const lzma_ret ret = lzma_code(&stream_, action);
    // avail_out is the unused part of the scratch buffer, so the difference is what this call
    // produced.
    append(out, scratch_.data(), scratch_.size() - stream_.avail_out);
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) encoder_error("lzma compression error " + std::to_string(ret));
    return ret;
  }

  int level_;
  // The initial value lets the destructor call lzma_end even if begin was not called.
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::array<std::uint8_t, scratch_size> scratch_;
};

}  // namespace

std::unique_ptr<ClusterEncoder> make_encoder(Compression compression) {
  switch (compression.kind) {
    case common::CompressionType::Zstd:
      return std::make_unique<ZstdEncoder>(compression.level);
    case common::CompressionType::Lz4:
      return std::make_unique<Lz4Encoder>(compression.level);
    case common::CompressionType::Lzma:
      return std::make_unique<LzmaEncoder>(compression.level);
    case common::CompressionType::None:
      // An uncompressed cluster needs no encoder, so this kind ends in the internal failure below.
      break;
  }
  bases::internal_failure("A cluster without compression reached a compressor");
}

}  // namespace velmor::creator::content_pack::clusterwriter
