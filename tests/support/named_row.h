#pragma once

// Table rows for GoogleTest's TEST_P that carry their own name, so that the test list, ctest and
// every failure name a row by it instead of by its bytes.

#include <concepts>
#include <ostream>
#include <string_view>

namespace swfconv::test {

// A row of a table: an aggregate whose first member is its name, written with designated
// initializers so that it reads as a sentence: {.name = "LongWord", .natural = 1500, ...}.
template <typename Row>
concept NamedRow = requires(const Row& row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

// Chosen over GoogleTest's byte dump as the more constrained candidate; with
// ::testing::PrintToStringParamName() it names the instantiated rows too. A row's own namespace
// (the suite's unnamed one) must let argument-dependent lookup find it: `using test::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace swfconv::test
