#pragma once
// The read-only sample files (../shared/samples beside the checkout), which a
// plain clone of the repository does not have. VSK_SAMPLES_DIR in the
// environment names another folder (scripts/test points it at one that does
// not exist, to run the suite as a plain clone does); without it the folder
// the build was configured with is used.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsk::fixture {

std::string SamplesDir();
std::string SamplePath(std::string_view name);
// Why the sample tests cannot run ("sample folder /x/samples is absent"), or
// nullopt when the folder is there.
std::optional<std::string> SamplesMissing();

// The declarations adv3.dat's structure listing shows, without trailing blanks.
inline const std::vector<std::string> kAdv3Listing = {
    "TES:ID              long",
    "TES:T               string(15)",
    "TES:R               real",
    "TES:G               group",
    "TES:D1              decimal(5,2)",
    "TES:D2              decimal(11,2)",
    "TES:B               byte",
    "TES:S               short",
    "Key     TES:BY_ID           (TES:ID)",
    "Key     TES:BY_T            (TES:T)",
    "Key     TES:COMP            (TES:B,TES:S)",
};

}  // namespace vsk::fixture

// Ends the current test as skipped, with one line naming the missing folder.
// Use it first in a test body or fixture SetUp that reads a sample file.
#define VSK_REQUIRE_SAMPLES()                                                                    \
  do {                                                                                           \
    if (const std::optional<std::string> vsk_samples_missing = ::vsk::fixture::SamplesMissing()) \
      GTEST_SKIP() << *vsk_samples_missing;                                                      \
  } while (0)
