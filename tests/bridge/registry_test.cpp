/*
 * Binds the methods of a probe object to full names and calls them with JSON argument lists. The
 * tests follow a call through its checks: the name, the number of arguments, the type of each,
 * then the run and the conversion of its result. The fixture binds six methods in a fixed order,
 * which the test of the method descriptions relies on when it picks them by index.
 */
#include "bridge/registry.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace penvara::bridge {
namespace {

// A service with one method of each result shape, counting the runs that really happened.
struct Probe {
    // Raised by each method the fixture binds, so zero proves that a refused call never got as far
    // as the method.
    int runs = 0;
    // Takes one parameter of each plain type, so a single method can show a type error at each
    // position.
    std::string Echo(const std::string& text, std::int64_t times, bool upper) {
        ++runs;
        std::string out;
        for (std::int64_t i = 0; i < times; ++i) out += upper ? "X" : text;
        return out;
    }
    Error Fail() {
        ++runs;
        return Error("workspace not set");
    }
    // An empty Error means success, and the caller sees a null value with no error text.
    Error Succeed() {
        ++runs;
        return {};
    }
    Result<std::string> FailWithText() {
        ++runs;
        return Result<std::string>::Failure(Error("dialog failed"));
    }
    Result<std::vector<std::string>> List(const std::vector<std::string>& in) {
        ++runs;
        return in;
    }
    std::optional<std::vector<std::string>> Absent() {
        ++runs;
        return std::nullopt;
    }
    // Where the text arrived, to show a large argument is handed over rather than copied.
    const char* arrivedAt = nullptr;
    // The parameter is taken by value, so its buffer is the sender's own only if the text was
    // moved all the way.
    Error Keep(std::string text) {
        arrivedAt = text.data();
        return {};
    }
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // New bindings belong at the end: the description test finds Echo at index 0, Fail at 1,
        // List at 4 and Absent at 5, and expects six in all.
        registry.Bind("probe.Probe.Echo", probe, &Probe::Echo, {"text", "times", "upper"});
        registry.Bind("probe.Probe.Fail", probe, &Probe::Fail, {});
        registry.Bind("probe.Probe.Succeed", probe, &Probe::Succeed, {});
        registry.Bind("probe.Probe.FailWithText", probe, &Probe::FailWithText, {});
        registry.Bind("probe.Probe.List", probe, &Probe::List, {"items"});
        registry.Bind("probe.Probe.Absent", probe, &Probe::Absent, {});
    }
    Probe probe;
    Registry registry;
};

TEST(Registry, TextArgumentsAreMovedIntoTheMethod) {
    Probe probe;
    Registry registry;
    registry.Bind("probe.Probe.Keep", probe, &Probe::Keep, {"text"});
    // The text is 1,048,576 characters long so that it lives on the heap, where a move keeps its
    // address. A short string may be stored inside the string object and change address even when
    // moved.
    Json args = Json::array({std::string(1 << 20, 'a')});
    const char* sent = args[0].get_ref<const std::string&>().data();
    EXPECT_EQ(registry.Call("probe.Probe.Keep", std::move(args)).error, "");
    // Comparing char pointers this way compares addresses, not the text.
    EXPECT_EQ(probe.arrivedAt, sent);
}

TEST_F(RegistryTest, CallsByFullNameAndConvertsResults) {
    auto echo = registry.Call("probe.Probe.Echo", Json::array({"ab", 2, false}));
    EXPECT_EQ(echo.error, "");
    EXPECT_EQ(echo.value, "abab");
    EXPECT_EQ(registry.Call("probe.Probe.Succeed", Json::array()).value, nullptr);
    // The outer array is the argument list and the inner one is its single argument.
    EXPECT_EQ(registry.Call("probe.Probe.List", Json::array({Json::array({"a", "b"})})).value, Json::array({"a", "b"}));
    // A list the method leaves absent is null, not an empty array.
    auto absent = registry.Call("probe.Probe.Absent", Json::array());
    EXPECT_TRUE(absent.value.is_null());
    EXPECT_EQ(absent.error, "");
}

TEST_F(RegistryTest, ErrorsCarryTheExactTextAndNoValue) {
    EXPECT_EQ(registry.Call("probe.Probe.Fail", Json::array()).error, "workspace not set");
    auto failed = registry.Call("probe.Probe.FailWithText", Json::array());
    EXPECT_EQ(failed.error, "dialog failed");
    // A failed call leaves the value null, so a caller must look at the error to tell it from a
    // successful call without a result.
    EXPECT_TRUE(failed.value.is_null());
}

TEST_F(RegistryTest, BadArgumentsFailWithoutRunningTheMethod) {
    struct Case {
        std::string method;
        Json args;
        std::string error;
    };
    // Nothing is converted to fit: 1.5 is not rounded, "2" is not read as a number and 1 does not
    // pass for true. An explicit null still counts as an argument, and one wrong item refuses the
    // whole list.
    for (const Case& c : std::vector<Case>{
             {"probe.Probe.Echo", Json::array({"ab", 2}), "probe.Probe.Echo takes 3 arguments, got 2"},
             {"probe.Probe.Echo", Json::array({"ab", 2, true, 1}), "probe.Probe.Echo takes 3 arguments, got 4"},
             {"probe.Probe.Echo", Json::array({1, 2, true}), "argument 1 of probe.Probe.Echo must be a string"},
             {"probe.Probe.Echo", Json::array({"a", 1.5, true}), "argument 2 of probe.Probe.Echo must be an integer"},
             {"probe.Probe.Echo", Json::array({"a", "2", true}), "argument 2 of probe.Probe.Echo must be an integer"},
             {"probe.Probe.Echo", Json::array({"a", 2, 1}), "argument 3 of probe.Probe.Echo must be true or false"},
             {"probe.Probe.List", Json::array({Json::array({"a", 3})}),
              "argument 1 of probe.Probe.List must be a list whose items are each a string"},
             {"probe.Probe.Succeed", Json::array({nullptr}), "probe.Probe.Succeed takes 0 arguments, got 1"},
             {"probe.Probe.Missing", Json::array(), "unknown method: probe.Probe.Missing"},
         }) {
        auto out = registry.Call(c.method, c.args);
        EXPECT_EQ(out.error, c.error);
    }
    // Checked once after the loop, because the count adds up over all the cases.
    EXPECT_EQ(probe.runs, 0);
}

TEST_F(RegistryTest, DescribesMethodsForThePageBindings) {
    const auto& methods = registry.Methods();
    ASSERT_EQ(methods.size(), 6u);
    EXPECT_EQ(methods[0].fullName, "probe.Probe.Echo");
    EXPECT_EQ(methods[0].paramNames, (std::vector<std::string>{"text", "times", "upper"}));
    // The 64-bit integer is described as "number", the page's type for it.
    EXPECT_EQ(methods[0].paramTypes, (std::vector<std::string>{"string", "number", "boolean"}));
    EXPECT_EQ(methods[0].resultType, "string");
    // A bare Error result is described as void, since its failure travels as the error and not as
    // a value.
    EXPECT_EQ(methods[1].resultType, "void");
    // The Result wrapper does not show in the description; only the optional of the last method
    // adds "| null".
    EXPECT_EQ(methods[4].resultType, "string[]");
    EXPECT_EQ(methods[5].resultType, "string[] | null");
}

}  // namespace
}  // namespace penvara::bridge
