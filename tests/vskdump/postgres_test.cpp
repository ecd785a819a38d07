// vskdump --postgres against a PostgreSQL server the test starts itself (a
// temporary cluster on a Unix socket of its own), read back through libpq.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pgserver.h"

namespace vsk {
namespace {

using namespace fixture;

// The test's own server: skipped with one line when the server's binaries are missing.
#define VSK_NEED_SERVER(server) \
  if (!(server).running()) GTEST_SKIP() << (server).skipReason()

TEST(VskdumpPostgresTest, TheTestServerListensOnItsOwnSocketOnly) {
  PgServer server;
  VSK_NEED_SERVER(server);
  EXPECT_EQ(PgValue(server.ConnInfo(), "SHOW listen_addresses"), "");
  EXPECT_EQ(PgValue(server.ConnInfo(), "SHOW unix_socket_directories"), server.socketDir());
  const std::string db = server.NewDatabase("a");
  EXPECT_EQ(PgValue(db, "SELECT current_database()"), "a");
  EXPECT_GT(server.ServerPid(), 0);
}

}  // namespace
}  // namespace vsk
