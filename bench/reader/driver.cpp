// Opens a kiv archive and walks every entry with its properties, then reads every file's content
// in the order of a list of paths (the original tar's): once asking for each content when it is
// read, once asking up to LOOKAHEAD_MIB ahead (a region is handed out before its cluster is
// decoded, so the decode threads work on the next clusters meanwhile). Prints the times.
//   reader_bench ARCHIVE [PATH_LIST [LOOKAHEAD_MIB]]
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "test_support/kiv_walk.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The tar2kiv path rules for a listed name: "." components and empty ones dropped.
std::string normalise(const std::string& name) {
  std::string out;
  std::size_t at = 0;
  while (at <= name.size()) {
    const auto end = std::min(name.find('/', at), name.size());
    const std::string part = name.substr(at, end - at);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    at = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reader_bench ARCHIVE [PATH_LIST]\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const auto kiv = libkiv::kiv::Kiv::open(argv[1]);
    const auto entries = kiv_walk::walk(kiv);
    std::size_t name_bytes = 0;
    for (const auto& e : entries) name_bytes += e.path.size();
    const double walk = seconds_since(start);
    std::printf("walk %zu entries (%zu path bytes): %.3f s\n", entries.size(), name_bytes, walk);
    if (argc < 3) return 0;

    std::unordered_map<std::string, velmor::bases::types::ContentAddress> files;
    for (const auto& e : entries) {
      if (e.content) files.emplace(e.path, *e.content);
    }
    std::ifstream list(argv[2]);
    std::vector<velmor::bases::types::ContentAddress> order;
    for (std::string line; std::getline(list, line);) {
      const auto it = files.find(normalise(line));
      if (it != files.end()) order.push_back(it->second);
    }
    const std::uint64_t lookahead = (argc > 3 ? std::stoull(argv[3]) : 0) << 20;
    const auto read_start = std::chrono::steady_clock::now();
    std::uint64_t total = 0;
    std::uint8_t mix = 0;
    std::deque<velmor::bases::io::ByteRegion> ahead;
    std::uint64_t ahead_bytes = 0;
    std::size_t next = 0;
    const auto request = [&] {
      auto out = kiv.container()->get_bytes(order[next++]);
      ahead.push_back(std::get<velmor::bases::io::ByteRegion>(out));
      ahead_bytes += ahead.back().size();
    };
    while (next < order.size() || !ahead.empty()) {
      if (ahead.empty()) request();
      while (next < order.size() && ahead_bytes < lookahead) request();
      const auto region = std::move(ahead.front());
      ahead.pop_front();
      ahead_bytes -= region.size();
      constexpr std::uint64_t chunk = 1 << 20;
      for (std::uint64_t at = 0; at < region.size(); at += chunk) {
        const auto slice = region.read_slice(at, std::min(chunk, region.size() - at));
        if (slice.size()) mix ^= slice.bytes()[slice.size() - 1];
        total += slice.size();
      }
    }
    const double read = seconds_since(read_start);
    std::printf("read %zu files, %llu bytes (%u), lookahead %llu MiB: %.3f s\n", order.size(),
                static_cast<unsigned long long>(total), mix, static_cast<unsigned long long>(lookahead >> 20), read);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
