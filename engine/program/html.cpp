// The console HTML encoding. (Placeholder: the exact encoding lands with the output module.)
#include "engine/program/html.h"

namespace morvane {

Text html(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace morvane
