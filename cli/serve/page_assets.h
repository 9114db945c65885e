// The page of the web host, carried in the binary: cli/serve/page/ as it was
// when the tool was built (cmake/EmbedFiles.cmake writes the definitions).
#pragma once

#include <string_view>

namespace morvane::serve::page {

std::string_view index_html();
std::string_view style_css();
std::string_view app_js();

}  // namespace morvane::serve::page
