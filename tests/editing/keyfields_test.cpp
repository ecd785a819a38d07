// Which keys an edit puts out of order, and the question that names them.
#include "editing/keyfields.h"

#include <gtest/gtest.h>

namespace vsk {
namespace {

TEST(KeyFields, OnlyKeysWhoseComponentsChangedAreNamed) {
  // Each pair is an offset and a length. Bytes 0 to 3 belong to both BY_ID and BY_NAME, so turning
  // the 4 into a 5 names both keys, in the order of this list. Bytes 10 and 11 belong to no key.
  const std::vector<EditKey> keys = {
      {"BY_ID", {{0, 4}}},
      {"BY_NAME", {{4, 6}, {0, 4}}},
      {"BY_TAIL", {{12, 4}}},  // runs past a short data area
  };
  struct Case {
    const char* what;
    std::string after;
    std::vector<std::string> names;
  };
  const std::string before = "1234ABCDEFxy";
  const Case cases[] = {
      {"nothing changed", before, {}},
      {"a byte of no key", "1234ABCDEFxZ", {}},
      {"the id", "1235ABCDEFxy", {"BY_ID", "BY_NAME"}},
      {"the name's last byte", "1234ABCDEGxy", {"BY_NAME"}},
      {"a longer area reaches the tail key", before + "TAIL", {"BY_TAIL"}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysChangedBy(keys, before, c.after), c.names) << c.what;
}

TEST(KeyFields, TheQuestionNamesEveryKey) {
  EXPECT_EQ(KeyChangeQuestion({"A (F.K01)"}),
            "This change alters a field of the key A (F.K01). Key files are not rewritten, so that key's file will be "
            "out of order. Save the change anyway?");
  // Several names are joined by commas with "and" before the last, and the noun turns plural; one
  // name alone reads "the key A".
  EXPECT_NE(KeyChangeQuestion({"A", "B", "C"}).find("keys A, B and C."), std::string::npos);
}

}  // namespace
}  // namespace vsk
