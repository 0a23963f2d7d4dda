// The Update walk over the components of active objects: creation order, and what a hook that activates,
// deactivates, adds or destroys during the walk does to the rest of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestEngine.h"

namespace kf {
namespace {

std::vector<std::string> updates;

class Named : public Component {
public:
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
    std::function<void()> once;   // run in the next Update, then dropped
protected:
    void Update() override {
        updates.push_back(name);
        if (once) {
            auto f = std::move(once);
            once = nullptr;
            f();
        }
    }
};

class UpdateOrder : public ::testing::Test {
protected:
    void SetUp() override { updates.clear(); }
    std::vector<std::string> Frame() {
        updates.clear();
        t.Frames(1);
        return updates;
    }
    test::TestEngine t;
};

TEST_F(UpdateOrder, CreationOrderHoldsWhateverTheHierarchyAndActivationOrder) {
    GameObject* late = t->CreateRoot("Late", false);
    GameObject* early = t->CreateRoot("Early");
    auto* a = early->AddComponent<Named>("a");
    auto* b = late->AddComponent<Named>("b");
    GameObject* child = early->AddChild("Child", false);
    child->AddComponent<Named>("c");
    (void)a;
    (void)b;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a"}));
    child->SetActive(true);
    late->SetActive(true);   // activated after the child, made before it
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "b", "c"}));
    late->SetSiblingIndex(1);
    child->SetParent(late);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "b", "c"})) << "moves in the hierarchy change nothing";
    b->enabled = false;
    early->SetActive(false);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"c"}));
    b->enabled = true;
    early->SetActive(true);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UpdateOrder, AHookThatChangesTheSceneMidWalk) {
    GameObject* first = t->CreateRoot("First", false);
    auto* f = first->AddComponent<Named>("first");
    auto* m = t->CreateRoot("Middle")->AddComponent<Named>("middle");
    GameObject* last = t->CreateRoot("Last", false);
    last->AddComponent<Named>("last");
    Frame();

    m->once = [&] { first->SetActive(true); last->SetActive(true); };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"middle", "last"}))
        << "activated during the walk: a later one is reached this frame, an earlier one from the next";
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle", "last"}));

    f->once = [&] { last->SetActive(false); };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle"})) << "deactivated before its turn: skipped";

    last->SetActive(true);
    m->once = [&] { last->Destroy(); };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle"})) << "destroyed before its turn: skipped";
    EXPECT_EQ(t->Find("Last"), nullptr);

    m->once = [&] {
        t->CreateRoot("New")->AddComponent<Named>("new");
        m->gameObject->AddComponent<Named>("added");
    };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle"})) << "made during the walk: from the next frame";
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle", "new", "added"}));

    // Deactivating and reactivating the running component's own object, and one before it, keeps the walk on.
    m->once = [&] {
        first->SetActive(false);
        m->gameObject->SetActive(false);
        m->gameObject->SetActive(true);
        first->SetActive(true);
    };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"first", "middle", "new", "added"}));
}

// No Update of its own: it only starts, and after that the walk passes it by.
class StartOnly : public Component {
public:
    explicit StartOnly(std::string n) : name(std::move(n)) {}
    std::string name;
protected:
    void Start() override { updates.push_back("start " + name); }
};

// Starts and updates, so the two kinds can be told apart in one list.
class Both : public Named {
public:
    using Named::Named;
protected:
    void Start() override { updates.push_back("start " + name); }
};

TEST_F(UpdateOrder, AComponentWithoutUpdateStartsInItsTurnAndThenLeavesTheWalk) {
    GameObject* first = t->CreateRoot("First");
    first->AddComponent<Named>("a");
    GameObject* middle = t->CreateRoot("Middle");
    auto* s = middle->AddComponent<StartOnly>("s");
    s->enabled = false;
    t->CreateRoot("Last")->AddComponent<Both>("b");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "start b", "b"})) << "a disabled one does not start";
    EXPECT_EQ(t->UpdateWalkSize(), 3u) << "it has not reached its default Update yet";

    s->enabled = true;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "start s", "b"})) << "started between its neighbours";
    EXPECT_EQ(t->UpdateWalkSize(), 2u);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "b"}));

    // Deactivated and activated again, disabled and enabled: it never comes back, nor starts twice.
    middle->SetActive(false);
    middle->SetActive(true);
    s->enabled = false;
    s->enabled = true;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t->UpdateWalkSize(), 2u);
}

TEST_F(UpdateOrder, EditsDuringAnUpdateKeepCreationOrderWithBothKinds) {
    GameObject* early = t->CreateRoot("Early");
    early->AddComponent<Named>("e");
    GameObject* runnerObject = t->CreateRoot("Runner");
    auto* runner = runnerObject->AddComponent<Named>("r");
    GameObject* late = t->CreateRoot("Late", false);
    late->AddComponent<StartOnly>("ls");
    late->AddComponent<Named>("l");
    GameObject* doomed = t->CreateRoot("Doomed");
    doomed->AddComponent<StartOnly>("ds");
    doomed->AddComponent<Named>("d");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r", "start ds", "d"}));

    // Activated by a hook: its start-only component starts this frame, in its turn, and leaves the walk.
    runner->once = [&] { late->SetActive(true); };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r", "start ls", "l", "d"}));
    const size_t walked = t->UpdateWalkSize();

    // Components added to an earlier object and to a later one during the walk: from the next frame, by creation.
    runner->once = [&] {
        early->AddComponent<StartOnly>("es");
        doomed->AddComponent<Both>("db");
    };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r", "l", "d"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r", "l", "d", "start es", "start db", "db"}));
    EXPECT_EQ(t->UpdateWalkSize(), walked + 1) << "the start-only one left again, the other stays";

    // Deactivating, disabling and destroying later ones from a hook: each is skipped this very frame.
    runner->once = [&] {
        late->SetActive(false);
        doomed->Destroy();
    };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r"}));
    runner->once = [&] { late->SetActive(true); };
    EXPECT_EQ(Frame(), (std::vector<std::string>{"e", "r", "l"})) << "no second start for a start-only component";
    EXPECT_EQ(t->UpdateWalkSize(), 3u);
}

}  // namespace
}  // namespace kf
