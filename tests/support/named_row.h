#pragma once

// Table rows for GoogleTest's TEST_P that carry their own name, so that the test list, ctest and
// every failure name a row by it instead of by its bytes.

#include <concepts>
#include <ostream>

namespace swfconv::test {

// The base of every row: struct TPathRow : TNamedRow { ... }; TPathRow{"Plain", ...}.
struct TNamedRow {
    // Not explicit, so that a row's initializer starts with the name as a plain member's would.
    constexpr TNamedRow(const char* rowName) noexcept : name(rowName) {}

    const char* name;
};

// Found by argument-dependent lookup for every row type derived from TNamedRow, and chosen over
// GoogleTest's byte dump as the more constrained candidate. With
// ::testing::PrintToStringParamName() it names the instantiated rows too.
template <typename Row>
requires std::derived_from<Row, TNamedRow>
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace swfconv::test
