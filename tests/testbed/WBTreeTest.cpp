// The whiteboard server's tree: the changes clients send, applied by item path.
#include "testbed/whiteboard/WBTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testbed::whiteboard::WBTree;

namespace {

// A row starts from an empty tree, runs its change and compares the whole serialized text, so a
// stray element, a changed order or an attribute that was merged in also fails it. What the calls
// return is not looked at here.
struct TreeCase
{
    const char* name;
    std::function<void(WBTree&)> change;
    const char* expected;
};

// Page is identified by Id, boards and objects by ID; the paths below spell the attribute the same
// way. FileList, Tool and Doc have no identity and are addressed by element name alone.
const char* kBoard = "<WBItem ID=\"5\" Name=\"a\"><FileList/><Tool Sel=\"1\" Zoom=\"-1\"/><Doc Count=\"1\">"
                     "<Page Id=\"1\"/></Doc></WBItem>";

} // namespace

TEST(WBTree, ChangesAreAppliedByPath)
{
    const std::vector<TreeCase> cases{
        {"a board at the root", [](WBTree& t) { t.Insert("", kBoard); }, "<WBDoc><WBItem ID=\"5\" Name=\"a\">"
                                                                          "<FileList/><Tool Sel=\"1\" Zoom=\"-1\"/>"
                                                                          "<Doc Count=\"1\"><Page Id=\"1\"/></Doc>"
                                                                          "</WBItem></WBDoc>"},
        {"the same board again replaces it",
         [](WBTree& t) {
             t.Insert("", kBoard);
             // Same element name and same ID, so the new board takes the old one's place as a
             // whole: FileList, Tool and Doc go with it and are not merged in.
             t.Insert("", "<WBItem ID=\"5\" Name=\"b\"/>");
         },
         "<WBDoc><WBItem ID=\"5\" Name=\"b\"/></WBDoc>"},
        {"objects go to their page in order",
         [](WBTree& t) {
             t.Insert("", kBoard);
             // Insert's path names the parent, and one text may hold several sibling elements,
             // which are appended in the order written.
             t.Insert("WBItem ID=5/Doc/Page Id=1", "<Obj ID=\"7\" Type=\"2\"/><Obj ID=\"8\" Type=\"3\"/>");
         },
         "<WBDoc><WBItem ID=\"5\" Name=\"a\"><FileList/><Tool Sel=\"1\" Zoom=\"-1\"/><Doc Count=\"1\">"
         "<Page Id=\"1\"><Obj ID=\"7\" Type=\"2\"/><Obj ID=\"8\" Type=\"3\"/></Page></Doc></WBItem></WBDoc>"},
        {"a missing page is made",
         [](WBTree& t) {
             t.Insert("", "<WBItem ID=\"5\"/>");
             // Neither Doc nor Page exists under the bare board. Both are made from the path, and
             // the Page takes its Id from its step.
             t.Insert("WBItem ID=5/Doc/Page Id=2", "<Obj ID=\"7\"/>");
         },
         "<WBDoc><WBItem ID=\"5\"><Doc><Page Id=\"2\"><Obj ID=\"7\"/></Page></Doc></WBItem></WBDoc>"},
        {"modify replaces the object",
         [](WBTree& t) {
             t.Insert("", "<WBItem ID=\"5\"/>");
             t.Insert("WBItem ID=5/Doc/Page Id=1", "<Obj ID=\"7\" C=\"1\"/><Obj ID=\"8\"/>");
             // Unlike Insert, Modify is given the path of the element itself. The replacement
             // keeps the old position, so 7 still stands before 8.
             t.Modify("WBItem ID=5/Doc/Page Id=1/Obj ID=7", "<Obj ID=\"7\" C=\"2\"/>");
         },
         "<WBDoc><WBItem ID=\"5\"><Doc><Page Id=\"1\"><Obj ID=\"7\" C=\"2\"/><Obj ID=\"8\"/></Page></Doc></WBItem>"
         "</WBDoc>"},
        {"modify of the selection adds it once",
         [](WBTree& t) {
             // There is nothing to replace yet, so the first Modify adds the element at the root;
             // the second finds it by name and replaces it.
             t.Modify("WBSel", "<WBSel Sel=\"5\"/>");
             t.Modify("WBSel", "<WBSel Sel=\"0\"/>");
         },
         "<WBDoc><WBSel Sel=\"0\"/></WBDoc>"},
        {"a board property without identity is replaced",
         [](WBTree& t) {
             t.Insert("", kBoard);
             t.Insert("WBItem ID=5", "<Tool Sel=\"3\" Zoom=\"2\"/>");
             t.Delete("WBItem ID=5/Doc");
             t.Delete("WBItem ID=5/FileList");
         },
         "<WBDoc><WBItem ID=\"5\" Name=\"a\"><Tool Sel=\"3\" Zoom=\"2\"/></WBItem></WBDoc>"},
        {"delete of an object, a board, and of what is not there",
         [](WBTree& t) {
             t.Insert("", "<WBItem ID=\"5\"/>");
             t.Insert("", "<WBItem ID=\"6\"/>");
             t.Insert("WBItem ID=6/Doc/Page Id=1", "<Obj ID=\"7\"/>");
             // Removing the last object leaves the Page and Doc around it in place, as the
             // expected text shows.
             t.Delete("WBItem ID=6/Doc/Page Id=1/Obj ID=7");
             t.Delete("WBItem ID=5");
             t.Delete("WBItem ID=9");
             // An empty path is no way to delete the root: the remaining board survives.
             t.Delete("");
         },
         "<WBDoc><WBItem ID=\"6\"><Doc><Page Id=\"1\"/></Doc></WBItem></WBDoc>"},
        {"text that is no XML changes nothing",
         [](WBTree& t) {
             t.Insert("", "<WBItem");
             t.Modify("WBSel", nullptr);
             // This text does parse, but its parent is missing. Modify does not make parents on
             // the way as Insert does.
             t.Modify("Missing/Thing", "<Thing/>");
         },
         "<WBDoc/>"},
        {"clear empties the tree",
         [](WBTree& t) {
             t.Insert("", kBoard);
             t.Clear();
         },
         "<WBDoc/>"},
    };
    for (const auto& c : cases)
    {
        WBTree tree;
        c.change(tree);
        EXPECT_EQ(tree.Text(), c.expected) << c.name;
    }
}

// A client's path may name what no XML element can be called. The tree is what every client
// of the board is sent: such a change must leave it a document that still parses.
TEST(WBTree, PathsThatNameNoElementAreRefused)
{
    // In turn: '=' inside an element name, a name starting with a digit, '<' in a name, a space in
    // an attribute name, a quote as an attribute name, and a first step starting with a hyphen.
    const char* const kPaths[] = {"WBItem ID=5/Doc=Page Id=1", "WBItem ID=5/1Page", "WBItem ID=5/Pa<ge",
                                  "WBItem ID=5/Doc/Page Id x=1", "WBItem ID=5/Doc/Page \"=1", "-/Obj"};
    for (const char* path : kPaths)
    {
        WBTree tree;
        tree.Insert("", "<WBItem ID=\"5\"/>");
        EXPECT_FALSE(tree.Insert(path, "<Obj ID=\"7\"/>")) << path;
        // Some paths have a good Doc step before the bad one. The text must show no Doc, so a
        // refused insert leaves no half-made path behind.
        EXPECT_EQ(tree.Text(), "<WBDoc><WBItem ID=\"5\"/></WBDoc>") << path;
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(tree.Text().c_str()), tinyxml2::XML_SUCCESS) << path;
    }
    // Names XML allows, from outside ASCII too, are made as before.
    WBTree tree;
    // This tree is empty, so the board itself is made from the path too. The escaped bytes are two
    // accented letters in UTF-8.
    EXPECT_TRUE(tree.Insert("WBItem ID=5/D\xC3\xA9j\xC3\xA0.v-u_:x Id=1", "<Obj ID=\"7\"/>"));
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(tree.Text().c_str()), tinyxml2::XML_SUCCESS);
}
