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

}  // namespace
}  // namespace kf
