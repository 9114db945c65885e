// Tests of the class factory, the live-object count and the registry file.
#include "engine/object/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "morvane/qocomp.h"
#include "tests/support/test_files.h"

namespace morvane {
namespace {

// qocomp's constructor and destructor keep the count themselves, while the factory counts
// Disk_variables. An unknown name creates nothing and destroys nothing, so the count ends where it
// began.
TEST(RegistrationTest, FactoryByClassNameAndLiveCount) {
  int before = live_objects();
  void* engine = create_object("qocomp");
  ASSERT_NE(engine, nullptr);
  void* disk = create_object("Disk_variables");
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(live_objects(), before + 2);
  EXPECT_EQ(create_object("Nothing"), nullptr);
  EXPECT_TRUE(destroy_object("qocomp", engine));
  EXPECT_TRUE(destroy_object("Disk_variables", disk));
  EXPECT_FALSE(destroy_object("Nothing", nullptr));
  EXPECT_EQ(live_objects(), before);
}

TEST(RegistrationTest, RegisterAndUnregisterKeepForeignLines) {
  namespace fs = std::filesystem;
  // A folder named after the process id keeps parallel runs apart. XDG_CONFIG_HOME is set so that
  // registry_path points inside it.
  fs::path dir = fs::temp_directory_path() / ("morvane_reg_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::string path = registry_path();
  EXPECT_EQ(path, (dir / "morvane" / "registry").string());

  fs::create_directories(dir / "morvane");
  { std::ofstream(path) << "other_class\t/lib/other.so\n"; }
  EXPECT_EQ(register_classes("/x/libmorvane.so"), "");
  // Lines starting with one of the library's class names and a tab are dropped before the new ones
  // are appended. The foreign line stays first, and only the last library path remains.
  EXPECT_EQ(register_classes("/y/libmorvane.so"), "");  // replaces, does not repeat
  EXPECT_EQ(test_support::file_text(path),
            "other_class\t/lib/other.so\nqocomp\t/y/libmorvane.so\nDisk_variables\t/y/libmorvane.so\n");
  EXPECT_EQ(unregister_classes(), "");
  EXPECT_EQ(test_support::file_text(path), "other_class\t/lib/other.so\n");

  // Restores XDG_CONFIG_HOME, or unsets it if it was unset, so later tests see the user's own
  // registry path.
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvane
