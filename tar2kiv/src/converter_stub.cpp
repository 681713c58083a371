// Stands in for the conversion until it is built.
#include <stdexcept>

#include "converter.hpp"

namespace tar2kiv {

void convert(const Cli&) {
  throw std::runtime_error("conversion is not built yet");
}

}  // namespace tar2kiv
