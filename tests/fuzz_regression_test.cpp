// Replays every input that ever made a fuzz target fail (fuzz/regressions/)
// and the targets' seed corpora (fuzz/corpus/) through the targets' own code,
// checking for crashes, sanitizer reports and the targets' invariants only.
#include "../fuzz/targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mkr {
namespace {

namespace fs = std::filesystem;

// The fuzz folder is found from this source file's own path: the directory above tests, then fuzz.
// The tests therefore read inputs from the source tree and do not depend on the working directory.
const fs::path kFuzzDir = fs::path(__FILE__).parent_path().parent_path() / "fuzz";

using Target = int (*)(const std::uint8_t*, std::size_t);

// Each target pairs a folder name with its entry point. The name picks the subfolder under both
// regressions and corpus, and it also names the instantiated test.
struct TargetCase {
    const char* name;
    Target run;
};

const TargetCase kTargets[] = {
    {"load", fuzz::runLoad},     {"regex", fuzz::runRegex},   {"roundtrip", fuzz::runRoundTrip},
    {"window", fuzz::runWindow}, {"ledger", fuzz::runLedger},
};

// Returns the regular files in dir whose names do not start with a dot, sorted so inputs replay in
// the same order on every run. A missing directory gives an empty list.
std::vector<fs::path> inputsOf(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Records a non-fatal failure at the target's own file and line, so one broken invariant does not
// stop the remaining inputs from being replayed.
void failCheck(const char* condition, const char* file, int line) {
    ADD_FAILURE_AT(file, line) << "check failed: " << condition;
}

class FuzzReplay : public ::testing::TestWithParam<TargetCase> {
  protected:
    // The hook is installed before each test and cleared after it, so a target check that fails
    // outside a test is not routed into gtest.
    void SetUp() override { fuzz::onFailure = failCheck; }
    void TearDown() override { fuzz::onFailure = nullptr; }

    void replay(const char* folder) {
        for (const fs::path& file : inputsOf(kFuzzDir / folder / GetParam().name)) {
            SCOPED_TRACE(file.string());
            // Each input is read whole in binary mode and passed as raw bytes. The target's return
            // value is ignored; only crashes, sanitizer reports and onFailure checks count.
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
    }
};

TEST_P(FuzzReplay, Regressions) {
    replay("regressions");
}

TEST_P(FuzzReplay, SeedCorpus) {
    // An empty or missing corpus folder would let this test pass with nothing replayed, so it is
    // asserted non-empty. The regressions folder may be empty.
    ASSERT_FALSE(inputsOf(kFuzzDir / "corpus" / GetParam().name).empty());
    replay("corpus");
}

// The target's name becomes the test's suffix, so a failure names the target whose inputs broke.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mkr
