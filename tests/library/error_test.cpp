/*
 * An error built from 19, 2067 and a message prints just the message; only the debug text adds the
 * kind and escapes the quotes inside.
 */
#include "library/error.h"

#include <gtest/gtest.h>

namespace vellum_quills::library {
namespace {

TEST(Error, TextIsTheInnerMessageAlone) {
    EXPECT_EQ(Error::invalid("Enter a name.").to_string(), "Enter a name.");
    EXPECT_EQ((Error{Error::Database{19, 2067, "UNIQUE constraint failed: banks.name"}}).to_string(),
              "UNIQUE constraint failed: banks.name");
    EXPECT_EQ(Error::invalid("Say \"hi\".").debug_string(), "Invalid(\"Say \\\"hi\\\".\")");
}

}  // namespace
}  // namespace vellum_quills::library
