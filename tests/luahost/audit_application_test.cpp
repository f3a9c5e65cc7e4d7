// The application binding from a fixture project run by the headless host:
// its getters and setters, and each error text word for word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixtureproject.h"
#include "headlesshost.h"

namespace {

TEST(ApplicationFixture, GettersSettersAndErrorTexts)
{
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "audit_projects";
    run.hardwareWidth = 320;
    run.hardwareHeight = 480;
    run.dumpVariable = "BRIVANE_FIXTURE_DUMP";
    testsupport::checkFixture({"application", 1, HEADLESS_OK}, run);
}

}  // namespace
