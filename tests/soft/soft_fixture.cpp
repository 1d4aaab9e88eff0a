/*
 * Points TMPDIR at the fixture's own folder for one test, so that what the service leaves there
 * can be listed by name, and starts the service on request with the recording shell.
 */
#include "soft/soft_fixture.hpp"

#include <cstdlib>
#include <filesystem>

namespace penvara::testing {

SoftFixture::SoftFixture() {
    if (const char* t = std::getenv("TMPDIR")) oldTmp_ = t;
    setenv("TMPDIR", temp.Str().c_str(), 1);
}

SoftFixture::~SoftFixture() {
    // A variable that was unset or empty before ends up unset.
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
}

Soft& SoftFixture::StartSoft(ConverterSource source) {
    // A further call replaces the service, so a reference from an earlier call dangles.
    soft_ = std::make_unique<Soft>(log, std::move(source));
    soft_->Startup(&shell);
    return *soft_;
}

std::vector<std::string> SoftFixture::Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp.Path()))
        if (e.path().filename().string().rfind("penvara-", 0) == 0) names.push_back(e.path().filename());
    return names;
}

std::vector<std::string> Statuses(std::initializer_list<const char*> values) {
    std::vector<std::string> out;
    for (const char* v : values) out.push_back(std::string("pandoc-status ") + v);
    return out;
}

}  // namespace penvara::testing
