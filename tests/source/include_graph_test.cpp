// The native sources' include graph stays one-way: no header or source pair reaches itself again
// through its includes, and no folder of src/ does. A loop would tie every unit on it into one
// piece that can only be read, built and changed together; scripts/check-layers then says which
// floor each folder stands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(QUILLSTEAD_SOURCE_DIR) / "src";

// Each source file under `root` by its path there, with the files under `root` it includes, read
// by the layer check's own reader (scripts/check-layers --includes), so the two checks see every
// spelling the compiler takes alike.
std::map<std::string, std::vector<std::string>> include_lines(const fs::path& root = kSource) {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".in")) continue;
    std::string name = entry.path().lexically_relative(root).generic_string();
    if (extension == ".in") name.resize(name.size() - 3);  // a configured header is included by its output name
    files[name];
  }
  const auto listing = quill::testing::run_command("bash '" + (fs::path(QUILLSTEAD_SOURCE_DIR) / "scripts/check-layers").string() +
                                                   "' --includes '" + root.string() + "'");
  EXPECT_EQ(listing.status, 0) << listing.output;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const auto file = files.find(line.substr(0, tab));
    if (file != files.end()) file->second.push_back(line.substr(tab + 1));
  }
  return files;
}

using Graph = std::map<std::string, std::set<std::string>>;

// The include graph with every file replaced by its node: a node's includes of itself are dropped,
// and includes of generated or outside files are left out.
Graph graph_of(const std::function<std::string(const std::string&)>& node_of, const fs::path& root = kSource) {
  const auto files = include_lines(root);
  Graph graph;
  for (const auto& [file, targets] : files) {
    std::set<std::string>& edges = graph[node_of(file)];
    for (const std::string& target : targets) {
      if (!files.contains(target)) continue;
      if (node_of(target) != node_of(file)) edges.insert(node_of(target));
    }
  }
  return graph;
}

// The groups of more than one node that reach each other (Tarjan's strongly connected components).
std::vector<std::vector<std::string>> loops(const Graph& graph) {
  std::map<std::string, int> index;
  std::map<std::string, int> low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<std::vector<std::string>> groups;
  int counter = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    index[node] = low[node] = counter++;
    stack.push_back(node);
    on_stack.insert(node);
    const auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (!index.contains(next)) {
          visit(next);
          low[node] = std::min(low[node], low[next]);
        } else if (on_stack.contains(next)) {
          low[node] = std::min(low[node], index[next]);
        }
      }
    }
    if (low[node] != index[node]) return;
    std::vector<std::string> group;
    std::string member;
    do {
      member = stack.back();
      stack.pop_back();
      on_stack.erase(member);
      group.push_back(member);
    } while (member != node);
    std::sort(group.begin(), group.end());
    if (group.size() > 1) groups.push_back(std::move(group));
  };
  for (const auto& [node, edges] : graph) {
    if (!index.contains(node)) visit(node);
  }
  return groups;
}

std::string without_extension(const std::string& file) { return fs::path(file).replace_extension().generic_string(); }

// A folder of src/; a file at the top of src/ is a floor of its own, as scripts/check-layers has it.
std::string folder_of(const std::string& file) {
  const auto slash = file.find('/');
  return slash == std::string::npos ? without_extension(file) : file.substr(0, slash);
}

struct Granularity {
  const char* name;
  std::string (*node_of)(const std::string&);
};

void PrintTo(const Granularity& granularity, std::ostream* out) { *out << granularity.name; }

class IncludeGraph : public testing::TestWithParam<Granularity> {};

TEST_P(IncludeGraph, HasNoLoop) {
  const Graph graph = graph_of(GetParam().node_of);
  ASSERT_GT(graph.size(), 5u) << "no sources found under " << kSource;
  EXPECT_EQ(loops(graph), std::vector<std::vector<std::string>>{});
}

// A header and its source are one unit: the header's includes and the source's are the unit's.
INSTANTIATE_TEST_SUITE_P(Source, IncludeGraph,
                         testing::Values(Granularity{"units", without_extension}, Granularity{"folders", folder_of}),
                         [](const testing::TestParamInfo<Granularity>& info) { return std::string(info.param.name); });

// A loop closed by any spelling of an include is a loop: on a small tree of two folders whose
// first file includes the second plainly, the second's include back is written each way.
TEST(IncludeGraphReading, SeesEverySpellingOfAnInclude) {
  const char* const spellings[] = {
      "#include \"a/first.h\"\n",  "#include <a/first.h>\n",         "  #include \"a/first.h\"\n",
      "#  include <a/first.h>\n",   "#include\"a/first.h\" // back\n", "#ifdef X\n\t# include \"a/first.h\"\n#endif\n",
      "#include \"../a/first.h\"\n", "#include \"b/../a/first.h\"\n", "%:include \\\n <a/first.h>\n",
  };
  for (const char* spelling : spellings) {
    quill::testing::TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    std::ofstream(dir.path() / "a/first.h") << "#pragma once\n#include \"b/second.h\"\n#include <string>\n";
    std::ofstream(dir.path() / "b/second.h") << "#pragma once\n" << spelling;
    EXPECT_EQ(loops(graph_of(folder_of, dir.path())), (std::vector<std::vector<std::string>>{{"a", "b"}})) << spelling;
  }
}

}  // namespace
