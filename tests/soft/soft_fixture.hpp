#pragma once
// A converter service in a temporary home and temporary folder, with a shell that records its events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_shell.hpp"
#include "soft/soft.hpp"
#include "support/temp_home.hpp"

namespace penvara::testing {

class SoftFixture : public ::testing::Test {
protected:
    SoftFixture();
    ~SoftFixture() override;

    // The service with the given archive source, started with the recording shell.
    Soft& StartSoft(ConverterSource source);
    std::string ConverterFolder() const { return home / ".tolvex/pandoc"; }
    // What the service left in the temporary folder: names that start with "penvara-".
    std::vector<std::string> Leftovers() const;
    std::vector<std::string> EmittedStatuses() { return shell.Emitted(); }

    TempHome home;
    TempDir temp;
    FakeShell shell;
    Logger log;

private:
    std::string oldTmp_;
    std::unique_ptr<Soft> soft_;
};

// "pandoc-status X" for each X.
std::vector<std::string> Statuses(std::initializer_list<const char*> values);

}  // namespace penvara::testing
