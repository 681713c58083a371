// The cluster pipeline's threads: the in-flight bound, thread names, and every failure path
// ending with the first real error, no thread left running and no temporary file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "content_pack_fixture.hpp"
#include "velmor/bases/io/file.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/creator/atomic_out_file.hpp"
#include "velmor/creator/container_pack.hpp"
#include "velmor/creator/content_pack/cluster_pipeline.hpp"
#include "velmor/creator/content_pack/creator.hpp"

namespace {

using namespace content_pack_fixture;
using namespace std::chrono_literals;
using velmor::bases::types::PackId;
using velmor::bases::write::private_::MemoryOutStream;
using velmor::bases::write::private_::OutStream;
using velmor::creator::Compression;
using velmor::creator::ContentHint;
using velmor::creator::content_pack::ClusterCreator;
using velmor::creator::content_pack::ContentPackCreator;
using velmor::creator::content_pack::clusterwriter::ClusterWriterProxy;
using velmor::creator::content_pack::clusterwriter::Output;

// Runs content pack creators, and once a bare ClusterWriterProxy, over outputs that stall or fail
// and over sources that throw or misstate their size. The failure tests share one path: take the
// thread count, build the creator with pack_on, let failure_of add the contents and finalize, then
// check the error text, the directory and the thread count. The order matters: the count comes
// before the creator exists, and the checks come after it is destroyed. Stalls and failures sit in
// the wrapped output or source, so the pipeline itself runs unchanged.
constexpr std::size_t mib = 1024 * 1024;

// An output inside a container in `dir`: dropping it removes the temporary file.
Output container_output(const TempDir& dir) {
  // The name is only the destination: the directory stays empty while the output is open, which
  // DroppedCreatorJoinsAndRemovesItsFile checks.
  auto file = velmor::creator::AtomicOutFile::create((dir.path / "out.kiv").string());
  auto container = velmor::creator::container_pack::ContainerPackCreator::from_file(std::move(file), {});
  return velmor::creator::container_pack::ContainerPackCreator::into_file(std::move(container));
}

// Forwards to another output; writes fail once `budget` bytes are spent, or wait at a gate.
class TestOutput final : public OutStream {
 public:
  // A one-way latch: nothing sets `open` back to false. It is shared because the test must still
  // reach it once the output belongs to the proxy.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release() {
      {
        // Setting the flag under the mutex keeps a writer that has just found it false, but is not
        // yet asleep, from missing the notification.
        const std::lock_guard lock(mutex);
        open = true;
      }
      cv.notify_all();
    }
  };

  // A budget of UINT64_MAX is in effect no limit, and a null gate means that writes do not wait.
  TestOutput(Output inner, std::uint64_t budget, std::shared_ptr<Gate> gate = {})
      : inner_(std::move(inner)), budget_(budget), gate_(std::move(gate)) {}
  void write_all(std::span<const std::uint8_t> bytes) override {
    if (gate_) {
      std::unique_lock lock(gate_->mutex);
      // Blocks whichever thread writes. The lock ends with this block, so the forwarded write runs
      // without it.
      gate_->cv.wait(lock, [&] { return gate_->open; });
    }
    // A write larger than what is left fails whole: nothing is forwarded and the budget stays.
    // With 2000 bytes, a write of 1500 leaves 500 and one of 600 then throws. The check also keeps
    // the subtraction below from wrapping around.
    if (bytes.size() > budget_)
      throw velmor::Error(velmor::bases::types::error::IoError::custom(28, "injected write failure"));
    budget_ -= bytes.size();
    inner_->write_all(bytes);
  }
  void flush() override { inner_->flush(); }
  // Seeks, reads and flushes pass through without touching the budget or the gate.
  std::uint64_t seek(velmor::bases::io::Whence w, std::int64_t o) override { return inner_->seek(w, o); }
  std::size_t read(std::span<std::uint8_t> b) override { return inner_->read(b); }

 private:
  Output inner_;
  std::uint64_t budget_;
  std::shared_ptr<Gate> gate_;
};

ContentPackCreator pack_on(Output output, Compression compression, std::size_t compressors = 2,
                           std::shared_ptr<RecordingProgress> progress = {}) {
  return ContentPackCreator::new_from_output_with_progress(std::move(output), PackId(1), 0, {}, compression,
                                                           std::move(progress), compressors);
}

// Adds the contents, then finalizes; returns the error text of whichever step failed.
std::string failure_of(ContentPackCreator creator,
                       std::vector<std::pair<std::unique_ptr<velmor::creator::InputReader>, ContentHint>> contents) {
  try {
    // The loop ends at the first add that throws, and finalize is then skipped. Contents not yet
    // added are destroyed with the vector.
    for (auto& [content, hint] : contents) creator.add_content(std::move(content), hint);
    std::move(creator).finalize();
  } catch (const velmor::Error& e) {
    // The text is copied into the returned string before the exception goes away. Exceptions of
    // other types are not caught and fail the test.
    return e.what();
  }
  return "";
}

TEST(ContentPackPipeline, ThreadsAreNamedAndAllJoined) {
  const std::size_t before = thread_count();
  {
    auto creator = pack_on(std::make_unique<MemoryOutStream>(), Compression::zstd(1), 2);
    // Each thread names itself once it runs.
    std::multiset<std::string> names;
    const auto all_named = [&] {
      return names.count("Cluster writer") == 1 && names.count("ClusterComp 0") == 1 &&
             names.count("ClusterComp 1") == 1;
    };
    // Polls for about five seconds at most, as threads may still be starting. Names are cleared in
    // each round, or a thread seen twice would be counted twice.
    for (int i = 0; i < 500 && !all_named(); ++i, std::this_thread::sleep_for(10ms)) {
      names.clear();
      // Linux lists one directory per thread here, and its `comm` holds the name, cut to 15
      // characters. "Cluster writer" has 14 and fits.
      for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread that ends between the listing and this open only yields an empty name, which no
        // check looks for.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
      }
    }
    EXPECT_EQ(names.count("ClusterComp 0"), 1u);
    EXPECT_EQ(names.count("ClusterComp 1"), 1u);
    EXPECT_EQ(names.count("ClusterComp 2"), 0u);
    EXPECT_EQ(names.count("Cluster writer"), 1u);
    creator.add_content(memory(text_bytes(1000)), ContentHint::Compressed);
    std::move(creator).finalize();
  }
  EXPECT_EQ(thread_count(before), before);
}

// Clusters stay in flight until written, raw ones as well as compressed ones: with a stalled disk
// the third hand-over waits even though the compressor has long finished the first two.
TEST(ContentPackPipeline, InFlightBoundCountsUntilWritten) {
  // Each flag is one cluster's compression, by cluster index. The mixed case puts a compressed
  // cluster behind a raw one that is stalled at the gate.
  const std::vector<std::vector<bool>> cases = {{true, true, true}, {false, false, false}, {false, true, false}};
  for (const auto& compressed : cases) {
    SCOPED_TRACE(::testing::PrintToString(compressed));
    auto gate = std::make_shared<TestOutput::Gate>();
    auto progress = std::make_shared<RecordingProgress>();
    // The unlimited budget leaves the gate as the only obstacle. One compressor gives the bound of
    // two checked below.
    ClusterWriterProxy proxy(std::make_unique<TestOutput>(std::make_unique<MemoryOutStream>(), UINT64_MAX, gate),
                             Compression::zstd(1), 1, progress);
    EXPECT_EQ(proxy.in_flight_bound(), 2u);
    // Incompressible, so that each compressed cluster is larger than the writer's buffer.
    const auto cluster = [&](std::uint32_t idx) {
      ClusterCreator c(velmor::bases::types::ClusterIdx(idx), compressed[idx]);
      c.add_content(memory(random_bytes(100000, idx)));
      return c;
    };
    // These two fill the bound and have to return while the gate is still closed; a bound of one
    // would hang the test here.
    proxy.write_cluster(cluster(0), compressed[0]);
    proxy.write_cluster(cluster(1), compressed[1]);
    const auto handled = [&] {
      std::size_t n = 0;
      for (const auto& call : progress->calls()) n += call.what == 'h';
      return n;
    };
    // Only the first two clusters count, as the third is not handed over yet: the three cases give
    // 2, 0 and 1.
    const std::size_t to_compress = std::count(compressed.begin(), compressed.begin() + 2, true);
    // Waits until compression is over, so that a blocked third hand-over can only be due to the
    // writing.
    for (int i = 0; i < 500 && handled() < to_compress; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(handled(), to_compress);
    // Needs a thread of its own, since the call blocks until the gate opens and this thread has to
    // open it.
    auto third = std::async(std::launch::async, [&] { proxy.write_cluster(cluster(2), compressed[2]); });
    // Were a place freed once compression ends, the call would return at once and the future would
    // be ready.
    EXPECT_EQ(third.wait_for(200ms), std::future_status::timeout);
    // Has to come before `get`, which would otherwise wait forever for a write that cannot
    // proceed.
    gate->release();
    // Also rethrows an error from the other thread, and ends its use of `proxy` before finalize
    // consumes it.
    third.get();
    const auto result = std::move(proxy).finalize();
    ASSERT_EQ(result.cluster_pointers.size(), 3u);
    for (const auto& pointer : result.cluster_pointers) EXPECT_TRUE(pointer.is_set());
  }
}

// The name becomes the test's suffix, so it may hold only letters, digits and underscores.
struct WriterFailureCase {
  const char* name;
  ContentHint hint;
  std::uint64_t budget;
};

class WriterFailure : public ::testing::TestWithParam<WriterFailureCase> {};

// The writer dies; the creating thread, possibly waiting at the bound, learns the writer's own error.
TEST_P(WriterFailure, ReportsTheWritersErrorAndCleansUp) {
  TempDir dir;
  const std::size_t before = thread_count();
  std::vector<std::pair<std::unique_ptr<velmor::creator::InputReader>, ContentHint>> contents;
  // Each source has 4660337 bytes, about 4.4 MiB, and the twelve together about 53 MiB: far more
  // than the in-flight bound of clusters and the largest raw budget.
  for (int i = 0; i < 12; ++i) contents.emplace_back(std::make_unique<PatternSource>(40 * mib / 9), GetParam().hint);
  auto creator =
      pack_on(std::make_unique<TestOutput>(container_output(dir), GetParam().budget), Compression::zstd(1), 1);
  // The creator is moved in and destroyed by the end of this statement, so the checks below see
  // what its teardown left.
  const std::string error = failure_of(std::move(creator), std::move(contents));
  EXPECT_NE(error.find("injected write failure"), std::string::npos) << error;
  EXPECT_EQ(dir.names().size(), 0u);
  EXPECT_EQ(thread_count(before), before);
}

// A budget of 0 fails the first write that is not empty. The 20 MiB have room for four raw
// contents (17.8 MiB) but not five (22.2 MiB), so that failure comes mid-stream.
INSTANTIATE_TEST_SUITE_P(ContentPackPipeline, WriterFailure,
                         ::testing::Values(WriterFailureCase{"compressed_first_write", ContentHint::Compressed, 0},
                                           WriterFailureCase{"compressed_later", ContentHint::Compressed, 2000},
                                           WriterFailureCase{"raw_first_write", ContentHint::Raw, 0},
                                           WriterFailureCase{"raw_later", ContentHint::Raw, 20 * mib}),
                         [](const auto& info) { return std::string(info.param.name); });

// The owner learns of a writer failure while the creating thread makes no further call, once, from the
// failing thread; a notice set after the failure is called at once.
TEST(ContentPackPipeline, AFailureNoticeComesFromTheFailingThreadOnce) {
  TempDir dir;
  auto creator = pack_on(std::make_unique<TestOutput>(container_output(dir), 0), Compression::zstd(1), 1);
  std::promise<std::thread::id> notified;
  std::atomic<int> calls{0};
  creator.set_failure_notice([&] {
    // A second `set_value` would throw, so only the first call sets the promise; the counter still
    // records any further ones.
    if (calls.fetch_add(1) == 0) notified.set_value(std::this_thread::get_id());
  });
  EXPECT_NO_THROW(creator.throw_if_failed());
  // Adding the second content hands the full raw cluster of the first to the writer.
  creator.add_content(std::make_unique<PatternSource>(65 * mib), ContentHint::Raw);
  creator.add_content(std::make_unique<PatternSource>(1), ContentHint::Raw);
  auto from = notified.get_future();
  // No call to the creator is made while waiting, so the notice has to arrive by itself.
  ASSERT_EQ(from.wait_for(10s), std::future_status::ready);
  EXPECT_NE(from.get(), std::this_thread::get_id());
  try {
    // The failure is kept after the notice: it is thrown here and again by finalize below.
    creator.throw_if_failed();
    ADD_FAILURE() << "no failure thrown";
  } catch (const velmor::Error& e) {
    EXPECT_NE(std::string(e.what()).find("injected write failure"), std::string::npos) << e.what();
  }
  bool late = false;
  // The flag is read right after this call, so the notice has to run before `set_failure_notice`
  // returns.
  creator.set_failure_notice([&] { late = true; });
  EXPECT_TRUE(late);
  // With no contents to add, only finalize runs, and it has to report the writer's error too.
  EXPECT_NE(failure_of(std::move(creator), {}).find("injected write failure"), std::string::npos);
  EXPECT_EQ(calls.load(), 1);
}

// A source over a file region, as the zip converter makes them.
class RegionSource final : public velmor::creator::InputReader {
 public:
  // The declared size is kept apart from the file's real length, so a test can make the two
  // differ.
  RegionSource(const std::filesystem::path& path, std::uint64_t declared)
      : file_(velmor::bases::io::File::open_read(path.string())), declared_(declared) {}
  std::size_t read(std::span<std::uint8_t> b) override { return file_.read(b); }
  std::uint64_t seek(Whence w, std::int64_t o) override { return file_.seek(w, o); }
  velmor::bases::types::Size size() const override { return declared_; }

 protected:
  std::optional<velmor::creator::private_::FileRegion> take_file_region() override {
    // Moves the open file out, so `read` and `seek` must not be used on this object afterwards.
    return velmor::creator::private_::FileRegion{declared_, std::move(file_)};
  }

 private:
  velmor::bases::io::File file_;
  std::uint64_t declared_;
};

struct LieCase {
  const char* name;
  ContentHint hint;
  std::uint64_t yields;  // of 100000 declared
  const char* message;
};

class LyingSource : public ::testing::TestWithParam<LieCase> {};

TEST_P(LyingSource, FailsItsClusterWithAClearError) {
  TempDir dir;
  const std::size_t before = thread_count();
  std::vector<std::pair<std::unique_ptr<velmor::creator::InputReader>, ContentHint>> contents;
  contents.emplace_back(memory(text_bytes(5000)), GetParam().hint);
  // The lying source stands between two honest ones. The three total 110000 declared bytes and
  // share cluster 0, which makes it blob 1 in the expected message.
  contents.emplace_back(std::make_unique<PatternSource>(100000, GetParam().yields), GetParam().hint);
  contents.emplace_back(memory(text_bytes(5000)), GetParam().hint);
  const std::string error = failure_of(pack_on(container_output(dir), Compression::zstd(1)), std::move(contents));
  EXPECT_NE(error.find(std::string("The content source of blob 1 of cluster 0 yielded ") + GetParam().message +
                       " bytes, but its declared size is 100000"),
            std::string::npos)
      << error;
  EXPECT_EQ(dir.names().size(), 0u);
  EXPECT_EQ(thread_count(before), before);
}

// Too long a source is reported as "more than" its declared size, not by its full length: reading
// has to stop just past the limit, or the endless cases would never finish.
INSTANTIATE_TEST_SUITE_P(
    ContentPackPipeline, LyingSource,
    ::testing::Values(LieCase{"raw_short", ContentHint::Raw, 99999, "99999"},
                      LieCase{"raw_long", ContentHint::Raw, 100001, "more than 100000"},
                      LieCase{"raw_endless", ContentHint::Raw, UINT64_MAX, "more than 100000"},
                      LieCase{"compressed_short", ContentHint::Compressed, 0, "0"},
                      LieCase{"compressed_long", ContentHint::Compressed, 100001, "more than 100000"},
                      LieCase{"compressed_endless", ContentHint::Compressed, UINT64_MAX, "more than 100000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentPackPipeline, ShortFileRegionFailsTheRawCluster) {
  TempDir dir;
  // The inner scope closes the stream, so all 500 bytes are in the file before a region opens it.
  TempDir input;
  { std::ofstream(input.path / "in.bin", std::ios::binary) << std::string(500, 'z'); }
  std::vector<std::pair<std::unique_ptr<velmor::creator::InputReader>, ContentHint>> contents;
  contents.emplace_back(std::make_unique<RegionSource>(input.path / "in.bin", 1000), ContentHint::Raw);
  const std::string error = failure_of(pack_on(container_output(dir), Compression::none()), std::move(contents));
  EXPECT_NE(error.find("yielded 500 bytes, but its declared size is 1000"), std::string::npos) << error;
  EXPECT_EQ(dir.names().size(), 0u);

  // The honest region is copied as it is.
  auto creator = pack_on(std::make_unique<MemoryOutStream>(), Compression::none());
  creator.add_content(std::make_unique<RegionSource>(input.path / "in.bin", 500), ContentHint::Raw);
  auto done = std::move(creator).finalize();
  EXPECT_EQ(parse_pack(dynamic_cast<MemoryOutStream&>(*done.output).data()).content(0), Buf(500, 'z'));
}

TEST(ContentPackPipeline, CompressorErrorsReachFinalize) {
  struct Case {
    Compression compression;
    bool failing_read;
    const char* text;
  };
  // The first case fails while reading the source. In the second the source is readable, but level
  // 10 lies outside liblzma's presets 0 to 9, so the compression itself fails.
  for (const Case& c : {Case{Compression::zstd(1), true, "injected read failure"},
                        Case{Compression::lzma(10), false, "Lzma compression error"}}) {
    TempDir dir;
    const std::size_t before = thread_count();
    std::vector<std::pair<std::unique_ptr<velmor::creator::InputReader>, ContentHint>> contents;
    auto source = std::make_unique<PatternSource>(1000);
    if (c.failing_read) source->failing();
    contents.emplace_back(std::move(source), ContentHint::Compressed);
    const std::string error = failure_of(pack_on(container_output(dir), c.compression), std::move(contents));
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    EXPECT_EQ(dir.names().size(), 0u);
    EXPECT_EQ(thread_count(before), before);
  }
}

// A creator dropped mid-way stops every thread and removes its temporary file.
TEST(ContentPackPipeline, DroppedCreatorJoinsAndRemovesItsFile) {
  TempDir dir;
  const std::size_t before = thread_count();
  {
    // Nothing finalizes this creator: the end of the scope alone has to stop the threads, with 24
    // MiB of compressed and 120 MiB of raw content added.
    auto creator = pack_on(container_output(dir), Compression::zstd(1), 2);
    EXPECT_EQ(dir.names().size(), 0u);  // written without a name
    for (int i = 0; i < 8; ++i) creator.add_content(std::make_unique<PatternSource>(3 * mib), ContentHint::Compressed);
    for (int i = 0; i < 3; ++i) creator.add_content(std::make_unique<PatternSource>(40 * mib), ContentHint::Raw);
  }
  EXPECT_EQ(dir.names().size(), 0u);
  EXPECT_EQ(thread_count(before), before);
}

}  // namespace
