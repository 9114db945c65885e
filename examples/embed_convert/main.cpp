// A program that converts with the morvane library: standard input through a
// schema to standard output. Without arguments the schema is the three-line
// filter below (every word on a line of its own, in upper case); with one
// argument it is that schema file. Messages go to standard error; the exit
// status is 0 when the conversion had no error, 1 otherwise.
#include <morvane/convert.h>

#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: embed_convert [SCHEMA] < input > output\n";
    return 2;
  }
  const morvane::Schema schema = argc == 2 ? morvane::Schema::compile_file(argv[1])
                                           : morvane::Schema::compile(
                                                 "\\\\\n"
                                                 "-a  .w :.U :.& :\"\\n\"\n"
                                                 "  .eot :.end\n");
  for (const auto& d : schema.diagnostics()) std::cerr << "schema: " << d.number << ": " << d.message << '\n';
  if (!schema.ok()) return 1;

  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  morvane::Options options;
  options.name = "stdin";
  options.console = [](std::string_view) {};  // the engine's banners are not wanted here
  const morvane::Result result = morvane::convert(schema, input, options);
  std::cout << result.text;
  for (const auto& d : result.diagnostics) std::cerr << d.number << ": " << d.message << '\n';
  return result.ok() ? 0 : 1;
}
