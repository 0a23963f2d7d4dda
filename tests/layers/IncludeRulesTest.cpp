// The layers as the includes see them: every #include of the tree, followed through the headers it reaches, is
// checked against a table of the edges the layers allow. The game's layers stand in one order (platform < catalogue
// < shell < play < ads < menu < app, play being gameplay/ and outcome/), each reaching only its own layer and those
// below; the backends reach only the engine; tests, tools, benchmarks and fuzz targets have rows of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The game's layers, lowest first; each may reach its own and every one before it.
const std::vector<std::vector<std::string>> kLayers = {
    {"platform/"}, {"catalogue/"}, {"shell/"}, {"gameplay/", "outcome/"}, {"ads/"}, {"menu/"}, {"app/"},
};
const std::string kBackends[] = {"platform/headless/", "platform/sdl/", "platform/web/"};

// The units of the layers up to and including the one that holds `unit`.
std::vector<std::string> UpTo(const std::string& unit) {
    std::vector<std::string> out;
    for (const auto& layer : kLayers) {
        out.insert(out.end(), layer.begin(), layer.end());
        if (std::find(layer.begin(), layer.end(), unit) != layer.end()) return out;
    }
    ADD_FAILURE() << "no layer " << unit;
    return out;
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A unit is the longest row key that starts a file's path; it may reach itself and what its row lists.
using Table = std::map<std::string, std::vector<std::string>>;

Table Rules() {
    Table t;
    for (const auto& layer : kLayers)
        for (const std::string& unit : layer) t[unit] = UpTo(unit);
    for (const std::string& backend : kBackends) t[backend] = {"platform/"};
    t["app/"] = Plus(UpTo("app/"), {"platform/headless/", "platform/sdl/", "platform/web/"});

    // Test support serves every level; what a test program reaches through it is checked on the test's own row.
    t["tests/support/"] = Plus(UpTo("app/"), {"platform/headless/", "platform/sdl/"});
    t["tests/platform/"] = {"platform/", "platform/headless/", "tests/support/"};
    t["tests/catalogue/"] = Plus(UpTo("catalogue/"), {"platform/headless/", "tests/support/"});
    t["tests/web/"] = {"platform/", "platform/web/"};
    t["tests/assets/"] = {"tools/audiogen/"};
    t["tests/layers/"] = {};
    t["tests/sdl/"] = Plus(UpTo("app/"), {"platform/headless/", "platform/sdl/", "tests/support/", "tools/chart/",
                                          "tools/chart/Render"});
    // Every other test folder: whole games on the headless backend, and the chart tool's checks.
    t["tests/"] = Plus(UpTo("app/"), {"platform/headless/", "tests/support/", "tools/chart/"});

    // The chart tool's checks build on the readers alone; its offline render runs a whole game on the SDL mixer, and
    // its main puts the two together.
    t["tools/chart/"] = UpTo("gameplay/");
    t["tools/chart/Render"] = Plus(UpTo("app/"), {"platform/headless/", "platform/sdl/", "tools/chart/"});
    t["tools/chart/main"] = Plus(t["tools/chart/Render"], {"tools/chart/Render"});
    t["tools/soak/"] = Plus(UpTo("app/"), {"platform/headless/"});
    t["tools/artgen/"] = {};
    t["tools/audiogen/"] = {};
    t["bench/"] = Plus(UpTo("app/"), {"platform/headless/", "platform/sdl/", "tests/support/"});
    t["fuzz/"] = Plus(UpTo("ads/"), {"platform/headless/", "tests/support/"});
    return t;
}

// The folders whose sources are read.
const std::string kFolders[] = {"platform", "catalogue", "shell", "gameplay", "outcome", "ads", "menu",
                                "app",      "tools",     "tests", "bench",    "fuzz"};

// Sources by path from the tree's root, with their text.
using Tree = std::map<std::string, std::string>;

struct Finding {
    std::string text;
};

class IncludeGraph {
public:
    IncludeGraph(const Tree& tree, const Table& rules) : tree_(tree), rules_(rules) {
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
        for (const auto& [path, text] : tree_) {
            std::istringstream lines(text);
            std::string line;
            int number = 0;
            while (std::getline(lines, line)) {
                ++number;
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const bool quoted = m[1] == "\"";
                const std::string target = Resolve(path, m[2], quoted);
                if (target.empty()) {
                    if (quoted)
                        findings_.push_back({path + ":" + std::to_string(number) + ": cannot find \"" +
                                             std::string(m[2]) + "\" in the tree"});
                    continue;
                }
                edges_[path].push_back(target);
                ++includes_;
            }
        }
    }

    // The unit of a path: the longest row key it starts with ("" when none does).
    [[nodiscard]] std::string Unit(const std::string& path) const {
        std::string best;
        for (const auto& [key, may] : rules_)
            if (path.compare(0, key.size(), key) == 0 && key.size() > best.size()) best = key;
        return best;
    }

    // Every file that reaches a unit its row does not allow, with the chain of includes that gets there.
    [[nodiscard]] std::vector<Finding> Check() const {
        std::vector<Finding> out = findings_;
        for (const auto& [path, text] : tree_) {
            const std::string unit = Unit(path);
            if (unit.empty()) {
                out.push_back({path + ": no row of the table holds it"});
                continue;
            }
            const std::vector<std::string>& may = rules_.at(unit);
            std::map<std::string, std::string> from;   // each reached file and the file that included it
            std::deque<std::string> queue{path};
            from[path] = "";
            std::set<std::string> reported;
            while (!queue.empty()) {
                const std::string at = queue.front();
                queue.pop_front();
                auto e = edges_.find(at);
                if (e == edges_.end()) continue;
                for (const std::string& next : e->second) {
                    if (from.count(next)) continue;
                    from[next] = at;
                    const std::string reached = Unit(next);
                    if (reached != unit && std::find(may.begin(), may.end(), reached) == may.end()) {
                        if (reported.insert(reached).second) out.push_back({path + " reaches " + reached + ": " + Chain(from, next)});
                        continue;   // one finding per wrong unit; what lies past it is that unit's own row
                    }
                    queue.push_back(next);
                }
            }
        }
        return out;
    }

    [[nodiscard]] size_t Includes() const { return includes_; }
    [[nodiscard]] bool Includes(const std::string& from, const std::string& to) const {
        auto e = edges_.find(from);
        return e != edges_.end() && std::find(e->second.begin(), e->second.end(), to) != e->second.end();
    }

private:
    // A quoted name is looked for beside the file, from the root, then from tests/ (the test programs' second
    // include root); a name in angle brackets counts only when it names a file of the tree from the root.
    [[nodiscard]] std::string Resolve(const std::string& path, const std::string& name, bool quoted) const {
        std::vector<std::string> candidates;
        if (quoted) candidates.push_back((fs::path(path).parent_path() / name).lexically_normal().generic_string());
        candidates.push_back(fs::path(name).lexically_normal().generic_string());
        if (quoted) candidates.push_back(("tests" / fs::path(name)).lexically_normal().generic_string());
        for (const std::string& c : candidates)
            if (tree_.count(c)) return c;
        return "";
    }

    static std::string Chain(const std::map<std::string, std::string>& from, std::string at) {
        std::vector<std::string> chain;
        for (; !at.empty(); at = from.at(at)) chain.push_back(at);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) out += (out.empty() ? "" : " -> ") + *it;
        return out;
    }

    const Tree& tree_;
    const Table& rules_;
    std::map<std::string, std::vector<std::string>> edges_;
    std::vector<Finding> findings_;
    size_t includes_ = 0;
};

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const std::string& folder : kFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            tree[fs::relative(entry.path(), root).generic_string()] = text.str();
        }
    }
    return tree;
}

std::string Joined(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += f.text + "\n";
    return out;
}

TEST(IncludeRules, TheTreeKeepsToTheTable) {
    const Tree tree = ReadTree(KF_SOURCE_DIR);
    const Table rules = Rules();
    const IncludeGraph graph(tree, rules);
    // The scan read the tree: every folder has sources, and the composition root's includes were found.
    for (const std::string& folder : kFolders)
        EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const auto& f) { return f.first.rfind(folder + "/", 0) == 0; }))
            << folder;
    EXPECT_TRUE(graph.Includes("app/Game.cpp", "app/Game.h"));
    EXPECT_TRUE(graph.Includes("app/Game.cpp", "gameplay/GamePlayManager.h"));
    const std::vector<Finding> findings = graph.Check();
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// Small trees whose answer is known: the allowed edges pass, each wrong way is found, through headers too.
TEST(IncludeRules, SmallTreesShowEveryKindOfWrongWay) {
    struct Case {
        const char* what;
        Tree tree;
        std::vector<std::string> found;   // the start of each finding, in order
    };
    const std::vector<Case> cases = {
        {"downward and within a layer",
         {{"gameplay/A.cpp", "#include \"gameplay/A.h\"\n#include \"outcome/B.h\"\n#include \"shell/C.h\"\n"},
          {"gameplay/A.h", ""}, {"outcome/B.h", "#include \"gameplay/A.h\"\n"}, {"shell/C.h", "#include \"catalogue/D.h\"\n"},
          {"catalogue/D.h", "#include <vector>\n"}},
         {}},
        {"a lower layer including a higher one",
         {{"shell/Loader.cpp", "#include \"gameplay/GamePlayManager.h\"\n"}, {"gameplay/GamePlayManager.h", ""}},
         {"shell/Loader.cpp reaches gameplay/: shell/Loader.cpp -> gameplay/GamePlayManager.h"}},
        {"the engine including a backend or the game",
         {{"platform/Engine.cpp", "#include \"platform/sdl/SdlApp.h\"\n#include <menu/X.h>\n"},
          {"platform/sdl/SdlApp.h", "#include \"platform/Engine.h\"\n"}, {"platform/Engine.h", ""}, {"menu/X.h", ""}},
         {"platform/Engine.cpp reaches platform/sdl/", "platform/Engine.cpp reaches menu/"}},
        {"a wrong way through a header of the same layer",
         {{"catalogue/DataManager.cpp", "#include \"catalogue/DataManager.h\"\n"},
          {"catalogue/DataManager.h", "#include \"menu/ListLevelV2.h\"\n"}, {"menu/ListLevelV2.h", ""}},
         {"catalogue/DataManager.cpp reaches menu/: catalogue/DataManager.cpp -> catalogue/DataManager.h -> "
          "menu/ListLevelV2.h",
          "catalogue/DataManager.h reaches menu/"}},
        {"an engine test reaching the game through test support",
         {{"tests/platform/T.cpp", "#include \"support/TestEngine.h\"\n#include \"support/GameFixture.h\"\n"},
          {"tests/support/TestEngine.h", "#include \"platform/headless/HeadlessAudio.h\"\n"},
          {"platform/headless/HeadlessAudio.h", ""},
          {"tests/support/GameFixture.h", "#include \"app/Game.h\"\n"}, {"app/Game.h", ""}},
         {"tests/platform/T.cpp reaches app/: tests/platform/T.cpp -> tests/support/GameFixture.h -> app/Game.h"}},
        {"the chart tool's checks and its render",
         {{"tools/chart/ChartTools.h", "#include \"app/PlayScreen.h\"\n"},
          {"tools/chart/Render.cpp", "#include \"app/Game.h\"\n#include \"platform/sdl/NoteMixer.h\"\n"},
          {"app/PlayScreen.h", ""}, {"app/Game.h", ""}, {"platform/sdl/NoteMixer.h", ""}},
         {"tools/chart/ChartTools.h reaches app/"}},
        {"a name that is nowhere in the tree",
         {{"menu/ShopManager.cpp", "#include \"menu/Gone.h\"\n#include <gtest/gtest.h>\n"}},
         {"menu/ShopManager.cpp:1: cannot find \"menu/Gone.h\""}},
        {"a file outside every row",
         {{"scratch/Notes.cpp", ""}},
         {"scratch/Notes.cpp: no row"}},
    };
    const Table rules = Rules();
    for (const Case& c : cases) {
        const std::vector<Finding> findings = IncludeGraph(c.tree, rules).Check();
        ASSERT_EQ(findings.size(), c.found.size()) << c.what << "\n" << Joined(findings);
        for (size_t i = 0; i < findings.size(); ++i)
            EXPECT_EQ(findings[i].text.rfind(c.found[i], 0), 0u) << c.what << ": " << findings[i].text;
    }
}

}  // namespace
