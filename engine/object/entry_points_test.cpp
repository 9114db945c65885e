// Tests of the C-linkage entry points, through the built shared library.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Matches the field order of the library's morvane_class_factory, so the pointer that
// DllGetClassObject returns can be read through it. Keep both layouts the same.
struct Factory {
  const char* class_name;
  void* (*create)(void);
  void (*destroy)(void* object);
};

using GetClassObject = int (*)(const char*, const Factory**);
using NoArgs = int (*)(void);

// Loads libmorvane.so from the build folder with every symbol bound at once. A null handle means
// it could not be loaded, and each test then skips.
struct Library {
  void* handle = nullptr;
  Library() {
    std::string path = std::string(MORVANE_BINARY_DIR) + "/libmorvane.so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F get(const char* name) const {
    // An unknown symbol gives a null pointer, which the tests assert against before calling.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

TEST(EntryPointsTest, FactoriesAndUnloading) {
  Library lib;
  if (!lib.handle) GTEST_SKIP() << "libmorvane.so is not built: " << dlerror();
  auto get_class = lib.get<GetClassObject>("DllGetClassObject");
  auto can_unload = lib.get<NoArgs>("DllCanUnloadNow");
  ASSERT_NE(get_class, nullptr);
  ASSERT_NE(can_unload, nullptr);

  const Factory* f = nullptr;
  EXPECT_EQ(get_class("Nothing", &f), -1);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(get_class(nullptr, &f), -1);
  ASSERT_EQ(get_class("qocomp", &f), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->class_name, "qocomp");
  // With no object alive, DllCanUnloadNow answers 1; a single created engine turns it to 0.
  EXPECT_EQ(can_unload(), 1);
  void* engine = f->create();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(can_unload(), 0);

  const Factory* d = nullptr;
  ASSERT_EQ(get_class("Disk_variables", &d), 0);
  void* disk = d->create();
  f->destroy(engine);
  // The count covers objects of both classes, so freeing only the engine still leaves 0.
  EXPECT_EQ(can_unload(), 0);  // the disk-variables object is still alive
  d->destroy(disk);
  EXPECT_EQ(can_unload(), 1);
}

TEST(EntryPointsTest, RegisterAndUnregister) {
  Library lib;
  if (!lib.handle) GTEST_SKIP() << "libmorvane.so is not built";
  auto reg = lib.get<NoArgs>("DllRegisterServer");
  auto unreg = lib.get<NoArgs>("DllUnregisterServer");
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);

  // A folder per process keeps runs apart. XDG_CONFIG_HOME is pointed at it, so the registry file
  // goes under dir/morvane rather than the user's configuration.
  fs::path dir = fs::temp_directory_path() / ("morvane_entry_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

  EXPECT_EQ(reg(), 0);
  std::ifstream in(dir / "morvane" / "registry");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("qocomp\t"), std::string::npos);
  EXPECT_NE(text.str().find("Disk_variables\t"), std::string::npos);
  EXPECT_NE(text.str().find("libmorvane.so"), std::string::npos);
  EXPECT_EQ(unreg(), 0);
  // Unregistering leaves the registry file in place but empty.
  EXPECT_EQ(fs::file_size(dir / "morvane" / "registry"), 0u);

  // Restores the variable, or removes it when it was unset before the test.
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
