/*
 * Splits a filter text at semicolons and rebuilds each usable item with a leading dot, copying
 * characters only for items that are kept.
 */
#include "Importer/FilterExtensions.h"

namespace ML {

std::vector<Pilvart::UTF16String> ExtensionsFromFilterText(const Pilvart::UTF16String& inFilter) {
  std::vector<Pilvart::UTF16String> extensions;
  size_t start = 0;
  while (start <= inFilter.size()) {
    size_t end = inFilter.find(u';', start);
    if (end == Pilvart::UTF16String::npos) end = inFilter.size();
    std::u16string_view item(inFilter.data() + start, end - start);
    // Advancing before the checks lets continue go on to the next item. After the last item start
    // is size + 1, which ends the loop.
    start = end + 1;

    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!item.empty() && blank(item.front())) item.remove_prefix(1);
    while (!item.empty() && blank(item.back())) item.remove_suffix(1);
    if (!item.empty() && item.front() == u'*') item.remove_prefix(1);
    if (!item.empty() && item.front() == u'.') item.remove_prefix(1);
    // An item such as *.* has lost its star and dot by now and is dropped for the * that remains.
    if (item.empty() || item.find_first_of(u"*?") != std::u16string_view::npos) continue;
    extensions.push_back(u"." + Pilvart::UTF16String(item));
  }
  return extensions;
}

}  // namespace ML
