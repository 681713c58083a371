// The cluster encoders are internal to the library: their test reaches them through this header,
// with the velmor_internals target putting the library's sources on the include path.
#pragma once

#include "creator/content_pack/cluster_encoder.hpp"
