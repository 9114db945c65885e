// Random schemas compiled and then used to convert random texts through the
// engine object: every run ends (in a result or a reported error), never in a
// crash. The host stops a run that goes on for too many steps.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/model/engine_state.h"
#include "tests/support/fake_console.h"
#include "morvane/host.h"
#include "morvane/qocomp.h"

namespace morvane {
namespace {

struct HookScope {
  explicit HookScope(std::function<void()> hook) { set_yield_hook(std::move(hook)); }
  ~HookScope() { set_yield_hook(nullptr); }
};

TEST(RandomSchemas, RandomSchemasConvertRandomTextsWithoutBreaking) {
  const Text nest_lines[] = {u"-r", u"a", u"b", u"a,b", u"-a,a", u"-r,a", u"\"q\"", u"c,-schema"};
  const Text patterns[] = {u".w", u".s",  u".n", u".eot",     u".bot", u".exc",  u"x.w", u",",
                           u".9", u".13", u".",  u"\"$x\".w", u"..g",  u"a.w.l", u"+.s"};
  const Text actions[] = {u":.&",       u":x",
                          u"+y.w",      u"*",
                          u".",         u"..",
                          u">a",        u"<",
                          u"=b",        u"=2,a",
                          u">3",        u"<5",
                          u":..=x.1",   u":...t",
                          u":.+",       u":.-",
                          u":.*",       u"\"A\\$x \"",
                          u":\\Uab",    u"+.10",
                          u"*eot.eot",  u":.n",
                          u"=0",        u":..end",
                          u":..stop",   u":..clear_global_queue",
                          u":..+x.1",   u":..?x.1",
                          u"+.exc",     u":..hello.w",
                          u":..nosuch", u"|program\r\n =x.5\r\n end_program",
                          u":\"\\Q\""};
  const Text sources[] = {u"",
                          u"one two",
                          u"x, y; z\r\n\tw",
                          u"a\x01"
                          u"b",
                          u"\"str\" 12 3.5",
                          u"x x x x"};
  std::mt19937 random(20261212);
  auto pick = [&](const auto& table) {
    return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(random)];
  };
  int reports = 0, results = 0;
  for (int round = 0; round < 300; ++round) {
    Text schema = u"\\\\\r\n";
    const int blocks = std::uniform_int_distribution<int>(1, 3)(random);
    for (int b = 0; b < blocks; ++b) {
      schema += pick(nest_lines) + u"\r\n";
      const int statements = std::uniform_int_distribution<int>(0, 4)(random);
      for (int s = 0; s < statements; ++s) {
        schema += u"  " + pick(patterns);
        const int elements = std::uniform_int_distribution<int>(0, 4)(random);
        for (int e = 0; e < elements; ++e) schema += u" " + pick(actions);
        schema += u"\r\n";
      }
    }
    if (round % 3 == 0) schema += u"|\r\n" + pick(sources);  // convert the rest of the text too
    // Now and then a truncated schema.
    if (round % 5 == 4) schema.resize(std::uniform_int_distribution<size_t>(2, schema.size())(random));
    SCOPED_TRACE(to_utf8(schema));
    qocomp engine;
    auto console = std::make_shared<FakeConsole>();
    engine.give_write_method(console, u"D");
    set_message_box_hook([](const std::u16string&) {});
    int yields = 0;
    HookScope hook([&] {
      // Yields are throttled to one per few milliseconds: a schema that loops
      // forever (for instance one that recognises every "exc" and never ends
      // its text) is stopped by the host after a few of them.
      if (++yields == 5) engine.command_stop();
    });
    engine.Go(u"schema", schema, u"N", u"N");
    yields = 0;
    engine.Go(u"text", pick(sources), u"N", u"N");
    set_message_box_hook(nullptr);
    (console->all.find(u"E x c e p t i o n") != Text::npos ? reports : results)++;
  }
  EXPECT_GT(reports, 0);
  EXPECT_GT(results, 0);
}

}  // namespace
}  // namespace morvane
