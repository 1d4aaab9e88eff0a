// The login throttle over each store, with clock readings the test chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "notes_fixture.hpp"
#include "notes_service/login_throttle.hpp"

namespace penvara::testing {
namespace {

using namespace penvara::notes;

class LoginThrottleTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        SKIP_WITHOUT(GetParam());
        auto opened = NotesStore::Open(NewDatabase(GetParam(), dir_));
        ASSERT_TRUE(opened.Ok()) << opened.error.text;
        store_ = std::move(opened.value);
        throttle_.emplace(*store_);
    }

    // `ms` milliseconds after a fixed moment.
    static LoginThrottle::Clock::time_point At(int ms) {
        return LoginThrottle::Clock::time_point(std::chrono::hours(24 * 365 * 50)) + std::chrono::milliseconds(ms);
    }
    int Reserve(int ms) { return throttle_->ReserveAddress("127.0.0.2", At(ms)); }

private:
    TempDir dir_;
    std::unique_ptr<NotesStore> store_;
    std::optional<LoginThrottle> throttle_;
};
INSTANTIATE_TEST_SUITE_P(Stores, LoginThrottleTest, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

// Five free attempts, then a wait of 1, 2, 4 ... s after the last counted one; an attempt told to wait
// is not counted.
TEST_P(LoginThrottleTest, WaitsDoubleAfterTheFreeAttempts) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Reserve(0), 0) << i;
    struct Step {
        int ms;
        int wait;
    };
    for (Step s : {Step{999, 1}, Step{1000, 0}, Step{2999, 1}, Step{3000, 0}, Step{5000, 2}, Step{7000, 0}})
        EXPECT_EQ(Reserve(s.ms), s.wait) << "at " << s.ms << " ms";
}

// Attempts read the clock before they queue for the lock, so one may be counted after another that
// read it later: it still gets its free attempt, and the later time stays the one waits count from.
TEST_P(LoginThrottleTest, AnAttemptThatReadTheClockEarlierIsCountedAsFree) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Reserve(10000), 0) << i;
    ASSERT_EQ(Reserve(0), 0) << "a free attempt was told to wait";
    EXPECT_EQ(Reserve(10500), 1) << "the wait was counted from the earlier reading";
    EXPECT_EQ(Reserve(11000), 0);
}

}  // namespace
}  // namespace penvara::testing
