/*
 * Checks that an error shows only its inner message and keeps that text alive, and that a chain of
 * calls stops at the first failure. `half` supplies the failures, and `quarter` calls it twice
 * through the two try macros to pass them up.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace vellum_quills {
namespace {

TEST(Error, TextIsTheInnerMessageAlone) {
    EXPECT_EQ(Error::invalid("Enter a name.").to_string(), "Enter a name.");
    EXPECT_EQ((Error{Error::Database{19, 2067, "UNIQUE constraint failed: banks.name"}}).to_string(),
              "UNIQUE constraint failed: banks.name");
    EXPECT_EQ(Error::invalid("Say \"hi\".").debug_string(), "Invalid(\"Say \\\"hi\\\".\")");
}

// The error owns its message: text built for one failure outlives the buffer it was built in.
TEST(Error, OwnsItsMessage) {
    Error error = [] {
        std::string sentence = "Could not read ";
        sentence += std::string(64, 'x');
        return Error::invalid(sentence);
    }();
    EXPECT_EQ(error.to_string(), "Could not read " + std::string(64, 'x'));
}

Result<int> half(int number) {
    if (number % 2 != 0) return fail("odd");
    return number / 2;
}

Result<int> quarter(int number) {
    VQ_TRY_ASSIGN(const int halved, half(number));
    // Only success or failure matters here. For 6, the first call gives 3 and this one fails with
    // "odd"; without it, 3 / 2 would return 1.
    VQ_TRY(half(halved));
    return halved / 2;
}

TEST(Result, TryPassesTheFirstErrorUp) {
    EXPECT_EQ(quarter(8), 2);
    ASSERT_FALSE(quarter(6));
    EXPECT_EQ(quarter(6).error().to_string(), "odd");
    EXPECT_EQ(quarter(5).error().to_string(), "odd");
}

}  // namespace
}  // namespace vellum_quills
