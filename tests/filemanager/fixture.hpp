#pragma once
// A temporary home and workspace, a started Logger writing into that home, and a FileManager whose
// image server takes a free port, so tests can run side by side.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "filemanager/file_manager.hpp"
#include "support/temp_home.hpp"

namespace penvara::testing {

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { log.Startup(nullptr); }
    void TearDown() override;

    // Writes a file below the workspace, creating its folders.
    std::string Put(const std::string& rel, const std::string& text = "");
    void UseWorkspace() { ASSERT_TRUE(fm.SetWorkspace(ws.Str()).Ok()); }
    std::string Imgs(const std::string& name = "") const;
    // Everything the Logger wrote so far.
    std::string LogText() const;

    TempHome home;
    TempDir ws;
    Logger log;
    ImageServer server{0};
    FileManager fm{log, server};
};

}  // namespace penvara::testing
