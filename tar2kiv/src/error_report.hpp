// How tar2kiv shows an error and its chain of causes on standard error.
#pragma once

#include "convert/error_report.hpp"

namespace tar2kiv {

using convert::error_chain;
using convert::render_error;

}  // namespace tar2kiv
