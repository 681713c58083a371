// The logging facade: records with a level, a module target and a text. The programs install no
// sink, so nothing is printed; without a sink a record costs one load and no formatting.
#pragma once

#include <atomic>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::bases::log {

enum class Level { Error, Warn, Info, Debug, Trace };

using Sink = void (*)(Level level, std::string_view target, std::string_view text);

void set_sink(Sink sink);
Sink current_sink();

// `text` is a string, or a function that makes one; it is only called when a sink is set.
template <class Text>
void record(Level level, std::string_view target, Text&& text) {
  const Sink sink = current_sink();
  if (!sink) return;
  if constexpr (std::is_invocable_v<Text>) {
    const std::string made = std::forward<Text>(text)();
    sink(level, target, made);
  } else {
    sink(level, target, std::string_view(text));
  }
}

}  // namespace velmor::bases::log
