// Argument parsing of the morvane tool (getopt_long). Options may stand before
// or after the positional arguments; short options bundle ("-qo out"); "--"
// ends the options; a lone "-" is a positional argument (standard input as SOURCE).
#include "options.h"

#include <fnmatch.h>
#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvane::cli {

namespace {

// Long-only codes start at 256, so they can never equal a short option letter or the '?' and ':'
// that getopt_long returns for errors; each one lands in its own case of parse_options.
enum LongOnly : int {
  kConsole = 256,
  kSilent,
  kNoSave,
  kEncoding,
  kDebug,
  kWeb,
  kVersion,
  kCheck,
  kInclude,
  kExclude,
  kShard,
  kChanged,
};

// The long names of -q, -h, -o, -D and -j carry the letter itself as their code, so both spellings
// reach the same case. The all-null entry ends the table for getopt_long and for the scan in
// long_name_of.
const option kLongOptions[] = {
    {"console", required_argument, nullptr, kConsole},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, kSilent},
    {"no-save", no_argument, nullptr, kNoSave},
    {"encoding", required_argument, nullptr, kEncoding},
    {"debug", no_argument, nullptr, kDebug},
    {"web", no_argument, nullptr, kWeb},
    {"version", no_argument, nullptr, kVersion},
    {"help", no_argument, nullptr, 'h'},
    {"check", no_argument, nullptr, kCheck},
    {"output", required_argument, nullptr, 'o'},
    {"define", required_argument, nullptr, 'D'},
    {"include", required_argument, nullptr, kInclude},
    {"exclude", required_argument, nullptr, kExclude},
    {"shard", required_argument, nullptr, kShard},
    {"jobs", required_argument, nullptr, 'j'},
    {"changed", no_argument, nullptr, kChanged},
    {nullptr, 0, nullptr, 0},
};
// The leading '+' makes getopt_long stop at the first positional argument instead of reordering
// argv, which the loop in parse_options relies on. The ':' after it makes a missing value come
// back as ':' rather than '?'. Letters followed by ':' (o, D and j) take a value.
constexpr const char* kShortOptions = "+:qho:D:j:";

/// What a value-taking option needs, for the message when it is missing.
const char* needs(int code) {
  // Consulted only in the ':' case, with the option code that getopt_long leaves in optopt; a code
  // not listed here gets the generic wording.
  switch (code) {
    case kConsole: return "a file name";
    case kEncoding: return "utf8 or latin1";
    case 'o': return "a folder";
    case 'D': return "NAME=VALUE";
    case kInclude:
    case kExclude: return "a pattern";
    case kShard: return "K/N";
    case 'j': return "a number";
    default: return "a value";
  }
}

/// A whole decimal number of at most 9 digits, nothing around it.
bool read_count(const std::string& text, int64_t& value) {
  // At most nine digits keeps the value below 10^9, so strtoll cannot overflow. Signs, spaces and
  // an empty text are refused, while leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

/// The option as written in argv[at] ("--name" without its value, or "-x").
std::string written_name(const std::string& arg, int short_code) {
  // For a long option, the text typed up to any '=' is kept, so an abbreviation such as "--out=x"
  // is reported as "--out". A short option is rebuilt from its code because arg may be a bundle
  // like "-qo".
  if (arg.rfind("--", 0) == 0) return arg.substr(0, arg.find('='));
  return std::string("-") + static_cast<char>(short_code);
}

// Maps an option code back to its first long name in kLongOptions, so 'o' gives "--output"; a code
// without a long entry comes back as "-" plus the letter.
std::string long_name_of(int code) {
  for (const option* o = kLongOptions; o->name; ++o)
    if (o->val == code) return std::string("--") + o->name;
  return std::string("-") + static_cast<char>(code);
}

}  // namespace

// Fills o as the options appear, so a repeated option overwrites a single value (--shard, -j, -o,
// --encoding) and appends to a list (-D, --include, --exclude). The positional arguments are
// checked only after every option has been read.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
  // Options and positional arguments are taken apart in one pass: getopt is run
  // in its "stop at the first positional" mode, again after each positional.
  std::vector<std::string> positional;
  // getopt_long treats argv[0] as the program name and starts at index 1, so a name is put in
  // front. argv points into the strings of store, which must neither change size nor go out of
  // scope while getopt_long runs.
  std::vector<std::string> store{"morvane"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(store.size());

  // opterr = 0 silences getopt_long's own messages, because every error is worded here; optind = 1
  // starts the scan right after the program name.
  opterr = 0;
  optind = 1;
  bool shard_given = false;
  while (optind < argc) {
    // The index of the argument about to be read; it locates the option's text for messages and
    // tells a "--" apart from a positional.
    const int before = optind;
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    // In '+' mode, -1 comes either at a positional, with optind left on it, or at "--", which
    // getopt_long steps over, so optind moves past before. A lone "-" counts as a positional. For
    // "S -q F" the calls give -1 at S, then 'q', then -1 at F.
    if (c == -1) {
      // A positional, or "--" (everything after it is positional).
      if (optind > before && std::strcmp(argv[before], "--") == 0) {
        // Everything after "--" is positional, even text that starts with "-".
        for (int i = optind; i < argc; ++i) positional.emplace_back(argv[i]);
        break;
      }
      positional.emplace_back(argv[optind]);
      ++optind;
      // Restart getopt's scanning of bundled short options after a positional.
      continue;
    }
    // In a bundle such as "-qo out", both 'q' and 'o' come from the same argument, so arg is "-qo"
    // for both.
    const std::string arg = argv[before];
    // optarg is null for an option without a value, which then reads as an empty value.
    const std::string value = optarg ? optarg : "";
    switch (c) {
      case '?': {
        // getopt_long reports a value given to a no-value long option ("--quiet=1") with optopt
        // set to that option's code, and an unknown or ambiguous long name with optopt set to 0;
        // the first branch tells the two apart.
        if (optopt != 0 && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
          error = "option " + written_name(arg, optopt) + " takes no value";
        } else if (arg.rfind("--", 0) == 0) {
          error = "unknown option " + arg.substr(0, arg.find('='));
        } else {
          error = std::string("unknown option -") + static_cast<char>(optopt);
        }
        return false;
      }
      case ':':
        // A missing value is reported by name: "--output" at the end appears as written, and "-o"
        // by its long name, so both give "option --output needs a folder".
        error = "option " + (arg.rfind("--", 0) == 0 ? written_name(arg, optopt) : long_name_of(optopt)) + " needs " +
                needs(optopt);
        return false;
      case kConsole:
        // An empty value ("--console=" or an empty argument) is not a missing one, so getopt_long
        // accepts it and it is refused here.
        if (value.empty()) {
          error = "option --console needs a file name";
          return false;
        }
        o.console = ConsoleTarget::file;
        o.console_file = value;
        break;
      case 'q':
        // -q only lowers full output, so it never undoes --silent, whichever of the two comes
        // first.
        if (o.verbosity == Verbosity::full) o.verbosity = Verbosity::quiet;
        break;
      case kSilent: o.verbosity = Verbosity::silent; break;
      case kNoSave: o.no_save = true; break;
      case kEncoding:
        // The match is exact and case-sensitive, so "UTF8" is refused.
        if (value != "utf8" && value != "latin1") {
          error = "unknown encoding '" + value + "' (utf8 or latin1)";
          return false;
        }
        o.encoding = value;
        break;
      case kDebug: o.debug = true; break;
      case kWeb: o.web = true; break;
      case kVersion: o.version = true; break;
      case 'h': o.help = true; break;
      case kCheck: o.check = true; break;
      case 'o':
        if (value.empty()) {
          error = "option --output needs a folder";
          return false;
        }
        o.output_dir = value;
        break;
      case 'D': {
        const size_t eq = value.find('=');
        // The text is split at its first '=': NAME must be non-empty, while VALUE may be empty or
        // contain more '='. "A=b=c" gives A and "b=c", and "=x" is refused. Repeated names are all
        // kept, in order.
        if (eq == std::string::npos || eq == 0) {
          error = "option -D needs NAME=VALUE: " + value;
          return false;
        }
        o.defines.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        break;
      }
      case kShard: {
        const size_t slash = value.find('/');
        int64_t k = 0, n = 0;
        if (slash == std::string::npos || !read_count(value.substr(0, slash), k) ||
            !read_count(value.substr(slash + 1), n) || n < 1 || k >= n) {
          error = "option --shard needs K/N with 0 <= K < N: " + value;
          return false;
        }
        o.shard_index = k;
        o.shard_count = n;
        shard_given = true;
        break;
      }
      case 'j': {
        int64_t n = 0;
        // Accepts 0 through kMaxJobs inclusive; the nine-digit limit of read_count applies first,
        // so "9999999999" fails there.
        if (!read_count(value, n) || n > kMaxJobs) {
          error = "option --jobs needs a number from 0 to " + std::to_string(kMaxJobs) + ": " + value;
          return false;
        }
        o.jobs = static_cast<long>(n);
        break;
      }
      case kChanged: o.changed = true; break;
      case kInclude: o.includes.push_back(value); break;
      case kExclude: o.excludes.push_back(value); break;
      // Reached only by a code in the option tables that has no case above.
      default: error = "unknown option " + arg; return false;
    }
  }

  // --help and --version need no SCHEMA, so the positional checks are skipped; errors in the
  // options have already failed above.
  if (o.help || o.version) return true;
  if (positional.empty()) {
    error = "missing SCHEMA";
    return false;
  }
  o.schema = positional[0];
  if (o.schema == "-") {
    error = "SCHEMA must be a file; only SOURCE may be -";
    return false;
  }
  if (o.schema.empty()) {
    error = "empty SCHEMA";
    return false;
  }
  // Every positional after the first is a SOURCE, in order; having none at all is allowed.
  o.sources.assign(positional.begin() + 1, positional.end());
  bool seen_stdin = false;
  for (const auto& s : o.sources) {
    if (s.empty()) {
      error = "empty SOURCE";
      return false;
    }
    // At most one SOURCE may be "-".
    if (s == "-") {
      if (seen_stdin) {
        error = "standard input (-) given twice";
        return false;
      }
      seen_stdin = true;
    }
  }
  // Shards split the files of disk SOURCEs; a text that is not on disk, or a
  // result that goes to standard output, cannot be split.
  if ((shard_given || o.jobs != 1) && !o.check) {
    const char* what = shard_given ? "--shard" : "--jobs";
    if (o.sources.empty()) {
      error = std::string(what) + " needs a SOURCE file or folder";
      return false;
    }
    if (seen_stdin) {
      error = std::string("standard input (-) cannot be split by ") + what;
      return false;
    }
    if (o.no_save) {
      error = std::string("--no-save cannot be split by ") + what;
      return false;
    }
  }
  // --changed compares the results on disk with their files.
  if (o.changed && o.no_save && !o.check) {
    error = "--changed needs results on disk: it cannot go with --no-save";
    return false;
  }
  // The message names only the first SOURCE given.
  if (o.check && !o.sources.empty()) {
    error = "--check takes SCHEMA only: " + o.sources[0];
    return false;
  }
  return true;
}

bool glob_matches(const std::string& glob, const std::string& path) {
  if (glob.find('/') != std::string::npos) return ::fnmatch(glob.c_str(), path.c_str(), 0) == 0;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return ::fnmatch(glob.c_str(), name.c_str(), 0) == 0;
}

// The text is written by hand and not built from kLongOptions, so an option added to the parser
// also needs its own lines here.
std::string usage_text() {
  return "Usage: morvane [OPTIONS] SCHEMA [SOURCE...]\n"
         "Compile the schema file SCHEMA, then convert each SOURCE with it, in order.\n"
         "\n"
         "  SOURCE a file or folder  results are written under RESULT_FILES beside it\n"
         "                           (or under DIR with -o; a FIFO, device or socket\n"
         "                           is refused)\n"
         "  SOURCE -                 standard input is converted and the result is\n"
         "                           written to standard output, nothing added\n"
         "  no SOURCE                the schema file itself is converted\n"
         "\n"
         "Options:\n"
         "  -o, --output DIR         results beneath DIR instead of RESULT_FILES beside\n"
         "                           each source (DIR is made when missing)\n"
         "  -D, --define NAME=VALUE  set the schema variable NAME after the schema is\n"
         "                           compiled, before the first SOURCE (repeatable)\n"
         "      --include GLOB       convert only the files of a folder that match GLOB\n"
         "                           (repeatable; matched below the source folder)\n"
         "      --exclude GLOB       skip the files that match GLOB (repeatable)\n"
         "      --shard K/N          convert only shard K of N (0 <= K < N): the files\n"
         "                           whose position in the walk, counted across all\n"
         "                           SOURCEs, is K modulo N; several shards together\n"
         "                           give the whole result (see docs/scaling.md)\n"
         "  -j, --jobs N             run N shard processes of this command at once\n"
         "                           (default 1; 0: one per core); their console text\n"
         "                           is merged file by file in walk order\n"
         "      --changed            convert only the files whose result is missing or\n"
         "                           older than the file, the schema or a file the\n"
         "                           schema includes; the others are skipped and\n"
         "                           counted (see docs/scaling.md)\n"
         "      --check              compile SCHEMA only: print its warnings and errors,\n"
         "                           convert and write nothing (exit 0 clean, 1 error,\n"
         "                           3 warnings only)\n"
         "  -q, --quiet              no console output but failures: error reports,\n"
         "                           warnings, refused or failed writes\n"
         "      --silent             no output on standard error at all\n"
         "      --console FILE       console output to FILE instead of standard error\n"
         "      --no-save            write no result files; the last result goes to\n"
         "                           standard output\n"
         "      --encoding utf8|latin1  how files become text (default utf8; any file\n"
         "                           round-trips byte for byte in both)\n"
         "      --debug              trace the run on the console\n"
         "      --web                console in web mode (HTML); results in web form\n"
         "      --version            print the version and exit\n"
         "  -h, --help               print this help and exit\n"
         "\n"
         "Each error report is followed on standard error by a line\n"
         "FILE:LINE:COL: error: MESSAGE; schema warnings read FILE:LINE:COL: warning: ...\n"
         "\n"
         "Exit status: 0 the run ended normally; 1 an error report ended a text or the\n"
         "run, writes failed or were refused, the console could not be written, or\n"
         "SCHEMA or a SOURCE does not exist or is not a regular file (SOURCE: or a\n"
         "folder); 2 usage error; 3 --check found warnings only; 130 interrupted\n"
         "(Ctrl-C stops the run cleanly; files already written stay whole). With\n"
         "several SOURCEs the worst status counts.\n"
         "\n"
         "Web host: 'morvane serve' serves a page and a JSON API to convert in a browser\n"
         "('morvane serve --help' lists its options).\n"
         "\n"
         "The guide: docs/guide/ of the morvane sources; the manual page: morvane(1).\n";
}

}  // namespace morvane::cli
