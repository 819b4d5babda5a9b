// The entries and the layout of the linear listing, shared by every page.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "flow/flow.h"
#include "disasm/disasm.h"
#include "entries/entries.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "rom/rom.h"


// Starts from an empty model, so a second call leaves nothing of the first. The model keeps
// pointers to the workspace and its flow analysis, so both must outlive it. The order of steps
// matters: by_address is built on positions in entries, which the sort by name then changes.
void build_model(AtlasModel& model, const Workspace& workspace, int32_t image_nibbles) {
  model = AtlasModel();
  model.workspace = &workspace;
  model.image_nibbles = image_nibbles;
  const FlowAnalysis& flow = workspace_flow(workspace);
  model.flow = &flow;
  for (int table : {TABLE_SUPPORTED, TABLE_UNSUPPORTED})
    for_each_entry(workspace.entries(), table, [&](std::string_view name, int32_t address) {
      model.entries.push_back({std::string(name), address, table});
    });
  // The user's names, after the tables' ones at each address: one moment's
  // notes, the ones that the atlas records.
  model.notes = notes_document(workspace.notes());
  for (const Note& n : model.notes->set.notes)
    if (!n.name.empty()) model.entries.push_back({std::string(n.name), n.address, OTHER_NAMES});
  auto& by_address = model.by_address;
  // Entries with a negative address stay in entries but get no place in by_address or
  // named_addresses.
  for (size_t k = 0; k < model.entries.size(); ++k)
    if (model.entries[k].address >= 0) by_address.emplace_back(model.entries[k].address, static_cast<int>(k));
  // Compares addresses alone; being stable, it keeps names at one address in the order gathered:
  // supported, unsupported, then the user's.
  std::stable_sort(by_address.begin(), by_address.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& at : by_address)
    if (model.named_addresses.empty() || model.named_addresses.back() != at.first)
      model.named_addresses.push_back(at.first);
  std::vector<int32_t> commented;
  for (const Note& n : model.notes->set.notes)
    if (!n.comments.empty()) commented.push_back(n.address);
  // set_union needs both ranges ascending, so this relies on the notes coming in address order. An
  // address both named and commented comes out once.
  std::set_union(model.named_addresses.begin(), model.named_addresses.end(), commented.begin(), commented.end(),
                 std::back_inserter(model.line_starts));

  // The index of by_address now refers to file order; the name index wants
  // the entries sorted by name, so by_address follows them there.
  std::vector<int> order(model.entries.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const AtlasEntry& x = model.entries[a];
    const AtlasEntry& y = model.entries[b];
    if (x.name != y.name) return x.name < y.name;
    if (x.table != y.table) return x.table < y.table;
    return x.address < y.address;
  });
  // place is the inverse of order. Names C, A, B give order {1, 2, 0} and place {2, 0, 1}, so a
  // by_address index of 0 becomes 2, where C now stands.
  std::vector<int> place(order.size());
  std::vector<AtlasEntry> sorted;
  sorted.reserve(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    place[order[k]] = static_cast<int>(k);
    sorted.push_back(std::move(model.entries[order[k]]));
  }
  model.entries = std::move(sorted);
  for (auto& at : by_address) at.second = place[at.second];

  lay_out_code_pages(model, flow);
}

// Steps back from the first line start above the address: with lines at 0x11, 0x14, 0x17 and 0x1B,
// 0x1A gives 0x17. Outside the image it is -1.
int32_t line_holding(const AtlasModel& model, int32_t address) {
  if (address < 0 || address >= model.image_nibbles) return -1;
  auto it = std::upper_bound(model.lines.begin(), model.lines.end(), address);
  return it == model.lines.begin() ? -1 : *(it - 1);
}

// Has no result for "none": the address must not lie before the first span. One past the last
// span's end yields that last span.
const CodeSpan& span_holding(const AtlasModel& model, int32_t address) {
  auto it = std::upper_bound(model.spans.begin(), model.spans.end(), address,
                             [](int32_t a, const CodeSpan& span) { return a < span.start; });
  return *(it - 1);
}

bool is_named(const AtlasModel& model, int32_t address) {
  return std::binary_search(model.named_addresses.begin(), model.named_addresses.end(), address);
}

int32_t named_at_or_below(const AtlasModel& model, int32_t address) {
  auto it = std::upper_bound(model.named_addresses.begin(), model.named_addresses.end(), address);
  return it == model.named_addresses.begin() ? -1 : *(it - 1);
}

// Strictly above, where named_at_or_below counts the address itself: with names at 0xB, 0x100 and
// 0x300, 0xB gives 0x100 and 0x300 gives -1.
int32_t named_above(const AtlasModel& model, int32_t address) {
  auto it = std::upper_bound(model.named_addresses.begin(), model.named_addresses.end(), address);
  return it == model.named_addresses.end() ? -1 : *it;
}

std::vector<std::string> marked_names_at(const AtlasModel& model, int32_t address) {
  std::vector<std::string> names;
  const auto& by_address = model.by_address;
  // The -1 only fills the pair, since the comparison reads addresses alone.
  auto it = std::lower_bound(by_address.begin(), by_address.end(), std::make_pair(address, -1),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
  for (; it != by_address.end() && it->first == address; ++it) {
    const AtlasEntry& entry = model.entries[static_cast<size_t>(it->second)];
    names.push_back(table_mark(entry.table) + entry.name);
  }
  return names;
}

// Any table but the two named here gets "~", OTHER_NAMES included.
const char* table_mark(int table) {
  return table == TABLE_SUPPORTED ? "=" : table == TABLE_UNSUPPORTED ? "_" : "~";
}

// Escaping comes last, so it covers whatever typed_text_shown puts out.
std::string shown_name(const std::string& name) { return html_text(typed_text_shown(name.c_str())); }
