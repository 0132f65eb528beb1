#pragma once

// Memory streams as the tests fill them.

#include <cstdint>

#include "bytes.h"
#include "memory_stream.h"

namespace swfconv::test {

// A memory stream holding bytes, its position at position.
TMemoryStream StreamOf(const Bytes& bytes, std::int64_t position = 0);

}  // namespace swfconv::test
