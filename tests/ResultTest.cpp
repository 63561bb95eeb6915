#include "platform/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace bw {
namespace {

Result<int> Half(int n) {
    if (n % 2 != 0) return Fail(std::to_string(n) + " is odd");
    return n / 2;
}

TEST(Result, HoldsAValueOrTheReasonThereIsNone) {
    const Result<int> good = Half(8);
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(bool(good));
    EXPECT_EQ(good.value(), 4);
    EXPECT_EQ(*good, 4);
    EXPECT_TRUE(good == 4);
    EXPECT_FALSE(good == 5);

    const Result<int> bad = Half(7);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "7 is odd");
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_FALSE(bad == 0) << "a failure equals no value";
}

// A value and a message of the same type must not be confused for each other.
TEST(Result, AStringValueIsNotTakenForAnError) {
    const Result<std::string> value = std::string("text");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), "text");
    const Result<std::string> error = Fail("why");
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error(), "why");
}

TEST(Result, VoidAndOwnErrorTypesAndMoveOnlyValues) {
    struct Fault {
        int code;
        std::string message;
    };
    const Result<void, Fault> done;
    EXPECT_TRUE(done.ok());
    const Result<void, Fault> failed = Fail(Fault{3, "third"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, 3);
    EXPECT_EQ(failed.error().message, "third");

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(9);
    const std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 9);
}

// Reading the side a result does not hold is a programming error, not a quiet default.
TEST(Result, ReadingTheWrongSideThrows) {
    EXPECT_THROW((void)Half(3).value(), std::logic_error);
    EXPECT_THROW((void)Half(4).error(), std::logic_error);
    EXPECT_THROW((void)Result<void>().error(), std::logic_error);
}

}  // namespace
}  // namespace bw
