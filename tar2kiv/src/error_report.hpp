// How tar2kiv shows an error and its chain of causes on standard error.
#pragma once

#include "platform/convert/error_report.hpp"

namespace tar2kiv {

using platform::convert::error_chain;
using platform::convert::render_error;

}  // namespace tar2kiv
