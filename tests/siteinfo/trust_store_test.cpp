// The built-in trust anchors: every root of the system's Mozilla list is in the table and in the
// shared store, and a store holds exactly what it is given.
#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <filesystem>
#include <string>

#include "siteinfo/builtin_trust_anchors.h"
#include "siteinfo/trust_store.h"

namespace kv::testing {
namespace {

using namespace siteinfo;

int objects_in(const TrustStore& store) { return sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())); }

TEST(TrustStore, BuiltInRootsAreAllLoadedOnce) {
  EXPECT_TRUE(std::string(kBuiltinRootsSource).starts_with("ca-certificates "));
  EXPECT_GT(kBuiltinRootCount, 100u);
  const Result<TrustStore>& store = builtin_trust_store();
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(objects_in(*store), static_cast<int>(kBuiltinRootCount));
  // One shared store for every probe.
  EXPECT_EQ(builtin_trust_store()->get(), store->get());
}

TEST(TrustStore, TableFollowsTheSystemList) {
  const std::filesystem::path list = "/usr/share/ca-certificates/mozilla";
  if (!std::filesystem::exists(list)) GTEST_SKIP() << "no system root list to compare with";
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(list)) files += entry.path().extension() == ".crt";
  EXPECT_EQ(kBuiltinRootCount, files);
}

TEST(TrustStore, RefusesWhatIsNotACertificate) {
  const std::string_view roots[] = {kBuiltinRoots[0], "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"};
  const auto store = make_trust_store(roots);
  ASSERT_FALSE(store.ok());
  EXPECT_TRUE(store.error().starts_with("root certificate 1: ")) << store.error();
  const auto empty = make_trust_store({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(objects_in(*empty), 0);
}

}  // namespace
}  // namespace kv::testing
