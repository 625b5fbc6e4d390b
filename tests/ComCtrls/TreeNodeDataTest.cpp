// Data a tree node owns: freed with the node (after OnDeletion still saw
// it), with its parent, by Clear, with the tree, or when replaced; found
// again by its type; carried along when the node moves.
#include "ComKit.h"

using namespace vcl;

namespace {

// A node's record that writes its end into a log.
struct TLoggedData : TTreeNodeData
{
    TLoggedData(std::vector<std::string> *Log, std::string Name) : FLog(Log), Name(std::move(Name)) {}
    ~TLoggedData() override { FLog->push_back("freed " + Name); }
    std::vector<std::string> *FLog;
    std::string Name;
};

struct TOtherData : TTreeNodeData
{
};

class TreeNodeData : public comtest::ComFixture
{
protected:
    TTreeView *NewTree()
    {
        TForm *form = NewForm(200, 160);
        auto *tv = new TTreeView(form);
        tv->SetParent(form);
        return tv;
    }
    TTreeNode *AddOwning(TTreeView *Tv, TTreeNode *Parent, const std::string &Name)
    {
        TTreeNode *n = Tv->Items()->AddChild(Parent, Name);
        n->SetOwnedData(std::make_unique<TLoggedData>(&Log, Name));
        return n;
    }
    std::vector<std::string> Log;
};

TEST_F(TreeNodeData, IsFreedWithItsNodeAfterTheDeletionEventSawIt)
{
    TTreeView *tv = NewTree();
    TTreeNode *a = AddOwning(tv, nullptr, "a");
    AddOwning(tv, a, "a1");
    AddOwning(tv, nullptr, "b");
    tv->OnDeletion = [&](TObject *, TTreeNode *Node) {
        auto *d = Node->DataAs<TLoggedData>();
        Log.push_back("deleting " + (d ? d->Name : std::string("?")));
    };
    a->Delete();
    // both events before either record goes; the parent's record first
    EXPECT_EQ(Log, (std::vector<std::string>{"deleting a", "deleting a1", "freed a", "freed a1"}));
    Log.clear();
    tv->Items()->Clear();
    EXPECT_EQ(Log, (std::vector<std::string>{"deleting b", "freed b"}));
}

TEST_F(TreeNodeData, IsFreedWithTheTreeAndWhenReplaced)
{
    TTreeView *tv = NewTree();
    TTreeNode *a = AddOwning(tv, nullptr, "a");
    AddOwning(tv, a, "a1");
    a->SetOwnedData(std::make_unique<TLoggedData>(&Log, "a again"));
    EXPECT_EQ(Log, (std::vector<std::string>{"freed a"}));
    a->SetOwnedData(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"freed a", "freed a again"}));
    EXPECT_EQ(a->OwnedData(), nullptr);
    Log.clear();
    delete tv;
    EXPECT_EQ(Log, (std::vector<std::string>{"freed a1"}));
}

TEST_F(TreeNodeData, IsFoundByItsTypeAndMovesWithItsNode)
{
    TTreeView *tv = NewTree();
    TTreeNode *a = AddOwning(tv, nullptr, "a");
    TTreeNode *b = tv->Items()->Add(nullptr, "b");
    TTreeNode *plain = tv->Items()->Add(nullptr, "plain");
    b->SetOwnedData(std::make_unique<TOtherData>());
    EXPECT_NE(a->DataAs<TLoggedData>(), nullptr);
    EXPECT_EQ(a->DataAs<TOtherData>(), nullptr);
    EXPECT_NE(b->DataAs<TOtherData>(), nullptr);
    EXPECT_EQ(plain->DataAs<TLoggedData>(), nullptr);
    // the untyped pointer stays the caller's and apart
    int payload = 3;
    a->Data = &payload;
    TTreeNodeData *before = a->OwnedData();
    a->MoveTo(b, naAddChild);
    EXPECT_EQ(a->OwnedData(), before);
    EXPECT_TRUE(Log.empty());
    b->Delete();
    EXPECT_EQ(Log, (std::vector<std::string>{"freed a"}));
    EXPECT_EQ(payload, 3);
}

} // namespace
