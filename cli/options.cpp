// Argument parsing of the morvane tool. Options may stand before or after the
// positional arguments; "--" ends the options; a lone "-" is a positional
// argument (standard input as SOURCE).
#include "options.h"

namespace morvane::cli {

namespace {

/// Splits "--name=value" into name and value; `has_value` says whether "=" was there.
void split_option(const std::string& arg, std::string& name, std::string& value, bool& has_value) {
  size_t eq = arg.find('=');
  has_value = eq != std::string::npos;
  name = has_value ? arg.substr(0, eq) : arg;
  value = has_value ? arg.substr(eq + 1) : std::string();
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string name, value;
    bool has_value = false;
    split_option(arg, name, value, has_value);
    auto take_value = [&](const char* what) {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs " + what;
        return false;
      }
      value = args[++i];
      return true;
    };
    auto no_value = [&] {
      if (!has_value) return true;
      error = "option " + name + " takes no value";
      return false;
    };
    if (name == "--console") {
      if (!take_value("a file name")) return false;
      if (value.empty()) {
        error = "option --console needs a file name";
        return false;
      }
      o.console = ConsoleTarget::file;
      o.console_file = value;
    } else if (name == "--encoding") {
      if (!take_value("utf8 or latin1")) return false;
      if (value != "utf8" && value != "latin1") {
        error = "unknown encoding '" + value + "' (utf8 or latin1)";
        return false;
      }
      o.encoding = value;
    } else if (name == "--quiet") {
      if (!no_value()) return false;
      o.console = ConsoleTarget::nowhere;
    } else if (name == "--no-save") {
      if (!no_value()) return false;
      o.no_save = true;
    } else if (name == "--debug") {
      if (!no_value()) return false;
      o.debug = true;
    } else if (name == "--web") {
      if (!no_value()) return false;
      o.web = true;
    } else if (name == "--version") {
      if (!no_value()) return false;
      o.version = true;
    } else if (name == "--help" || name == "-h") {
      if (!no_value()) return false;
      o.help = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (o.help || o.version) return true;
  if (positional.empty()) {
    error = "missing SCHEMA";
    return false;
  }
  if (positional.size() > 2) {
    error = "too many arguments: " + positional[2];
    return false;
  }
  o.schema = positional[0];
  if (o.schema == "-") {
    error = "SCHEMA must be a file; only SOURCE may be -";
    return false;
  }
  if (positional.size() == 2) {
    o.source = positional[1];
    o.has_source = true;
    if (o.source.empty()) {
      error = "empty SOURCE";
      return false;
    }
  }
  if (o.schema.empty()) {
    error = "empty SCHEMA";
    return false;
  }
  return true;
}

std::string usage_text() {
  return "Usage: morvane [OPTIONS] SCHEMA [SOURCE]\n"
         "Compile the schema file SCHEMA, then convert SOURCE with it.\n"
         "\n"
         "  SOURCE a file or folder  results are written under RESULT_FILES beside it\n"
         "                           (a FIFO, device or socket is refused)\n"
         "  SOURCE -                 standard input is converted and the result is\n"
         "                           written to standard output, nothing added\n"
         "  no SOURCE                the schema file itself is converted\n"
         "\n"
         "Options:\n"
         "  --console FILE           console output to FILE instead of standard error\n"
         "  --quiet                  no console output\n"
         "  --no-save                write no result files; the last result goes to\n"
         "                           standard output\n"
         "  --encoding utf8|latin1   how files become text (default utf8; any file\n"
         "                           round-trips byte for byte in both)\n"
         "  --debug                  trace the run on the console\n"
         "  --web                    console in web mode (HTML); results in web form\n"
         "  --version                print the version and exit\n"
         "  --help                   print this help and exit\n"
         "\n"
         "Exit status: 0 the run ended normally; 1 an error report ended a text or the\n"
         "run, writes failed or were refused, the console could not be written, or\n"
         "SCHEMA or SOURCE does not exist or is not a regular file (SOURCE: or a\n"
         "folder); 2 usage error; 130 interrupted (Ctrl-C stops the run cleanly;\n"
         "files already written stay whole).\n";
}

}  // namespace morvane::cli
